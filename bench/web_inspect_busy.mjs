// What the inspector panel costs the page: how busy the browser's main thread is (headless
// Chromium, Performance.getMetrics' TaskDuration over the wall time) while the show plays with
// the panel shown and with it hidden, three runs of each taken in turn, and their medians.
// Nothing is asserted; the figures are for the README.
//   node bench/web_inspect_busy.mjs [SECONDS] [QUERY]    (after make web)
// SECONDS defaults to 20, QUERY to ?args=-gus.
import path from 'node:path';
import { createRequire } from 'node:module';
import { setTimeout as sleep } from 'node:timers/promises';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const require = createRequire(path.join(root, 'front/web/package.json'));
const { default: puppeteer } = await import(require.resolve('puppeteer-core'));

const seconds = Number(process.argv[2] || 20);
const query = process.argv[3] ?? '?args=-gus';
const page = path.join(root, 'build/web/index.html');
const chromium = process.env.ZIRV_CHROMIUM || '/usr/bin/chromium';
const runs = 3;

const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--autoplay-policy=no-user-gesture-required'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: false, args, protocolTimeout: 300_000,
                                         defaultViewport: { width: 1280, height: 800 } });

// One run: the show from its start, measured from two seconds after its first picture.
async function busy(inspect) {
  const tab = await browser.newPage();
  const cdp = await tab.createCDPSession();
  await cdp.send('Performance.enable');
  await tab.goto(`file://${page}${query}${inspect ? '&inspect=1' : ''}`, { waitUntil: 'load' });
  await tab.waitForFunction(() => window.zirv.state === 'waiting', { timeout: 60_000 });
  await tab.click('#play');
  await tab.waitForFunction(() => window.zirv.shown.graphics, { timeout: 60_000 });
  await sleep(2000);
  const metric = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
  };
  const first = await metric();
  await sleep(seconds * 1000);
  const last = await metric();
  const shown = await tab.evaluate(() => window.zirvInspector.shown);
  await tab.close();
  if (shown !== inspect) throw new Error(`the panel was ${shown ? 'shown' : 'hidden'}`);
  const wall = last.Timestamp - first.Timestamp;
  return { busy: (last.TaskDuration - first.TaskDuration) / wall,
           script: (last.ScriptDuration - first.ScriptDuration) / wall };
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const percent = (x) => `${(x * 100).toFixed(1)} %`;
try {
  const results = { hidden: [], shown: [] };
  for (let i = 0; i < runs; ++i) {
    for (const inspect of [false, true]) {
      const r = await busy(inspect);
      results[inspect ? 'shown' : 'hidden'].push(r);
      console.log(`run ${i + 1}, panel ${inspect ? 'shown' : 'hidden'}: main thread busy ${percent(r.busy)}, ` +
                  `scripts ${percent(r.script)}`);
    }
  }
  for (const kind of ['hidden', 'shown']) {
    console.log(`panel ${kind}: median of ${runs} over ${seconds} s: main thread busy ` +
                `${percent(median(results[kind].map((r) => r.busy)))}, scripts ` +
                `${percent(median(results[kind].map((r) => r.script)))}`);
  }
} finally {
  await browser.close();
}
