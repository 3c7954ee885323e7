// The page's unpaced speed in headless Chromium:
//   node bench/page-fps.mjs [--runs N] [--query Q] [--native BRINDLEX] SITE...
// Each SITE is a folder scripts/web built. One browser loads the sites in turn, N times each after one
// load of each to warm up, and prints each site's median frames per second as the page counts them
// (first present to last). The browser is given a few seconds to settle first: pinned to one core
// (taskset), its start-up work would otherwise fall on the first run.
//
// With --native, each round also runs `BRINDLEX --bench --seed 1` (on the same cores: it inherits
// them) between the page loads, and the page of the first site seeks to the farthest moment five times
// with sound, so that one run prints both programs' speed, their ratio round by round and both seeks.
// Then the first site is started as a viewer starts it, N times with sound and paced: the time from
// the click to the first frame and to the first sound the program hands the device, and the same
// with a seek to the middle of the run (the music plays there) from the first frame on: to the moment's
// frame and sound, how long from the seek's asking to its moment, and the chip's own time (the
// program's sum over its slices of copies) for the copies that seek waited for, in those runs and in
// as many loads left idle before the click.
import { execFileSync } from 'node:child_process';
import { chromium } from '../web/node_modules/playwright-core/index.mjs';
import { startServer } from '../web/serve.mjs';

const args = process.argv.slice(2);
let runs = 5;
let query = 'fps=0&mute&seed=1';
let native = null;
const sites = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--runs') runs = Number(args[++i]);
  else if (args[i] === '--query') query = args[++i];
  else if (args[i] === '--native') native = args[++i];
  else sites.push(args[i]);
}
if (!sites.length || !(runs >= 1) || native === undefined) {
  console.error('usage: node bench/page-fps.mjs [--runs N] [--query Q] [--native BRINDLEX] SITE...');
  process.exit(2);
}

const settleMs = 3000;
const servers = await Promise.all(sites.map((site) => startServer(site, {}, 0)));
const flags = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic', '--autoplay-policy=no-user-gesture-required'];
if (process.getuid?.() === 0) flags.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: flags });
await new Promise((resolve) => setTimeout(resolve, settleMs));
const address = (server) => `http://127.0.0.1:${server.address().port}`;

async function once(server) {
  const page = await browser.newPage();
  await page.goto(`${address(server)}/?${query}`);
  await page.waitForFunction(() => window.brindlex && window.brindlex.done, null, { timeout: 120000 });
  const { fps, status } = await page.evaluate(() => window.brindlex);
  await page.close();
  if (status !== 0) throw new Error(`the run ended with status ${status}`);
  return fps;
}

// The native program's whole-run speed and its seek line.
function nativeBench() {
  const out = execFileSync(native, ['--bench', '--seed', '1'], { encoding: 'utf8' });
  const fps = Number((out.match(/^whole run: (\d+) fps/m) || [])[1]);
  const seek = (out.match(/^seek: .*$/m) || [''])[0];
  if (!fps) throw new Error(`no "whole run:" line from ${native} --bench`);
  return { fps, seek };
}

// With sound, as a viewer starts it, five seeks to the end once the run's waits have made the chip's
// timeline whole.
async function pageSeeks(server) {
  const page = await browser.newPage();
  await page.goto(`${address(server)}/?seed=1`);
  await page.waitForFunction(() => window.brindlex && window.brindlex.chipCopies.of > 0, null, { timeout: 60000 });
  await page.click('#start');
  await page.waitForFunction(() => window.brindlex.presents > 5 &&
    window.brindlex.chipCopies.made === window.brindlex.chipCopies.of, null, { timeout: 60000 });
  const endMs = await page.evaluate(() => window.brindlex.outline.endMs);
  const took = [];
  for (let i = 0; i < 5; i++) {
    const n = await page.evaluate(() => window.brindlex.seeks.length);
    await page.evaluate((ms) => Module._web_seek_ms(ms), endMs - 1);
    await page.waitForFunction((k) => window.brindlex.seeks.length > k, n, { timeout: 60000 });
    took.push(await page.evaluate(() => window.brindlex.seeks.at(-1).tookMs));
  }
  await page.close();
  return took;
}

// Kept in the page before its scripts run: when the click came, the seek was done, and the first
// frame and sound after each; the copies of the chip a seek waited for, and the chip's own time for
// each count of copies made.
function watchStart() {
  const seen = (window.startSeen = { click: null, sought: null, frame: null, sound: null, seek: false,
    needed: 0, renderMs: [0] });
  window.addEventListener('click', () => { seen.click ??= performance.now(); }, true);
  const after = () => (seen.sought ?? seen.click);
  let page;
  Object.defineProperty(window, 'BrindlexPage', {
    configurable: true,
    get: () => page,
    set(calls) {
      const { show, sought, chipCopies } = calls;
      calls.chipCopies = (made, of, needed, renderMs) => {
        seen.needed = Math.max(seen.needed, needed);
        if (renderMs !== undefined) seen.renderMs[made - 1] ??= renderMs;
        return chipCopies(made, of, needed, renderMs);
      };
      calls.show = (...args) => {
        if (after() !== null && seen.frame === null) seen.frame = performance.now();
        // The seek goes in as soon as the run takes one: asked at each frame from the first until done.
        if (seen.seek && seen.click !== null && seen.sought === null)
          setTimeout(() => {
            seen.asked ??= performance.now();
            Module._web_seek_ms(window.brindlex.outline.endMs / 2);
          });
        return show(...args);
      };
      calls.sought = (...args) => {
        if (seen.click !== null && seen.sought === null) {
          seen.sought = performance.now();
          seen.waitedMs = seen.sought - seen.asked;
          seen.frame = seen.sound = null;
        }
        return sought(...args);
      };
      page = calls;
    },
  });
}

