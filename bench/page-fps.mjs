// The page's unpaced speed in headless Chromium: node bench/page-fps.mjs [--runs N] [--query Q] SITE...
// Each SITE is a folder scripts/web built. One browser loads the sites in turn, N times each after one
// load of each to warm up, and prints each site's median frames per second as the page counts them
// (first present to last). The browser is given a few seconds to settle first: pinned to one core
// (taskset), its start-up work would otherwise fall on the first run.
import { chromium } from '../web/node_modules/playwright-core/index.mjs';
import { startServer } from '../web/serve.mjs';

const args = process.argv.slice(2);
let runs = 5;
let query = 'fps=0&mute&seed=1';
const sites = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--runs') runs = Number(args[++i]);
  else if (args[i] === '--query') query = args[++i];
  else sites.push(args[i]);
}
if (!sites.length || !(runs >= 1)) {
  console.error('usage: node bench/page-fps.mjs [--runs N] [--query Q] SITE...');
  process.exit(2);
}

const settleMs = 3000;
const servers = await Promise.all(sites.map((site) => startServer(site, {}, 0)));
const flags = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic'];
if (process.getuid?.() === 0) flags.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: flags });
await new Promise((resolve) => setTimeout(resolve, settleMs));

async function once(server) {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/?${query}`);
  await page.waitForFunction(() => window.brindlex && window.brindlex.done, null, { timeout: 120000 });
  const { fps, status } = await page.evaluate(() => window.brindlex);
  await page.close();
  if (status !== 0) throw new Error(`the run ended with status ${status}`);
  return fps;
}

const results = sites.map(() => []);
for (let round = 0; round <= runs; round++)
  for (let i = 0; i < sites.length; i++) {
    const fps = await once(servers[i]);
    if (round > 0) results[i].push(fps);
  }
const median = (values) => [...values].sort((a, b) => a - b)[(values.length - 1) >> 1];
sites.forEach((site, i) => {
  const all = results[i].map((fps) => fps.toFixed(0)).join(' ');
  console.log(`page: ${median(results[i]).toFixed(0)} fps median of ${runs} (${all})  ${site}`);
});
await browser.close();
servers.forEach((server) => server.close());
