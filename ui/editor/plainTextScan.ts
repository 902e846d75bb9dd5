// A note body's text read straight from its markup, as the HTML parser would give it
// (the text of every node in order), for the markup the editor writes: plain elements,
// text and the common character references. Anything the parser reads in a way of its
// own (comments, raw text, tables, other references, a stray "<") is left to the parser:
// the scan then answers null. A search over every note reads every body; parsing each
// one into elements costs several times what this scan does.

// Elements whose text the parser keeps where it stands, in order, and nothing else.
const PLAIN_ELEMENTS = new Set([
  "a",
  "abbr",
  "b",
  "big",
  "blockquote",
  "br",
  "cite",
  "code",
  "del",
  "div",
  "em",
  "font",
  "h1",
  "h2",
  "h3",
  "h4",
  "h5",
  "h6",
  "hr",
  "i",
  "img",
  "ins",
  "kbd",
  "li",
  "mark",
  "ol",
  "p",
  "q",
  "s",
  "samp",
  "small",
  "span",
  "strike",
  "strong",
  "sub",
  "sup",
  "u",
  "ul",
  "var",
]);

const NAMED_REFERENCES: Record<string, string> = {
  amp: "&",
  lt: "<",
  gt: ">",
  quot: '"',
  apos: "'",
  nbsp: "\u00a0",
};

const isAsciiLetter = (c: number) =>
  (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a);
const isAsciiAlphanumeric = (c: number) =>
  isAsciiLetter(c) || (c >= 0x30 && c <= 0x39);
// Tab, line feed, form feed and space: the parser's white space within a tag.
const isTagSpace = (c: number) =>
  c === 0x09 || c === 0x0a || c === 0x0c || c === 0x20;

// Code points a numeric reference stands for as they are; the parser replaces or
// remaps the others (NUL, C1 controls, surrogates, noncharacters).
function isPlainCodePoint(cp: number): boolean {
  if (cp < 0x20) return cp === 0x09 || cp === 0x0a;
  if (cp >= 0x7f && cp <= 0x9f) return false;
  if (cp >= 0xd800 && cp <= 0xdfff) return false;
  if (cp >= 0xfdd0 && cp <= 0xfdef) return false;
  if ((cp & 0xfffe) === 0xfffe) return false;
  return cp <= 0x10ffff;
}

/**
 * The character reference at `html[at]` ("&"): [text, index after it]; "&" alone when no
 * reference starts there; null for one the scan does not read.
 */
function readReference(html: string, at: number): [string, number] | null {
  const next = html.charCodeAt(at + 1);
  if (next === 0x23 /* # */) {
    const hex = (html.charCodeAt(at + 2) | 0x20) === 0x78; /* x */
    let i = at + (hex ? 3 : 2);
    const start = i;
    while (i < html.length && i - start <= 8) {
      const c = html.charCodeAt(i);
      const digit = hex
        ? (c >= 0x30 && c <= 0x39) || ((c | 0x20) >= 0x61 && (c | 0x20) <= 0x66)
        : c >= 0x30 && c <= 0x39;
      if (!digit) break;
      i++;
    }
    if (i === start || html.charCodeAt(i) !== 0x3b /* ; */) return null;
    const cp = parseInt(html.slice(start, i), hex ? 16 : 10);
    return isPlainCodePoint(cp) ? [String.fromCodePoint(cp), i + 1] : null;
  }
  if (!isAsciiAlphanumeric(next)) return ["&", at + 1];
  let i = at + 1;
  while (i < html.length && isAsciiAlphanumeric(html.charCodeAt(i))) i++;
  if (html.charCodeAt(i) !== 0x3b) return null;
  const text = NAMED_REFERENCES[html.slice(at + 1, i)];
  return text === undefined ? null : [text, i + 1];
}

/** `raw` with its character references read; null where the scan does not read one. */
function decodeText(raw: string): string | null {
  if (!raw.includes("&")) return raw;
  let out = "";
  let from = 0;
  for (let at = raw.indexOf("&"); at >= 0; at = raw.indexOf("&", from)) {
    const reference = readReference(raw, at);
    if (reference === null) return null;
    out += raw.slice(from, at) + reference[0];
    from = reference[1];
  }
  return out + raw.slice(from);
}