async function startTimes(server, seek) {
  const page = await browser.newPage();
  await page.addInitScript(watchStart);
  await page.goto(`${address(server)}/?seed=1`);
  await page.waitForFunction(() => window.brindlex && window.brindlex.chipCopies.of > 0, null, { timeout: 60000 });
  await page.evaluate((seekAtClick) => {
    // The program's export binds itself at its first call, over whatever stands in its place.
    Module._web_render_audio(0);
    const render = Module._web_render_audio;
    const seen = window.startSeen;
    Module._web_render_audio = (n) => {
      const at = render(n);
      if (at && seen.click !== null && seen.sound === null && (!seekAtClick || seen.sought !== null))
        seen.sound = performance.now();
      return at;
    };
    seen.seek = seekAtClick;
  }, seek);
  await page.click('#start');
  await page.waitForFunction((seekAtClick) => {
    const seen = window.startSeen;
    return seen.frame !== null && seen.sound !== null && (!seekAtClick || seen.sought !== null);
  }, seek, { timeout: 60000 });
  const seen = await page.evaluate(() => window.startSeen);
  await page.close();
  return { frame: seen.frame - seen.click, sound: seen.sound - seen.click, seek: seen.waitedMs,
           needed: seen.needed, chipMs: seen.renderMs[seen.needed - 1] ?? NaN };
}

// The chip's own time to make `needed` copies with the page idle: before the click, where the
// program makes them between its looks for it. Where a look made two copies, the count after it.
async function chipTime(server, needed) {
  const page = await browser.newPage();
  await page.addInitScript(watchStart);
  await page.goto(`${address(server)}/?seed=1`);
  await page.waitForFunction((n) => window.startSeen.renderMs.length >= n, needed, { timeout: 60000 });
  const made = await page.evaluate((n) => window.startSeen.renderMs.findIndex((ms, i) => i >= n - 1 && ms !== undefined) + 1, needed);
  const ms = await page.evaluate((n) => window.startSeen.renderMs[n - 1], made);
  await page.close();
  return { ms, made };
}

const median = (values) => [...values].sort((a, b) => a - b)[(values.length - 1) >> 1];
const results = sites.map(() => []);
const natives = [];
for (let round = 0; round <= runs; round++) {
  const pages = [];
  for (let i = 0; i < sites.length; i++) {
    const fps = await once(servers[i]);
    pages.push(fps);
    if (round > 0) results[i].push(fps);
  }
  if (!native || round === 0) continue;
  const n = nativeBench();
  natives.push(n);
  console.log(`round ${round}: native ${n.fps} fps, page ${pages.map((fps) => fps.toFixed(0)).join(' ')} fps, ` +
              `ratio ${pages.map((fps) => (fps / n.fps).toFixed(2)).join(' ')}`);
}
sites.forEach((site, i) => {
  const all = results[i].map((fps) => fps.toFixed(0)).join(' ');
  console.log(`page: ${median(results[i]).toFixed(0)} fps median of ${runs} (${all})  ${site}`);
});
if (native) {
  const fps = median(natives.map((n) => n.fps));
  console.log(`native: ${fps} fps median of ${runs} (${natives.map((n) => n.fps).join(' ')})  ${native}`);
  sites.forEach((site, i) => {
    const ratios = results[i].map((page, r) => page / natives[r].fps);
    console.log(`ratio: ${median(ratios).toFixed(2)} median of ${runs} rounds (${ratios.map((x) => x.toFixed(2)).join(' ')})  ${site}`);
  });
  console.log(`native ${natives.at(-1).seek}`);
  const took = await pageSeeks(servers[0]);
  console.log(`page seek: ${median(took).toFixed(1)} ms to the farthest point (median of ${took.length}: ` +
              `${took.map((ms) => ms.toFixed(1)).join(' ')})  ${sites[0]}`);
}
if (native) {
  for (const seek of [false, true]) {
    const times = [];
    for (let i = 0; i < runs; i++) times.push(await startTimes(servers[0], seek));
    const list = (key) => times.map((t) => t[key].toFixed(0)).join(' ');
    const mid = (key) => median(times.map((t) => t[key])).toFixed(0);
    console.log(`click to first frame: ${mid('frame')} ms, to first sound: ${mid('sound')} ms, median of ${runs} loads ` +
                `(${list('frame')}; ${list('sound')})${seek ? `, with a seek to the middle from the first frame` : ''}  ${sites[0]}`);
    if (!seek) continue;
    const needed = Math.max(...times.map((t) => t.needed));
    // A build that does not say the chip's time.
    if (times.some((t) => Number.isNaN(t.chipMs))) {
      console.log(`the seek to the middle: waited ${mid('seek')} ms from its asking (${list('seek')})  ${sites[0]}`);
      continue;
    }
    const idle = [];
    for (let i = 0; i < runs; i++) idle.push(await chipTime(servers[0], needed));
    const made = Math.max(...idle.map((t) => t.made));
    console.log(`the seek to the middle: waited ${mid('seek')} ms from its asking (${list('seek')}); the chip's own ` +
                `time for its ${needed} copies in the same runs ${mid('chipMs')} ms (${list('chipMs')}), with the ` +
                `page idle ${median(idle.map((t) => t.ms)).toFixed(0)} ms (${idle.map((t) => t.ms.toFixed(0)).join(' ')})` +
                `${made > needed ? ` for up to ${made} copies` : ''}  ${sites[0]}`);
  }
}
await browser.close();
servers.forEach((server) => server.close());
