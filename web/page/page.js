// The page around the demo: loads the program, starts it on a gesture (browsers give sound only
// then), and answers its calls (backends/web/page_calls.h) through the page's parts: the canvas, the
// sound, the controls, the timeline and the status line.
import { commandLine, pageTerms, refusedRuns } from './address.js';
import { canvasView } from './canvas.js';
import { createControls } from './controls.js';
import { ownFiles } from './own-files.js';
import * as program from './program.js';
import { openSound } from './sound.js';
import { statusLine } from './status.js';
import { createTimeline } from './timeline.js';
import { createViews } from './views.js';

const { params, mute, dataDir } = pageTerms(location.search);
const $ = (id) => document.getElementById(id);

// What the tests read; frames, and in virtual time the sound's digest, only with ?check.
const state = (window.brindlex = {
  paused: false,
  volume: { percent: 100, muted: false },
  help: false,
  screenshots: [],  // { name, frame (-1 in text mode), bytes }
  frames: [], presents: 0, chipWrites: 0, fps: 0, done: false, status: null, error: null,
  turns: 0,  // how often the run has handed the page its turn, with its progress
  audioSha256: null, audioSamples: 0,
  // Seeking: the run's phases in ms, where it stands, each seek with its time, the last link copied.
  outline: null, position: 0, seeks: [], link: '',
  // The chip's timeline, made as the run goes; `needed` while a seek beyond it waits for that many;
  // `renderMs` the time the chip has taken to render the copies made.
  chipCopies: { made: 0, of: 0, needed: 0, renderMs: 0 },
  audio: { state: 'none', rms: 0, peak: 0, underruns: 0, dropped: 0, rate: 0 },
});

const status = statusLine($('status'));
const show = canvasView($('canvas'));
let sound = null;
let started = false;
let ready = null;
let runningText = '';

function fail(text) {
  state.error = text;
  state.done = true;
  status.show(text);
  console.error(text);
}

// A seek beyond the chip's timeline waits for the copies up to its moment, and says so.
let copiesAwaited = false;
function showChipCopies() {
  const { made, needed } = state.chipCopies;
  if (needed > made) {
    copiesAwaited = true;
    status.show(`Preparing the sound up to the moment: ${Math.floor((100 * made) / needed)} %`);
  } else if (copiesAwaited) {
    copiesAwaited = false;
    status.show(state.paused ? pausedText : runningText);
  }
}

async function start() {
  // A refused address has no run to start; its offers are links.
  if (started || state.done) return;
  started = true;
  controls.hideStart();
  try {
    if (!mute) sound = await openSound(state.audio, program.renderAudio);
  } catch (e) {
    console.warn('brindlex: no sound (' + e.message + '); the music\'s timer runs on without it');
    sound = null;
  }
  await ready;
  if (state.done) return;
  runningText = sound ? 'Running' : 'Running without sound';
  status.show(runningText);
  program.startRun(sound !== null);
}

const controls = createControls($, { state, start, started: () => started });
const timeline = createTimeline({
  $, state, setStatus: status.show,
  seek(ms) {
    if (started) program.seekMs(ms);
  },
});
const pausedText = 'Paused: Space, P or Resume goes on';
const own = ownFiles($, { state, status, started: () => started });
const views = createViews($, state);

// With ?check in virtual time the program hands over its whole sound, as music.wav's data chunk holds
// it (16-bit little-endian mono at the chip's rate); the tests compare its SHA-256.
let soundDigest = null;
function digestSound(bytes) {
  if (!crypto.subtle) {
    console.warn('brindlex: no SHA-256 for the sound here (crypto.subtle needs a secure context)');
    return Promise.resolve();
  }
  return crypto.subtle.digest('SHA-256', bytes).then((digest) => {
    state.audioSha256 = [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
    state.audioSamples = bytes.length / 2;
  });
}

// What ended: the credits, run out at the release (the music's last second, which the timeline
// shows past them), or an Esc of the viewer's that ended the run before. How fast it ran is the
// state's, for the tests and the bench.
function endLine() {
  const { outline, position } = state;
  const at = `${(position / 1000).toFixed(1)} s`;
  if (!outline) return 'The end';
  return position >= Math.floor(outline.releaseMs) ? `The end: the credits, after ${at}`
                                                   : `Skipped to the end with Esc, at ${at}`;
}

// The program's calls into the page, as page_calls.cpp makes them.
window.BrindlexPage = {
  outline: timeline.outline,
  position: timeline.position,
  sought(ms, tookMs) {
    state.seeks.push({ ms, tookMs });
    timeline.position(ms);
    sound?.sought();
    // A seek after the end plays again from the moment.
    if (state.done) {
      state.done = false;
      state.status = null;
      controls.ended(false);
      sound?.resume();
      status.show(state.paused ? pausedText : 'Running');
    }
  },
  show,
  frame(n, screenCrc, paletteCrc) {
    state.frames.push([n, screenCrc, paletteCrc]);
  },
  sound(bytes) {
    soundDigest = digestSound(bytes);
  },
  pumpAudio() {
    sound?.pump();
  },
  chipCopies(made, of, needed, renderMs) {
    state.chipCopies = { made, of, needed, renderMs };
    showChipCopies();
  },
  paused(paused) {
    state.paused = paused;
    controls.paused(paused);
    status.show(paused ? pausedText : 'Running');
  },
  volume(percent, muted, label) {
    state.volume = { percent, muted };
    controls.showMark(label);
  },
  toggleHelp: controls.toggleHelp,
  screenshot(name, png, frame) {
    controls.download(name, png);
    state.screenshots.push({ name, frame, bytes: png.length });
  },
  toggleFullscreen: controls.toggleFullscreen,
  viewsOpen: views.opened,
  viewPicture: views.picture,
  viewText: views.text,
  soundLead: () => sound?.lead() ?? 0,
  progress(presents, chipWrites) {
    state.turns++;
    state.presents = presents;
    state.chipWrites = chipWrites;
  },
  ended(exitStatus, presents, chipWrites, fps) {
    // A run with ?check is done once its sound's digest is known too.
    const digest = soundDigest;
    soundDigest = null;
    if (digest) return digest.then(() => BrindlexPage.ended(exitStatus, presents, chipWrites, fps));
    state.presents = presents;
    state.chipWrites = chipWrites;
    state.fps = fps;
    state.status = exitStatus;
    state.done = true;
    const word = status.lastWord || 'brindlex: stopped';
    // Refused before the run, the address is what to change; a run the page can play is offered.
    const refused = exitStatus === 2 && presents === 0 ? refusedRuns(location.href, word) : null;
    if (refused) {
      status.show(word);
      controls.refused(`${word}\n${refused.hint}`, refused.offers);
      return;
    }
    status.show(exitStatus === 0 ? endLine() : word);
    controls.ended(true);
    // What the device still holds plays out; then it can rest.
    if (sound) setTimeout(() => sound.suspend(), 500);
  },
};

ready = program.loadProgram(dataDir, status, fail, own.given).then(() => {
  if (!started) status.show(mute ? 'Starting' : 'Ready: click, tap or press a key to start');
  program.callMain(commandLine(params));
});
if (mute || own.startAtOnce) start();
