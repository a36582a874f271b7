// The page's state: the loaded sounds, which one is selected, and what each has been read and
// converted into. Nothing here draws or talks to the worker.

// One sound: its file, its unique name in the module's /in, the read-out (info --json, or why it
// could not be read), the source's waveform ({ buffer, track }) and the last conversion's result.
function sound(name, file) {
  return { name, file, info: null, infoError: '', source: null, loadingSource: false, result: null };
}

export class CSounds {
  constructor() {
    this.files = [];
    this.selected = -1;
    this.infoSequence = 0;   // the latest read-out asked for; an older answer is dropped
  }

  current() { return this.files[this.selected] || null; }

  // A name no loaded sound has (one the module's /in can hold).
  uniqueName(name) {
    const clean = name.replace(/[\/\\]/g, '_') || 'sound';
    let candidate = clean;
    for (let n = 2; this.files.some((f) => f.name === candidate); n++) {
      const dot = clean.lastIndexOf('.');
      candidate = dot > 0 ? `${clean.slice(0, dot)}-${n}${clean.slice(dot)}` : `${clean}-${n}`;
    }
    return candidate;
  }

  add(file) {
    const entry = sound(this.uniqueName(file.name), file);
    this.files.push(entry);
    return entry;
  }

  remove(index) {
    const [entry] = this.files.splice(index, 1);
    return entry;
  }

  select(index) { this.selected = index; }

  // Every result is of the settings it was made with: a change of settings drops them.
  dropResults() {
    for (const f of this.files) f.result = null;
  }

  nextInfo() { return ++this.infoSequence; }
  isLatestInfo(sequence) { return sequence === this.infoSequence; }

  get loading() { return this.files.some((f) => f.loadingSource); }
}
