// Runs quavel-cli's own commands in WebAssembly, away from the page's thread. Each command gets a
// fresh instance of the module: the command line expects a fresh process, and a command that
// ends in exit() leaves its instance unusable. The compiled WebAssembly is kept, so a fresh
// instance costs an instantiation, not a compilation.
//
// A classic worker, not a module one: a module worker has no importScripts, and emscripten's
// quavel.js is a classic script (MODULARIZE without EXPORT_ES6). The page's own modules come in by
// import(), which a classic worker has.
//
// The page asks { id, type, ... }; each answer is { id, type: 'done', result } or
// { id, type: 'failed', error }, with { id, type: 'progress', percent, file } before it while a
// conversion works. 'add' and 'remove' (the sounds in /in) have no id and no answer.
'use strict';

importScripts('quavel.js', 'zip.js');

const inputs = new Map();  // name in /in -> Uint8Array
let compiled = null;       // WebAssembly.Module, when the module's .wasm could be fetched here

async function compileOnce() {
  if (compiled !== null) return compiled;
  compiled = false;
  try {
    const response = await fetch('quavel.wasm');
    if (response.ok) compiled = await WebAssembly.compileStreaming(response);
  } catch (e) {
    compiled = false;
  }
  return compiled;
}

async function instantiate(out, err, exit) {
  const options = { print: out, printErr: err, onExit: exit, noInitialRun: true };
  const wasm = await compileOnce();
  if (wasm) {
    options.instantiateWasm = (imports, done) => {
      WebAssembly.instantiate(wasm, imports).then((instance) => done(instance, wasm));
      return {};
    };
  }
  return QuavelModule(options);
}

function collect(FS, dir, prefix, files) {
  for (const name of FS.readdir(dir)) {
    if (name === '.' || name === '..') continue;
    const path = dir + '/' + name;
    if (FS.isDir(FS.stat(path).mode)) collect(FS, path, prefix + name + '/', files);
    else files[prefix + name] = FS.readFile(path);
  }
}

// A line --progress-json wrote: { progress, file }, else null (a message).
function progressIn(line) {
  if (!line.startsWith('{')) return null;
  try {
    const said = JSON.parse(line);
    return typeof said.progress === 'number' ? said : null;
  } catch (e) {
    return null;
  }
}

// args name inputs as /in/NAME; the outputs are everything the command left under /out. With
// onProgress, a conversion says each tenth of its work (--progress-json), handed on as it comes.
async function run(command, onProgress) {
  const stdout = [];
  const stderr = [];
  let exitCode;
  const said = (line) => {
    const tenth = onProgress && progressIn(line);
    if (tenth) onProgress(tenth);
    else stderr.push(line);
  };
  const module = await instantiate((line) => stdout.push(line), said, (code) => { exitCode = code; });
  const FS = module.FS;
  FS.mkdir('/in');
  FS.mkdir('/out');
  for (const arg of command.args) {
    if (arg.startsWith('/in/') && inputs.has(arg.slice(4))) FS.writeFile(arg, inputs.get(arg.slice(4)));
  }
  FS.chdir('/out');
  let status;
  try {
    status = module.callMain(onProgress ? [...command.args, '--progress-json'] : command.args);
  } catch (e) {
    if (e && typeof e.status === 'number') status = e.status;
    else {
      stderr.push('quavel-cli: stopped: ' + (e && e.message ? e.message : String(e)));
      status = 1;
    }
  }
  // Builds differ in whether callMain returns the status of an exit() or only reports it.
  if (typeof status !== 'number') status = typeof exitCode === 'number' ? exitCode : 0;
  const files = {};
  collect(FS, '/out', '', files);
  return { status, stdout: stdout.join('\n'), stderr: stderr.join('\n'), files };
}

// The waveform of a WAV the command wrote, made here so that the page's thread only draws it.
async function addTrack(result, name) {
  if (result.status !== 0 || !result.files[name]) return;
  const { parseWav, makeTrack } = await import('./track.js');
  const parsed = parseWav(result.files[name]);
  result.track = await makeTrack(parsed.samples, parsed.rate);
}

function transferables(result) {
  const buffers = Object.values(result.files).map((bytes) => bytes.buffer);
  if (result.track) buffers.push(result.track.samples.buffer, result.track.min.buffer, result.track.max.buffer);
  return buffers;
}

async function handle(message) {
  if (message.type === 'add') {
    inputs.set(message.name, new Uint8Array(await message.file.arrayBuffer()));
    return { name: message.name };
  }
  if (message.type === 'remove') {
    inputs.delete(message.name);
    return {};
  }
  if (message.type === 'run') {
    const progress = message.command.progress
      ? (said) => self.postMessage({ id: message.id, type: 'progress', percent: said.progress, file: said.file })
      : null;
    const result = await run(message.command, progress);
    if (message.command.track) await addTrack(result, message.command.track);
    // What a command writes as JSON (info --json, capabilities --json) goes to the page as data.
    if (message.command.json && result.status === 0) result.json = JSON.parse(result.stdout);
    return result;
  }
  if (message.type === 'sketch-zip') {
    const result = await run(message.command);
    if (result.status === 0) {
      const entries = Object.keys(result.files).sort().map((name) => ({ name, data: result.files[name] }));
      result.zip = QuavelZip.makeZip(entries);
      result.files = {};
    }
    return result;
  }
  throw new Error('unknown request ' + message.type);
}

// One request at a time, in order: a file added is in place before the command that reads it.
let queue = Promise.resolve();
self.onmessage = (event) => { queue = queue.then(() => answer(event.data)); };

async function answer(message) {
  const started = performance.now();
  try {
    const result = await handle(message);
    if (message.id === undefined) return;
    result.ms = performance.now() - started;
    self.postMessage({ id: message.id, type: 'done', result }, result.files ? transferables(result) : []);
  } catch (e) {
    if (message.id !== undefined) self.postMessage({ id: message.id, type: 'failed', error: e && e.message ? e.message : String(e) });
  }
}
