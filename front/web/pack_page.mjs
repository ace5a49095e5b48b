// Puts the page together as one file that opens from disk as well as from any server: the
// template with the worklet, the scene worker and the page's scripts in it, and the module
// (emscripten's glue and the wasm), each gzip-compressed and cut into base-85 parts that the
// page unpacks as they arrive (page/unpack.js). Beside it, preview.png: a picture of the show
// that the native build makes, for link previews.
//   node pack_page.mjs --page DIR --glue zirv.js --wasm zirv.wasm --native ZIRV --out DIR
//                      [--url ADDRESS]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { decodeIndexedPng, encodeIndexedPng, letterboxed } from './png.mjs';

// The moment of the preview: the title over its cloud of points.
const kPreviewSeconds = 27;
// Link previews show about 1.91:1; the 4:3 picture stands in the middle of that.
const kPreviewWidth = 1200;
const kPreviewHeight = 630;
// Bytes in one part (a multiple of 4): small enough for a fine progress, large enough that
// the calls between parts cost nothing.
const kPartBytes = 16384;
// Base 85 takes 5 characters for 4 bytes where base64 takes 5.33; its digits are those of
// Z85 with '_' for '<', so that no part can ever close its element or open a comment.
const kDigits = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&_>()[]{}@%$#';

function base85(bytes) {
  const padded = Buffer.alloc(Math.ceil(bytes.length / 4) * 4);
  bytes.copy(padded);
  let text = '';
  for (let at = 0; at < padded.length; at += 4) {
    let value = padded.readUInt32BE(at);
    let group = '';
    for (let i = 0; i < 5; ++i) {
      group = kDigits[value % 85] + group;
      value = Math.floor(value / 85);
    }
    text += group;
  }
  return { text, pad: padded.length - bytes.length };
}

function options(argv) {
  const given = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || i + 1 >= argv.length) throw new Error(`pack_page: what is ${argv[i]}?`);
    given[argv[i].slice(2)] = argv[i + 1];
  }
  for (const name of ['page', 'glue', 'wasm', 'native', 'out']) {
    if (!given[name]) throw new Error(`pack_page: --${name} is needed`);
  }
  return given;
}

// Writes under a private name beside `file` and renames it into place when complete.
function writeWhole(file, bytes) {
  const temporary = `${file}.${process.pid}.part`;
  fs.writeFileSync(temporary, bytes, { flag: 'wx' });
  fs.renameSync(temporary, file);
}

// The native build's picture at the preview's moment, letterboxed to the preview's size.
function preview(native) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zirv-preview-'));
  try {
    fs.mkdirSync(path.join(dir, 'c'));
    const env = { ...process.env };
    delete env.BLASTER;
    delete env.ULTRASND;
    const run = spawnSync(native, ['--headless', '--drive-c', path.join(dir, 'c'), '--frames',
      path.join(dir, 'frames'), '--start', String(kPreviewSeconds), '--seconds',
      String(kPreviewSeconds + 0.05), '-gus'], { env, input: '', maxBuffer: 1 << 24 });
    if (run.status !== 0) throw new Error(`pack_page: the preview's run failed: ${run.stderr}`);
    const picture = decodeIndexedPng(fs.readFileSync(path.join(dir, 'frames', 'frame-000000.png')));
    // The letterbox in the palette's darkest colour.
    let darkest = 0;
    const level = (i) => picture.palette[i * 3] + picture.palette[i * 3 + 1] + picture.palette[i * 3 + 2];
    for (let i = 1; i < 256; ++i) if (level(i) < level(darkest)) darkest = i;
    const pixels = letterboxed(picture, kPreviewWidth, kPreviewHeight, darkest);
    return encodeIndexedPng(kPreviewWidth, kPreviewHeight, pixels, picture.palette);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// gzip as small as it gets: zopfli's, where it is installed (4 % smaller than zlib's best,
// which is what it falls back to).
function gzip(bytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zirv-pack-'));
  try {
    const file = path.join(dir, 'stream');
    fs.writeFileSync(file, bytes);
    const run = spawnSync('zopfli', ['--gzip', '--i5', '-c', file], { maxBuffer: 1 << 26 });
    if (run.status === 0 && run.stdout.length > 18) return run.stdout;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return zlib.gzipSync(bytes, { level: 9 });
}

// The payload: a call saying how much comes, then the parts, each a text/plain script and a
// call that hands it over.
function payload(streams) {
  const parts = [];
  let total = 0;
  for (const [name, bytes] of streams) {
    const packed = gzip(bytes);
    for (let at = 0; at < packed.length; at += kPartBytes) {
      const { text, pad } = base85(packed.subarray(at, at + kPartBytes));
      const last = at + kPartBytes >= packed.length ? ` data-last data-pad="${pad}"` : '';
      total += text.length;
      parts.push(`<script type="text/plain" data-stream="${name}"${last}>${text}</script>` +
                 '<script>zirvPart()</script>');
    }
  }
  return [`<script>zirvPayload({ total: ${total} })</script>`, ...parts].join('\n');
}

const given = options(process.argv.slice(2));
const page = (name) => path.join(given.page, name);
// A script's text may not close the element it sits in. Lines that are only a comment and
// the indentation are left out: they are for the source, not for the wire.
const inline = (file) => fs.readFileSync(file, 'utf8').split('\n').map((line) => line.trim())
  .filter((line) => line && !line.startsWith('//')).join('\n').replace(/<\/(script)/gi, '<\\/$1');

let html = fs.readFileSync(page('index.html'), 'utf8');
const previewName = 'preview.png';
const attribute = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
const address = given.url ? attribute(given.url.replace(/[^/]*$/, '')) : '';
const replacements = [
  ['/*ZIRV_WORKLET*/', inline(page('audio_worklet.js'))],
  ['/*ZIRV_SCENES_WORKER*/', inline(page('scenes_worker.js'))],
  ['/*ZIRV_UNPACK*/', inline(page('unpack.js'))],
  ['/*ZIRV_PAGE*/', inline(page('zirv_page.js'))],
  ['ZIRV_PREVIEW_WIDTH', String(kPreviewWidth)],
  ['ZIRV_PREVIEW_HEIGHT', String(kPreviewHeight)],
  ['ZIRV_PREVIEW', address + previewName],
  ['<!--ZIRV_PAGE_URL-->', given.url ? `<meta property="og:url" content="${attribute(given.url)}">` : ''],
  ['<!--ZIRV_PAYLOAD-->', payload([['glue', fs.readFileSync(given.glue)], ['wasm', fs.readFileSync(given.wasm)]])],
];
for (const [mark, text] of replacements) {
  if (!html.includes(mark)) throw new Error(`pack_page: the template has no ${mark}`);
  html = html.split(mark).join(text);
}
writeWhole(path.join(given.out, previewName), preview(given.native));
writeWhole(path.join(given.out, 'index.html'), html);
