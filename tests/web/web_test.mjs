// The web page in headless Chromium and Firefox: deterministic page mode
// against native headless runs (frames and sound byte for byte), the
// interactive page driven by keys and taps, its sound, keys, text screen,
// fullscreen and failures, and the page opened from file://.
//
// node --test web_test.mjs, with QUORVANE_NATIVE (the native program) and
// QUORVANE_PAGE (build-web/quorvane98.html). Where a browser cannot start its
// tests are skipped with a message saying so; under CI=true that fails.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

import { launchBrowser, launchFirefox, openPage, quorvane, serveFolder, waitFor } from './browser.mjs';

const native = process.env.QUORVANE_NATIVE;
const pagePath = process.env.QUORVANE_PAGE;
if (!native || !pagePath) throw new Error('set QUORVANE_NATIVE and QUORVANE_PAGE');

// --- Native runs and their files ------------------------------------------

// An 8-bit PNG, indexed (as written by the headless backend), RGB or RGBA
// (a browser's screenshot): { width, height, rgb } with the palette applied.
function readIndexedPng(file) {
  return readPng(fs.readFileSync(file));
}

function readPng(data) {
  let offset = 8;
  let width = 0;
  let height = 0;
  let palette = null;
  let colourType = 3;
  const idat = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString('latin1', offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'bit depth');
      colourType = body[9];
      assert.ok([2, 3, 6].includes(colourType), 'colour type: indexed, RGB or RGBA');
      assert.equal(body[12], 0, 'not interlaced');
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const bpp = { 2: 3, 3: 1, 6: 4 }[colourType];
  const rowBytes = width * bpp;
  const indexes = Buffer.alloc(rowBytes * height);
  const stride = rowBytes + 1;
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * stride];
    for (let x = 0; x < rowBytes; ++x) {
      const a = x >= bpp ? indexes[y * rowBytes + x - bpp] : 0;
      const b = y > 0 ? indexes[(y - 1) * rowBytes + x] : 0;
      const c = x >= bpp && y > 0 ? indexes[(y - 1) * rowBytes + x - bpp] : 0;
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
      indexes[y * rowBytes + x] = (raw[y * stride + 1 + x] + predictor) & 0xff;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) {
    if (colourType === 3) palette.copy(rgb, 3 * i, 3 * indexes[i], 3 * indexes[i] + 3);
    else indexes.copy(rgb, 3 * i, bpp * i, bpp * i + 3);
  }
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

// A canvas (the picture's, or the text screen's) as RGB bytes, and the
// frames displayed when it was read (in the same turn of the page, so the
// count belongs to the picture).
async function canvasSnapshot(page, id = 'graphics') {
  const { frames, data } = await page.evaluate((id) => {
    const canvas = document.getElementById(id);
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode(...data.subarray(i, i + 8192));
    return { frames: window.quorvane.frames, data: btoa(text) };
  }, id);
  const rgba = Buffer.from(data, 'base64');
  const rgb = Buffer.alloc((rgba.length / 4) * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    rgb[j] = rgba[i];
    rgb[j + 1] = rgba[i + 1];
    rgb[j + 2] = rgba[i + 2];
  }
  return { frames, rgb };
}

