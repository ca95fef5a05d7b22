// What the web tests share: headless Chromium through puppeteer-core (the
// browser of the machine, none downloaded), a static server for a folder on
// 127.0.0.1, and reading window.quorvane.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// The chromium to use: $CHROMIUM, else the first of the usual names on PATH.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  const names = ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable'];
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
  return { browser, close };
}

const kTypes = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Serves the files of `root` on 127.0.0.1 at a free port; resolves to
// { url, close }.
export function serveFolder(root) {
  const server = http.createServer((request, response) => {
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
// exceptions are collected in `page.problems`.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  page.problems = [];
  page.on('pageerror', (e) => page.problems.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') page.problems.push(m.text());
  });
  await page.goto(url, { waitUntil: 'load' });
  return page;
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
             error: q.error, runs: q.runs, textColours: q.textColours };
  });
}
