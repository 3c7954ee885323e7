'use strict';
// The page around the demo: loads it, starts it on a gesture (browsers give sound only then), draws
// its pictures on the canvas, feeds the sound device and shows how the run went.
(() => {
  const chipRate = 49716;
  const leadSeconds = 0.1;  // sound rendered this far ahead of what is heard
  const seekFadeSamples = 512;  // what was queued before a seek fades out over this many samples
  const params = new URLSearchParams(location.search);
  const virtualTime = params.has('virtual');
  const mute = params.has('mute') || virtualTime;
  const check = params.has('check');
  const dataDir = (params.get('data') || 'data').replace(/\/+$/, '');

  const $ = (id) => document.getElementById(id);
  const stage = $('stage');
  const canvas = $('canvas');
  const view = canvas.getContext('2d');
  const source = document.createElement('canvas');
  const sourceContext = source.getContext('2d');
  let picture = null;
  let redraw = false;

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
    chipCopies: { made: 0, of: 0 },  // the chip's timeline, made while the page waits to start
    audio: { state: 'none', rms: 0, peak: 0, underruns: 0, dropped: 0, rate: 0 },
  });

  let lastMessage = '';
  // What could not be loaded stays in view above whatever the run says next.
  const warnings = [];
  function setStatus(text) {
    $('status').textContent = [...warnings, text].join('\n');
  }

  function fail(text) {
    state.error = text;
    state.done = true;
    setStatus(text);
    console.error(text);
  }

  // The hooks of the address as the demo takes them: "name=value", or "name" alone.
  function commandLine() {
    const args = [];
    for (const [name, value] of params)
      if (name !== 'data') args.push(value === '' && !['seed', 'fps', 'escape-at', 't', 'volume'].includes(name) ? name : `${name}=${value}`);
    return args;
  }

  // Two stages, as in the live window: nearest neighbour up to the largest whole multiple that
  // fits the screen's device pixels, so that every pixel is as large as its neighbours, then the
  // browser's smooth scaling to the 4:3 shape of the box.
  function draw() {
    requestAnimationFrame(draw);
    if (!redraw || !source.width) return;
    redraw = false;
    // The box as the last resize left it: asked every frame, it would be a layout every frame.
    box = box || canvas.getBoundingClientRect();
    const dpr = window.devicePixelRatio || 1;
    const k = Math.max(1, Math.floor(Math.min((box.width * dpr) / source.width, (box.height * dpr) / source.height)));
    if (canvas.width !== k * source.width || canvas.height !== k * source.height) {
      canvas.width = k * source.width;
      canvas.height = k * source.height;
    }
    view.imageSmoothingEnabled = false;
    view.drawImage(source, 0, 0, canvas.width, canvas.height);
  }
  let box = null;
  new ResizeObserver(() => { box = null; redraw = true; }).observe(canvas);
  requestAnimationFrame(draw);

  let audio = null;

  function pumpAudio() {
    if (!audio || !window.Module || !Module._web_render_audio) return;
    const now = audio.context.currentTime;
    if (audio.origin === null) audio.origin = now;
    const lead = Math.floor(leadSeconds * chipRate);
    let target = Math.floor((now - audio.origin) * chipRate) + lead;
    // After a stall of more than a second (a hidden tab gets few timers) the stream carries on
    // from where it was rather than playing the missed music in a burst.
    if (target - audio.rendered > chipRate) {
      audio.origin += (target - audio.rendered - lead) / chipRate;
      target = audio.rendered + lead;
    }
    while (audio.rendered < target) {
      const n = Math.min(target - audio.rendered, 4096);
      const at = Module._web_render_audio(n);
      if (!at) return;
      const samples = Module.HEAP16.subarray(at >> 1, (at >> 1) + n);
      const block = new Float32Array(n);
      for (let i = 0; i < n; i++) block[i] = samples[i] / 32768;
      audio.push(block);
      audio.rendered += n;
    }
  }

  async function openAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) throw new Error('this browser has no Web Audio');
    let context;
    try {
      context = new Context({ sampleRate: chipRate, latencyHint: 'interactive' });
    } catch (e) {
      context = new Context({ latencyHint: 'interactive' });
    }
    const a = { context, origin: null, rendered: 0, push: null };
    const leadSamples = Math.floor(leadSeconds * chipRate);
    if (context.audioWorklet) {
      await context.audioWorklet.addModule('audio-worklet.js');
      const node = new AudioWorkletNode(context, 'brindlex-output', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
        processorOptions: { chipRate, leadSamples },
      });
      node.port.onmessage = (e) => Object.assign(state.audio, e.data);
      node.connect(context.destination);
      a.push = (block) => node.port.postMessage(block, [block.buffer]);
      a.flush = (keep) => node.port.postMessage({ flush: keep });
    } else {
      // Without worklets (a page not served over https): the same queue on the page's own thread.
      const queue = new BrindlexSampleQueue(chipRate, context.sampleRate, leadSamples);
      const node = context.createScriptProcessor(2048, 0, 1);
      node.onaudioprocess = (e) => {
        queue.pull(e.outputBuffer.getChannelData(0));
        Object.assign(state.audio, queue.stats());
      };
      node.connect(context.destination);
      a.push = (block) => queue.push(block);
      a.flush = (keep) => queue.flush(keep);
    }
    await context.resume();
    state.audio.rate = context.sampleRate;
    state.audio.state = context.state;
    context.onstatechange = () => { state.audio.state = context.state; };
    setInterval(pumpAudio, 10);
    return a;
  }

  let started = false;
  let ready = null;
  let runningText = '';

  // With sound the run starts once the chip's timeline, made while the page waits, is whole.
  function showChipCopies() {
    const { made, of } = state.chipCopies;
    if (!runningText || state.presents > 0 || state.done) return;
    setStatus(audio && made < of ? `Preparing the sound for seeking: ${Math.floor((100 * made) / of)} %` : runningText);
  }

  async function start() {
    if (started) return;
    started = true;
    $('start').hidden = true;
    try {
      if (!mute) audio = await openAudio();
    } catch (e) {
      console.warn('brindlex: no sound (' + e.message + '); the music\'s timer runs on without it');
      audio = null;
    }
    await ready;
    if (state.done) return;
    runningText = audio ? 'Running' : 'Running without sound';
    showChipCopies();
    Module._web_start(audio ? 1 : 0);
  }

  // With ?check in virtual time the demo hands over its whole sound, as music.wav's data chunk holds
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

  const timeline = brindlexTimeline({
    $, state, setStatus,
    seek(ms) {
      if (started && window.Module && Module._web_seek_ms) Module._web_seek_ms(ms);
    },
  });

  window.BrindlexPage = {
    outline: timeline.outline,
    position: timeline.position,
    sought(ms, tookMs) {
      state.seeks.push({ ms, tookMs });
      timeline.position(ms);
      if (audio && audio.origin !== null) {
        audio.flush(seekFadeSamples);
        audio.rendered = Math.floor((audio.context.currentTime - audio.origin) * chipRate) + seekFadeSamples;
      }
      // A seek after the end plays again from the moment.
      if (state.done) {
        state.done = false;
        state.status = null;
        $('again').hidden = true;
        $('skip').disabled = false;
        $('pause').disabled = false;
        if (audio) audio.context.resume();
        setStatus(state.paused ? 'Paused: Space, P or Resume goes on' : 'Running');
      }
    },
    show(rgba, width, height) {
      if (!picture || picture.width !== width || picture.height !== height) {
        picture = new ImageData(width, height);
        source.width = width;
        source.height = height;
      }
      picture.data.set(rgba);
      sourceContext.putImageData(picture, 0, 0);
      redraw = true;
    },
    frame(n, screenCrc, paletteCrc) {
      state.frames.push([n, screenCrc, paletteCrc]);
    },
    sound(bytes) {
      soundDigest = digestSound(bytes);
    },
    pumpAudio,
    chipCopies(made, of) {
      state.chipCopies = { made, of };
      showChipCopies();
    },
    paused(paused) {
      state.paused = paused;
      $('paused').hidden = !paused;
      $('pause').textContent = paused ? 'Resume (Space)' : 'Pause (Space)';
      setStatus(paused ? 'Paused: Space, P or Resume goes on' : 'Running');
    },
    volume(percent, muted, label) {
      state.volume = { percent, muted };
      showMark(label);
    },
    toggleHelp,
    // A screenshot from the demo, handed to the browser as a download.
    screenshot(name, png, frame) {
      const url = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      // The download has its own copy once it has begun.
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      state.screenshots.push({ name, frame, bytes: png.length });
      showMark(`screenshot ${name}`);
    },
    toggleFullscreen,
    progress(presents, chipWrites) {
      state.turns++;
      state.presents = presents;
      state.chipWrites = chipWrites;
    },
    ended(status, presents, chipWrites, fps) {
      // A run with ?check is done once its sound's digest is known too.
      const digest = soundDigest;
      soundDigest = null;
      if (digest) return digest.then(() => BrindlexPage.ended(status, presents, chipWrites, fps));
      state.presents = presents;
      state.chipWrites = chipWrites;
      state.fps = fps;
      state.status = status;
      state.done = true;
      setStatus(status === 0 ? `The end: ${presents} frames at ${fps.toFixed(1)} per second`
                             : `${lastMessage || 'brindlex: stopped'} (status ${status})`);
      $('again').hidden = false;
      $('skip').disabled = true;
      $('pause').disabled = true;
      $('shot').disabled = true;
      // What the device still holds plays out; then it can rest.
      if (audio) setTimeout(() => audio.context.suspend(), 500);
    },
  };

  // The volume's mark stays up this long after the last change, as in the window.
  const markMs = 1500;
  let markTimer = null;
  function showMark(text) {
    const mark = $('mark');
    mark.textContent = text;
    mark.hidden = false;
    clearTimeout(markTimer);
    markTimer = setTimeout(() => { mark.hidden = true; }, markMs);
  }

  // The keys as the window's help lists them, from the demo's own list.
  function toggleHelp() {
    const panel = $('help');
    if (!panel.textContent && window.Module && Module._web_help_text)
      panel.textContent = Module.UTF8ToString(Module._web_help_text());
    state.help = panel.hidden && panel.textContent !== '';
    panel.hidden = !state.help;
    $('keys').setAttribute('aria-pressed', String(state.help));
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('skip').addEventListener('click', () => {
    if (!started) start();
    else if (window.Module && Module._web_skip) Module._web_skip();
  });
  $('pause').addEventListener('click', () => {
    if (started && window.Module && Module._web_toggle_pause) Module._web_toggle_pause();
  });
  $('keys').addEventListener('click', toggleHelp);
  $('shot').addEventListener('click', () => {
    if (started && window.Module && Module._web_screenshot) Module._web_screenshot();
  });
  $('again').addEventListener('click', () => location.reload());
  $('start').addEventListener('click', start);
  window.addEventListener('keydown', (e) => {
    // While the demo runs, its own keys say what F11 does.
    if (e.code === 'F11' && (!started || state.done)) {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (!started && !e.repeat && !e.ctrlKey && !e.metaKey && !e.altKey) start();
  });

  // The demo names its files by their paths inside the WebAssembly; the page says which URL they came
  // from, and why one did not.
  const sources = [];
  function fetchInto(name) {
    const url = new URL(`${dataDir}/${name}`, location.href).href;
    const source = { path: `/data/${name}`, url, reason: '' };
    sources.push(source);
    const missing = (reason) => {
      source.reason = reason;
      console.warn(`brindlex: ${url}: ${reason}`);
    };
    return fetch(url).then((response) => {
      if (!response.ok) return missing(`${response.status} ${response.statusText}`.trim());
      return response.arrayBuffer().then((bytes) => ({ path: source.path, bytes: new Uint8Array(bytes) }));
    }, (e) => missing(e.message));
  }

  function inPageTerms(line) {
    for (const { path, url, reason } of sources) {
      if (!line.includes(path)) continue;
      line = reason ? line.replace(new RegExp(`${path.replace(/\./g, '\\.')}( \\([^)]*\\))?`), `${url} (${reason})`)
                    : line.replaceAll(path, url);
    }
    return line;
  }

  const files = Promise.all([
    fetchInto('brindlex.d00'),
    fetchInto('brindlex.d01'),
  ]);
  const runtime = new Promise((resolve) => {
    window.Module = {
      noInitialRun: true,
      print: (line) => console.log(line),
      printErr: (line) => {
        line = inPageTerms(line);
        console.warn(line);
        // A file the demo goes on without is a warning to keep; the run's own last word follows it.
        // (The run outlined for seeking before it is shown meets the same file first.)
        if (sources.some((s) => s.reason && line.includes(s.url))) {
          if (!warnings.includes(line)) warnings.push(line);
        }
        else lastMessage = line;
        setStatus(lastMessage);
      },
      onRuntimeInitialized: resolve,
      onAbort: (what) => fail(`brindlex: stopped (${what})`),
    };
    const script = document.createElement('script');
    script.src = 'brindlex.js';
    script.onerror = () => fail('brindlex: brindlex.js could not be loaded');
    document.body.appendChild(script);
  });
  // The files go where the demo looks for them; a missing one is for the demo to report.
  ready = Promise.all([files, runtime]).then(([loaded]) => {
    Module.FS.mkdir('/data');
    for (const file of loaded) if (file) Module.FS.writeFile(file.path, file.bytes);
    if (!started) setStatus(mute ? 'Starting' : 'Ready: click, tap or press a key to start');
    // The demo prepares its run (its outline, its code, the chip's timeline) while the page waits.
    Module.callMain(commandLine());
  });
  if (mute) start();
})();
