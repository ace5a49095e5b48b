// The page in a real browser (Debian's Chromium, headless): it loads without errors, asks
// for a click, the card prompt takes a key, the canvas shows the very frames of the native
// build, the show keeps to the wall clock, the worklet plays sound, Escape ends the show
// with the closing line, and the key log replays natively to the same frames; Home starts
// the program again and the key log follows what was shown.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import puppeteer from 'puppeteer-core';

import { decodeIndexedPng, nativeZirv, scratch, webBuild } from './zirv_runs.mjs';
import { spawnSync } from 'node:child_process';

const chromium = process.env.ZIRV_CHROMIUM || '/usr/bin/chromium';
// The window over which pacing is measured; ZIRV_WEB_PACING_SECONDS=60 for the figures.
const pacingSeconds = Number(process.env.ZIRV_WEB_PACING_SECONDS || 12);

async function waitFor(page, what, predicate, timeoutSeconds, arg) {
  const until = Date.now() + timeoutSeconds * 1000;
  for (;;) {
    if (await page.evaluate(predicate, arg)) return;
    if (Date.now() > until) {
      const state = await page.evaluate(() => ({ state: window.zirv.state, text: window.zirv.consoleText,
                                                 errors: window.zirv.errors }));
      throw new Error(`timed out waiting for ${what}: ${JSON.stringify(state)}`);
    }
    await sleep(100);
  }
}

function launch(profile) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`, '--window-size=1100,800'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, headless: false, args, protocolTimeout: 300_000,
                            defaultViewport: { width: 1100, height: 800 } });
}

// Native frames by number, as RGB, from a replay of the page's visit.
function replayNatively(command, dir) {
  const options = command.split(' ').slice(1);
  // The page's PC takes the cards' own settings strings; so must the replay.
  const env = { ...process.env };
  delete env.BLASTER;
  delete env.ULTRASND;
  const run = spawnSync(nativeZirv, ['--headless', '--drive-c', path.join(dir, 'c'),
    '--frames', path.join(dir, 'frames'), ...options],
  { input: '', maxBuffer: 1 << 26, env });
  return run;
}

function nativeRgb(dir, index) {
  const file = path.join(dir, 'frames', `frame-${String(index).padStart(6, '0')}.png`);
  const { pixels, palette } = decodeIndexedPng(fs.readFileSync(file));
  const rgb = Buffer.alloc(64000 * 3);
  for (let i = 0; i < 64000; ++i) palette.copy(rgb, i * 3, pixels[i] * 3, pixels[i] * 3 + 3);
  return rgb;
}

// A fresh browser on the page (with `query`), a scratch folder with a drive C for native replays,
// and the page's errors collected; all of it goes when the test ends.
async function openPage(t, name, query) {
  const profile = scratch(`chromium-${name}`);
  const work = scratch(name);
  fs.mkdirSync(path.join(work, 'c'));
  const browser = await launch(profile);
  t.after(async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(work, { recursive: true, force: true });
  });
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
  await page.goto(`file://${path.join(webBuild, 'index.html')}${query}`, { waitUntil: 'load' });
  return { page, problems, work };
}

