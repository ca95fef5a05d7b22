// The page's bar and controls in headless Chromium and Firefox: the layout
// at a table of viewport sizes (the picture at 4:3, it and every shown
// control inside the viewport) in the setup, the show and at the end; the
// setup's choices tapped on a phone (the choice made, as the session the run
// saves tells); the session link by click, Enter and tap; an address of
// 8000 parameters and one too long; no console warning in a run.
//
// node --test page_test.mjs, with QUORVANE_PAGE (build-web/quorvane98.html).
// Where a browser cannot start its tests are skipped with a message saying
// so; under CI=true that fails.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { allowDownloads, launchBrowser, launchFirefox, openPage, quorvane, serveFolder, waitFor } from './browser.mjs';

const pagePath = process.env.QUORVANE_PAGE;
if (!pagePath) throw new Error('set QUORVANE_PAGE');

let server = null;
before(async () => {
  server = await serveFolder(path.dirname(pagePath));
});
after(async () => {
  if (server) await server.close();
});
const servedUrl = (query = '') => `${server.url}${path.basename(pagePath)}${query}`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const inSetup = (page) => waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Sound Card')), 30000);

const kViewports = [
  [360, 640], [390, 844], [844, 390], [640, 360], [844, 340], [1024, 768], [1920, 1080], [2560, 1080], [320, 240],
];

