// The speakers' end of the page: the card's samples at the card's own rate, resampled
// (linear interpolation) to the audio context's rate, with the live window's rules: a short
// cushion before the first sample and after every time the queue ran dry (an underrun), and
// blocks that come too late for a short latency left out.
const kTargetSeconds = 0.05;
const kMostSeconds = 0.15;
const kCapacity = 1 << 17;  // frames: about 3 s at the fastest card rate
// A pause or a seek ends the sound with a fade this long, and the next begins with one.
const kFadeSeconds = 0.006;

class ZirvOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.left = new Float32Array(kCapacity);
    this.right = new Float32Array(kCapacity);
    this.rate = 0;
    this.written = 0;  // frames ever written
    this.read = 0;     // position (frames, fractional) ever read
    this.playing = false;
    this.started = false;
    this.underruns = 0;
    this.late = 0;
    this.peak = 0;
    this.loud = 0;     // output samples above a whisper
    this.quanta = 0;
    this.breaking = false;  // the queue ends on purpose: running dry then is no underrun
    this.fadeIn = 0;        // frames of the next sound's fade in still to come
    this.breaks = 0;
    this.port.onmessage = (event) => this.take(event.data);
  }

  queued() { return this.written - this.read; }

  // What is queued beyond the fade is let go; the fade leads to silence.
  soundBreak() {
    const fade = Math.floor(kFadeSeconds * this.rate);
    if (this.rate > 0 && this.queued() > fade) this.written = Math.floor(this.read) + fade;
    const start = Math.floor(this.read);
    for (let i = 0; i < fade; ++i) {
      const at = (start + i) % kCapacity;
      const gain = 1 - (i + 1) / fade;
      this.left[at] *= gain;
      this.right[at] *= gain;
    }
    this.breaking = true;
    this.fadeIn = fade;
    ++this.breaks;
  }

  take(block) {
    if (block.soundBreak) {
      this.soundBreak();
      return;
    }
    if (block.rate !== this.rate) {
      this.rate = block.rate;
      this.written = 0;
      this.read = 0;
      this.playing = false;
    }
    const frames = block.data.length / block.channels;
    if (this.started && this.queued() + frames > kMostSeconds * this.rate) {
      ++this.late;
      return;
    }
    for (let i = 0; i < frames; ++i) {
      const at = (this.written + i) % kCapacity;
      const l = block.data[i * block.channels];
      this.left[at] = l;
      this.right[at] = block.channels > 1 ? block.data[i * block.channels + 1] : l;
      if (this.fadeIn > 0) {
        const fade = Math.floor(kFadeSeconds * this.rate);
        const gain = (fade - this.fadeIn) / fade;
        this.left[at] *= gain;
        this.right[at] *= gain;
        --this.fadeIn;
      }
    }
    this.written += frames;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out.length > 1 ? out[1] : null;
    const step = this.rate / sampleRate;
    for (let i = 0; i < left.length; ++i) {
      if (!this.playing && this.rate > 0 && this.queued() >= kTargetSeconds * this.rate) {
        this.playing = true;
        this.started = true;
      }
      if (this.playing && this.queued() < 2) {
        this.playing = false;
        if (!this.breaking) ++this.underruns;
        this.breaking = false;
      }
      let l = 0, r = 0;
      if (this.playing) {
        const whole = Math.floor(this.read);
        const fraction = this.read - whole;
        const a = whole % kCapacity, b = (whole + 1) % kCapacity;
        l = this.left[a] + (this.left[b] - this.left[a]) * fraction;
        r = this.right[a] + (this.right[b] - this.right[a]) * fraction;
        this.read += step;
        const m = Math.max(Math.abs(l), Math.abs(r));
        if (m > this.peak) this.peak = m;
        if (m > 0.001) ++this.loud;
      }
      left[i] = l;
      if (right) right[i] = r;
    }
    if (++this.quanta % 8 === 0) {
      this.port.postMessage({
        queued: this.rate > 0 ? this.queued() / this.rate : 0, underruns: this.underruns,
        late: this.late, breaks: this.breaks, peak: this.peak, loud: this.loud, playing: this.playing,
      });
    }
    return true;
  }
}

registerProcessor('zirv-output', ZirvOutput);
