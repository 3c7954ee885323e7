// The sound device's own thread: the sample queue, fed by the page through the node's port.
import { SampleQueue } from './sample-queue.js';

class BrindlexOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.queue = new SampleQueue(o.chipRate, sampleRate, o.leadSamples);
    this.sinceReport = 0;
    this.port.onmessage = (e) => {
      if (e.data instanceof Float32Array) this.queue.push(e.data);
      else if (e.data && e.data.flush !== undefined) this.queue.flush(e.data.flush);
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    this.queue.pull(out[0]);
    for (let c = 1; c < out.length; c++) out[c].set(out[0]);
    this.sinceReport += out[0].length;
    if (this.sinceReport >= sampleRate / 10) {
      this.sinceReport = 0;
      this.port.postMessage(this.queue.stats());
    }
    return true;
  }
}

registerProcessor('brindlex-output', BrindlexOutput);
