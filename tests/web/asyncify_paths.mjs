// Lists the functions on the page program's call paths that wait for the
// browser (platform/web/asyncify_only.txt, the only ones made able to
// suspend): links the web build's program again with every function able
// to suspend and with its functions' names, puts a page together with it,
// drives it through the setup's menus, the show, its end and deterministic
// runs, and notes the program's functions on the stack at each wait (a
// timeout, a message or a promise the program's turn of the browser asks for).
// node tests/web/asyncify_paths.mjs [BUILD-WEB] > platform/web/asyncify_only.txt
// node tests/web/asyncify_paths.mjs --check platform/web/asyncify_only.txt [BUILD-WEB]
//   fails when a function found waiting is not in the list.
import { execFileSync, execSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchBrowser, serveFolder, waitFor } from './browser.mjs';

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const checkAt = process.argv.indexOf('--check');
const checked = checkAt > 0 ? path.resolve(process.argv.splice(checkAt, 2)[1]) : '';
const build = path.resolve(process.argv[2] || path.join(source, 'build-web'));
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-asyncify-'));
const web = path.join(source, 'platform/web');

// The link as the build does it, with full suspending and names.
// A Makefiles folder keeps it in link.txt (run from the program's folder); a
// Ninja one gives it as ": && COMMAND && :" (run from the build folder).
const shellDir = path.join(build, 'shell');
const linkFile = path.join(shellDir, 'CMakeFiles/quorvane98.dir/link.txt');
let link;
let linkDir;
if (fs.existsSync(linkFile)) {
  link = fs.readFileSync(linkFile, 'utf8').trim();
  linkDir = shellDir;
} else {
  const commands = execFileSync('ninja', ['-C', build, '-t', 'commands', 'program/quorvane98.js']);
  link = commands.toString().trim().split('\n').pop().replace(/^:\s*&&\s*/, '').replace(/\s*&&\s*:$/, '');
  linkDir = build;
}
link = link.replace(/^\S*node \S*checked_link\.mjs /, '').replace(/"?-sASYNCIFY_(ONLY|IMPORTS)=[^\s"]+"?/g, '');
link = link.replace(/-o \S+/, `-o ${path.join(dir, 'quorvane98.js')}`) + ' --profiling-funcs';
execSync(link, { cwd: linkDir, stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, NODE_PATH: '/usr/share/nodejs' } });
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
  // A wait for a promise that never settles (the stop in deterministic mode).
  window.Promise = class extends Promise {
    constructor(executor) { note(); super(executor); }
  };
}

const names = new Set();
let opened;
try {
  opened = await launchBrowser();
} catch (e) {
  // As the other web tests: skipped loudly, unless CI=true.
  console.error(`\n*** SKIPPING THE LIST OF WAITING CALLS: ${String(e).split('\n')[0]} ***\n`);
  process.exit(process.env.CI === 'true' ? 1 : 77);
}
const { browser, close } = opened;
const server = await serveFolder(dir);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function run(query, drive) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(noteWaits);
  await page.goto(`${server.url}page.html${query}`);
  await drive(page);
  // A run that failed would list only the paths up to its failure.
  const { error, frames } = await page.evaluate(() => window.quorvane);
  if (error) throw new Error(`page${query}: ${error}`);
  const stacks = await page.evaluate(() => [...window.waitStacks]);
  console.error(`page${query}: ${frames} frames, ${stacks.length} different stacks at a wait`);
  for (const stack of stacks) {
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
  for (const q of ['keys=esc@100&stop=50', 'keys=esc@4000&stop=3000', 'keys=esc@60', 'keys=esc@120&setup=%1b[F%0d', 'keys=esc@60&heap=120000', 'keys=esc@60&setup=%1b']) {
    await run(`?headless&${q}`, (p) => waitFor(p, (s) => s.done, 60000));
  }
} finally {
  await server.close();
  await close();
  fs.rmSync(dir, { recursive: true, force: true });
}
const found = [...names].sort();
if (!checked) {
  process.stdout.write(found.join('\n') + '\n');
} else {
  // Every function found waiting must be able to suspend: one left out would
  // go on running where it should wait, and run again when the wait ends.
  const listed = new Set(fs.readFileSync(checked, 'utf8').split('\n').filter((l) => l));
  const missing = found.filter((n) => !listed.has(n));
  if (missing.length) {
    console.error(`${checked} lacks functions found waiting:\n${missing.join('\n')}`);
    process.exit(1);
  }
  console.error(`${checked}: all ${found.length} functions found waiting are listed`);
}
