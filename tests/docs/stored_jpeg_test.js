// The guide's storedJpeg on small JPEG headers made here: the orientation
// found and set to 1 in either byte order, the input left as it was, and
// headers cut short or not a JPEG at all handled without an exception.
// usage: node stored_jpeg_test.js RECIPE
'use strict';
const fs = require('fs');

const storedJpeg = new Function(`${fs.readFileSync(process.argv[2], 'utf8')}; return storedJpeg;`)();

// SOI, an APP1 "Exif\0\0" whose IFD0 holds one entry, tag 0x0112 (SHORT, 1)
// with 'orientation', then SOS. 'little': the TIFF header's byte order.
function jpeg(orientation, little) {
  const tiff = [];
  const u16 = v => (little ? [v & 0xff, v >> 8] : [v >> 8, v & 0xff]);
  const u32 = v => (little ? [v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >>> 24]
                           : [v >>> 24, (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff]);
  tiff.push(...(little ? [0x49, 0x49] : [0x4d, 0x4d]), ...u16(42), ...u32(8));
  tiff.push(...u16(1), ...u16(0x0112), ...u16(3), ...u32(1), ...u16(orientation), 0, 0, ...u32(0));
  const app1 = [0x45, 0x78, 0x69, 0x66, 0, 0, ...tiff];
  const length = app1.length + 2;
  return Uint8Array.from([0xff, 0xd8, 0xff, 0xe1, length >> 8, length & 0xff, ...app1,
                          0xff, 0xda, 0, 2]);
}

let failures = 0;
const fail = what => { console.log(`FAIL: ${what}`); ++failures; };
const run = (name, bytes) => {
  try {
    return storedJpeg(bytes);
  } catch (error) {
    fail(`${name}: ${error}`);
    return null;
  }
};

for (const little of [true, false]) {
  for (let value = 1; value <= 8; ++value) {
    const name = `orientation ${value}, ${little ? 'little' : 'big'}-endian`;
    const input = jpeg(value, little), before = input.slice();
    const out = run(name, input);
    if (out === null) continue;
    if (out.orientation !== value) fail(`${name}: found ${out.orientation}`);
    const again = run(`${name}, the copy`, out.bytes);
    if (again !== null && again.orientation !== 1) fail(`${name}: the copy says ${again.orientation}`);
    if (!input.every((b, i) => b === before[i])) fail(`${name}: the input was changed`);
  }
}
// Cut anywhere inside the APP1 segment: no exception, and a tag that is not
// all there is not read.
const whole = jpeg(6, false);
for (let cut = 4; cut < whole.length - 4; ++cut) {
  const out = run(`cut at ${cut}`, whole.slice(0, cut));
  if (out !== null && out.orientation !== 1 && out.orientation !== 6) {
    fail(`cut at ${cut}: found ${out.orientation}`);
  }
}
const png = run('not a JPEG', Uint8Array.from([0x89, 0x50, 0x4e, 0x47]));
if (png !== null && png.orientation !== 1) fail(`not a JPEG: found ${png.orientation}`);
if (failures === 0) console.log('ok: storedJpeg finds and clears the tag, and survives cut headers');
process.exit(failures === 0 ? 0 : 1);
