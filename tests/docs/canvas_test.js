// The guide's canvas recipe, run against a context that records its calls:
// setTransform must get the cairo recipe's six numbers in the same order.
// usage: canvas_numbers | node canvas_test.js RECIPE
'use strict';
const fs = require('fs');

const recipe = new Function('m', 'pictureWidth', 'pictureHeight', 'frameWidth', 'frameHeight',
                            'context', 'picture', fs.readFileSync(process.argv[2], 'utf8'));
const lines = fs.readFileSync(0, 'utf8').trim().split('\n');
let failures = 0;
for (const line of lines) {
  const n = line.split(' ').map(Number);
  const [width, height, frameWidth, frameHeight] = n;
  const m = n.slice(4, 13), cairo = n.slice(13, 19);
  const calls = [];
  const context = {
    setTransform: (...args) => calls.push(['setTransform', args]),
    drawImage: (...args) => calls.push(['drawImage', args]),
  };
  const picture = {};
  recipe(m, width, height, frameWidth, frameHeight, context, picture);
  const transform = calls.find(c => c[0] === 'setTransform');
  const drawn = calls.find(c => c[0] === 'drawImage');
  const same = transform && transform[1].length === 6 &&
               transform[1].every((value, i) => Math.abs(value - cairo[i]) < 1e-9) &&
               drawn && drawn[1][0] === picture;
  if (!same) {
    console.log(`FAIL: ${line}: canvas got ${JSON.stringify(calls)}, cairo ${cairo}`);
    ++failures;
  }
}
if (lines.length < 10) {
  console.log('FAIL: too few cases');
  ++failures;
}
if (failures === 0) {
  console.log(`ok: the canvas recipe passes cairo's six numbers for ${lines.length} cases`);
}
process.exit(failures === 0 ? 0 : 1);
