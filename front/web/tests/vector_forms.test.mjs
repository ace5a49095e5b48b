// The WebAssembly build's vector forms against their plain definitions: the native forms
// tests (tests/graphics/vector_forms_test.cpp and the others named in front/web/CMakeLists.txt),
// compiled for WebAssembly by `make web` and run here, every case at the portable level and
// at simd128.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { root } from './zirv_runs.mjs';

const program = path.join(process.env.ZIRV_WEB_BUILD || path.join(root, 'build/web-build'),
                          'zirv_forms_tests.js');

test('every vector form gives what its plain definition gives', () => {
  assert.ok(fs.existsSync(program), `${program} is missing: run make web`);
  const run = spawnSync(process.execPath, ['--no-experimental-fetch', program],
                        { encoding: 'utf8', maxBuffer: 1 << 24 });
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /OK \] .*\/simd128/, 'no case ran at the simd128 level');
});