test('the page plays the show in headless Chromium, exactly and on time', { timeout: 600_000 }, async (t) => {
  const { page, problems, work } = await openPage(t, 'replay', '');

  // Nothing runs before the click that lets the page make sound.
  assert.equal(await page.evaluate(() => window.zirv.state), 'waiting');
  assert.equal(await page.$eval('#start', (e) => e.textContent), 'click to start');
  await page.click('#start');

  // Both cards in the PC and no switch: the program asks, and a key answers.
  await waitFor(page, 'the card prompt', () => window.zirv.consoleText.includes('(G)US or (S)oundBlaster?'), 60);
  await page.keyboard.press('KeyG');
  await waitFor(page, 'the show', () => window.zirv.shown.graphics, 60);

  // Frames read back from the canvas, to compare with the native ones of the same number.
  const readBacks = [];
  const takeReadBack = async () => {
    const r = await page.evaluate(() => window.zirv.readBack());
    if (r.graphics) readBacks.push({ index: r.index, rgb: Buffer.from(r.rgb, 'base64') });
  };
  await sleep(2000);
  await takeReadBack();

  const first = await page.evaluate(() => window.zirv.stats());
  await sleep(pacingSeconds * 1000);
  const last = await page.evaluate(() => window.zirv.stats());
  await takeReadBack();
  await page.screenshot({ path: path.join(webBuild, 'screenshot.png') });
  const wall = last.shown.wall - first.shown.wall;
  const virtual = last.shown.seconds - first.shown.seconds;
  const pacing = virtual / wall;
  console.log(`# pacing over ${wall.toFixed(1)} s: ${(pacing * 100).toFixed(3)} % of the wall clock; ` +
    `${last.presented - first.presented} pictures shown, ${last.dropped - first.dropped} dropped, ` +
    `${last.underruns - first.underruns} sound underruns, ${last.lateBlocks - first.lateBlocks} late blocks, ` +
    `sound delay ${(last.soundDelay * 1000).toFixed(0)} ms, clock restarts ${last.restarts - first.restarts}`);
  assert.ok(Math.abs(pacing - 1) < 0.01, `pacing ${pacing}`);
  assert.equal(last.contextState, 'running');
  assert.ok(last.peak > 0.01 && last.loudSamples > 10000, `silent: ${JSON.stringify(last)}`);

  await page.keyboard.press('Escape');
  await waitFor(page, 'the end of the show', () => window.zirv.state === 'ended', 60);
  await waitFor(page, 'the closing line', () => window.zirv.consoleText.includes('Insert cool quote here...'), 10);
  assert.equal(await page.evaluate(() => window.zirv.endCode), 0);
  assert.equal(await page.$eval('#console', (e) => getComputedStyle(e).display), 'block');

  // The visit replayed natively: the same console text and the very frames that were shown.
  const command = await page.evaluate(() => window.zirv.replayCommand);
  const keyLog = await page.evaluate(() => window.zirv.keyLog);
  assert.equal(keyLog.length, 2, command);
  assert.match(keyLog[0], /^--press g@\d+(\.\d+)?$/);
  assert.match(keyLog[1], /^--press esc@\d+(\.\d+)?$/);
  const replay = replayNatively(command, work);
  assert.equal(replay.status, 0, replay.stderr.toString());
  const consoleBytes = Buffer.from(await page.evaluate(() => window.zirv.consoleBytes));
  assert.equal(consoleBytes.toString('latin1'), replay.stdout.toString('latin1'));
  const received = (await page.evaluate(() => window.zirv.stats())).received;
  assert.equal(fs.readdirSync(path.join(work, 'frames')).length, received, 'frames in the replay');
  assert.equal(readBacks.length, 2);
  for (const r of readBacks) {
    assert.ok(nativeRgb(work, r.index).equals(r.rgb), `frame ${r.index} differs from the native one`);
  }
  assert.deepEqual(problems, []);
});

