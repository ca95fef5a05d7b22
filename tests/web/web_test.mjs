// The web page in headless Chromium: deterministic page mode against native
// headless runs (frames and sound byte for byte), the interactive page driven
// by key presses, and the page opened from file://.
//
// node --test web_test.mjs, with QUORVANE_NATIVE (the native program) and
// QUORVANE_PAGE (build-web/quorvane98.html). Where Chromium cannot start the
// tests are skipped with a message saying so (under CI=true they fail).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

import { launchBrowser, openPage, quorvane, serveFolder, waitFor } from './browser.mjs';

const native = process.env.QUORVANE_NATIVE;
const pagePath = process.env.QUORVANE_PAGE;
if (!native || !pagePath) throw new Error('set QUORVANE_NATIVE and QUORVANE_PAGE');

// --- Native runs and their files ------------------------------------------

// An 8-bit indexed PNG as written by the headless backend: { width, height,
// rgb } with the palette applied.
function readIndexedPng(file) {
  const data = fs.readFileSync(file);
  let offset = 8;
  let width = 0;
  let height = 0;
  let palette = null;
  const idat = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString('latin1', offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'bit depth');
      assert.equal(body[9], 3, 'colour type: indexed');
      assert.equal(body[12], 0, 'not interlaced');
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const indexes = Buffer.alloc(width * height);
  const stride = width + 1;
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * stride];
    for (let x = 0; x < width; ++x) {
      const a = x > 0 ? indexes[y * width + x - 1] : 0;
      const b = y > 0 ? indexes[(y - 1) * width + x] : 0;
      const c = x > 0 && y > 0 ? indexes[(y - 1) * width + x - 1] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      indexes[y * width + x] = (raw[y * stride + 1 + x] + predictor) & 0xff;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) palette.copy(rgb, 3 * i, 3 * indexes[i], 3 * indexes[i] + 3);
  return { width, height, rgb };
}

