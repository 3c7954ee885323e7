// The browser build in a real browser: Debian's chromium, headless, driven by playwright-core, each
// check a test of node:test.
//   node browser-test.mjs --site DIR --oracle DIR [--brindlex BIN] [--makepicture BIN] [--songtool BIN]
//                         [--screenshot PNG] [--help-screenshot PNG]
// Frame CRCs against the independent model's records (from the start and from moments ?t= names),
// chip writes and the sound's SHA-256 against the native binary's records, a screenshot of the main
// scene, sound after a start click, the viewer's keys, screenshots equal to the record's frames,
// seeking by key and by the timeline, bad input, data servers that fail, the page's size, and a
// picture and a score of one's own given to the page, against the tools' files and a record of them.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { deflateSync, gzipSync, inflateSync } from 'node:zlib';
import { fetchSeconds } from '../page/data-files.js';
import { startServer } from '../serve.mjs';
import { launchChromium } from './chromium.mjs';

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const site = option('--site');
const oracle = option('--oracle');
const brindlex = option('--brindlex');
const makepicture = option('--makepicture');
const songtool = option('--songtool');
const screenshotTo = option('--screenshot');
const helpScreenshotTo = option('--help-screenshot');
if (!site || !oracle) {
  console.error('usage: node browser-test.mjs --site DIR --oracle DIR [--brindlex BIN] [--makepicture BIN] [--songtool BIN] ' +
                '[--screenshot PNG] [--help-screenshot PNG]');
  process.exit(2);
}

const scratch = mkdtempSync(join(tmpdir(), 'brindlex-web-'));
let server;
let base;
let browser;

