// The wasm build's whole show headless in node against the native binary's, both writing the
// WAV and the report and no pictures: one run each, and the ratio.
//   node --no-experimental-fetch bench/web_speed.mjs [CARD]     (after make build and make web)
import { runNative, runWasm } from '../front/web/tests/zirv_runs.mjs';

const card = process.argv[2] || 'sb16';
const dos = [card.startsWith('gus') ? '-gus' : '-sb'];
const native = runNative(['--card', card], dos, { frames: false });
const wasm = await runWasm(['--card', card], dos, { frames: false });
console.log(`${card}: native ${native.seconds.toFixed(2)} s, wasm in node ${wasm.seconds.toFixed(2)} s, ` +
            `ratio ${(wasm.seconds / native.seconds).toFixed(2)}`);
