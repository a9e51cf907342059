// A photo shown upright from Node.js: decoded by jpeg-js as stored, its EXIF
// orientation read from the file, M from the library's C function through
// koffi, the picture looked up by M into an RGBA buffer and written as PNG
// by pngjs. With a frame of another shape, the picture is letterboxed.
//   node show.js IN.jpg OUT.png [WIDTHxHEIGHT]
// The library is found by its soname, or at ORVANE_LIBRARY.
'use strict';
const fs = require('fs');
const koffi = require('koffi');
const jpeg = require('jpeg-js');
const {PNG} = require('pngjs');

const lib = koffi.load(process.env.ORVANE_LIBRARY || 'libliborvane.so.0');
const libc = koffi.load('libc.so.6');
// A pointer, not a string: koffi would copy a string and lose the block,
// which only the C library's free releases.
const calculate = lib.func('void *orvane_calculate(int32_t, int32_t, uint8_t, bool, bool, double, double)');
const free = libc.func('void free(void *)');
const newlocale = libc.func('void *newlocale(int, const char *, void *)');
const uselocale = libc.func('void *uselocale(void *)');
const freelocale = libc.func('void freelocale(void *)');
const LC_NUMERIC_MASK = 1 << 1; // glibc's

// M's nine numbers, made and read in the C numeric locale on this thread,
// whatever locale the process (or an addon) has set.
function matrix(toDegrees, mirrorMode) {
  const c = newlocale(LC_NUMERIC_MASK, 'C', null);
  const previous = uselocale(c);
  const block = calculate(0, toDegrees, mirrorMode, false, false, 1, 1);
  const text = block === null ? '' : koffi.decode(block, 'char', -1);
  free(block);
  uselocale(previous);
  freelocale(c);
  const m = text.match(/-?(?:\d+\.\d{6}|inf|nan)/g);
  if (m === null || m.length !== 9 || m.join(',').length !== text.length) {
    throw new Error(`not nine numbers: '${text}'`);
  }
  return m.map(Number);
}

// The EXIF orientation (IFD0, tag 0x0112) of a JPEG's bytes, 1 if none.
function orientation(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  for (let at = 2; at + 4 <= bytes.length && bytes[at] === 0xff;) {
    const marker = view.getUint16(at), end = Math.min(at + 2 + view.getUint16(at + 2), bytes.length);
    if (marker === 0xffda) break; // the picture's data: no more headers
    if (marker === 0xffe1 && at + 18 <= end && view.getUint32(at + 4) === 0x45786966) {
      const tiff = at + 10, little = view.getUint16(tiff) === 0x4949;
      const ifd = tiff + view.getUint32(tiff + 4, little);
      const count = ifd + 2 <= end ? view.getUint16(ifd, little) : 0;
      for (let entry = ifd + 2, i = 0; i < count && entry + 12 <= end; ++i, entry += 12) {
        if (view.getUint16(entry, little) === 0x0112) return view.getUint16(entry + 8, little);
      }
    }
    at = end;
  }
  return 1;
}

const [input, output, size] = process.argv.slice(2);
const bytes = fs.readFileSync(input);
const picture = jpeg.decode(bytes, {useTArray: true, formatAsRGBA: true}); // stored pixels
const value = orientation(bytes);
// The guide's EXIF table, "lookup, y down" column: to_degrees and mirror.
const toDegrees = [0, 0, 0, 180, 180, 270, 270, 90, 90][value] ?? 0;
const m = matrix(toDegrees, [0, 0, 1, 0, 1, 1, 0, 1, 0][value] ?? 0);
const quarter = toDegrees === 90 || toDegrees === 270;
const [w, h] = [picture.width, picture.height];
const [uw, uh] = quarter ? [h, w] : [w, h]; // the upright size
const [W, H] = size ? size.split('x').map(Number) : [uw, uh];
// The lookup reading's letterbox: no fit, a viewport of the box's size.
const scale = Math.min(W / uw, H / uh);
const bw = Math.round(uw * scale), bh = Math.round(uh * scale);
const bx = Math.floor((W - bw) / 2), by = Math.floor((H - bh) / 2);
const frame = new PNG({width: W, height: H});
frame.data.fill(0);
for (let y = 0; y < H; ++y) {
  for (let x = 0; x < W; ++x) {
    const at = (y * W + x) * 4;
    frame.data[at + 3] = 255;
    // The pixel's centre in -1..1 across the viewport, M, the picture's pixel.
    const qx = (x - bx + 0.5) * 2 / bw - 1, qy = (y - by + 0.5) * 2 / bh - 1;
    if (Math.abs(qx) > 1 || Math.abs(qy) > 1) continue;
    const i = Math.floor((m[0] * qx + m[1] * qy + m[2] + 1) * w / 2);
    const j = Math.floor((m[3] * qx + m[4] * qy + m[5] + 1) * h / 2);
    if (i < 0 || i >= w || j < 0 || j >= h) continue;
    frame.data.set(picture.data.subarray((j * w + i) * 4, (j * w + i) * 4 + 3), at);
  }
}
fs.writeFileSync(output, PNG.sync.write(frame));
