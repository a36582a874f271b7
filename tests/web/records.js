// The records of an output, as the browser tests and the module's test compare them: a record is
// one value written, a 0x.. byte or a decimal sample on an array's lines, or a preview's byte
// after its header. The frame is everything else (the header, names, lengths, comments), which
// must always be the same.
'use strict';

const RECORD = /0x[0-9a-fA-F]+|-?\d+/g;
// A line of values only, as the hex text and the arrays have them (the hex text ends in a NUL);
// the hex text of a long sound is one line of millions of them.
const isRecordLine = (l) => /[0-9]/.test(l) && /^[\s,\0]*$/.test(l.replace(RECORD, ''));

function records(name, bytes) {
  if (name.endsWith('.wav')) return Array.from(bytes.subarray(Math.min(44, bytes.length)));
  return bytes.toString('latin1').split('\n').filter(isRecordLine).flatMap((l) => l.match(RECORD));
}

function frame(name, bytes) {
  if (name.endsWith('.wav')) return bytes.subarray(0, 44).toString('hex');
  return bytes.toString('latin1').split('\n').map((l) => (isRecordLine(l) ? l.replace(RECORD, 'R') : l)).join('\n');
}

// How many records differ (a missing one counts), of how many.
function differing(name, a, b) {
  const ra = records(name, a);
  const rb = records(name, b);
  let n = Math.abs(ra.length - rb.length);
  for (let i = 0; i < Math.min(ra.length, rb.length); ++i) if (ra[i] !== rb[i]) ++n;
  return { n, of: Math.max(ra.length, rb.length) };
}

module.exports = { records, frame, differing };
