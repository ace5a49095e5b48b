// The page's visit beyond the show itself: a slow link (a tap while it loads starts the show
// when it can), a time link (?t=60 shows the native --start 60 picture), the embedded form,
// what the page says it is (title, description, link preview tags, icon), a PC that lacks
// the program's card (the page stays live and says why nothing moves), and a replay command
// that a shell reads back as it was meant.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { PredefinedNetworkConditions } from 'puppeteer-core';

import { decodeIndexedPng } from '../png.mjs';
import { launchBrowser, nativeEnvironment, nativeRgb, openPage, press, servePage, waitFor } from './page_runs.mjs';
import { nativeZirv, scratch, webBuild } from './zirv_runs.mjs';

test('on a slow link the page shows its progress and a tap made while it loads starts the show', { timeout: 300_000 }, async (t) => {
  const browser = await launchBrowser(t);
  const base = await servePage(t);
  const opened = Date.now();
  const { page, problems, loaded } = await openPage(t, browser, '', {
    base, early: true,
    before: (p) => p.emulateNetworkConditions(PredefinedNetworkConditions['Fast 3G']),
  });
  // The start screen is there long before the module: it says how far the loading is.
  await page.waitForSelector('.card[data-key="s"]:not([hidden])', { timeout: 60_000 });
  await waitFor(page, 'the progress', () => /loading \d+ %/.test(document.getElementById('progress-text').textContent), 30);
  const early = await page.evaluate(() => window.zirv.state);
  assert.equal(early, 'loading');
  await press(page, { touch: false }, '.card[data-key="s"]');
  const tapped = (Date.now() - opened) / 1000;
  await waitFor(page, 'the show', () => window.zirv.shown.graphics, 120);
  const picture = (Date.now() - opened) / 1000;
  await loaded;
  console.log(`# Fast 3G: the tap at ${tapped.toFixed(2)} s, the first picture at ${picture.toFixed(2)} s`);
  const timings = await page.evaluate(() => window.zirv.timings);
  console.log(`# (in the page: ready at ${(timings.ready / 1000).toFixed(2)} s, begun at ` +
              `${(timings.begun / 1000).toFixed(2)} s, the first picture at ${(timings.picture / 1000).toFixed(2)} s)`);
  const log = await page.evaluate(() => window.zirv.keyLog);
  assert.match(log[0], /^--press s@/);
  assert.deepEqual(problems, []);
});

test('#t=1:00 starts on the picture of the native --start 60', { timeout: 300_000 }, async (t) => {
  const browser = await launchBrowser(t);
  const { page, problems, work } = await openPage(t, browser, '?args=-gus#t=1:00');
  await waitFor(page, 'the page to be ready', () => window.zirv.state === 'waiting', 60);
  await page.click('#play');
  await waitFor(page, 'the landing', () => window.zirv.landing() !== null, 60);
  const landing = await page.evaluate(() => window.zirv.landing());
  assert.ok(landing.seconds >= 60 && landing.seconds < 60 + 1 / 70, `landed at ${landing.seconds}`);
  const native = spawnSync(nativeZirv, ['--headless', '--drive-c', path.join(work, 'c'), '--frames',
    path.join(work, 'frames'), '--start', '60', '--seconds', '60.1', '-gus'], { input: '', env: nativeEnvironment() });
  assert.equal(native.status, 0, native.stderr.toString());
  assert.ok(nativeRgb(work, 0).equals(Buffer.from(landing.rgb, 'base64')), 'the first picture differs');
  // The replay names the start, and so does the link to the moment.
  assert.ok((await page.evaluate(() => window.zirv.replayWords)).join(' ').includes('--start 60'));
  await waitFor(page, 'the show going on', () => window.zirv.shown.seconds > 61, 10);
  assert.match(await page.evaluate(() => window.zirv.link), /[?&]t=6\d\.\d/);
  assert.deepEqual(problems, []);
});

test('?embed=1 is the picture and a minimal bar', { timeout: 300_000 }, async (t) => {
  const browser = await launchBrowser(t);
  const { page, problems } = await openPage(t, browser, '?embed=1&args=-sb');
  await waitFor(page, 'the page to be ready', () => window.zirv.state === 'waiting', 60);
  await page.click('#play');
  await waitFor(page, 'the show', () => window.zirv.shown.graphics, 60);
  const shown = await page.evaluate(() => Object.fromEntries(['about', 'link', 'pause', 'seekbar', 'fullscreen', 'screen']
    .map((id) => [id, getComputedStyle(document.getElementById(id)).display !== 'none'])));
  assert.deepEqual(shown, { about: false, link: false, pause: true, seekbar: true, fullscreen: true, screen: true });
  // Nothing below the player: the frame of the other site holds just that.
  const height = await page.evaluate(() => document.documentElement.scrollHeight - window.innerHeight);
  assert.ok(height <= 0, `${height} px to scroll`);
  assert.deepEqual(problems, []);
});

