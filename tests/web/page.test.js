// The page in headless chromium: sounds picked through the file input, choices made with the
// controls, the downloads held byte for byte to the native quavel-cli's files for the same sound
// and choices; messages in its words; the page answering while a 10-minute sound converts; the
// layout at 200 % zoom and in a narrow window; the keyboard; the screenshot.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const H = require('./harness');
const { frame, differing } = require('./records');

const sound = H.makeSounds();
let session;
before(async () => { session = await H.openBrowser(); });
after(async () => { if (session) await session.close(); });

const read = (dir, name) => fs.readFileSync(path.join(dir, name));

// A fresh tab with the sound picked, the choices made and Convert pressed.
async function convertOn(file, ui) {
  const ctx = await H.openPage(session);
  await H.pick(ctx.page, [sound(file)]);
  await H.choose(ctx.page, ui);
  await H.convert(ctx.page);
  return ctx;
}
const stem = (file) => file.replace(/\.[^.]+$/, '');

// A lossless source (WAV, FLAC) gives the native bytes in every setting. A lossy one's decoder is
// built otherwise natively (-ffast-math, SIMD picked by the processor), so its records may turn by
// one step now and then, where a sample sits a unit in the last place from a rounding boundary
// (tests/webcore counts them per setting): they may differ in at most `share` of them, never
// outside the records; IMA ADPCM carries such a step on through its predictor, so its share is
// not bounded.
function assertSame(name, web, native, share) {
  if (share === 0) {
    assert.ok(web.equals(native), `${name}: not the native bytes`);
    return;
  }
  assert.strictEqual(frame(name, web), frame(name, native), `${name}: differs outside its records`);
  const d = differing(name, web, native);
  assert.ok(d.n <= d.of * share, `${name}: ${d.n} of ${d.of} records differ`);
}

// ui: the choices made on the page; cli: the same for every command; header: the C header's own;
// share: the records that may differ, for a lossy source (above).
const CASES = [
  { file: 'speech.wav', ui: {}, cli: [], header: [] },
  { file: 'stereo44.wav', ui: { mode: 'exact' }, cli: ['--exact'], header: [] },
  { file: 'deep24.wav', ui: {}, cli: [], header: [] },
  { file: 'mono8.wav', ui: { mode: 'exact' }, cli: ['--exact'], header: [] },
  { file: 'chime.flac', ui: { sampleFormat: 's16' }, cli: ['--sample-format', 's16'], header: [] },
  { file: 'voice.ogg', ui: { sampleFormat: 'ima4' }, cli: ['--sample-format', 'ima4'], header: [], share: 1 },
  { file: 'speech.wav', ui: { loudness: '-16' }, cli: ['--loudness', '-16'], header: [] },
  { file: 'voice.opus', ui: { rate: 11025 }, cli: ['--rate', '11025'], header: [], share: 0.01 },
  { file: 'voice.mp3', ui: { sampleFormat: 'ulaw', rate: 16000 }, cli: ['--rate', '16000', '--sample-format', 'ulaw'], header: [], share: 0.01 },
  {
    file: 'stereo44.wav',
    ui: { channel: 'right', dither: 'none', normalize: false, trim: true, trimDb: -40, fadeMs: 5, loop: '0.2:1.0', board: 'uno', arrayName: 'bell', progmem: true },
    cli: ['--channel', 'right', '--dither', 'none', '--no-normalize', '--trim-silence=-40', '--fade', '5', '--board', 'uno'],
    header: ['--c-array', 'bell', '--progmem', '--loop', '0.2:1.0'],
  },
  { file: 'stereo44.wav', ui: { mode: 'exact', rate: 11025 }, cli: ['--exact', '--rate', '11025'], header: [] },
];