async function canvasRgb(page, id = 'graphics') {
  return (await canvasSnapshot(page, id)).rgb;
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

const kRuns = [
  // The first page sliding in and standing.
  { name: 'first page', keys: 'esc@400', stop: 150 },
  // A page change, then the exit transition under way; another clock.
  { name: 'space, then esc', keys: 'space@100,esc@300', clock: '23:59:58.50', stop: 330 },
  // 48000 Hz 8-bit mono chosen in the setup; Space held and released.
  { name: 'setup keys', keys: 'space@50-60,esc@200', setup: '\r\x1b[B\x1b[B\r\x1b[H\r', stop: 240 },
  // Twenty seconds of the tune, past the first page change.
  { name: 'twenty seconds', keys: 'esc@1500', stop: 1420 },
  // No Sound: the silent device with its timer (the native --wav is then the
  // run's silence; the page has no sink to give).
  { name: 'no sound', keys: 'esc@120', setup: '\x1b[F\r', stop: 90, silent: true },
];

// --- The interactive page -------------------------------------------------

// The text page on a 320x200 picture: the light pixels of the rows the
// pages are drawn in (50 to 199), as their indexes.
function textPixels(rgb) {
  const lit = [];
  for (let i = 320 * 50; i < 320 * 200; ++i) {
    if (rgb[3 * i] > 150 && rgb[3 * i + 1] > 110 && rgb[3 * i + 2] > 150) lit.push(i);
  }
  return lit;
}

// The canvas's text page now: { frames, lit }.
async function textPage(page) {
  const { frames, rgb } = await canvasSnapshot(page);
  return { frames, lit: textPixels(rgb) };
}

// The canvas's text page once `count` frames have been displayed.
async function textPageAt(page, count) {
  await waitFor(page, `(q) => q.frames >= ${count}`, 30000);
  return textPage(page);
}

// How alike two text pages are: the share of their light pixels that
// coincide (0 to 1), at the best vertical offset of one against the other
// within the hovering page's bobbing (its text moves up and down by up to
// 9 pixels, a swing every 27 frames or so, so two readings of one page
// differ by where they caught it); 0 when either has no text.
const kBobPixels = 12;
function samePage(a, b) {
  if (!a.lit.length || !b.lit.length) return 0;
  const inA = new Set(a.lit);
  let best = 0;
  for (let dy = -kBobPixels; dy <= kBobPixels; ++dy) {
    let both = 0;
    for (const i of b.lit) if (inA.has(i + 320 * dy)) ++both;
    best = Math.max(best, both / (a.lit.length + b.lit.length - both));
  }
  return best;
}

// The same page hovering in both (more than 0.9 alike), or another one
// standing in `later` (less than 0.5).
function assertSamePage(earlier, later, message) {
  const alike = samePage(earlier, later);
  assert.ok(alike > 0.9, `${message} (frames ${earlier.frames} and ${later.frames}: ${alike.toFixed(2)} alike)`);
}

function assertOtherPage(earlier, later, message) {
  const alike = samePage(earlier, later);
  assert.ok(later.lit.length > 0 && alike < 0.5,
            `${message} (frames ${earlier.frames} and ${later.frames}: ${alike.toFixed(2)} alike)`);
}

async function throughSetup(page) {
  await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Sound Card')), 30000);
  let q = await quorvane(page);
  assert.ok(q.textScreen[0].includes('MIDAS Sound System v0.40a configuration'));
  assert.ok(q.textScreen.some((l) => l.includes('Autodetect')));
  await press(page, 'Enter');
  await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Mixing Rate')), 10000);
  await press(page, 'Enter');
  await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Output Mode')), 10000);
  await press(page, 'Enter');
  await waitFor(page, (q) => q.mode === 0x13 && q.frames > 10, 20000);
  q = await quorvane(page);
  return q;
}

// --- The browsers ---------------------------------------------------------

let server = null;

before(async () => {
  server = await serveFolder(path.dirname(pagePath));
});

after(async () => {
  if (server) await server.close();
});

function servedUrl() {
  return server.url + path.basename(pagePath);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A key pressed as a person does: held for more than two frames.
async function press(page, key) {
  await page.keyboard.press(key, { delay: 80 });
}

// A new page whose uncaught exceptions are collected in `page.problems`.
async function trackedPage(browser) {
  const page = await browser.newPage();
  page.problems = [];
  page.on('pageerror', (e) => page.problems.push(String(e)));
  return page;
}

// Opens the page with `prepare` run in it before the page's own script.
async function openPrepared(browser, url, prepare, ...args) {
  const page = await trackedPage(browser);
  await page.evaluateOnNewDocument(prepare, ...args);
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

// Every audio context the page makes, kept in window.contexts.
function keepAudioContexts() {
  const Original = window.AudioContext;
  window.contexts = [];
  window.AudioContext = class extends Original {
    constructor(options) {
      super(options);
      window.contexts.push(this);
    }
  };
}

const hintOf = (page) => page.evaluate(() => document.getElementById('hint').textContent);

// The box of an element in CSS pixels of the viewport.
const boxOf = (page, selector) =>
  page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, bottom: r.bottom, right: r.right };
  }, selector);

