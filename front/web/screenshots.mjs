// The README's pictures of the page: a desktop, a phone upright and a phone sideways, each
// at the same moment of the show (the title), taken in headless Chromium.
//   node front/web/screenshots.mjs [OUT_DIR]    (default: front/web)
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import puppeteer from 'puppeteer-core';

const here = path.dirname(new URL(import.meta.url).pathname);
const out = path.resolve(process.argv[2] || here);
const page = path.resolve(here, '../../build/web/index.html');
const chromium = process.env.ZIRV_CHROMIUM || '/usr/bin/chromium';

const shots = [
  { name: 'screenshot-desktop.png', viewport: { width: 1280, height: 800, deviceScaleFactor: 1 } },
  { name: 'screenshot-phone.png',
    viewport: { width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true } },
  { name: 'screenshot-phone-sideways.png',
    viewport: { width: 844, height: 390, deviceScaleFactor: 1, isMobile: true, hasTouch: true } },
];

const args = ['--headless', '--disable-gpu', '--no-first-run', '--autoplay-policy=no-user-gesture-required',
  '--hide-scrollbars'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: false, args, defaultViewport: null });
try {
  for (const shot of shots) {
    const tab = await browser.newPage();
    await tab.setViewport(shot.viewport);
    await tab.goto(`file://${page}?t=27.5`, { waitUntil: 'load' });
    await tab.waitForFunction(() => window.zirv.state === 'waiting');
    await tab.keyboard.press('KeyG');
    await tab.waitForFunction(() => window.zirv.shown.graphics && window.zirv.showEnd > 0, { timeout: 60_000 });
    await tab.keyboard.press('Space');
    await tab.waitForFunction(() => window.zirv.paused);
    await sleep(500);
    await tab.screenshot({ path: path.join(out, shot.name) });
    console.log(`${shot.name}: ${fs.statSync(path.join(out, shot.name)).size} bytes`);
    await tab.close();
  }
} finally {
  await browser.close();
}
