// The WebAssembly module (build/web/quavel.js, `make web`) against the native quavel-cli
// (build/dev): one instance runs the command line's main again and again, as the page's worker
// does, over a table of files and settings; every output byte, exit status and message is
// compared with the native program's. Run by `make test-web-core`:
//   NODE_PATH=/usr/share/nodejs node --no-experimental-fetch --test tests/webcore/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const { frame, differing: differingRecords } = createRequire(import.meta.url)('../web/records.js');

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const nativeCli = process.env.QUAVEL_NATIVE_CLI || path.join(root, 'build/dev/quavel-cli');
const modulePath = process.env.QUAVEL_MODULE || path.join(root, 'build/web/quavel.js');
// Timed against the optimised build where there is one (make build), else the debug one.
const releaseCli = path.join(root, 'build/release/quavel-cli');
const timedCli = process.env.QUAVEL_TIMED_CLI || (fs.existsSync(releaseCli) ? releaseCli : nativeCli);

function run(command, args, cwd) {
  const r = spawnSync(command, args, { cwd, encoding: 'buffer', maxBuffer: 1 << 30 });
  if (r.error) throw r.error;
  if (r.status !== 0) throw new Error(`${command} ${args.join(' ')}: ${r.stderr}`);
}

// The sounds, made in the test's folder by the outside tools that make them in the wild.
const sources = [
  ['speech.wav', ['espeak-ng', '-w', 'speech.wav', 'Quavel turns this sentence into bytes for a small board to play.']],
  ['stereo.wav', ['sox', '-R', '-n', '-r', '44100', '-c', '2', '-b', '16', 'stereo.wav', 'synth', '3', 'pluck', '220', 'sine', '660', 'gain', '-3']],
  ['deep24.wav', ['sox', '-R', '-n', '-r', '48000', '-c', '1', '-b', '24', 'deep24.wav', 'synth', '2', 'sine', '300:3000', 'gain', '-2']],
  ['mono8.wav', ['sox', '-R', '-n', '-r', '8000', '-c', '1', '-b', '8', '-e', 'unsigned', 'mono8.wav', 'synth', '2', 'sine', '500', 'gain', '-1']],
  ['tone.flac', ['sox', '-R', 'stereo.wav', 'tone.flac']],
  ['tone.ogg', ['ffmpeg', '-v', 'error', '-i', 'stereo.wav', '-c:a', 'libvorbis', '-q:a', '4', 'tone.ogg']],
  ['speech.opus', ['ffmpeg', '-v', 'error', '-i', 'speech.wav', '-c:a', 'libopus', '-b:a', '48k', 'speech.opus']],
  ['tone.mp3', ['ffmpeg', '-v', 'error', '-i', 'stereo.wav', '-c:a', 'libmp3lame', '-b:a', '128k', 'tone.mp3']],
];

// Each setting: the command line for one input, and the share of records that may differ. A
// lossless source (WAV, FLAC) must give the native bytes in every setting: its samples are read
// exactly, and the module's resampler computes what the native one does, step for step (with
// glibc's math, scripts/lib/glibc-math.sh). A lossy source's decoder differs: the Vorbis and MP3
// decoders are built with -ffast-math (libvorbis's own flags; mpg123's configure adds it natively,
// its CMake files for the module do not), which gcc and emscripten's clang carry out each its own
// way, so their float samples are a unit in the last place off the module's now and then, which
// turns a record by one where a sample sits on a rounding boundary: counted, and kept rare; IMA
// ADPCM carries such a step on through its predictor, so it is only counted.
// Every setting must give the native exit status and messages.
const settings = [
  ['--exact', (f) => ['convert', `in/${f}`, 'out/x.txt', '--exact'], 0],
  ['filtered (default)', (f) => ['convert', `in/${f}`, 'out/x.txt'], 0.01],
  ['--sample-format s16', (f) => ['convert', `in/${f}`, 'out/x.txt', '--sample-format', 's16'], 0.01],
  ['--sample-format ima4', (f) => ['convert', `in/${f}`, 'out/x.txt', '--sample-format', 'ima4'], 1],
  ['--rate 11025', (f) => ['convert', `in/${f}`, 'out/x.txt', '--rate', '11025'], 0.01],
  ['C header --board uno', (f) => ['convert', `in/${f}`, 'out/sound.h', '--board', 'uno', '--preview', 'out/p.wav'], 0.01],
  ['bank of two', (f) => ['bank', 'out/bank.h', `in/${f}`, 'in/speech.wav', '--progmem'], 0.01],
  ['fade, trim, loop', (f) => ['convert', `in/${f}`, 'out/sound.h', '--fade', '12.5', '--trim-silence=-48.5', '--loop', '0.25:0.75'], 0.01],
];

