// The page's parts that need no browser: the address's terms, the sample queue, the views' pictures
// and the tracker's row heard, and the data files' fetch, the last against a local server that answers as badly as a server can.
//   node --test web/test/page-parts-test.mjs
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { commandLine, momentLink, pageTerms, refusedRuns } from '../page/address.js';
import { fetchAtMost, parseDataFiles } from '../page/data-files.js';
import { SampleQueue } from '../page/sample-queue.js';
import { keyOfView, rgbaOf, splitHeard } from '../page/views.js';

describe('the address', () => {
  test('the command line: every hook but data, a value-less one bare unless its value is the point', () => {
    const cases = [
      ['', []],
      ['?seed=1&virtual', ['seed=1', 'virtual']],
      ['?data=elsewhere&mute', ['mute']],
      ['?mute&data=', ['mute']],
      // Empty, these reach the program, which refuses them by name.
      ['?seed=&fps=&escape-at=&t=&volume=', ['seed=', 'fps=', 'escape-at=', 't=', 'volume=']],
      ['?check=', ['check']],
      ['?check=1', ['check=1']],
      ['?t=2.5&seed=3&t=4', ['t=2.5', 'seed=3', 't=4']],
      ['?fps=35&unknown', ['fps=35', 'unknown']],
    ];
    for (const [search, args] of cases) assert.deepEqual(commandLine(pageTerms(search).params), args, search);
  });

  test("the page's own terms", () => {
    const cases = [
      ['', { virtualTime: false, mute: false, check: false, dataDir: 'data' }],
      ['?virtual', { virtualTime: true, mute: true, check: false, dataDir: 'data' }],
      ['?mute', { virtualTime: false, mute: true, check: false, dataDir: 'data' }],
      ['?check&data=oracle', { virtualTime: false, mute: false, check: true, dataDir: 'oracle' }],
      ['?data=files//', { virtualTime: false, mute: false, check: false, dataDir: 'files' }],
      ['?data=/', { virtualTime: false, mute: false, check: false, dataDir: '' }],
      ['?data=', { virtualTime: false, mute: false, check: false, dataDir: 'data' }],
    ];
    for (const [search, want] of cases) {
      const { params, ...terms } = pageTerms(search);
      assert.deepEqual(terms, want, search);
    }
  });

  test("a moment's link: the demo's terms over the address's, no checks", () => {
    const page = 'http://127.0.0.1:8080/';
    const cases = [
      [`${page}?check`, 'seed=1&t=27.914', `${page}?seed=1&t=27.914`],
      [`${page}`, 'seed=44999&escape-at=300&t=7.014', `${page}?seed=44999&escape-at=300&t=7.014`],
      [`${page}`, 'seed=1&t=0', `${page}?seed=1&t=0`],
      // The address's own hooks stay; its old moment and seed give way to the demo's.
      [`${page}?seed=7&fps=35&t=3&mute`, 'seed=7&fps=35&t=12.345', `${page}?seed=7&fps=35&t=12.345&mute=`],
      [`${page}?data=oracle&check&escape-at=40`, 'seed=0&escape-at=40&t=0.5', `${page}?data=oracle&escape-at=40&seed=0&t=0.5`],
      [`${page}?t=9&seed=2`, 'seed=3&t=1', `${page}?t=1&seed=3`],
    ];
    for (const [href, terms, want] of cases) assert.equal(momentLink(href, terms), want, `${href} with ${terms}`);
  });
});

