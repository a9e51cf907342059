// The guide's canvas and WebGL recipes in headless Chromium or Firefox, on
// the suite's tagged photos: runs browser_page.html (browser_driver.js), collects
// the PNGs it draws, and checks each with orvane-test-photos. Photos tagged
// as they were stored must come out upright; the controls (stored as one of
// 6/8 or 5/7, tagged as the other) must not. Also checks what the guide
// says the browser does with the tag by itself.
// usage: node browser_test.js chromium|firefox BROWSER RECIPES PHOTOS OUTPUT DEMO CHECKER
'use strict';
const {execFileSync, spawnSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const {runPage} = require('./browser_driver.js');

const [kind, program, recipes, photos, output, demo, checker] = process.argv.slice(2);
// The whole browser run, well inside ctest's limit.
const limitSeconds = Number(process.env.ORVANE_BROWSER_SECONDS || 150);

// The library's text for the demo's arguments, as nine numbers.
function matrix(args) {
  const textOut = execFileSync(demo, args, {env: {...process.env, LC_ALL: 'C'}}).toString();
  const m = textOut.trim().split(/[,;]/).map(Number);
  if (m.length !== 9 || m.some(Number.isNaN)) throw new Error(`demo ${args}: ${textOut}`);
  return m;
}

const cases = [];
for (const shape of ['landscape', 'portrait']) {
  for (let value = 1; value <= 8; ++value) cases.push({shape, stored: value, tag: value});
  for (const [stored, tag] of [[6, 8], [8, 6], [5, 7], [7, 5]]) cases.push({shape, stored, tag});
}
for (const c of cases) {
  c.file = c.stored === c.tag ? `${c.shape}-${c.tag}.jpg` : `${c.shape}-${c.stored}-tagged-${c.tag}.jpg`;
  c.identity = matrix(['0']);
}

const files = {'/page.html': path.join(__dirname, 'browser_page.html')};
for (const name of ['canvas_points.js', 'webgl_lookup.js', 'webgl_shaders.js', 'exif_stored.js',
                    'gl_lookup.h', 'orientation_matrices.js'])
  files[`/recipes/${name}`] = path.join(recipes, name);
for (const c of cases) files[`/photos/${c.file}`] = path.join(photos, c.file);

const received = [];
runPage({kind, program, files, page: '/page.html', cases, limitSeconds,
         onResult: body => received.push(body)})
    .then(done => {
      if (done.userAgent) console.log(`browser: ${done.userAgent}`);
      process.exit(check() ? 0 : 1);
    }, error => {
      console.log(`FAIL: ${error.message}`);
      process.exit(1);
    });

// A control must fail the check in more than a quarter of its blocks: a
// turn the wrong way, not a stray block.
function widely(report) {
  const counts = / (\d+) of (\d+) blocks differ/.exec(report);
  return counts !== null && Number(counts[1]) > Number(counts[2]) / 4;
}

// Writes every PNG and checks it; then the browser's own turns.
function check() {
  let failures = 0, checked = 0;
  const fail = what => { console.log(`FAIL: ${what}`); ++failures; };
  if (received.length !== cases.length) fail(`${received.length} of ${cases.length} photos drawn`);
  for (const got of received) {
    const c = cases.find(k => k.file === got.file);
    const control = c.stored !== c.tag;
    const quarter = c.tag >= 5;
    const [sw, sh] = c.shape === 'landscape' ? [160, 96] : [96, 160];
    const stored = quarter ? [sh, sw] : [sw, sh];
    const same = (a, b) => a[0] === b[0] && a[1] === b[1];
    // What the guide says the browser does by itself.
    if (!same(got.seen.natural, [sw, sh])) fail(`${c.file}: naturalWidth/Height ${got.seen.natural}, not the turned size`);
    if (!same(got.seen.bitmap, [sw, sh])) fail(`${c.file}: createImageBitmap gave ${got.seen.bitmap}`);
    if (!same(got.seen.bitmapNone, [sw, sh])) fail(`${c.file}: imageOrientation 'none' gave ${got.seen.bitmapNone}`);
    if (!same(got.seen.cssNoneBox, stored)) fail(`${c.file}: image-orientation: none laid out ${got.seen.cssNoneBox}, not the stored size`);
    // Its naturalWidth and naturalHeight stay the turned size in both;
    // drawImage paints the turned size in Chromium, the stored one in Firefox.
    if (!same(got.seen.cssNoneNatural, [sw, sh])) fail(`${c.file}: image-orientation: none has naturalWidth/Height ${got.seen.cssNoneNatural}, not the turned size`);
    const painted = kind === 'chromium' ? [sw, sh] : stored;
    if (!same(got.seen.cssNonePainted, painted)) fail(`${c.file}: drawImage of image-orientation: none painted ${got.seen.cssNonePainted}, not ${painted}`);
    if (got.seen.orientation !== c.tag) fail(`${c.file}: storedJpeg read ${got.seen.orientation}`);
    if (!same(got.seen.storedNatural, stored)) fail(`${c.file}: the copy decodes as ${got.seen.storedNatural}, not the stored size`);
    // From an <img> in the page styled image-orientation: none, Chromium
    // draws the turned picture (and uploads it squeezed into the stored
    // size), Firefox the stored pixels; the same for a photo stored as shown.
    const turned = kind === 'chromium' || c.tag === 1;
    // In Firefox the first <img> of a URL drawn fixes every later draw of
    // it: styled image-orientation: none first, both draw the stored pixels;
    // plain first, both the turned ones.
    const orders = {};
    for (const scheme of ['http', 'blob']) {
      for (const first of ['none', 'plain']) {
        for (const style of ['none', 'plain']) {
          orders[`order-${scheme}-${first}-first-${style}`] = turned || first === 'plain';
        }
      }
    }
    const expected = {
      ...orders,
      'decoded-css-none-canvas': control ? false : turned,
      'css-none-canvas-as-stored': kind === 'firefox' || c.tag === 1,
      'css-none-webgl-as-decoded': kind === 'chromium' || c.tag === 1,
      'css-none-webgl-as-stored': kind === 'firefox' || c.tag === 1,
    };
    for (const [variant, data] of Object.entries(got.results)) {
      const wanted = variant in expected ? expected[variant] : !control;
      const png = path.join(output, `${variant}-${c.file.replace(/\.jpg$/, '')}.png`);
      fs.writeFileSync(png, Buffer.from(data.replace(/^data:image\/png;base64,/, ''), 'base64'));
      const run = spawnSync(checker, ['check', c.shape, png], {encoding: 'utf8'});
      ++checked;
      if (run.status === 2 || run.status === null) {
        fail(`${variant}, ${c.file}: the check could not tell: ${run.stderr}`);
      } else if (wanted && run.status !== 0) {
        fail(`${variant}, ${c.file}: ${run.stdout.trim()}`);
      } else if (!wanted && !widely(run.stdout)) {
        fail(`${variant}, ${c.file} (not upright in ${kind}): ${run.stdout.trim()}`);
      }
    }
  }
  if (failures === 0) {
    console.log(`ok: ${checked} drawings of ${received.length} photos, upright with each recipe ` +
                'and path, controls caught');
  }
  return failures === 0;
}
