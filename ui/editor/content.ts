import {
  clearPictureLoadFailed,
  markPictureLoadFailed,
  pictureNameOf,
  setPictureName,
} from "./pictureName";
import { scanBodyText } from "./plainTextScan";
import { toPictureSrc } from "./uris";
import {
  collapseWhitespace,
  isBlank,
  nonWhitespaceLength,
  trimWhitespace,
} from "./whitespace";

export const EMPTY_NOTE_HTML = "<p></p>";
export const PICTURE_PLACEHOLDER = "[图片]";
export const PICTURE_NOTE_PREVIEW = "图片笔记";
export const EMPTY_NOTE_PREVIEW = "开始记录你的想法、备忘或灵感。";
export const UNTITLED_NOTE_TITLE = "未命名笔记";

/** Takes a picture name and gives an address the web view can display. */
export type PictureResolver = (pictureName: string) => Promise<string>;

export interface TitledNote {
  title: string;
  content: string;
}

// A "<" (optionally "/") and a letter, with a ">" somewhere after: /<\/?[a-z][\s\S]*>/i
// without the regular expression's quadratic backtracking on text full of "<a".
const TAG_START = /<\/?[a-z]/i;

function looksLikeHtml(body: string): boolean {
  const match = TAG_START.exec(body);
  return (
    match !== null && body.lastIndexOf(">") >= match.index + match[0].length
  );
}

