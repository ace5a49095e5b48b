// The inspector panel on the page as a person meets it, one row per address and device: a
// desktop (the panel beside the picture) and a phone with touch alone (below it), on the
// wavetable card and on the Sound Blaster. Every row opens with the panel shown by the
// address and checks that its marked row moves on with the show and is the row the song line
// names, that it stands still while paused, that after a seek it shows the target's row (the
// native show's own mark of the scene a Page Down lands on), that the picture beside or above
// it keeps 4:3 and nearly the largest size its room allows, that the canvas holds every pixel
// the wasm drew, and that the button (and Tab, where there are keys) hides and shows it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { launchBrowser, nativeEnvironment, openPage, press, waitFor } from './page_runs.mjs';
import { nativeZirv } from './zirv_runs.mjs';

const rows = [
  { query: '?args=-gus&inspect=1', card: '-gus', device: 'laptop' },
  { query: '?args=-gus#inspect=1', card: '-gus', device: 'phone' },
  { query: '?args=-sb&inspect=1', card: '-sb', device: 'laptop' },
];

// The share of the largest 4:3 box of its room the picture must fill at least.
const kLeastShare = 0.93;

// The native show's scene marks for the DOS command line `card`: where each scene begins, and
// the song's position and row there.
function nativeMarks(work, card) {
  const report = path.join(work, 'marks.json');
  const run = spawnSync(nativeZirv, ['--headless', '--drive-c', path.join(work, 'c'), '--report', report, '--', card],
    { input: '', env: nativeEnvironment() });
  assert.equal(run.status, 0, run.stderr.toString());
  return JSON.parse(fs.readFileSync(report, 'utf8')).scenes;
}

// What the panel says now, with the moment of the picture it is of.
async function panelState(page) {
  return page.evaluate(() => {
    const inspector = window.zirvInspector;
    const song = inspector.rowText(0);
    const m = /pos (\d+)\/\d+ +pattern (\d+) +row (\d+)/.exec(song);
    const marked = /^(\d\d) /.exec(inspector.rowText(inspector.markedRow));
    return { song, seconds: window.zirv.shown.seconds, pos: m ? Number(m[1]) : -1, row: m ? Number(m[3]) : -1,
             markedRow: marked ? Number(marked[1]) : -1 };
  });
}

// Where the picture and the panel are, and how much of the largest 4:3 box of the room the
// panel leaves it (the viewport above the controls, less the panel's width beside it).
async function placement(page) {
  return page.evaluate(() => {
    const rect = (id) => document.getElementById(id).getBoundingClientRect();
    const picture = rect('screen');
    const panel = rect('panel');
    const controls = rect('controls');
    const shown = !document.getElementById('inspector').hidden;
    const beside = document.getElementById('player').classList.contains('inspect-beside');
    const room = document.documentElement.clientWidth - (shown && beside ? panel.width : 0);
    const largest = Math.min(room, ((window.innerHeight - controls.height) * 4) / 3);
    const canvas = document.getElementById('panel');
    return { shown, beside, share: picture.width / largest, aspect: picture.width / picture.height,
             pictureRight: picture.right, pictureBottom: picture.bottom, controlsBottom: controls.bottom,
             panelLeft: panel.left, panelTop: panel.top, panelRight: panel.right,
             viewport: document.documentElement.clientWidth,
             deviceScale: (panel.width * window.devicePixelRatio) / canvas.width,
             tallScale: (panel.height * window.devicePixelRatio) / canvas.height };
  });
}

// The page lays itself out on the frame after a change.
async function assertPlaced(page, what, want) {
  let p;
  for (let tries = 0; tries < 20; ++tries) {
    p = await placement(page);
    const pictureOk = p.share >= kLeastShare && p.share <= 1.0001 && Math.abs(p.aspect - 4 / 3) < 0.01;
    const panelOk = !want.shown || (p.beside === want.beside && Number.isInteger(p.deviceScale) &&
      p.deviceScale >= 1 && p.tallScale === p.deviceScale && p.panelRight <= p.viewport + 0.5 &&
      (p.beside ? p.panelLeft >= p.pictureRight - 0.5 : p.panelTop >= p.controlsBottom - 0.5));
    if (p.shown === want.shown && pictureOk && panelOk) return;
    await sleep(100);
  }
  assert.fail(`${what}: ${JSON.stringify(p)}`);
}

