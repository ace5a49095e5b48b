// The indexed PNGs of the show's pictures, read and written in node: the frames the native
// build writes (--frames), read back for the checks and for the page's preview, and the
// preview written.
import zlib from 'node:zlib';

// An 8-bit indexed PNG to its colour numbers and its palette (RGB, 3 bytes a colour).
export function decodeIndexedPng(bytes) {
  let pos = 8;
  let width = 0, height = 0, palette = null;
  const idat = [];
  while (pos < bytes.length) {
    const length = bytes.readUInt32BE(pos);
    const type = bytes.toString('latin1', pos + 4, pos + 8);
    const data = bytes.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 3) throw new Error('not an 8-bit indexed PNG');
    } else if (type === 'PLTE') {
      palette = Buffer.alloc(768);
      data.copy(palette);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const pixels = Buffer.alloc(width * height);
  const stride = width + 1;
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * stride];
    for (let x = 0; x < width; ++x) {
      const v = raw[y * stride + 1 + x];
      const left = x > 0 ? pixels[y * width + x - 1] : 0;
      const up = y > 0 ? pixels[(y - 1) * width + x] : 0;
      const upLeft = x > 0 && y > 0 ? pixels[(y - 1) * width + x - 1] : 0;
      let p = v;
      if (filter === 1) p = v + left;
      else if (filter === 2) p = v + up;
      else if (filter === 3) p = v + ((left + up) >> 1);
      else if (filter === 4) {
        const e = left + up - upLeft;
        const pa = Math.abs(e - left), pb = Math.abs(e - up), pc = Math.abs(e - upLeft);
        p = v + (pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft);
      }
      pixels[y * width + x] = p & 255;
    }
  }
  return { width, height, pixels, palette };
}

const crcTable = new Int32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});

function crc32(bytes) {
  let c = -1;
  for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// Colour numbers and a palette to an 8-bit indexed PNG. A row that repeats the one above is
// stored as "up" (all zeros), which is what a picture scaled by repeating rows is made of.
export function encodeIndexedPng(width, height, pixels, palette) {
  const raw = Buffer.alloc((width + 1) * height);
  for (let y = 0; y < height; ++y) {
    const row = pixels.subarray(y * width, (y + 1) * width);
    const out = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    if (y > 0 && row.equals(pixels.subarray((y - 1) * width, y * width))) {
      raw[y * (width + 1)] = 2;
    } else {
      row.copy(out);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 3;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('PLTE', palette),
    chunk('IDAT', zlib.deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// A 320x200 picture shown 4:3 in a `width` x `height` box (centred on colour `background`),
// nearest neighbour: what the page shows, for a preview.
export function letterboxed(picture, width, height, background = 0) {
  const shownHeight = height;
  const shownWidth = Math.round((height * 4) / 3);
  const left = Math.floor((width - shownWidth) / 2);
  const pixels = Buffer.alloc(width * height, background);
  for (let y = 0; y < shownHeight; ++y) {
    const sy = Math.min(picture.height - 1, Math.floor((y * picture.height) / shownHeight));
    for (let x = 0; x < shownWidth; ++x) {
      const sx = Math.min(picture.width - 1, Math.floor((x * picture.width) / shownWidth));
      pixels[y * width + left + x] = picture.pixels[sy * picture.width + sx];
    }
  }
  return pixels;
}
