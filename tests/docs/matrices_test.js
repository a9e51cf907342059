// The guide's table of matrices for a web page against the library: for each
// EXIF value, 'points' and 'lookup' must be the library's text for the EXIF
// table's "points, y down" and "lookup, y down" calls, and 'quarter' must
// say whether that call turns a quarter.
// usage: node matrices_test.js RECIPE GUIDE DEMO [DEMO ARGUMENTS...]
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');

const [recipe, guide, ...demo] = process.argv.slice(2);
const matrices = new Function(`${fs.readFileSync(recipe, 'utf8')}; return orientationMatrices;`)();

// The EXIF table's columns, found by their header text: {column: {value: arguments}}.
const lines = fs.readFileSync(guide, 'utf8').split('\n');
const start = lines.findIndex(line => /^\| EXIF \| row 0/.test(line));
const cells = line => line.replace(/^\||\|$/g, '').split('|').map(cell => cell.trim());
const names = cells(lines[start]);
const column = name => {
  const at = names.indexOf(name), calls = {};
  for (const line of lines.slice(start + 2)) {
    if (!line.startsWith('|')) break;
    const row = cells(line);
    calls[Number(row[0])] = /^`(.*)`$/.exec(row[at])[1].split(' ');
  }
  return calls;
};
const library = args => {
  const text = execFileSync(demo[0], [...demo.slice(1), ...args],
                            {env: {...process.env, LC_ALL: 'C'}}).toString().trim();
  return text.split(/[,;]/).map(Number);
};

let failures = 0;
const fail = what => { console.log(`FAIL: ${what}`); ++failures; };
const readings = {points: column('points, y down'), lookup: column('lookup, y down')};
for (let value = 1; value <= 8; ++value) {
  const entry = matrices[value];
  if (!entry) {
    fail(`no entry for ${value}`);
    continue;
  }
  for (const [reading, calls] of Object.entries(readings)) {
    const want = library(calls[value]);
    if (want.length !== 9 || entry[reading].length !== 9 ||
        !want.every((v, i) => v === entry[reading][i])) {
      fail(`${value}, ${reading}: ${entry[reading]}, the library gives ${want} for ${calls[value].join(' ')}`);
    }
    const degrees = calls[value][calls[value].length - 1];
    if (entry.quarter !== (degrees === '90' || degrees === '270')) {
      fail(`${value}, ${reading}: quarter ${entry.quarter}, the call is ${calls[value].join(' ')}`);
    }
  }
}
if (Object.keys(matrices).length !== 8) fail(`${Object.keys(matrices).length} entries, not 8`);
if (failures === 0) console.log('ok: the eight entries are the library\'s texts in both readings');
process.exit(failures === 0 ? 0 : 1);
