// The browser build in a real browser: Debian's chromium, headless, driven by playwright-core.
//   node browser-test.mjs --site DIR --oracle DIR [--brindlex BIN] [--screenshot PNG] [--help-screenshot PNG]
// Frame CRCs against the independent model's records (from the start and from moments ?t= names),
// chip writes and the sound's SHA-256 against the native binary's records, a screenshot of the main
// scene, sound after a start click, the viewer's keys, screenshots equal to the record's frames,
// seeking by key and by the timeline, bad input, and the page's size.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { startServer } from '../serve.mjs';

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const site = option('--site');
const oracle = option('--oracle');
const brindlex = option('--brindlex');
const screenshotTo = option('--screenshot');
const helpScreenshotTo = option('--help-screenshot');
if (!site || !oracle) {
  console.error('usage: node browser-test.mjs --site DIR --oracle DIR [--brindlex BIN] [--screenshot PNG] [--help-screenshot PNG]');
  process.exit(2);
}

// Users' browsers live anywhere: a setting first, then the PATH.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter))
    for (const name of ['chromium', 'chromium-browser']) {
      try {
        if (statSync(join(dir, name)).isFile()) return join(dir, name);
      } catch {}
    }
  return null;
}

const scratch = mkdtempSync(join(tmpdir(), 'brindlex-web-'));
let passed = 0;
let failed = 0;
function report(ok, name, detail = '') {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}

const hex = (v) => v.toString(16).padStart(8, '0');
const frameLines = (frames) => frames.map(([n, s, p]) => `${n} ${hex(s)} ${hex(p)}`);

// What a native record of the run holds: its chip writes, counted from its DRO capture, and the
// SHA-256 of its music.wav's samples (the data chunk).
function nativeRecord(args, data) {
  const out = join(scratch, `native-${args.join('_')}-${data === oracle ? 'oracle' : 'ours'}`);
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
  rmSync(out, { recursive: true, force: true });
  return { chipWrites, audioSha256: samples && createHash('sha256').update(samples).digest('hex'), samples: samples && samples.length / 2 };
}

async function openPage(browser, base, query, viewport = { width: 1024, height: 900 }) {
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${base}/?${query}`);
  return { page, errors };
}

// The frames against the independent model's; where there is a native run to compare, the chip
// writes and the sound against a native record of it. The sound is compared on our own data too.
const compared = [
  { name: 'whole run, seed 1, virtual time', query: 'seed=1&virtual', file: 'frames-seed1.txt', native: ['--seed', '1'] },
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
  // Another frame rate is another run: its moments and its sound are a record's at that rate.
  { name: 'from ?t=20 at 35 frames a second, our data', query: 'seed=3&virtual&fps=35&t=20', ours: true, from: 700,
    native: ['--seed', '3', '--fps', '35', '--start-at', '20'] },
];

function compareFrames(run, result) {
  const want = readFileSync(join(oracle, run.file), 'utf8').trim().split('\n').slice(run.from || 0);
  const got = frameLines(result.frames);
  let same = 0;
  for (let i = 0; i < Math.min(want.length, got.length); i++) if (want[i] === got[i]) same++;
  const firstDiff = want.findIndex((line, i) => got[i] !== line);
  report(same === want.length && got.length === want.length, `${run.name}: frame CRCs`,
         `${same} of ${want.length} equal, ${got.length} presents` + (firstDiff >= 0 ? `, first difference at ${firstDiff}` : ''));
}

function compareNative(run, result) {
  const native = nativeRecord(run.native, run.ours ? join(site, 'data') : oracle);
  // From a moment, the record's DRO starts with the chip's state there: its writes are not the page's.
  if (!run.from)
    report(result.chipWrites === native.chipWrites, `${run.name}: chip writes`,
           `${result.chipWrites} in the browser, ${native.chipWrites} native`);
  report(result.audioSha256 !== null && result.audioSha256 === native.audioSha256, `${run.name}: the sound's SHA-256`,
         `${result.audioSha256} of ${result.audioSamples} samples in the browser, ` +
         `${native.audioSha256} of ${native.samples} in music.wav`);
}