test('the downloads are the native quavel-cli\'s bytes', async (t) => {
  for (const c of CASES) {
    await t.test(`${c.file} ${JSON.stringify(c.ui)}`, async () => {
      const ctx = await convertOn(c.file, c.ui);
      assert.match(await H.message(ctx.page), /^Converted/, 'the page converted');
      const name = stem(c.file);
      const text = H.native(['convert', sound(c.file), `${name}.txt`, '--preview', 'preview.wav', ...c.cli]);
      const header = H.native(['convert', sound(c.file), `${name}.h`, ...c.header, ...c.cli], { cwd: text.dir });
      assert.strictEqual(text.status, 0, text.stderr);
      assert.strictEqual(header.status, 0, header.stderr);
      const share = H.MODULE === 'real' ? c.share || 0 : 0;
      assertSame(`${name}.txt`, await H.download(ctx, '#dl-text', `${name}.txt`), read(text.dir, `${name}.txt`), share);
      assertSame(`${name}.h`, await H.download(ctx, '#dl-header', `${name}.h`), read(text.dir, `${name}.h`), share);
      assertSame('preview.wav', await H.download(ctx, '#dl-preview', `${name}-preview.wav`), read(text.dir, 'preview.wav'), share);
      assert.deepStrictEqual(ctx.errors, []);
      await ctx.page.close();
    });
  }
});

test('a bank header and a sketch zip of several sounds', async () => {
  const ctx = await H.openPage(session);
  await H.pick(ctx.page, [sound('speech.wav'), sound('chime.flac')]);
  await H.choose(ctx.page, { board: 'nano', bankName: 'noises', rate: 11025, sampleFormat: 'ima4' });
  const bank = H.native(['bank', 'noises.h', sound('speech.wav'), sound('chime.flac'), '--name', 'noises', '--rate', '11025', '--sample-format', 'ima4', '--board', 'nano']);
  assert.strictEqual(bank.status, 0, bank.stderr);
  assert.ok((await H.download(ctx, '#dl-bank', 'noises.h')).equals(read(bank.dir, 'noises.h')), 'bank header');

  const sketch = H.native(['sketch', sound('speech.wav'), sound('chime.flac'), '--board', 'nano', '--name', 'noises', '--rate', '11025', '--sample-format', 'ima4']);
  assert.strictEqual(sketch.status, 0, sketch.stderr);
  const zip = await H.download(ctx, '#dl-sketch', 'speech-sketch.zip');
  const zipFile = path.join(bank.dir, 'page.zip');
  fs.writeFileSync(zipFile, zip);
  const entries = JSON.parse(execFileSync('python3', ['-c',
    'import json,sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); print(json.dumps({i.filename: z.read(i).hex() for i in z.infolist()}))', zipFile]).toString());
  const expected = {};
  for (const name of fs.readdirSync(path.join(sketch.dir, 'speech')).sort()) expected['speech/' + name] = read(path.join(sketch.dir, 'speech'), name).toString('hex');
  assert.deepStrictEqual(Object.keys(entries).sort(), Object.keys(expected).sort());
  assert.deepStrictEqual(entries, expected);
  await ctx.page.close();
});

test('refusals are shown in quavel-cli\'s words and leave nothing to download', async (t) => {
  const cases = [
    { file: 'chime.flac', ui: { mode: 'exact' }, cli: ['convert', 'chime.flac', 'x.txt', '--exact'] },
    { file: 'speech.wav', ui: { arrayName: 'int' }, cli: ['convert', 'speech.wav', 'speech.h', '--c-array', 'int'] },
    { file: 'speech.wav', ui: { budget: '1K' }, cli: ['convert', 'speech.wav', 'speech.txt', '--budget', '1K'] },
    { file: 'speech.wav', ui: { loop: '5:1' }, cli: ['convert', 'speech.wav', 'speech.h', '--loop', '5:1'] },
  ];
  for (const c of cases) {
    await t.test(`${c.file} ${JSON.stringify(c.ui)}`, async () => {
      const ctx = await convertOn(c.file, c.ui);
      const native = H.native(c.cli, { cwd: path.dirname(sound(c.file)) });
      assert.notStrictEqual(native.status, 0);
      const words = native.stderr.split('\n').filter((l) => l && !l.startsWith("Run 'quavel-cli --help'")).join('\n');
      assert.strictEqual(await H.message(ctx.page), words);
      for (const id of ['#dl-text', '#dl-header', '#dl-preview']) assert.ok(await ctx.page.$eval(id, (e) => e.disabled), id);
      await ctx.page.close();
    });
  }
});