// The row of the text screen that holds `text`.
async function rowOf(page, text) {
  const q = await quorvane(page);
  const row = q.textScreen.findIndex((l) => l.includes(text));
  assert.ok(row >= 0, `"${text}" on the text screen`);
  return row;
}

// Taps the middle of text-screen row `row`.
async function tapRow(page, row) {
  const box = await boxOf(page, '#text');
  await page.touchscreen.tap(box.left + box.width / 2, box.top + ((row + 0.5) * box.height) / 25);
}

async function tapElement(page, selector) {
  const box = await boxOf(page, selector);
  await page.touchscreen.tap(box.left + box.width / 2, box.top + box.height / 2);
}

// Frames of about `seconds` of the show at its pace of 70 a second.
const framesOf = (seconds) => Math.round(seconds * 70);

// Waits until the first page stands (its slide-in over, about 2.5 s of the
// show displayed), returns it.
async function standingPage(page) {
  await waitFor(page, (q) => q.mode === 0x13 && q.frames > 10, 20000);
  return textPageAt(page, framesOf(2.5));
}

// The sixteen text-mode colours as 0xRRGGBB.
const kTextColours = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];

// A page of `browser` with JavaScript turned off, and how to close it.
// Chromium turns it off for one page; Firefox ESR's WebDriver BiDi cannot
// (it has no emulation.setScriptingEnabled), so a Firefox of its own starts
// with the preference off.
async function chromiumWithoutJavaScript(browser) {
  const page = await browser.newPage();
  await page.setJavaScriptEnabled(false);
  return { page, close: () => page.close() };
}

async function firefoxWithoutJavaScript() {
  const opened = await launchFirefox({ prefs: { 'javascript.enabled': false }, sound: false });
  try {
    return { page: await opened.browser.newPage(), close: opened.close };
  } catch (e) {
    await opened.close();
    throw e;
  }
}