before(async () => {
  server = await startServer(site, { '/oracle': oracle });
  base = `http://127.0.0.1:${server.address().port}`;
  browser = await launchChromium(['--autoplay-policy=user-gesture-required']);
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const hex = (v) => v.toString(16).padStart(8, '0');
const frameLines = (frames) => frames.map(([n, s, p]) => `${n} ${hex(s)} ${hex(p)}`);
const noErrors = (errors) => assert.deepEqual(errors, [], errors.join(' | '));

// What a native record of the run holds: its chip writes, counted from its DRO capture, and the
// SHA-256 of its music.wav's samples (the data chunk); with `frames`, its frames as the page lists them.
function nativeRecord(args, data, { frames = false } = {}) {
  const out = join(scratch, `native-${args.join('_')}-${data === oracle ? 'oracle' : data === join(site, 'data') ? 'ours' : 'given'}`);
  execFileSync(brindlex, ['--record', out, '--data', data, ...args], { stdio: ['ignore', 'ignore', 'inherit'] });
  const dro = readFileSync(join(out, 'music.dro'));
  const pairs = dro.readUInt32LE(12);
  const shortDelay = dro[23];
  const longDelay = dro[24];
  const start = 26 + dro[25];
  let chipWrites = 0;
  for (let i = 0; i < pairs; i++) {
    const code = dro[start + 2 * i];
    if (code !== shortDelay && code !== longDelay) chipWrites++;
  }
  const wav = readFileSync(join(out, 'music.wav'));
  let samples = null;
  for (let at = 12; at + 8 <= wav.length; at += 8 + wav.readUInt32LE(at + 4) + (wav.readUInt32LE(at + 4) & 1))
    if (wav.toString('latin1', at, at + 4) === 'data') samples = wav.subarray(at + 8, at + 8 + wav.readUInt32LE(at + 4));
  const frameList = frames ? readdirSync(join(out, 'frames')).sort().map((name) =>
    frameLines([[Number(name.slice(0, -4)), ...screenshotCrcs(readFileSync(join(out, 'frames', name)))]])[0]) : null;
  rmSync(out, { recursive: true, force: true });
  return { frames: frameList, chipWrites, audioSha256: samples && createHash('sha256').update(samples).digest('hex'), samples: samples && samples.length / 2 };
}

async function openPage(query, viewport = { width: 1024, height: 900 }) {
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${base}/?${query}`);
  return { page, errors };
}

// The program's calls into the page, as page_calls.cpp makes them: BrindlexPage must answer each, and
// nothing else is called.
test('the page answers every call the program makes of it, and only those', async () => {
  const calls = readFileSync(new URL('../../backends/web/page_calls.cpp', import.meta.url), 'utf8');
  const made = [...new Set([...calls.matchAll(/BrindlexPage\.([A-Za-z]+)\(/g)].map((m) => m[1]))].sort();
  const { page, errors } = await openPage('mute&seed=1&escape-at=1');
  const answered = await page.evaluate(() => Object.keys(window.BrindlexPage).sort());
  await page.close();
  assert.ok(made.length > 10, made.join(' '));
  assert.deepEqual(answered, made);
  noErrors(errors);
});

const statusText = (page) => page.evaluate(() => document.getElementById('status').textContent);

test('the whole page is under 600 KB with gzip', () => {
  let raw = 0;
  let packed = 0;
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else {
        const bytes = readFileSync(path);
        raw += bytes.length;
        packed += gzipSync(bytes, { level: 9 }).length;
      }
    }
  };
  walk(site);
  console.log(`     ${(packed / 1024).toFixed(1)} KB with gzip (${(raw / 1024).toFixed(1)} KB as files)`);
  assert.ok(packed < 600 * 1024, `${(packed / 1024).toFixed(1)} KB`);
});

// The frames against the independent model's; where there is a native run to compare, the chip
// writes and the sound against a native record of it. The sound is compared on our own data too.
const compared = [
  { name: 'whole run, seed 1, virtual time', query: 'seed=1&virtual', file: 'frames-seed1.txt', native: ['--seed', '1'] },
  // The views read the machine and write nothing of it: every one open from the start, the same bytes.
  { name: 'whole run, seed 1, virtual time, every view open', query: 'seed=1&virtual', file: 'frames-seed1.txt',
    native: ['--seed', '1'], views: true },
  { name: 'Esc from frame 40, the page\'s clock', query: 'seed=4242&escape-at=40', file: 'frames-seed4242-esc40.txt' },
  { name: 'Esc from frame 120, virtual time', query: 'seed=4242&escape-at=120&virtual', file: 'frames-seed4242-esc120.txt',
    native: ['--seed', '4242', '--escape-at', '120'] },
  { name: 'whole run, seed 7, our data, virtual time', query: 'seed=7&virtual', ours: true, native: ['--seed', '7'] },
  { name: 'Esc from frame 900, seed 31337, our data, virtual time', query: 'seed=31337&escape-at=900&virtual', ours: true,
    native: ['--seed', '31337', '--escape-at', '900'] },
  // A moment's frames keep their whole-run numbers (present ceil(T x 70) is the first shown), and its
  // sound is a record's from the same moment.
  { name: 'from ?t=20 (the main scene)', query: 'seed=1&virtual&t=20', file: 'frames-seed1.txt', from: 1400,
    native: ['--seed', '1', '--start-at', '20'] },
  { name: 'from ?t=2.5 (the intro)', query: 'seed=1&virtual&t=2.5', file: 'frames-seed1.txt', from: 175,
    native: ['--seed', '1', '--start-at', '2.5'] },
  { name: 'from ?t=45 (the credits wait)', query: 'seed=1&virtual&t=45', file: 'frames-seed1.txt', from: 2655,
    native: ['--seed', '1', '--start-at', '45'] },
  // Seeks right after the start, each next one asked while the one before waits for the chip's
  // copies: the sound is the record's from the last.
  { name: 'seeked to 20 s right after its start', query: 'seed=1&virtual', seeks: [20000],
    native: ['--seed', '1', '--start-at', '20'] },
  { name: 'seeked to the end, then to 20 s while that waits', query: 'seed=1&virtual', seeks: ['end', 20000],
    native: ['--seed', '1', '--start-at', '20'] },
  // Another frame rate is another run: its moments and its sound are a record's at that rate.
  { name: 'from ?t=20 at 35 frames a second, our data', query: 'seed=3&virtual&fps=35&t=20', ours: true, from: 700,
    native: ['--seed', '3', '--fps', '35', '--start-at', '20'] },
];

// In the page: once the run shows its first frames, seeks to each moment ('end': the farthest), the
// next one asked as soon as the one before waits for the chip's copies or is over.
async function seekRightAfterStart(seeks) {
  const until = (ready) => new Promise((resolve) => {
    const look = () => (ready() ? resolve() : setTimeout(look, 1));
    look();
  });
  const b = window.brindlex;
  await until(() => b.presents > 0 || b.done);
  for (const [i, to] of seeks.entries()) {
    if (i > 0) await until(() => b.chipCopies.needed > b.chipCopies.made || b.seeks.length > 0);
    Module._web_seek_ms(to === 'end' ? b.outline.endMs - 1 : to);
  }
}

for (const run of compared) {
  describe(run.name, () => {
    let result;
    let errors;
    let native;
    before(async () => {
      const data = run.ours ? '' : '&data=oracle';
      const opened = await openPage(`check&fps=0&mute${data}&${run.query}`);
      errors = opened.errors;
      // The backend is there once the run's outline is: before the first frame, which waits for the page to settle.
      if (run.views)
        await opened.page.waitForFunction(() => window.brindlex.outline !== null && window.brindlex.presents === 0 &&
          [0, 1, 2, 3, 4, 5].forEach((i) => Module._web_toggle_view(i)) === undefined, null, { timeout: 30000 });
      if (run.seeks) await opened.page.evaluate(seekRightAfterStart, run.seeks);
      // A seek after the end plays again from its moment: the run is over once it is over from the last.
      await opened.page.waitForFunction((last) => window.brindlex.done &&
        (last === undefined || window.brindlex.seeks.at(-1)?.ms === last), run.seeks?.at(-1), { timeout: 120000 });
      result = await opened.page.evaluate(() => ({
        views: brindlex.views,
        frames: brindlex.frames, chipWrites: brindlex.chipWrites, fps: brindlex.fps, status: brindlex.status,
        audioSha256: brindlex.audioSha256, audioSamples: brindlex.audioSamples, turns: brindlex.turns,
        line: document.getElementById('status').textContent,
      }));
      await opened.page.close();
      console.log(`     unpaced: ${result.fps.toFixed(0)} frames per second`);
      if (run.native && brindlex) native = nativeRecord(run.native, run.ours ? join(site, 'data') : oracle);
    });

    if (run.file)
      test('frame CRCs', () => {
        const want = readFileSync(join(oracle, run.file), 'utf8').trim().split('\n').slice(run.from || 0);
        const got = frameLines(result.frames);
        const firstDiff = want.findIndex((line, i) => got[i] !== line);
        assert.equal(got.length, want.length, `${got.length} presents, ${want.length} in the oracle`);
        assert.equal(firstDiff, -1, `first difference at ${firstDiff}: ${got[firstDiff]} against ${want[firstDiff]}`);
      });
    // Unpaced, the page still draws and takes keys every 1/10 s of the run.
    if (!run.from && !run.query.includes('escape-at'))
      test('the page gets its turn during the run', () => {
        assert.ok(result.turns >= 2, `${result.turns} turns`);
      });
    if (run.views)
      test('every view was drawn with the run', () => {
        assert.deepEqual(result.views.open, ['palette', 'texture', 'depth', 'mesh', 'chip', 'tracker']);
        for (const name of ['palette', 'texture', 'depth', 'mesh'])
          assert.ok(result.views.pictures[name]?.drawn > 10, `${name}: ${JSON.stringify(result.views.pictures[name])}`);
        for (const name of ['chip', 'tracker']) assert.ok(result.views.texts[name], name);
      });
    test('ends with status 0, saying the credits ended, no console errors', () => {
      assert.equal(result.status, 0);
      assert.match(result.line, /^The end: the credits, after \d+\.\d s$/);
      noErrors(errors);
    });
    if (run.native && brindlex) {
      // From a moment, the record's DRO starts with the chip's state there: its writes are not the page's.
      if (!run.from && !run.seeks)
        test('chip writes', () => {
          assert.equal(result.chipWrites, native.chipWrites, `${result.chipWrites} in the browser, ${native.chipWrites} native`);
        });
      test("the sound's SHA-256", () => {
        assert.notEqual(result.audioSha256, null);
        assert.equal(result.audioSha256, native.audioSha256,
                     `${result.audioSamples} samples in the browser, ${native.samples} in music.wav`);
      });
    }
  });
}

// Share of the pixels of a PNG that are not black, worked out by the browser itself.
async function litShare(page, png) {
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const c = document.createElement('canvas');
    c.width = image.width;
    c.height = image.height;
    const g = c.getContext('2d');
    g.drawImage(image, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    let lit = 0;
    const colours = new Set();
    for (let i = 0; i < px.length; i += 4) {
      if (px[i] + px[i + 1] + px[i + 2] > 24) lit++;
      colours.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
    }
    return { lit: lit / (px.length / 4), colours: colours.size, width: c.width, height: c.height };
  }, png.toString('base64'));
}

// The sound either way the page can make it: an audio worklet, or (where a page served over plain
// http has none) a script processor on the page's own thread.
for (const withoutWorklet of [false, true]) {
  const how = withoutWorklet ? ' (script processor)' : '';
  describe(`a live run with sound${how}`, () => {
    const seen = {};
    before(async () => {
      const page = await browser.newPage({ viewport: { width: 1024, height: 900 } });
      seen.errors = [];
      page.on('console', (m) => { if (m.type() === 'error') seen.errors.push(m.text()); });
      page.on('pageerror', (e) => seen.errors.push(e.message));
      if (withoutWorklet)
        await page.addInitScript(() => Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', { get: () => undefined }));
      await page.goto(`${base}/?seed=1`);
      await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Ready'), null, { timeout: 30000 });
      await page.click('#start');
      await page.waitForFunction(() => window.brindlex.presents > 5, null, { timeout: 30000 });
      // Past the intro at once, as a tap on Skip does; the music starts with the main scene.
      await page.click('#skip');
      await page.waitForFunction(() => window.brindlex.chipWrites > 0, null, { timeout: 30000 });
      const atMain = await page.evaluate(() => window.brindlex.presents);
      await page.waitForFunction((n) => window.brindlex.presents > n + 140, atMain, { timeout: 30000 });
      seen.share = await litShare(page, await page.locator('#canvas').screenshot());
      seen.box = await page.locator('#canvas').boundingBox();
      seen.heard = await page.waitForFunction(() => window.brindlex.audio.rms > 0.002, null, { timeout: 15000 })
        .then(() => true, () => false);
      seen.audio = await page.evaluate(() => window.brindlex.audio);
      // M fades the sound out and back in: the samples themselves, not the device's volume.
      await page.keyboard.press('KeyM');
      seen.silenced = await page.waitForFunction(() => window.brindlex.audio.rms < 0.0005, null, { timeout: 10000 })
        .then(() => true, () => false);
      await page.keyboard.press('KeyM');
      seen.back = await page.waitForFunction(() => window.brindlex.audio.rms > 0.002, null, { timeout: 10000 })
        .then(() => true, () => false);
      seen.after = await page.evaluate(() => window.brindlex.audio.rms);
      const rate = await page.evaluate(async () => {
        const a = window.brindlex.presents;
        const t = performance.now();
        await new Promise((r) => setTimeout(r, 2000));
        return ((window.brindlex.presents - a) * 1000) / (performance.now() - t);
      });
      console.log(`     paced: ${rate.toFixed(1)} frames per second on the page's clock (70 asked)`);
      if (screenshotTo && !withoutWorklet) {
        await page.screenshot({ path: screenshotTo });
        console.log(`     page screenshot: ${screenshotTo}`);
      }
      await page.close();
    });

    test('main scene: the canvas screenshot is not blank', () => {
      const { share } = seen;
      assert.ok(share.lit > 0.005 && share.colours > 16,
                `${(share.lit * 100).toFixed(1)} % lit, ${share.colours} colours, ${share.width} x ${share.height}`);
    });
    test('the canvas is shown in the 4:3 shape', () => {
      assert.ok(Math.abs(seen.box.width / seen.box.height - 4 / 3) < 0.01,
                `${seen.box.width.toFixed(0)} x ${seen.box.height.toFixed(0)}`);
    });
    test('after the start click the audio context runs', () => {
      assert.equal(seen.audio.state, 'running', `${seen.audio.state} at ${seen.audio.rate} Hz`);
    });
    test('the emulated chip is heard', () => {
      const { audio } = seen;
      assert.ok(seen.heard, `rms ${audio.rms.toFixed(4)}, peak ${audio.peak.toFixed(3)}, ${audio.underruns} underruns`);
    });
    test('M mutes the chip and M again brings it back', () => {
      assert.ok(seen.silenced, 'M did not silence it');
      assert.ok(seen.back, `rms ${seen.after.toFixed(4)} after M again`);
    });
    test('no console errors', () => noErrors(seen.errors));
  });
}

// Esc from the keyboard, held a while: every part is skipped and the run ends at once. Paced, so
// that the run cannot have ended on its own before the key arrives on a busy machine. At the end only
// Run again is offered; a seek from there plays again, with every control back.
describe('the end', () => {
  const buttons = () => ['again', 'skip', 'pause', 'shot'].map((id) => {
    const button = document.getElementById(id);
    return `${id} ${button.hidden ? 'hidden' : button.disabled ? 'disabled' : 'enabled'}`;
  });
  const seen = {};
  before(async () => {
    const { page, errors } = await openPage('mute&seed=1');
    seen.errors = errors;
    await page.waitForFunction(() => window.brindlex.presents > 0, null, { timeout: 30000 });
    await page.keyboard.down('Escape');
    await page.waitForFunction(() => window.brindlex.done, null, { timeout: 30000 });
    await page.keyboard.up('Escape');
    seen.presents = await page.evaluate(() => window.brindlex.presents);
    seen.line = await statusText(page);
    seen.atTheEnd = await page.evaluate(buttons);
    const seeks = await page.evaluate(() => window.brindlex.seeks.length);
    await page.evaluate(() => Module._web_seek_ms(1000));
    await page.waitForFunction((n) => window.brindlex.seeks.length > n, seeks, { timeout: 20000 });
    seen.afterASeek = await page.evaluate(buttons);
    seen.playing = await page.waitForFunction((n) => window.brindlex.presents > n, seen.presents, { timeout: 10000 })
      .then(() => true, () => false);
    await page.close();
  });

  test('Esc on the keyboard skips to the end', () => {
    assert.ok(seen.presents < 2655, `${seen.presents} presents`);
    assert.match(seen.line, /^Skipped to the end with Esc, at \d+\.\d s$/);
    noErrors(seen.errors);
  });
  test('a seek after the end plays again, with every control back', () => {
    assert.deepEqual(seen.atTheEnd, ['again enabled', 'skip disabled', 'pause disabled', 'shot disabled']);
    assert.deepEqual(seen.afterASeek, ['again hidden', 'skip enabled', 'pause enabled', 'shot enabled']);
    assert.ok(seen.playing, 'no frame after the seek');
  });
});