// The page writes no list of its own: its boards, sample formats, defaults and limits are the
// command line's (capabilities --json), and a board without a sketch offers none.
test('the lists and limits are the command line\'s', async () => {
  const ctx = await H.openPage(session);
  await H.pick(ctx.page, [sound('speech.wav')]);
  const caps = JSON.parse(execFileSync(H.CLI, ['capabilities', '--json']).toString());
  const values = (id) => ctx.page.$$eval(`#${id} option`, (o) => o.map((e) => e.value));
  assert.deepStrictEqual(await values('board'), ['', ...caps.boards.map((b) => b.name)]);
  assert.deepStrictEqual(await values('sampleFormat'), caps.sample_formats.map((f) => f.name));
  const option = (name) => caps.options.find((o) => o.option === name);
  const field = (id) => ctx.page.$eval('#' + id, (e) => ({ value: e.value, min: e.min, max: e.max }));
  for (const [id, name] of [['rate', '--rate'], ['fadeMs', '--fade']]) {
    const o = option(name);
    assert.deepStrictEqual(await field(id), { value: String(o.default), min: String(o.lowest), max: String(o.highest) }, id);
  }
  for (const b of caps.boards) {
    await H.choose(ctx.page, { board: b.name });
    assert.strictEqual(await ctx.page.$eval('#dl-sketch', (e) => e.disabled), !b.sketch, b.name);
  }
  await ctx.page.close();
});

test('sounds dropped on the page are loaded like picked ones', async () => {
  const ctx = await H.openPage(session);
  const box = await (await ctx.page.$('#drop')).boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const data = { items: [], files: [sound('chime.flac'), sound('mono8.wav')], dragOperationsMask: 1 };
  await ctx.page.mouse.dragEnter(at, data);
  await ctx.page.mouse.dragOver(at, data);
  assert.ok(await ctx.page.$eval('#drop', (e) => e.classList.contains('over')), 'the drop zone shows where to drop');
  await ctx.page.mouse.drop(at, data);
  await ctx.page.waitForFunction(() => document.querySelectorAll('#file-list li').length === 2 && document.querySelector('#summary dl'), { timeout: 60000 });
  assert.deepStrictEqual(await ctx.page.$$eval('#file-list button.select', (b) => b.map((e) => e.textContent)), ['chime.flac', 'mono8.wav']);
  assert.match(await ctx.page.$eval('#summary', (e) => e.textContent), /chime\.flac.*44100 Hz/);
  await ctx.page.close();
});

test('a site without its module says so and waits on nothing', async () => {
  const ctx = await H.openPage(session, undefined, 'without-module/');
  await H.pick(ctx.page, [sound('speech.wav')]);
  assert.match(await ctx.page.$eval('#summary', (e) => e.textContent), /could not run.*quavel\.js and quavel\.wasm/);
  await ctx.page.click('#convert');
  assert.match(await H.message(ctx.page), /could not run/);
  assert.strictEqual(await ctx.page.$eval('#busy', (e) => e.textContent), '');
  await ctx.page.close();
});

test('the page answers while a 10-minute stereo sound converts', async () => {
  const ctx = await H.openPage(session);
  await ctx.page.evaluate(() => {
    self.longestGap = 0;
    self.percents = new Set();
    let last = performance.now();
    setInterval(() => {
      const now = performance.now();
      self.longestGap = Math.max(self.longestGap, now - last);
      last = now;
      const shown = /(\d+) %/.exec(document.querySelector('#busy').textContent);
      if (shown) self.percents.add(Number(shown[1]));
    }, 10);
  });
  await H.pick(ctx.page, [sound('long.wav')]);
  const started = Date.now();
  await H.convert(ctx.page);
  const pageSeconds = (Date.now() - started) / 1000;
  await ctx.page.waitForFunction(() => !document.querySelector('#play-source').disabled, { timeout: 120000 });
  const gap = await ctx.page.evaluate(() => self.longestGap);
  const native = H.native(['convert', sound('long.wav'), 'long.txt', '--preview', 'preview.wav']);
  const figures = { module: H.MODULE, page_convert_s: pageSeconds, page_text_s: Number((await H.message(ctx.page)).match(/in ([\d.]+) s/)[1]), native_text_s: native.seconds, longest_gap_ms: gap };
  fs.mkdirSync(H.WORK, { recursive: true });
  fs.writeFileSync(path.join(H.WORK, 'long-figures.json'), JSON.stringify(figures, null, 2) + '\n');
  console.log('# 10-minute sound:', JSON.stringify(figures));
  assert.ok(gap < 250, `the page's longest pause was ${gap.toFixed(0)} ms`);
  // The module's conversion says how far it has come while it works (the stand-in only after).
  if (H.MODULE === 'real') {
    const percents = await ctx.page.evaluate(() => [...self.percents].sort((a, b) => a - b));
    assert.ok(percents.length >= 3 && percents.every((p) => p % 10 === 0 && p <= 100), `the progress shown: ${percents}`);
  }
  await ctx.page.close();
});

