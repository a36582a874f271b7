// The page: sounds in, choices, and the command line's outputs out. All conversion runs in the
// worker (messaging.js); this module joins the state (state.js) to the views (views/) and says
// what each action asks of the converter.

import { CArgs, bankFile, sourcePreview, stem } from './args.js';
import { pageChoices } from './choices.js';
import { CConverter } from './messaging.js';
import { CSounds } from './state.js';
import { DECODE_SECONDS, makeTrack, mixDown } from './track.js';
import { CFileListView } from './views/files.js';
import { CBusyLine, CResultView, download } from './views/result.js';
import { CSettingsView } from './views/settings.js';
import { CSummaryView } from './views/summary.js';
import { CAudioPlayer, CWave } from './wave.js';

const $ = (id) => document.getElementById(id);

const sounds = new CSounds();
const busy = new CBusyLine($('busy'), $('cancel'));
const summary = new CSummaryView($('summary'), $('fit'));
const wave = new CWave($('wave'), $('scroll'), $('clock'));
const player = new CAudioPlayer(wave, () => result.setPlaying(false));
const converter = new CConverter({
  busy: (label) => busy.set(label),
  progress: (percent) => busy.progress(percent),
  broken: (message) => result.say(message),
});
const settings = new CSettingsView($('settings'), onSettingsChanged);
const files = new CFileListView({ list: $('file-list'), drop: $('drop'), pick: $('pick') }, {
  add: addFiles,
  select: (index) => { select(index); files.render(sounds); refreshButtons(); },
  remove: removeFile,
});
const result = new CResultView($('result-section'), $('messages'), $('sketch-note'), {
  cancel: () => converter.cancel(sounds.files),
  convert,
  'dl-text': () => { const r = sounds.current().result; download(r.text.name, r.text.data, 'text/plain'); },
  'dl-header': () => { const r = sounds.current().result; download(r.header.name, r.header.data, 'text/x-c'); },
  'dl-preview': () => { const r = sounds.current().result; download(r.preview.name, r.preview.data, 'audio/wav'); },
  'dl-bank': downloadBank,
  'dl-sketch': downloadSketch,
  'play-source': playSource,
  'play-result': playResult,
  stop: () => player.stop(),
  'zoom-in': () => wave.zoom(0.5),
  'zoom-out': () => wave.zoom(2),
  'zoom-all': () => wave.zoomAll(),
});

converter.start(sounds.files);
// The lists and defaults every command is made with: asked first, so every command waits for them
// (const { args } = await ready).
const ready = converter.capabilities().then((capabilities) => {
  const choices = pageChoices(capabilities);
  settings.fill(choices);
  summary.setFormatOrder(choices.formatOrder);
  // No read-out to ask again: every command waits for these, so none was made without them.
  settings.show(settings.read());
  refreshButtons();
  return { args: new CArgs(choices.defaults) };
});
ready.catch((e) => result.say(e.message));

