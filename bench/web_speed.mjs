// The wasm build's whole show headless in node against the native binary's, both writing the
// WAV and the report and no pictures: the fastest of a few runs each (other work on the
// machine only ever slows a run down), and the ratio.
//   node --no-experimental-fetch bench/web_speed.mjs [CARD] [RUNS]   (after make build and make web)
import { runNative, runWasm } from '../front/web/tests/zirv_runs.mjs';

const card = process.argv[2] || 'sb16';
const runs = Number(process.argv[3] || 5);
const dos = [card.startsWith('gus') ? '-gus' : '-sb'];
let native = Infinity, wasm = Infinity;
for (let i = 0; i < runs; ++i) {
  native = Math.min(native, runNative(['--card', card], dos, { frames: false }).seconds);
  wasm = Math.min(wasm, (await runWasm(['--card', card], dos, { frames: false })).seconds);
}
console.log(`${card}: native ${native.toFixed(2)} s, wasm in node ${wasm.toFixed(2)} s, ` +
            `ratio ${(wasm / native).toFixed(2)} (fastest of ${runs})`);
