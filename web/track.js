// A sound as the page draws it: one mono Float32Array a track, with the minimum and maximum of
// each block of BLOCK samples, so that a zoomed-out view of a 10-minute sound reads a few thousand
// values per column, not millions. Shared by the page (the browser's decoding) and the worker (a
// WAV the command line wrote).

export const BLOCK = 256;
const SLICE = 1 << 20;  // samples handled between two yields to the event loop
const yieldToPage = () => new Promise((resolve) => setTimeout(resolve, 0));
// Longer sources are not decoded by the browser: its decoder hands the whole sound to the page's
// thread at once (two seconds of a frozen page for a 10-minute stereo sound on a slow machine).
export const DECODE_SECONDS = 120;

// The channels' average, computed a slice at a time so that the page keeps answering.
export async function mixDown(audioBuffer) {
  const n = audioBuffer.length;
  const channels = audioBuffer.numberOfChannels;
  if (channels === 1) return audioBuffer.getChannelData(0);
  const out = new Float32Array(n);
  for (let c = 0; c < channels; c++) {
    const data = audioBuffer.getChannelData(c);
    for (let start = 0; start < n; start += SLICE) {
      const end = Math.min(n, start + SLICE);
      for (let i = start; i < end; i++) out[i] += data[i] / channels;
      await yieldToPage();
    }
  }
  return out;
}

export async function makeTrack(samples, rate) {
  const blocks = Math.ceil(samples.length / BLOCK);
  const min = new Float32Array(blocks);
  const max = new Float32Array(blocks);
  for (let b = 0; b < blocks; b++) {
    let lo = 1, hi = -1;
    const end = Math.min(samples.length, (b + 1) * BLOCK);
    for (let i = b * BLOCK; i < end; i++) {
      const v = samples[i];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    min[b] = lo;
    max[b] = hi;
    if ((b & 4095) === 4095) await yieldToPage();
  }
  return { samples, rate, min, max, duration: samples.length / rate };
}

// A PCM WAV as written by --preview: 8-bit unsigned or 16-bit little-endian, mono.
export function parseWav(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (at) => String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
  if (bytes.length < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') throw new Error('the preview is not a WAV file');
  let rate = 0, channels = 1, bits = 8, at = 12;
  while (at + 8 <= bytes.length) {
    const id = tag(at);
    const size = view.getUint32(at + 4, true);
    if (id === 'fmt ') {
      channels = view.getUint16(at + 10, true);
      rate = view.getUint32(at + 12, true);
      bits = view.getUint16(at + 22, true);
    } else if (id === 'data') {
      const count = Math.floor(Math.min(size, bytes.length - at - 8) / (bits / 8) / channels);
      const samples = new Float32Array(count);
      const step = (bits / 8) * channels;
      for (let i = 0, p = at + 8; i < count; i++, p += step) {
        samples[i] = bits === 8 ? (bytes[p] - 128) / 128 : view.getInt16(p, true) / 32768;
      }
      return { rate, samples };
    }
    at += 8 + size + (size & 1);
  }
  throw new Error('the preview WAV has no data');
}