// The picture's box, the shown controls' and the bar's, in CSS pixels.
function shownBoxes(page) {
  return page.evaluate(() => {
    const box = (e) => {
      const r = e.getBoundingClientRect();
      return { name: e.id || e.textContent.trim(), left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    const shown = [...document.querySelectorAll('#bar button, #bar a, #hint, #lines')].filter((e) => e.getClientRects().length > 0);
    return { picture: box(document.getElementById('screen')), shown: shown.map(box), layout: window.quorvane.layout };
  });
}

// At each viewport size: the picture at 4:3 and everything shown inside.
async function assertLayouts(page, stage, touch) {
  for (const [width, height] of kViewports) {
    await page.setViewport({ width, height, hasTouch: touch, isMobile: touch });
    await sleep(150);
    const { picture, shown, layout } = await shownBoxes(page);
    const where = `${stage}, ${width}x${height} (${layout})`;
    assert.ok(Math.abs(picture.width * 3 - picture.height * 4) <= 4, `${where}: the picture at 4:3 (${picture.width}x${picture.height})`);
    // (On a small touch screen the setup's choices take room from it.)
    assert.ok(picture.width >= (touch ? 48 : 100), `${where}: a picture to see (${picture.width})`);
    for (const b of [picture, ...shown]) {
      assert.ok(b.left >= 0 && b.top >= 0 && b.right <= width + 0.5 && b.bottom <= height + 0.5,
                `${where}: "${b.name}" inside (${JSON.stringify(b)})`);
    }
    for (const b of shown.filter((s) => s.name !== 'hint' && s.name !== 'lines')) {
      assert.ok(b.width >= 44 && b.height >= 44, `${where}: "${b.name}" a finger's size`);
    }
    for (const b of shown) {
      const overlaps = b.left < picture.right && b.right > picture.left && b.top < picture.bottom && b.bottom > picture.top;
      assert.ok(!overlaps, `${where}: "${b.name}" beside the picture, not over it`);
    }
    // Wide and short: the bar beside the picture.
    if (width / height >= 2) assert.equal(layout, 'beside', where);
  }
}

// The session file a download put in `dir`, waited for: the newest one
// besides `known`.
async function downloaded(dir, known) {
  for (let i = 0; i < 100; ++i) {
    const files = fs.readdirSync(dir).filter((f) => f.endsWith('.session') && !known.includes(f));
    if (files.length) return files[0];
    await sleep(100);
  }
  assert.fail(`no download in ${dir} (has ${fs.readdirSync(dir).join(', ')})`);
}

function browserSuite(name, launch) {
  let opened = null;
  let skipReason = '';
  before(async () => {
    try {
      opened = await launch();
    } catch (e) {
      skipReason = `${name} cannot start here (${String(e).split('\n')[0]})`;
      if (process.env.CI === 'true') throw new Error(`under CI every browser must start: ${skipReason}`);
      console.log(`\n*** SKIPPING THE ${name.toUpperCase()} PAGE TESTS: ${skipReason} ***\n`);
    }
  });
  after(async () => {
    if (opened) await opened.close();
  });

  test('the layout at every size: setup, show and end; the end\'s lines readable; no console warning', async (t) => {
    if (skipReason) return t.skip(skipReason);
    const page = await openPage(opened.browser, servedUrl());
    try {
      await inSetup(page);
      await assertLayouts(page, 'setup', false);
      await page.setViewport({ width: 1024, height: 768 });
      await page.click('#play');
      await waitFor(page, (q) => q.mode === 0x13 && q.frames > 10 && q.audioFrames > 0, 20000);
      await assertLayouts(page, 'show', false);
      assert.equal((await quorvane(page)).audioNode, 'worklet', 'the sound through an AudioWorklet');
      await page.click('#end');
      await waitFor(page, (q) => q.ended, 20000);
      await assertLayouts(page, 'end', false);
      // On a phone the credits are text in the bar.
      await page.setViewport({ width: 390, height: 844 });
      await sleep(150);
      const shown = await page.evaluate(() => ({ lines: document.getElementById('lines').innerText, play: document.getElementById('play').innerText }));
      assert.match(shown.lines, /^code {23}qim\ngraphics {16}borvel\nmusic {5}qim featuring nadrin/);
      assert.equal(shown.play, 'Play again');
      assert.deepEqual(page.problems, []);
      assert.deepEqual(page.warnings, [], 'no console warning');
    } finally {
      await page.close();
    }
  });

  test('the session link downloads by click and by Enter (and by tap), and stays until the next run ends', async (t) => {
    if (skipReason) return t.skip(skipReason);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-downloads-'));
    const ways = [
      ['click', (page) => page.click('#session')],
      ['Enter', async (page) => {
        await page.focus('#session');
        await page.keyboard.press('Enter');
      }],
    ];
    if (name === 'Chromium') {
      ways.push(['tap', async (page) => {
        const r = await page.$eval('#session', (a) => a.getBoundingClientRect().toJSON());
        await page.touchscreen.tap(r.left + r.width / 2, r.top + r.height / 2);
      }]);
    }
    const known = [];
    try {
      for (const [how, act] of ways) {
        // A new page each time: a browser asks before a page's second download.
        // (A phone's viewport is set before the page loads: setting it reloads.)
        const page = await openPage(opened.browser, 'about:blank');
        try {
          if (how === 'tap') await page.setViewport({ width: 390, height: 844, hasTouch: true, isMobile: true });
          await page.goto(servedUrl(), { waitUntil: 'load' });
          const into = fs.mkdtempSync(path.join(dir, `${how}-`));
          await allowDownloads(opened, page, into);
          await inSetup(page);
          await page.keyboard.press('Escape', { delay: 80 });
          await waitFor(page, (q) => q.ended && typeof q.session === 'string', 10000);
          const session = await page.evaluate(() => window.quorvane.session);
          await act(page);
          const file = await downloaded(into, known);
          assert.equal(fs.readFileSync(path.join(into, file), 'utf8'), session, `${how}: the session downloaded`);
          await sleep(300);
          assert.equal((await quorvane(page)).runs, 1, `${how}: the program did not start again`);
          if (how !== 'click') continue;
          // Any key on the picture starts it again; the link stays meanwhile.
          await page.focus('#screen');
          await page.keyboard.press('a');
          await waitFor(page, (q) => q.runs === 2 && q.textScreen.some((l) => l.includes('Select Sound Card')), 20000);
          assert.equal(await page.$eval('#session', (a) => a.hidden), false, 'the link of the last run is still there');
        } finally {
          await page.close();
        }
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test('an address of 8000 parameters plays as a plain one; one too long says so', async (t) => {
    if (skipReason) return t.skip(skipReason);
    const plainQuery = '?headless&keys=esc@40&stop=20';
    const many = Array.from({ length: 8000 }, (_, i) => `p${i}=${i}`).join('&');
    const firstFrame = async (query) => {
      const page = await openPage(opened.browser, servedUrl(query));
      try {
        await waitFor(page, (q) => q.done, 60000);
        return page.evaluate(() => ({ at: window.quorvane.firstFrameAt, frames: window.quorvane.frames, error: window.quorvane.error }));
      } finally {
        await page.close();
      }
    };
    const plain = await firstFrame(plainQuery);
    const long = await firstFrame(`${plainQuery}&${many}`);
    assert.equal(long.frames, plain.frames);
    assert.equal(long.error, '');
    assert.ok(long.at < plain.at + 1000, `the first frame within a second of a plain address's (${long.at.toFixed(0)} against ${plain.at.toFixed(0)} ms)`);
    const page = await openPage(opened.browser, servedUrl(`?${'x'.repeat((1 << 19) + 1)}`));
    try {
      await waitFor(page, (q) => q.done, 20000);
      const hint = await page.$eval('#hint', (h) => ({ text: h.textContent, failure: h.classList.contains('failure') }));
      assert.equal(hint.text, "This page's address is too long: the page reads at most 524288 characters of parameters.");
      assert.ok(hint.failure);
    } finally {
      await page.close();
    }
  });

  if (name === 'Chromium') {
    test('on a 390x844 touch screen each setup choice tapped is the choice made (the session says so)', async (t) => {
      if (skipReason) return t.skip(skipReason);
      const kChoices = [
        { taps: ['Software mixing (system audio)', ' 8000 Hz', '8-bit mono'], sound: 'sound 8000 1 8 ' },
        { taps: ['Software mixing (system audio)', '22050 Hz', '8-bit stereo'], sound: 'sound 22050 2 8 ' },
        { taps: ['Software mixing (system audio)', '48000 Hz', '16-bit mono'], sound: 'sound 48000 1 16 ' },
        { taps: ['Software mixing (system audio)', '32000 Hz', '16-bit stereo'], sound: 'sound 32000 2 16 ' },
        { taps: ['No Sound'], sound: null },
      ];
      const page = await openPage(opened.browser, 'about:blank');
      try {
        await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
        await page.goto(servedUrl(), { waitUntil: 'load' });
        for (const [run, choice] of kChoices.entries()) {
          await waitFor(page, `(q) => q.runs === ${run + 1} && q.textScreen.some((l) => l.includes('Select Sound Card'))`, 30000);
          for (const entry of choice.taps) {
            // The output device's menu, where there is one, takes its default.
            for (let attempt = 0; attempt < 2; ++attempt) {
              const found = await page.evaluate((texts) => {
                const all = [...document.querySelectorAll('#menu button')];
                for (const text of texts) {
                  const b = all.find((e) => e.textContent.trim() === text.trim());
                  if (b) return { text, box: b.getBoundingClientRect().toJSON() };
                }
                return null;
              }, [entry, 'System default']);
              assert.ok(found, `"${entry}" among the choices`);
              const r = found.box;
              assert.ok(r.width >= 44 && r.height >= 44, `"${found.text}" a finger's size`);
              const before = (await quorvane(page)).textScreen.join('\n');
              await page.touchscreen.tap(r.left + r.width / 2, r.top + r.height / 2);
              await page.waitForFunction((b) => window.quorvane.textScreen.join('\n') !== b || window.quorvane.mode === 0x13,
                                         { timeout: 10000, polling: 50 }, before);
              if (found.text === entry) break;
            }
            await sleep(200);
          }
          await waitFor(page, (q) => q.mode === 0x13 && q.frames > 10, 20000);
          const end = await page.$eval('#end', (b) => b.getBoundingClientRect().toJSON());
          await page.touchscreen.tap(end.left + end.width / 2, end.top + end.height / 2);
          await waitFor(page, (q) => q.ended && typeof q.session === 'string', 20000);
          const session = await page.evaluate(() => window.quorvane.session);
          const sound = session.split('\n').filter((l) => l.startsWith('sound '));
          if (choice.sound) assert.deepEqual(sound.map((l) => l.slice(0, choice.sound.length)), [choice.sound], choice.taps.join(', '));
          else assert.deepEqual(sound, [], 'No Sound opens no output');
          const again = await page.$eval('#play', (b) => b.getBoundingClientRect().toJSON());
          await page.touchscreen.tap(again.left + again.width / 2, again.top + again.height / 2);
        }
        await waitFor(page, `(q) => q.runs === ${kChoices.length + 1}`, 20000);
        // The layout of a phone in the setup, with its choices as buttons.
        await assertLayouts(page, 'setup by touch', true);
        assert.deepEqual(page.problems, []);
      } finally {
        await page.close();
      }
    });
  }
}

describe('Chromium', () => browserSuite('Chromium', launchBrowser));
describe('Firefox', () => browserSuite('Firefox', () => launchFirefox({ downloads: true })));