// Runs the native program headless with the same options; its frames, WAV
// and standard output.
function runNative({ keys, clock, heap, setup = '' }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-web-native-'));
  const frames = path.join(dir, 'frames');
  fs.mkdirSync(frames);
  const wav = path.join(dir, 'sound.wav');
  const args = ['--headless', '--frames-dir', frames, '--wav', wav];
  if (keys) args.push('--keys', keys);
  if (clock) args.push('--clock', clock);
  if (heap) args.push('--heap', heap);
  const run = spawnSync(native, args, { input: Buffer.from(setup, 'latin1'), timeout: 120000 });
  assert.equal(run.status, 0, `native run: ${run.stderr}`);
  return {
    frame: (n) => readIndexedPng(path.join(frames, String(n).padStart(6, '0') + '.png')),
    frameCount: () => fs.readdirSync(frames).length,
    wav: () => (fs.existsSync(wav) ? fs.readFileSync(wav) : null),
    stdout: run.stdout.toString('utf8'),
    remove: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}

// The canvas as RGB bytes.
async function canvasRgb(page) {
  const rgba = Buffer.from(
    await page.evaluate(() => {
      const canvas = document.getElementById('graphics');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let text = '';
      for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode(...data.subarray(i, i + 8192));
      return btoa(text);
    }),
    'base64',
  );
  const rgb = Buffer.alloc((rgba.length / 4) * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    rgb[j] = rgba[i];
    rgb[j + 1] = rgba[i + 1];
    rgb[j + 2] = rgba[i + 2];
  }
  return rgb;
}

async function pageWav(page) {
  return Buffer.from(
    await page.evaluate(() => {
      const data = window.quorvane.wav;
      let text = '';
      for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode(...data.subarray(i, i + 8192));
      return btoa(text);
    }),
    'base64',
  );
}

// The native WAV cut to `dataBytes` bytes of sound, its header saying so.
function cutWav(wav, dataBytes) {
  const cut = Buffer.from(wav.subarray(0, 44 + dataBytes));
  cut.writeUInt32LE(36 + dataBytes, 4);
  cut.writeUInt32LE(dataBytes, 40);
  return cut;
}

function pageUrl(base, parameters) {
  const query = Object.entries(parameters)
    .map(([k, v]) => (v === true ? k : `${k}=${encodeURIComponent(v)}`))
    .join('&');
  return `${base}?${query}`;
}

// --- The browser --------------------------------------------------------

let chromium = null;
let server = null;
let skipReason = '';

before(async () => {
  try {
    chromium = await launchBrowser();
  } catch (e) {
    skipReason = `Chromium cannot start here (${String(e).split('\n')[0]})`;
    // Under CI every test runs: there it is a failure.
    if (process.env.CI === 'true') throw new Error(`under CI: ${skipReason}`);
    console.log(`\n*** SKIPPING THE WEB TESTS: ${skipReason} ***\n`);
    return;
  }
  server = await serveFolder(path.dirname(pagePath));
});

after(async () => {
  if (server) await server.close();
  if (chromium) await chromium.close();
});

function servedUrl() {
  return server.url + path.basename(pagePath);
}

// --- Deterministic page mode against native runs ------------------------

const kRuns = [
  // The first page sliding in and standing.
  { name: 'first page', keys: 'esc@400', stop: 150 },
  // A page change, then the exit transition under way; another clock.
  { name: 'space, then esc', keys: 'space@100,esc@300', clock: '23:59:58.50', stop: 330 },
  // 48000 Hz 8-bit mono chosen in the setup; Space held and released.
  { name: 'setup keys', keys: 'space@50-60,esc@200', setup: '\r\x1b[B\x1b[B\r\x1b[H\r', stop: 240 },
  // Twenty seconds of the tune, past the first page change.
  { name: 'twenty seconds', keys: 'esc@1500', stop: 1420 },
  // No Sound: the silent device with its timer.
  { name: 'no sound', keys: 'esc@120', setup: '\x1b[F\r', stop: 90 },
];

describe('deterministic page mode', () => {
  for (const run of kRuns) {
    test(`${run.name}: frame ${run.stop} and the sound so far equal the native run's`, async (t) => {
      if (skipReason) return t.skip(skipReason);
      const parameters = { headless: true, keys: run.keys, stop: String(run.stop) };
      if (run.clock) parameters.clock = run.clock;
      if (run.setup) parameters.setup = run.setup;
      const page = await openPage(chromium.browser, pageUrl(servedUrl(), parameters));
      const reference = runNative(run);
      try {
        await waitFor(page, (q) => q.done, 120000);
        const q = await quorvane(page);
        assert.equal(q.frames, run.stop + 1, 'displayed frames');
        assert.equal(q.mode, 0x13);
        const expected = reference.frame(run.stop);
        assert.ok((await canvasRgb(page)).equals(expected.rgb), `canvas of frame ${run.stop}`);
        const nativeWav = reference.wav();
        const wav = await pageWav(page);
        if (nativeWav) {
          assert.ok(wav.length > 44, 'the page has sound');
          assert.ok(wav.length <= nativeWav.length, 'no more sound than the native run');
          assert.ok(wav.equals(cutWav(nativeWav, wav.length - 44)), 'WAV bytes');
        } else {
          assert.equal(wav.length, 0, 'no sound without a sink');
        }
        assert.deepEqual(page.problems, []);
      } finally {
        reference.remove();
        await page.close();
      }
    });
  }

  test('a run to its end leaves the native text lines on the text screen (credits, "Pöh.", memory)', async (t) => {
    if (skipReason) return t.skip(skipReason);
    const runs = [
      { keys: 'esc@60' }, // the credits
      { keys: 'esc@60', setup: '\x1b' }, // "Pöh."
      { keys: 'esc@60', heap: '120000' }, // the memory message
    ];
    for (const run of runs) {
      const parameters = { headless: true, keys: run.keys };
      if (run.setup) parameters.setup = run.setup;
      if (run.heap) parameters.heap = run.heap;
      const page = await openPage(chromium.browser, pageUrl(servedUrl(), parameters));
      const reference = runNative(run);
      try {
        await waitFor(page, (q) => q.done && q.ended, 120000);
        const q = await quorvane(page);
        assert.equal(q.mode, 3);
        const lines = reference.stdout.split('\n').filter((l) => l.length);
        assert.ok(lines.length > 0);
        lines.forEach((line, i) => assert.equal(q.textScreen[i].trimEnd(), line));
        assert.equal(q.frames, reference.frameCount());
      } finally {
        reference.remove();
        await page.close();
      }
    }
  });
});

// --- The interactive page -------------------------------------------------

// Coarse picture of where light text pixels are in the canvas's text area:
// one count per 8x8 block.
async function textBlocks(page) {
  const rgb = await canvasRgb(page);
  const blocks = [];
  for (let by = 60; by < 192; by += 8) {
    for (let bx = 0; bx < 320; bx += 8) {
      let count = 0;
      for (let y = by; y < by + 8; ++y) {
        for (let x = bx; x < bx + 8; ++x) {
          const i = 3 * (y * 320 + x);
          if (rgb[i] > 150 && rgb[i + 1] > 110 && rgb[i + 2] > 150) ++count;
        }
      }
      blocks.push(count > 6 ? 1 : 0);
    }
  }
  return blocks;
}

function overlap(a, b) {
  let both = 0;
  let either = 0;
  for (let i = 0; i < a.length; ++i) {
    if (a[i] && b[i]) ++both;
    if (a[i] || b[i]) ++either;
  }
  return either ? both / either : 1;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A key pressed as a person presses it: held 100 ms, several frames. The
// show looks at the keyboard once a frame, so a press and release that both
// land between two frames (a zero-length tap, or a busy machine) could go
// unseen.
async function pressKey(page, key) {
  await page.keyboard.press(key, { delay: 100 });
}

async function throughSetup(page) {
  await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Sound Card')), 30000);
  let q = await quorvane(page);
  assert.ok(q.textScreen[0].includes('MIDAS Sound System v0.40a configuration'));
  assert.ok(q.textScreen.some((l) => l.includes('Autodetect')));
  await pressKey(page, 'Enter');
  await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Mixing Rate')), 10000);
  await pressKey(page, 'Enter');
  await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Output Mode')), 10000);
  await pressKey(page, 'Enter');
  await waitFor(page, (q) => q.mode === 0x13 && q.frames > 10, 20000);
  q = await quorvane(page);
  return q;
}

describe('interactive page', () => {
  test('Enter through the setup, the show with sound, Space, Esc and the credits', async (t) => {
    if (skipReason) return t.skip(skipReason);
    const page = await openPage(chromium.browser, servedUrl());
    try {
      await throughSetup(page);
      const start = await quorvane(page);
      const startTime = Date.now();
      await sleep(2500);
      const blocksBefore = await textBlocks(page);
      await sleep(1500);
      const blocksControl = await textBlocks(page);
      const running = await quorvane(page);
      const seconds = (Date.now() - startTime) / 1000;
      const rate = (running.frames - start.frames) / seconds;
      assert.ok(rate > 60 && rate < 80, `about 70 frames per second (${rate.toFixed(1)})`);
      assert.ok(running.audioFrames > start.audioFrames, 'sound samples flow');
      assert.equal(running.audioState, 'running');
      assert.ok(overlap(blocksBefore, blocksControl) > 0.6, 'the first page stands');

      await pressKey(page, 'Space');
      await sleep(2500);
      const blocksAfter = await textBlocks(page);
      assert.ok(overlap(blocksControl, blocksAfter) < 0.5, 'Space changes the page');

      const escFrames = (await quorvane(page)).frames;
      await page.keyboard.down('Escape');
      await sleep(300);
      await page.keyboard.up('Escape');
      await waitFor(page, (q) => q.ended, 20000);
      const end = await quorvane(page);
      assert.ok(end.frames - escFrames >= 60, 'the exit transition played');
      assert.equal(end.mode, 3);
      assert.deepEqual(end.textScreen.slice(0, 3).map((l) => l.trimEnd()), [
        'code                       qim',
        'graphics                borvel',
        'music     qim featuring nadrin',
      ]);
      for (let i = 0; i < 3; ++i) {
        assert.equal(end.textColours[i].slice(0, 30), '8'.repeat(30), 'credit lines in dark grey');
      }
      assert.deepEqual(page.problems, []);

      // A key starts the program again.
      await pressKey(page, 'Enter');
      await waitFor(page, (q) => q.runs === 2 && q.textScreen.some((l) => l.includes('Select Sound Card')), 20000);
    } finally {
      await page.close();
    }
  });

  test('Esc in the setup ends with "Pöh."', async (t) => {
    if (skipReason) return t.skip(skipReason);
    const page = await openPage(chromium.browser, servedUrl());
    try {
      await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Sound Card')), 30000);
      await pressKey(page, 'Escape');
      await waitFor(page, (q) => q.ended, 10000);
      const q = await quorvane(page);
      assert.equal(q.textScreen[0].trimEnd(), 'Pöh.');
    } finally {
      await page.close();
    }
  });

  test('an audio context that cannot start leaves the show running in silence', async (t) => {
    if (skipReason) return t.skip(skipReason);
    const page = await chromium.browser.newPage();
    // Every audio context is held suspended, as a browser that refuses sound.
    await page.evaluateOnNewDocument(() => {
      const Original = window.AudioContext;
      window.AudioContext = class extends Original {
        constructor(options) {
          super(options);
          this.suspend();
          this.resume = () => Promise.resolve();
        }
      };
    });
    await page.goto(servedUrl(), { waitUntil: 'load' });
    try {
      await throughSetup(page);
      await waitFor(page, (q) => q.audioState === 'lost', 10000);
      const a = await quorvane(page);
      await sleep(1000);
      const b = await quorvane(page);
      assert.ok(b.frames - a.frames > 55, 'the show goes on');
      assert.equal(b.audioFrames, a.audioFrames, 'nothing more is played');
    } finally {
      await page.close();
    }
  });

  test('No Sound plays the show on the silent device', async (t) => {
    if (skipReason) return t.skip(skipReason);
    const page = await openPage(chromium.browser, servedUrl());
    try {
      await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Sound Card')), 30000);
      await pressKey(page, 'End');
      await pressKey(page, 'Enter');
      await waitFor(page, (q) => q.mode === 0x13 && q.frames > 70, 20000);
      const q = await quorvane(page);
      assert.equal(q.audioFrames, 0);
      assert.equal(q.audioState, 'none');
    } finally {
      await page.close();
    }
  });
});

// --- From file:// ----------------------------------------------------------

describe('the page from file://', () => {
  test('plays deterministically and interactively', async (t) => {
    if (skipReason) return t.skip(skipReason);
    const url = pathToFileURL(path.resolve(pagePath)).href;
    const run = { keys: 'esc@200', stop: 100 };
    const reference = runNative(run);
    let page = await openPage(chromium.browser, pageUrl(url, { headless: true, keys: run.keys, stop: '100' }));
    try {
      await waitFor(page, (q) => q.done, 60000);
      assert.ok((await canvasRgb(page)).equals(reference.frame(100).rgb), 'canvas of frame 100');
    } finally {
      reference.remove();
      await page.close();
    }
    page = await openPage(chromium.browser, url);
    try {
      await throughSetup(page);
      const q = await quorvane(page);
      assert.ok(q.audioFrames >= 0);
    } finally {
      await page.close();
    }
  });
});