function escapeText(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

/** Any body as an HTML fragment: plain text becomes one escaped paragraph. */
export function ensureNoteHtml(body: string): string {
  if (isBlank(body)) return EMPTY_NOTE_HTML;
  if (looksLikeHtml(body)) return body;
  return `<p>${escapeText(body).replace(/\r?\n/g, "<br>")}</p>`;
}

let parser: DOMParser | null = null;

function parseBody(html: string): HTMLElement {
  parser ??= new DOMParser();
  // An inert document: nothing in it loads or runs.
  return parser.parseFromString(html, "text/html").body;
}

// Markup that a whole document moves out of its body or reads in another way than a body's
// contents: such a body gets a document of its own.
const DOCUMENT_MARKUP =
  /<\/?(?:html|head|body|frameset|frame|noframes|title|style|script|noscript|meta|link|base|template)\b/i;

let textBodies: Document | null = null;

/**
 * A body read for its text only (white space at its ends aside, the same elements and
 * text as parseBody): into a fresh element of one shared inert document, which costs half
 * as much as a document per body. A search over every note reads them all.
 */
function parseBodyForText(html: string): HTMLElement {
  if (DOCUMENT_MARKUP.test(html)) return parseBody(html);
  textBodies ??= new DOMParser().parseFromString("", "text/html");
  const body = textBodies.createElement("body");
  body.innerHTML = html;
  return body;
}

function paragraph(doc: Document, text: string): HTMLParagraphElement {
  const p = doc.createElement("p");
  p.textContent = text;
  return p;
}

const INLINE = new Set([
  "strong",
  "b",
  "em",
  "i",
  "s",
  "strike",
  "u",
  "mark",
  "code",
  "span",
]);
const BLOCKS = new Set([
  "h1",
  "h2",
  "h3",
  "h4",
  "h5",
  "h6",
  "blockquote",
  "pre",
]);

/**
 * One snapshot of the body's elements, sorted by what flattening does to them, in document
 * order. The passes only ever create paragraphs, so one snapshot serves all four; an element
 * that an earlier pass removed is skipped by its `isConnected`.
 */
function elementsToFlatten(body: HTMLElement) {
  const lists: Element[] = [];
  const pictures: Element[] = [];
  const inline: Element[] = [];
  const blocks: Element[] = [];
  for (const el of Array.from(body.getElementsByTagName("*"))) {
    const name = el.localName;
    if (name === "ol" || name === "ul") lists.push(el);
    else if (name === "img") pictures.push(el);
    else if (INLINE.has(name)) inline.push(el);
    else if (BLOCKS.has(name)) blocks.push(el);
  }
  return { lists, pictures, inline, blocks };
}

function flattenBody(body: HTMLElement): Element[] {
  const doc = body.ownerDocument;
  const { lists, pictures, inline, blocks } = elementsToFlatten(body);

  for (const list of lists) {
    if (!list.isConnected) continue;
    const ordered = list.localName === "ol";
    const items = Array.from(list.children).filter(
      (child) => child.localName === "li",
    );
    list.replaceWith(
      ...items.map((item, index) =>
        paragraph(
          doc,
          (ordered ? `${index + 1}. ` : "- ") +
            collapseWhitespace(item.textContent ?? ""),
        ),
      ),
    );
  }

  const named: Element[] = [];
  for (const img of pictures) {
    if (!img.isConnected) continue;
    const name = pictureNameOf(img);
    if (name !== null) {
      setPictureName(img, name);
      named.push(img);
      continue;
    }
    const alt = trimWhitespace(img.getAttribute("alt") ?? "");
    img.replaceWith(doc.createTextNode(alt === "" ? " " : ` ${alt} `));
  }

  for (const el of inline) {
    if (el.isConnected) el.replaceWith(...Array.from(el.childNodes));
  }

  for (const block of blocks) {
    if (block.isConnected) {
      block.replaceWith(
        paragraph(doc, collapseWhitespace(block.textContent ?? "")),
      );
    }
  }

  return named.filter((img) => img.isConnected);
}

/** Reduces a parsed body to paragraphs, links, line breaks and named pictures, in place. */
export function flattenNoteStructure(doc: Document): void {
  if (doc.body) flattenBody(doc.body);
}

function serializeBody(body: HTMLElement): string {
  const html = trimWhitespace(body.innerHTML);
  if (html === "") return EMPTY_NOTE_HTML;
  // Flattening can leave bare text ("<b>R&amp;D</b>" gives "R&amp;D"). Stored like that, the
  // next read would take it for plain text and escape its entities again, so it keeps a
  // paragraph around it.
  return looksLikeHtml(html) ? html : `<p>${html}</p>`;
}

/** The stored form of a body: flattened, every picture addressed by its picture name. */
export function normalizeNoteHtml(body: string): string {
  const root = parseBody(ensureNoteHtml(body));
  for (const img of flattenBody(root)) {
    const name = pictureNameOf(img);
    if (name === null) continue;
    setPictureName(img, name);
    img.setAttribute("src", toPictureSrc(name));
    clearPictureLoadFailed(img);
  }
  return serializeBody(root);
}

async function resolveForDisplay(
  img: Element,
  resolvePicture: PictureResolver,
): Promise<void> {
  const name = pictureNameOf(img);
  if (name === null) return;
  setPictureName(img, name);
  if (trimWhitespace(img.getAttribute("src") ?? "").startsWith("data:")) return;
  try {
    const src: unknown = await resolvePicture(name);
    if (typeof src !== "string")
      throw new TypeError("picture resolver gave no address");
    img.setAttribute("src", src);
  } catch {
    // Shown broken and labelled; the next normalisation rewrites src from the name and
    // gives the picture its own alt back.
    markPictureLoadFailed(img, name);
  }
}

/** The fragment the editor loads: pictures carry displayable addresses from `resolvePicture`. */
export async function prepareNoteHtmlForDisplay(
  body: string,
  resolvePicture: PictureResolver,
): Promise<string> {
  const root = parseBody(ensureNoteHtml(body));
  const pictures = flattenBody(root);
  await Promise.all(
    pictures.map((img) => resolveForDisplay(img, resolvePicture)),
  );
  return serializeBody(root);
}

/** One line of text for search, titles and counts; each picture gives its alt or "[图片]". */
export function notePlainText(body: string): string {
  const html = ensureNoteHtml(body);
  const text =
    scanBodyText(html, PICTURE_PLACEHOLDER, trimWhitespace) ??
    parsedBodyText(html);
  return collapseWhitespace(text.replace(/\u00a0/g, " "));
}

/** What `scanBodyText` reads, from the parsed body. */
export function parsedBodyText(html: string): string {
  const root = parseBodyForText(html);
  const doc = root.ownerDocument;
  for (const img of Array.from(root.getElementsByTagName("img"))) {
    const alt = trimWhitespace(img.getAttribute("alt") ?? "");
    img.replaceWith(
      doc.createTextNode(` ${alt === "" ? PICTURE_PLACEHOLDER : alt} `),
    );
  }
  return root.textContent ?? "";
}

/** The body's share of a note's character count: its plain text without any white space. */
export function bodyCharacterCount(
  body: string,
  plainText: (html: string) => string = notePlainText,
): number {
  return nonWhitespaceLength(plainText(body));
}

export interface PlainTextCache {
  (body: string): string;
  readonly size: number;
  clear(): void;
}

/**
 * `notePlainText` memoised by the body string, keeping the `limit` most recently used results.
 * The note list's cards ask for the same bodies on every render.
 */
export function createNotePlainTextCache(limit = 200): PlainTextCache {
  const entries = new Map<string, string>();
  const lookup = (body: string): string => {
    const hit = entries.get(body);
    if (hit !== undefined) {
      entries.delete(body);
      entries.set(body, hit);
      return hit;
    }
    const text = notePlainText(body);
    entries.set(body, text);
    if (entries.size > Math.max(1, limit)) {
      const oldest = entries.keys().next();
      if (!oldest.done) entries.delete(oldest.value);
    }
    return text;
  };
  return Object.defineProperties(lookup, {
    size: { get: () => entries.size },
    clear: { value: () => entries.clear() },
  }) as PlainTextCache;
}

/**
 * The page-wide cache behind the cards' previews and titles: the rendered cards and the
 * ones scrolled past lately. Every saved version of a note is a new body, so it stays small.
 */
export const notePlainTextCached: PlainTextCache = createNotePlainTextCache();

const IMG_TAG = /<img\b/i;

/** The text under a note's title in the list; "" when there is nothing to show. */
export function notePreviewText(body: string): string {
  const text = notePlainTextCached(body);
  if (text !== "") return text;
  return IMG_TAG.test(body) ? PICTURE_NOTE_PREVIEW : "";
}

export function noteDisplayTitle(note: TitledNote): string {
  return (
    trimWhitespace(note.title) ||
    notePlainTextCached(note.content) ||
    UNTITLED_NOTE_TITLE
  );
}