async function checkFrames(browser, base, run) {
  const data = run.ours ? '' : '&data=oracle';
  const { page, errors } = await openPage(browser, base, `check&fps=0&mute${data}&${run.query}`);
  await page.waitForFunction(() => window.brindlex.done, null, { timeout: 120000 });
  const result = await page.evaluate(() => ({
    frames: brindlex.frames, chipWrites: brindlex.chipWrites, fps: brindlex.fps, status: brindlex.status,
    audioSha256: brindlex.audioSha256, audioSamples: brindlex.audioSamples, turns: brindlex.turns,
  }));
  await page.close();
  if (run.file) compareFrames(run, result);
  // Unpaced, the page still draws and takes keys every 1/60 s of the run.
  if (!run.from && !run.query.includes('escape-at'))
    report(result.turns >= 2, `${run.name}: the page gets its turn during the run`, `${result.turns} turns`);
  report(result.status === 0 && errors.length === 0, `${run.name}: ends with status 0, no console errors`,
         `status ${result.status}` + (errors.length ? `, ${errors.join(' | ')}` : ''));
  if (run.native && brindlex) compareNative(run, result);
  return result;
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
async function checkLive(browser, base, withoutWorklet = false) {
  const page = await browser.newPage({ viewport: { width: 1024, height: 900 } });
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  if (withoutWorklet)
    await page.addInitScript(() => Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', { get: () => undefined }));
  await page.goto(`${base}/?seed=1`);
  const how = withoutWorklet ? ' (script processor)' : '';
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Ready'), null, { timeout: 30000 });
  await page.click('#start');
  await page.waitForFunction(() => window.brindlex.presents > 5, null, { timeout: 30000 });
  // Past the intro at once, as a tap on Skip does; the music starts with the main scene.
  await page.click('#skip');
  await page.waitForFunction(() => window.brindlex.chipWrites > 0, null, { timeout: 30000 });
  const atMain = await page.evaluate(() => window.brindlex.presents);
  await page.waitForFunction((n) => window.brindlex.presents > n + 140, atMain, { timeout: 30000 });
  const shot = await page.locator('#canvas').screenshot();
  const share = await litShare(page, shot);
  report(share.lit > 0.005 && share.colours > 16, `main scene${how}: the canvas screenshot is not blank`,
         `${(share.lit * 100).toFixed(1)} % lit, ${share.colours} colours, ${share.width} x ${share.height}`);
  const box = await page.locator('#canvas').boundingBox();
  report(Math.abs(box.width / box.height - 4 / 3) < 0.01, 'the canvas is shown in the 4:3 shape',
         `${box.width.toFixed(0)} x ${box.height.toFixed(0)}`);
  const heard = await page.waitForFunction(() => window.brindlex.audio.rms > 0.002, null, { timeout: 15000 })
    .then(() => true, () => false);
  const audio = await page.evaluate(() => window.brindlex.audio);
  report(audio.state === 'running', `after the start click the audio context runs${how}`, `${audio.state} at ${audio.rate} Hz`);
  report(heard, `the emulated chip is heard${how}`, `rms ${audio.rms.toFixed(4)}, peak ${audio.peak.toFixed(3)}, ${audio.underruns} underruns`);
  // M fades the sound out and back in: the samples themselves, not the device's volume.
  await page.keyboard.press('KeyM');
  const silenced = await page.waitForFunction(() => window.brindlex.audio.rms < 0.0005, null, { timeout: 10000 })
    .then(() => true, () => false);
  await page.keyboard.press('KeyM');
  const back = await page.waitForFunction(() => window.brindlex.audio.rms > 0.002, null, { timeout: 10000 })
    .then(() => true, () => false);
  const after = await page.evaluate(() => window.brindlex.audio.rms);
  report(silenced && back, `M mutes the chip and M again brings it back${how}`, `rms ${after.toFixed(4)} after`);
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
  report(errors.length === 0, `live run${how}: no console errors`, errors.join(' | '));
  await page.close();
}

// Esc from the keyboard, held a while: every part is skipped and the run ends at once. Paced, so
// that the run cannot have ended on its own before the key arrives on a busy machine.
async function checkEscapeKey(browser, base) {
  const { page, errors } = await openPage(browser, base, 'mute&seed=1');
  await page.waitForFunction(() => window.brindlex.presents > 0, null, { timeout: 30000 });
  await page.keyboard.down('Escape');
  await page.waitForFunction(() => window.brindlex.done, null, { timeout: 30000 });
  await page.keyboard.up('Escape');
  const presents = await page.evaluate(() => window.brindlex.presents);
  report(presents < 2655 && errors.length === 0, 'Esc on the keyboard skips to the end', `${presents} presents`);
  await page.close();
}

// Space pauses: the frames stop, the mark shows; Space again and they go on.
async function checkPause(browser, base) {
  const { page, errors } = await openPage(browser, base, 'mute&seed=1');
  await page.waitForFunction(() => window.brindlex.presents > 20, null, { timeout: 30000 });
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.brindlex.paused === true, null, { timeout: 5000 });
  const before = await page.evaluate(() => window.brindlex.presents);
  await page.waitForTimeout(600);
  const [after, markShown] = await page.evaluate(
    () => [window.brindlex.presents, !document.getElementById('paused').hidden]);
  report(after - before <= 1 && markShown, 'Space pauses the frames and shows the mark',
         `${after - before} presents in 0.6 s paused`);
  await page.keyboard.press('Space');
  const resumed = await page.waitForFunction((n) => window.brindlex.presents > n + 20, after, { timeout: 10000 })
    .then(() => true, () => false);
  const markHidden = await page.evaluate(() => document.getElementById('paused').hidden);
  report(resumed && markHidden && errors.length === 0, 'Space again resumes where it stood', errors.join(' | '));
  await page.close();
}

// The viewer's keys as in the window: the volume in steps with its mark (a change unmutes), the
// mute, and the help with the demo's own list of keys.
async function checkViewerKeys(browser, base) {
  const { page, errors } = await openPage(browser, base, 'mute&seed=1&volume=40');
  await page.waitForFunction(() => window.brindlex.presents > 5, null, { timeout: 30000 });
  const steps = [
    { keys: [], percent: 40, muted: false, mark: 'volume 40%' },
    { keys: ['Minus', 'Minus', 'Minus'], percent: 10, muted: false, mark: 'volume 10%' },
    { keys: ['KeyM'], percent: 10, muted: true, mark: 'muted' },
    { keys: ['Shift+Equal'], percent: 20, muted: false, mark: 'volume 20%' },
    { keys: Array(9).fill('NumpadAdd'), percent: 100, muted: false, mark: 'volume 100%' },
  ];
  for (const step of steps) {
    for (const key of step.keys) await page.keyboard.press(key);
    const got = await page.waitForFunction(
      (want) => window.brindlex.volume.percent === want.percent && window.brindlex.volume.muted === want.muted,
      step, { timeout: 5000 }).then(() => true, () => false);
    const [volume, mark, shown] = await page.evaluate(
      () => [window.brindlex.volume, document.getElementById('mark').textContent, !document.getElementById('mark').hidden]);
    report(got && mark === step.mark && shown, `${step.keys.join(' ') || '?volume=40'}: ${step.mark}`,
           `${JSON.stringify(volume)}, mark '${mark}'${shown ? '' : ' (hidden)'}`);
  }
  await page.keyboard.press('F1');
  await page.waitForFunction(() => window.brindlex.help === true, null, { timeout: 5000 }).catch(() => {});
  const help = await page.evaluate(() => ({ shown: !document.getElementById('help').hidden,
                                            text: document.getElementById('help').textContent }));
  const lines = help.text.split('\n');
  const listed = ['Space, P', '+ / -', 'M', 'F12', 'F11, Alt+Enter', 'F1, H', 'Esc'].every((k) => lines.some((l) => l.startsWith(k)));
  report(help.shown && lines[0] === 'brindlex - keys' && listed, 'F1 shows the keys from the demo\'s own list',
         `${lines.length} lines: ${lines.slice(2, 4).join(' | ')}`);
  if (helpScreenshotTo) {
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.brindlex.paused === true, null, { timeout: 5000 });
    await page.screenshot({ path: helpScreenshotTo });
    console.log(`     help screenshot: ${helpScreenshotTo}`);
    await page.keyboard.press('Space');
  }
  await page.keyboard.press('KeyH');
  const hidden = await page.waitForFunction(() => window.brindlex.help === false, null, { timeout: 5000 })
    .then(() => true, () => false);
  report(hidden && errors.length === 0, 'H hides them again', errors.join(' | '));
  await page.close();
}

