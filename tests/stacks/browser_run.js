// One browser's run for tests/stacks/browser_test.sh: starts Chromium or
// Firefox once (tests/render/browser_driver.js) on browser_harness.html,
// which opens the stack's page, or a variant of it, for each request read
// from stdin ("PAGE PHOTO [WIDTHxHEIGHT]" lines), and writes each request's
// two canvases to OUTPUT/PAGE/NAME[-FRAME]-points.png and -lookup.png.
// usage: node browser_run.js chromium|firefox BROWSER FOLDER VARIANTS RECIPES PHOTOS OUTPUT
'use strict';
const fs = require('fs');
const path = require('path');
const {runPage} = require('../render/browser_driver.js');

const [kind, program, folder, variants, recipes, photos, output] = process.argv.slice(2);
// Each page's program: the stack's own, and its planted variants.
const programs = {show: path.join(folder, 'show.js'),
                  decoded: path.join(variants, 'show_decoded.js'),
                  'lookup-canvas': path.join(variants, 'show_lookup_canvas.js')};

const files = {'/harness.html': path.join(__dirname, 'browser_harness.html')};
for (const [page, program] of Object.entries(programs)) {
  files[`/${page}/show.html`] = path.join(folder, 'show.html');
  files[`/${page}/show.js`] = program;
  for (const name of ['exif_stored.js', 'orientation_matrices.js', 'webgl_shaders.js'])
    files[`/${page}/recipes/${name}`] = path.join(recipes, name);
}
const cases = [];
for (const line of fs.readFileSync(0, 'utf8').split('\n').filter(Boolean)) {
  const [page, photo, frame = ''] = line.trim().split(/\s+/);
  if (!programs[page]) throw new Error(`no page ${page}`);
  const name = `${page}/${path.basename(photo, '.jpg')}${frame ? `-${frame}` : ''}`;
  if (cases.some(c => c.name === name)) continue;
  files[`/photos/${photo}`] = path.join(photos, photo);
  cases.push({name, page: `/${page}`, photo: `/photos/${photo}`, frame});
}
for (const page of Object.keys(programs)) fs.mkdirSync(path.join(output, page), {recursive: true});

let failed = 0;
runPage({
  kind, program, files, page: '/harness.html', cases,
  limitSeconds: Number(process.env.ORVANE_BROWSER_SECONDS || 150),
  onResult: result => {
    if (result.error) {
      console.log(`${kind}: ${result.name}: the page failed: ${result.error}`);
      ++failed;
      return;
    }
    for (const reading of ['points', 'lookup']) {
      const data = result[reading].replace(/^data:image\/png;base64,/, '');
      fs.writeFileSync(path.join(output, `${result.name}-${reading}.png`), Buffer.from(data, 'base64'));
    }
  },
}).then(done => {
  console.log(`${kind}: ${done.userAgent}: ${cases.length} pages drawn, ${failed} failed`);
}, error => {
  console.log(`FAIL: ${kind}: ${error.message}`);
  process.exit(1);
});
