// The web build's speed against the native build, in the same run:
//  - whole headless runs of the show (ESC frames, then the exit transition) natively and in the page's deterministic mode in headless
//    Chromium, with No Sound (frame composing) and with the mixing device at
//    44100 Hz 16-bit stereo (composing and mixing): time per frame, and the
//    mixer's share as the difference;
//  - the page's size (bytes, gzip) and navigation to its first screen
//    against a bare page that draws one canvas frame;
//  - the interactive page's pace: SECONDS of the show in headless Chromium,
//    frames per second and frames drawn after their frame's time.
// node bench/web/bench.mjs [--native build/quorvane98] [--page build-web/quorvane98.html]
//                          [--repeat 3] [--seconds 30] [--esc 28000] [--rounds 5]
//                          [--also OTHER.html] [--startOnly 1]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { launchBrowser, openPage, quorvane, waitFor } from '../../tests/web/browser.mjs';

const options = { native: 'build/quorvane98', page: 'build-web/quorvane98.html', repeat: 3, seconds: 30, esc: 28000 };
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const repeat = Number(options.repeat);
const rounds = Number(options.rounds ?? Math.max(5, repeat));
const pageUrl = pathToFileURL(path.resolve(options.page)).href;

const kRuns = [
  { name: 'No Sound (compose)', setup: '\x1b[F\r' },
  { name: '44100 Hz stereo (compose + mix)', setup: '' },
];
const kKeys = `esc@${options.esc}`;
const kFrames = Number(options.esc) + 76; // with the exit transition

// The native runs' WAV goes to a null device planted in a folder of our own
// (mknod needs root), else to a file there: never to a device of the machine.
const wavFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-bench-'));
let wavTarget = path.join(wavFolder, 'null');
const planted = spawnSync('mknod', [wavTarget, 'c', '1', '3']).status === 0;
if (!planted) wavTarget = path.join(wavFolder, 'sound.wav');
process.on('exit', () => fs.rmSync(wavFolder, { recursive: true, force: true }));

function nativeMs(setup) {
  let best = Infinity;
  let frames = 0;
  for (let r = 0; r < repeat; ++r) {
    const start = process.hrtime.bigint();
    const run = spawnSync(options.native, ['--headless', '--keys', kKeys, '--wav', wavTarget], { input: Buffer.from(setup, 'latin1') });
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    if (run.status !== 0) throw new Error(`native run failed: ${run.stderr}`);
    best = Math.min(best, ms);
    frames = kFrames;
  }
  return { ms: best, frames };
}

async function pageMs(browser, setup) {
  let best = Infinity;
  let frames = 0;
  for (let r = 0; r < repeat; ++r) {
    const url = `${pageUrl}?headless&keys=${kKeys}&setup=${encodeURIComponent(setup)}`;
    const page = await openPage(browser, url);
    await waitFor(page, (q) => q.ended, 300000);
    const t = await page.evaluate(() => ({ ms: window.quorvane.endedAt - window.quorvane.firstFrameAt, frames: window.quorvane.frames }));
    await page.close();
    best = Math.min(best, t.ms);
    frames = t.frames;
  }
  return { ms: best, frames };
}

// A bare page: one 320x200 canvas frame drawn by its script.
const kBarePage = `<!doctype html><canvas id="c" width="320" height="200"></canvas><script>
const c = document.getElementById('c').getContext('2d');
const image = c.createImageData(320, 200);
image.data.fill(255);
c.putImageData(image, 0, 0);
window.quorvane = { firstScreenAt: performance.now() };
</script>`;

