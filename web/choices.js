// What the page offers, from `quavel-cli capabilities --json` (read once at load): the boards and
// their budgets, the sample formats, which boards have a sketch, the command line's defaults and
// the numeric fields' limits. The page writes none of these lists itself.

// The page's fields that stand for a command line option, by the option's name.
const FIELDS = {
  rate: '--rate', channel: '--channel', dither: '--dither', sampleFormat: '--sample-format',
  trimDb: '--trim-silence', fadeMs: '--fade',
};

const number = (n) => n.toLocaleString('en');

// "a, b or c"
function spoken(words) {
  return words.length < 2 ? words.join('') : `${words.slice(0, -1).join(', ')} or ${words[words.length - 1]}`;
}

export function pageChoices(capabilities) {
  const options = new Map((capabilities.options || []).map((o) => [o.option, o]));
  const defaults = {};
  const limits = {};
  for (const [field, option] of Object.entries(FIELDS)) {
    const o = options.get(option);
    if (!o) continue;
    if (o.default !== null && o.default !== undefined) defaults[field] = o.default;
    if ('lowest' in o || 'highest' in o) limits[field] = { lowest: o.lowest, highest: o.highest };
  }
  const boards = capabilities.boards || [];
  const formats = capabilities.sample_formats || [];
  const sketchBoards = boards.filter((b) => b.sketch);
  return {
    boards: boards.map((b) => ({ value: b.name, label: `${b.title} (${number(b.budget)} bytes)` })),
    sampleFormats: formats.map((f) => ({ value: f.name, label: `${f.name}: ${f.help}` })),
    formatOrder: formats.map((f) => f.name),
    sketchBoards: sketchBoards.map((b) => b.name),
    sketchNote: `The sketch needs a board: ${spoken(sketchBoards.map((b) => b.title))}.`,
    defaults,
    limits,
  };
}
