// How busy the page keeps the browser's main thread while the show plays, on this processor
// slowed down as a phone's would be (Chromium's CPU throttling), and whether the sound kept
// up: the share of wall time the main thread spent in tasks, the sound's underruns and late
// blocks, the pictures dropped and the pacing, over a stretch of the show. Unthrottled it also
// gives the main thread's processor time, which other work on a busy machine does not inflate.
//   node bench/web_busy.mjs [CARD] [THROTTLE] [SECONDS]     (after make web; CARD sb16 or gus,
//   THROTTLE the slow-down, 6 by default, about a mid-range phone; SECONDS 40 by default)
// ZIRV_WEB names another folder with an index.html, to compare builds.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const puppeteer = createRequire(path.join(root, 'front/web/package.json'))('puppeteer-core');
const webBuild = process.env.ZIRV_WEB || path.join(root, 'build/web');
const chromium = process.env.ZIRV_CHROMIUM || '/usr/bin/chromium';

const card = process.argv[2] || 'sb16';
const throttle = Number(process.argv[3] || 6);
const seconds = Number(process.argv[4] || 40);
const query = card.startsWith('gus') ? '?args=-gus' : '?args=-sb';

// The processor time of every renderer's main thread so far (its thread id is its process
// id), found under the browser's process; the page's renderer is the one that used the most.
function rendererTimes(browserPid) {
  const parent = (pid) => {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  };
  const times = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      let p = Number(pid);
      while (p > 1 && p !== browserPid) p = parent(p);
      if (p !== browserPid) continue;
      const threads = fs.readdirSync(`/proc/${pid}/task`);
      if (!threads.some((t) => fs.readFileSync(`/proc/${pid}/task/${t}/comm`, 'utf8').trim() === 'Compositor')) continue;
      const stat = fs.readFileSync(`/proc/${pid}/task/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      times.set(pid, (Number(fields[11]) + Number(fields[12])) / 100);  // utime + stime, in ticks of 10 ms
    } catch {
      // a process that ended meanwhile
    }
  }
  return times;
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zirv-web-busy-'));
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
  `--user-data-dir=${profile}`, '--window-size=1100,800'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: false, args,
  protocolTimeout: 300_000, defaultViewport: { width: 1100, height: 800 } });
try {
  const page = await browser.newPage();
  await page.goto(`file://${path.join(webBuild, 'index.html')}${query}`, { waitUntil: 'load' });
  await page.click('#start');
  for (let until = Date.now() + 120_000; !(await page.evaluate(() => window.zirv.shown.graphics));) {
    if (Date.now() > until) throw new Error('the show did not start');
    await sleep(100);
  }
  const cdp = await page.target().createCDPSession();
  await cdp.send('Performance.enable');
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
  await sleep(2000);  // the cushion settles at the slower pace
  const metrics = async () => Object.fromEntries(
    (await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const cpu0 = rendererTimes(browser.process().pid);
  const m0 = await metrics();
  const s0 = await page.evaluate(() => window.zirv.stats());
  await sleep(seconds * 1000);
  const m1 = await metrics();
  const cpu1 = rendererTimes(browser.process().pid);
  let cpu = 0;
  for (const [pid, t] of cpu1) cpu = Math.max(cpu, t - (cpu0.get(pid) || 0));
  const s1 = await page.evaluate(() => window.zirv.stats());
  const wall = m1.Timestamp - m0.Timestamp;
  const share = (name) => (100 * (m1[name] - m0[name]) / wall).toFixed(1);
  // Throttled, the main thread spins away the time it is held back, so its processor time
  // says something only unthrottled, where it is not stretched by other processes either.
  const processor = throttle === 1 ? `; on the processor ${(100 * cpu / wall).toFixed(1)} %` : '';
  const pacing = (s1.shown.seconds - s0.shown.seconds) / (s1.shown.wall - s0.shown.wall);
  console.log(`${card} at ${throttle}x throttling over ${wall.toFixed(1)} s from ` +
    `${s0.shown.seconds.toFixed(1)} s of the show: main thread busy ${share('TaskDuration')} % ` +
    `(script ${share('ScriptDuration')} %${processor}), ${s1.underruns - s0.underruns} underruns, ` +
    `${s1.lateBlocks - s0.lateBlocks} late blocks, ${s1.dropped - s0.dropped} of ` +
    `${s1.presented - s0.presented + s1.dropped - s0.dropped} pictures dropped, ` +
    `pacing ${(pacing * 100).toFixed(2)} %`);
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
