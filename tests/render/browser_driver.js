// Runs a page in headless Chromium or Firefox ESR, once: serves the page's
// files on the loopback address, hands it its cases at /cases, collects
// what it posts to /result and ends at /done. Shared by
// tests/render/browser_test.js and tests/stacks/browser_test.js.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const types = {'.html': 'text/html', '.js': 'text/javascript', '.h': 'text/plain',
               '.jpg': 'image/jpeg'};

// The command and environment that start the browser headless on 'url',
// with everything it writes under 'profile'.
function browserCommand(kind, url, profile, env) {
  if (kind === 'chromium') {
    const flags = ['--headless', '--disable-gpu', '--use-angle=swiftshader',
                   '--enable-unsafe-swiftshader', '--disable-quic', '--no-first-run',
                   '--disable-background-networking', '--disable-component-update',
                   '--disable-sync', `--user-data-dir=${profile}`];
    // Chromium refuses to run as root inside its sandbox.
    if (process.getuid() === 0) flags.push('--no-sandbox');
    return {args: [...flags, url], env};
  }
  // Firefox: WebGL in headless mode needs both the pref and EGL; it writes
  // under HOME whatever -profile says, so HOME is the profile's too.
  const prefs = {'webgl.force-enabled': true, 'browser.shell.checkDefaultBrowser': false,
                 'datareporting.policy.dataSubmissionEnabled': false,
                 'app.update.enabled': false, 'browser.startup.homepage_override.mstone': 'ignore'};
  fs.writeFileSync(path.join(profile, 'user.js'),
                   Object.entries(prefs).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join(''));
  const home = path.join(profile, 'home');
  fs.mkdirSync(home);
  return {args: ['--headless', '--no-remote', '-profile', profile, url],
          env: {...env, HOME: home, MOZ_WEBGL_FORCE_EGL: '1'}};
}

// runPage({kind, program, files, page, cases, onResult, limitSeconds, env}):
// starts 'program' ('kind' chromium or firefox) on the served path 'page';
// 'files' maps served paths to files. Resolves with the page's /done body
// once the browser is stopped, or rejects with why the page did not finish.
function runPage({kind, program, files, page, cases, onResult, limitSeconds, env = process.env}) {
  if (kind !== 'chromium' && kind !== 'firefox') throw new Error(`not chromium or firefox: ${kind}`);
  return new Promise((resolve, reject) => {
    let browser = null, finished = false, profile = null, received = 0;
    const finish = (failure, done) => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      if (browser && browser.exitCode === null) {
        try {
          process.kill(-browser.pid, 'SIGKILL'); // the browser and its helpers
        } catch (e) {
          // already gone
        }
      }
      server.close();
      if (profile) fs.rmSync(profile, {recursive: true, force: true});
      if (failure) reject(new Error(failure));
      else resolve(done);
    };
    const server = http.createServer((request, response) => {
      const url = new URL(request.url, 'http://127.0.0.1');
      if (request.method === 'GET') {
        if (url.pathname === '/cases') {
          response.writeHead(200, {'Content-Type': 'application/json'});
          return response.end(JSON.stringify(cases));
        }
        const file = files[url.pathname];
        if (!file) {
          response.writeHead(404);
          return response.end();
        }
        response.writeHead(200, {'Content-Type': types[path.extname(file)]});
        return response.end(fs.readFileSync(file));
      }
      const chunks = [];
      request.on('data', chunk => chunks.push(chunk));
      request.on('end', () => {
        response.writeHead(204);
        response.end();
        const body = JSON.parse(Buffer.concat(chunks).toString());
        if (url.pathname === '/result') {
          ++received;
          onResult(body);
        } else if (url.pathname === '/done') {
          finish(body.error ? `the page failed: ${body.error}` : null, body);
        }
      });
    });
    const timer = setTimeout(() => finish(`the browser did not finish within ${limitSeconds} s ` +
                                          `(${received} of ${cases.length} cases drawn)`),
                             limitSeconds * 1000);
    server.listen(0, '127.0.0.1', () => {
      profile = fs.mkdtempSync(path.join(os.tmpdir(), `orvane-${kind}-`));
      const url = `http://127.0.0.1:${server.address().port}${page}`;
      const command = browserCommand(kind, url, profile, env);
      // Its own process group (detached: setsid), ended by its id: Firefox
      // never exits by itself, and both leave helpers behind.
      browser = spawn(program, command.args,
                      {detached: true, env: command.env, stdio: ['ignore', 'ignore', 'pipe']});
      let errors = '';
      browser.stderr.on('data', chunk => { errors = (errors + chunk).slice(-4000); });
      browser.on('error', e => finish(`cannot start ${program}: ${e.message}`));
      browser.on('exit', status => finish(`the browser ended (${status}) before the page was done:\n${errors}`));
    });
  });
}

module.exports = {runPage};