// The test runs for each browser: `launch` starts it; `withoutJavaScript`
// gives a page of it with JavaScript turned off.
function browserSuite(name, launch, withoutJavaScript) {
  let opened = null;
  let skipReason = '';

  before(async () => {
    try {
      opened = await launch();
    } catch (e) {
      skipReason = `${name} cannot start here (${String(e).split('\n')[0]})`;
      if (process.env.CI === 'true') throw new Error(`under CI every browser must start: ${skipReason}`);
      console.log(`\n*** SKIPPING THE ${name.toUpperCase()} WEB TESTS: ${skipReason} ***\n`);
    }
  });

  after(async () => {
    if (opened) await opened.close();
  });

  // The interactive page first: its show is the first of a fresh profile.
  describe('interactive page', () => {
    test('Enter through the setup, the show with sound, Space, Esc and the credits', async (t) => {
      if (skipReason) return t.skip(skipReason);
      // The first page as the program shows it, hovering.
      const reference = runNative({ keys: 'esc@101' });
      let firstPage;
      try {
        firstPage = { frames: 100, lit: textPixels(reference.frame(100).rgb) };
      } finally {
        reference.remove();
      }
      const page = await openPage(opened.browser, servedUrl());
      try {
        await throughSetup(page);
        const start = await quorvane(page);
        const startTime = Date.now();
        // Read by frames: the pages move by frames; only how long a page
        // stands is the clock's.
        const shownBefore = await textPageAt(page, start.frames + framesOf(2.5));
        const shownControl = await textPageAt(page, start.frames + framesOf(4));
        const running = await quorvane(page);
        const seconds = (Date.now() - startTime) / 1000;
        const rate = (running.frames - start.frames) / seconds;
        assert.ok(rate > 60 && rate < 80, `about 70 frames per second (${rate.toFixed(1)})`);
        assert.ok(running.audioFrames > start.audioFrames, 'sound samples flow');
        assert.equal(running.audioState, 'running');
        assertSamePage(firstPage, shownBefore, 'the first page is shown');
        assertSamePage(shownBefore, shownControl, 'the first page stands');

        await press(page, ' ');
        const pressed = (await quorvane(page)).frames;
        const shownAfter = await textPageAt(page, pressed + framesOf(2.5));
        assertOtherPage(shownControl, shownAfter, 'Space changes the page');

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
        // The run's session, offered for a headless replay: Space and Esc at
        // their frames, ending with the frames shown.
        const session = await page.evaluate(() => window.quorvane.session);
        assert.match(session, /^quorvane98-session 1\nheap 655360\n/);
        assert.match(session, /\nkey \d+ 57\n[^]*\nkey \d+ 1\n/);
        assert.ok(session.endsWith(`\nend ${end.frames}\n`), 'the session ends at the last frame');
        assert.equal(await page.$eval('#session', (a) => a.download), 'quorvane98.session');
        assert.deepEqual(page.problems, []);

        // A key starts the program again.
        await press(page, 'Enter');
        await waitFor(page, (q) => q.runs === 2 && q.textScreen.some((l) => l.includes('Select Sound Card')), 20000);
      } finally {
        await page.close();
      }
    });

    test('Esc in the setup ends with "Pöh."', async (t) => {
      if (skipReason) return t.skip(skipReason);
      const page = await openPage(opened.browser, servedUrl());
      try {
        await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Sound Card')), 30000);
        await press(page, 'Escape');
        await waitFor(page, (q) => q.ended, 10000);
        const q = await quorvane(page);
        assert.equal(q.textScreen[0].trimEnd(), 'Pöh.');
      } finally {
        await page.close();
      }
    });

      test('No Sound plays the show on the silent device', async (t) => {
      if (skipReason) return t.skip(skipReason);
      const page = await openPage(opened.browser, servedUrl());
      try {
        await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Sound Card')), 30000);
        await press(page, 'End');
        await press(page, 'Enter');
        await waitFor(page, (q) => q.mode === 0x13 && q.frames > 70, 20000);
        const q = await quorvane(page);
        assert.equal(q.audioFrames, 0);
        assert.equal(q.audioState, 'none');
      } finally {
        await page.close();
      }
    });
  });


  describe('sound', () => {
    // Browsers that give no sound: the show goes on either way.
    const kQuiet = [
      {
        name: 'a context the browser holds suspended: the show runs and waits for the sound',
        prepare: () => {
          const Original = window.AudioContext;
          window.AudioContext = class extends Original {
            constructor(options) {
              super(options);
              this.suspend();
              this.resume = () => new Promise(() => {});
            }
          };
        },
        state: 'suspended',
        hint: /Starting sound/,
      },
      {
        name: 'no audio output at all: the show runs in silence and the hint says so',
        prepare: () => {
          window.AudioContext = class {
            constructor() {
              throw new Error('no audio output');
            }
          };
        },
        state: 'lost',
        hint: /No sound: the browser has no audio output\./,
      },
      {
        name: 'no Web Audio at all: the setup and the show run in silence and the hint says so',
        prepare: () => {
          delete window.AudioContext;
          delete window.webkitAudioContext;
        },
        state: 'none',
        // Autodetect finds no output: the show starts at once, on the silent device.
        through: async (page) => {
          await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Sound Card')), 30000);
          const setupHint = await hintOf(page);
          assert.match(setupHint, /^Sound setup: .* This browser has no Web Audio: the intro plays without sound\.$/);
          assert.doesNotMatch(setupHint, /sound starts/);
          await press(page, 'Enter');
          await waitFor(page, (q) => q.mode === 0x13 && q.frames > 10, 20000);
        },
        hint: /^Space: next page\. .* This browser has no Web Audio: the intro plays without sound\.$/,
      },
    ];
    for (const c of kQuiet) {
      test(c.name, async (t) => {
        if (skipReason) return t.skip(skipReason);
        const page = await openPrepared(opened.browser, servedUrl(), c.prepare);
        try {
          await (c.through ?? throughSetup)(page);
          await page.waitForFunction((s) => window.quorvane.audioState === s, { timeout: 10000, polling: 50 }, c.state);
          const a = await quorvane(page);
          await sleep(1000);
          const b = await quorvane(page);
          assert.ok(b.frames - a.frames > 55, 'the show goes on');
          assert.equal(b.audioFrames, 0, 'nothing is played');
          assert.equal(b.audioState, c.state);
          assert.match(await hintOf(page), c.hint);
          assert.deepEqual(page.problems, []);
        } finally {
          await page.close();
        }
      });
    }

    test('a context the browser suspends plays again when it runs again', async (t) => {
      if (skipReason) return t.skip(skipReason);
      const page = await openPrepared(opened.browser, servedUrl(), keepAudioContexts);
      try {
        await throughSetup(page);
        await waitFor(page, (q) => q.audioState === 'running' && q.audioFrames > 0, 15000);
        await page.evaluate(() => Promise.all(window.contexts.filter((c) => c.state === 'running').map((c) => c.suspend())));
        await waitFor(page, (q) => q.audioState === 'suspended', 5000);
        const a = await quorvane(page);
        await sleep(500);
        const b = await quorvane(page);
        assert.equal(b.audioFrames, a.audioFrames, 'nothing plays while suspended');
        assert.match(await hintOf(page), /Sound paused/);
        // A key press lets the page resume it.
        await press(page, 'ArrowUp');
        await waitFor(page, (q) => q.audioState === 'running', 10000);
        const c = await quorvane(page);
        await sleep(1000);
        const d = await quorvane(page);
        assert.ok(d.audioFrames > c.audioFrames, 'sound flows again');
        assert.doesNotMatch(await hintOf(page), /paused|Starting|No sound/);
      } finally {
        await page.close();
      }
    });
  });

  describe('keys', () => {
    test('a press and release within one frame turn the page; a key held across a focus loss is released', async (t) => {
      if (skipReason) return t.skip(skipReason);
      const page = await openPage(opened.browser, servedUrl());
      try {
        await throughSetup(page);
        const standing = await standingPage(page);
        // Both in one task of the page: no frame can come between them.
        const tapped = await page.evaluate(() => {
          for (const type of ['keydown', 'keyup']) window.dispatchEvent(new KeyboardEvent(type, { code: 'Space', key: ' ' }));
          return window.quorvane.frames;
        });
        const turned = await textPageAt(page, tapped + framesOf(2.5));
        assertOtherPage(standing, turned, 'the page turned');

        // Space goes down, held across frames, then the page loses the
        // keyboard: one turn, then the new page stands (a Space still down
        // would turn every page as soon as it begins).
        const down = await page.evaluate(() => {
          window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ' }));
          return window.quorvane.frames;
        });
        await waitFor(page, `(q) => q.frames >= ${down + framesOf(0.1)}`, 10000);
        const lost = await page.evaluate(() => {
          window.dispatchEvent(new Event('blur'));
          return window.quorvane.frames;
        });
        const first = await textPageAt(page, lost + framesOf(2.5));
        assertOtherPage(turned, first, 'the held Space turned the page');
        const second = await textPageAt(page, first.frames + framesOf(2));
        assertSamePage(first, second, 'the page stands: the key was released');
        assert.deepEqual(page.problems, []);
      } finally {
        await page.close();
      }
    });

    test('the page takes only the program\'s keys: Tab, F1 and Alt+Left stay the browser\'s', async (t) => {
      if (skipReason) return t.skip(skipReason);
      const page = await openPage(opened.browser, servedUrl());
      try {
        await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Sound Card')), 30000);
        const taken = await page.evaluate(() =>
          [['Tab', false], ['F1', false], ['ArrowLeft', true], ['Enter', false], ['Space', false]].map(([code, altKey]) => {
            const event = new KeyboardEvent('keydown', { code, altKey, cancelable: true });
            window.dispatchEvent(event);
            window.dispatchEvent(new KeyboardEvent('keyup', { code, altKey, cancelable: true }));
            return event.defaultPrevented;
          }),
        );
        assert.deepEqual(taken, [false, false, false, true, true]);
      } finally {
        await page.close();
      }
    });
  });

  test('fullscreen in 1920x1080: Alt+Enter in the setup changes no menu item; the picture is 1440x1080, centred', async (t) => {
    if (skipReason) return t.skip(skipReason);
    const page = await opened.browser.newPage();
    try {
      await page.setViewport({ width: 1920, height: 1080 });
      await page.goto(servedUrl(), { waitUntil: 'load' });
      await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Sound Card')), 30000);
      const before = (await quorvane(page)).textScreen;
      await page.keyboard.down('Alt');
      await press(page, 'Enter');
      await page.keyboard.up('Alt');
      await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000, polling: 50 });
      await sleep(500);
      assert.deepEqual((await quorvane(page)).textScreen, before, 'the same menu, the same entry highlighted');
      const box = (b) => [b.width, b.height, b.left, b.top].map(Math.round);
      assert.deepEqual(box(await boxOf(page, '#text')), [1440, 1080, 240, 0], 'the text screen');
      for (let i = 0; i < 3; ++i) {
        await press(page, 'Enter');
        await sleep(200);
      }
      await waitFor(page, (q) => q.mode === 0x13 && q.frames > 10, 20000);
      assert.deepEqual(box(await boxOf(page, '#graphics')), [1440, 1080, 240, 0], 'the picture');
      if (process.env.QUORVANE_SCREENSHOTS) {
        await page.screenshot({ path: path.join(process.env.QUORVANE_SCREENSHOTS, `${name}-fullscreen.png`) });
      }
    } finally {
      await page.close();
    }
  });

  if (name === 'Chromium') {
    test('touch: a 390x844 phone goes through the setup by taps, turns a page by a tap, ends the show by its control', async (t) => {
      if (skipReason) return t.skip(skipReason);
      const page = await trackedPage(opened.browser);
      try {
        await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
        await page.goto(servedUrl(), { waitUntil: 'load' });
        await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Sound Card')), 30000);
        const picture = await boxOf(page, '#screen');
        assert.equal(Math.round(picture.width), 390, 'the picture takes the full width');
        const play = await boxOf(page, '#play');
        assert.ok(play.top >= picture.bottom, 'the controls are below the picture');
        assert.ok(play.width >= 44 && play.height >= 44, 'large enough for a finger');
        assert.match(await hintOf(page), /tap/i);
        if (process.env.QUORVANE_SCREENSHOTS) {
          await page.screenshot({ path: path.join(process.env.QUORVANE_SCREENSHOTS, 'phone-setup.png') });
        }

        // A first tap on a line highlights it, a second chooses it.
        const mixing = await rowOf(page, 'Software mixing');
        await tapRow(page, mixing);
        await page.waitForFunction((row) => window.quorvane.textColours[row].includes('0'), { timeout: 10000, polling: 50 }, mixing);
        assert.ok((await quorvane(page)).textScreen.some((l) => l.includes('Select Sound Card')), 'one tap chooses nothing');
        await tapRow(page, mixing);
        await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Mixing Rate')), 10000);
        await tapElement(page, '#play');
        const standing = await standingPage(page);
        assert.match(await hintOf(page), /Tap the picture/);
        const tapped = (await quorvane(page)).frames;
        await tapElement(page, '#screen');
        assertOtherPage(standing, await textPageAt(page, tapped + framesOf(2.5)), 'a tap turns the page');
        if (process.env.QUORVANE_SCREENSHOTS) {
          await page.screenshot({ path: path.join(process.env.QUORVANE_SCREENSHOTS, 'phone-show.png') });
        }
        const end = await boxOf(page, '#end');
        assert.ok(end.top >= picture.bottom && end.width >= 44 && end.height >= 44);
        await tapElement(page, '#end');
        await waitFor(page, (q) => q.ended, 20000);
        const q = await quorvane(page);
        assert.equal(q.textScreen[0].trimEnd(), 'code                       qim');
        assert.ok(q.audioFrames > 0, 'the sound played');
        assert.deepEqual(page.problems, []);
      } finally {
        await page.close();
      }
    });
  }

  describe('failures', () => {
    const kLacking = [
      { prepare: () => { delete window.WebAssembly; }, sentence: /^This browser cannot play the intro: it has no WebAssembly/ },
      { prepare: () => { delete window.DecompressionStream; }, sentence: /^This browser cannot play the intro: it lacks DecompressionStream/ },
      {
        // A browser whose WebAssembly has no vector instructions: it refuses
        // every module that uses one (opcode prefix 0xFD).
        prepare: () => {
          const validate = WebAssembly.validate.bind(WebAssembly);
          WebAssembly.validate = (bytes) => !new Uint8Array(bytes.buffer || bytes).includes(0xfd) && validate(bytes);
        },
        sentence: /^This browser cannot play the intro: it lacks WebAssembly SIMD/,
      },
      {
        // An error thrown while the program starts.
        prepare: () => {
          Object.defineProperty(window, 'createQuorvane', {
            get: () => () => { throw new Error('broken on purpose'); },
            set: () => {},
          });
        },
        sentence: /^The intro could not start here: broken on purpose/,
      },
    ];
    test('without JavaScript the page says it needs it (<noscript>), and nothing else', async (t) => {
      if (skipReason) return t.skip(skipReason);
      const { page, close } = await withoutJavaScript(opened.browser);
      try {
        await page.goto(servedUrl(), { waitUntil: 'load' });
        const shown = await page.evaluate(() => ({
          script: typeof window.quorvane,
          hint: document.getElementById('hint').innerText,
          page: document.body.innerText,
        }));
        assert.equal(shown.script, 'undefined', "the page's script did not run");
        // innerText: the text as rendered (a <noscript> of a page with
        // JavaScript on is not).
        assert.equal(shown.hint.trim(), 'This page needs JavaScript to play the intro: turn it on for this page.');
        assert.doesNotMatch(shown.page, /Loading|has ended/);
      } finally {
        await close();
      }
    });

    test('what the browser lacks, or an error while starting, is one sentence, never the normal end', async (t) => {
      if (skipReason) return t.skip(skipReason);
      for (const c of kLacking) {
        const page = await openPrepared(opened.browser, servedUrl(), c.prepare);
        try {
          await waitFor(page, (q) => q.done, 20000);
          const hint = await hintOf(page);
          assert.match(hint, c.sentence);
          assert.doesNotMatch(hint, /has ended/);
          assert.equal((await quorvane(page)).error, hint);
          await press(page, 'Enter');
          await sleep(300);
          assert.equal((await quorvane(page)).runs, 1, 'a key does not start it again');
        } finally {
          await page.close();
        }
      }
    });
  });

  test('the text screen is a VGA text mode: only its 16 colours on screen, the box corners the font\'s glyphs', async (t) => {
    if (skipReason) return t.skip(skipReason);
    const page = await opened.browser.newPage();
    try {
      // A size that is no whole multiple of 720x400.
      await page.setViewport({ width: 1003, height: 777 });
      await page.goto(servedUrl(), { waitUntil: 'load' });
      await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Sound Card')), 30000);
      const box = await boxOf(page, '#text');
      const clip = { x: Math.ceil(box.left), y: Math.ceil(box.top), width: Math.floor(box.width) - 1, height: Math.floor(box.height) - 1 };
      const shot = readPng(Buffer.from(await page.screenshot({ clip })));
      const colours = new Set(kTextColours);
      let stray = 0;
      for (let i = 0; i < shot.rgb.length; i += 3) {
        if (!colours.has((shot.rgb[i] << 16) | (shot.rgb[i + 1] << 8) | shot.rgb[i + 2])) ++stray;
      }
      assert.equal(stray, 0, `pixels of other colours (of ${shot.width}x${shot.height})`);

      const font = fs.readFileSync(path.join(path.dirname(pagePath), 'assets', 'textfont.bin'));
      const cells = await canvasRgb(page, 'text');
      const q = await quorvane(page);
      for (const [corner, code] of [['\u250c', 0xda], ['\u2510', 0xbf], ['\u2514', 0xc0], ['\u2518', 0xd9]]) {
        const row = q.textScreen.findIndex((l) => l.includes(corner));
        const col = q.textScreen[row].indexOf(corner);
        assert.ok(row > 0, `${corner} on the screen`);
        for (let y = 0; y < 16; ++y) {
          const bits = font[16 * code + y];
          for (let x = 0; x < 9; ++x) {
            const on = x < 8 ? bits & (0x80 >> x) : code >= 0xc0 && code <= 0xdf && bits & 1;
            const i = 3 * ((row * 16 + y) * 720 + col * 9 + x);
            const pixel = (cells[i] << 16) | (cells[i + 1] << 8) | cells[i + 2];
            assert.equal(pixel, on ? 0xffffff : 0x0000aa, `${corner} at ${x},${y}`);
          }
        }
      }
      if (process.env.QUORVANE_SCREENSHOTS) {
        await page.screenshot({ path: path.join(process.env.QUORVANE_SCREENSHOTS, `${name}-setup.png`) });
      }
    } finally {
      await page.close();
    }
  });

  describe('deterministic page mode', () => {
    for (const run of kRuns) {
      test(`${run.name}: frame ${run.stop} and the sound so far equal the native run's`, async (t) => {
        if (skipReason) return t.skip(skipReason);
        const parameters = { headless: true, keys: run.keys, stop: String(run.stop) };
        if (run.clock) parameters.clock = run.clock;
        if (run.setup) parameters.setup = run.setup;
        const page = await openPage(opened.browser, pageUrl(servedUrl(), parameters));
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
          if (run.silent) {
            assert.ok(nativeWav && nativeWav.length > 44, 'the native WAV of No Sound');
            assert.ok(nativeWav.subarray(44).every((b) => b === 0), 'the native WAV is silence');
            assert.equal(wav.length, 0, 'no sound without a sink');
          } else if (nativeWav) {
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
        const page = await openPage(opened.browser, pageUrl(servedUrl(), parameters));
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

  // --- From file:// ----------------------------------------------------------

  describe('the page from file://', () => {
    test('plays deterministically and interactively', async (t) => {
      if (skipReason) return t.skip(skipReason);
      const url = pathToFileURL(path.resolve(pagePath)).href;
      const run = { keys: 'esc@200', stop: 100 };
      const reference = runNative(run);
      let page = await openPage(opened.browser, pageUrl(url, { headless: true, keys: run.keys, stop: '100' }));
      try {
        await waitFor(page, (q) => q.done, 60000);
        assert.ok((await canvasRgb(page)).equals(reference.frame(100).rgb), 'canvas of frame 100');
      } finally {
        reference.remove();
        await page.close();
      }
      page = await openPage(opened.browser, url);
      try {
        await throughSetup(page);
        const q = await quorvane(page);
        assert.ok(q.audioFrames >= 0);
      } finally {
        await page.close();
      }
    });
  });

}

describe('Chromium', () => browserSuite('Chromium', launchBrowser, chromiumWithoutJavaScript));
describe('Firefox', () => browserSuite('Firefox', launchFirefox, firefoxWithoutJavaScript));
