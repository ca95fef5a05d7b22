// The page around the program: the 320x200 canvas and the 80x25 text screen
// (a VGA text mode: 9x16 cells from the built-in font), the hint line, the
// program's start and window.quorvane, which tells anyone looking (a person,
// a test) how far the program is. The program's web backend calls the
// functions of `page` below. The page's script is this file and
// page_layout.js, page_sound.js and page_input.js, put together in one
// function's scope (make_page.mjs).

// The page's address, read once. Longer addresses are refused in one
// sentence (no browser needs more to carry the program's parameters).
const kMaxQueryCharacters = 1 << 19;
const addressTooLong = window.location.search.length > kMaxQueryCharacters;
const parameters = addressTooLong ? [] : Array.from(new URLSearchParams(window.location.search));
const deterministic = parameters.some(([name]) => name === 'headless');

// The smallest module with a vector instruction (i8x16.splat, then
// i8x16.popcnt): the program is built for WebAssembly SIMD.
const kSimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
  10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);

// The program's WebAssembly, inflated and compiled once: begun by the small
// script right after it in the page (page.html), else here.
let program = null;
function programModule() {
  if (!program) program = window.quorvaneProgram || window.quorvaneCompile();
  return program;
}

// The sixteen text-mode colours, as canvas pixels (RGBA bytes in memory
// order, read as one little-endian word).
const kTextColours = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
].map((rgb) => (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff)) >>> 0);

const stage = document.getElementById('stage');
const screenBox = document.getElementById('screen');
const bar = document.getElementById('bar');
const graphics = document.getElementById('graphics');
const text = document.getElementById('text');
const hint = document.getElementById('hint');
const lines = document.getElementById('lines');
const menuChoices = document.getElementById('menu');
const sessionLink = document.getElementById('session');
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
  audioNode: '',      // what plays the sound: 'worklet' or 'script'
  lateFrames: 0,      // interactive: frames shown more than a frame's time after they were due
  runs: 0,            // program runs started in this page
  firstScreenAt: 0,   // performance.now() at the page's first screen (the setup's, in the first run)
  firstFrameAt: 0,    // performance.now() at the first displayed frame of this run
  endedAt: 0,         // ... and when the run stopped or ended
  layout: '',         // where the bar is: 'below', 'beside' or 'over' the picture
  error: '',
};
window.quorvane = state;

let failed = '';      // the sentence that says why the program cannot run here
let textCells = new Uint16Array(2000).fill(0x0720);
let loading = true;   // until the program draws its first screen

// --- Hints ---------------------------------------------------------------

function setHint(sentence, failure = false) {
  hint.textContent = sentence;
  hint.classList.toggle('failure', failure);
  placeAll();
}

// The hint and the layout once for all the changes of one turn of the
// program (which draws and switches modes many times at its start): after
// it, before the browser paints. The first screen counts as shown then.
let hintDue = false;
let firstScreenDue = false;
function updateHint() {
  if (hintDue) return;
  hintDue = true;
  queueMicrotask(() => {
    hintDue = false;
    updateHintNow();
    if (firstScreenDue && !state.firstScreenAt) state.firstScreenAt = performance.now();
    firstScreenDue = false;
  });
}

// The hint line: what the keys (or taps) do where the program is, and how
// the sound is; and the controls that go with it.
function updateHintNow() {
  updateControls();
  if (failed) return setHint(failed, true);
  if (deterministic) return placeAll();
  let sentence;
  if (state.ended) {
    sentence = touching
      ? 'The program has ended. Tap the picture or Play again to start it again.'
      : 'The program has ended. Press a key or click the picture to start it again.';
  } else if (loading) {
    sentence = 'Loading…';
  } else if (state.mode !== 0x13) {
    sentence = touching
      ? 'Sound setup: tap a choice below (or a line twice), or Play for the defaults.'
      : 'Sound setup: ↑/↓ and Enter choose, Esc leaves.';
    // Without Web Audio there is no sound to start (said below).
    if (AudioContextClass()) sentence += ' The sound starts with the show.';
  } else {
    sentence = touching
      ? 'Tap the picture: next page. End (or a long press): end the show.'
      : 'Space: next page. Esc: end the show. Alt+Enter: fullscreen' +
        (canLockKeys() ? '.' : ' (its first Esc only leaves fullscreen).');
    sentence += soundSentence();
  }
  if (!AudioContextClass()) {
    sentence += ' This browser has no Web Audio: the intro plays without sound.';
  }
  setHint(sentence);
}

