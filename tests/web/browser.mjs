// What the web tests share: headless Chromium and Firefox through
// puppeteer-core (the browsers of the machine, none downloaded; Firefox over
// WebDriver BiDi, with a PulseAudio server of its own for its sound), a
// static server for a folder on 127.0.0.1, and reading window.quorvane.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// The first of `names` on PATH, or null.
function onPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

// The chromium to use: $CHROMIUM, else the first of the usual names on PATH.
export function findChromium() {
  return process.env.CHROMIUM || onPath(['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']);
}

// The Firefox to use: $FIREFOX, else Debian's firefox-esr or a firefox on PATH.
export function findFirefox() {
  return process.env.FIREFOX || onPath(['firefox-esr', 'firefox']);
}

// Sound servers started here, stopped however the tests end.
const soundServers = new Set();
function stopSoundServers() {
  for (const server of soundServers) server.kill('SIGKILL');
  soundServers.clear();
}
process.on('exit', stopSoundServers);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => {
    stopSoundServers();
    process.exit(128 + ({ SIGINT: 2, SIGTERM: 15, SIGHUP: 1 })[signal]);
  });
}

// Starts a PulseAudio server of the tests' own with one null sink (sound
// goes nowhere, but a browser plays it in real time), in a new runtime
// folder; resolves to { env, stop } once its socket answers. `env` is what a
// browser needs to reach it.
export async function startSoundServer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-pulse-'));
  const socket = path.join(dir, 'native');
  const env = { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, PULSE_RUNTIME_PATH: path.join(dir, 'pulse') };
  const server = spawn('pulseaudio', [
    '--daemonize=no', '-n', '--exit-idle-time=-1', '--disable-shm=true', '--log-target=stderr',
    `--load=module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    '--load=module-null-sink sink_name=quorvane',
  ], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  soundServers.add(server);
  let log = '';
  server.stderr.on('data', (d) => { log = (log + d).slice(-4000); });
  const exited = new Promise((resolve) => server.on('exit', resolve));
  const stop = async () => {
    soundServers.delete(server);
    if (server.exitCode === null) server.kill('SIGTERM');
    await Promise.race([exited, new Promise((r) => setTimeout(r, 3000))]);
    if (server.exitCode === null) server.kill('SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
  };
  server.on('error', (e) => { log += String(e); });
  for (let i = 0; i < 100; ++i) {
    if (fs.existsSync(socket)) return { env: { ...env, PULSE_SERVER: `unix:${socket}` }, stop };
    if (server.exitCode !== null || server.signalCode) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  await stop();
  throw new Error(`PulseAudio did not start: ${log.trim().split('\n').pop()}`);
}

// Starts headless Firefox with a new empty profile (puppeteer makes and
// removes it) with the preferences `prefs`, and a sound server of its own
// unless `sound` is false; `close()` ends both. Throws when it cannot start.
export async function launchFirefox({ prefs = {}, sound: withSound = true, downloads = false } = {}) {
  const executablePath = findFirefox();
  if (!executablePath) throw new Error('no firefox-esr on PATH (set FIREFOX)');
  // Downloads go without asking into a folder that allowDownloads names.
  const downloadDir = downloads ? fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-firefox-downloads-')) : '';
  if (downloads) {
    prefs = {
      ...prefs,
      'browser.download.folderList': 2,
      'browser.download.dir': downloadDir,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.download.start_downloads_in_tmp_dir': false,
      'browser.download.panel.shown': true,
      'browser.helperApps.neverAsk.saveToDisk': 'text/plain,application/octet-stream',
    };
  }
  const sound = withSound ? await startSoundServer() : { env: process.env, stop: async () => {} };
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath,
      headless: true,
      // Headless Firefox's screen (and so its fullscreen) is this size.
      env: { ...sound.env, MOZ_HEADLESS_WIDTH: '1920', MOZ_HEADLESS_HEIGHT: '1080' },
      extraPrefsFirefox: prefs,
      protocolTimeout: 120000,
    });
  } catch (e) {
    await sound.stop();
    throw e;
  }
  const close = async () => {
    await browser.close().catch(() => {});
    await sound.stop();
    if (downloadDir) fs.rmSync(downloadDir, { recursive: true, force: true });
  };
  return { browser, close, name: 'firefox', downloadDir };
}

// Starts headless Chromium with a new empty profile; `close()` ends it and
// removes the profile. Throws when it cannot start.
export async function launchBrowser() {
  const executablePath = findChromium();
  if (!executablePath) throw new Error('no chromium on PATH (set CHROMIUM)');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-chromium-'));
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-background-timer-throttling',
    '--disable-renderer-backgrounding',
    '--autoplay-policy=user-gesture-required',
    `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox refuses to run as root; only then is it turned off.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath,
      headless: true,
      args,
      ignoreDefaultArgs: ['--enable-automation'],
      protocolTimeout: 120000,
    });
  } catch (e) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  const close = async () => {
    await browser.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close, name: 'chromium' };
}