describe('a refused address', () => {
  const past = (end) => `brindlex: ?t=500 is past the end of the run (${end} s)`;
  test('offers the run without the refused hook, the others as they were written', () => {
    const cases = [
      ['http://h/?mute&seed=oops', 'brindlex: ?seed=oops is not a number from 0 to 4294967295',
       [['Play without ?seed=oops', 'http://h/?mute']]],
      // Only the refused one of two goes; an empty hook is named with its "=".
      ['http://h/p/?seed=5&seed=-1&data=a%20b', 'brindlex: ?seed=-1 is not a number', [['Play without ?seed=-1', 'http://h/p/?seed=5&data=a+b']]],
      ['http://h/?escape-at=&virtual', 'brindlex: ?escape-at= is not a frame number', [['Play without ?escape-at=', 'http://h/?virtual']]],
      ['http://h/?t=abc', 'brindlex: ?t=abc is not a number of seconds (such as 20 or 20.5)', [['Play from the start', 'http://h/']]],
      // From the last moment: two presents short of the end, at the address's frame rate (70 unpaced).
      ['http://h/?t=500', past('61.912'), [['Play from the start', 'http://h/'], ['Play from the last moment (?t=61.885)', 'http://h/?t=61.885']]],
      ['http://h/?fps=0&t=500', past('61.912'), [['Play from the start', 'http://h/?fps=0'],
                                                 ['Play from the last moment (?t=61.885)', 'http://h/?fps=0&t=61.885']]],
      ['http://h/?t=500&fps=1', past('61.912'), [['Play from the start', 'http://h/?fps=1'], ['Play from the last moment (?t=60)', 'http://h/?fps=1&t=60']]],
      ['http://h/?t=500&fps=1', past('62'), [['Play from the start', 'http://h/?fps=1'], ['Play from the last moment (?t=60)', 'http://h/?fps=1&t=60']]],
      ['http://h/?t=500&fps=1', past('62.001'), [['Play from the start', 'http://h/?fps=1'], ['Play from the last moment (?t=61)', 'http://h/?fps=1&t=61']]],
    ];
    for (const [href, refusal, offers] of cases)
      assert.deepEqual(refusedRuns(href, refusal).offers.map(({ label, href: to }) => [label, to]), offers, href);
  });
  test('says what to change', () => {
    assert.equal(refusedRuns('http://h/?t=500', past('61.912')).hint,
                 'Give ?t= a moment before 61.912 s, or play the run from the start or from its last moment.');
    assert.equal(refusedRuns('http://h/?fps=99999', 'brindlex: ?fps=99999 is not a number from 0 to 1000').hint,
                 'Change ?fps=99999 in the address, or play the run without it.');
  });
  test('a refusal that names no hook of the address offers nothing', () => {
    for (const [href, refusal] of [['http://h/?seed=1', 'brindlex: stopped'], ['http://h/?seed=1', 'brindlex: ?seed=2 is not a number'],
                                   ['http://h/?seed=1', 'brindlex: ?fps=1 is not a number']])
      assert.equal(refusedRuns(href, refusal), null, refusal);
  });
});