interface Tag {
  name: string;
  end: boolean;
  /** The value of the first alt attribute, references read; null without one. */
  alt: string | null;
  /** The index after the tag's ">". */
  after: number;
}

/** The tag at `html[at]` ("<"), or null where the scan leaves the markup to the parser. */
function readTag(html: string, at: number): Tag | null {
  let i = at + 1;
  const end = html.charCodeAt(i) === 0x2f; /* / */
  if (end) i++;
  if (!isAsciiLetter(html.charCodeAt(i))) return null;
  const nameStart = i;
  while (i < html.length && isAsciiAlphanumeric(html.charCodeAt(i))) i++;
  const afterName = html.charCodeAt(i);
  if (!isTagSpace(afterName) && afterName !== 0x2f && afterName !== 0x3e)
    return null; // a name such as "o:p" or "x-y"
  const name = html.slice(nameStart, i).toLowerCase();
  let alt: string | null = null;
  for (;;) {
    while (i < html.length && isTagSpace(html.charCodeAt(i))) i++;
    if (i >= html.length) return null;
    const c = html.charCodeAt(i);
    if (c === 0x3e /* > */) break;
    if (c === 0x2f /* / */) {
      i++;
      continue;
    }
    // An attribute: its name, then "=" and a value if any.
    const attrStart = i;
    while (i < html.length) {
      const a = html.charCodeAt(i);
      if (isTagSpace(a) || a === 0x2f || a === 0x3e || a === 0x3d) break;
      if (a === 0x22 || a === 0x27 || a === 0x3c) return null;
      i++;
    }
    if (i === attrStart) return null; // "=" where a name should be
    const attrName = html.slice(attrStart, i).toLowerCase();
    while (i < html.length && isTagSpace(html.charCodeAt(i))) i++;
    let value = "";
    if (html.charCodeAt(i) === 0x3d /* = */) {
      i++;
      while (i < html.length && isTagSpace(html.charCodeAt(i))) i++;
      const quote = html.charCodeAt(i);
      if (quote === 0x22 || quote === 0x27) {
        const close = html.indexOf(html[i], i + 1);
        if (close < 0) return null;
        value = html.slice(i + 1, close);
        i = close + 1;
      } else {
        const valueStart = i;
        while (i < html.length) {
          const v = html.charCodeAt(i);
          if (isTagSpace(v) || v === 0x3e) break;
          if (
            v === 0x22 ||
            v === 0x27 ||
            v === 0x3c ||
            v === 0x3d ||
            v === 0x60
          )
            return null;
          i++;
        }
        value = html.slice(valueStart, i);
      }
    }
    // The first alt counts, as the parser keeps the first of an attribute's repeats.
    if (attrName === "alt" && alt === null) {
      alt = decodeText(value);
      if (alt === null) return null;
    }
  }
  return { name, end, alt, after: i + 1 };
}

/**
 * The text of the body `html` in document order, each picture as " alt " (or
 * `placeholder` where its alt is blank), as the parsed body's text with its pictures
 * so replaced would read; null where the markup is not plain enough to be sure of that.
 */
export function scanBodyText(
  html: string,
  placeholder: string,
  trim: (text: string) => string,
): string | null {
  // The parser turns line breaks into line feeds and NUL into nothing or U+FFFD.
  if (html.includes("\r") || html.includes("\0")) return null;
  let out = "";
  let from = 0;
  for (let at = html.indexOf("<"); at >= 0; at = html.indexOf("<", from)) {
    const text = decodeText(html.slice(from, at));
    if (text === null) return null;
    out += text;
    const tag = readTag(html, at);
    if (tag === null || !PLAIN_ELEMENTS.has(tag.name)) return null;
    if (tag.name === "img" && !tag.end) {
      const alt = trim(tag.alt ?? "");
      out += ` ${alt === "" ? placeholder : alt} `;
    }
    from = tag.after;
  }
  const rest = decodeText(html.slice(from));
  if (rest === null) return null;
  return out + rest;
}