const kTypes = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Serves the files of `root` on 127.0.0.1 at a free port; resolves to
// { url, close }.
export function serveFolder(root) {
  // Addresses of up to 4 MiB (the page's own limit is below that).
  const server = http.createServer({ maxHeaderSize: 4 << 20 }, (request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.join(root, path.normalize(name).replace(/^([/\\])+/, ''));
    if (!file.startsWith(path.resolve(root)) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end('not found');
      return;
    }
    response.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      const close = () => new Promise((r) => {
        server.close(r);
        server.closeAllConnections?.();
      });
      resolve({ url: `http://127.0.0.1:${port}/`, close });
    });
  });
}

// Opens `url` in a new page; the page's console errors and uncaught
// exceptions are collected in `page.problems`, its console warnings in
// `page.warnings` (in Chromium the browser's own too, such as deprecations).
export async function openPage(browser, url) {
  const page = await browser.newPage();
  page.problems = [];
  page.warnings = [];
  page.on('pageerror', (e) => page.problems.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') page.problems.push(m.text());
    if (m.type() === 'warn' || m.type() === 'warning') page.warnings.push(m.text());
  });
  let log = null;
  try {
    log = await page.createCDPSession();
  } catch {
    // not Chromium: WebDriver BiDi has no such log
  }
  if (log) {
    log.on('Log.entryAdded', ({ entry }) => {
      if (entry.level === 'warning' || entry.level === 'error') page.warnings.push(`${entry.source}: ${entry.text}`);
    });
    await log.send('Log.enable');
  }
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

// Lets `page` of the browser `opened` download into `dir` without asking
// (Firefox: into the folder it was started with, whose files are moved
// there as they come).
export async function allowDownloads(opened, page, dir) {
  if (opened.name === 'firefox') {
    const from = opened.downloadDir;
    const timer = setInterval(() => {
      // A file is moved once written: not empty, and no .part of it left.
      const files = fs.readdirSync(from);
      for (const f of files) {
        if (f.endsWith('.part') || files.some((g) => g.startsWith(f) && g.endsWith('.part'))) continue;
        if (fs.statSync(path.join(from, f)).size > 0) fs.renameSync(path.join(from, f), path.join(dir, f));
      }
    }, 50);
    page.once('close', () => clearInterval(timer));
    return;
  }
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir, eventsEnabled: true });
}

// Waits until `condition(window.quorvane)` (a function's source) holds.
export async function waitFor(page, condition, timeout = 60000) {
  await page.waitForFunction(`window.quorvane && (${condition})(window.quorvane)`, {
    timeout,
    polling: 50,
  });
}

export async function quorvane(page) {
  return page.evaluate(() => {
    const q = window.quorvane;
    return { frames: q.frames, mode: q.mode, textScreen: q.textScreen, done: q.done, ended: q.ended,
             audioFrames: q.audioFrames, audioState: q.audioState, lateFrames: q.lateFrames,
             error: q.error, runs: q.runs, textColours: q.textColours, audioNode: q.audioNode, layout: q.layout };
  });
}
