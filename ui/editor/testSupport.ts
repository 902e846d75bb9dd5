// Test helpers for the editor: jsdom lacks layout, which the editor view asks for when it
// scrolls the selection into view or reads the pointer.
import type { Node as PMNode } from "prosemirror-model";

const emptyRect = {
  x: 0,
  y: 0,
  top: 0,
  left: 0,
  right: 0,
  bottom: 0,
  width: 0,
  height: 0,
  toJSON: () => ({}),
};

function emptyRects(): DOMRectList {
  const list = [] as unknown as DOMRectList & DOMRect[];
  return Object.assign(list, { item: () => null });
}

/** Layout stand-ins for jsdom; call once per test file that mounts an editor view. */
export function installLayoutShims(): void {
  Range.prototype.getClientRects ??= emptyRects;
  Range.prototype.getBoundingClientRect ??= () => emptyRect as DOMRect;
  document.elementFromPoint ??= () => null;
}

/** The document position right before the first occurrence of `text`. */
export function posOf(doc: PMNode, text: string): number {
  let found = -1;
  doc.descendants((node, pos) => {
    if (found >= 0) return false;
    if (node.isText) {
      const at = node.text!.indexOf(text);
      if (at >= 0) found = pos + at;
    }
    return true;
  });
  if (found < 0)
    throw new Error(`text ${JSON.stringify(text)} not in document`);
  return found;
}
