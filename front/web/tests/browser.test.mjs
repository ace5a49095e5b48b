// The page in a real browser (Debian's Chromium, headless): it loads without errors, its
// start screen offers the cards and takes a key for one, the canvas shows the very frames of
// the native build, the show keeps to the wall clock, the worklet plays sound, Escape ends
// the show with the closing line, and the key log replays natively to the same frames; Home
// starts the program again and the key log follows what was shown.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { launchBrowser, nativeEnvironment, nativeRgb, openPage, replayNatively, waitFor } from './page_runs.mjs';
import { nativeZirv, webBuild } from './zirv_runs.mjs';
import { spawnSync } from 'node:child_process';

// The window over which pacing is measured; ZIRV_WEB_PACING_SECONDS=60 for the figures.
const pacingSeconds = Number(process.env.ZIRV_WEB_PACING_SECONDS || 12);

// Where the native build's whole show with these presses has its scenes, and its end.
function nativeScenes(work, presses, dos) {
  const report = path.join(work, 'scenes.json');
  const run = spawnSync(nativeZirv, ['--headless', '--drive-c', path.join(work, 'c'), '--report', report,
    ...presses.flatMap((p) => p.split(' ')), '--', ...dos], { input: '', env: nativeEnvironment() });
  assert.equal(run.status, 0, run.stderr.toString());
  const parsed = JSON.parse(fs.readFileSync(report, 'utf8'));
  return { scenes: parsed.scenes.map((m) => ({ scene: m.scene, seconds: m.seconds })), end: parsed.virtualSeconds };
}

// In the page: its seek bar has the marks of `want`, to the microsecond.
function sameScenes(want) {
  const have = window.zirv.scenes;
  return have.length === want.scenes.length && Math.abs(window.zirv.showEnd - want.end) < 1e-5 &&
    have.every((s, i) => s.scene === want.scenes[i].scene && Math.abs(s.seconds - want.scenes[i].seconds) < 1e-5);
}

test('the page plays the show in headless Chromium, exactly and on time', { timeout: 600_000 }, async (t) => {
  const browser = await launchBrowser(t);
  const { page, problems, work } = await openPage(t, browser, '');

  // Nothing runs before the key that lets the page make sound. Both cards in the PC and no
  // switch: the start screen offers the two, and the key of one answers the program's
  // question when it comes.
  await waitFor(page, 'the page to be ready', () => window.zirv.state === 'waiting', 60);
  assert.deepEqual(await page.$$eval('#start button:not([hidden])', (b) => b.map((e) => e.dataset.key)), ['g', 's']);
  await page.keyboard.press('KeyG');
  await waitFor(page, 'the show', () => window.zirv.shown.graphics, 60);
  assert.ok((await page.evaluate(() => window.zirv.consoleText)).includes('(G)US or (S)oundBlaster?'));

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

  // The seek bar's marks: those of the native show with the answer at the moment the page
  // gave it.
  const answered = nativeScenes(work, (await page.evaluate(() => window.zirv.keyLog)).slice(0, 1), []);
  assert.equal(answered.scenes.length, 21);
  assert.ok(await page.evaluate(sameScenes, answered), JSON.stringify(await page.evaluate(() => window.zirv.scenes)));

  await page.keyboard.press('Escape');
  await waitFor(page, 'the end of the show', () => window.zirv.state === 'ended', 60);
  await waitFor(page, 'the closing line', () => window.zirv.consoleText.includes('Insert cool quote here...'), 10);
  assert.equal(await page.evaluate(() => window.zirv.endCode), 0);
  assert.equal(await page.$eval('#console', (e) => getComputedStyle(e).display), 'block');

  // The visit replayed natively: the same console text and the very frames that were shown.
  const command = await page.evaluate(() => window.zirv.replayCommand);
  const words = await page.evaluate(() => window.zirv.replayWords);
  const keyLog = await page.evaluate(() => window.zirv.keyLog);
  assert.equal(keyLog.length, 2, command);
  assert.match(keyLog[0], /^--press g@\d+(\.\d+)?$/);
  assert.match(keyLog[1], /^--press esc@\d+(\.\d+)?$/);
  const replay = replayNatively(words, work);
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
  const browser = await launchBrowser(t);
  const { page, problems, work } = await openPage(t, browser, '?args=-sb');
  await waitFor(page, 'the page to be ready', () => window.zirv.state === 'waiting', 60);
  await page.click('#play');

  // The seek bar marks every scene start of the first fast run.
  await waitFor(page, 'the scene marks', () => window.zirv.scenes.length > 0, 60);
  const scenes = await page.evaluate(() => window.zirv.scenes);
  const env = nativeEnvironment();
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
  const browser = await launchBrowser(t);
  const { page, problems, work } = await openPage(t, browser, '');
  await waitFor(page, 'the page to be ready', () => window.zirv.state === 'waiting', 60);
  await page.click('.card[data-key="g"]');
  await waitFor(page, 'the show', () => window.zirv.shown.graphics && window.zirv.shown.seconds > 3, 60);

  // From power-on again: the program asks again, and the page shows its question and offers
  // the cards again.
  await page.keyboard.press('Home');
  await waitFor(page, 'the question again', () => !window.zirv.shown.graphics &&
    window.zirv.consoleText.includes('(G)US or (S)oundBlaster?') && window.zirv.asking, 30);
  assert.equal(await page.$eval('#console', (e) => getComputedStyle(e).display), 'block');
  assert.deepEqual(await page.$$eval('#start button:not([hidden])', (b) => b.map((e) => e.dataset.key)), ['g', 's']);
  assert.deepEqual(await page.evaluate(() => window.zirv.keyLog), []);

  // Answered, the show plays from its start: the picture and the clock move again.
  await page.keyboard.press('KeyG');
  await waitFor(page, 'the show again', () => window.zirv.shown.graphics, 60);
  // The answer came later than the first time: the marks follow the show now on the screen.
  const again = nativeScenes(work, await page.evaluate(() => window.zirv.keyLog), []);
  await waitFor(page, 'the marks of this run', sameScenes, 30, again);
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
  const replay = replayNatively(await page.evaluate(() => window.zirv.replayWords), work);
  assert.equal(replay.status, 0, replay.stderr.toString());
  assert.ok(r.graphics);
  assert.ok(nativeRgb(work, r.index).equals(Buffer.from(r.rgb, 'base64')), `frame ${r.index}`);
  const consoleBytes = Buffer.from(await page.evaluate(() => window.zirv.consoleBytes));
  assert.equal(consoleBytes.toString('latin1'), replay.stdout.toString('latin1'));
  assert.deepEqual(problems, []);
});
