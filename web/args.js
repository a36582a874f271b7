// The page's choices as quavel-cli arguments. The page runs the command line's own commands, so
// an option is passed only where the user changed it from the command line's default: the same
// choices typed at a shell give the same bytes.
(function (root) {
  'use strict';

  const DEFAULTS = Object.freeze({
    mode: 'filtered', rate: 8000, channel: 'mix', sampleFormat: 'u8', dither: 'tpdf',
    normalize: true, trim: false, trimDb: -60, fadeMs: 0, loop: '', loudness: '',
    board: '', budget: '', reserve: '', arrayName: '', progmem: false, bankName: '',
  });

  const SKETCH_BOARDS = ['uno', 'nano', 'mega2560', 'attiny85'];

  // --rate, --exact and the options only the filtered conversion has (never with --exact).
  function conversionArgs(s, withLoop) {
    const args = ['--rate', String(s.rate)];
    if (s.mode === 'exact') return args.concat('--exact');
    if (s.channel !== DEFAULTS.channel) args.push('--channel', s.channel);
    if (s.dither !== DEFAULTS.dither) args.push('--dither', s.dither);
    if (!s.normalize) args.push('--no-normalize');
    if (s.trim) args.push('--trim-silence=' + s.trimDb);
    if (Number(s.fadeMs) > 0) args.push('--fade', String(s.fadeMs));
    if (s.loudness) args.push('--loudness', String(s.loudness));
    if (s.sampleFormat !== DEFAULTS.sampleFormat) args.push('--sample-format', s.sampleFormat);
    if (withLoop && s.loop) args.push('--loop', s.loop);
    return args;
  }

  // A board wins over a budget, as the command line refuses both at once.
  function budgetArgs(s) {
    if (s.board) return ['--board', s.board].concat(s.reserve !== '' ? ['--reserve', String(s.reserve)] : []);
    return s.budget !== '' ? ['--budget', String(s.budget)] : [];
  }

  function info(input, s) {
    return ['info', input, '--json'].concat(conversionArgs(s, false), budgetArgs(s));
  }

  function text(input, output, preview, s) {
    return ['convert', input, output, '--preview', preview].concat(conversionArgs(s, false), budgetArgs(s));
  }

  function header(input, output, s) {
    const args = ['convert', input, output];
    if (s.arrayName) args.push('--c-array', s.arrayName);
    if (s.progmem) args.push('--progmem');
    return args.concat(conversionArgs(s, true), budgetArgs(s));
  }

  function bank(output, inputs, s) {
    const args = ['bank', output].concat(inputs);
    if (s.bankName) args.push('--name', s.bankName);
    if (s.progmem) args.push('--progmem');
    return args.concat(conversionArgs(s, false), budgetArgs(s));
  }

  // Without -o the sketch's folder takes the first input's name, made in the working folder.
  function sketch(inputs, s) {
    const args = ['sketch'].concat(inputs, ['--board', s.board]);
    if (s.reserve !== '') args.push('--reserve', String(s.reserve));
    if (inputs.length > 1 && s.bankName) args.push('--name', s.bankName);
    return args.concat(conversionArgs(s, inputs.length === 1));
  }

  // The file name the bank header is written under: the bank's name where it can be one.
  function bankFile(s) {
    const stem = (s.bankName || 'sounds').replace(/[^A-Za-z0-9_-]+/g, '_');
    return stem + '.h';
  }

  function stem(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
  }

  const api = { DEFAULTS, SKETCH_BOARDS, info, text, header, bank, sketch, bankFile, stem };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  else root.QuavelArgs = api;
})(typeof self !== 'undefined' ? self : this);