const lossless = /\.(wav|flac)$/;

// Numbers the options read, taken or refused alike (the module reads them without from_chars).
const numbers = ['5', '0.5e1', '-0', '+5', ' 5', '5 ', '0x10', 'inf', 'nan', '1e999', '1e-400', '1e-310', '.5', '5.', ''];

function runNative(dir, args, cli = nativeCli) {
  fs.rmSync(path.join(dir, 'out'), { recursive: true, force: true });
  fs.mkdirSync(path.join(dir, 'out'));
  const started = process.hrtime.bigint();
  const r = spawnSync(cli, args, { cwd: dir, encoding: 'latin1', maxBuffer: 1 << 30 });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  const outputs = {};
  for (const name of fs.readdirSync(path.join(dir, 'out'))) outputs[name] = fs.readFileSync(path.join(dir, 'out', name));
  return { code: r.status, stdout: r.stdout, stderr: r.stderr, outputs, seconds };
}

function makeModuleRunner(Module, sink) {
  return (args) => {
    const FS = Module.FS;
    if (FS.analyzePath('/work/out').exists) {
      for (const name of FS.readdir('/work/out')) if (name !== '.' && name !== '..') FS.unlink(`/work/out/${name}`);
    } else {
      FS.mkdir('/work/out');
    }
    sink.stdout = [];
    sink.stderr = [];
    const started = process.hrtime.bigint();
    const code = Module.callMain(args);
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    const outputs = {};
    for (const name of FS.readdir('/work/out'))
      if (name !== '.' && name !== '..') outputs[name] = Buffer.from(FS.readFile(`/work/out/${name}`));
    const text = (lines) => (lines.length ? lines.join('\n') + '\n' : '');
    return { code, stdout: text(sink.stdout), stderr: text(sink.stderr), outputs, seconds };
  };
}

async function loadModule() {
  const require = createRequire(import.meta.url);
  const QuavelModule = require(modulePath);
  const sink = { stdout: [], stderr: [] };
  const Module = await QuavelModule({ print: (s) => sink.stdout.push(s), printErr: (s) => sink.stderr.push(s) });
  Module.FS.mkdir('/work');
  Module.FS.mkdir('/work/in');
  Module.FS.chdir('/work');
  return { Module, runModule: makeModuleRunner(Module, sink) };
}

function pad(text, width) {
  return String(text).padEnd(width);
}

