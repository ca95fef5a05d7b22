// The page around the program: the 320x200 canvas and the 80x25 text screen,
// keys as PC scan codes, sound through Web Audio, the fullscreen toggle, and
// window.quorvane, which tells anyone looking (a person, a test) how far the
// program is. The program's web backend calls the functions of `page` below.
(function () {
  'use strict';

  const params = new URLSearchParams(window.location.search);
  const deterministic = params.has('headless');

  // Code page 437, bytes 0 to 31 and 127 to 255, as Unicode.
  const kCp437Low =
    '\u0000\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c' +
    '\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc';
  const kCp437High =
    '\u2302\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5' +
    '\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u20a7\u0192' +
    '\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb' +
    '\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510' +
    '\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567' +
    '\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580' +
    '\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229' +
    '\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0\u00a0';
  const kCp437 = [];
  for (let i = 0; i < 256; ++i) {
    kCp437.push(i < 32 ? kCp437Low[i] : i < 127 ? String.fromCharCode(i) : kCp437High[i - 127]);
  }
  kCp437[0] = ' ';

  // The sixteen text-mode colours.
  const kTextColours = [
    '#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
    '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff',
  ];

  // KeyboardEvent.code to the USB HID usage of the key (what SDL calls a
  // scancode); the program turns usages into PC scan codes with its table.
  const kUsageOfCode = (() => {
    const t = {};
    for (let i = 0; i < 26; ++i) t['Key' + String.fromCharCode(65 + i)] = 4 + i;
    for (let i = 1; i <= 9; ++i) t['Digit' + i] = 29 + i;
    t.Digit0 = 39;
    for (let i = 1; i <= 12; ++i) t['F' + i] = 57 + i;
    const named = {
      Enter: 40, Escape: 41, Backspace: 42, Tab: 43, Space: 44, Minus: 45, Equal: 46,
      BracketLeft: 47, BracketRight: 48, Backslash: 49, IntlHash: 50, Semicolon: 51, Quote: 52,
      Backquote: 53, Comma: 54, Period: 55, Slash: 56, CapsLock: 57, PrintScreen: 70,
      ScrollLock: 71, Pause: 72, Insert: 73, Home: 74, PageUp: 75, Delete: 76, End: 77,
      PageDown: 78, ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82, NumLock: 83,
      NumpadDivide: 84, NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87, NumpadEnter: 88,
      Numpad1: 89, Numpad2: 90, Numpad3: 91, Numpad4: 92, Numpad5: 93, Numpad6: 94, Numpad7: 95,
      Numpad8: 96, Numpad9: 97, Numpad0: 98, NumpadDecimal: 99, IntlBackslash: 100,
      ContextMenu: 101, ControlLeft: 224, ShiftLeft: 225, AltLeft: 226, MetaLeft: 227,
      OSLeft: 227, ControlRight: 228, ShiftRight: 229, AltRight: 230, MetaRight: 231, OSRight: 231,
    };
    return Object.assign(t, named);
  })();
  // Keys the browser keeps for itself (reload, developer tools, fullscreen).
  const kBrowserKeys = new Set(['F5', 'F11', 'F12']);

  const screenBox = document.getElementById('screen');
  const graphics = document.getElementById('graphics');
  const text = document.getElementById('text');
  const status = document.getElementById('status');
  const graphicsContext = graphics.getContext('2d', { alpha: false });
  const textContext = text.getContext('2d', { alpha: false });
  const kCellWidth = text.width / 80;
  const kCellHeight = text.height / 25;
  const frameImage = graphicsContext.createImageData(320, 200);

  // What the page tells about the program.
  const state = {
    frames: 0,          // frames displayed so far
    mode: 3,            // 3 (text) or 0x13 (graphics)
    textScreen: Array.from({ length: 25 }, () => ' '.repeat(80)),
    textColours: Array.from({ length: 25 }, () => '7'.repeat(80)), // foreground per cell, hex
    done: false,        // deterministic mode: stopped; interactive: the program has ended
    ended: false,       // the program has ended
    deterministic,
    audioFrames: 0,     // sound frames the program has mixed for the browser's output
    audioState: 'none', // the audio context's state
    lateFrames: 0,      // interactive: frames shown more than a frame's time after they were due
    runs: 0,            // program runs started in this page
    firstFrameAt: 0,    // performance.now() at the first displayed frame of this run
    endedAt: 0,         // ... and when the run stopped or ended
    error: '',
  };
  window.quorvane = state;

  let keys = [];       // scan code usages waiting for the program: [usage, pressed]
  let audio = null;    // { context, node, channels }

  function setMode(mode) {
    state.mode = mode;
    graphics.hidden = mode !== 0x13;
    text.hidden = mode === 0x13;
  }

  function drawFrame(rgba) {
    frameImage.data.set(rgba);
    graphicsContext.putImageData(frameImage, 0, 0);
  }

  // `cells`: 2000 16-bit words, the character in the low byte and the
  // colour attribute (background << 4 | foreground) in the high byte.
  function drawText(cells) {
    const lines = [];
    const colours = [];
    textContext.textBaseline = 'middle';
    textContext.font = `${Math.round(kCellHeight * 0.8)}px "DejaVu Sans Mono", "Liberation Mono", monospace`;
    const glyphWidth = textContext.measureText('M').width || kCellWidth;
    for (let row = 0; row < 25; ++row) {
      let line = '';
      let colourLine = '';
      for (let col = 0; col < 80; ++col) {
        const cell = cells[row * 80 + col];
        const ch = kCp437[cell & 0xff];
        const attr = cell >> 8;
        line += ch;
        colourLine += (attr & 15).toString(16);
        const x = col * kCellWidth;
        const y = row * kCellHeight;
        textContext.fillStyle = kTextColours[(attr >> 4) & 7];
        textContext.fillRect(x, y, kCellWidth, kCellHeight);
        if (ch !== ' ') {
          textContext.fillStyle = kTextColours[attr & 15];
          if (!drawBoxCharacter(ch, x, y)) {
            textContext.save();
            textContext.translate(x, y + kCellHeight / 2);
            textContext.scale(kCellWidth / glyphWidth, 1);
            textContext.fillText(ch, 0, 0);
            textContext.restore();
          }
        }
      }
      lines.push(line);
      colours.push(colourLine);
    }
    state.textScreen = lines;
    state.textColours = colours;
  }

  // The single and double line characters, drawn as lines so that boxes join
  // whatever the font. True when `ch` is one of them.
  function drawBoxCharacter(ch, x, y) {
    const code = ch.charCodeAt(0);
    // Arms: up, down, left, right; 1 single, 2 double.
    const arms = {
      0x2500: [0, 0, 1, 1], 0x2502: [1, 1, 0, 0], 0x250c: [0, 1, 0, 1], 0x2510: [0, 1, 1, 0],
      0x2514: [1, 0, 0, 1], 0x2518: [1, 0, 1, 0], 0x251c: [1, 1, 0, 1], 0x2524: [1, 1, 1, 0],
      0x252c: [0, 1, 1, 1], 0x2534: [1, 0, 1, 1], 0x253c: [1, 1, 1, 1], 0x2550: [0, 0, 2, 2],
      0x2551: [2, 2, 0, 0], 0x2554: [0, 2, 0, 2], 0x2557: [0, 2, 2, 0], 0x255a: [2, 0, 0, 2],
      0x255d: [2, 0, 2, 0],
    }[code];
    if (!arms) return false;
    const cx = x + kCellWidth / 2;
    const cy = y + kCellHeight / 2;
    const w = Math.max(1, Math.round(kCellWidth / 8));
    const gap = 2 * w;
    const ends = [[cx, y], [cx, y + kCellHeight], [x, cy], [x + kCellWidth, cy]];
    arms.forEach((kind, i) => {
      if (!kind) return;
      const [ex, ey] = ends[i];
      const offsets = kind === 2 ? [-gap, gap] : [0];
      for (const o of offsets) {
        if (i < 2) {
          textContext.fillRect(cx + o - w / 2, Math.min(cy, ey) - w / 2, w, Math.abs(ey - cy) + w);
        } else {
          textContext.fillRect(Math.min(cx, ex) - w / 2, cy + o - w / 2, Math.abs(ex - cx) + w, w);
        }
      }
    });
    return true;
  }

  function clearText() {
    const blank = new Uint16Array(2000).fill(0x0720);
    drawText(blank);
  }

  // --- Sound ---------------------------------------------------------------

  // Starts (or resumes) the audio context. Browsers let sound start only
  // from a user's key press or click, so this runs from those too.
  function resumeAudio() {
    if (audio && audio.context.state === 'suspended') audio.context.resume().catch(() => {});
  }

  // `fill(frames)` gives the program's next `frames` frames as interleaved
  // floats (a view that stays valid until the next call), or null.
  function openAudio(rate, channels, fill) {
    closeAudio();
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return false;
    let context;
    try {
      context = new Context({ sampleRate: rate });
    } catch (e) {
      return false;
    }
    const frames = 2048;
    const node = context.createScriptProcessor(frames, 0, 2);
    audio = { context, node, channels };
    node.onaudioprocess = (event) => {
      const out = event.outputBuffer;
      const left = out.getChannelData(0);
      const right = out.getChannelData(1);
      const samples = audio && audio.node === node && !audio.lost && !state.ended ? fill(out.length) : null;
      if (!samples) {
        left.fill(0);
        right.fill(0);
        return;
      }
      if (channels === 2) {
        for (let i = 0; i < out.length; ++i) {
          left[i] = samples[2 * i];
          right[i] = samples[2 * i + 1];
        }
      } else {
        left.set(samples);
        right.set(samples);
      }
      state.audioFrames += out.length;
    };
    node.connect(context.destination);
    context.onstatechange = () => {
      if (!audio || !audio.lost) state.audioState = context.state;
    };
    state.audioState = context.state;
    resumeAudio();
    return true;
  }

  function closeAudio() {
    if (!audio) return;
    audio.node.onaudioprocess = null;
    audio.node.disconnect();
    audio.context.close().catch(() => {});
    audio = null;
    state.audioState = 'none';
  }

  // The output is lost when its context could not start within a second of
  // opening, or was suspended or closed later; a lost output stays lost (the
  // program's sound has gone on without it) and plays nothing more.
  function audioLost() {
    if (!audio) return true;
    if (audio.lost) return true;
    const s = audio.context.state;
    if (s === 'running') {
      audio.started = true;
      return false;
    }
    audio.openedAt ??= performance.now();
    if (audio.started || performance.now() - audio.openedAt > 1000) {
      audio.lost = true;
      state.audioState = 'lost';
    }
    return audio.lost;
  }

  // --- Keys and pointer ----------------------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (screenBox.requestFullscreen) {
      screenBox.requestFullscreen().catch(() => {});
    }
  }

  function onKey(event, pressed) {
    if (kBrowserKeys.has(event.code) || (event.ctrlKey && !event.altKey) || event.metaKey) return;
    const usage = kUsageOfCode[event.code];
    if (pressed) {
      resumeAudio();
      if (event.code === 'Enter' && event.altKey && !event.repeat) toggleFullscreen();
      if (state.ended && !deterministic) {
        event.preventDefault();
        if (!event.repeat) start();
        return;
      }
    }
    if (usage === undefined) return;
    event.preventDefault();
    if (!deterministic && !state.ended && keys.length < 512) keys.push(usage, pressed ? 1 : 0);
  }

  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
  screenBox.addEventListener('dblclick', toggleFullscreen);
  window.addEventListener('mousedown', () => {
    resumeAudio();
    if (state.ended && !deterministic) start();
  });

  // --- The program ---------------------------------------------------------

  // What the web backend calls.
  const page = {
    deterministic,
    param: (name) => params.get(name),
    setMode,
    drawFrame,
    drawText,
    frameShown: (count) => {
      if (count > 0 && state.frames === 0) state.firstFrameAt = performance.now();
      state.frames = count;
    },
    frameLate: () => { state.lateFrames += 1; },
    // The next key for the program, [usage, pressed], or null.
    nextKey: () => (keys.length ? keys.splice(0, 2) : null),
    openAudio,
    closeAudio,
    audioLost,
    // Deterministic mode: `wav()` gives the sound so far as a WAV file.
    attachWav: (wav) => {
      Object.defineProperty(state, 'wav', { get: wav, configurable: true, enumerable: true });
    },
    // Deterministic mode: the frame asked for is on the canvas.
    stopped: () => {
      state.endedAt = performance.now();
      state.done = true;
      status.textContent = `Stopped after frame ${state.frames - 1}.`;
    },
    ended: () => {
      state.endedAt = performance.now();
      state.ended = true;
      closeAudio();
      if (deterministic) {
        state.done = true;
        status.textContent = 'The program has ended.';
      } else {
        status.textContent = 'The program has ended. Press a key or click to start it again.';
      }
    },
  };

  // The program's WebAssembly, inflated once from the page.
  let program = null;
  function programBinary() {
    if (!program) {
      const packed = atob(document.getElementById('program').textContent.trim());
      const bytes = new Uint8Array(packed.length);
      for (let i = 0; i < packed.length; ++i) bytes[i] = packed.charCodeAt(i);
      const inflated = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
      program = new Response(inflated).arrayBuffer();
    }
    return program;
  }

  function start() {
    closeAudio();
    keys = [];
    state.ended = false;
    state.done = false;
    state.frames = 0;
    state.lateFrames = 0;
    state.audioFrames = 0;
    state.runs += 1;
    status.textContent = deterministic ? 'Running (deterministic mode).' : '';
    setMode(3);
    clearText();
    delete state.wav;
    programBinary().then((wasmBinary) => window.createQuorvane({
      page,
      wasmBinary,
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
      onAbort: (what) => {
        state.error = String(what);
        page.ended();
      },
    })).catch((e) => {
      state.error = String(e);
      page.ended();
    });
  }

  window.quorvaneStart = start;
  start();
})();
