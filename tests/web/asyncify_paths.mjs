// Lists the functions on the page program's call paths that wait for the
// browser (platform/web/asyncify_only.txt, the only ones made able to
// suspend): links the web build's program again with every function able
// to suspend and with its functions' names, puts a page together with it,
// drives it through the setup's menus, the show, its end and deterministic
// runs, and notes the program's functions on the stack at each wait (a
// timeout or a message the program's turn of the browser asks for).
// node tests/web/asyncify_paths.mjs [BUILD-WEB] > platform/web/asyncify_only.txt
import { execFileSync, execSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchBrowser, serveFolder, waitFor } from './browser.mjs';

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const build = path.resolve(process.argv[2] || path.join(source, 'build-web'));
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-asyncify-'));
const web = path.join(source, 'platform/web');

// The link as the build does it, with full suspending and names.
const shellDir = path.join(build, 'shell');
let link = fs.readFileSync(path.join(shellDir, 'CMakeFiles/quorvane98.dir/link.txt'), 'utf8').trim();
link = link.replace(/^\S*node \S*checked_link\.mjs /, '').replace(/-sASYNCIFY_ONLY=\S+/, '').replace(/-sASYNCIFY_IMPORTS=\S+/, '');
link = link.replace(/-o \S+/, `-o ${path.join(dir, 'quorvane98.js')}`) + ' --profiling-funcs';
execSync(link, { cwd: shellDir, stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, NODE_PATH: '/usr/share/nodejs' } });
const icon = fs.readFileSync(path.join(build, 'CMakeCache.txt'), 'utf8').match(/QUORVANE_HOST_BUILD:\w+=(.*)/)[1];
execFileSync('node', [path.join(web, 'make_page.mjs'), execSync('command -v zopfli').toString().trim(), path.join(web, 'page.html'),
  path.join(dir, 'quorvane98.js'), path.join(dir, 'quorvane98.wasm'), path.join(build, 'assets/textfont.bin'),
  path.join(icon, 'icons/hicolor/32x32/apps/quorvane98.png'), path.join(dir, 'page.html'),
  ...['page.js', 'page_layout.js', 'page_sound.js', 'page_input.js'].map((f) => path.join(web, f))]);

// In the page: the stacks of each timeout and message asked for from the program.
function noteWaits() {
  window.waitStacks = new Set();
  Error.stackTraceLimit = 200;
  const note = () => {
    const stack = new Error().stack;
    if (stack.includes('wasm-function')) window.waitStacks.add(stack);
  };
  const setTimeoutOf = window.setTimeout;
  window.setTimeout = function (...args) { note(); return setTimeoutOf.apply(this, args); };
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (...args) { note(); return post.apply(this, args); };
}

const names = new Set();
const { browser, close } = await launchBrowser();
const server = await serveFolder(dir);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function run(query, drive) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(noteWaits);
  await page.goto(`${server.url}page.html${query}`);
  await drive(page);
  for (const stack of await page.evaluate(() => [...window.waitStacks])) {
    for (const line of stack.split('\n')) {
      const m = line.match(/at (.*) \(wasm:\/\/.*wasm-function\[\d+\]/);
      if (m) names.add(m[1]);
    }
  }
  await page.close();
}
const key = async (page, k) => { await page.keyboard.press(k, { delay: 80 }); await sleep(150); };
const setup = (page) => waitFor(page, (q) => q.textScreen.some((l) => l.includes('Select')), 30000);
const show = (page) => waitFor(page, (q) => q.mode === 0x13 && q.frames > 100, 20000);
const end = async (page) => { await key(page, 'Escape'); await waitFor(page, (q) => q.ended, 20000); };
try {
  await run('', async (p) => {
    await setup(p);
    for (const k of ['ArrowDown', 'Enter', 'ArrowDown', 'Enter', 'End', 'Home', 'Enter', 'Enter']) await key(p, k);
    await show(p);
    await key(p, ' ');
    await end(p);
  });
  await run('', async (p) => { await setup(p); await key(p, 'End'); await key(p, 'Enter'); await show(p); await end(p); });
  await run('', async (p) => { await setup(p); await end(p); });
  await run('', async (p) => { await setup(p); await p.click('#play'); await show(p); await end(p); });
  for (const q of ['keys=esc@100&stop=50', 'keys=esc@60', 'keys=esc@120&setup=%1b[F%0d', 'keys=esc@60&heap=120000', 'keys=esc@60&setup=%1b']) {
    await run(`?headless&${q}`, (p) => waitFor(p, (s) => s.done, 60000));
  }
} finally {
  await server.close();
  await close();
  fs.rmSync(dir, { recursive: true, force: true });
}
process.stdout.write([...names].sort().join('\n') + '\n');
