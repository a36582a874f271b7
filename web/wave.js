// The waveform of the source and of the result on one time axis (tracks made by track.js), and
// their playback.
import { BLOCK } from './track.js';

export class CWave {
  constructor(canvas, scroll, clock) {
    this.canvas = canvas;
    this.scroll = scroll;
    this.clock = clock;
    this.tracks = { source: null, result: null };
    this.start = 0;     // seconds at the left edge
    this.span = 0;      // seconds across the canvas; 0: the whole sound
    this.playhead = null;
    this.pending = false;
    new ResizeObserver(() => this.redraw()).observe(canvas);
    scroll.addEventListener('input', () => {
      this.start = (Number(scroll.value) / 1000) * Math.max(0, this.total() - this.visibleSpan());
      this.redraw();
    });
    canvas.addEventListener('keydown', (e) => this.onKey(e));
    canvas.addEventListener('wheel', (e) => this.onWheel(e), { passive: false });
  }

  total() {
    return Math.max(this.tracks.source ? this.tracks.source.duration : 0, this.tracks.result ? this.tracks.result.duration : 0);
  }

  visibleSpan() { return this.span > 0 ? Math.min(this.span, this.total()) : this.total(); }

  set(name, track) {
    this.tracks[name] = track;
    this.clamp();
    this.redraw();
  }

  zoom(factor, centre) {
    const span = this.visibleSpan();
    if (!(span > 0)) return;
    const at = centre === undefined ? this.start + span / 2 : centre;
    const next = Math.max(0.002, Math.min(this.total(), span * factor));
    this.span = next >= this.total() ? 0 : next;
    this.start = at - (at - this.start) * (next / span);
    this.clamp();
    this.redraw();
  }

  zoomAll() { this.span = 0; this.start = 0; this.redraw(); }

  pan(fraction) { this.start += fraction * this.visibleSpan(); this.clamp(); this.redraw(); }

  clamp() {
    this.start = Math.max(0, Math.min(this.start, this.total() - this.visibleSpan()));
    const room = this.total() - this.visibleSpan();
    this.scroll.value = room > 0 ? String(Math.round((this.start / room) * 1000)) : '0';
    this.scroll.disabled = !(room > 0);
  }

  onKey(e) {
    const actions = {
      '+': () => this.zoom(0.5), '=': () => this.zoom(0.5), '-': () => this.zoom(2),
      ArrowLeft: () => this.pan(-0.1), ArrowRight: () => this.pan(0.1),
      Home: () => { this.start = 0; this.clamp(); this.redraw(); },
      End: () => { this.start = this.total(); this.clamp(); this.redraw(); },
      0: () => this.zoomAll(),
    };
    if (actions[e.key]) { actions[e.key](); e.preventDefault(); }
  }

  onWheel(e) {
    const rect = this.canvas.getBoundingClientRect();
    if (e.ctrlKey || e.metaKey) {
      this.zoom(e.deltaY > 0 ? 1.25 : 0.8, this.start + ((e.clientX - rect.left) / rect.width) * this.visibleSpan());
    } else {
      this.pan((e.deltaX || e.deltaY) / rect.width);
    }
    e.preventDefault();
  }

  setPlayhead(seconds) {
    this.playhead = seconds;
    this.clock.textContent = seconds === null ? '' : seconds.toFixed(3) + ' s';
    if (seconds !== null && this.span > 0 && (seconds < this.start || seconds > this.start + this.visibleSpan())) {
      this.start = seconds;
      this.clamp();
    }
    this.redraw();
  }

