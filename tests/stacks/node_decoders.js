// What Node.js' JPEG loaders do with the tag: each photo as jpeg-js,
// sharp (with and without .rotate()) and jimp hand it over, as PNG.
//   node node_decoders.js PHOTOS OUTPUT PHOTO...
// The modules are the Node.js stack's (NODE_PATH: its node_modules).
'use strict';
const fs = require('fs');
const jpeg = require('jpeg-js');
const {PNG} = require('pngjs');
const sharp = require('sharp');
const {Jimp} = require('jimp');

(async () => {
  const [photos, output, ...names] = process.argv.slice(2);
  for (const name of names) {
    const bytes = fs.readFileSync(`${photos}/${name}.jpg`);
    const decoded = jpeg.decode(bytes, {useTArray: true, formatAsRGBA: true});
    fs.writeFileSync(`${output}/jpeg-js-${name}.png`, PNG.sync.write(decoded));
    await sharp(bytes).png().toFile(`${output}/sharp-${name}.png`);
    await sharp(bytes).rotate().png().toFile(`${output}/sharp-rotate-${name}.png`);
    await (await Jimp.read(bytes)).write(`${output}/jimp-${name}.png`);
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