describe('the sample queue', () => {
  const tenths = (n, from = 1) => Float32Array.from({ length: n }, (_, i) => (from + i) / 10);
  const rounded = (values) => [...values].map((v) => Math.round(v * 1000) / 1000);
  const take = (queue, n) => Array.from({ length: n }, () => queue.next());

  // Each sample is played between the one before it and the next, so the queue holds one in hand.
  test('at the same rate, samples come out in order two samples late, the next one taken ahead', () => {
    const queue = new SampleQueue(10, 10, 2);
    queue.push(tenths(3));
    queue.push(tenths(3, 4));
    const out = new Float32Array(7);
    assert.equal(queue.pull(out), true);
    assert.deepEqual(rounded(out), [0, 0, 0.1, 0.2, 0.3, 0.4, 0.5]);
    const last = new Float32Array(1);
    assert.equal(queue.pull(last), false);  // 0.6 plays, with nothing after it
    assert.deepEqual(rounded(last), [0.6]);
  });

  test('at twice the rate, each sample and the halfway point to the next', () => {
    const queue = new SampleQueue(10, 20, 2);
    queue.push(Float32Array.from([0.2, 0.4, 0.6, 0.8]));
    const out = new Float32Array(8);
    queue.pull(out);
    assert.deepEqual(rounded(out), [0, 0, 0, 0.1, 0.2, 0.3, 0.4, 0.5]);
  });

  test('an underrun counts only once the queue has been fed, and the pull says so', () => {
    const queue = new SampleQueue(10, 10, 2);
    assert.equal(queue.pull(new Float32Array(4)), false);
    assert.equal(queue.stats().underruns, 0);
    queue.push(tenths(4));
    assert.equal(queue.pull(new Float32Array(4)), true);
    assert.equal(queue.stats().underruns, 0);
    assert.equal(queue.pull(new Float32Array(1)), false);
    assert.equal(queue.stats().underruns, 1);
  });

  // Most queued: three leads and a tenth of a second (here 3 x 2 + 1 = 7 samples).
  test('a queue behind by more than it may hold drops its oldest blocks, never the last', () => {
    const cases = [
      { blocks: [4, 3], dropped: 0, queued: 7 },  // exactly the most: kept
      { blocks: [4, 4], dropped: 4, queued: 4 },  // one past: the first block goes
      { blocks: [3, 3, 3, 3], dropped: 6, queued: 6 },
      { blocks: [20], dropped: 0, queued: 20 },  // a block alone stays, however long
      { blocks: [1, 1, 1, 1, 1, 1, 1, 1], dropped: 1, queued: 7 },
    ];
    for (const { blocks, dropped, queued } of cases) {
      const queue = new SampleQueue(10, 10, 2);
      blocks.forEach((n, i) => queue.push(tenths(n, 10 * i)));
      const stats = queue.stats();
      assert.deepEqual([stats.dropped, stats.queued], [dropped, queued], blocks.join(' '));
    }
  });

  test("a drop takes what is left of a block the device has started", () => {
    const queue = new SampleQueue(10, 10, 2);
    queue.push(tenths(4));
    take(queue, 1);
    queue.push(tenths(4, 5));  // 3 + 4 queued: no drop
    assert.equal(queue.stats().dropped, 0);
    queue.push(tenths(1, 9));  // 8: the rest of the first block goes
    const stats = queue.stats();
    assert.deepEqual([stats.dropped, stats.queued], [3, 5]);
    assert.deepEqual(rounded(take(queue, 2)), [0.5, 0.6]);
  });

  test('a flush keeps the next samples, fading out to the one before silence, wherever the queue stood', () => {
    const ones = (n) => new Float32Array(n).fill(1);
    const cases = [
      { blocks: [4, 4], consumed: 0, keep: 4, kept: [1, 0.75, 0.5, 0.25] },
      { blocks: [2, 2], consumed: 1, keep: 2, kept: [1, 0.5] },  // across blocks, from inside the first
      { blocks: [2], consumed: 0, keep: 4, kept: [1, 0.5] },  // less queued than asked: all of it
      { blocks: [3], consumed: 3, keep: 4, kept: [] },
      { blocks: [3], consumed: 0, keep: 0, kept: [] },
    ];
    for (const { blocks, consumed, keep, kept } of cases) {
      const queue = new SampleQueue(10, 10, 2);
      for (const n of blocks) queue.push(ones(n));
      take(queue, consumed);
      queue.flush(keep);
      const name = `${blocks.join(' ')}, ${consumed} played, keep ${keep}`;
      assert.equal(queue.queued, kept.length, name);
      assert.deepEqual(rounded(take(queue, kept.length + 1)), [...kept, 0], name);
    }
  });

  test('the level is of what was played since the last call', () => {
    const queue = new SampleQueue(10, 10, 2);
    queue.push(Float32Array.from([0.5, -0.5, 0.5, -0.5]));
    queue.pull(new Float32Array(6));  // two zeros, then four of 0.5 in size
    let stats = queue.stats();
    assert.ok(Math.abs(stats.rms - Math.sqrt(1 / 6)) < 1e-9, String(stats.rms));
    assert.equal(stats.peak, 0.5);
    queue.pull(new Float32Array(2));  // silence
    stats = queue.stats();
    assert.deepEqual([stats.rms, stats.peak], [0, 0]);
  });
});