for (const row of rows) {
  test(`the inspector on ${row.query} on a ${row.device}`, { timeout: 300_000 }, async (t) => {
    const browser = await launchBrowser(t);
    const { page, problems, device, work } = await openPage(t, browser, row.query, { device: row.device });
    const beside = !device.touch;
    await waitFor(page, 'the page to be ready', () => window.zirv.state === 'waiting', 60);
    await press(page, device, '#play');
    await waitFor(page, 'the first picture', () => window.zirv.shown.graphics, 60);
    await waitFor(page, 'the length of the show', () => window.zirv.showEnd > 140, 60);
    await assertPlaced(page, 'the picture with the panel', { shown: true, beside });
    const button = await page.$eval('#inspect', (e) => {
      const box = e.getBoundingClientRect();
      return { tag: e.tagName, pressed: e.getAttribute('aria-pressed'), width: box.width, height: box.height };
    });
    assert.deepEqual({ tag: button.tag, pressed: button.pressed }, { tag: 'BUTTON', pressed: 'true' });
    assert.ok(button.width >= 44 && button.height >= 44, `the button is ${button.width}x${button.height}`);

    // Playing: the marked row moves on, and is always the row the song line names.
    await waitFor(page, 'the song', () => /row \d\d/.test(window.zirvInspector.rowText(0)), 10);
    const seen = new Set();
    for (let i = 0; i < 6; ++i) {
      const s = await panelState(page);
      assert.equal(s.markedRow, s.row, s.song);
      seen.add(`${s.pos}:${s.row}`);
      await sleep(400);
    }
    assert.ok(seen.size >= 4, `the marked row did not move on: ${[...seen]}`);
    assert.equal(await page.evaluate(() => window.zirvInspector.differingPixels()), 0);

    // Paused: the panel stands with the picture.
    await press(page, device, '#pause');
    await waitFor(page, 'the pause', () => window.zirv.paused, 10);
    await sleep(300);
    const still = await panelState(page);
    await sleep(1000);
    assert.deepEqual(await panelState(page), still);

    // A tap on the bar's middle, still paused: the panel of the picture there.
    const end = await page.evaluate(() => window.zirv.showEnd);
    await press(page, device, '#seekbar', 0.5);
    await waitFor(page, 'the middle', (half) => Math.abs(window.zirv.shown.seconds - half) < 3, 30, end / 2);
    await sleep(300);
    const middle = await panelState(page);
    assert.notEqual(middle.song, still.song);
    assert.equal(middle.markedRow, middle.row, middle.song);

    // Page Down lands on the next scene's first picture: the song is where the native show
    // marks that scene's start.
    const marks = nativeMarks(work, row.card);
    const next = marks.find((m) => m.seconds > middle.seconds + 1e-6);
    await page.keyboard.press('PageDown');
    await waitFor(page, 'the next scene', (at) => Math.abs(window.zirv.shown.seconds - at) < 1 / 60, 30, next.seconds);
    await sleep(300);
    const landed = await panelState(page);
    assert.deepEqual({ pos: landed.pos, row: landed.row }, { pos: next.orderPos, row: next.patternRow }, landed.song);
    assert.equal(landed.markedRow, landed.row);
    assert.equal(await page.evaluate(() => window.zirvInspector.differingPixels()), 0);

    // The button hides it (the picture takes its room back) and shows it again on the same
    // picture's panel; so does Tab where there is a keyboard and no control has the focus.
    // From a control, Tab moves the focus on, as on any page.
    const tabAway = async () => {
      await page.evaluate(() => document.activeElement && document.activeElement.blur());
      await page.keyboard.press('Tab');
    };
    if (!device.touch) {
      await page.focus('#pause');
      await page.keyboard.press('Tab');
      assert.notEqual(await page.evaluate(() => document.activeElement.id), 'pause', 'Tab moves the focus on');
      assert.equal(await page.$eval('#inspect', (e) => e.getAttribute('aria-pressed')), 'true');
    }
    const toggles = device.touch ? [() => press(page, device, '#inspect')]
      : [() => press(page, device, '#inspect'), tabAway];
    for (const toggle of toggles) {
      await toggle();
      await assertPlaced(page, 'the picture alone', { shown: false });
      assert.equal(await page.$eval('#inspect', (e) => e.getAttribute('aria-pressed')), 'false');
      await toggle();
      await assertPlaced(page, 'the picture with the panel again', { shown: true, beside });
      assert.deepEqual(await panelState(page), landed);
      assert.equal(await page.evaluate(() => window.zirvInspector.differingPixels()), 0);
    }

    // Playing again, the panel moves on.
    await press(page, device, '#pause');
    await waitFor(page, 'the show going on', (at) => window.zirv.shown.seconds > at + 1, 10, landed.seconds);
    const after = await panelState(page);
    assert.notEqual(after.song, landed.song);
    assert.equal(after.markedRow, after.row, after.song);
    assert.deepEqual(await page.evaluate(() => window.zirv.errors), []);
    assert.deepEqual(problems, []);
  });
}

test('an embedded page shows the inspect button only when the address asks for the panel', { timeout: 120_000 }, async (t) => {
  const browser = await launchBrowser(t);
  const cases = [
    { query: '?embed=1&args=-gus', button: false, panel: false },
    { query: '?embed=1&args=-gus&inspect=1', button: true, panel: true },
    { query: '?args=-gus', button: true, panel: false },
  ];
  for (const c of cases) {
    const { page, problems } = await openPage(t, browser, c.query);
    await waitFor(page, 'the page to be ready', () => window.zirv.state === 'waiting', 60);
    const have = await page.evaluate(() => ({
      button: getComputedStyle(document.getElementById('inspect')).display !== 'none',
      panel: !document.getElementById('inspector').hidden,
    }));
    assert.deepEqual(have, { button: c.button, panel: c.panel }, c.query);
    assert.deepEqual(problems, []);
  }
});