// The screen at the largest 4:3 box the viewport leaves beside the timeline and the controls, all in
// view without scrolling; a phone on its side has them beside the picture. F1's list inside the
// picture, whole.
const viewports = [
  { name: 'a laptop', width: 1366, height: 768, canvas: [904, 678] },
  { name: 'a large screen', width: 1920, height: 1080, canvas: [1320, 990] },
  { name: 'a phone upright', width: 390, height: 844, canvas: [390, 292.5], phone: true },
  { name: 'a phone on its side', width: 844, height: 390, canvas: [520, 390], phone: true },
];
const boxes = () => {
  const box = (id) => {
    const { left, top, right, bottom, width, height } = document.getElementById(id).getBoundingClientRect();
    return { left, top, right, bottom, width, height };
  };
  const help = document.getElementById('help');
  return { canvas: box('canvas'), help: box('help'), bar: box('bar'), shownWhole: help.scrollWidth <= help.clientWidth &&
           help.scrollHeight <= help.clientHeight, scrollX: window.scrollX, scrollY: window.scrollY };
};
for (const viewport of viewports) {
  test(`the screen at ${viewport.width} x ${viewport.height} (${viewport.name})`, async () => {
    const page = await browser.newPage({ viewport, isMobile: !!viewport.phone, hasTouch: !!viewport.phone });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`${base}/?mute&seed=1`);
    await page.waitForFunction(() => window.brindlex.presents > 0, null, { timeout: 30000 });
    await page.keyboard.press('F1');
    await page.waitForFunction(() => window.brindlex.help === true, null, { timeout: 5000 });
    const seen = await page.evaluate(boxes);
    await page.close();
    const { canvas, help, bar } = seen;
    const [width, height] = viewport.canvas;
    assert.ok(Math.abs(canvas.width - width) <= 1 && Math.abs(canvas.height - height) <= 1,
              `${canvas.width} x ${canvas.height}, ${width} x ${height} wanted`);
    // Largest: the picture meets the viewport's edges or the controls' on two opposite sides.
    const across = canvas.left <= 0.5 && (viewport.width - canvas.right <= 0.5 || Math.abs(bar.left - canvas.right) <= 10);
    const down = canvas.top <= 0.5 && (viewport.height - canvas.bottom <= 0.5 || Math.abs(bar.top - canvas.bottom) <= 1);
    assert.ok(across || down, JSON.stringify(seen));
    assert.ok(bar.bottom <= viewport.height && bar.right <= viewport.width && seen.scrollY === 0, `the controls end at ${bar.right} x ${bar.bottom}`);
    assert.ok(help.left >= canvas.left && help.top >= canvas.top && help.right <= canvas.right && help.bottom <= canvas.bottom,
              `the help at ${JSON.stringify(help)}, the canvas at ${JSON.stringify(canvas)}`);
    assert.ok(seen.shownWhole, 'the help is cut off');
    noErrors(errors);
  });
}

// Fullscreen on a phone, upright and on its side, shows the whole picture: the browser's, and where
// it gives the page none, the window filled, which a tap on the screen gives back.
for (const withoutFullscreen of [false, true])
  for (const viewport of viewports.filter((v) => v.phone)) {
    const how = withoutFullscreen ? 'the window filled' : 'fullscreen';
    test(`${how} at ${viewport.width} x ${viewport.height} shows the whole picture`, async () => {
      const page = await browser.newPage({ viewport, isMobile: true, hasTouch: true });
      if (withoutFullscreen) await page.addInitScript(() => { Element.prototype.requestFullscreen = undefined; });
      await page.goto(`${base}/?mute&seed=1`);
      await page.waitForFunction(() => window.brindlex.presents > 0, null, { timeout: 30000 });
      await page.tap('#fullscreen');
      await page.waitForFunction(() => !!document.fullscreenElement || document.body.classList.contains('filled'), null, { timeout: 5000 });
      const box = await page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().toJSON());
      const { width, height } = await page.evaluate(() => ({ width: window.innerWidth, height: window.innerHeight }));
      let back = true;
      if (withoutFullscreen) {
        await page.tap('#canvas');
        back = await page.evaluate(() => !document.body.classList.contains('filled'));
      }
      await page.close();
      const fit = Math.min(width, (height * 4) / 3);
      assert.ok(box.left >= 0 && box.top >= 0 && box.right <= width + 0.5 && box.bottom <= height + 0.5,
                `${JSON.stringify(box)} in ${width} x ${height}`);
      assert.ok(Math.abs(box.width - fit) <= 1 && Math.abs(box.width / box.height - 4 / 3) < 0.01, `${box.width} x ${box.height}, ${fit} wide wanted`);
      assert.ok(back, 'a tap on the screen left the window filled');
    });
  }

