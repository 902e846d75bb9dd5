import {
  DOMParser as ProseMirrorParser,
  DOMSerializer,
  type Node as PMNode,
} from "prosemirror-model";
import { bodyCharacterCount, normalizeNoteHtml } from "./content";
import {
  clearPictureLoadFailed,
  pictureNameOf,
  setPictureName,
} from "./pictureName";
import { noteSchema } from "./schema";
import { toPictureSrc } from "./uris";
import { nonWhitespaceLength } from "./whitespace";

let inert: Document | null = null;

// Elements built here never load anything: the document has no browsing context, so a
// serialised picture does not decode its data address on every keystroke.
function inertDocument(): Document {
  inert ??= new DOMParser().parseFromString("", "text/html");
  return inert;
}

const serializer = DOMSerializer.fromSchema(noteSchema);
const parser = ProseMirrorParser.fromSchema(noteSchema);

function blockElement(node: PMNode): HTMLElement {
  return serializer.serializeNode(node, {
    document: inertDocument(),
  }) as HTMLElement;
}

/** The engine's HTML of a document, display addresses and all. */
export function documentHtml(doc: PMNode): string {
  let html = "";
  doc.forEach((block) => {
    html += blockElement(block).outerHTML;
  });
  return html;
}

// The HTML parser drops NUL and turns CR into LF, so markup holding either does not read back
// as it was written; such blocks take the full normalisation.
const NOT_ROUND_TRIP = /[\0\r]/;

/**
 * One block in stored form, or null when only the full normalisation can say. For blocks of
 * this schema (paragraphs of text and links, named pictures) that normalisation changes
 * nothing but the pictures' `data-image-name`, `src` and load-failure label, which are dealt
 * with here the same way.
 */
function storedBlock(node: PMNode): string | null {
  // A picture's display address is replaced below: it is not copied in at all (a large
  // picture's is megabytes long), but its attribute keeps its place.
  const el = blockElement(
    node.type === noteSchema.nodes.image && node.attrs.src !== null
      ? node.type.create({ ...node.attrs, src: "" })
      : node,
  );
  const pictures = el.localName === "img" ? [el] : [];
  for (const img of pictures) {
    const name = pictureNameOf(img);
    if (name === null) return null;
    setPictureName(img, name);
    img.setAttribute("src", toPictureSrc(name));
    clearPictureLoadFailed(img);
  }
  const html = el.outerHTML;
  return NOT_ROUND_TRIP.test(html) ? null : html;
}

// Nodes are immutable and shared between states, so an edit re-serialises only the blocks
// it touched.
const storedBlocks = new WeakMap<PMNode, string | null>();

/**
 * `normalizeNoteHtml` of the engine's HTML of `doc`, without parsing that HTML again where
 * the result is the same.
 */
export function storedDocumentHtml(doc: PMNode): string {
  let html = "";
  let exact = true;
  doc.forEach((block) => {
    if (!exact) return;
    const stored = storedBlockOf(block);
    if (stored === null) exact = false;
    else html += stored;
  });
  if (!exact) html = normalizeNoteHtml(documentHtml(doc));
  rememberDocument(html, doc);
  return html;
}

function storedBlockOf(block: PMNode): string | null {
  let stored = storedBlocks.get(block);
  if (stored === undefined) {
    stored = storedBlock(block);
    storedBlocks.set(block, stored);
  }
  return stored;
}

// The HTML parser drops NUL, so the count of text holding one goes through the stored form.
const NUL = /\0/;

/** `bodyCharacterCount` of one block's stored form. */
function countBlock(block: PMNode): number {
  if (block.type.name === "paragraph") {
    // Text and links only: the stored form reads back as this very text.
    const text = block.textContent;
    if (!NUL.test(text)) return nonWhitespaceLength(text);
  }
  return bodyCharacterCount(
    storedBlockOf(block) ?? normalizeNoteHtml(blockElement(block).outerHTML),
  );
}

const blockCounts = new WeakMap<PMNode, number>();

/**
 * `bodyCharacterCount` of the stored form of `doc`. The plain text runs the blocks' texts
 * together and the count leaves out all white space, so it is the sum of the blocks' counts;
 * an edit counts only the blocks it touched again.
 */
export function documentBodyCount(doc: PMNode): number {
  let count = 0;
  doc.forEach((block) => {
    let n = blockCounts.get(block);
    if (n === undefined) {
      n = countBlock(block);
      blockCounts.set(block, n);
    }
    count += n;
  });
  return count;
}

// The documents whose stored form was made last, by that form: a body the editor has just
// reported is counted from its document's blocks instead of being parsed again. Held weakly:
// a note's document (its pictures' display addresses and all) goes when the editor lets it go.
const RECENT_DOCUMENTS = 4;
const recentDocuments = new Map<string, WeakRef<PMNode>>();

function rememberDocument(html: string, doc: PMNode): void {
  recentDocuments.delete(html);
  recentDocuments.set(html, new WeakRef(doc));
  if (recentDocuments.size > RECENT_DOCUMENTS) {
    const oldest = recentDocuments.keys().next();
    if (!oldest.done) recentDocuments.delete(oldest.value);
  }
}

/**
 * `bodyCharacterCount` of a stored body, without parsing it when it is the stored form of
 * a document the editor held lately (each keystroke's report).
 */
export function storedBodyCharacterCount(html: string): number {
  const doc = recentDocuments.get(html)?.deref();
  return doc === undefined ? bodyCharacterCount(html) : documentBodyCount(doc);
}

/** Reads an HTML fragment into a document with the engine's parse rules. */
export function parseDocumentHtml(html: string): PMNode {
  const body = new DOMParser().parseFromString(html, "text/html").body;
  return parser.parse(body);
}