// F12 hands over the screen as a download: paused, and on the way at the next whole frame, each with
// the bytes of the native record's PNG of that frame, named as the window names its screenshots.
async function checkScreenshots(browser, base) {
  if (!brindlex) return;
  const record = join(scratch, 'screenshots-record');
  execFileSync(brindlex, ['--record', record, '--data', oracle, '--seed', '1', '--escape-at', '400', '--quiet'],
               { stdio: ['ignore', 'ignore', 'inherit'] });
  const { page, errors } = await openPage(browser, base, 'mute&data=oracle&seed=1&escape-at=400');
  await page.waitForFunction(() => window.brindlex.presents > 20, null, { timeout: 30000 });
  const shoot = async (name, how) => {
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 10000 }), page.keyboard.press('F12')]);
    const bytes = readFileSync(await download.path());
    const shot = await page.evaluate(() => window.brindlex.screenshots.at(-1));
    const frame = join(record, 'frames', `${String(shot.frame).padStart(6, '0')}.png`);
    const want = shot.frame >= 0 ? readFileSync(frame) : Buffer.alloc(0);
    report(download.suggestedFilename() === name && bytes.equals(want), `F12 ${how}: the record's frame as ${name}`,
           `${download.suggestedFilename()}, ${bytes.length} bytes, frame ${shot.frame} of the record ${want.length}`);
  };
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.brindlex.paused === true, null, { timeout: 5000 });
  await shoot('brindlex-0001.png', 'paused');
  await page.keyboard.press('Space');
  await shoot('brindlex-0002.png', 'running');
  report(errors.length === 0, 'screenshots: no console errors', errors.join(' | '));
  await page.close();
}

