// The addresses the editor's own elements show pictures at.
//
// A stored picture reaches the page as a data address of its whole file (a third larger
// than the file), and the document keeps that address. Shown as such, every selection
// that takes in a picture would cost a copy of it: the engine writes the selected markup,
// addresses and all, to the desktop's selection, for each change of the selection, and
// the desktop holds the last one. An 8 MB picture made each arrow key in a selection
// over it take most of a second. The editor's elements therefore show a large data
// address through a short object address of the same bytes; the document, the stored
// form and the clipboard keep the data address.
import type { Node as PMNode } from "prosemirror-model";

// Smaller data addresses are shown as they are: their copies cost nothing that shows.
const OBJECT_ADDRESS_FROM_LENGTH = 64 * 1024;

const DATA_ADDRESS = /^data:([^;,]*)(?:;[^;,]*)*?;base64,/i;

// Data address → object address of its bytes, while some document shows it.
const shown = new Map<string, string>();

interface Base64Decoding {
  fromBase64?: (text: string) => Uint8Array<ArrayBuffer>;
}

function decodeBase64(text: string): Uint8Array<ArrayBuffer> {
  const native = (Uint8Array as unknown as Base64Decoding).fromBase64;
  if (native) return native.call(Uint8Array, text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/**
 * The address an editor element shows the picture at `src` by: for a large base64 data
 * address, an object address of its bytes (the same one while it is kept); any other
 * address as it is, and so is a data address that does not decode.
 */
export function shownPictureAddress(src: string | null): string | null {
  if (src === null || src.length < OBJECT_ADDRESS_FROM_LENGTH) return src;
  const known = shown.get(src);
  if (known !== undefined) return known;
  const header = DATA_ADDRESS.exec(src);
  if (!header || typeof URL.createObjectURL !== "function") return src;
  let bytes: Uint8Array<ArrayBuffer>;
  try {
    bytes = decodeBase64(src.slice(header[0].length));
  } catch {
    return src;
  }
  const address = URL.createObjectURL(
    new Blob([bytes], { type: header[1].toLowerCase() }),
  );
  shown.set(src, address);
  return address;
}

/**
 * Gives up the object addresses of the pictures `doc` does not hold (all of them without
 * one): called when the editor takes a document with a history of its own, which cannot
 * bring the earlier document's pictures back.
 */
export function releasePictureAddresses(doc: PMNode | null): void {
  const kept = new Set<unknown>();
  doc?.descendants((node) => {
    if (node.type.name === "image") kept.add(node.attrs.src);
    return !node.isTextblock;
  });
  for (const [src, address] of shown) {
    if (kept.has(src)) continue;
    URL.revokeObjectURL(address);
    shown.delete(src);
  }
}
