// The page's figures, measured in headless Chromium (not a test: nothing here is asserted):
// its size as sent and gzipped, the time to the first picture on a throttled link (puppeteer's
// "Fast 3G", 1.6 Mbit/s less a tenth and 563 ms of latency) with the visitor clicking as soon
// as the start screen takes it, and how busy the main thread is with the processor slowed 6x.
//   node front/web/page_figures.mjs [PAGE_DIR] [QUERY]
// PAGE_DIR defaults to build/web, QUERY to ?args=-gus.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { setTimeout as sleep } from 'node:timers/promises';
import puppeteer, { PredefinedNetworkConditions } from 'puppeteer-core';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const pageDir = path.resolve(process.argv[2] || path.join(root, 'build/web'));
const query = process.argv[3] ?? '?args=-gus';
const chromium = process.env.ZIRV_CHROMIUM || '/usr/bin/chromium';

function serve(dir) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': file.endsWith('.html') ? 'text/html' : 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function launch() {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, headless: false, args, protocolTimeout: 300_000,
                            defaultViewport: { width: 1280, height: 800 } });
}

// Clicks the start (or the first card) until the page takes it; gives the seconds since
// navigation of the first picture of the show.
async function firstPicture(page, started) {
  let clicked = null;
  for (;;) {
    const seconds = (Date.now() - started) / 1000;
    const state = await page.evaluate(() => ({
      state: window.zirv ? window.zirv.state : 'none',
      graphics: window.zirv ? window.zirv.shown.graphics : false,
    })).catch(() => ({ state: 'none', graphics: false }));
    if (state.graphics) return { seconds, clicked };
    if (clicked === null || state.state === 'waiting' || state.state === 'none') {
      const button = await page.$('#play:not([hidden]), .card:not([hidden]), #start:not([hidden])');
      if (button && seconds >= 0.5) {
        await button.click().catch(() => {});
        if (clicked === null) clicked = seconds;
      }
    }
    if (seconds > 60) throw new Error(`no picture after 60 s: ${JSON.stringify(state)}`);
    await sleep(25);
  }
}

const server = await serve(pageDir);
const url = `http://127.0.0.1:${server.address().port}/index.html${query}`;
const html = fs.readFileSync(path.join(pageDir, 'index.html'));
console.log(`page: ${html.length} bytes, ${zlib.gzipSync(html, { level: 9 }).length} gzipped`);
const browser = await launch();
try {
  {
    const page = await browser.newPage();
    await page.emulateNetworkConditions(PredefinedNetworkConditions['Fast 3G']);
    const started = Date.now();
    const opened = page.goto(url, { waitUntil: 'load', timeout: 120_000 });
    const { seconds, clicked } = await firstPicture(page, started);
    await opened;
    // The page's own clock starts with the navigation, without the browser's overhead.
    const timings = await page.evaluate(() => window.zirv.timings || null);
    console.log(`Fast 3G: first click at ${clicked?.toFixed(2)} s, first picture at ${seconds.toFixed(2)} s` +
      (timings ? ` (by the page's clock: ready ${(timings.ready / 1000).toFixed(2)} s, ` +
                 `first picture ${(timings.picture / 1000).toFixed(2)} s)` : ''));
    await page.close();
  }
  {
    const page = await browser.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    await page.goto(url, { waitUntil: 'load' });
    await firstPicture(page, Date.now());
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 6 });
    await sleep(3000);
    const metric = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
    };
    const first = await metric();
    const stats0 = await page.evaluate(() => window.zirv.stats());
    await sleep(15000);
    const last = await metric();
    const stats1 = await page.evaluate(() => window.zirv.stats());
    const wall = last.Timestamp - first.Timestamp;
    const busy = (last.TaskDuration - first.TaskDuration) / wall;
    const share = (name) => `${(((last[name] - first[name]) / wall) * 100).toFixed(1)} %`;
    console.log(`6x CPU: scripts ${share('ScriptDuration')}, layout ${share('LayoutDuration')}, ` +
                `style ${share('RecalcStyleDuration')}`);
    console.log(`6x CPU: main thread busy ${(busy * 100).toFixed(1)} % over ${wall.toFixed(1)} s; ` +
      `virtual ${(stats1.shown.seconds - stats0.shown.seconds).toFixed(1)} s shown, ` +
      `${stats1.underruns - stats0.underruns} underruns, ${stats1.dropped - stats0.dropped} pictures dropped`);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
