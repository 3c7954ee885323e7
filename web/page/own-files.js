// A picture and a song of your own: chosen beside the screen or dropped on it, made into the demo's
// brindlex.d00 and brindlex.d01 by makepicture's and songtool's own code (brindlex-tools.js, fetched
// when first needed), and played at once: the page starts again with them in place of the data
// folder's, offers them to download, and keeps them for this tab until the demo's own are asked back.
// A file the tools refuse changes nothing; their lines go to the status, in their words.

const storeKey = 'brindlex.own-files';
const names = { picture: 'brindlex.d00', song: 'brindlex.d01' };

// What this tab has made: { files: { 'brindlex.d00': { from, data, told: [lines] } ... }, start }.
function stored() {
  try {
    const kept = JSON.parse(sessionStorage.getItem(storeKey) || 'null');
    return kept && typeof kept.files === 'object' ? kept : null;
  } catch {
    return null;
  }
}

const toBase64 = (bytes) => {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
};
const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

let tools = null;
function loadTools() {
  tools ??= new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = 'brindlex-tools.js';
    script.onload = () => window.BrindlexTools().then(resolve, reject);
    script.onerror = () => reject(new Error('brindlex-tools.js could not be loaded'));
    document.head.appendChild(script);
  }).catch((e) => {
    tools = null;
    throw e;
  });
  return tools;
}

// A picture by its first bytes, its type or its name; anything else is a score or a song file, as
// songtool takes one.
const imageNames = /\.(png|jpe?g|gif|webp|bmp|tiff?|avif|heic|heif|jp2|svg|qoi|psd|p[bgpn]m)$/i;
async function kindOf(file) {
  const head = new Uint8Array(await file.slice(0, 8).arrayBuffer());
  const png = [0x89, 0x50, 0x4e, 0x47].every((b, i) => head[i] === b);
  return png || file.type.startsWith('image/') || imageNames.test(file.name) ? 'picture' : 'song';
}

// The tool's conversion of one file: { made } or nothing, and the lines the tool would print.
async function convert(file, kind) {
  const t = await loadTools();
  const song = kind === 'song' ? 1 : 0;
  const utf8 = new TextEncoder().encode(`${file.name}\0`);
  const name = t._malloc(utf8.length);
  t.HEAPU8.set(utf8, name);
  try {
    let ok = 0;
    if (!t._too_large(song, file.size, name)) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const at = t._malloc(Math.max(bytes.length, 1));
      t.HEAPU8.set(bytes, at);
      ok = song ? t._make_song(at, bytes.length, name) : t._make_picture(at, bytes.length, name);
      t._free(at);
    }
    const lines = t.UTF8ToString(t._made_messages()).split('\n').filter((line) => line !== '');
    const made = ok ? t.HEAPU8.slice(t._made_bytes(), t._made_bytes() + t._made_size()) : null;
    return { made, lines };
  } finally {
    t._free(name);
  }
}

function downloadLink(name, bytes) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  link.download = name;
  link.textContent = name;
  return link;
}

// `run`: the page's state, its status line, whether the run has started. Returns the files to play in
// place of the data folder's, by name, and whether the run is to start at once.
export function ownFiles($, run) {
  const kept = stored();
  const given = {};
  const seen = (run.state.ownFiles = { given: {}, told: [], refused: [], busy: false });
  try {
    for (const [name, { from, data, told = [] }] of Object.entries(kept?.files ?? {})) {
      if (!Object.values(names).includes(name)) continue;
      given[name] = fromBase64(data);
      seen.given[name] = String(from);
      seen.told.push(...told);
    }
  } catch {
    // What the tab kept is not what this page wrote: the folder's files play.
    for (const name of Object.keys(given)) delete given[name];
    seen.given = {};
    seen.told = [];
    sessionStorage.removeItem(storeKey);
  }
  run.status.tools(seen.told);
  if (Object.keys(given).length > 0) {
    const made = Object.entries(given).map(([name, bytes]) => downloadLink(name, bytes));
    const from = Object.entries(seen.given).map(([name, file]) => `${name === names.picture ? 'picture' : 'song'} ${file}`);
    $('own-names').textContent = `Playing your ${from.join(' and ')}; download`;
    $('own-links').replaceChildren(...made.flatMap((link, i) => (i ? [' ', link] : [link])));
    $('own-made').hidden = false;
  }
  $('own-reset').addEventListener('click', () => {
    sessionStorage.removeItem(storeKey);
    location.reload();
  });

  // Every file is made before any is used: one the tools refuse leaves the run as it was.
  async function take(files) {
    if (files.length === 0 || seen.busy) return;
    seen.busy = true;
    try {
      const made = {};
      const told = [];
      let refused = false;
      for (const file of files) {
        const kind = await kindOf(file);
        const { made: bytes, lines } = await convert(file, kind);
        told.push(...lines);
        if (!bytes) refused = true;
        else made[names[kind]] = { from: file.name, data: toBase64(bytes), told: lines };
      }
      if (refused) {
        seen.refused = told;
        run.status.tools(told);
        return;
      }
      const merged = { ...(stored()?.files ?? {}), ...made };
      sessionStorage.setItem(storeKey, JSON.stringify({ files: merged, start: run.started() || run.state.done }));
      location.reload();
    } catch (e) {
      seen.refused = [`brindlex: ${e.message}`];
      run.status.tools(seen.refused);
    } finally {
      seen.busy = false;
    }
  }

  $('own-files').addEventListener('change', (e) => {
    take([...e.target.files]);
    e.target.value = '';
  });
  // The screen takes a drop, and says so while something is dragged over it.
  const screen = $('screen');
  const target = $('drop-target');
  let over = 0;
  const dragging = (e) => e.dataTransfer && [...e.dataTransfer.types].includes('Files');
  screen.addEventListener('dragenter', (e) => {
    if (!dragging(e)) return;
    e.preventDefault();
    over++;
    target.hidden = false;
  });
  screen.addEventListener('dragover', (e) => {
    if (!dragging(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  });
  screen.addEventListener('dragleave', () => {
    over = Math.max(0, over - 1);
    if (over === 0) target.hidden = true;
  });
  screen.addEventListener('drop', (e) => {
    e.preventDefault();
    over = 0;
    target.hidden = true;
    take([...(e.dataTransfer?.files ?? [])]);
  });
  // A drop beside the screen would open the file in place of the page.
  window.addEventListener('dragover', (e) => { if (dragging(e)) e.preventDefault(); });
  window.addEventListener('drop', (e) => { if (dragging(e)) e.preventDefault(); });

  // Chosen while the run played, the new run plays at once where the browser lets sound start without
  // another click; where it says it would not, the start button waits for one.
  const policy = navigator.getAutoplayPolicy?.('audiocontext');
  const startAtOnce = Boolean(kept?.start) && (policy === undefined || policy === 'allowed');
  if (kept?.start) sessionStorage.setItem(storeKey, JSON.stringify({ ...kept, start: false }));
  return { given, startAtOnce, take };
}
