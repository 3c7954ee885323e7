// The sound: a Web Audio device at the chip's rate where the browser gives one, fed the program's
// samples a little ahead of what is heard, through the sample queue (in an audio worklet, or on the
// page's own thread where there are none).
import { SampleQueue } from './sample-queue.js';

export const chipRate = 49716;
const leadSeconds = 0.1;  // sound rendered this far ahead of what is heard
const leadSamples = Math.floor(leadSeconds * chipRate);
const seekFadeSamples = 512;  // what was queued before a seek fades out over this many samples

// The device's end of the queue: push a block, flush all but the next `keep` samples. Its levels go
// into `levels` as they are measured.
async function openQueue(context, levels) {
  if (context.audioWorklet) {
    await context.audioWorklet.addModule('audio-worklet.js');
    const node = new AudioWorkletNode(context, 'brindlex-output', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
      processorOptions: { chipRate, leadSamples },
    });
    node.port.onmessage = (e) => Object.assign(levels, e.data);
    node.connect(context.destination);
    return {
      push: (block) => node.port.postMessage(block, [block.buffer]),
      flush: (keep) => node.port.postMessage({ flush: keep }),
    };
  }
  // Without worklets (a page not served over https): the same queue on the page's own thread.
  const queue = new SampleQueue(chipRate, context.sampleRate, leadSamples);
  const node = context.createScriptProcessor(2048, 0, 1);
  node.onaudioprocess = (e) => {
    queue.pull(e.outputBuffer.getChannelData(0));
    Object.assign(levels, queue.stats());
  };
  node.connect(context.destination);
  return { push: (block) => queue.push(block), flush: (keep) => queue.flush(keep) };
}

// Opens the device; throws where the browser has none. `levels` is the page's view of it
// ({ state, rate, rms, peak, underruns, dropped }); `render(n)` the program's next n samples or null.
export async function openSound(levels, render) {
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) throw new Error('this browser has no Web Audio');
  let context;
  try {
    context = new Context({ sampleRate: chipRate, latencyHint: 'interactive' });
  } catch (e) {
    context = new Context({ latencyHint: 'interactive' });
  }
  const queue = await openQueue(context, levels);
  let origin = null;  // the device's time at the run's first sample
  let rendered = 0;

  function pump() {
    const now = context.currentTime;
    if (origin === null) origin = now;
    let target = Math.floor((now - origin) * chipRate) + leadSamples;
    // After a stall of more than a second (a hidden tab gets few timers) the stream carries on
    // from where it was rather than playing the missed music in a burst.
    if (target - rendered > chipRate) {
      origin += (target - rendered - leadSamples) / chipRate;
      target = rendered + leadSamples;
    }
    while (rendered < target) {
      const n = Math.min(target - rendered, 4096);
      const samples = render(n);
      if (!samples) return;
      const block = new Float32Array(n);
      for (let i = 0; i < n; i++) block[i] = samples[i] / 32768;
      queue.push(block);
      rendered += n;
    }
  }

  await context.resume();
  levels.rate = context.sampleRate;
  levels.state = context.state;
  context.onstatechange = () => { levels.state = context.state; };
  setInterval(pump, 10);
  return {
    pump,
    // What was queued before a seek fades out; the moment's sound follows it.
    sought() {
      if (origin === null) return;
      queue.flush(seekFadeSamples);
      rendered = Math.floor((context.currentTime - origin) * chipRate) + seekFadeSamples;
    },
    // Samples handed over and not yet heard: the queue's and the device's own.
    lead() {
      if (origin === null) return 0;
      const heard = Math.floor((context.currentTime - origin) * chipRate);
      return Math.max(0, rendered - heard) + Math.round((context.outputLatency || context.baseLatency || 0) * chipRate);
    },
    resume: () => context.resume(),
    suspend: () => context.suspend(),
  };
}
