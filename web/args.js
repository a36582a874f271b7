// The page's choices as quavel-cli arguments. The page runs the command line's own commands, so
// an option is passed only where the user changed it from the command line's default (from
// `capabilities --json`, choices.js): the same choices typed at a shell give the same bytes. An
// option whose default the command line does not say is always passed.

const changed = (value, fallback) => fallback === undefined || value !== fallback;

export class CArgs {
  // defaults: { channel, dither, sampleFormat }, the command line's.
  constructor(defaults) {
    this.defaults = defaults;
  }

  // --rate, --exact and the options only the filtered conversion has (never with --exact).
  conversion(s, withLoop) {
    const d = this.defaults;
    const args = ['--rate', String(s.rate)];
    if (s.mode === 'exact') return args.concat('--exact');
    if (changed(s.channel, d.channel)) args.push('--channel', s.channel);
    if (changed(s.dither, d.dither)) args.push('--dither', s.dither);
    if (!s.normalize) args.push('--no-normalize');
    if (s.trim) args.push('--trim-silence=' + s.trimDb);
    if (Number(s.fadeMs) > 0) args.push('--fade', String(s.fadeMs));
    if (s.loudness) args.push('--loudness', String(s.loudness));
    if (changed(s.sampleFormat, d.sampleFormat)) args.push('--sample-format', s.sampleFormat);
    if (withLoop && s.loop) args.push('--loop', s.loop);
    return args;
  }

  // A board wins over a budget, as the command line refuses both at once.
  budget(s) {
    if (s.board) return ['--board', s.board].concat(s.reserve !== '' ? ['--reserve', String(s.reserve)] : []);
    return s.budget !== '' ? ['--budget', String(s.budget)] : [];
  }

  info(input, s) {
    return ['info', input, '--json'].concat(this.conversion(s, false), this.budget(s));
  }

  text(input, output, preview, s) {
    return ['convert', input, output, '--preview', preview].concat(this.conversion(s, false), this.budget(s));
  }

  header(input, output, s) {
    const args = ['convert', input, output];
    if (s.arrayName) args.push('--c-array', s.arrayName);
    if (s.progmem) args.push('--progmem');
    return args.concat(this.conversion(s, true), this.budget(s));
  }

  bank(output, inputs, s) {
    const args = ['bank', output].concat(inputs);
    if (s.bankName) args.push('--name', s.bankName);
    if (s.progmem) args.push('--progmem');
    return args.concat(this.conversion(s, false), this.budget(s));
  }

  // Without -o the sketch's folder takes the first input's name, made in the working folder.
  sketch(inputs, s) {
    const args = ['sketch'].concat(inputs, ['--board', s.board]);
    if (s.reserve !== '') args.push('--reserve', String(s.reserve));
    if (inputs.length > 1 && s.bankName) args.push('--name', s.bankName);
    return args.concat(this.conversion(s, inputs.length === 1));
  }
}

// The source's preview that the waveform is drawn from where the browser cannot decode the sound:
// 16-bit at up to 16 kHz, without the filtering choices.
export function sourcePreview(input, rate) {
  return ['convert', input, '/out/source.txt', '--preview', '/out/source.wav', '--rate', String(rate),
    '--sample-format', 's16', '--dither', 'none', '--no-normalize'];
}

// The file name the bank header is written under: the bank's name where it can be one.
export function bankFile(s) {
  const stem = (s.bankName || 'sounds').replace(/[^A-Za-z0-9_-]+/g, '_');
  return stem + '.h';
}

export function stem(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}
