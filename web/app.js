// The page: sounds in, choices, and the command line's outputs out. All conversion runs in
// worker.js; this thread only reads the form, draws and plays.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const A = self.QuavelArgs;
  const W = self.QuavelWave;
  const form = $('settings');
  const files = [];       // { name, file, info, infoError, source, result }
  let selected = -1;
  let infoSequence = 0;

  // ---- the worker -------------------------------------------------------------------------
  let worker = null;
  let broken = '';        // why the worker cannot run commands, once it has stopped
  let nextId = 1;
  const pending = new Map();
  let busySince = 0;
  let busyLabel = '';
  let busyTimer = 0;
  let busyPercent = null;  // how far a conversion has come, where it says

  function startWorker() {
    broken = '';
    worker = new Worker('worker.js');
    worker.onmessage = (event) => {
      const { id, result, error, progress } = event.data;
      const call = pending.get(id);
      if (!call) return;
      if (progress !== undefined) { busyPercent = progress; showBusy(); return; }
      pending.delete(id);
      if (pending.size === 0) setBusy('');
      if (error) call.reject(new Error(error));
      else call.resolve(result);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      broken = 'The converter could not run: ' + (event.message || 'the worker stopped') +
        '. The page needs quavel.js and quavel.wasm beside it and must be opened over http(s).';
      failAll(broken);
      say(broken);
    };
    for (const f of files) worker.postMessage({ id: 0, type: 'add', name: f.name, file: f.file });
  }

  function failAll(message) {
    for (const call of pending.values()) call.reject(new Error(message));
    pending.clear();
    setBusy('');
  }

  function ask(message, label) {
    if (broken) return Promise.reject(new Error(broken));
    const id = nextId++;
    if (label) setBusy(label);
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      worker.postMessage(Object.assign({ id }, message));
    });
  }

  function setBusy(label) {
    busyLabel = label;
    busyPercent = null;
    clearInterval(busyTimer);
    $('cancel').hidden = !label;
    if (!label) { $('busy').textContent = ''; return; }
    busySince = performance.now();
    showBusy();
    busyTimer = setInterval(showBusy, 1000);
  }

  function showBusy() {
    if (!busyLabel) return;
    const done = busyPercent === null ? '' : `${busyPercent} %, `;
    $('busy').textContent = `${busyLabel}… ${done}${((performance.now() - busySince) / 1000).toFixed(0)} s`;
  }

  $('cancel').addEventListener('click', () => {
    worker.terminate();
    failAll('Cancelled.');
    startWorker();
  });

  // ---- messages in the command line's words -------------------------------------------------
  function cliWords(text) {
    return text.split('\n').filter((line) => !line.startsWith("Run 'quavel-cli --help'"))
      .join('\n').replace(/(^|[\s[(])\/(?:in|out)\//g, '$1');
  }

  function say(text, ok) {
    $('messages').textContent = text;
    $('messages').classList.toggle('ok', !!ok);
  }

  function failed(result) {
    if (result.status === 0) return false;
    say(cliWords(result.stderr) || `quavel-cli ended with status ${result.status}`);
    return true;
  }

  // ---- the choices --------------------------------------------------------------------------
  function settings() {
    const data = new FormData(form);
    const value = (name) => String(data.get(name) ?? '').trim();
    return {
      mode: value('mode') || 'filtered',
      rate: value('rate') || '8000',
      channel: value('channel'), sampleFormat: value('sampleFormat'), dither: value('dither'),
      normalize: $('normalize').checked, trim: $('trim').checked, trimDb: value('trimDb') || '-60',
      fadeMs: value('fadeMs') || '0', loop: value('loop'), loudness: value('loudness'),
      board: value('board'), reserve: value('reserve'), budget: $('board').value ? '' : value('budget'),
      arrayName: value('arrayName'), progmem: $('progmem').checked, bankName: value('bankName'),
    };
  }

  function onSettingsChanged() {
    const s = settings();
    $('filtered-options').disabled = s.mode === 'exact';
    $('budget').disabled = !!s.board;
    $('reserve').disabled = !s.board;
    for (const f of files) f.result = null;
    wave.set('result', null);
    refreshButtons();
    clearTimeout(onSettingsChanged.timer);
    onSettingsChanged.timer = setTimeout(refreshInfo, 250);
  }

  form.addEventListener('input', onSettingsChanged);
  form.addEventListener('change', onSettingsChanged);
  form.addEventListener('submit', (e) => e.preventDefault());
  for (const button of document.querySelectorAll('[data-rate]')) {
    button.addEventListener('click', () => { $('rate').value = button.dataset.rate; onSettingsChanged(); });
  }

  // ---- the sounds ---------------------------------------------------------------------------
  function uniqueName(name) {
    const clean = name.replace(/[\/\\]/g, '_') || 'sound';
    let candidate = clean;
    for (let n = 2; files.some((f) => f.name === candidate); n++) {
      const dot = clean.lastIndexOf('.');
      candidate = dot > 0 ? `${clean.slice(0, dot)}-${n}${clean.slice(dot)}` : `${clean}-${n}`;
    }
    return candidate;
  }

  function addFiles(list) {
    for (const file of list) {
      const entry = { name: uniqueName(file.name), file, info: null, infoError: '', source: null, result: null };
      files.push(entry);
      worker.postMessage({ id: 0, type: 'add', name: entry.name, file });
    }
    if (list.length) select(files.length - list.length);
    renderList();
  }

  function removeFile(index) {
    const [entry] = files.splice(index, 1);
    worker.postMessage({ id: 0, type: 'remove', name: entry.name });
    select(Math.min(index, files.length - 1));
    renderList();
  }

  function renderList() {
    const list = $('file-list');
    list.textContent = '';
    files.forEach((f, i) => {
      const item = document.createElement('li');
      const pick = document.createElement('button');
      pick.type = 'button';
      pick.className = 'select';
      pick.textContent = f.name;
      pick.setAttribute('aria-current', i === selected ? 'true' : 'false');
      pick.addEventListener('click', () => { select(i); renderList(); });
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Remove';
      remove.setAttribute('aria-label', 'Remove ' + f.name);
      remove.addEventListener('click', () => removeFile(i));
      item.append(pick, remove);
      list.append(item);
    });
    refreshButtons();
  }

  function select(index) {
    player.stop();
    selected = index;
    const f = files[index];
    wave.set('source', f && f.source ? f.source.track : null);
    wave.set('result', f && f.result ? f.result.track : null);
    wave.zoomAll();
    renderSummary();
    say('');
    refreshInfo().then(() => { if (f) loadSource(f); });
  }

  const current = () => files[selected] || null;

  // ---- the read-out -------------------------------------------------------------------------
  async function refreshInfo() {
    const f = current();
    if (!f) { renderSummary(); return; }
    const sequence = ++infoSequence;
    let result;
    try {
      result = await ask({ type: 'run', command: { args: A.info('/in/' + f.name, settings()) } }, 'Reading ' + f.name);
    } catch (e) {
      f.infoError = e.message;
      renderSummary();
      return;
    }
    if (sequence !== infoSequence) return;
    if (result.status === 0) {
      f.info = JSON.parse(result.stdout);
      f.infoError = '';
    } else {
      f.info = null;
      f.infoError = cliWords(result.stderr);
    }
    renderSummary();
  }

  function renderSummary() {
    const f = current();
    const box = $('summary');
    box.textContent = '';
    $('fit').textContent = '';
    $('fit').className = '';
    if (!f) return;
    const heading = document.createElement('h3');
    heading.textContent = f.name;
    box.append(heading);
    if (!f.info) {
      const p = document.createElement('p');
      p.className = 'note';
      p.textContent = f.infoError || 'Reading…';
      box.append(p);
      return;
    }
    const i = f.info;
    const n = (v) => v.toLocaleString('en');
    // A file that is no WAV has no header sizes: those rows are left out, as info leaves them out.
    const rows = [
      ['Format', i.format], ['Sample rate', `${i.sample_rate} Hz`], ['Channels', i.channels],
      ['Bits per sample', i.bits_per_sample], ['Size', i.data_size !== undefined && `${n(i.data_size)} bytes`],
      ['Length', `${i.length_sec.toFixed(2)} s`], ['Output size', i.output_size !== undefined && `${n(i.output_size)} bytes`],
      ['Records', `${n(i.records)} (${i.mode}, ${i.target_rate} Hz)`],
      ['Bytes u8 / ulaw / ima4', i.bytes && `${n(i.bytes.u8)} / ${n(i.bytes.ulaw)} / ${n(i.bytes.ima4)}`],
      ['Exact conversion', i.exact_conversion ? 'yes' : `no: ${i.exact_reason}`],
    ].filter(([, value]) => value !== undefined && value !== false);
    const dl = document.createElement('dl');
    for (const [term, value] of rows) {
      const dt = document.createElement('dt');
      const dd = document.createElement('dd');
      dt.textContent = term;
      dd.textContent = String(value);
      dl.append(dt, dd);
    }
    box.append(dl);
    if (i.budget) {
      const b = i.budget;
      const who = b.board ? `the ${b.board}'s budget` : 'the budget';
      $('fit').textContent = b.fits
        ? `Fits: ${b.data_bytes.toLocaleString('en')} bytes of ${b.sample_format}, ${b.percent}% of ${who} (${b.budget_bytes.toLocaleString('en')} bytes).`
        : `Does not fit: ${b.data_bytes.toLocaleString('en')} bytes of ${b.sample_format}, ${who} is ${b.budget_bytes.toLocaleString('en')} bytes. ${b.advice || ''}`;
      $('fit').className = b.fits ? 'fits' : 'over';
    }
  }

  // ---- the waveform and playback ------------------------------------------------------------
  const wave = new W.CWave($('wave'), $('scroll'), $('clock'));
  const player = new W.CAudioPlayer(wave, () => { $('stop').disabled = true; });

  // The browser's decoder where it reads the file and the sound is short; else the command
  // line's own reading of it, as a 16-bit preview at up to 16 kHz without the filtering choices.
  async function loadSource(f) {
    if (f.source || f.loadingSource) return;
    f.loadingSource = true;
    const short = f.info ? f.info.length_sec <= W.DECODE_SECONDS : f.file.size < 8 << 20;
    try {
      if (!short) throw new Error('long');
      const buffer = await player.audioContext().decodeAudioData(await f.file.arrayBuffer());
      f.source = { buffer, track: await W.makeTrack(await W.mixDown(buffer), buffer.sampleRate) };
    } catch (e) {
      const rate = f.info ? Math.min(16000, Math.max(1000, f.info.sample_rate)) : 16000;
      const args = ['convert', '/in/' + f.name, '/out/source.txt', '--preview', '/out/source.wav', '--rate', String(rate),
        '--sample-format', 's16', '--dither', 'none', '--no-normalize'];
      try {
        const result = await ask({ type: 'run', command: { args, track: 'source.wav' } }, 'Reading ' + f.name);
        if (result.track) f.source = { buffer: null, track: result.track };
      } catch (e2) { /* no waveform; the read-out says why */ }
    }
    f.loadingSource = false;
    if (current() === f && f.source) { wave.set('source', f.source.track); wave.zoomAll(); refreshButtons(); }
  }

  $('play-source').addEventListener('click', () => {
    const f = current();
    if (!f || !f.source) return;
    if (f.source.buffer) player.play(f.source.buffer);
    else player.playFile(f.file);
    $('stop').disabled = false;
  });
  $('play-result').addEventListener('click', () => {
    const f = current();
    if (!f || !f.result) return;
    f.result.buffer = f.result.buffer || player.fromTrack(f.result.track);
    player.play(f.result.buffer);
    $('stop').disabled = false;
  });
  $('stop').addEventListener('click', () => player.stop());
  $('zoom-in').addEventListener('click', () => wave.zoom(0.5));
  $('zoom-out').addEventListener('click', () => wave.zoom(2));
  $('zoom-all').addEventListener('click', () => wave.zoomAll());

  // ---- converting and downloading -----------------------------------------------------------
  async function convert() {
    const f = current();
    if (!f) return;
    const s = settings();
    const stem = A.stem(f.name);
    const input = '/in/' + f.name;
    say('');
    try {
      const text = await ask({ type: 'run', command: { args: A.text(input, `/out/${stem}.txt`, '/out/preview.wav', s), track: 'preview.wav', progress: true } }, 'Converting ' + f.name);
      if (failed(text)) return;
      const header = await ask({ type: 'run', command: { args: A.header(input, `/out/${stem}.h`, s), progress: true } }, 'Writing the C header');
      if (failed(header)) return;
      f.result = {
        text: { name: `${stem}.txt`, data: text.files[`${stem}.txt`] },
        header: { name: `${stem}.h`, data: header.files[`${stem}.h`] },
        preview: { name: `${stem}-preview.wav`, data: text.files['preview.wav'] },
        buffer: null,
        track: text.track,
      };
      if (current() === f) wave.set('result', f.result.track);
      say(`Converted ${f.name}: ${(f.result.text.data.length / 5 | 0).toLocaleString('en')} records in ${(text.ms / 1000).toFixed(2)} s.`, true);
    } catch (e) {
      say(e.message);
    }
    refreshButtons();
  }

  function download(name, data, type) {
    const blob = data instanceof Blob ? data : new Blob([data], { type: type || 'application/octet-stream' });
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  async function downloadBank() {
    const s = settings();
    const out = '/out/' + A.bankFile(s);
    try {
      const result = await ask({ type: 'run', command: { args: A.bank(out, files.map((f) => '/in/' + f.name), s) } }, 'Writing the bank');
      if (failed(result)) return;
      download(A.bankFile(s), result.files[A.bankFile(s)], 'text/x-c');
      say(`Bank of ${files.length} sound(s) written.`, true);
    } catch (e) { say(e.message); }
  }

  async function downloadSketch() {
    const s = settings();
    try {
      const result = await ask({ type: 'sketch-zip', command: { args: A.sketch(files.map((f) => '/in/' + f.name), s) } }, 'Writing the sketch');
      if (failed(result)) return;
      download(`${A.stem(files[0].name).replace(/[^\w-]+/g, '_') || 'sketch'}-sketch.zip`, result.zip);
      say('Sketch written.', true);
    } catch (e) { say(e.message); }
  }

  $('convert').addEventListener('click', convert);
  $('dl-text').addEventListener('click', () => { const r = current().result; download(r.text.name, r.text.data, 'text/plain'); });
  $('dl-header').addEventListener('click', () => { const r = current().result; download(r.header.name, r.header.data, 'text/x-c'); });
  $('dl-preview').addEventListener('click', () => { const r = current().result; download(r.preview.name, r.preview.data, 'audio/wav'); });
  $('dl-bank').addEventListener('click', downloadBank);
  $('dl-sketch').addEventListener('click', downloadSketch);

  function refreshButtons() {
    const f = current();
    const s = settings();
    const hasResult = !!(f && f.result);
    $('convert').disabled = !f;
    for (const id of ['dl-text', 'dl-header', 'dl-preview', 'play-result']) $(id).disabled = !hasResult;
    $('play-source').disabled = !(f && f.source);
    $('dl-bank').disabled = files.length === 0;
    const sketchable = A.SKETCH_BOARDS.includes(s.board);
    $('dl-sketch').disabled = files.length === 0 || !sketchable;
    $('sketch-note').textContent = sketchable ? '' : 'The sketch needs a board: Uno, Nano, Mega 2560 or ATtiny85.';
  }

  // ---- dropping and picking -----------------------------------------------------------------
  $('pick').addEventListener('change', (e) => { addFiles([...e.target.files]); e.target.value = ''; });
  const drop = $('drop');
  document.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  document.addEventListener('dragleave', (e) => { if (!e.relatedTarget) drop.classList.remove('over'); });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    addFiles([...e.dataTransfer.files]);
  });

  startWorker();
  onSettingsChanged();
  // For the tests: whether the worker has work, or a source's waveform is still being read.
  self.quavelBusy = () => pending.size > 0 || files.some((f) => f.loadingSource);
})();
