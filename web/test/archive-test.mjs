// The page's archive as someone hosting it gets it: unpacked, served from its folder's parent by
// python3's static server, the page opened at its sub-path in headless chromium.
//   node archive-test.mjs --archive brindlex-web-VERSION.tar.gz --version VERSION --oracle DIR
// The .zip beside the archive must hold the same files. Frame CRCs of runs with Esc against the
// independent model's records, the .wasm's type, the version the page names.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, copyFileSync, readdirSync, readFileSync, rmSync, statSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { launchChromium } from './chromium.mjs';
import { finish, report } from './report.mjs';

function option(name) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : undefined;
}
const archive = option('--archive');
const version = option('--version');
const oracle = option('--oracle');
if (!archive || !version || !oracle) {
  console.error('usage: node archive-test.mjs --archive brindlex-web-VERSION.tar.gz --version VERSION --oracle DIR');
  process.exit(2);
}

// Every file under a folder, by its path inside it.
function files(dir) {
  const out = new Map();
  const walk = (at) => {
    for (const name of readdirSync(at)) {
      const path = join(at, name);
      if (statSync(path).isDirectory()) walk(path);
      else out.set(relative(dir, path), readFileSync(path));
    }
  };
  walk(dir);
  return out;
}

const scratch = mkdtempSync(join(tmpdir(), 'brindlex-archive-'));
const name = `brindlex-web-${version}`;
const served = join(scratch, 'served');
mkdirSync(served);
execFileSync('tar', ['-xzf', archive, '-C', served]);
report(readdirSync(served).join() === name, `the archive holds one folder, ${name}`, readdirSync(served).join(' '));
const site = join(served, name);
const held = files(site);
for (const file of ['index.html', 'brindlex.js', 'brindlex.wasm', 'brindlex-tools.js', 'brindlex-tools.wasm', 'README.txt',
                    'LICENSE.txt', 'LICENSE-adplug.txt', 'LICENSE-libdeflate.txt', 'LICENSE-libpng.txt', 'LICENSE-zlib.txt',
                    'data/brindlex.d00', 'data/brindlex.d01'])
  report(held.has(file), `the archive holds ${file}`);

const zip = archive.replace(/\.tar\.gz$/, '.zip');
if (existsSync(zip)) {
  const unzipped = join(scratch, 'zip');
  mkdirSync(unzipped);
  execFileSync('unzip', ['-q', zip, '-d', unzipped]);
  const other = files(join(unzipped, name));
  const same = other.size === held.size && [...held].every(([path, bytes]) => other.get(path)?.equals(bytes));
  report(same, 'the .zip holds the same files as the .tar.gz', `${other.size} and ${held.size} files`);
} else {
  report(false, `${zip} is there`);
}

// The oracle's data beside the page's folder: its records were made with them.
mkdirSync(join(served, 'oracle-data'));
for (const file of ['brindlex.d00', 'brindlex.d01']) copyFileSync(join(oracle, file), join(served, 'oracle-data', file));

const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', served],
                     { stdio: ['ignore', 'pipe', 'pipe'] });
const port = await new Promise((resolve, reject) => {
  let said = '';
  server.stdout.on('data', (chunk) => {
    said += chunk;
    const m = said.match(/port (\d+)/);
    if (m) resolve(Number(m[1]));
  });
  server.on('exit', (code) => reject(new Error(`python3 -m http.server ended with ${code}`)));
});
const base = `http://127.0.0.1:${port}/${name}/`;

const browser = await launchChromium();
const hex = (v) => v.toString(16).padStart(8, '0');
try {
  const wasm = await fetch(`${base}brindlex.wasm`);
  report(wasm.headers.get('content-type') === 'application/wasm', 'brindlex.wasm is served as application/wasm',
         wasm.headers.get('content-type'));
  // Esc at two moments, on the page's clock and on virtual time, with the data its records were made of.
  for (const run of [{ query: 'seed=4242&escape-at=40', file: 'frames-seed4242-esc40.txt' },
                     { query: 'seed=4242&escape-at=120&virtual', file: 'frames-seed4242-esc120.txt' }]) {
    const page = await browser.newPage();
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(e.message));
    const url = `${base}?check&fps=0&mute&data=../oracle-data&${run.query}`;
    await page.goto(url);
    await page.waitForFunction(() => window.brindlex.done, null, { timeout: 120000 });
    const result = await page.evaluate(() => ({
      frames: brindlex.frames, status: brindlex.status, version: document.getElementById('version').textContent,
    }));
    await page.close();
    const want = readFileSync(join(oracle, run.file), 'utf8').trim().split('\n');
    const got = result.frames.map(([n, s, p]) => `${n} ${hex(s)} ${hex(p)}`);
    const same = want.filter((line, i) => got[i] === line).length;
    report(same === want.length && got.length === want.length, `${url.slice(url.indexOf('/', 8))}: frame CRCs`,
           `${same} of ${want.length} equal, ${got.length} presents`);
    report(result.status === 0 && errors.length === 0, `${run.query}: status 0, no console errors`,
           `status ${result.status}` + (errors.length ? `, ${errors.join(' | ')}` : ''));
    report(result.version === version, 'the page names its version', result.version);
  }
  // And with the archive's own data, found beside the page.
  {
    const page = await browser.newPage();
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    await page.goto(`${base}?check&fps=0&mute&virtual&seed=1&escape-at=40`);
    await page.waitForFunction(() => window.brindlex.done, null, { timeout: 120000 });
    const result = await page.evaluate(() => ({
      presents: brindlex.frames.length, status: brindlex.status, text: document.getElementById('status').textContent,
    }));
    await page.close();
    report(result.status === 0 && errors.length === 0 && !result.text.includes('brindlex.d0') && result.presents > 40,
           'the archive\'s own data: the run ends with status 0, no file missing',
           `${result.presents} presents, "${result.text}"` + (errors.length ? `, ${errors.join(' | ')}` : ''));
  }
} catch (e) {
  report(false, 'the archive in the browser', e.message.split('\n')[0]);
} finally {
  await browser.close();
  server.kill();
  rmSync(scratch, { recursive: true, force: true });
}
finish();
