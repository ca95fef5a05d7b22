// The page around the program: the 320x200 canvas and the 80x25 text screen
// (a VGA text mode: 9x16 cells from the built-in font), keys as PC scan
// codes, taps and the controls below the picture, sound through Web Audio,
// the fullscreen toggle, the hint line, and window.quorvane, which tells
// anyone looking (a person, a test) how far the program is. The program's
// web backend calls the functions of `page` below.
(function () {
  'use strict';

  const params = new URLSearchParams(window.location.search);
  const deterministic = params.has('headless');

  // The sixteen text-mode colours, as canvas pixels (RGBA bytes in memory
  // order, read as one little-endian word).
  const kTextColours = [
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
  ].map((rgb) => (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff)) >>> 0);

  // KeyboardEvent.code to the USB HID usage of the key (what SDL calls a
  // scancode); the program turns usages into PC scan codes with its table.
  // Only the keys the program uses are taken from the browser: every other
  // key (Tab, F1, the browser's shortcuts) keeps its meaning there.
  const kUsageOfCode = {
    Enter: 40, NumpadEnter: 88, Escape: 41, Space: 44, Home: 74, PageUp: 75, End: 77, PageDown: 78,
    ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82,
  };
  const kUsage = { enter: 40, escape: 41, space: 44, down: 81, up: 82 };
  // What the page tells the backend with a key's usage: PageInput in web.h
  // (the build's tests hold the two equal).
  const kReleased = 0;
  const kPressed = 1;
  const kTakeDefaults = 2;
  const kFocusLost = 3;

  const screenBox = document.getElementById('screen');
  const graphics = document.getElementById('graphics');
  const text = document.getElementById('text');
  const hint = document.getElementById('hint');
  const reader = document.getElementById('reader');
  const buttons = {
    play: document.getElementById('play'),
    next: document.getElementById('next'),
    end: document.getElementById('end'),
    fullscreen: document.getElementById('fullscreen'),
  };
  const graphicsContext = graphics.getContext('2d', { alpha: false });
  const textContext = text.getContext('2d', { alpha: false });
  const frameImage = graphicsContext.createImageData(320, 200);
  const textImage = textContext.createImageData(720, 400);
  const textPixels = new Uint32Array(textImage.data.buffer);

  // The font: 256 characters of 16 rows, 8 pixels each (the top bit leftmost).
  const font = (() => {
    const packed = atob(document.getElementById('font').textContent.trim());
    const bytes = new Uint8Array(4096);
    for (let i = 0; i < packed.length && i < bytes.length; ++i) bytes[i] = packed.charCodeAt(i);
    return bytes;
  })();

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

  let keys = [];        // waiting for the program: [usage, kind] pairs
  let audio = null;     // { context, node, channels } or { lost: true }
  let primed = null;    // an audio context made and resumed on a gesture in the setup
  let failed = '';      // the sentence that says why the program cannot run here
  let textCells = new Uint16Array(2000).fill(0x0720);
  // The person at the page: taps (no keyboard seen) or keys.
  let touching = window.matchMedia?.('(hover: none) and (pointer: coarse)').matches ?? false;
  let keyboardLocked = false;
  let loading = true;   // until the program draws its first screen

  // --- Hints ---------------------------------------------------------------

  const canLockKeys = () => typeof navigator.keyboard?.lock === 'function';

  function setHint(sentence, failure = false) {
    hint.textContent = sentence;
    hint.classList.toggle('failure', failure);
  }

  // The hint line: what the keys (or taps) do where the program is, and how
  // the sound is.
  function updateHint() {
    if (failed) return setHint(failed, true);
    if (deterministic) return;
    let sentence;
    if (state.ended) {
      sentence = touching
        ? 'The program has ended. Tap to start it again.'
        : 'The program has ended. Press a key or click to start it again.';
    } else if (loading) {
      sentence = 'Loading…';
    } else if (state.mode !== 0x13) {
      sentence = touching
        ? 'Sound setup: tap a line to choose it, or Play for the defaults.'
        : 'Sound setup: ↑/↓ and Enter choose, Esc leaves.';
      // Without Web Audio there is no sound to start (said below).
      if (AudioContextClass()) sentence += ' The sound starts with the show.';
    } else {
      sentence = touching
        ? 'Tap the picture: next page. End (or a long press): end the show.'
        : 'Space: next page. Esc: end the show. Alt+Enter: fullscreen' +
          (canLockKeys() ? '.' : ' (its first Esc only leaves fullscreen).');
      if (audio && audio.lost) sentence += ' No sound: the browser has no audio output.';
      else if (audio && audio.context.state !== 'running') {
        sentence += audio.played
          ? ' Sound paused by the browser: tap or press a key to go on.'
          : ' Starting sound…';
      }
    }
    if (!AudioContextClass()) {
      sentence += ' This browser has no Web Audio: the intro plays without sound.';
    }
    setHint(sentence);
    buttons.play.hidden = !(state.runs && !state.ended && state.mode !== 0x13 && menuLayout());
    buttons.next.hidden = buttons.end.hidden = state.ended || state.mode !== 0x13;
    buttons.fullscreen.hidden = !screenBox.requestFullscreen;
    buttons.fullscreen.textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
  }

  function fail(sentence) {
    failed = sentence;
    state.error = sentence;
    state.ended = true;
    state.done = true;
    state.endedAt = performance.now();
    closeAudio();
    for (const b of Object.values(buttons)) b.hidden = true;
    updateHint();
  }

  // --- The screens ---------------------------------------------------------

  function setMode(mode) {
    state.mode = mode;
    graphics.hidden = mode !== 0x13;
    text.hidden = mode === 0x13;
    updateHint();
  }

  function drawFrame(rgba) {
    frameImage.data.set(rgba);
    graphicsContext.putImageData(frameImage, 0, 0);
  }

  // `cells`: 2000 16-bit words, the character in the low byte and the
  // colour attribute (background << 4 | foreground) in the high byte;
  // `lines`: the 25 rows as text, converted by the program (its code page
  // 437 table). Each cell is 9x16 pixels: the font's 8 columns, and a ninth
  // that repeats the eighth for the line characters 0xC0 to 0xDF (so boxes
  // join), as a VGA text mode draws it.
  function drawText(cells, lines) {
    textCells = Uint16Array.from(cells);
    const colours = [];
    for (let row = 0; row < 25; ++row) {
      let colourLine = '';
      for (let col = 0; col < 80; ++col) {
        const cell = cells[row * 80 + col];
        const ch = cell & 0xff;
        const attr = cell >> 8;
        colourLine += (attr & 15).toString(16);
        const fg = kTextColours[attr & 15];
        const bg = kTextColours[(attr >> 4) & 7];
        const wide = ch >= 0xc0 && ch <= 0xdf;
        let at = row * 16 * 720 + col * 9;
        for (let y = 0; y < 16; ++y, at += 720) {
          const bits = font[ch * 16 + y];
          for (let x = 0; x < 8; ++x) textPixels[at + x] = bits & (0x80 >> x) ? fg : bg;
          textPixels[at + 8] = wide && bits & 1 ? fg : bg;
        }
      }
      colours.push(colourLine);
    }
    textContext.putImageData(textImage, 0, 0);
    state.textScreen = lines;
    state.textColours = colours;
    tellReader();
    updateHint();
  }

  function clearText() {
    drawText(new Uint16Array(2000).fill(0x0720), Array.from({ length: 25 }, () => ' '.repeat(80)));
  }

  // The setup's box on the text screen: its top and bottom rows, its left
  // column and the highlighted entry's row; null when no menu is shown.
  function menuLayout() {
    const at = (row, col) => textCells[row * 80 + col];
    for (let top = 1; top < 24; ++top) {
      for (let left = 0; left < 80; ++left) {
        if (at(top, left) !== 0x1fda) continue;
        let bottom = top + 1;
        while (bottom < 24 && at(bottom, left) !== 0x1fc0) ++bottom;
        if (bottom >= 24) return null;
        let bar = -1;
        for (let row = top + 2; row <= bottom - 2; ++row) if (at(row, left + 2) >> 8 === 0x70) bar = row;
        if (bar < 0) return null;
        const rowText = (row) => state.textScreen[row].slice(left + 1, left + 79).replace(/[\u2500-\u257f]/g, ' ').trim();
        return { top, bottom, left, bar, caption: rowText(top), current: rowText(bar) };
      }
    }
    return null;
  }

  // The screen reader's view of the text screen: in the setup, the menu's
  // caption and the highlighted entry; otherwise the screen's lines.
  let told = '';
  function tellReader() {
    const menu = menuLayout();
    const said = menu
      ? `${menu.caption}: ${menu.current}`
      : state.textScreen.map((l) => l.trimEnd()).filter((l) => l).join('\n');
    if (said === told) return;
    told = said;
    reader.textContent = said;
  }

  // --- Sound ---------------------------------------------------------------

  const AudioContextClass = () => window.AudioContext || window.webkitAudioContext;

  // On a person's key press or tap: the sound may start. In the setup an
  // audio context is made at the usual mixing rate and resumed, so that it
  // runs by the time the show opens the output; in the show a context the
  // browser holds suspended is resumed.
  function gesture() {
    if (deterministic || failed) return;
    const Context = AudioContextClass();
    if (!audio && !primed && Context && !state.ended && state.runs && state.mode !== 0x13) {
      try {
        primed = new Context({ sampleRate: 44100 });
      } catch (e) {
        primed = null;
      }
    }
    for (const context of [primed, audio && audio.context]) {
      if (context && context.state !== 'running' && context.state !== 'closed') {
        context.resume().catch(() => {});
      }
    }
  }

  // `fill(frames)` gives the program's next `frames` frames as interleaved
  // floats (a view that stays valid until the next call), or null. The show
  // does not wait for the sound: the music joins when the context runs.
  function openAudio(rate, channels, fill) {
    closeAudio();
    const Context = AudioContextClass();
    if (!Context) return false;
    let context = primed && primed.sampleRate === rate && primed.state !== 'closed' ? primed : null;
    if (!context && primed) primed.close().catch(() => {});
    primed = null;
    if (!context) {
      try {
        context = new Context({ sampleRate: rate });
      } catch (e) {
        // No output at all: the show goes on in silence.
        audio = { lost: true };
        state.audioState = 'lost';
        updateHint();
        return true;
      }
    }
    const frames = 2048;
    const node = context.createScriptProcessor(frames, 0, 2);
    const opened = { context, node, channels, played: false, lost: false };
    audio = opened;
    node.onaudioprocess = (event) => {
      const out = event.outputBuffer;
      const left = out.getChannelData(0);
      const right = out.getChannelData(1);
      const samples = audio === opened && !opened.lost && !state.ended ? fill(out.length) : null;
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
      opened.played = true;
      state.audioFrames += out.length;
    };
    node.connect(context.destination);
    context.onstatechange = () => {
      if (audio !== opened) return;
      // A context closed by the browser is an output gone for good.
      if (context.state === 'closed') opened.lost = true;
      state.audioState = opened.lost ? 'lost' : context.state;
      updateHint();
    };
    state.audioState = context.state;
    if (context.state !== 'running') context.resume().catch(() => {});
    updateHint();
    return true;
  }

  function closeAudio() {
    if (primed) primed.close().catch(() => {});
    primed = null;
    if (!audio) return;
    const closing = audio;
    audio = null;
    state.audioState = 'none';
    if (closing.context) {
      closing.node.onaudioprocess = null;
      closing.node.disconnect();
      closing.context.close().catch(() => {});
    }
  }

  // The output is lost only when there is none: no context could be made, or
  // the browser closed it. A suspended context is not lost: it plays again
  // when the browser lets it run.
  function audioLost() {
    return !audio || audio.lost;
  }

  // --- Keys, taps and the controls ----------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (screenBox.requestFullscreen) {
      screenBox.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
    }
  }

  // In fullscreen, where the browser lets the page have Esc, the show gets it.
  document.addEventListener('fullscreenchange', () => {
    if (document.fullscreenElement && canLockKeys()) {
      navigator.keyboard.lock(['Escape']).then(() => { keyboardLocked = true; }, () => {});
    } else if (keyboardLocked) {
      navigator.keyboard.unlock();
      keyboardLocked = false;
    }
    updateHint();
  });

  function send(usage, kind) {
    if (!deterministic && !state.ended && keys.length < 512) keys.push(usage, kind);
  }

  // A key pressed and released, as a tap gives it.
  function tapKey(usage) {
    send(usage, 1);
    send(usage, 0);
  }

  // Keys taken by Alt+Enter: their releases go nowhere either.
  const swallowed = new Set();

  function onKey(event, pressed) {
    if (event.ctrlKey || event.metaKey) return;
    const enter = event.code === 'Enter' || event.code === 'NumpadEnter';
    if (pressed && enter && event.altKey) {
      event.preventDefault();
      swallowed.add(event.code);
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (!pressed && swallowed.delete(event.code)) {
      event.preventDefault();
      return;
    }
    if (event.altKey) return;
    const usage = kUsageOfCode[event.code];
    if (usage === undefined) return;
    event.preventDefault();
    if (pressed) {
      if (touching) {
        touching = false;
        updateHint();
      }
      gesture();
      if (state.ended && !deterministic) {
        if (!event.repeat && !failed) start();
        return;
      }
    }
    send(usage, pressed ? kPressed : kReleased);
  }

  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
  // Keys held when the page loses the keyboard are released.
  function focusLost() {
    swallowed.clear();
    send(0, kFocusLost);
  }
  window.addEventListener('blur', focusLost);
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) focusLost();
    else if (audio && audio.context && audio.context.state === 'suspended') audio.context.resume().catch(() => {});
  });

  // A tap on a line of the setup's menu chooses it (the bar moved there,
  // then Enter); on the box's arrow rows it scrolls.
  function tapText(row) {
    const menu = menuLayout();
    if (!menu) return;
    if (row >= menu.top + 2 && row <= menu.bottom - 2) {
      const steps = row - menu.bar;
      for (let i = 0; i < Math.abs(steps); ++i) tapKey(steps > 0 ? kUsage.down : kUsage.up);
      tapKey(kUsage.enter);
    } else if (row === menu.top + 1) {
      tapKey(kUsage.up);
    } else if (row === menu.bottom - 1) {
      tapKey(kUsage.down);
    }
  }

  // On the picture: a tap is Space in the show (a long press Esc), or
  // chooses a menu line in the setup.
  let press = null;
  const kLongPressMilliseconds = 600;
  screenBox.addEventListener('contextmenu', (e) => e.preventDefault());
  screenBox.addEventListener('pointerdown', (event) => {
    if (event.pointerType !== 'mouse' && !touching) {
      touching = true;
      updateHint();
    }
    if (event.button !== 0 || state.ended || deterministic) return;
    const box = (state.mode === 0x13 ? graphics : text).getBoundingClientRect();
    const row = Math.floor(((event.clientY - box.top) / box.height) * 25);
    press = { row, long: false, id: event.pointerId };
    press.timer = setTimeout(() => {
      if (!press || state.mode !== 0x13) return;
      press.long = true;
      tapKey(kUsage.escape);
    }, kLongPressMilliseconds);
  });
  window.addEventListener('pointerup', gesture);
  screenBox.addEventListener('pointerup', (event) => {
    if (!press || press.id !== event.pointerId) return;
    clearTimeout(press.timer);
    const { row, long } = press;
    press = null;
    if (long || state.ended) return;
    if (state.mode === 0x13) tapKey(kUsage.space);
    else if (row >= 0 && row < 25) tapText(row);
  });
  screenBox.addEventListener('pointercancel', () => {
    if (press) clearTimeout(press.timer);
    press = null;
  });
  // After the end, a tap or click anywhere starts the program again.
  window.addEventListener('pointerdown', (event) => {
    if (event.pointerType !== 'mouse' && !touching) {
      touching = true;
      updateHint();
    }
    gesture();
    if (state.ended && !deterministic && !failed && event.target.tagName !== 'BUTTON') start();
  });

  for (const b of Object.values(buttons)) {
    // A button never takes the keyboard's focus: Space and Enter stay the show's.
    b.addEventListener('pointerdown', (e) => e.preventDefault());
  }
  const onButton = (b, action) => b.addEventListener('click', () => {
    gesture();
    action();
  });
  onButton(buttons.play, () => send(0, kTakeDefaults));
  onButton(buttons.next, () => tapKey(kUsage.space));
  onButton(buttons.end, () => tapKey(kUsage.escape));
  onButton(buttons.fullscreen, toggleFullscreen);

  // --- The program ---------------------------------------------------------

  // What the web backend calls.
  const page = {
    deterministic,
    param: (name) => params.get(name),
    setMode,
    drawFrame,
    drawText: (cells, text) => {
      loading = false;
      drawText(cells, text.split('\n'));
    },
    frameShown: (count) => {
      if (count > 0 && state.frames === 0) state.firstFrameAt = performance.now();
      state.frames = count;
    },
    frameLate: () => { state.lateFrames += 1; },
    // The next key for the program, [usage, kind], or null.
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
      setHint(`Stopped after frame ${state.frames - 1}.`);
    },
    // Interactive: the run's session (what a headless --session replays),
    // offered as a download below the picture.
    session: (text) => {
      state.session = text;
      let link = document.getElementById('session');
      if (!link) {
        link = document.createElement('a');
        link.id = 'session';
        link.download = 'quorvane98.session';
        link.textContent = 'Save this session';
        document.getElementById('bar').appendChild(link);
      }
      if (link.href) URL.revokeObjectURL(link.href);
      link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
      link.hidden = false;
    },
    ended: () => {
      state.endedAt = performance.now();
      state.ended = true;
      closeAudio();
      if (deterministic) {
        state.done = true;
        setHint('The program has ended.');
      }
      updateHint();
    },
  };

  // The smallest module with a vector instruction (i8x16.splat, then
  // i8x16.popcnt): the program is built for WebAssembly SIMD.
  const kSimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
    10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);

  // What this browser lacks to run the program, as one sentence; '' when
  // nothing.
  function missing() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      return 'This browser cannot play the intro: it has no WebAssembly (or it is turned off).';
    }
    if (typeof DecompressionStream !== 'function') {
      return 'This browser cannot play the intro: it lacks DecompressionStream (browsers since 2023 have it).';
    }
    if (!WebAssembly.validate(kSimdProbe)) {
      return 'This browser cannot play the intro: it lacks WebAssembly SIMD (browsers since 2023 have it).';
    }
    return '';
  }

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
    loading = true;
    setMode(3);
    clearText();
    delete state.wav;
    delete state.session;
    const sessionLink = document.getElementById('session');
    if (sessionLink) sessionLink.hidden = true;
    const lacking = missing();
    if (lacking) return fail(lacking);
    if (deterministic) setHint('Running (deterministic mode).');
    let running = false;
    Promise.resolve()
      .then(programBinary)
      .then((wasmBinary) => {
        if (typeof window.createQuorvane !== 'function') throw new Error('the program\'s script did not load');
        return window.createQuorvane({
          page,
          wasmBinary,
          print: (line) => console.log(line),
          printErr: (line) => console.warn(line),
          onAbort: (what) => {
            fail(`The intro stopped with an error: ${String(what)}`);
          },
        });
      })
      .then(() => {
        running = true;
        updateHint();
      })
      .catch((e) => {
        if (!running && !failed) fail(`The intro could not start here: ${e && e.message ? e.message : String(e)}`);
      });
    updateHint();
  }

  window.quorvaneStart = start;
  start();
})();
