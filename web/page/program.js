// The run's calls into the program, the one place the page names the program's exports (each one of
// backends/web/program_calls.h, which the build checks): loading it with its data files, calling its
// main, and what the page asks of it while it runs. Before the program has loaded, each is nothing.
import { fetchAtMost, parseDataFiles } from './data-files.js';

let program = null;  // the program's Module, once its runtime is up
const ifLoaded = (call) => (...args) => (program ? call(...args) : undefined);

export const startRun = ifLoaded((sound) => program._web_start(sound ? 1 : 0));
export const skip = ifLoaded(() => program._web_skip());
export const togglePause = ifLoaded(() => program._web_toggle_pause());
export const screenshot = ifLoaded(() => program._web_screenshot());
export const seekMs = ifLoaded((ms) => program._web_seek_ms(ms));
export const helpText = ifLoaded(() => program.UTF8ToString(program._web_help_text()));
// The views: their names in the order of their keys, one opened or closed, the palette's entry under
// the pointer at (x, y) of its picture drawn w x h.
export const viewNames = ifLoaded(() => program.UTF8ToString(program._web_view_names()).split(' '));
export const toggleView = ifLoaded((index) => program._web_toggle_view(index));
export const pointAtView = ifLoaded((x, y, w, h) => program.UTF8ToString(program._web_view_point(x, y, w, h)));

// The next `n` samples of the run's sound, or null when the run has none to give.
export const renderAudio = ifLoaded((n) => {
  const at = program._web_render_audio(n);
  return at ? program.HEAP16.subarray(at >> 1, (at >> 1) + n) : null;
});

// The program names its data files by their paths inside the WebAssembly; the page says which URL
// each came from, and why one did not.
const sources = [];

function inPageTerms(line) {
  for (const { path, url, reason } of sources) {
    if (!line.includes(path)) continue;
    line = reason ? line.replace(new RegExp(`${path.replace(/\./g, '\\.')}( \\([^)]*\\))?`), `${url} (${reason})`)
                  : line.replaceAll(path, url);
  }
  return line;
}

async function fetchInto(dataDir, { name, bytes }, status, given) {
  // A file made in the page from one of the user's (own-files.js) takes the data folder's place.
  if (given[name]) {
    program.FS.writeFile(`/data/${name}`, given[name]);
    return;
  }
  const url = new URL(`${dataDir}/${name}`, location.href).href;
  const source = { path: `/data/${name}`, url, reason: '' };
  sources.push(source);
  const got = await fetchAtMost(url, bytes);
  if (got.reason) {
    source.reason = got.reason;
    console.warn(`brindlex: ${url}: ${got.reason}`);
    return;
  }
  if (got.longer) {
    const line = `brindlex: ${url} is longer than the ${bytes} bytes the demo reads; the rest was not fetched`;
    console.warn(line);
    status.warn(line);
  }
  // A missing file is for the program to report, as it does natively.
  program.FS.writeFile(source.path, got.bytes);
}

// Loads the program and puts its data files where it looks for them; resolves when main may be called.
// `failed` hears of a program that could not be loaded or stopped; `given` holds files by name to use
// in place of the folder's.
export function loadProgram(dataDir, status, failed, given = {}) {
  const runtime = new Promise((resolve) => {
    window.Module = {
      noInitialRun: true,
      print: (line) => console.log(line),
      printErr: (line) => {
        line = inPageTerms(line);
        console.warn(line);
        // A file the run goes on without is a warning to keep; the run's own last word follows it.
        // (The run outlined for seeking before it is shown meets the same file first.)
        status.programSaid(line, sources.some((s) => s.reason && line.includes(s.url)));
      },
      onRuntimeInitialized: () => resolve(window.Module),
      onAbort: (what) => failed(`brindlex: stopped (${what})`),
    };
    const script = document.createElement('script');
    script.src = 'brindlex.js';
    script.onerror = () => failed('brindlex: brindlex.js could not be loaded');
    document.body.appendChild(script);
  });
  return runtime.then((loaded) => {
    program = loaded;
    program.FS.mkdir('/data');
    const files = parseDataFiles(program.UTF8ToString(program._web_data_files()));
    return Promise.all(files.map((file) => fetchInto(dataDir, file, status, given)));
  });
}

// The program's main with the address's hooks: it prepares its run (its outline, its code, the chip's
// timeline) and waits for startRun.
export function callMain(args) {
  program.callMain(args);
}
