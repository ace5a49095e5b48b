// The wasm build is the same program: its whole show headless in node gives the native
// binary's frames, sound, report and console text, byte for byte, on both cards and when
// Escape ends the show early.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { comparableReport, md5, runNative, runWasm } from './zirv_runs.mjs';

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

const cases = [
  { name: 'whole show on the Sound Blaster 16', options: ['--card', 'sb16'], dos: ['-sb'] },
  { name: 'whole show on the Gravis UltraSound', options: ['--card', 'gus'], dos: ['-gus'] },
  // Both cards, as the default PC has them, and Escape in the middle of a scene.
  { name: 'Escape at 23.4 s', options: ['--press', 'esc@23.4'], dos: ['-gus'] },
];

for (const c of cases) {
  test(c.name, { timeout: 600_000 }, async () => {
    const native = runNative(c.options, c.dos);
    const wasm = await runWasm(c.options, c.dos);
    assert.equal(native.status, 0, native.stderr);
    assert.equal(wasm.status, native.status, wasm.stderr);
    assert.ok(native.digests.length > 700, `only ${native.digests.length} frames`);
    assert.equal(wasm.digests.length, native.digests.length, 'frame count');
    assert.equal(firstDifference(wasm.digests, native.digests), -1, 'first frame that differs');
    assert.equal(wasm.wav.length, native.wav.length, 'WAV size');
    assert.equal(md5(wasm.wav), md5(native.wav), 'WAV bytes');
    assert.equal(comparableReport(wasm.report), comparableReport(native.report));
    assert.equal(wasm.console.toString('latin1'), native.console.toString('latin1'));
    console.log(`# ${c.name}: ${native.digests.length} frames, wasm ${wasm.seconds.toFixed(1)} s, ` +
                `native with PNG frames ${native.seconds.toFixed(1)} s`);
  });
}