// ---- messages in the command line's words -------------------------------------------------
function cliWords(text) {
  return text.split('\n').filter((line) => !line.startsWith("Run 'quavel-cli --help'"))
    .join('\n').replace(/(^|[\s[(])\/(?:in|out)\//g, '$1');
}

function failed(r) {
  if (r.status === 0) return false;
  result.say(cliWords(r.stderr) || `quavel-cli ended with status ${r.status}`);
  return true;
}

// ---- the choices --------------------------------------------------------------------------
let settingsTimer = 0;
function onSettingsChanged() {
  settings.show(settings.read());
  sounds.dropResults();
  wave.set('result', null);
  refreshButtons();
  clearTimeout(settingsTimer);
  settingsTimer = setTimeout(refreshInfo, 250);
}

// ---- the sounds ---------------------------------------------------------------------------
function addFiles(list) {
  for (const file of list) {
    const entry = sounds.add(file);
    converter.add(entry.name, file);
  }
  if (list.length) select(sounds.files.length - list.length);
  files.render(sounds);
  refreshButtons();
}

function removeFile(index) {
  const entry = sounds.remove(index);
  converter.remove(entry.name);
  select(Math.min(index, sounds.files.length - 1));
  files.render(sounds);
  refreshButtons();
}

function select(index) {
  player.stop();
  sounds.select(index);
  const f = sounds.current();
  wave.set('source', f && f.source ? f.source.track : null);
  wave.set('result', f && f.result ? f.result.track : null);
  wave.zoomAll();
  summary.render(f);
  result.say('');
  refreshInfo().then(() => { if (f) loadSource(f); });
}

// ---- the read-out -------------------------------------------------------------------------
async function refreshInfo() {
  const f = sounds.current();
  if (!f) { summary.render(null); return; }
  const sequence = sounds.nextInfo();
  let r;
  try {
    const { args } = await ready;
    r = await converter.run({ args: args.info('/in/' + f.name, settings.read()), json: true }, 'Reading ' + f.name);
  } catch (e) {
    f.infoError = e.message;
    summary.render(sounds.current());
    return;
  }
  if (!sounds.isLatestInfo(sequence)) return;
  f.info = r.status === 0 ? r.json : null;
  f.infoError = r.status === 0 ? '' : cliWords(r.stderr);
  summary.render(sounds.current());
}

// ---- the waveform and playback ------------------------------------------------------------
// The browser's decoder where it reads the file and the sound is short; else the command
// line's own reading of it, as a 16-bit preview at up to 16 kHz without the filtering choices.
async function loadSource(f) {
  if (f.source || f.loadingSource) return;
  f.loadingSource = true;
  const short = f.info ? f.info.length_sec <= DECODE_SECONDS : f.file.size < 8 << 20;
  try {
    if (!short) throw new Error('long');
    const buffer = await player.audioContext().decodeAudioData(await f.file.arrayBuffer());
    f.source = { buffer, track: await makeTrack(await mixDown(buffer), buffer.sampleRate) };
  } catch (e) {
    const rate = f.info ? Math.min(16000, Math.max(1000, f.info.sample_rate)) : 16000;
    try {
      const r = await converter.run({ args: sourcePreview('/in/' + f.name, rate), track: 'source.wav' }, 'Reading ' + f.name);
      if (r.track) f.source = { buffer: null, track: r.track };
    } catch (e2) { /* no waveform; the read-out says why */ }
  }
  f.loadingSource = false;
  if (sounds.current() === f && f.source) { wave.set('source', f.source.track); wave.zoomAll(); refreshButtons(); }
}

function playSource() {
  const f = sounds.current();
  if (!f || !f.source) return;
  if (f.source.buffer) player.play(f.source.buffer);
  else player.playFile(f.file);
  result.setPlaying(true);
}

function playResult() {
  const f = sounds.current();
  if (!f || !f.result) return;
  f.result.buffer = f.result.buffer || player.fromTrack(f.result.track);
  player.play(f.result.buffer);
  result.setPlaying(true);
}

// ---- converting and downloading -----------------------------------------------------------
async function convert() {
  const f = sounds.current();
  if (!f) return;
  const s = settings.read();
  const name = stem(f.name);
  const input = '/in/' + f.name;
  result.say('');
  try {
    const { args } = await ready;
    const text = await converter.run({ args: args.text(input, `/out/${name}.txt`, '/out/preview.wav', s), track: 'preview.wav', progress: true }, 'Converting ' + f.name);
    if (failed(text)) return;
    const header = await converter.run({ args: args.header(input, `/out/${name}.h`, s), progress: true }, 'Writing the C header');
    if (failed(header)) return;
    f.result = {
      text: { name: `${name}.txt`, data: text.files[`${name}.txt`] },
      header: { name: `${name}.h`, data: header.files[`${name}.h`] },
      preview: { name: `${name}-preview.wav`, data: text.files['preview.wav'] },
      buffer: null,
      track: text.track,
    };
    if (sounds.current() === f) wave.set('result', f.result.track);
    result.say(`Converted ${f.name}: ${(f.result.text.data.length / 5 | 0).toLocaleString('en')} records in ${(text.ms / 1000).toFixed(2)} s.`, true);
  } catch (e) {
    result.say(e.message);
  }
  refreshButtons();
}

async function downloadBank() {
  const s = settings.read();
  try {
    const { args } = await ready;
    const r = await converter.run({ args: args.bank('/out/' + bankFile(s), sounds.files.map((f) => '/in/' + f.name), s) }, 'Writing the bank');
    if (failed(r)) return;
    download(bankFile(s), r.files[bankFile(s)], 'text/x-c');
    result.say(`Bank of ${sounds.files.length} sound(s) written.`, true);
  } catch (e) { result.say(e.message); }
}

async function downloadSketch() {
  const s = settings.read();
  try {
    const { args } = await ready;
    const r = await converter.sketchZip({ args: args.sketch(sounds.files.map((f) => '/in/' + f.name), s) }, 'Writing the sketch');
    if (failed(r)) return;
    download(`${stem(sounds.files[0].name).replace(/[^\w-]+/g, '_') || 'sketch'}-sketch.zip`, r.zip);
    result.say('Sketch written.', true);
  } catch (e) { result.say(e.message); }
}

function refreshButtons() {
  const f = sounds.current();
  result.refresh({
    sound: f,
    hasResult: !!(f && f.result),
    hasSource: !!(f && f.source),
    count: sounds.files.length,
    sketchable: settings.sketchable(settings.read()),
    sketchNote: settings.sketchNote,
  });
}

onSettingsChanged();
// For the tests: whether the worker has work, or a source's waveform is still being read.
self.quavelBusy = () => converter.busy || sounds.loading;
