// The page as visitors meet it, one row per address and device: the default address (the
// program asks for the card) and one that names it, each on a desktop with mouse and keyboard
// and on a phone with touch alone. Every row reaches the first picture, seeks to the middle
// with a tap on the bar, scrubs with a drag, plays from the start again after Home, plays
// again from the end's button, and shows the picture at nearly the largest 4:3 that fits
// above the controls (on the phone upright and sideways).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { drag, launchBrowser, openPage, pictureShare, press, waitFor } from './page_runs.mjs';

const rows = [
  { query: '', device: 'desktop' },
  { query: '?args=-gus', device: 'desktop' },
  { query: '', device: 'phone' },
  { query: '?args=-gus', device: 'phone' },
];

// The share of the largest 4:3 box the picture must fill at least.
const kLeastShare = 0.93;

// The show's start as the device gives it: a card or the play button, by touch or mouse; on
// the default address on a desktop, the card's key.
async function start(page, device, offersCards) {
  if (offersCards && !device.touch) {
    await page.keyboard.press('KeyG');
    return;
  }
  await press(page, device, offersCards ? '.card[data-key="g"]' : '#play');
}

// The page lays itself out again on the frame after a change of size.
async function assertLargePicture(page, what) {
  let size;
  for (let tries = 0; tries < 20; ++tries) {
    size = await pictureShare(page);
    if (size.share >= kLeastShare && size.share <= 1.0001 && size.below) return;
    await sleep(100);
  }
  assert.fail(`${what}: ${JSON.stringify(size)}`);
}

for (const row of rows) {
  test(`${row.query || 'the default address'} on a ${row.device}`, { timeout: 300_000 }, async (t) => {
    const browser = await launchBrowser(t);
    const { page, problems, device } = await openPage(t, browser, row.query, { device: row.device });
    const offersCards = row.query === '';
    await waitFor(page, 'the page to be ready', () => window.zirv.state === 'waiting', 60);
    assert.deepEqual(await page.$$eval('#start button:not([hidden])', (b) => b.map((e) => e.id || e.dataset.key)),
      offersCards ? ['g', 's'] : ['play']);

    // The first picture, and the whole show's length on the bar.
    await start(page, device, offersCards);
    await waitFor(page, 'the first picture', () => window.zirv.shown.graphics, 60);
    await waitFor(page, 'the length of the show', () => window.zirv.showEnd > 140, 60);
    const end = await page.evaluate(() => window.zirv.showEnd);
    await assertLargePicture(page, 'the picture');
    if (device.touch) {
      await page.setViewport({ ...device.viewport, width: device.viewport.height, height: device.viewport.width });
      await assertLargePicture(page, 'the picture sideways');
      await page.setViewport(device.viewport);
      await assertLargePicture(page, 'the picture upright again');
    }
    // The controls are large enough to touch.
    for (const id of ['pause', 'home', 'seekbar', 'fullscreen']) {
      const box = await (await page.$(`#${id}`)).boundingBox();
      assert.ok(box.height >= 44 && box.width >= 44, `#${id} is ${box.width}x${box.height}`);
    }

    // The bar is a slider that says where the show is; the key hints fold away on a phone.
    const slider = await page.$eval('#seekbar', (e) => ({ role: e.getAttribute('role'), text: e.getAttribute('aria-valuetext') }));
    assert.equal(slider.role, 'slider');
    assert.match(slider.text, /^\d:\d\d\.\d of 2:2\d\.\d, scene \d+$/);
    assert.equal(await page.$eval('#keys', (e) => e.open), !device.touch);

    // Full screen: the picture takes the screen, the controls come on a tap or a mouse move
    // and go again.
    await press(page, device, '#fullscreen');
    await waitFor(page, 'full screen', () => document.fullscreenElement !== null ||
      document.getElementById('player').classList.contains('full'), 10);
    await waitFor(page, 'the controls to go', () => document.getElementById('player').classList.contains('controls-away'), 10);
    await press(page, device, '#monitor', 0.3);
    assert.equal(await page.$eval('#player', (e) => e.classList.contains('controls-away')), false);
    const full = await page.evaluate(() => {
      const picture = document.getElementById('screen').getBoundingClientRect();
      const largest = Math.min(window.innerWidth, (window.innerHeight * 4) / 3);
      return picture.width / largest;
    });
    assert.ok(full >= kLeastShare, `full screen: ${full}`);
    await press(page, device, '#fullscreen');
    await waitFor(page, 'the page again', () => document.fullscreenElement === null &&
      !document.getElementById('player').classList.contains('full'), 10);
    await assertLargePicture(page, 'the picture after full screen');

    // A tap on the bar's middle: about the middle of the show.
    await press(page, device, '#seekbar', 0.5);
    await waitFor(page, 'the middle', (half) => Math.abs(window.zirv.shown.seconds - half) < 3 &&
      window.zirv.shown.graphics, 30, end / 2);

    // A drag from a fifth to three fifths: the picture follows on the way and ends there.
    const before = await page.evaluate(() => window.zirv.stats());
    await drag(page, device, '#seekbar', 0.2, 0.6);
    await waitFor(page, 'three fifths', (at) => Math.abs(window.zirv.shown.seconds - at) < 3, 30, end * 0.6);
    const after = await page.evaluate(() => window.zirv.stats());
    assert.ok(after.seeks - before.seeks >= 2 && after.landings - before.landings >= 2,
      `the drag sought ${after.seeks - before.seeks} times and landed ${after.landings - before.landings}`);

    // Home: from the start again (the default address asks for the card once more).
    if (device.touch) await press(page, device, '#home');
    else await page.keyboard.press('Home');
    if (offersCards) {
      await waitFor(page, 'the question again', () => window.zirv.asking, 30);
      await start(page, device, true);
    }
    await waitFor(page, 'the start again', () => window.zirv.shown.graphics && window.zirv.shown.seconds < 5, 30);
    const fromStart = await page.evaluate(() => window.zirv.shown.seconds);
    await waitFor(page, 'the show going on', (at) => window.zirv.shown.seconds > at + 0.5, 10, fromStart);

    // The end: its button plays the show again, and the bar still seeks.
    await press(page, device, '#seekbar', 0.995);
    await waitFor(page, 'the end', () => window.zirv.state === 'ended', 60);
    await waitFor(page, 'the closing line', () => window.zirv.consoleText.includes('Insert cool quote here...'), 10);
    assert.equal(await page.evaluate(() => window.zirv.endCode), 0);
    await press(page, device, '#again');
    await waitFor(page, 'the show again', () => window.zirv.state === 'running' && window.zirv.shown.graphics &&
      window.zirv.shown.seconds < 5, 30);
    assert.equal(await page.evaluate(() => window.zirv.asking), false);
    assert.deepEqual(await page.evaluate(() => window.zirv.errors), []);
    assert.deepEqual(problems, []);
  });
}