// After Esc the timeline and the links are the run's with its Esc: a link copied paused in the main
// scene's one sweep opens the frame that was on the screen, and one copied over the credits at the end
// (Esc ends their wait at once) opens them.
async function checkLinksAfterEsc(browser, base) {
  const { page, errors } = await openPage(browser, base, 'mute&seed=44999&escape-at=300&check');
  const copyAt = async (ms) => {
    await page.waitForFunction((at) => window.brindlex.position >= at, ms, { timeout: 30000 });
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.brindlex.paused === true, null, { timeout: 5000 });
    await Promise.all([page.waitForEvent('download', { timeout: 10000 }), page.keyboard.press('F12')]);
    await page.evaluate(() => { window.brindlex.link = ''; });
    await page.click('#copy-link');
    await page.waitForFunction(() => window.brindlex.link !== '', null, { timeout: 5000 });
    const copied = await page.evaluate(() => ({ link: window.brindlex.link, shown: window.brindlex.screenshots.at(-1).frame,
                                                creditsMs: window.brindlex.outline.creditsMs }));
    await page.keyboard.press('Space');
    await page.waitForFunction((n) => n < 0 || window.brindlex.frames.some(([m]) => m === n), copied.shown, { timeout: 5000 });
    copied.frame = await page.evaluate((n) => window.brindlex.frames.find(([m]) => m === n) || null, copied.shown);
    return copied;
  };
  const opened = async (link) => {
    const { page: linked } = await openPage(browser, base, `check&fps=0&${new URL(link).search.slice(1)}`);
    await linked.waitForFunction(() => window.brindlex.done, null, { timeout: 60000 });
    const frames = await linked.evaluate(() => window.brindlex.frames);
    await linked.close();
    return frames;
  };
  const inScene = await copyAt(6000);
  await page.waitForFunction(() => window.brindlex.done, null, { timeout: 30000 });
  await page.evaluate(() => { window.brindlex.link = ''; });
  await page.click('#copy-link');
  await page.waitForFunction(() => window.brindlex.link !== '', null, { timeout: 5000 });
  const inCredits = await page.evaluate(() => ({ link: window.brindlex.link, creditsMs: window.brindlex.outline.creditsMs }));
  await page.close();
  const sceneFrames = await opened(inScene.link);
  const first = sceneFrames[0] || [];
  report(new URL(inScene.link).searchParams.get('escape-at') === '300' && inScene.frame !== null &&
         first.join() === inScene.frame.join(), 'after Esc, a link opens the frame that was on the screen',
         `${inScene.link}: frame ${inScene.frame} on the screen, ${first} opened`);
  const creditsFrames = await opened(inCredits.link);
  report(inCredits.creditsMs < 7100 && creditsFrames.length === 0 && errors.length === 0,
         'after Esc, the timeline has the credits where they came, and a link in them opens them',
         `${inCredits.link}: the credits from ${inCredits.creditsMs} ms, ${creditsFrames.length} frames opened`);
}