describe('the data files', () => {
  test("the program's list: a name and the bytes it reads a line", () => {
    assert.deepEqual(parseDataFiles('brindlex.d00 64000\nbrindlex.d01 3619\n'),
                     [{ name: 'brindlex.d00', bytes: 64000 }, { name: 'brindlex.d01', bytes: 3619 }]);
    assert.deepEqual(parseDataFiles(''), []);
  });

  // Each path a way of answering; none may keep the page waiting past its time or fill its memory.
  let server;
  let base;
  const held = new Set();
  const answers = {
    '/exact': (res) => res.end(Buffer.alloc(100, 1)),
    '/longer': (res) => res.end(Buffer.alloc(101, 2)),
    '/shorter': (res) => res.end(Buffer.alloc(99, 3)),
    '/empty': (res) => res.end(),
    '/missing': (res) => { res.writeHead(404); res.end('no'); },
    '/silent': () => {},  // never a header
    '/drip': (res) => {
      res.writeHead(200);
      const timer = setInterval(() => res.write(Buffer.alloc(1, 4)), 50);
      res.on('close', () => clearInterval(timer));
    },
    '/endless': (res) => {
      res.writeHead(200, { 'Content-Length': String(600 * 1024 * 1024) });
      const chunk = Buffer.alloc(64 * 1024, 5);
      const more = () => { while (res.write(chunk)); };
      res.on('drain', more);
      more();
    },
    '/then-quiet': (res) => { res.writeHead(200); res.write(Buffer.alloc(100, 6)); },
    '/cut': (res) => { res.writeHead(200, { 'Content-Length': '100' }); res.write(Buffer.alloc(10, 7), () => res.destroy()); },
  };

  before(async () => {
    server = createServer((req, res) => {
      held.add(res);
      res.on('close', () => held.delete(res));
      answers[req.url](res);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `http://127.0.0.1:${server.address().port}`;
  });

  after(() => {
    for (const res of held) res.destroy();
    server.closeAllConnections();
    server.close();
  });

  const seconds = 0.5;
  const cases = [
    ['/exact', { length: 100, longer: false }],
    ['/longer', { length: 100, longer: true }],
    ['/shorter', { length: 99, longer: false }],
    ['/empty', { length: 0, longer: false }],
    ['/endless', { length: 100, longer: true }],
    ['/then-quiet', { length: 100, longer: false }],  // all the program reads came: that is the file
    ['/missing', { reason: /^404 Not Found$/ }],
    ['/silent', { reason: new RegExp(`^no answer in ${seconds} s$`) }],
    ['/drip', { reason: new RegExp(`^only \\d+ of 100 bytes in ${seconds} s$`) }],
    ['/cut', { reason: / after 10 bytes$/ }],
  ];
  for (const [path, want] of cases) {
    test(`at most 100 bytes of ${path}, in ${seconds} s`, { timeout: 10000 }, async () => {
      const started = Date.now();
      const got = await fetchAtMost(`${base}${path}`, 100, { seconds });
      if (want.reason) {
        assert.equal(got.bytes, undefined, JSON.stringify(got));
        assert.match(got.reason, want.reason);
      } else {
        assert.equal(got.reason, undefined, got.reason);
        assert.equal(got.bytes.length, want.length);
        assert.equal(got.longer, want.longer);
      }
      // The time allowed is the bound, whatever the server does (reported, never asserted tight).
      assert.ok(Date.now() - started < seconds * 1000 + 5000, `${Date.now() - started} ms`);
    });
  }
});

describe('the views', () => {
  test("a picture's RGB becomes opaque RGBA, pixel for pixel", () => {
    const cases = [
      [[], 0, 0, []],
      [[1, 2, 3], 1, 1, [1, 2, 3, 255]],
      [[0, 0, 0, 255, 255, 255], 2, 1, [0, 0, 0, 255, 255, 255, 255, 255]],
      [[9, 8, 7, 6, 5, 4], 1, 2, [9, 8, 7, 255, 6, 5, 4, 255]],
    ];
    for (const [rgb, w, h, want] of cases) assert.deepEqual([...rgbaOf(Uint8Array.from(rgb), w, h)], want, `${w} x ${h}`);
  });

  test("the tracker's row heard: the text before it, the row, the text after", () => {
    const head = '    ch1\n';
    const cases = [
      [`${head}  000 C-4\n> 001 D-4\n  002 ---\n`, [`${head}  000 C-4\n`, '> 001 D-4\n', '  002 ---\n']],
      // The first row, the last, and the last without its newline.
      ['> 000 C-4\n  001 D-4\n', ['', '> 000 C-4\n', '  001 D-4\n']],
      [`${head}  000 C-4\n> 001 D-4\n`, [`${head}  000 C-4\n`, '> 001 D-4\n', '']],
      [`${head}> 000 C-4`, [head, '> 000 C-4', '']],
      // None heard yet; a '>' inside a row is no mark.
      [`${head}  000 C-4\n  001 D-4\n`, [`${head}  000 C-4\n  001 D-4\n`, '', '']],
      ['  000 C->4\n', ['  000 C->4\n', '', '']],
      ['', ['', '', '']],
    ];
    for (const [text, want] of cases) {
      assert.deepEqual(splitHeard(text), want, JSON.stringify(text));
      assert.equal(splitHeard(text).join(''), text);
    }
  });

  test("a view's key is its place in the program's list, from 1", () => {
    const names = ['palette', 'texture', 'depth', 'mesh', 'chip', 'tracker'];
    assert.deepEqual(names.map((name) => keyOfView(names, name)), ['1', '2', '3', '4', '5', '6']);
  });
});
