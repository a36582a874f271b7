// The result side: what the converter is busy with, the messages, which actions can be taken,
// and the downloads.

// "Converting voice.wav… 40 %, 3 s" while a command runs, with Cancel beside it.
export class CBusyLine {
  constructor(line, cancel) {
    this.line = line;
    this.cancel = cancel;
    this.label = '';
    this.percent = null;
    this.since = 0;
    this.timer = 0;
  }

  // label: what the converter does, '' when it is done.
  set(label) {
    this.label = label;
    this.percent = null;
    clearInterval(this.timer);
    this.cancel.hidden = !label;
    if (!label) { this.line.textContent = ''; return; }
    this.since = performance.now();
    this.show();
    this.timer = setInterval(() => this.show(), 1000);
  }

  progress(percent) {
    this.percent = percent;
    this.show();
  }

  show() {
    if (!this.label) return;
    const done = this.percent === null ? '' : `${this.percent} %, `;
    this.line.textContent = `${this.label}… ${done}${((performance.now() - this.since) / 1000).toFixed(0)} s`;
  }
}

// The actions' buttons, found by id; their clicks are taken by one listener on the result
// section and handed to actions[id].
export class CResultView {
  constructor(section, messages, sketchNote, actions) {
    this.section = section;
    this.messages = messages;
    this.sketchNote = sketchNote;
    section.addEventListener('click', (e) => {
      const button = e.target.closest('button[id]');
      if (button && actions[button.id]) actions[button.id]();
    });
  }

  button(id) { return this.section.querySelector('#' + id); }

  say(text, ok) {
    this.messages.textContent = text;
    this.messages.classList.toggle('ok', !!ok);
  }

  // state: { sound, hasResult, hasSource, count, sketchable, sketchNote }
  refresh(state) {
    this.button('convert').disabled = !state.sound;
    for (const id of ['dl-text', 'dl-header', 'dl-preview', 'play-result']) this.button(id).disabled = !state.hasResult;
    this.button('play-source').disabled = !state.hasSource;
    this.button('dl-bank').disabled = state.count === 0;
    this.button('dl-sketch').disabled = state.count === 0 || !state.sketchable;
    this.sketchNote.textContent = state.sketchable ? '' : state.sketchNote;
  }

  setPlaying(playing) { this.button('stop').disabled = !playing; }
}

export function download(name, data, type) {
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