// Each refused with one line naming the hook, and no run.
const badHooks = [
  ...['seed=oops', 'fps=99999', 'escape-at=', 'seed=-1', 't=abc', 't=', 't=-3', 't=1e3', 'volume=101', 'volume=x'].map((hook) => [hook, 'is not']),
  ['t=99', 'is past the end of the run'],
];

// Seeking in a live page with sound: the keys, the timeline, a seek while paused, the link to the
// moment; then the time of a seek to the farthest moment, which is measured here and never asserted.
async function checkSeeking(browser, base) {
  const { page, errors } = await openPage(browser, base, 'seed=1&check');
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Ready'), null, { timeout: 30000 });
  // The page makes the chip's copies while it waits for the start, so that a seek to the farthest
  // moment at once after it has one near.
  await page.waitForFunction(() => window.brindlex.chipCopies.of > 0 &&
    window.brindlex.chipCopies.made === window.brindlex.chipCopies.of, null, { timeout: 30000 });
  await page.click('#start');
  await page.waitForFunction(() => window.brindlex.presents > 5, null, { timeout: 30000 });
  const endMs = await page.evaluate(() => window.brindlex.outline.endMs);
  const seekTo = async (ms) => {
    const n = await page.evaluate(() => window.brindlex.seeks.length);
    await page.evaluate((to) => Module._web_seek_ms(to), ms);
    await page.waitForFunction((k) => window.brindlex.seeks.length > k, n, { timeout: 20000 });
    return page.evaluate(() => window.brindlex.seeks.at(-1));
  };
  const atOnce = await seekTo(endMs - 1);
  await seekTo(0);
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
  report(near(right.to, right.before + 5000) && near(left.to, Math.max(0, left.before - 5000)) && home.to === 0,
         'Right and Left seek 5 s, Home to the start',
         `${right.before} -> ${right.to}, ${left.before} -> ${left.to}, ${home.before} -> ${home.to} ms`);

  // Paused, a click on the timeline shows that moment's frame and stays paused; resumed, the run goes
  // on with the moment's own frames, the first of them equal to the oracle's.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.brindlex.paused === true, null, { timeout: 5000 });
  const box = await page.locator('#track').boundingBox();
  const shotBefore = await page.locator('#canvas').screenshot();
  const count = await page.evaluate(() => window.brindlex.seeks.length);
  await page.mouse.click(box.x + box.width * 0.4, box.y + box.height / 2);
  await page.waitForFunction((n) => window.brindlex.seeks.length > n, count, { timeout: 10000 });
  const clicked = await page.evaluate(() => window.brindlex.seeks.at(-1).ms);
  await page.waitForTimeout(500);
  const framesPaused = await page.evaluate(() => window.brindlex.frames.length);
  const shotPaused = await page.locator('#canvas').screenshot();
  await page.waitForTimeout(300);
  const [framesStill, stillPaused] = await page.evaluate(() => [window.brindlex.frames.length, window.brindlex.paused]);
  const shotStill = await page.locator('#canvas').screenshot();
  report(Math.abs(clicked - endMs * 0.4) < endMs * 0.02 && stillPaused && framesStill === framesPaused &&
         !shotPaused.equals(shotBefore) && shotPaused.equals(shotStill),
         'paused, a click on the timeline shows its moment and stays paused', `to ${clicked} ms of ${endMs}`);
  await page.keyboard.press('Space');
  await page.waitForFunction((n) => window.brindlex.frames.length > n, framesPaused, { timeout: 10000 });
  const first = await page.evaluate((n) => window.brindlex.frames[n], framesPaused);
  const want = readFileSync(join(oracle, 'frames-seed1.txt'), 'utf8').trim().split('\n');
  const present = Math.ceil((clicked * 70) / 1000);
  report(first[0] === present && frameLines([first])[0] === want[present],
         'resumed, the run goes on with the moment\'s frame', `${frameLines([first])[0]} against ${want[present]}`);

  // A drag goes where the pointer is let go, through the moments on the way.
  const beforeDrag = await page.evaluate(() => window.brindlex.seeks.length);
  await page.mouse.move(box.x + box.width * 0.1, box.y + box.height / 2);
  await page.mouse.down();
  for (const share of [0.2, 0.3, 0.45]) await page.mouse.move(box.x + box.width * share, box.y + box.height / 2, { steps: 3 });
  await page.mouse.up();
  await page.waitForFunction((n) => window.brindlex.seeks.length > n && Math.abs(window.brindlex.seeks.at(-1).ms -
    window.brindlex.outline.endMs * 0.45) < window.brindlex.outline.endMs * 0.02, beforeDrag, { timeout: 10000 })
    .catch(() => {});
  const dragged = await page.evaluate(() => window.brindlex.seeks.at(-1).ms);
  report(Math.abs(dragged - endMs * 0.45) < endMs * 0.02, 'a drag on the timeline goes where it is let go',
         `to ${dragged} ms of ${endMs}`);

  await page.click('#copy-link');
  await page.waitForFunction(() => window.brindlex.link !== '', null, { timeout: 5000 });
  const [link, position] = await page.evaluate(() => [window.brindlex.link, window.brindlex.position]);
  const linked = new URL(link).searchParams;
  const t = Number(linked.get('t'));
  report(linked.get('seed') === '1' && !linked.has('check') && t <= position / 1000 && t > position / 1000 - 0.2,
         'copy a link to this moment', `${link} at ${position} ms`);

  // The farthest moment, as the bench measures it natively.
  const took = [];
  for (let i = 0; i < 5; i++) took.push((await seekTo(endMs - 1)).tookMs);
  took.sort((a, b) => a - b);
  console.log(`     seek: ${took[2].toFixed(1)} ms to the farthest point (median of ${took.length}), ` +
              `${atOnce.tookMs.toFixed(1)} ms at once after the start`);
  report(errors.length === 0, 'seeking: no console errors', errors.join(' | '));
  await page.close();
}

