import type { Node as PMNode } from "prosemirror-model";

export const PICTURE_PLACEHOLDER = "[图片]";

/** The stored extension of a pasted picture, by substring tests on its MIME type. */
export function imageExtensionForMime(type: string | null | undefined): string {
  const mime = type ?? "";
  if (mime.includes("jpeg")) return "jpg";
  if (mime.includes("webp")) return "webp";
  if (mime.includes("gif")) return "gif";
  if (mime.includes("bmp")) return "bmp";
  return "png";
}

const BLOCK_ELEMENTS = new Set([
  "p",
  "div",
  "li",
  "h1",
  "h2",
  "h3",
  "h4",
  "h5",
  "h6",
]);

/** The text of copied page content: LF after each block and at `br`, "[图片]" for pictures. */
export function fragmentClipboardText(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent ?? "";
  const isElement = node.nodeType === Node.ELEMENT_NODE;
  if (!isElement && node.nodeType !== Node.DOCUMENT_FRAGMENT_NODE) return "";
  const name = isElement ? (node as Element).localName : "";
  if (name === "br") return "\n";
  if (name === "img") return PICTURE_PLACEHOLDER;
  let text = "";
  for (const child of Array.from(node.childNodes)) {
    text += fragmentClipboardText(child);
  }
  return BLOCK_ELEMENTS.has(name) ? text + "\n" : text;
}

/** Line breaks to LF, no-break spaces to spaces, no blanks before a break, at most one empty line. */
export function tidyClipboardText(text: string): string {
  return text
    .replace(/\r\n?/g, "\n")
    .replace(/\u00a0/g, " ")
    .replace(/[ \t]+\n/g, "\n")
    .replace(/\n{3,}/g, "\n\n")
    .trimEnd();
}

/** The document's own text of a range: LF between blocks, "[图片]" for each picture. */
export function documentRangeText(
  doc: PMNode,
  from: number,
  to: number,
): string {
  const size = doc.content.size;
  const a = Math.min(Math.max(0, Math.min(from, to)), size);
  const b = Math.min(Math.max(0, Math.max(from, to)), size);
  return doc.textBetween(a, b, "\n", PICTURE_PLACEHOLDER);
}

/** The lower-case run of ASCII letters and digits after the label's last ".", or null. */
export function fileExtensionOf(label: string): string | null {
  const match = /\.([A-Za-z0-9]+)$/.exec(label.trim());
  return match ? match[1].toLowerCase() : null;
}

export const MENU_MARGIN = 12;

export interface MenuPlacement {
  x: number;
  y: number;
}

/** Keeps a drawn menu 12 pixels inside the viewport wherever it fits. */
export function clampMenuPosition(
  at: MenuPlacement,
  menu: { width: number; height: number },
  viewport: { width: number; height: number },
): MenuPlacement {
  const clamp = (value: number, menuSize: number, viewSize: number) =>
    Math.min(
      Math.max(value, MENU_MARGIN),
      Math.max(MENU_MARGIN, viewSize - menuSize - MENU_MARGIN),
    );
  return {
    x: clamp(at.x, menu.width, viewport.width),
    y: clamp(at.y, menu.height, viewport.height),
  };
}
