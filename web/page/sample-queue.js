// The sound's last stage: blocks of the chip's samples, rendered ahead on the page with every timer
// tick at its own sample, played in order (resampled when the device will not run at the chip's rate).
// The audio worklet plays through it, and the page itself where the browser has no worklets.

export class SampleQueue {
  constructor(chipRate, outputRate, leadSamples) {
    this.step = chipRate / outputRate;
    this.lead = leadSamples;
    // More than this queued means the page fell far behind and caught up in a burst: the oldest
    // samples go, so that what is heard stays close to what is shown.
    this.most = leadSamples * 3 + chipRate / 10;
    this.blocks = [];
    this.offset = 0;
    this.queued = 0;
    this.fed = false;
    this.frac = 0;
    this.current = 0;
    this.following = 0;
    this.underruns = 0;
    this.dropped = 0;
    this.squares = 0;
    this.counted = 0;
    this.rms = 0;
    this.peak = 0;
  }

  push(block) {
    this.fed = true;
    this.blocks.push(block);
    this.queued += block.length;
    while (this.queued > this.most && this.blocks.length > 1) {
      const first = this.blocks.shift();
      const left = first.length - this.offset;
      this.queued -= left;
      this.dropped += left;
      this.offset = 0;
    }
  }

  // A seek: of what is queued only the next `keep` samples play, fading out, so that the sound of
  // the moment sought follows at once and without a click.
  flush(keep) {
    const kept = [];
    let left = keep;
    while (left > 0 && this.blocks.length) {
      const first = this.blocks.shift();
      const piece = first.subarray(this.offset, this.offset + Math.min(left, first.length - this.offset));
      this.offset = 0;
      kept.push(piece);
      left -= piece.length;
    }
    const block = new Float32Array(keep - left);
    let at = 0;
    for (const piece of kept) {
      block.set(piece, at);
      at += piece.length;
    }
    for (let i = 0; i < block.length; i++) block[i] *= 1 - i / block.length;
    this.blocks = block.length ? [block] : [];
    this.queued = block.length;
  }

  next() {
    while (this.blocks.length && this.offset >= this.blocks[0].length) {
      this.blocks.shift();
      this.offset = 0;
    }
    if (!this.blocks.length) {
      this.starved = true;
      return 0;
    }
    this.queued -= 1;
    return this.blocks[0][this.offset++];
  }

  // Fills out; returns true when the whole block could be played.
  pull(out) {
    this.starved = false;
    for (let i = 0; i < out.length; i++) {
      while (this.frac >= 1) {
        this.current = this.following;
        this.following = this.next();
        this.frac -= 1;
      }
      const v = this.current + (this.following - this.current) * this.frac;
      this.frac += this.step;
      out[i] = v;
      this.squares += v * v;
      if (Math.abs(v) > this.peak) this.peak = Math.abs(v);
    }
    this.counted += out.length;
    // Before the first block nothing was due yet.
    if (this.starved && this.fed) this.underruns++;
    return !this.starved;
  }

  // The level of what was played since the last call, 0 to 1.
  stats() {
    if (this.counted) this.rms = Math.sqrt(this.squares / this.counted);
    const s = { rms: this.rms, peak: this.peak, underruns: this.underruns, dropped: this.dropped, queued: this.queued };
    this.squares = 0;
    this.counted = 0;
    this.peak = 0;
    return s;
  }
}