// Before the start, a tap anywhere starts the run with sound: the status's "tap to start", the
// start screen's small text.
for (const target of ['#status', '#start small', 'header p']) {
  test(`a tap on ${target} starts`, async () => {
    const page = await browser.newPage({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    await page.goto(`${base}/?seed=1`);
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Ready'), null, { timeout: 30000 });
    await page.tap(target);
    const started = await page.waitForFunction(() => window.brindlex.presents > 0, null, { timeout: 30000 }).then(() => true, () => false);
    await page.close();
    assert.ok(started, 'no frame after the tap');
  });
}

// Space pauses: the frames stop, the mark shows; Space again and they go on.
describe('Space', () => {
  const seen = {};
  before(async () => {
    const { page, errors } = await openPage('mute&seed=1');
    seen.errors = errors;
    await page.waitForFunction(() => window.brindlex.presents > 20, null, { timeout: 30000 });
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.brindlex.paused === true, null, { timeout: 5000 });
    const before = await page.evaluate(() => window.brindlex.presents);
    await page.waitForTimeout(600);
    [seen.after, seen.markShown] = await page.evaluate(
      () => [window.brindlex.presents, !document.getElementById('paused').hidden]);
    seen.pausedPresents = seen.after - before;
    await page.keyboard.press('Space');
    seen.resumed = await page.waitForFunction((n) => window.brindlex.presents > n + 20, seen.after, { timeout: 10000 })
      .then(() => true, () => false);
    seen.markHidden = await page.evaluate(() => document.getElementById('paused').hidden);
    await page.close();
  });

  test('Space pauses the frames and shows the mark', () => {
    assert.ok(seen.pausedPresents <= 1, `${seen.pausedPresents} presents in 0.6 s paused`);
    assert.ok(seen.markShown, 'the mark is hidden');
  });
  test('Space again resumes where it stood', () => {
    assert.ok(seen.resumed, 'no frames after Space again');
    assert.ok(seen.markHidden, 'the mark is still shown');
    noErrors(seen.errors);
  });
});

// The viewer's keys as in the window: the volume in steps with its mark (a change unmutes), the
// mute, and the help with the demo's own list of keys. The steps go one after another on one page.
describe("the viewer's keys", () => {
  let page;
  let errors;
  before(async () => {
    ({ page, errors } = await openPage('mute&seed=1&volume=40'));
    await page.waitForFunction(() => window.brindlex.presents > 5, null, { timeout: 30000 });
  });
  after(() => page?.close());

  const steps = [
    { keys: [], percent: 40, muted: false, mark: 'volume 40%' },
    { keys: ['Minus', 'Minus', 'Minus'], percent: 10, muted: false, mark: 'volume 10%' },
    { keys: ['KeyM'], percent: 10, muted: true, mark: 'muted' },
    { keys: ['Shift+Equal'], percent: 20, muted: false, mark: 'volume 20%' },
    { keys: Array(9).fill('NumpadAdd'), percent: 100, muted: false, mark: 'volume 100%' },
  ];
  for (const step of steps) {
    test(`${step.keys.join(' ') || '?volume=40'}: ${step.mark}`, async () => {
      for (const key of step.keys) await page.keyboard.press(key);
      await page.waitForFunction(
        (want) => window.brindlex.volume.percent === want.percent && window.brindlex.volume.muted === want.muted,
        step, { timeout: 5000 }).catch(() => {});
      const [volume, mark, shown] = await page.evaluate(
        () => [window.brindlex.volume, document.getElementById('mark').textContent, !document.getElementById('mark').hidden]);
      assert.deepEqual(volume, { percent: step.percent, muted: step.muted });
      assert.equal(mark, step.mark);
      assert.ok(shown, 'the mark is hidden');
    });
  }

  test("F1 shows the keys from the demo's own list", async () => {
    await page.keyboard.press('F1');
    await page.waitForFunction(() => window.brindlex.help === true, null, { timeout: 5000 }).catch(() => {});
    const help = await page.evaluate(() => ({ shown: !document.getElementById('help').hidden,
                                              text: document.getElementById('help').textContent }));
    const lines = help.text.split('\n');
    assert.ok(help.shown, 'the help is hidden');
    assert.equal(lines[0], 'brindlex - keys');
    for (const key of ['Space, P', '+ / -', 'M', 'F12', 'F11, Alt+Enter', 'F1, H', 'Esc'])
      assert.ok(lines.some((l) => l.startsWith(key)), `no line for ${key}: ${lines.join(' | ')}`);
    if (helpScreenshotTo) {
      await page.keyboard.press('Space');
      await page.waitForFunction(() => window.brindlex.paused === true, null, { timeout: 5000 });
      await page.screenshot({ path: helpScreenshotTo });
      console.log(`     help screenshot: ${helpScreenshotTo}`);
      await page.keyboard.press('Space');
    }
  });

  test('H hides them again', async () => {
    await page.keyboard.press('KeyH');
    const hidden = await page.waitForFunction(() => window.brindlex.help === false, null, { timeout: 5000 })
      .then(() => true, () => false);
    assert.ok(hidden, 'the help is still shown');
    noErrors(errors);
  });
});

// After Esc the timeline and the links are the run's with its Esc: a link copied paused in the main
// scene's one sweep opens the frame that was on the screen, and one copied over the credits at the end
// (Esc ends their wait at once) opens them.
describe('links after Esc', () => {
  let inScene;
  let inCredits;
  let errors;
  const opened = async (link) => {
    const { page: linked } = await openPage(`check&fps=0&${new URL(link).search.slice(1)}`);
    await linked.waitForFunction(() => window.brindlex.done, null, { timeout: 60000 });
    const frames = await linked.evaluate(() => window.brindlex.frames);
    await linked.close();
    return frames;
  };

  before(async () => {
    let page;
    ({ page, errors } = await openPage('mute&seed=44999&escape-at=300&check'));
    await page.waitForFunction((at) => window.brindlex.position >= at, 6000, { timeout: 30000 });
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.brindlex.paused === true, null, { timeout: 5000 });
    await Promise.all([page.waitForEvent('download', { timeout: 10000 }), page.keyboard.press('F12')]);
    await page.evaluate(() => { window.brindlex.link = ''; });
    await page.click('#copy-link');
    await page.waitForFunction(() => window.brindlex.link !== '', null, { timeout: 5000 });
    inScene = await page.evaluate(() => ({ link: window.brindlex.link, shown: window.brindlex.screenshots.at(-1).frame }));
    await page.keyboard.press('Space');
    await page.waitForFunction((n) => n < 0 || window.brindlex.frames.some(([m]) => m === n), inScene.shown, { timeout: 5000 });
    inScene.frame = await page.evaluate((n) => window.brindlex.frames.find(([m]) => m === n) || null, inScene.shown);
    await page.waitForFunction(() => window.brindlex.done, null, { timeout: 30000 });
    await page.evaluate(() => { window.brindlex.link = ''; });
    await page.click('#copy-link');
    await page.waitForFunction(() => window.brindlex.link !== '', null, { timeout: 5000 });
    inCredits = await page.evaluate(() => ({ link: window.brindlex.link, creditsMs: window.brindlex.outline.creditsMs }));
    await page.close();
  });

  test('a link copied in the main scene carries the Esc frame and opens the frame on the screen', async () => {
    assert.equal(new URL(inScene.link).searchParams.get('escape-at'), '300', inScene.link);
    assert.ok(inScene.frame !== null, 'the frame shown was not among the frames');
    const first = (await opened(inScene.link))[0] || [];
    assert.equal(first.join(), inScene.frame.join(), `${inScene.link}: frame ${inScene.frame} on the screen, ${first} opened`);
  });

  test('the timeline has the credits where they came, and a link in them opens them', async () => {
    assert.ok(inCredits.creditsMs < 7100, `the credits from ${inCredits.creditsMs} ms`);
    const frames = await opened(inCredits.link);
    assert.equal(frames.length, 0, `${inCredits.link}: ${frames.length} frames opened`);
    noErrors(errors);
  });
});

// Seeking in a live page with sound: the keys, the timeline, a seek while paused, the link to the
// moment; then the time of a seek to the farthest moment, which is measured here and never asserted.
describe('seeking', () => {
  let page;
  let errors;
  let endMs;
  let box;
  let clicked;
  let framesPaused;
  const seekTo = async (ms) => {
    const n = await page.evaluate(() => window.brindlex.seeks.length);
    await page.evaluate((to) => Module._web_seek_ms(to), ms);
    await page.waitForFunction((k) => window.brindlex.seeks.length > k, n, { timeout: 20000 });
    return page.evaluate(() => window.brindlex.seeks.at(-1));
  };
  let atOnce;
  let statusWhileWaiting;
  before(async () => {
    ({ page, errors } = await openPage('seed=1&check'));
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Ready'), null, { timeout: 30000 });
    await page.click('#start');
    await page.waitForFunction(() => window.brindlex.presents > 5, null, { timeout: 30000 });
    endMs = await page.evaluate(() => window.brindlex.outline.endMs);
    // The chip's copies are made as the run goes: the farthest moment at once after the start waits
    // for them, and the status says so meanwhile.
    await page.evaluate(() => {
      window.statusSeen = [];
      new MutationObserver(() => window.statusSeen.push(document.getElementById('status').textContent))
        .observe(document.getElementById('status'), { childList: true, characterData: true, subtree: true });
    });
    atOnce = await seekTo(endMs - 1);
    statusWhileWaiting = await page.evaluate(() => window.statusSeen);
    await seekTo(0);
  });
  after(() => page?.close());

  test('a seek beyond the chip\'s copies says so while it waits, then says the run goes on', () => {
    const waiting = (text) => text.startsWith('Preparing the sound up to the moment');
    const last = statusWhileWaiting.findLastIndex(waiting);
    assert.ok(last >= 0, JSON.stringify(statusWhileWaiting));
    assert.equal(statusWhileWaiting[last + 1], 'Running', JSON.stringify(statusWhileWaiting));
  });

  test('Right and Left seek 5 s, Home to the start', async () => {
    const seekBy = async (key) => {
      const [count, before] = await page.evaluate(() => [window.brindlex.seeks.length, window.brindlex.position]);
      await page.keyboard.press(key);
      await page.waitForFunction((n) => window.brindlex.seeks.length > n, count, { timeout: 10000 });
      return { before, to: await page.evaluate(() => window.brindlex.seeks.at(-1).ms) };
    };
    const right = await seekBy('ArrowRight');
    const left = await seekBy('ArrowLeft');
    const home = await seekBy('Home');
    // The position the page shows lags the run by a frame or two when the key comes.
    const near = (got, want) => got >= want && got <= want + 200;
    const detail = `${right.before} -> ${right.to}, ${left.before} -> ${left.to}, ${home.before} -> ${home.to} ms`;
    assert.ok(near(right.to, right.before + 5000), detail);
    assert.ok(near(left.to, Math.max(0, left.before - 5000)), detail);
    assert.equal(home.to, 0, detail);
  });

  // Paused, a click on the timeline shows that moment's frame and stays paused; resumed, the run goes
  // on with the moment's own frames, the first of them equal to the oracle's.
  test('paused, a click on the timeline shows its moment and stays paused', async () => {
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.brindlex.paused === true, null, { timeout: 5000 });
    box = await page.locator('#track').boundingBox();
    const shotBefore = await page.locator('#canvas').screenshot();
    const count = await page.evaluate(() => window.brindlex.seeks.length);
    await page.mouse.click(box.x + box.width * 0.4, box.y + box.height / 2);
    await page.waitForFunction((n) => window.brindlex.seeks.length > n, count, { timeout: 10000 });
    clicked = await page.evaluate(() => window.brindlex.seeks.at(-1).ms);
    await page.waitForTimeout(500);
    framesPaused = await page.evaluate(() => window.brindlex.frames.length);
    const shotPaused = await page.locator('#canvas').screenshot();
    await page.waitForTimeout(300);
    const [framesStill, stillPaused] = await page.evaluate(() => [window.brindlex.frames.length, window.brindlex.paused]);
    const shotStill = await page.locator('#canvas').screenshot();
    assert.ok(Math.abs(clicked - endMs * 0.4) < endMs * 0.02, `to ${clicked} ms of ${endMs}`);
    assert.ok(stillPaused, 'no longer paused');
    assert.equal(framesStill, framesPaused, 'frames went on while paused');
    assert.ok(!shotPaused.equals(shotBefore), 'the picture did not change');
    assert.ok(shotPaused.equals(shotStill), 'the picture went on changing');
  });

  test("resumed, the run goes on with the moment's frame", async () => {
    await page.keyboard.press('Space');
    await page.waitForFunction((n) => window.brindlex.frames.length > n, framesPaused, { timeout: 10000 });
    const first = await page.evaluate((n) => window.brindlex.frames[n], framesPaused);
    const want = readFileSync(join(oracle, 'frames-seed1.txt'), 'utf8').trim().split('\n');
    const present = Math.ceil((clicked * 70) / 1000);
    assert.equal(first[0], present);
    assert.equal(frameLines([first])[0], want[present]);
  });

  // A drag goes where the pointer is let go, through the moments on the way.
  test('a drag on the timeline goes where it is let go', async () => {
    const beforeDrag = await page.evaluate(() => window.brindlex.seeks.length);
    await page.mouse.move(box.x + box.width * 0.1, box.y + box.height / 2);
    await page.mouse.down();
    for (const share of [0.2, 0.3, 0.45]) await page.mouse.move(box.x + box.width * share, box.y + box.height / 2, { steps: 3 });
    await page.mouse.up();
    await page.waitForFunction((n) => window.brindlex.seeks.length > n && Math.abs(window.brindlex.seeks.at(-1).ms -
      window.brindlex.outline.endMs * 0.45) < window.brindlex.outline.endMs * 0.02, beforeDrag, { timeout: 10000 })
      .catch(() => {});
    const dragged = await page.evaluate(() => window.brindlex.seeks.at(-1).ms);
    assert.ok(Math.abs(dragged - endMs * 0.45) < endMs * 0.02, `to ${dragged} ms of ${endMs}`);
  });

  test('copy a link to this moment', async () => {
    await page.click('#copy-link');
    await page.waitForFunction(() => window.brindlex.link !== '', null, { timeout: 5000 });
    const [link, position] = await page.evaluate(() => [window.brindlex.link, window.brindlex.position]);
    const linked = new URL(link).searchParams;
    const t = Number(linked.get('t'));
    assert.equal(linked.get('seed'), '1', link);
    assert.ok(!linked.has('check'), link);
    assert.ok(t <= position / 1000 && t > position / 1000 - 0.2, `${link} at ${position} ms`);
  });

  // The farthest moment, as the bench measures it natively.
  test('no console errors, with the time of a seek to the farthest moment', async () => {
    const took = [];
    for (let i = 0; i < 5; i++) took.push((await seekTo(endMs - 1)).tookMs);
    took.sort((a, b) => a - b);
    console.log(`     seek: ${took[2].toFixed(1)} ms to the farthest point (median of ${took.length}), ` +
                `${atOnce.tookMs.toFixed(1)} ms at once after the start`);
    noErrors(errors);
  });
});