test('the module writes the native bytes, statuses and messages for every file and setting', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quavel-webcore-'));
  try {
    fs.mkdirSync(path.join(dir, 'in'));
    for (const [, command] of sources) run(command[0], command.slice(1), path.join(dir, 'in'));
    const { Module, runModule } = await loadModule();
    for (const [name] of sources) Module.FS.writeFile(`/work/in/${name}`, fs.readFileSync(path.join(dir, 'in', name)));

    const rows = [];
    const problems = [];
    for (const [setting, argsFor, share] of settings) {
      let differing = 0;
      let total = 0;
      const cells = [];
      for (const [file] of sources) {
        const args = argsFor(file);
        const native = runNative(dir, args);
        const web = runModule(args);
        const where = `${setting}, ${file}`;
        if (web.code !== native.code) problems.push(`${where}: exit ${web.code}, native ${native.code}`);
        if (web.stdout !== native.stdout) problems.push(`${where}: stdout ${JSON.stringify(web.stdout)}, native ${JSON.stringify(native.stdout)}`);
        if (web.stderr !== native.stderr) problems.push(`${where}: stderr ${JSON.stringify(web.stderr)}, native ${JSON.stringify(native.stderr)}`);
        const names = Object.keys(native.outputs).sort();
        if (names.join() !== Object.keys(web.outputs).sort().join())
          problems.push(`${where}: wrote ${Object.keys(web.outputs)}, native ${names}`);
        let n = 0;
        let of = 0;
        for (const out of names) {
          if (!web.outputs[out]) continue;
          const d = differingRecords(out, web.outputs[out], native.outputs[out]);
          n += d.n;
          of += d.of;
          if (frame(out, web.outputs[out]) !== frame(out, native.outputs[out])) problems.push(`${where}: ${out} differs outside its records`);
        }
        differing += n;
        if (n > of * (lossless.test(file) ? 0 : share)) problems.push(`${where}: ${n} of ${of} records differ`);
        total += of;
        cells.push(native.code === 0 ? String(n) : `exit ${native.code}`);
      }
      rows.push([setting, ...cells, `${differing} of ${total}`]);
    }
    // A usage error between conversions: its status comes back, and the next run starts clean.
    const usage = runModule(['convert', 'in/speech.wav']);
    const usageNative = runNative(dir, ['convert', 'in/speech.wav']);
    assert.equal(usage.code, 2);
    assert.equal(usage.stderr, usageNative.stderr);
    for (const n of numbers) {
      const args = ['info', 'in/speech.wav', '--fade', n];
      const web = runModule(args);
      const native = runNative(dir, args);
      if (web.code !== native.code || web.stderr !== native.stderr)
        problems.push(`--fade '${n}': exit ${web.code} ${JSON.stringify(web.stderr)}, native ${native.code} ${JSON.stringify(native.stderr)}`);
    }

    const widths = [22, ...sources.map(([f]) => Math.max(f.length, 7) + 1), 16];
    console.log('differing records, module against native (exit N: both refused the file alike)');
    console.log(['setting', ...sources.map(([f]) => f), 'all'].map((t, i) => pad(t, widths[i])).join(''));
    for (const row of rows) console.log(row.map((t, i) => pad(t, widths[i])).join(''));
    assert.deepEqual(problems, []);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a 10-minute stereo file: the module against the native program', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quavel-webcore-'));
  try {
    fs.mkdirSync(path.join(dir, 'in'));
    run('sox', ['-R', '-n', '-r', '44100', '-c', '2', '-b', '16', 'in/long.wav', 'synth', '600', 'sine', '440', 'sine', '660', 'gain', '-3'], dir);
    const { Module, runModule } = await loadModule();
    Module.FS.writeFile('/work/in/long.wav', fs.readFileSync(path.join(dir, 'in', 'long.wav')));
    for (const [mode, extra] of [['exact', ['--exact']], ['filtered', []]]) {
      const args = ['convert', 'in/long.wav', 'out/long.txt', ...extra];
      const native = runNative(dir, args, timedCli);
      const web = runModule(args);
      assert.equal(web.code, 0, web.stderr);
      assert.equal(native.code, 0, native.stderr);
      // A WAV: the native bytes in both modes (see the settings above).
      const d = differingRecords('long.txt', web.outputs['long.txt'], native.outputs['long.txt']);
      assert.equal(d.n, 0, `${mode}: ${d.n} of ${d.of} records differ`);
      console.log(`10-minute stereo file, ${mode}: module ${web.seconds.toFixed(2)} s, native ${native.seconds.toFixed(2)} s ` +
                  `(${path.relative(root, timedCli)}); ${d.n} of ${d.of} records differ`);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
