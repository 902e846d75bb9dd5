// Space, tab, line breaks, form feed, vertical tab and every Unicode space separator
// (no-break space, ideographic space, ...). Unlike JavaScript's \s it leaves U+FEFF alone.
const WS =
  "\\t\\n\\v\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000";

const ONE = new RegExp(`[${WS}]`);
const RUN = new RegExp(`[${WS}]+`, "g");

function isWhitespace(char: string): boolean {
  return ONE.test(char);
}

// An index scan: /^\s+|\s+$/ backtracks quadratically over a long run of inner whitespace.
export function trimWhitespace(text: string): string {
  let start = 0;
  let end = text.length;
  while (start < end && isWhitespace(text[start])) start++;
  while (end > start && isWhitespace(text[end - 1])) end--;
  return start === 0 && end === text.length ? text : text.slice(start, end);
}

/** Every whitespace run becomes one space; the ends are trimmed. */
export function collapseWhitespace(text: string): string {
  return trimWhitespace(text.replace(RUN, " "));
}

export function isBlank(text: string): boolean {
  return trimWhitespace(text) === "";
}

// The code units of WS, for scanning without a regular expression.
function isWhitespaceCode(c: number): boolean {
  if (c <= 0x20) return c === 0x20 || (c >= 0x09 && c <= 0x0d);
  if (c < 0xa0) return false;
  return (
    c === 0xa0 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000
  );
}

/** How many UTF-16 code units of `text` are not white space. */
export function nonWhitespaceLength(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i++) {
    if (!isWhitespaceCode(text.charCodeAt(i))) count++;
  }
  return count;
}
