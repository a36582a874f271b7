// The form of choices: what it holds as settings, its lists and limits from the command line, and
// which parts apply (the filtered options, a budget or a board's reserve).

export class CSettingsView {
  // onChange(): after every edit of a choice.
  constructor(form, onChange) {
    this.form = form;
    this.defaults = {};
    this.sketchBoards = [];
    this.sketchNote = '';   // which boards have a sketch, said where the chosen one has none
    const field = (id) => form.querySelector('#' + id);
    this.field = field;
    form.addEventListener('input', onChange);
    form.addEventListener('change', onChange);
    form.addEventListener('submit', (e) => e.preventDefault());
    // The rate presets: one listener for all of them.
    form.addEventListener('click', (e) => {
      const preset = e.target.closest('[data-rate]');
      if (!preset) return;
      field('rate').value = preset.dataset.rate;
      onChange();
    });
  }

  // choices: pageChoices(capabilities).
  fill(choices) {
    this.defaults = choices.defaults;
    this.sketchBoards = choices.sketchBoards;
    this.sketchNote = choices.sketchNote;
    const add = (select, items) => {
      for (const { value, label } of items) select.append(new Option(label, value));
    };
    add(this.field('board'), choices.boards);
    const formats = this.field('sampleFormat');
    formats.textContent = '';
    add(formats, choices.sampleFormats);
    for (const [name, value] of Object.entries(choices.defaults)) this.field(name).value = String(value);
    for (const [name, { lowest, highest }] of Object.entries(choices.limits)) {
      if (lowest !== undefined && lowest !== null) this.field(name).min = String(lowest);
      if (highest !== undefined && highest !== null) this.field(name).max = String(highest);
    }
  }

  read() {
    const data = new FormData(this.form);
    const value = (name) => String(data.get(name) ?? '').trim();
    const or = (name) => value(name) || String(this.defaults[name] ?? '');
    const board = value('board');
    return {
      mode: value('mode') || 'filtered',
      rate: or('rate'),
      channel: value('channel'), sampleFormat: value('sampleFormat'), dither: value('dither'),
      normalize: this.field('normalize').checked, trim: this.field('trim').checked, trimDb: or('trimDb'),
      fadeMs: or('fadeMs') || '0', loop: value('loop'), loudness: value('loudness'),
      board, reserve: value('reserve'), budget: board ? '' : value('budget'),
      arrayName: value('arrayName'), progmem: this.field('progmem').checked, bankName: value('bankName'),
    };
  }

  // Whether the sketch command takes the board of the settings s.
  sketchable(s) { return this.sketchBoards.includes(s.board); }

  // What applies to the settings s.
  show(s) {
    this.field('filtered-options').disabled = s.mode === 'exact';
    this.field('budget').disabled = !!s.board;
    this.field('reserve').disabled = !s.board;
  }
}
