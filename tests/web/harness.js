// What the browser tests share: the sounds they convert, the page in headless chromium with its
// downloads caught in a folder, the page's controls worked as a person works them, and the
// native quavel-cli the page's bytes are held to.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const browser = require('./browser');
const server = require('./server');

const ROOT = path.resolve(__dirname, '..', '..');
const WEB = path.resolve(process.env.QUAVEL_WEB_ROOT || path.join(ROOT, 'build', 'web'));
const CLI = path.resolve(process.env.QUAVEL_CLI || path.join(ROOT, 'build', 'dev', 'quavel-cli'));
// 'stub': the stand-in module that runs the native quavel-cli; 'real': build/web's WebAssembly.
const MODULE = process.env.QUAVEL_WEB_MODULE || 'stub';
const WORK = path.join(ROOT, 'build', 'web-test');
const SOUNDS = path.join(WORK, 'sounds');

function run(cmd, args, options) {
  return execFileSync(cmd, args, Object.assign({ stdio: ['ignore', 'pipe', 'pipe'] }, options));
}

// The table's sounds, made once by sox, espeak-ng and ffmpeg.
function makeSounds() {
  fs.mkdirSync(SOUNDS, { recursive: true });
  const at = (name) => path.join(SOUNDS, name);
  const make = {
    'speech.wav': () => run('espeak-ng', ['-w', at('speech.wav'), 'Quavel turns this sentence into bytes for a small board.']),
    'stereo44.wav': () => run('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', at('stereo44.wav'), 'synth', '1.5', 'sine', '440', 'sine', '660', 'fade', '0.05', '1.5', '0.1', 'vol', '0.7']),
    'deep24.wav': () => run('sox', ['-n', '-r', '48000', '-c', '1', '-b', '24', at('deep24.wav'), 'synth', '1.2', 'pluck', 'A3', 'vol', '0.5']),
    'mono8.wav': () => run('sox', ['-n', '-r', '8000', '-c', '1', '-b', '8', '-e', 'unsigned-integer', at('mono8.wav'), 'synth', '1', 'square', '300', 'vol', '0.4']),
    'chime.flac': () => run('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', at('chime.flac'), 'synth', '1.3', 'sine', '880', 'sine', '1320', 'fade', 'q', '0.01', '1.3', '1.0']),
    'voice.ogg': () => run('ffmpeg', ['-v', 'error', '-y', '-i', at('speech.wav'), '-c:a', 'libvorbis', '-q:a', '3', at('voice.ogg')]),
    'voice.opus': () => run('ffmpeg', ['-v', 'error', '-y', '-i', at('speech.wav'), '-c:a', 'libopus', '-b:a', '32k', at('voice.opus')]),
    'voice.mp3': () => run('ffmpeg', ['-v', 'error', '-y', '-i', at('speech.wav'), '-c:a', 'libmp3lame', '-b:a', '64k', at('voice.mp3')]),
    'long.wav': () => run('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', at('long.wav'), 'synth', '600', 'sine', '200-2000', 'sine', '300', 'vol', '0.5']),
  };
  for (const [name, maker] of Object.entries(make)) if (!fs.existsSync(at(name))) maker();
  return at;
}

// The native command line on the same sound, in a folder of its own; the files it wrote.
function native(args, { cwd } = {}) {
  const dir = cwd || fs.mkdtempSync(path.join(os.tmpdir(), 'quavel-native-'));
  const started = process.hrtime.bigint();
  const result = spawnSync(CLI, args, { cwd: dir, maxBuffer: 1 << 30 });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  return { status: result.status, stderr: result.stderr.toString(), dir, seconds };
}

async function openBrowser() {
  if (!fs.existsSync(path.join(WEB, 'index.html'))) throw new Error(`no page in ${WEB}: run 'make web' first`);
  if (MODULE === 'real' && !fs.existsSync(path.join(WEB, 'quavel.wasm'))) throw new Error(`QUAVEL_WEB_MODULE=real but ${WEB}/quavel.wasm is missing`);
  if (!fs.existsSync(CLI)) throw new Error(`no native quavel-cli at ${CLI}`);
  const site = await server.start({ root: WEB, stub: MODULE === 'stub', cli: CLI });
  const chromium = await browser.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
  });
  return { site, browser: chromium, async close() { await chromium.close(); await site.close(); } };
}

async function openPage(session, viewport, where) {
  const page = await session.browser.newPage();
  await page.setViewport(viewport || { width: 1280, height: 900 });
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'quavel-downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(session.site.url + (where || ''));
  return { page, downloads, errors, cdp };
}

async function idle(page) {
  await page.waitForFunction(() => !self.quavelBusy(), { polling: 50, timeout: 120000 });
}

// The file input, as a person picks files; then the read-out is there (or its error).
async function pick(page, paths) {
  const input = await page.$('#pick');
  await input.uploadFile(...paths);
  await page.waitForFunction(() => {
    const s = document.querySelector('#summary');
    return s.querySelector('dl') || (s.querySelector('.note') && !/Reading/.test(s.textContent));
  }, { polling: 50, timeout: 120000 });
  await idle(page);
}

// Choices by the controls: { mode, rate, channel, sampleFormat, dither, normalize, trim, trimDb,
// fadeMs, loudness, loop, board, reserve, budget, arrayName, progmem, bankName }.
async function choose(page, choices) {
  for (const [name, value] of Object.entries(choices)) {
    if (name === 'mode') await page.click(`input[name=mode][value=${value}]`);
    else if (['channel', 'sampleFormat', 'dither', 'board', 'loudness'].includes(name)) await page.select('#' + name, value);
    else if (typeof value === 'boolean') {
      if (await page.$eval('#' + name, (e) => e.checked) !== value) await page.click('#' + name);
    } else {
      await page.click('#' + name, { clickCount: 3 });
      await page.keyboard.press('Backspace');
      await page.type('#' + name, String(value));
    }
  }
  await new Promise((r) => setTimeout(r, 300));
  await idle(page);
}

async function convert(page) {
  await page.click('#convert');
  await page.waitForFunction(() => !document.querySelector('#dl-text').disabled || document.querySelector('#messages').textContent, { polling: 50, timeout: 300000 });
  await idle(page);
}

// Clicks a download button and waits for the file the browser saves.
async function download(ctx, button, name) {
  const file = path.join(ctx.downloads, name);
  fs.rmSync(file, { force: true });
  await ctx.page.click(button);
  const deadline = Date.now() + 60000;
  while (!(fs.existsSync(file) && !fs.existsSync(file + '.crdownload'))) {
    if (Date.now() > deadline) throw new Error(`${name} was not downloaded; the page says: ${await ctx.page.$eval('#messages', (e) => e.textContent)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  await new Promise((r) => setTimeout(r, 100));
  return fs.readFileSync(file);
}

const message = (page) => page.$eval('#messages', (e) => e.textContent);

module.exports = { ROOT, WORK, MODULE, CLI, makeSounds, native, openBrowser, openPage, idle, pick, choose, convert, download, message };