test('the page says what it is, and its preview is a picture of the show', { timeout: 120_000 }, async (t) => {
  const browser = await launchBrowser(t);
  const base = await servePage(t);
  const { page, problems } = await openPage(t, browser, '', { base });
  const head = await page.evaluate(() => {
    const meta = (key) => {
      const el = document.querySelector(`meta[name="${key}"], meta[property="${key}"]`);
      return el ? el.content : null;
    };
    return {
      title: document.title,
      description: meta('description'),
      ogTitle: meta('og:title'), ogDescription: meta('og:description'), ogImage: meta('og:image'),
      ogWidth: meta('og:image:width'), ogHeight: meta('og:image:height'),
      card: meta('twitter:card'), twitterImage: meta('twitter:image'),
      icon: document.querySelector('link[rel="icon"]')?.href || null,
      credits: document.querySelector('#about .credits')?.textContent || '',
    };
  });
  assert.match(head.title, /zirv/);
  for (const key of ['description', 'ogTitle', 'ogDescription']) assert.ok(head[key] && head[key].length > 20, key);
  assert.equal(head.card, 'summary_large_image');
  assert.equal(head.ogImage, 'preview.png');
  assert.equal(head.twitterImage, 'preview.png');
  assert.match(head.icon, /^data:image\/svg\+xml,/);
  assert.match(head.credits, /tivmar/);
  const preview = decodeIndexedPng(fs.readFileSync(path.join(webBuild, 'preview.png')));
  assert.deepEqual([preview.width, preview.height], [Number(head.ogWidth), Number(head.ogHeight)]);
  // Served beside the page, it is found; the page itself asked for nothing that is missing.
  const response = await page.goto(`${base}preview.png`);
  assert.equal(response.status(), 200);
  assert.deepEqual(problems, []);
});

// The second also without workers: the fast run goes on the page's thread, and still ends.
const lacking = [
  { query: '?card=none&args=-sb', has: 'none', workers: true },
  { query: '?card=gus&args=-sb', has: 'gus', workers: false },
];
for (const c of lacking) {
  test(`${c.query}${c.workers ? '' : ' without workers'}: the show waits for music nobody plays, ` +
       'the page says so and stays live', { timeout: 300_000 }, async (t) => {
    const browser = await launchBrowser(t);
    const noWorkers = (p) => p.evaluateOnNewDocument(() => { delete window.Worker; });
    const { page, problems } = await openPage(t, browser, c.query, { before: c.workers ? null : noWorkers });
    await waitFor(page, 'the page to be ready', () => window.zirv.state === 'waiting', 60);
    assert.equal(await page.evaluate(() => typeof Worker), c.workers ? 'function' : 'undefined');
    await page.click('#play');
    await waitFor(page, 'the line', () => window.zirv.notice !== '', 60);
    const notice = await page.evaluate(() => window.zirv.notice);
    assert.ok(notice.startsWith('the show waits for its music, and no card plays it: '), notice);
    assert.ok(notice.includes('-sb') && notice.includes(c.has), notice);
    // Live: the picture's clock moves, the page answers, and no end is claimed.
    const before = await page.evaluate(() => window.zirv.shown.seconds);
    await sleep(1500);
    assert.ok(await page.evaluate((at) => window.zirv.shown.seconds > at + 1, before));
    assert.equal(await page.evaluate(() => window.zirv.showEnd), 0);
    await page.keyboard.press('Escape');
    await waitFor(page, 'the end', () => window.zirv.state === 'ended', 30);
    assert.deepEqual(problems, []);
  });
}

test('the replay command is quoted for a shell: it parses and gives back the arguments', { timeout: 300_000 }, async (t) => {
  const browser = await launchBrowser(t);
  const dos = ['-sb', '$(touch', 'x)', '`id`', "it's"];
  const { page, problems } = await openPage(t, browser, `?args=${encodeURIComponent(dos.join(' '))}&press=a@1`);
  await waitFor(page, 'the page to be ready', () => window.zirv.state === 'waiting', 60);
  await page.click('#play');
  await waitFor(page, 'the show', () => window.zirv.shown.graphics, 60);
  await page.keyboard.press('KeyB');
  await waitFor(page, 'the key logged', () => window.zirv.keyLog.length === 1, 10);
  const line = await page.evaluate(() => window.zirv.replayCommand);
  const words = await page.evaluate(() => window.zirv.replayWords);
  assert.deepEqual(words.slice(-dos.length), dos);
  assert.equal(spawnSync('sh', ['-n', '-c', line]).status, 0, line);
  // Run with echo (and printf, a word a line) in place of zirv in a folder of its own:
  // nothing is made, and the words come back as they were.
  const sandbox = scratch('shell');
  t.after(() => fs.rmSync(sandbox, { recursive: true, force: true }));
  assert.ok(line.startsWith('zirv '));
  const echo = spawnSync('sh', ['-c', line.replace(/^zirv /, 'echo ')], { cwd: sandbox });
  assert.equal(echo.stdout.toString(), words.slice(1).join(' ') + '\n');
  const each = spawnSync('sh', ['-c', line.replace(/^zirv /, "printf '%s\\n' ")], { cwd: sandbox });
  assert.deepEqual(each.stdout.toString().split('\n').slice(0, -1), words.slice(1));
  assert.deepEqual(fs.readdirSync(sandbox), []);
  // The page shows it whole in its details panel.
  assert.equal(await page.$eval('#keylog', (e) => e.textContent), line);
  assert.deepEqual(problems, []);
});
