// A static file server for the web folder on 127.0.0.1: what any static host does, and no more.
// Extra folders can be mounted under a prefix: --mount /oracle=tests/fixtures/oracle.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.png': 'image/png', '.css': 'text/css; charset=utf-8',
};

// Resolves a request path inside one of the roots, never outside it.
function locate(roots, urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  for (const [prefix, root] of roots) {
    if (!(path === prefix || path.startsWith(prefix === '/' ? '/' : prefix + '/'))) continue;
    const rest = normalize(path.slice(prefix === '/' ? 0 : prefix.length));
    const full = resolve(root, '.' + rest);
    if (full !== root && !full.startsWith(root + sep)) return null;
    return full;
  }
  return null;
}

export function startServer(root, mounts = {}, port = 0) {
  const roots = Object.entries(mounts).map(([p, d]) => [p.replace(/\/+$/, ''), resolve(d)]);
  roots.sort((a, b) => b[0].length - a[0].length);
  roots.push(['/', resolve(root)]);
  const server = createServer(async (request, response) => {
    let file = locate(roots, request.url);
    try {
      if (!file) throw new Error('outside');
      if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache' });
      response.end(body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found\n');
    }
  });
  return new Promise((resolveStart, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolveStart(server));
  });
}

// node web/serve.mjs DIR [PORT]: serves DIR until stopped.
if (import.meta.url === `file://${process.argv[1]}`) {
  const [dir, port = '8080'] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node web/serve.mjs DIR [PORT]');
    process.exit(2);
  }
  startServer(dir, {}, Number(port)).then((server) => {
    console.log(`brindlex: serving ${resolve(dir)} on http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
  }, (e) => {
    console.error(`brindlex: cannot serve on 127.0.0.1:${port}: ${e.message}`);
    process.exit(1);
  });
}