// Navigation to the first screen drawn: the page's (its setup) against the
// bare page's (and --also, another build of the page), interleaved, `rounds`
// rounds; the best and the median of each.
async function startMs(browser) {
  const bareFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-bare-')), 'bare.html');
  fs.writeFileSync(bareFile, kBarePage);
  const pages = [['bare', pathToFileURL(bareFile).href], ['page', pageUrl]];
  if (options.also) pages.push(['also', pathToFileURL(path.resolve(options.also)).href]);
  const times = Object.fromEntries(pages.map(([name]) => [name, []]));
  for (let r = 0; r < rounds; ++r) {
    for (const [name, url] of pages) {
      const page = await openPage(browser, url);
      await waitFor(page, (q) => q.firstScreenAt > 0, 30000);
      times[name].push(await page.evaluate(() => window.quorvane.firstScreenAt));
      await page.close();
    }
  }
  fs.rmSync(path.dirname(bareFile), { recursive: true, force: true });
  const median = (list) => {
    const sorted = [...list].sort((a, b) => a - b);
    const mid = sorted.length >> 1;
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  };
  return Object.fromEntries(Object.entries(times).map(([name, list]) => [name, { best: Math.min(...list), median: median(list) }]));
}

async function runs(browser) {
  console.log(`Whole headless runs, best of ${repeat}:`);
  const results = [];
  for (const run of kRuns) {
    const n = nativeMs(run.setup);
    const w = await pageMs(browser, run.setup);
    const nf = n.ms / n.frames;
    const wf = w.ms / w.frames;
    results.push({ nf, wf });
    console.log(`  ${run.name}: native ${nf.toFixed(4)} ms/frame, wasm ${wf.toFixed(4)} ms/frame (${w.frames} frames), wasm/native ${(wf / nf).toFixed(2)}`);
  }
  const nm = results[1].nf - results[0].nf;
  const wm = results[1].wf - results[0].wf;
  console.log(`  mixing alone (the difference): native ${nm.toFixed(4)} ms/frame, wasm ${wm.toFixed(4)} ms/frame, wasm/native ${(wm / nm).toFixed(2)}`);
  console.log(`  (native times include starting the process; both keep the sound: the page as its WAV bytes, native as a WAV written to ${planted ? 'a planted null device' : 'a temporary file'})`);

  const seconds = Number(options.seconds);
  const page = await openPage(browser, pageUrl);
  await waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select Sound Card')), 30000);
  for (let i = 0; i < 3; ++i) {
    await page.keyboard.press('Enter');
    await new Promise((r) => setTimeout(r, 200));
  }
  await waitFor(page, (q) => q.mode === 0x13 && q.frames > 70, 20000);
  const a = await quorvane(page);
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const b = await quorvane(page);
  const elapsed = (Date.now() - t0) / 1000;
  const frames = b.frames - a.frames;
  const late = b.lateFrames - a.lateFrames;
  console.log(`Interactive show in headless Chromium for ${elapsed.toFixed(1)} s: ${(frames / elapsed).toFixed(2)} frames/s, ` +
              `${late} of ${frames} frames late (${((1000 * late) / frames).toFixed(2)} per 1000), ` +
              `${b.audioFrames - a.audioFrames} sound frames played`);
  await page.close();
}

const { browser, close } = await launchBrowser();
try {
  const zlib = await import('node:zlib');
  const bytes = fs.readFileSync(options.page);
  console.log(`The page: ${bytes.length} bytes, ${zlib.gzipSync(bytes, { level: 9 }).length} gzip-compressed (level 9)`);
  const start = await startMs(browser);
  const figure = (name) => `best ${start[name].best.toFixed(1)} ms, median ${start[name].median.toFixed(1)} ms`;
  const ratio = (name) => `best ${(start[name].best / start.bare.best).toFixed(2)}, median ${(start[name].median / start.bare.median).toFixed(2)}`;
  console.log(`Navigation to the first screen, ${rounds} rounds interleaved: a bare page drawing one canvas frame ${figure('bare')}; ` +
              `the page ${figure('page')}, page/bare ${ratio('page')}` +
              (options.also ? `; ${options.also} ${figure('also')}, its/bare ${ratio('also')}` : ''));
  if (!options.startOnly) await runs(browser);
} finally {
  await close();
  fs.rmSync(wavFolder, { recursive: true, force: true });
}
