// The page as the browser tests meet it: Debian's Chromium, headless, on a desktop with mouse
// and keyboard or a phone with touch only; the page from disk or from a small server of the
// test's own; whatever went wrong on the way collected; and the native build beside it to
// compare pictures with.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import puppeteer from 'puppeteer-core';

import { decodeIndexedPng, nativeZirv, scratch, webBuild } from './zirv_runs.mjs';

const chromium = process.env.ZIRV_CHROMIUM || '/usr/bin/chromium';

export const devices = {
  // The laptop on which whole-number scaling wastes most.
  desktop: { viewport: { width: 1366, height: 768, deviceScaleFactor: 1 }, touch: false },
  phone: {
    viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    touch: true,
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
               'Chrome/126.0 Mobile Safari/537.36',
  },
};

export async function waitFor(page, what, predicate, timeoutSeconds, arg) {
  const until = Date.now() + timeoutSeconds * 1000;
  for (;;) {
    if (await page.evaluate(predicate, arg)) return;
    if (Date.now() > until) {
      const state = await page.evaluate(() => window.zirv && ({
        state: window.zirv.state, text: window.zirv.consoleText, errors: window.zirv.errors,
        shown: window.zirv.shown, end: window.zirv.showEnd, notice: window.zirv.notice,
      }));
      throw new Error(`timed out waiting for ${what}: ${JSON.stringify(state)}`);
    }
    await sleep(100);
  }
}

// One browser for a test file; each page in a context of its own.
export async function launchBrowser(t) {
  const profile = scratch('chromium');
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=no-user-gesture-required', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: false, args,
                                           protocolTimeout: 300_000, defaultViewport: null });
  t.after(async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  });
  return browser;
}

// The built page served from 127.0.0.1, as a static server sends it.
export async function servePage(t) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://page').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(webBuild, path.normalize(name));
    if (!file.startsWith(webBuild + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const type = file.endsWith('.html') ? 'text/html' : file.endsWith('.png') ? 'image/png' : 'application/octet-stream';
    response.writeHead(200, { 'Content-Type': type });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => new Promise((resolve) => server.close(resolve)));
  return `http://127.0.0.1:${server.address().port}/`;
}

// A page with `query` on `device`, from disk or from `base`; `problems` gathers page errors,
// console errors, failed requests and missing files; `work` is a scratch folder with a drive
// C for native runs. With `early` it comes back as soon as the navigation has begun, with
// `loaded` to wait for.
export async function openPage(t, browser, query, { device = 'desktop', base = null, before = null, early = false } = {}) {
  const context = await browser.createBrowserContext();
  const work = scratch('page');
  fs.mkdirSync(path.join(work, 'c'));
  t.after(async () => {
    // The browser may have gone first.
    await context.close().catch(() => {});
    fs.rmSync(work, { recursive: true, force: true });
  });
  const page = await context.newPage();
  const profile = devices[device];
  await page.setViewport(profile.viewport);
  if (profile.userAgent) await page.setUserAgent(profile.userAgent);
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url().slice(0, 120)}`));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`missing: ${r.url().slice(0, 120)} (${r.status()})`); });
  if (before) await before(page);
  const url = base ? `${base}index.html${query}` : `file://${path.join(webBuild, 'index.html')}${query}`;
  const loaded = page.goto(url, { waitUntil: 'load', timeout: 120_000 });
  if (!early) await loaded;
  return { page, problems, work, loaded, device: profile };
}

// A tap on a touch screen, a click with the mouse: at the middle of `selector`, or at a
// share of its width.
export async function press(page, device, selector, share = 0.5) {
  const box = await (await page.$(selector)).boundingBox();
  const x = box.x + box.width * share;
  const y = box.y + box.height / 2;
  if (device.touch) await page.touchscreen.tap(x, y);
  else await page.mouse.click(x, y);
}

// A drag along the seek bar from one share of it to another, in steps.
export async function drag(page, device, selector, from, to, steps = 12) {
  const box = await (await page.$(selector)).boundingBox();
  const y = box.y + box.height / 2;
  const at = (share) => box.x + box.width * share;
  if (device.touch) await page.touchscreen.touchStart(at(from), y);
  else {
    await page.mouse.move(at(from), y);
    await page.mouse.down();
  }
  for (let i = 1; i <= steps; ++i) {
    const x = at(from + ((to - from) * i) / steps);
    if (device.touch) await page.touchscreen.touchMove(x, y);
    else await page.mouse.move(x, y);
    await sleep(120);
  }
  if (device.touch) await page.touchscreen.touchEnd();
  else await page.mouse.up();
}

// The environment of a native run of the page's PC: the cards' own settings strings.
export function nativeEnvironment() {
  const env = { ...process.env };
  delete env.BLASTER;
  delete env.ULTRASND;
  return env;
}

// The page's replay command, run natively with its frames written.
export function replayNatively(words, dir) {
  return spawnSync(nativeZirv, ['--headless', '--drive-c', path.join(dir, 'c'), '--frames',
    path.join(dir, 'frames'), ...words.slice(1)], { input: '', maxBuffer: 1 << 26, env: nativeEnvironment() });
}

// A native frame as RGB.
export function nativeRgb(dir, index, folder = 'frames') {
  const file = path.join(dir, folder, `frame-${String(index).padStart(6, '0')}.png`);
  const { pixels, palette } = decodeIndexedPng(fs.readFileSync(file));
  const rgb = Buffer.alloc(64000 * 3);
  for (let i = 0; i < 64000; ++i) palette.copy(rgb, i * 3, pixels[i] * 3, pixels[i] * 3 + 3);
  return rgb;
}

// How much of the largest 4:3 box above the controls (the viewport less the controls' height)
// the picture fills, by width.
export async function pictureShare(page) {
  return page.evaluate(() => {
    const picture = document.getElementById(window.zirv.shown.graphics ? 'screen' : 'console').getBoundingClientRect();
    const controls = document.getElementById('controls').getBoundingClientRect();
    const width = document.documentElement.clientWidth;
    const largest = Math.min(width, ((window.innerHeight - controls.height) * 4) / 3);
    return { share: picture.width / largest, width: picture.width, height: picture.height, largest,
             below: picture.bottom <= controls.top + 0.5 };
  });
}