test('the page seeks and pauses like a video, and lands on the native picture', { timeout: 300_000 }, async (t) => {
  const { page, problems, work } = await openPage(t, 'seek', '?args=-sb');
  await page.click('#start');

  // The seek bar marks every scene start of the first fast run.
  await waitFor(page, 'the scene marks', () => window.zirv.scenes.length > 0, 60);
  const scenes = await page.evaluate(() => window.zirv.scenes);
  const env = { ...process.env };
  delete env.BLASTER;
  delete env.ULTRASND;
  const report = path.join(work, 'report.json');
  const whole = spawnSync(nativeZirv, ['--headless', '--drive-c', path.join(work, 'c'), '--report', report, '-sb'],
    { input: '', env });
  assert.equal(whole.status, 0, whole.stderr.toString());
  const nativeScenes = JSON.parse(fs.readFileSync(report, 'utf8')).scenes;
  assert.deepEqual(scenes.map((s) => s.scene), nativeScenes.map((s) => s.scene));
  scenes.forEach((s, i) => assert.ok(Math.abs(s.seconds - nativeScenes[i].seconds) < 1e-5));
  assert.equal(await page.$$eval('#seekbar .mark', (m) => m.length), scenes.length);
  assert.ok((await page.evaluate(() => window.zirv.showEnd)) > scenes[scenes.length - 1].seconds);
  await waitFor(page, 'the show', () => window.zirv.shown.graphics, 60);
  await sleep(1000);

  // The pause button stops virtual time; the picture stays.
  await page.click('#pause');
  await waitFor(page, 'the pause', () => window.zirv.paused, 10);
  await sleep(500);
  const pausedAt = await page.evaluate(() => window.zirv.shown.seconds);
  await sleep(1500);
  assert.equal(await page.evaluate(() => window.zirv.shown.seconds), pausedAt);

  // Page Down while paused: the first picture of the next scene, still paused, exactly the
  // native one of the same number.
  const next = scenes.find((s) => s.seconds > pausedAt);
  await page.keyboard.press('PageDown');
  await waitFor(page, 'the next scene', (at) => window.zirv.shown.seconds >= at, 30, next.seconds);
  await sleep(300);
  const landed = await page.evaluate(() => window.zirv.readBack());
  assert.ok(await page.evaluate(() => window.zirv.paused));
  assert.match(await page.evaluate(() => window.zirv.timeText), new RegExp(`scene ${next.scene} \\(paused\\)`));
  const native = spawnSync(nativeZirv, ['--headless', '--drive-c', path.join(work, 'c'), '--frames',
    path.join(work, 'frames'), '--seconds', String(next.seconds + 0.5), '-sb'], { input: '', env });
  assert.equal(native.status, 0, native.stderr.toString());
  assert.ok(nativeRgb(work, landed.index).equals(Buffer.from(landed.rgb, 'base64')), `frame ${landed.index}`);

  // Home: from power-on again (the seek back re-runs the show unseen), then Escape ends it.
  await page.keyboard.press('Home');
  await page.keyboard.press('Space');
  await waitFor(page, 'the show again', (at) => !window.zirv.paused && window.zirv.shown.graphics &&
    window.zirv.shown.seconds < at, 30, pausedAt);
  await page.keyboard.press('Escape');
  await waitFor(page, 'the end of the show', () => window.zirv.state === 'ended', 60);
  await waitFor(page, 'the closing line', () => window.zirv.consoleText.includes('Insert cool quote here...'), 10);
  assert.equal(await page.evaluate(() => window.zirv.endCode), 0);
  assert.deepEqual(await page.evaluate(() => window.zirv.keyLog.map((k) => k.split('@')[0])), ['--press esc']);
  assert.deepEqual(problems, []);
});

test('Home on the default address asks for the card again, and the key log replays what was shown', { timeout: 300_000 }, async (t) => {
  const { page, problems, work } = await openPage(t, 'home', '');
  await page.click('#start');
  await waitFor(page, 'the card prompt', () => window.zirv.consoleText.includes('(G)US or (S)oundBlaster?'), 60);
  await page.keyboard.press('KeyG');
  await waitFor(page, 'the show', () => window.zirv.shown.graphics && window.zirv.shown.seconds > 3, 60);

  // From power-on again: the program asks again, and the page shows its question.
  await page.keyboard.press('Home');
  await waitFor(page, 'the question again', () => !window.zirv.shown.graphics &&
    window.zirv.consoleText.includes('(G)US or (S)oundBlaster?'), 30);
  assert.equal(await page.$eval('#console', (e) => getComputedStyle(e).display), 'block');
  assert.deepEqual(await page.evaluate(() => window.zirv.keyLog), []);

  // Answered, the show plays from its start: the picture and the clock move again.
  await page.keyboard.press('KeyG');
  await waitFor(page, 'the show again', () => window.zirv.shown.graphics, 60);
  const before = await page.evaluate(() => window.zirv.shown.seconds);
  await sleep(1500);
  const r = await page.evaluate(() => window.zirv.readBack());
  assert.ok(await page.evaluate((at) => window.zirv.shown.seconds > at + 0.5, before));
  await page.keyboard.press('Escape');
  await waitFor(page, 'the end of the show', () => window.zirv.state === 'ended', 60);

  // One answer and the Escape: the run last shown, which replays natively to its pictures.
  const keyLog = await page.evaluate(() => window.zirv.keyLog);
  assert.equal(keyLog.length, 2, keyLog.join(' '));
  assert.match(keyLog[0], /^--press g@\d+(\.\d+)?$/);
  assert.match(keyLog[1], /^--press esc@\d+(\.\d+)?$/);
  const replay = replayNatively(await page.evaluate(() => window.zirv.replayCommand), work);
  assert.equal(replay.status, 0, replay.stderr.toString());
  assert.ok(r.graphics);
  assert.ok(nativeRgb(work, r.index).equals(Buffer.from(r.rgb, 'base64')), `frame ${r.index}`);
  const consoleBytes = Buffer.from(await page.evaluate(() => window.zirv.consoleBytes));
  assert.equal(consoleBytes.toString('latin1'), replay.stdout.toString('latin1'));
  assert.deepEqual(problems, []);
});