// A screenshot as the golden frames list it: the CRC-32s of its pixels and of its palette in the DAC's
// 6 bits (each row of our PNGs is behind filter byte 0).
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes) => {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
function screenshotCrcs(png) {
  let width = 0;
  let palette = null;
  const idat = [];
  for (let at = 8; at + 8 <= png.length; at += 12 + png.readUInt32BE(at)) {
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + png.readUInt32BE(at));
    if (type === 'IHDR') width = data.readUInt32BE(0);
    if (type === 'PLTE') palette = data;
    if (type === 'IDAT') idat.push(data);
  }
  const rows = inflateSync(Buffer.concat(idat));
  const pixels = Buffer.alloc((rows.length / (width + 1)) * width);
  for (let y = 0; y * width < pixels.length; y++) rows.copy(pixels, y * width, y * (width + 1) + 1, (y + 1) * (width + 1));
  return [crc32(pixels), crc32(palette.map((c) => c >> 2))];
}

// Paused, . and , step a present on and back (ten with Shift), from Home, after a seek, across the
// intro's end at present 315 and into the credits after present 2654: each frame shown is the
// record's frame of its number; resumed, the run goes on from the frame shown.
describe('stepping', () => {
  let page;
  let errors;
  const want = readFileSync(join(oracle, 'frames-seed1.txt'), 'utf8').trim().split('\n');
  before(async () => {
    ({ page, errors } = await openPage('mute&check&data=oracle&seed=1'));
    await page.waitForFunction(() => window.brindlex.presents > 20, null, { timeout: 30000 });
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.brindlex.paused === true, null, { timeout: 5000 });
  });
  after(() => page?.close());

  // The frame on show, as a screenshot: the seek a step asks for is taken at the program's next turn
  // and its frame drawn after, so F12 again until the screenshot is of the present awaited.
  const shownFrame = async (n) => {
    for (let tries = 0; tries < 50; tries++) {
      const [download] = await Promise.all([page.waitForEvent('download', { timeout: 3000 }).catch(() => null), page.keyboard.press('F12')]);
      // Now and then headless chromium reports no download for a screenshot the page handed over.
      if (!download) continue;
      const shot = await page.evaluate(() => window.brindlex.screenshots.at(-1));
      if (shot.frame === n) return n < 0 ? 'credits' : frameLines([[n, ...screenshotCrcs(readFileSync(await download.path()))]])[0];
    }
    return `never frame ${n}`;
  };
  const seekTo = async (ms) => {
    const n = await page.evaluate(() => window.brindlex.seeks.length);
    await page.evaluate((to) => Module._web_seek_ms(to), ms);
    await page.waitForFunction((k) => window.brindlex.seeks.length > k, n, { timeout: 20000 });
  };
  // Right from present 10 (0.142 s) goes to 5.142 s, present 360; the seeks to 37.9 s and 36.4 s to
  // presents 2653 and 2548. Presents 319 to 330 and 2557 to 2654 are the same black frame.
  const steps = [
    ['Home', 0], ['Comma', 0], ['Shift+Comma', 0], ['Period', 1], ['Shift+Period', 11], ['Comma', 10],
    ['ArrowRight', 360], ['Shift+Comma', 350], ['Shift+Comma', 340], ['Shift+Comma', 330], ['Shift+Comma', 320],
    ['Shift+Comma', 310], ['Period', 311], ['Period', 312], ['Period', 313], ['Period', 314], ['Period', 315],
    ['Period', 316], ['Comma', 315], ['Comma', 314], ['Shift+Period', 324],
    [37900, 2653], ['Period', 2654], ['Period', -1], ['Period', -1], ['Shift+Period', -1], ['Comma', 2654],
    ['Shift+Comma', 2644], [36400, 2548], ['Shift+Comma', 2538], ['Period', 2539],
  ];
  let shown = null;
  for (const [key, n] of steps)
    test(`${key}: ${n < 0 ? 'the credits' : `present ${n}`}`, async () => {
      const seeks = await page.evaluate(() => window.brindlex.seeks.length);
      if (typeof key === 'number') await seekTo(key);
      else await page.keyboard.press(key);
      // A step that has nowhere to go asks for no seek.
      if (n !== shown) await page.waitForFunction((k) => window.brindlex.seeks.length > k, seeks, { timeout: 20000 });
      shown = n;
      assert.equal(await shownFrame(n), n < 0 ? 'credits' : want[n]);
      assert.ok(await page.evaluate(() => window.brindlex.paused), 'no longer paused');
    });

  test('the link follows the steps', async () => {
    await page.click('#copy-link');
    await page.waitForFunction(() => window.brindlex.link !== '', null, { timeout: 5000 });
    const link = await page.evaluate(() => window.brindlex.link);
    assert.equal(new URL(link).searchParams.get('t'), String(Math.floor((2539 * 1000) / 70) / 1000), link);
  });

  test('resumed, the run goes on from the frame shown', async () => {
    const framesPaused = await page.evaluate(() => window.brindlex.frames.length);
    await page.keyboard.press('Space');
    await page.waitForFunction((k) => window.brindlex.frames.length > k + 1, framesPaused, { timeout: 10000 });
    const next = await page.evaluate((k) => window.brindlex.frames.slice(k, k + 2), framesPaused);
    assert.deepEqual(frameLines(next), want.slice(2539, 2541));
    noErrors(errors);
  });
});

// An RGB PNG as the program writes them (each row behind filter 0): its size and its bytes.
function rgbOfPng(png) {
  let width = 0;
  let height = 0;
  const idat = [];
  for (let at = 8; at + 8 <= png.length; at += 12 + png.readUInt32BE(at)) {
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + png.readUInt32BE(at));
    if (type === 'IHDR') [width, height] = [data.readUInt32BE(0), data.readUInt32BE(4)];
    if (type === 'IDAT') idat.push(data);
  }
  const rows = inflateSync(Buffer.concat(idat));
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) rows.copy(rgb, y * width * 3, y * (width * 3 + 1) + 1, (y + 1) * (width * 3 + 1));
  return { width, height, crc: crc32(rgb) };
}