  redraw() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => { this.pending = false; this.draw(); });
  }

  draw() {
    const dpr = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(this.canvas.clientWidth * dpr));
    const height = Math.max(1, Math.round(this.canvas.clientHeight * dpr));
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    const g = this.canvas.getContext('2d');
    g.clearRect(0, 0, width, height);
    const axis = Math.round(18 * dpr);
    const lane = (height - axis) / 2;
    const span = this.visibleSpan();
    g.font = `${Math.round(12 * dpr)}px system-ui, sans-serif`;
    [['source', 0, '#0b5cad'], ['result', lane, '#b34700']].forEach(([name, top, colour]) => {
      g.fillStyle = '#f3f5f7';
      g.fillRect(0, top + lane / 2, width, Math.max(1, dpr));
      const track = this.tracks[name];
      if (track && span > 0) this.drawTrack(g, track, top, lane, width, span, colour);
      g.fillStyle = '#525a63';
      g.fillText(name === 'source' ? 'Source' : 'Result', 4 * dpr, top + 14 * dpr);
    });
    this.drawAxis(g, width, height, axis, span, dpr);
    if (this.playhead !== null && span > 0) {
      const x = ((this.playhead - this.start) / span) * width;
      g.fillStyle = '#a4161a';
      g.fillRect(Math.round(x), 0, Math.max(1, Math.round(dpr * 1.5)), height - axis);
    }
  }

  drawTrack(g, track, top, lane, width, span, colour) {
    const perPixel = (span * track.rate) / width;
    const mid = top + lane / 2;
    const scale = lane / 2 - 2;
    g.fillStyle = colour;
    for (let x = 0; x < width; x++) {
      const from = Math.floor((this.start + (x / width) * span) * track.rate);
      const to = Math.max(from + 1, Math.floor((this.start + ((x + 1) / width) * span) * track.rate));
      if (from >= track.samples.length) break;
      let lo = 1, hi = -1;
      if (perPixel > BLOCK * 2) {
        for (let b = Math.floor(from / BLOCK), e = Math.min(track.min.length, Math.ceil(to / BLOCK)); b < e; b++) {
          if (track.min[b] < lo) lo = track.min[b];
          if (track.max[b] > hi) hi = track.max[b];
        }
      } else {
        for (let i = from, e = Math.min(track.samples.length, to); i < e; i++) {
          const v = track.samples[i];
          if (v < lo) lo = v;
          if (v > hi) hi = v;
        }
      }
      if (hi < lo) continue;
      const y0 = mid - hi * scale;
      g.fillRect(x, y0, 1, Math.max(1, (hi - lo) * scale));
    }
  }

  drawAxis(g, width, height, axis, span, dpr) {
    g.fillStyle = '#c4cad1';
    g.fillRect(0, height - axis, width, Math.max(1, dpr));
    if (!(span > 0)) return;
    const steps = [0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 30, 60, 120, 300];
    const step = steps.find((s) => (s / span) * width >= 80 * dpr) || 600;
    const digits = step < 0.01 ? 3 : step < 0.1 ? 2 : step < 1 ? 1 : 0;
    g.fillStyle = '#525a63';
    for (let t = Math.ceil(this.start / step) * step; t <= this.start + span; t += step) {
      const x = ((t - this.start) / span) * width;
      g.fillRect(Math.round(x), height - axis, Math.max(1, dpr), 4 * dpr);
      g.fillText(t.toFixed(digits) + ' s', x + 3 * dpr, height - 4 * dpr);
    }
  }
}

// One sound at a time through Web Audio, with the playhead following it.
export class CAudioPlayer {
  constructor(wave, onEnd) {
    this.wave = wave;
    this.onEnd = onEnd;
    this.context = null;
    this.node = null;
  }

  audioContext() {
    if (!this.context) this.context = new AudioContext();
    return this.context;
  }

  fromTrack(track) {
    const buffer = this.audioContext().createBuffer(1, Math.max(1, track.samples.length), track.rate);
    buffer.copyToChannel(track.samples, 0);
    return buffer;
  }

  // A long source plays from its file through a media element, which decodes as it plays.
  playFile(file) {
    this.stop();
    const context = this.audioContext();
    context.resume();
    const element = new Audio(URL.createObjectURL(file));
    context.createMediaElementSource(element).connect(context.destination);
    const node = { stop: () => { element.pause(); URL.revokeObjectURL(element.src); } };
    element.onended = () => { if (this.node === node) this.stop(); };
    element.onerror = () => { if (this.node === node) this.stop(); };
    this.node = node;
    element.play().catch(() => { if (this.node === node) this.stop(); });
    const tick = () => {
      if (this.node !== node) return;
      this.wave.setPlayhead(element.currentTime);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }

  play(buffer) {
    this.stop();
    const context = this.audioContext();
    context.resume();
    const node = context.createBufferSource();
    node.buffer = buffer;
    node.connect(context.destination);
    const startedAt = context.currentTime;
    node.onended = () => { if (this.node === node) this.stop(); };
    node.start();
    this.node = node;
    const tick = () => {
      if (this.node !== node) return;
      this.wave.setPlayhead(Math.min(buffer.duration, context.currentTime - startedAt));
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }

  stop() {
    const node = this.node;
    this.node = null;
    if (node) {
      node.onended = null;
      try { node.stop(); } catch (e) { /* already ended */ }
      this.wave.setPlayhead(null);
      this.onEnd();
    }
  }
}
