// Talking to the worker (worker.js), which runs quavel-cli's commands in the WebAssembly module:
// a request is a promise of its result; the worker's messages are data ({ id, type, ... }), never
// text to read back.

export class CConverter {
  // on: { busy(label), progress(percent), broken(message) }. busy('') when no command is left.
  constructor(on) {
    this.on = on;
    this.worker = null;
    this.broken = '';        // why the worker cannot run commands, once it has stopped
    this.nextId = 1;
    this.pending = new Map();
  }

  get busy() { return this.pending.size > 0; }

  // sounds: those already added, added again to a fresh worker.
  start(sounds) {
    this.broken = '';
    this.worker = new Worker('worker.js');
    this.worker.onmessage = (event) => this.receive(event.data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.broken = 'The converter could not run: ' + (event.message || 'the worker stopped') +
        '. The page needs quavel.js and quavel.wasm beside it and must be opened over http(s).';
      this.failAll(this.broken);
      this.on.broken(this.broken);
    };
    for (const f of sounds) this.add(f.name, f.file);
  }

  receive({ id, type, result, error, percent }) {
    const call = this.pending.get(id);
    if (!call) return;
    if (type === 'progress') { this.on.progress(percent); return; }
    this.pending.delete(id);
    if (this.pending.size === 0) this.on.busy('');
    if (type === 'failed') call.reject(new Error(error));
    else call.resolve(result);
  }

  // Stops what runs and starts afresh; what was asked fails with 'Cancelled.'.
  cancel(sounds) {
    this.worker.terminate();
    this.failAll('Cancelled.');
    this.start(sounds);
  }

  failAll(message) {
    for (const call of this.pending.values()) call.reject(new Error(message));
    this.pending.clear();
    this.on.busy('');
  }

  ask(message, label) {
    if (this.broken) return Promise.reject(new Error(this.broken));
    const id = this.nextId++;
    if (label) this.on.busy(label);
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.worker.postMessage(Object.assign({ id }, message));
    });
  }

  // The sound named NAME in the module's /in.
  add(name, file) { this.worker.postMessage({ type: 'add', name, file }); }
  remove(name) { this.worker.postMessage({ type: 'remove', name }); }

  // A command's { status, stdout, stderr, files, ms }; with command.track the waveform of that WAV
  // it wrote, with command.json its standard output read as JSON, with command.progress how far it
  // has come (on.progress) while it runs.
  run(command, label) { return this.ask({ type: 'run', command }, label); }

  // A sketch command's folder as one zip (result.zip).
  sketchZip(command, label) { return this.ask({ type: 'sketch-zip', command }, label); }

  // What the command line offers (boards, sample formats, option limits), or a refusal in its words.
  async capabilities() {
    const result = await this.run({ args: ['capabilities', '--json'], json: true });
    if (result.status !== 0) throw new Error(result.stderr || `quavel-cli capabilities ended with status ${result.status}`);
    return result.json;
  }
}