// The panel, paused at a present and stepped from it, shows what --look writes for that present:
// each picture's pixels as its canvas holds them, the chip's and the tracker's text; the pointer
// over the palette names the entry under it with the DAC's values.
describe('the views', { skip: !brindlex && 'no --brindlex to write the views with' }, () => {
  let page;
  let errors;
  const pictures = ['palette', 'texture', 'depth', 'mesh'];
  const looked = (n) => {
    const out = join(scratch, `look-${n}`);
    // The present's own time, to the nanosecond below it, as a step goes to it.
    const ns = (BigInt(n) * 1000000000n) / 70n;
    const t = `${ns / 1000000000n}.${String(ns % 1000000000n).padStart(9, '0')}`;
    execFileSync(brindlex, ['--look', t, out, '--data', oracle, '--seed', '1'], { stdio: ['ignore', 'ignore', 'inherit'] });
    const look = { palette: null, texts: {} };
    for (const name of pictures) look[name] = rgbOfPng(readFileSync(join(out, `${name}.png`)));
    for (const name of ['chip', 'tracker']) look.texts[name] = readFileSync(join(out, `${name}.txt`), 'utf8');
    const frame = readFileSync(join(out, 'frame.png'));
    for (let at = 8; at + 8 <= frame.length; at += 12 + frame.readUInt32BE(at))
      if (frame.toString('latin1', at + 4, at + 8) === 'PLTE') look.dac = [...frame.subarray(at + 8, at + 8 + 768)].map((c) => c >> 2);
    rmSync(out, { recursive: true, force: true });
    return look;
  };
  // What the panel shows once its pictures are of present n.
  const shown = async (n) => {
    await page.waitForFunction((k) => ['palette', 'texture', 'depth', 'mesh'].every((name) =>
      window.brindlex.views.pictures[name]?.present === k), n, { timeout: 20000 });
    return page.evaluate((names) => {
      const out = { texts: { ...window.brindlex.views.texts } };
      for (const name of names) {
        const canvas = document.querySelector(`#views .view[data-view="${name}"] canvas`);
        const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        const rgb = [];
        for (let i = 0; i < data.length; i += 4) rgb.push(data[i], data[i + 1], data[i + 2]);
        out[name] = { width: canvas.width, height: canvas.height, rgb };
      }
      return out;
    }, pictures);
  };
  const same = (got, want, n) => {
    for (const name of pictures) {
      const { width, height, rgb } = got[name];
      assert.deepEqual([width, height], [want[name].width, want[name].height], `${name} at present ${n}`);
      assert.equal(hex(crc32(rgb)), hex(want[name].crc), `${name}'s pixels at present ${n}`);
    }
    assert.equal(got.texts.chip, want.texts.chip, `chip.txt at present ${n}`);
    assert.equal(got.texts.tracker, want.texts.tracker, `tracker.txt at present ${n}`);
  };

  before(async () => {
    ({ page, errors } = await openPage('mute&check&data=oracle&seed=1', { width: 1366, height: 768 }));
    await page.waitForFunction(() => window.brindlex.presents > 20, null, { timeout: 30000 });
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.brindlex.paused === true, null, { timeout: 5000 });
  });
  after(() => page?.close());

  test('closed, the panel is hidden and no view is open', async () => {
    assert.deepEqual(await page.evaluate(() => [window.brindlex.views.panel, window.brindlex.views.open]), [false, []]);
  });

  test('the keys 1 to 6 open the panel with every view', async () => {
    for (const key of ['Digit1', 'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6']) await page.keyboard.press(key);
    await page.waitForFunction(() => window.brindlex.views.open.length === 6, null, { timeout: 5000 });
    assert.ok(await page.evaluate(() => window.brindlex.views.panel && !document.getElementById('views').hidden));
  });

  // The main scene's palette and object at 20 s, then back to the intro's fade at 2 s (the texture's
  // last rows as a run from the start has them); each stepped on by one.
  for (const [ms, n] of [[20000, 1400], [2000, 140]]) {
    test(`paused at present ${n}: what --look writes`, async () => {
      const seeks = await page.evaluate(() => window.brindlex.seeks.length);
      await page.evaluate((to) => Module._web_seek_ms(to), ms);
      await page.waitForFunction((k) => window.brindlex.seeks.length > k, seeks, { timeout: 20000 });
      same(await shown(n), looked(n), n);
    });
    test(`stepped to present ${n + 1}: what --look writes`, async () => {
      await page.keyboard.press('Period');
      same(await shown(n + 1), looked(n + 1), n + 1);
    });
  }

  test('the pointer over the palette names the entry under it; off it, none', async () => {
    const look = looked(141);
    const box = await page.evaluate(() =>
      document.querySelector('#views .view[data-view="palette"] canvas').getBoundingClientRect().toJSON());
    const cell = box.width / 16;
    // Each cell's middle, and the last pixel of a cell beside the first of the next.
    const at = [[0, 0.5, 0.5], [15, 15.5, 0.5], [16, 0.5, 1.5], [120, 8.5, 7.5], [255, 15.5, 15.5],
                [0, 0.9, 0.5], [1, 1.1, 0.5], [16, 0.5, 1.1]];
    for (const [entry, column, row] of at) {
      await page.mouse.move(box.left + column * cell, box.top + row * cell);
      const named = await page.evaluate(() => window.brindlex.views.pointed);
      const [r, g, b] = look.dac.slice(3 * entry, 3 * entry + 3);
      assert.equal(named, `entry ${entry}: r ${r} g ${g} b ${b}`, `at column ${column}, row ${row}`);
    }
    await page.mouse.move(box.left - 20, box.top - 20);
    assert.equal(await page.evaluate(() => window.brindlex.views.pointed), '');
  });

  test('the tracker marks the row heard and keeps it in sight', async () => {
    const seeks = await page.evaluate(() => window.brindlex.seeks.length);
    await page.evaluate(() => Module._web_seek_ms(20000));
    await page.waitForFunction((k) => window.brindlex.seeks.length > k, seeks, { timeout: 20000 });
    await shown(1400);
    const seen = await page.evaluate(() => {
      const pre = document.querySelector('#views .view[data-view="tracker"] pre');
      const mark = pre.querySelector('mark');
      const p = pre.getBoundingClientRect();
      const m = mark.getBoundingClientRect();
      return { row: mark.textContent, inside: m.top >= p.top && m.bottom <= p.bottom, scrolled: pre.scrollTop };
    });
    assert.match(seen.row, /^> /);
    assert.ok(seen.inside && seen.scrolled > 0, JSON.stringify(seen));
  });

  test("the panel's button closes every view, and opens them again", async () => {
    await page.click('#views-button');
    await page.waitForFunction(() => window.brindlex.views.open.length === 0 && !window.brindlex.views.panel, null, { timeout: 5000 });
    await page.click('#views-button');
    await page.waitForFunction(() => window.brindlex.views.open.length === 6 && window.brindlex.views.panel, null, { timeout: 5000 });
    noErrors(errors);
  });
});

// F12 hands over the screen as a download: paused, and on the way at the next whole frame, each with
// the bytes of the native record's PNG of that frame, named as the window names its screenshots.
describe('screenshots', { skip: !brindlex && 'no --brindlex to record the frames with' }, () => {
  let page;
  let errors;
  const record = join(scratch, 'screenshots-record');
  before(async () => {
    execFileSync(brindlex, ['--record', record, '--data', oracle, '--seed', '1', '--escape-at', '400', '--quiet'],
                 { stdio: ['ignore', 'ignore', 'inherit'] });
    ({ page, errors } = await openPage('mute&data=oracle&seed=1&escape-at=400'));
    await page.waitForFunction(() => window.brindlex.presents > 20, null, { timeout: 30000 });
  });
  after(() => page?.close());

  const shoot = async (name) => {
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 10000 }), page.keyboard.press('F12')]);
    const bytes = readFileSync(await download.path());
    const shot = await page.evaluate(() => window.brindlex.screenshots.at(-1));
    const frame = join(record, 'frames', `${String(shot.frame).padStart(6, '0')}.png`);
    const want = shot.frame >= 0 ? readFileSync(frame) : Buffer.alloc(0);
    assert.equal(download.suggestedFilename(), name);
    assert.ok(bytes.equals(want), `${bytes.length} bytes, frame ${shot.frame} of the record ${want.length}`);
  };
  test("F12 paused: the record's frame as brindlex-0001.png", async () => {
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.brindlex.paused === true, null, { timeout: 5000 });
    await shoot('brindlex-0001.png');
  });
  test("F12 running: the record's frame as brindlex-0002.png", async () => {
    await page.keyboard.press('Space');
    await shoot('brindlex-0002.png');
  });
  test('screenshots: no console errors', () => noErrors(errors));
});