test('readable at 200 % zoom and in a narrow window; the waveform at the pixel ratio', async (t) => {
  for (const viewport of [{ width: 640, height: 800, deviceScaleFactor: 2 }, { width: 320, height: 640, deviceScaleFactor: 1 }, { width: 1280, height: 900, deviceScaleFactor: 1.5 }]) {
    await t.test(JSON.stringify(viewport), async () => {
      const ctx = await H.openPage(session, viewport);
      await H.pick(ctx.page, [sound('speech.wav')]);
      const layout = await ctx.page.evaluate(() => {
        const canvas = document.querySelector('#wave');
        return { scroll: document.documentElement.scrollWidth, width: document.documentElement.clientWidth, canvas: canvas.width, css: canvas.clientWidth, dpr: devicePixelRatio };
      });
      assert.ok(layout.scroll <= layout.width, `the page is ${layout.scroll} px wide in a ${layout.width} px window`);
      assert.strictEqual(layout.canvas, Math.round(layout.css * layout.dpr));
      assert.ok(await ctx.page.$eval('#cancel', (e) => e.offsetParent === null), 'Cancel shows with nothing to cancel');
      await ctx.page.close();
    });
  }
});

test('the keyboard alone picks the choices, converts and plays', async () => {
  const ctx = await H.openPage(session);
  await H.pick(ctx.page, [sound('speech.wav')]);
  const order = [];
  await ctx.page.focus('body');
  for (let i = 0; i < 80 && !order.includes('convert'); i++) {
    await ctx.page.keyboard.press('Tab');
    const focused = await ctx.page.evaluate(() => {
      const e = document.activeElement;
      return { id: e.id || e.textContent.trim(), outline: getComputedStyle(e).outlineStyle };
    });
    assert.notStrictEqual(focused.outline, 'none', `${focused.id} shows no focus`);
    order.push(focused.id);
  }
  for (const id of ['pick', 'rate', 'board', 'convert']) assert.ok(order.includes(id), `${id} is not reached by Tab: ${order.join(' ')}`);
  assert.ok(order.indexOf('pick') < order.indexOf('rate') && order.indexOf('rate') < order.indexOf('convert'));
  await ctx.page.keyboard.press('Enter');
  await ctx.page.waitForFunction(() => !document.querySelector('#dl-text').disabled, { timeout: 60000 });
  await ctx.page.focus('#wave');
  assert.ok(await ctx.page.$eval('#scroll', (e) => e.disabled), 'the whole sound is in view');
  await ctx.page.keyboard.press('+');
  await ctx.page.keyboard.press('End');
  await ctx.page.waitForFunction(() => !document.querySelector('#scroll').disabled && document.querySelector('#scroll').value === '1000', { timeout: 5000 });
  await ctx.page.focus('#play-result');
  await ctx.page.keyboard.press('Enter');
  await ctx.page.waitForFunction(() => /\d\.\d{3} s/.test(document.querySelector('#clock').textContent), { timeout: 10000 });
  await ctx.page.close();
});

// Into build/web-test, so that a test run leaves the clone as it was; QUAVEL_WEB_SCREENSHOT names
// another file (make screenshot-web: docs/screenshot-web.png).
test('screenshot', async () => {
  const ctx = await H.openPage(session, { width: 1280, height: 900, deviceScaleFactor: 1 });
  await H.pick(ctx.page, [sound('speech.wav'), sound('chime.flac')]);
  await ctx.page.click('#file-list li:first-child button.select');
  await H.idle(ctx.page);
  await H.choose(ctx.page, { board: 'uno', progmem: true });
  await H.convert(ctx.page);
  await ctx.page.waitForFunction(() => !document.querySelector('#play-source').disabled, { timeout: 60000 });
  await new Promise((r) => setTimeout(r, 300));
  const file = process.env.QUAVEL_WEB_SCREENSHOT
    ? path.resolve(H.ROOT, process.env.QUAVEL_WEB_SCREENSHOT)
    : path.join(H.ROOT, 'build', 'web-test', 'screenshot-web.png');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  await ctx.page.screenshot({ path: file, fullPage: true });
  assert.ok(fs.statSync(file).size > 10000);
  await ctx.page.close();
});