async function checkBadInput(browser, base) {
  for (const [hook, says] of badHooks) {
    const { page, errors } = await openPage(browser, base, `mute&${hook}`);
    await page.waitForFunction(() => window.brindlex.done, null, { timeout: 30000 });
    const [status, text, presents] = await page.evaluate(
      () => [window.brindlex.status, document.getElementById('status').textContent, window.brindlex.presents]);
    report(status === 2 && text.startsWith(`brindlex: ?${hook} ${says}`) && presents === 0 && errors.length === 0,
           `a bad ?${hook} is refused with one line`, `status ${status}: ${text}`);
    await page.close();
  }
}

// A data folder that is not there: the run goes on without the picture and the song, and the page names
// both URLs with the server's answer, never a path inside the WebAssembly.
async function checkMissingData(browser, base) {
  const { page } = await openPage(browser, base, 'mute&virtual&fps=0&escape-at=1&data=nosuch');
  await page.waitForFunction(() => window.brindlex.done, null, { timeout: 60000 });
  const text = await page.evaluate(() => document.getElementById('status').textContent);
  const named = ['brindlex.d00', 'brindlex.d01'].every((name) => text.includes(`${base}/nosuch/${name} (404 Not Found)`));
  report(named && !text.includes('/data/'), 'a missing data folder: both URLs named', text.replace(/\n/g, ' | '));
  await page.close();
}

function checkSize() {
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
  report(packed < 600 * 1024, 'the whole page is under 600 KB with gzip', `${(packed / 1024).toFixed(1)} KB (${(raw / 1024).toFixed(1)} KB as files)`);
}

const executablePath = findChromium();
if (!executablePath) {
  console.error('brindlex: no chromium on PATH (set CHROMIUM to its path)');
  process.exit(1);
}
const server = await startServer(site, { '/oracle': oracle });
const base = `http://127.0.0.1:${server.address().port}`;
// Without these the browser keeps calling hosts this machine cannot reach.
const browser = await chromium.launch({
  executablePath,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--autoplay-policy=user-gesture-required'],
});
try {
  checkSize();
  for (const run of compared) {
    const result = await checkFrames(browser, base, run);
    console.log(`     unpaced: ${result.fps.toFixed(0)} frames per second`);
  }
  await checkLive(browser, base);
  await checkLive(browser, base, true);
  await checkEscapeKey(browser, base);
  await checkPause(browser, base);
  await checkViewerKeys(browser, base);
  await checkSeeking(browser, base);
  await checkLinksAfterEsc(browser, base);
  await checkScreenshots(browser, base);
  await checkBadInput(browser, base);
  await checkMissingData(browser, base);
} catch (e) {
  report(false, 'the browser run', e.message.split('\n')[0]);
} finally {
  await browser.close();
  server.close();
  rmSync(scratch, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