// Each refused with one line naming the hook, and no run.
const badHooks = [
  ...['seed=oops', 'fps=99999', 'escape-at=', 'seed=-1', 't=abc', 't=', 't=-3', 't=1e3', 'volume=101', 'volume=x'].map((hook) => [hook, 'is not']),
  ['t=99', 'is past the end of the run'],
];
// The refusal says what to change and offers the run without the hook instead of Run again.
const refusal = () => ({
  status: window.brindlex.status, presents: window.brindlex.presents, text: document.getElementById('status').textContent,
  shown: document.getElementById('refused-text').textContent, start: !document.getElementById('start').hidden,
  again: !document.getElementById('again').hidden, timeline: !document.getElementById('timeline').hidden,
  offers: [...document.querySelectorAll('#offers a')].map((a) => [a.textContent, a.href]),
});
for (const [hook, says] of badHooks) {
  test(`a bad ?${hook} is refused with one line, and the run without it offered`, async () => {
    const { page, errors } = await openPage(`mute&seed=5&${hook}`);
    await page.waitForFunction(() => window.brindlex.done, null, { timeout: 30000 });
    const seen = await page.evaluate(refusal);
    await page.close();
    assert.equal(seen.status, 2, seen.text);
    assert.ok(seen.text.startsWith(`brindlex: ?${hook} ${says}`), seen.text);
    assert.ok(!seen.text.includes('(status'), seen.text);
    assert.equal(seen.presents, 0);
    assert.ok(seen.shown.startsWith(seen.text) && seen.shown.includes(`?${hook.replace(/=.*/, '=')}`), seen.shown);
    assert.deepEqual([seen.start, seen.again, seen.timeline], [false, false, false]);
    const without = `${base}/?mute&seed=5`;
    assert.deepEqual(seen.offers[0], [hook.startsWith('t=') ? 'Play from the start' : `Play without ?${hook}`, without]);
    noErrors(errors);
  });
}

// ?t=500: from the start, or from the last moment, which plays to the end.
test('?t=500 offers the start and the last moment, and the last moment plays', async () => {
  const { page, errors } = await openPage('seed=1&t=500');
  await page.waitForFunction(() => window.brindlex.done, null, { timeout: 30000 });
  const seen = await page.evaluate(refusal);
  assert.equal(seen.text, 'brindlex: ?t=500 is past the end of the run (61.912 s)');
  assert.ok(seen.shown.includes('Give ?t= a moment before 61.912 s'), seen.shown);
  assert.deepEqual(seen.offers, [['Play from the start', `${base}/?seed=1`],
                                 ['Play from the last moment (?t=61.885)', `${base}/?seed=1&t=61.885`]]);
  // A click beside the offers starts nothing: there is no run.
  await page.click('#status');
  assert.equal(await page.evaluate(() => window.brindlex.audio.state), 'none');
  await Promise.all([page.waitForURL(/t=61\.885$/), page.click('#offers a:nth-child(2)')]);
  await page.waitForFunction(() => document.getElementById('status')?.textContent.startsWith('Ready'), null, { timeout: 30000 });
  await page.click('#start');
  await page.waitForFunction(() => window.brindlex.done, null, { timeout: 30000 });
  const [status, presents, text] = await page.evaluate(() => [window.brindlex.status, window.brindlex.presents, document.getElementById('status').textContent]);
  await page.close();
  assert.equal(status, 0, text);
  assert.ok(presents > 0, text);
  noErrors(errors);
});

// A data folder that is not there: the run goes on without the picture and the song, and the page names
// both URLs with the server's answer, never a path inside the WebAssembly.
test('a missing data folder: both URLs named', async () => {
  const { page } = await openPage('mute&virtual&fps=0&escape-at=1&data=nosuch');
  await page.waitForFunction(() => window.brindlex.done, null, { timeout: 60000 });
  const text = await statusText(page);
  await page.close();
  for (const name of ['brindlex.d00', 'brindlex.d01'])
    assert.ok(text.includes(`${base}/nosuch/${name} (404 Not Found)`), text);
  assert.ok(!text.includes('/data/'), text);
});

// Data servers as bad as they come, two pages at once: one that never answers, one that drips a byte
// at a time, one that streams for ever, and a file one byte longer than the run reads. Each page ends
// within the page's time for a file, naming each URL and what went wrong, and cuts the endless stream.
describe('data servers that fail', () => {
  let hostile;
  let hostileBase;
  const endless = { sent: 0, closed: false };
  const held = new Set();
  const answers = {
    '/silent/brindlex.d00': () => {},
    '/silent/brindlex.d01': (res) => res.end(Buffer.alloc(3620, 1)),
    '/endless/brindlex.d00': (res) => {
      res.writeHead(200, { 'Content-Length': String(600 * 1024 * 1024) });
      const chunk = Buffer.alloc(64 * 1024, 2);
      const more = () => {
        while (!endless.closed) {
          endless.sent += chunk.length;
          if (!res.write(chunk)) return;
        }
      };
      res.on('drain', more);
      res.on('close', () => { endless.closed = true; });
      more();
    },
    '/endless/brindlex.d01': (res) => {
      res.writeHead(200);
      const timer = setInterval(() => res.write(Buffer.alloc(1, 3)), 100);
      res.on('close', () => clearInterval(timer));
    },
  };
  const seen = {};
  before(async () => {
    hostile = createServer((req, res) => {
      held.add(res);
      res.on('close', () => held.delete(res));
      // The page is another origin; what it may read is all this server gets wrong on purpose.
      res.setHeader('Access-Control-Allow-Origin', '*');
      const answer = answers[req.url];
      if (answer) answer(res);
      else {
        res.writeHead(404);
        res.end();
      }
    });
    await new Promise((resolve) => hostile.listen(0, '127.0.0.1', resolve));
    hostileBase = `http://127.0.0.1:${hostile.address().port}`;
    const pages = await Promise.all(['silent', 'endless'].map(async (name) => {
      const started = Date.now();
      const { page, errors } = await openPage(`mute&virtual&fps=0&escape-at=1&data=${hostileBase}/${name}`);
      await page.waitForFunction(() => window.brindlex.done, null, { timeout: (fetchSeconds + 60) * 1000 });
      const result = { text: await statusText(page), status: await page.evaluate(() => window.brindlex.status),
                       errors, seconds: (Date.now() - started) / 1000 };
      await page.close();
      return [name, result];
    }));
    Object.assign(seen, Object.fromEntries(pages));
    console.log(`     ended after ${seen.silent.seconds.toFixed(1)} and ${seen.endless.seconds.toFixed(1)} s ` +
                `(the page gives a file ${fetchSeconds} s); ${(endless.sent / 1e6).toFixed(1)} MB of the endless stream sent`);
  });
  after(() => {
    for (const res of held) res.destroy();
    hostile?.close();
  });

  test('a server that never answers is named, and the run goes on without the file', () => {
    const url = `${hostileBase}/silent/brindlex.d00`;
    assert.ok(seen.silent.text.includes(`cannot open picture ${url} (no answer in ${fetchSeconds} s)`), seen.silent.text);
    assert.equal(seen.silent.status, 0, seen.silent.text);
  });
  test('a server that drips is named with what came in the time', () => {
    const url = `${hostileBase}/endless/brindlex.d01`;
    assert.match(seen.endless.text, new RegExp(`cannot open song file ${url.replace(/\./g, '\\.')} ` +
                                               `\\(only \\d+ of 3619 bytes in ${fetchSeconds} s\\)`));
    assert.equal(seen.endless.status, 0, seen.endless.text);
  });
  test('a file longer than the run reads is named, and read no further', () => {
    for (const [name, text] of [['silent/brindlex.d01', seen.silent.text], ['endless/brindlex.d00', seen.endless.text]]) {
      const bytes = name.endsWith('d00') ? 64000 : 3619;
      assert.ok(text.includes(`${hostileBase}/${name} is longer than the ${bytes} bytes the demo reads`), text);
    }
    assert.ok(endless.closed, 'the endless stream is still being read');
    assert.ok(endless.sent < 64 * 1024 * 1024, `${endless.sent} bytes of the endless stream sent`);
  });
  test('no path inside the WebAssembly, no console errors', () => {
    for (const { text, errors } of [seen.silent, seen.endless]) {
      assert.ok(!text.includes('/data/'), text);
      noErrors(errors);
    }
  });
});

