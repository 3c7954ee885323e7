// The page's server on its own, no browser: what it answers, what it refuses, and that nothing a site
// holds can make it serve from outside, stall or fill its memory.
//   node --test web/test/serve-test.mjs
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startServer } from '../serve.mjs';

const serverFile = join(dirname(fileURLToPath(import.meta.url)), '..', 'serve.mjs');
const scratch = mkdtempSync(join(tmpdir(), 'brindlex-serve-'));
const site = join(scratch, 'site');
const outside = join(scratch, 'outside');
let server;
let base;

// Any request that does not come back ends the test with a failure instead of hanging it.
function fetchRaw(path, method = 'GET') {
  return new Promise((resolve, reject) => {
    const r = request(`${base}${path}`, { method, signal: AbortSignal.timeout(20000) }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
      response.on('error', reject);
    });
    r.on('error', reject);
    r.end();
  });
}

before(async () => {
  mkdirSync(join(site, 'data'), { recursive: true });
  mkdirSync(outside);
  writeFileSync(join(site, 'index.html'), '<!doctype html><title>x</title>\n');
  writeFileSync(join(site, 'LICENSE.txt'), 'GNU GENERAL PUBLIC LICENSE\n');
  writeFileSync(join(site, 'page.js'), 'export {};\n');
  writeFileSync(join(site, 'data', 'brindlex.d01'), Buffer.alloc(3619, 7));
  writeFileSync(join(outside, 'secret.txt'), 'not for the site\n');
  // Links that stay inside the site are served; links out of it are not.
  symlinkSync('LICENSE.txt', join(site, 'licence-link.txt'));
  symlinkSync(outside, join(site, 'out-folder'));
  symlinkSync(join(outside, 'secret.txt'), join(site, 'out-file.txt'));
  symlinkSync('/etc', join(site, 'etc'));
  symlinkSync('/dev/zero', join(site, 'zero.wasm'));
  for (let i = 0; i < 4; i++) execFileSync('mkfifo', [join(site, `fifo${i}.js`)]);
  server = await startServer(site);
  base = `http://127.0.0.1:${server.address().port}`;
});

after(() => {
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

test('files are served with their type, text as UTF-8 plain text', async () => {
  const cases = [
    ['/', 200, 'text/html; charset=utf-8'],
    ['/index.html', 200, 'text/html; charset=utf-8'],
    ['/LICENSE.txt', 200, 'text/plain; charset=utf-8'],
    ['/page.js', 200, 'text/javascript; charset=utf-8'],
    ['/data/brindlex.d01', 200, 'application/octet-stream'],
    ['/licence-link.txt', 200, 'text/plain; charset=utf-8'],
    ['/nosuch.html', 404, 'text/plain; charset=utf-8'],
  ];
  for (const [path, status, type] of cases) {
    const r = await fetchRaw(path);
    assert.equal(r.status, status, path);
    assert.equal(r.headers['content-type'], type, path);
  }
  const d01 = await fetchRaw('/data/brindlex.d01');
  assert.equal(d01.body.length, 3619);
  assert.equal(d01.headers['content-length'], '3619');
});

test('only GET and HEAD are answered; anything else is 405 with Allow', async () => {
  const head = await fetchRaw('/LICENSE.txt', 'HEAD');
  assert.equal(head.status, 200);
  assert.equal(head.body.length, 0);
  assert.equal(head.headers['content-length'], String('GNU GENERAL PUBLIC LICENSE\n'.length));
  for (const method of ['POST', 'PUT', 'DELETE', 'PATCH', 'OPTIONS']) {
    const r = await fetchRaw('/LICENSE.txt', method);
    assert.equal(r.status, 405, method);
    assert.equal(r.headers.allow, 'GET, HEAD', method);
  }
});

test('nothing outside the site is served, by a link or by dots', async () => {
  for (const path of ['/out-folder/secret.txt', '/out-file.txt', '/etc/passwd', '/etc/hostname', '/zero.wasm',
                      '/../outside/secret.txt', '/%2e%2e/outside/secret.txt', '/..%2foutside%2fsecret.txt',
                      '/index.html%00.txt']) {
    const r = await fetchRaw(path);
    assert.equal(r.status, 404, path);
    assert.doesNotMatch(r.body.toString(), /not for the site|root:/, path);
  }
});

test('FIFOs are refused at once, four together, and the server goes on answering', async () => {
  const fifos = await Promise.all([0, 1, 2, 3].map((i) => fetchRaw(`/fifo${i}.js`)));
  for (const r of fifos) assert.equal(r.status, 404);
  assert.equal((await fetchRaw('/LICENSE.txt')).status, 200);
});

// The command line, from a folder whose name has a space and through a link to the file: it starts,
// says where, and serves.
test('the server starts from any path to its file', async () => {
  const spaced = join(scratch, 'with space');
  mkdirSync(spaced);
  copyFileSync(serverFile, join(spaced, 'serve.mjs'));
  symlinkSync(join(spaced, 'serve.mjs'), join(scratch, 'link.mjs'));
  for (const script of [join(spaced, 'serve.mjs'), join(scratch, 'link.mjs')]) {
    const child = spawn(process.execPath, [script, site, '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
    const line = await new Promise((resolve) => {
      let out = '';
      child.stdout.on('data', (c) => {
        out += c;
        if (out.includes('\n')) resolve(out);
      });
      child.on('exit', (code) => resolve(`exited with ${code}: ${out}`));
    });
    const port = /127\.0\.0\.1:(\d+)\//.exec(line)?.[1];
    assert.ok(port, `${script}: ${line}`);
    const saved = base;
    base = `http://127.0.0.1:${port}`;
    try {
      assert.equal((await fetchRaw('/LICENSE.txt')).status, 200, script);
    } finally {
      base = saved;
      child.kill();
    }
  }
});
