// The page's server on its own, no browser: what it answers, what it refuses, and that nothing a site
// holds can make it serve from outside, stall or fill its memory.
//   node --test web/test/serve-test.mjs
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { execFileSync } from 'node:child_process';
import {
  closeSync, constants, copyFileSync, mkdirSync, mkdtempSync, openSync, realpathSync, renameSync, rmSync, symlinkSync,
  writeFileSync,
} from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { inside, startServer } from '../serve.mjs';

const serverFile = join(dirname(fileURLToPath(import.meta.url)), '..', 'serve.mjs');
const scratch = mkdtempSync(join(tmpdir(), 'brindlex-serve-'));
const site = join(scratch, 'site');
const outside = join(scratch, 'outside');
// Beside the site, under a name the site's is the start of.
const sibling = join(scratch, 'site-other');
const fifos = [0, 1, 2, 3].map((i) => join(site, `fifo${i}.js`));
let server;
let base;

// Any request that does not come back ends the test with a failure instead of hanging it.
function fetchRaw(path, method = 'GET', at = base) {
  return new Promise((resolve, reject) => {
    const r = request(`${at}${path}`, { method, signal: AbortSignal.timeout(20000) }, (response) => {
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
  mkdirSync(sibling);
  writeFileSync(join(sibling, 'secret.txt'), 'not for the site\n');
  symlinkSync(sibling, join(site, 'sibling'));
  symlinkSync(join(sibling, 'secret.txt'), join(site, 'sibling.txt'));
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
  for (const fifo of fifos) execFileSync('mkfifo', [fifo]);
  server = await startServer(site);
  base = `http://127.0.0.1:${server.address().port}`;
});

// A server that opened a FIFO for reading would wait in the open for ever, and the test process with it,
// past every time-out of its own: a writer that comes and goes lets such an open end, so that the test
// fails in its own time.
function releaseFifos() {
  for (const fifo of fifos) {
    try {
      closeSync(openSync(fifo, constants.O_WRONLY | constants.O_NONBLOCK));
    } catch {
      // No reader waits on it: as it should be.
    }
  }
}

after(() => {
  releaseFifos();
  server?.closeAllConnections();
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
  for (const path of ['/out-folder/secret.txt', '/out-file.txt', '/sibling/secret.txt', '/sibling.txt',
                      '/etc/passwd', '/etc/hostname', '/zero.wasm',
                      '/../outside/secret.txt', '/%2e%2e/outside/secret.txt', '/..%2foutside%2fsecret.txt',
                      '/index.html%00.txt']) {
    const r = await fetchRaw(path);
    assert.equal(r.status, 404, path);
    assert.doesNotMatch(r.body.toString(), /not for the site|root:/, path);
  }
});

test('inside the root is the root and what lies under it, never a name the root is the start of', () => {
  const cases = [
    ['/x/site', '/x/site', true],
    ['/x/site', '/x/site/a.txt', true],
    ['/x/site', '/x/site/a/b.txt', true],
    ['/x/site', '/x/site-other', false],
    ['/x/site', '/x/site-other/a.txt', false],
    ['/x/site', '/x/sitea.txt', false],
    ['/x/site', '/x/sit', false],
    ['/x/site', '/x', false],
    ['/x/site', '/y/site/a.txt', false],
    ['/', '/', true],
    ['/', '/etc/passwd', true],
  ];
  for (const [root, path, expected] of cases) assert.equal(inside(root, path), expected, `${path} in ${root}`);
});

test('FIFOs are refused at once, four together, and the server goes on answering', async () => {
  try {
    const answers = await Promise.all(fifos.map((_, i) => fetchRaw(`/fifo${i}.js`)));
    for (const r of answers) assert.equal(r.status, 404);
    assert.equal((await fetchRaw('/LICENSE.txt')).status, 200);
  } finally {
    releaseFifos();
  }
});

// The race made certain: between the check of a path and its open, a folder on the way is swapped.
test('a folder swapped for a link between the check and the open is judged by what was opened', async () => {
  const cases = [
    ['a link out of the site', outside, 404],
    ['a link to the folder beside the site', sibling, 404],
    ['a link to another folder of the site', join(site, 'data'), 200],
    ['nothing swapped', null, 200],
  ];
  const swapped = join(site, 'swapped');
  mkdirSync(swapped);
  writeFileSync(join(swapped, 'secret.txt'), 'of the site\n');
  writeFileSync(join(site, 'data', 'secret.txt'), 'of the site too\n');
  let target = null;
  const racing = await startServer(site, {}, 0, {
    beforeOpen: (path) => {
      if (target === null || path !== join(realpathSync(site), 'swapped', 'secret.txt')) return;
      renameSync(swapped, `${swapped}-away`);
      symlinkSync(target, swapped);
    },
  });
  try {
    for (const [what, to, status] of cases) {
      target = to;
      const r = await fetchRaw('/swapped/secret.txt', 'GET', `http://127.0.0.1:${racing.address().port}`);
      assert.equal(r.status, status, what);
      assert.doesNotMatch(r.body.toString(), /not for the site/, what);
      if (status === 200) assert.match(r.body.toString(), /of the site/, what);
      if (to !== null) {
        rmSync(swapped);
        renameSync(`${swapped}-away`, swapped);
      }
    }
  } finally {
    racing.close();
  }
});

// The promise's value, or a failure naming what did not come within its own time; never a hang.
function within(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: not within ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// A raw connection to a server, and the moment the server closes it.
function connectRaw(at, text) {
  const socket = connect(at.address().port, '127.0.0.1');
  socket.on('error', () => {});
  socket.ended = new Promise((resolve) => socket.on('close', resolve));
  if (text !== undefined) socket.write(text);
  return socket;
}

// The first n connections a server takes, each as the server closes it (a client that reads nothing
// would not see the close).
function serverCloses(at, n) {
  const closes = [];
  return new Promise((resolve) => {
    at.on('connection', (socket) => {
      closes.push(new Promise((closed) => socket.on('close', closed)));
      if (closes.length === n) resolve(Promise.all(closes));
    });
  });
}

test('a client that sends nothing, stops part way or reads nothing is let go', async () => {
  writeFileSync(join(site, 'data', 'large.bin'), Buffer.alloc(64 << 20));
  const strict = await startServer(site, {}, 0, { idleMs: 200 });
  const closes = serverCloses(strict, 3);
  const clients = [
    connectRaw(strict),
    connectRaw(strict, 'GET /LICENSE.txt HTTP/1.1\r\nHost: x\r\n'),
    connectRaw(strict, 'GET /data/large.bin HTTP/1.1\r\nHost: x\r\n\r\n'),
  ];
  clients[2].pause();
  try {
    // Each ends by the server's doing.
    await within(closes, 10000, 'an idle, a part-way and a reading-nothing client let go');
    assert.equal((await fetchRaw('/LICENSE.txt', 'GET', `http://127.0.0.1:${strict.address().port}`)).status, 200);
  } finally {
    for (const client of clients) client.destroy();
    strict.closeAllConnections();
    strict.close();
    rmSync(join(site, 'data', 'large.bin'));
  }
});

test('past its cap on connections a new one is closed at once, and the ones it holds are not', async () => {
  const capped = await startServer(site, {}, 0, { maxConnections: 2 });
  let taken = 0;
  const both = new Promise((resolve) => capped.on('connection', () => ++taken === 2 && resolve()));
  const held = [connectRaw(capped), connectRaw(capped)];
  let third;
  try {
    // The server has taken both before the third comes.
    await within(both, 10000, 'two connections taken');
    third = connectRaw(capped);
    await within(third.ended, 10000, 'the third connection closed');
    for (const socket of held) assert.equal(socket.destroyed, false);
  } finally {
    for (const socket of [...held, third]) socket?.destroy();
    capped.closeAllConnections();
    capped.close();
  }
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