// A picture and a score of one's own, made here: chosen in the page, each is made by the tools' own code
// into the bytes makepicture and songtool write, and the run with them is a native record's made with
// those files, frame for frame and sample for sample. A file the tools refuse, chosen or dropped on the
// screen, leaves the run as it was and says what the tool says, word for word.
describe('your own picture and song', { skip: !(brindlex && makepicture && songtool) && 'no --brindlex, --makepicture and --songtool' }, () => {
  const dir = join(scratch, 'own');
  const made = join(dir, 'made');
  // Grey and alpha, 8 bits, each row behind filter byte 0: rings around a point off the centre, and a
  // transparent corner, which the demo leaves undrawn.
  const grey = (width, height) => {
    const rows = Buffer.alloc(height * (1 + 2 * width));
    for (let y = 0; y < height; y++)
      for (let x = 0; x < width; x++) {
        const at = y * (1 + 2 * width) + 1 + 2 * x;
        rows[at] = Math.round(127.5 + 127.5 * Math.sin(Math.hypot(x - 17, y - 11) / 2.5));
        rows[at + 1] = x + y < 9 ? 0 : 255;
      }
    return rows;
  };
  const png = (width, height, rows) => {
    const chunk = (type, data) => {
      const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
      const out = Buffer.alloc(12 + data.length);
      out.writeUInt32BE(data.length, 0);
      body.copy(out, 4);
      out.writeUInt32BE(crc32(body), 8 + data.length);
      return out;
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8;
    header[9] = 4;
    return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                          chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
  };
  // Seven channels, channel 3 with a waveform the demo never lets the chip play, and a tune of our own.
  const scale = ['C-4', 'D-4', 'E-4', 'G-4', 'A-4', 'C-5', 'D-5', 'E-5'];
  const score = (badStep) => [
    '# a tune for the test',
    ...[1, 2, 3, 4, 5, 6, 7].map((k) => `channel ${k}  attack ${16 - k}  decay ${k + 2}  sustain ${k}  release ${k + 3}  waveform ${k === 3 ? 1 : 0}`),
    'steps',
    ...Array.from({ length: 256 }, (_, s) => [
      s === badStep ? 'Q-4' : s % 4 === 0 ? scale[(s >> 2) % 8] : '...',
      s % 8 === 2 ? scale[(s >> 3) % 8].replace('4', '3') : s % 8 === 6 ? 'off' : '...',
      s % 16 === 0 ? 'E-5' : '...', '...', s % 32 === 8 ? 'G-3' : '...', '...', s % 2 ? 'C-8' : '...',
    ].join(' ')),
  ].join('\n') + '\n';
  // The files the page is given: a good pair, and one of each fault, with what the tool says of it.
  const files = {
    'rings.png': png(34, 22, grey(34, 22)),
    'tune.score': Buffer.from(score(-1)),
    'photo.jpg': Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00]),
    'wide.png': png(16385, 1, Buffer.alloc(1 + 2 * 16385)),
    'slip.score': Buffer.from(score(40)),
  };
  const tools = { 'photo.jpg': makepicture, 'wide.png': makepicture, 'slip.score': songtool };
  const said = {};
  let native;
  let page;
  let errors;
  let seen;
  const bad = async (name, how) => {
    await page.evaluate(() => { window.brindlex.ownFiles.refused = []; });
    if (how === 'drop') {
      const transfer = await page.evaluateHandle(([file, bytes]) => {
        const data = new DataTransfer();
        data.items.add(new File([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))], file));
        return data;
      }, [name, files[name].toString('base64')]);
      await page.dispatchEvent('#screen', 'dragenter', { dataTransfer: transfer });
      const target = await page.evaluate(() => !document.getElementById('drop-target').hidden);
      await page.dispatchEvent('#screen', 'drop', { dataTransfer: transfer });
      if (!target) return { target };
    } else await page.setInputFiles('#own-files', join(dir, name));
    await page.waitForFunction(() => window.brindlex.ownFiles.refused.length > 0, null, { timeout: 30000 });
    return page.evaluate(() => ({
      target: true, refused: window.brindlex.ownFiles.refused, given: window.brindlex.ownFiles.given, kept: window.keptAcross === 1,
      status: document.getElementById('status').textContent, presents: window.brindlex.presents,
    }));
  };

  before(async () => {
    mkdirSync(made, { recursive: true });
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, name), bytes);
    // Run where the files are, so that the tools name them as the page does.
    const tool = (bin, args) => spawnSync(resolve(bin), args, { cwd: dir, encoding: 'utf8' });
    const picture = tool(makepicture, ['-o', join(made, 'brindlex.d00'), 'rings.png']);
    const song = tool(songtool, ['compile', 'tune.score', join(made, 'brindlex.d01')]);
    assert.equal(picture.status, 0, picture.stderr);
    assert.equal(song.status, 0, song.stderr);
    said.warned = song.stderr.trim().split('\n');
    for (const [name, bin] of Object.entries(tools)) {
      const refused = tool(bin, bin === songtool ? ['compile', name, join(dir, 'unused.d01')] : ['-o', join(dir, 'unused.d00'), name]);
      assert.equal(refused.status, 1, `${name}: ${refused.stderr}`);
      said[name] = refused.stderr.trim().split('\n');
    }
    native = nativeRecord(['--seed', '1'], made, { frames: true });
    ({ page, errors } = await openPage('check&fps=0&mute&virtual&seed=1'));
    await page.waitForFunction(() => window.brindlex.presents > 0, null, { timeout: 30000 });
    // Gone with the page: a reload would lose it.
    await page.evaluate(() => { window.keptAcross = 1; });
  });
  after(() => page?.close());

  for (const [name, how] of [['photo.jpg', 'choose'], ['wide.png', 'choose'], ['slip.score', 'choose'], ['slip.score', 'drop'], ['wide.png', 'drop']])
    test(`${name}, ${how === 'drop' ? 'dropped on the screen' : 'chosen'}: the tool's words, and the run goes on as it was`, async () => {
      const got = await bad(name, how);
      assert.ok(got.target, 'the screen did not show it takes a drop');
      assert.deepEqual(got.refused, said[name]);
      for (const line of said[name]) assert.ok(got.status.includes(line), got.status);
      assert.ok(got.kept, 'the page was loaded again');
      assert.deepEqual(got.given, {});
      assert.ok(got.presents > 0);
    });

  // The choice is a click on the page, which lets the run that follows start its sound without another.
  test('chosen during a run with sound, the new run plays at once, with sound', async () => {
    const live = await browser.newPage({ viewport: { width: 1024, height: 900 } });
    const liveErrors = [];
    live.on('pageerror', (e) => liveErrors.push(e.message));
    await live.goto(`${base}/?seed=1`);
    await live.waitForFunction(() => document.getElementById('status').textContent.startsWith('Ready'), null, { timeout: 30000 });
    await live.click('#start');
    await live.waitForFunction(() => window.brindlex.presents > 5, null, { timeout: 30000 });
    await Promise.all([live.waitForEvent('load'), live.setInputFiles('#own-files', join(dir, 'rings.png'))]);
    const playing = await live.waitForFunction(() => window.brindlex.presents > 5 && window.brindlex.audio.state === 'running',
                                               null, { timeout: 30000 }).then(() => true, () => false);
    const [given, start] = await live.evaluate(() => [window.brindlex.ownFiles.given, !document.getElementById('start').hidden]);
    await live.close();
    assert.ok(playing && !start, 'the new run waits for a click');
    assert.deepEqual(given, { 'brindlex.d00': 'rings.png' });
    noErrors(liveErrors);
  });

  describe('chosen, a good picture and score', () => {
    before(async () => {
      await Promise.all([page.waitForEvent('load'), page.setInputFiles('#own-files', [join(dir, 'rings.png'), join(dir, 'tune.score')])]);
      await page.waitForFunction(() => window.brindlex?.done, null, { timeout: 120000 });
      seen = await page.evaluate(() => ({
        frames: brindlex.frames, chipWrites: brindlex.chipWrites, status: brindlex.status, audioSha256: brindlex.audioSha256,
        audioSamples: brindlex.audioSamples, own: brindlex.ownFiles, kept: window.keptAcross === 1,
        line: document.getElementById('status').textContent,
      }));
    });

    test('the page plays them from the start, saying the warning songtool gives', () => {
      assert.ok(!seen.kept);
      assert.deepEqual(seen.own.given, { 'brindlex.d00': 'rings.png', 'brindlex.d01': 'tune.score' });
      assert.deepEqual(seen.own.told, said.warned);
      assert.ok(said.warned[0].startsWith('tune.score:4:') && said.warned[0].includes('channel 3 sets waveform 1'), said.warned[0]);
      assert.ok(seen.line.startsWith(said.warned.join('\n')), seen.line);
      assert.equal(seen.status, 0, seen.line);
    });
    test("frame CRCs: the native record's with the tools' files", () => {
      const got = frameLines(seen.frames);
      const firstDiff = native.frames.findIndex((line, i) => got[i] !== line);
      assert.equal(got.length, native.frames.length, `${got.length} presents, ${native.frames.length} in the record`);
      assert.equal(firstDiff, -1, `first difference at ${firstDiff}: ${got[firstDiff]} against ${native.frames[firstDiff]}`);
    });
    test("the sound's SHA-256 and the chip writes: the native record's", () => {
      assert.equal(seen.audioSha256, native.audioSha256, `${seen.audioSamples} samples in the browser, ${native.samples} in music.wav`);
      assert.equal(seen.chipWrites, native.chipWrites);
    });
    test("the downloads are the tools' files, byte for byte", async () => {
      for (const name of ['brindlex.d00', 'brindlex.d01']) {
        const [download] = await Promise.all([page.waitForEvent('download', { timeout: 10000 }),
                                              page.click(`#own-links a[download="${name}"]`)]);
        assert.equal(download.suggestedFilename(), name);
        assert.ok(readFileSync(await download.path()).equals(readFileSync(join(made, name))), name);
      }
    });
    test("the demo's own brings the data folder's back", async () => {
      await Promise.all([page.waitForEvent('load'), page.click('#own-reset')]);
      await page.waitForFunction(() => window.brindlex?.done, null, { timeout: 120000 });
      const [given, shown, status] = await page.evaluate(() => [window.brindlex.ownFiles.given,
        !document.getElementById('own-made').hidden, window.brindlex.status]);
      assert.deepEqual([given, shown, status], [{}, false, 0]);
      noErrors(errors);
    });
  });
});