function fail(sentence) {
  failed = sentence;
  state.error = sentence;
  state.ended = true;
  state.done = true;
  state.endedAt = performance.now();
  closeAudio();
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
// `rows`: the 25 rows as text, converted by the program (its code page
// 437 table). Each cell is 9x16 pixels: the font's 8 columns, and a ninth
// that repeats the eighth for the line characters 0xC0 to 0xDF (so boxes
// join), as a VGA text mode draws it.
// Only the cells that changed are drawn again (the canvas holds the others).
const kHexDigits = '0123456789abcdef';
function drawText(cells, rows) {
  const previous = textCells;
  textCells = Uint16Array.from(cells);
  const colours = [];
  let firstRow = 25;
  let lastRow = -1;
  for (let row = 0; row < 25; ++row) {
    let colourLine = '';
    for (let col = 0; col < 80; ++col) {
      const cell = cells[row * 80 + col];
      const attr = cell >> 8;
      colourLine += kHexDigits[attr & 15];
      if (cell === previous[row * 80 + col]) continue;
      firstRow = Math.min(firstRow, row);
      lastRow = row;
      const ch = cell & 0xff;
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
  if (lastRow >= 0) textContext.putImageData(textImage, 0, 0, 0, firstRow * 16, 720, (lastRow - firstRow + 1) * 16);
  state.textScreen = rows;
  state.textColours = colours;
  tellReader();
  updateHint();
}

function clearText() {
  // A screen still blank (the first run's) is left as it is.
  if (textCells.every((cell) => cell === 0x0720)) return;
  drawText(new Uint16Array(2000).fill(0x0720), Array.from({ length: 25 }, () => ' '.repeat(80)));
}

// The setup's box on the text screen: its top and bottom rows, its left
// column, the highlighted entry's row, the caption and the entries (rows
// top + 2 to bottom - 2); null when no menu is shown.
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
      const entries = [];
      for (let row = top + 2; row <= bottom - 2; ++row) entries.push(rowText(row));
      return { top, bottom, left, bar, caption: rowText(top), current: rowText(bar), entries };
    }
  }
  return null;
}

// The screen reader's view of the text screen: in the setup, the menu's
// caption and the highlighted entry; otherwise the screen's lines.
let told = '';
function tellReader() {
  const menu = menuLayout();
  const said = menu ? `${menu.caption}: ${menu.current}` : screenLines().join('\n');
  if (said === told) return;
  told = said;
  reader.textContent = said;
}

// The text screen's lines that hold something, without trailing spaces.
function screenLines() {
  return state.textScreen.map((l) => l.trimEnd()).filter((l) => l);
}

// --- The program ---------------------------------------------------------

// What the web backend calls.
const page = {
  deterministic,
  parameters,
  setMode,
  drawFrame,
  drawText: (cells, rows) => {
    if (loading) firstScreenDue = true;
    loading = false;
    drawText(cells, rows.split('\n'));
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
  // offered as a download beside the controls until the next run ends.
  session: (sessionText) => {
    state.session = sessionText;
    if (sessionLink.href) URL.revokeObjectURL(sessionLink.href);
    sessionLink.href = URL.createObjectURL(new Blob([sessionText], { type: 'text/plain' }));
    sessionLink.hidden = false;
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

// What keeps the program from running here, as one sentence; '' when
// nothing.
function missing() {
  if (addressTooLong) {
    return `This page's address is too long: the page reads at most ${kMaxQueryCharacters} characters of parameters.`;
  }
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
  const lacking = missing();
  if (lacking) return fail(lacking);
  if (deterministic) setHint('Running (deterministic mode).');
  let running = false;
  Promise.resolve()
    .then(programModule)
    .then((module) => {
      if (typeof window.createQuorvane !== 'function') throw new Error('the program\'s script did not load');
      return window.createQuorvane({
        page,
        // The compiled program, made an instance with the script's imports.
        instantiateWasm: (imports, receive) => {
          WebAssembly.instantiate(module, imports).then(
            (instance) => receive(instance, module),
            (e) => fail(`The intro could not start here: ${e && e.message ? e.message : String(e)}`));
          return {};
        },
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
// The other parts' declarations are in this scope by now: start at the end
// of the script.
queueMicrotask(start);
