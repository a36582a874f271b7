// The read-out of the selected sound (info --json, as the window shows it) and whether it fits the
// board or the budget.

const n = (v) => v.toLocaleString('en');

export class CSummaryView {
  constructor(box, fit) {
    this.box = box;
    this.fit = fit;
    this.formatOrder = [];
  }

  // The sample formats in the command line's order, for the sizes the read-out lists.
  setFormatOrder(names) { this.formatOrder = names; }

  // f: the selected sound ({ name, info, infoError }) or null.
  render(f) {
    const box = this.box;
    box.textContent = '';
    this.fit.textContent = '';
    this.fit.className = '';
    if (!f) return;
    const heading = document.createElement('h3');
    heading.textContent = f.name;
    box.append(heading);
    if (!f.info) {
      const p = document.createElement('p');
      p.className = 'note';
      p.textContent = f.infoError || 'Reading…';
      box.append(p);
      return;
    }
    const i = f.info;
    const sized = i.bytes ? this.formatOrder.filter((name) => i.bytes[name] !== undefined) : [];
    // A file that is no WAV has no header sizes: those rows are left out, as info leaves them out.
    const rows = [
      ['Format', i.format], ['Sample rate', `${i.sample_rate} Hz`], ['Channels', i.channels],
      ['Bits per sample', i.bits_per_sample], ['Size', i.data_size !== undefined && `${n(i.data_size)} bytes`],
      ['Length', `${i.length_sec.toFixed(2)} s`], ['Output size', i.output_size !== undefined && `${n(i.output_size)} bytes`],
      ['Records', `${n(i.records)} (${i.mode}, ${i.target_rate} Hz)`],
      [`Bytes ${sized.join(' / ')}`, sized.length > 0 && sized.map((name) => n(i.bytes[name])).join(' / ')],
      ['Exact conversion', i.exact_conversion ? 'yes' : `no: ${i.exact_reason}`],
    ].filter(([, value]) => value !== undefined && value !== false);
    const dl = document.createElement('dl');
    for (const [term, value] of rows) {
      const dt = document.createElement('dt');
      const dd = document.createElement('dd');
      dt.textContent = term;
      dd.textContent = String(value);
      dl.append(dt, dd);
    }
    box.append(dl);
    if (i.budget) this.renderFit(i.budget);
  }

  renderFit(b) {
    const who = b.board ? `the ${b.board}'s budget` : 'the budget';
    this.fit.textContent = b.fits
      ? `Fits: ${n(b.data_bytes)} bytes of ${b.sample_format}, ${b.percent}% of ${who} (${n(b.budget_bytes)} bytes).`
      : `Does not fit: ${n(b.data_bytes)} bytes of ${b.sample_format}, ${who} is ${n(b.budget_bytes)} bytes. ${b.advice || ''}`;
    this.fit.className = b.fits ? 'fits' : 'over';
  }
}
