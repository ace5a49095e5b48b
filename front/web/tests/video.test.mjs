// The shared video form in a real browser: headless Chromium's <video> element takes the
// native build's .mp4 (H.264 High 4:2:0, AAC-LC), knows its size, aspect and length, and
// plays it: time moves, pictures and sound are decoded, and no error is raised.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import puppeteer from 'puppeteer-core';

import { nativeZirv, scratch } from './zirv_runs.mjs';

const chromium = process.env.ZIRV_CHROMIUM || '/usr/bin/chromium';
const haveFfmpeg = spawnSync('ffmpeg', ['-version']).status === 0;

function launch(profile) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=no-user-gesture-required', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, headless: false, args, protocolTimeout: 120_000 });
}

// Polls the page until `predicate` holds; on time-out says what the element reported last.
async function waitFor(page, what, predicate, timeoutSeconds) {
  const until = Date.now() + timeoutSeconds * 1000;
  for (;;) {
    if (await page.evaluate(predicate)) return;
    if (Date.now() > until) {
      const state = await page.evaluate(() => window.videoState());
      throw new Error(`timed out waiting for ${what}: ${JSON.stringify(state)}`);
    }
    await sleep(100);
  }
}

test('headless Chromium loads and plays the shared .mp4', { skip: !haveFfmpeg && 'ffmpeg is needed',
  timeout: 300_000 }, async (t) => {
  const work = scratch('video');
  const profile = scratch('video-chromium');
  t.after(() => {
    fs.rmSync(work, { recursive: true, force: true });
    fs.rmSync(profile, { recursive: true, force: true });
  });
  fs.mkdirSync(path.join(work, 'c'));
  const env = { ...process.env };
  delete env.BLASTER;
  delete env.ULTRASND;
  // The Sound Blaster's 22,222 Hz, which the shared form carries at 48 kHz.
  const run = spawnSync(nativeZirv, ['--headless', '--drive-c', path.join(work, 'c'), '--seconds', '8',
    '--video', path.join(work, 'show.mp4'), '-sb'], { env, input: '', maxBuffer: 1 << 26 });
  assert.equal(run.status, 0, run.stderr.toString());
  fs.writeFileSync(path.join(work, 'page.html'), `<!doctype html>
<video id="v" src="show.mp4" preload="auto" playsinline></video>
<script>
  const v = document.getElementById('v');
  window.videoEvents = [];
  for (const e of ['loadedmetadata', 'canplay', 'playing', 'error']) {
    v.addEventListener(e, () => window.videoEvents.push(e));
  }
  window.videoState = () => ({
    events: window.videoEvents, error: v.error && { code: v.error.code, message: v.error.message },
    readyState: v.readyState, width: v.videoWidth, height: v.videoHeight, duration: v.duration,
    currentTime: v.currentTime, paused: v.paused,
    audioBytes: v.webkitAudioDecodedByteCount, videoBytes: v.webkitVideoDecodedByteCount,
    frames: v.getVideoPlaybackQuality().totalVideoFrames,
    canPlay: v.canPlayType('video/mp4; codecs="avc1.64001F, mp4a.40.2"'),
  });
</script>`);

  const browser = await launch(profile);
  t.after(() => browser.close());
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  await page.goto(`file://${path.join(work, 'page.html')}`, { waitUntil: 'load' });

  // The browser says whether it has the codecs; without them nothing below could play.
  const canPlay = await page.evaluate(() => window.videoState().canPlay);
  assert.notEqual(canPlay, '', 'this Chromium cannot play H.264 High with AAC-LC in MP4');

  await waitFor(page, 'the metadata', () => window.videoEvents.includes('loadedmetadata') ||
    window.videoEvents.includes('error'), 60);
  let state = await page.evaluate(() => window.videoState());
  assert.equal(state.error, null, JSON.stringify(state));
  // 640x400 coded with tall pixels; the browser's own size for it is the display aspect, 4:3
  // (640x480 in this Chromium), and it knows the length.
  assert.ok(state.height > 0 && Math.abs(state.width / state.height - 4 / 3) < 0.01,
    `${state.width}x${state.height}`);
  assert.ok(Math.abs(state.duration - 8) < 0.05, `duration ${state.duration}`);

  await page.evaluate(() => v.play());
  // Time moves under the playing element, and it decodes both streams.
  await waitFor(page, 'two seconds of playing', () => window.videoState().currentTime > 2 ||
    window.videoEvents.includes('error'), 60);
  state = await page.evaluate(() => window.videoState());
  assert.equal(state.error, null, JSON.stringify(state));
  assert.ok(state.events.includes('playing'), JSON.stringify(state));
  assert.ok(state.frames > 30, `pictures decoded: ${JSON.stringify(state)}`);
  assert.ok(state.videoBytes > 0 && state.audioBytes > 0, `decoded bytes: ${JSON.stringify(state)}`);
  assert.deepEqual(problems, []);
});
