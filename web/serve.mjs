// A static file server for the web folder on 127.0.0.1: what any static host does, and no more.
// Extra folders can be mounted under a prefix: --mount /oracle=tests/fixtures/oracle.
//
// Only GET and HEAD, and only regular files whose real path lies inside the real root: a link out of the
// site (to /etc, to /dev/zero) is not followed, and a FIFO or a device is never opened for reading, so
// nothing can stall the server or fill its memory. What was opened is judged, not only the path checked
// before, so a folder swapped for a link in between leads nowhere. Files are streamed, not read whole,
// and a client holds a connection only while it is busy, and only so many at once.
import { constants, createReadStream, realpathSync } from 'node:fs';
import { lstat, open, readlink, realpath } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { pipeline } from 'node:stream';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.txt': 'text/plain; charset=utf-8', '.json': 'application/json; charset=utf-8',
  '.wasm': 'application/wasm', '.png': 'image/png', '.svg': 'image/svg+xml',
};

// The request's path inside one of the roots, or null; the file system has not been asked yet.
function locate(roots, urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  if (path.includes('\0')) return null;
  for (const [prefix, root] of roots) {
    if (!(path === prefix || path.startsWith(prefix === '/' ? '/' : prefix + '/'))) continue;
    const rest = normalize(path.slice(prefix === '/' ? 0 : prefix.length));
    const full = resolve(root, '.' + rest);
    return inside(root, full) ? { root, full } : null;
  }
  return null;
}

export const inside = (root, path) => path === root || path.startsWith(root.endsWith(sep) ? root : root + sep);

// The path was checked and then opened again, so a folder on the way may have become a link since. The
// file opened must be where the kernel says it is inside the root, and the very file the checked path
// names now.
async function openedInside(handle, info, root, checked) {
  let where = null;
  try {
    where = await readlink(`/proc/self/fd/${handle.fd}`);
  } catch {
    // No /proc: the device and inode alone judge it.
  }
  if (where !== null && !inside(root, where)) return false;
  try {
    const now = await lstat(checked);
    return now.dev === info.dev && now.ino === info.ino;
  } catch {
    return false;
  }
}

// An open handle on the regular file a request names (a folder's index.html), or null. The handle is
// opened without blocking, so a FIFO cannot hold it, and judged by what it is once open. beforeOpen is
// a test's seam between the check and the open.
async function openFile(found, beforeOpen) {
  let path = found.full;
  for (let depth = 0; depth < 2; depth++) {
    let real;
    try {
      real = await realpath(path);
    } catch {
      return null;
    }
    if (!inside(found.root, real)) return null;
    if (beforeOpen) await beforeOpen(real);
    let handle;
    try {
      handle = await open(real, constants.O_RDONLY | constants.O_NONBLOCK | constants.O_NOFOLLOW);
    } catch {
      return null;
    }
    const info = await handle.stat();
    if (!(await openedInside(handle, info, found.root, real))) {
      await handle.close();
      return null;
    }
    if (info.isFile()) return { handle, size: info.size, type: types[extname(real)] || 'application/octet-stream' };
    await handle.close();
    if (!info.isDirectory()) return null;
    path = join(real, 'index.html');
  }
  return null;
}

function answer(response, status, headers, text) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', ...headers });
  response.end(text);
}

// A connection idle (nothing read nor written) for idleMs is closed, as is one whose request is not whole
// by then; past maxConnections a new one is closed at once.
export async function startServer(root, mounts = {}, port = 0, { idleMs = 30000, maxConnections = 64, beforeOpen } = {}) {
  // Judged by their real paths, as every file is.
  const roots = Object.entries(mounts).map(([p, d]) => [p.replace(/\/+$/, ''), realpathSync(resolve(d))]);
  roots.sort((a, b) => b[0].length - a[0].length);
  roots.push(['/', realpathSync(resolve(root))]);
  const limits = { headersTimeout: idleMs, requestTimeout: idleMs, connectionsCheckingInterval: Math.min(idleMs, 30000) };
  const server = createServer(limits, async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      answer(response, 405, { Allow: 'GET, HEAD' }, 'only GET and HEAD\n');
      return;
    }
    const found = locate(roots, request.url);
    const file = found && (await openFile(found, beforeOpen));
    if (!file) {
      answer(response, 404, {}, 'not found\n');
      return;
    }
    response.writeHead(200, { 'Content-Type': file.type, 'Content-Length': file.size, 'Cache-Control': 'no-cache' });
    if (request.method === 'HEAD') {
      await file.handle.close();
      response.end();
      return;
    }
    // No more than the size the file had when it was opened, however it grows meanwhile.
    const stream = createReadStream(null, { fd: file.handle, start: 0, end: Math.max(0, file.size - 1) });
    if (file.size === 0) {
      stream.destroy();
      response.end();
      return;
    }
    // A client that goes away takes the stream, and the file, with it.
    pipeline(stream, response, () => {});
  });
  server.maxConnections = maxConnections;
  server.keepAliveTimeout = Math.min(idleMs, 5000);
  server.setTimeout(idleMs);
  return new Promise((resolveStart, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolveStart(server));
  });
}

// node web/serve.mjs DIR [PORT]: serves DIR until stopped. Run by any path to this file: one with a space,
// or through a link.
const run = (() => {
  try {
    return process.argv[1] && realpathSync(process.argv[1]) === realpathSync(fileURLToPath(import.meta.url));
  } catch {
    return false;
  }
})();
if (run) {
  const [dir, port = '8080'] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node web/serve.mjs DIR [PORT]');
    process.exit(2);
  }
  startServer(dir, {}, Number(port)).then((server) => {
    console.log(`brindlex: serving ${resolve(dir)} on http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
  }, (e) => {
    console.error(`brindlex: cannot serve ${dir} on 127.0.0.1:${port}: ${e.message}`);
    process.exit(1);
  });
}
