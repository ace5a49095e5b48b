// Running zirv two ways for the checks: the wasm build inside this node process, and the
// native binary as a child process, each giving what a headless run produces.
import { createHash } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { decodeIndexedPng } from '../png.mjs';

export { decodeIndexedPng };

export const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../..');
export const nativeZirv = process.env.ZIRV_NATIVE || path.join(root, 'build/release/intro/zirv');
export const webBuild = process.env.ZIRV_WEB || path.join(root, 'build/web');

// The 6-bit DAC value as the PNG writer turns it into 8 bits.
function palette8(dac) {
  const out = Buffer.alloc(768);
  for (let i = 0; i < 768; ++i) out[i] = ((dac[i] & 63) << 2) | ((dac[i] & 63) >> 4);
  return out;
}

// A frame's digest: its colour numbers and its palette as the frame PNGs hold them.
export function frameDigest(pixels, dac) {
  return createHash('md5').update(pixels).update(palette8(dac)).digest('hex');
}

export function pngDigest(file) {
  const { pixels, palette } = decodeIndexedPng(fs.readFileSync(file));
  return createHash('md5').update(pixels).update(palette).digest('hex');
}

export function md5(bytes) {
  return createHash('md5').update(bytes).digest('hex');
}

// The report without the line naming the drive C folder, which is a path of each host.
export function comparableReport(text) {
  return text.split('\n').filter((line) => !line.includes('"driveCFolder"')).join('\n');
}

export function scratch(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `zirv-web-${name}-`));
}

// The native binary, headless: console text, frame digests in order, WAV and report.
export function runNative(options, dosArgs, { frames = true } = {}) {
  const dir = scratch('native');
  try {
    fs.mkdirSync(path.join(dir, 'c'));
    const args = ['--headless', '--drive-c', path.join(dir, 'c'), '--wav', path.join(dir, 'show.wav'),
      '--report', path.join(dir, 'report.json'), ...(frames ? ['--frames', path.join(dir, 'frames')] : []),
      ...options, '--', ...dosArgs];
    const env = { ...process.env };
    delete env.BLASTER;
    delete env.ULTRASND;
    const started = process.hrtime.bigint();
    const run = spawnSync(nativeZirv, args, { env, input: '', maxBuffer: 1 << 26 });
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    if (run.error) throw run.error;
    const digests = frames
      ? fs.readdirSync(path.join(dir, 'frames')).sort().map((f) => pngDigest(path.join(dir, 'frames', f)))
      : [];
    return {
      status: run.status, console: run.stdout, stderr: run.stderr.toString(), digests, seconds,
      wav: fs.readFileSync(path.join(dir, 'show.wav')),
      report: fs.readFileSync(path.join(dir, 'report.json'), 'utf8'),
    };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The wasm build in this process, headless, with the same outputs in its own file system.
export async function runWasm(options, dosArgs, { frames = true } = {}) {
  const require = createRequire(import.meta.url);
  const createZirv = require(path.join(webBuild, 'zirv.js'));
  const consoleChunks = [];
  const digests = [];
  const errors = [];
  let ended;
  const end = new Promise((resolve) => { ended = resolve; });
  const module = await createZirv({
    print: () => {},
    printErr: (line) => errors.push(line),
    onConsole: (bytes) => consoleChunks.push(Buffer.from(bytes)),
    onFrame: frames ? (pixels, dac) => digests.push(frameDigest(pixels, dac)) : undefined,
    onEnded: (code, reason) => ended({ code, reason }),
  });
  module.FS.mkdir('/out');
  module.FS.mkdir('/out/c');
  // The in-memory file system grows a file by an eighth past its first megabyte, copying it
  // each time, which on the wavetable card's 25 MB WAV is a fifth of the run; doubling, as a
  // disk's appends cost, leaves the run's time to the program.
  const memfs = module.FS.filesystems.MEMFS;
  const expand = memfs.expandFileStorage;
  memfs.expandFileStorage = (node, capacity) => {
    const now = node.contents ? node.contents.length : 0;
    expand(node, capacity > now ? Math.max(capacity, 2 * now) : capacity);
  };
  const started = process.hrtime.bigint();
  try {
    module.callMain(['--headless', '--drive-c', '/out/c', '--wav', '/out/show.wav',
      '--report', '/out/report.json', ...options, '--', ...dosArgs]);
  } catch (e) {
    if (!(e && e.name === 'ExitStatus')) throw e;
  }
  const { code } = await end;
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  // The WAV writer gives its file the permissions the umask allows, and the wasm runtime's
  // umask allows none: read it as the owner of the whole file system.
  module.FS.ignorePermissions = true;
  return {
    status: code, console: Buffer.concat(consoleChunks), stderr: errors.join('\n'), digests, seconds,
    wav: Buffer.from(module.FS.readFile('/out/show.wav')),
    report: module.FS.readFile('/out/report.json', { encoding: 'utf8' }),
  };
}
