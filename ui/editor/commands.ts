import type { Mark, Node as PMNode } from "prosemirror-model";
import {
  Selection,
  TextSelection,
  type Command,
  type EditorState,
  type Transaction,
} from "prosemirror-state";
import { GapCursor } from "prosemirror-gapcursor";
import { linkMarkOf, newLinkAttrs, noteSchema } from "./schema";
import { noteIdFromHref, toNoteHref } from "./uris";
import { isBlank, trimWhitespace } from "./whitespace";

export interface DocRange {
  from: number;
  to: number;
}

export type NoteReferenceLabels = ReadonlyMap<number, string>;

/** CR LF and lone CR become LF; line breaks at both ends go, other whitespace stays. */
export function normalizePastedText(text: string): string {
  return text.replace(/\r\n?/g, "\n").replace(/^\n+|\n+$/g, "");
}

export function noteLabelFallback(id: number): string {
  return `笔记${id}`;
}

/** `range` inside `doc`, its ends in order. */
export function clampRange(doc: PMNode, range: DocRange): DocRange {
  const size = doc.content.size;
  const clamp = (pos: number) => Math.min(Math.max(0, pos), size);
  const a = clamp(range.from);
  const b = clamp(range.to);
  return { from: Math.min(a, b), to: Math.max(a, b) };
}

/** A run of text nodes in one paragraph carrying the same link. */
export interface LinkRun {
  from: number;
  to: number;
  mark: Mark;
  text: string;
}

/** The run of `parent`'s child `index` (which carries `mark`) and its neighbours with that same link. */
function linkRunAround(
  parent: PMNode,
  parentStart: number,
  index: number,
  mark: Mark,
): LinkRun {
  const sameLink = (i: number) =>
    i >= 0 &&
    i < parent.childCount &&
    parent.child(i).isText &&
    mark.isInSet(parent.child(i).marks);
  let first = index;
  while (sameLink(first - 1)) first--;
  let last = index;
  while (sameLink(last + 1)) last++;
  let from = parentStart;
  for (let i = 0; i < first; i++) from += parent.child(i).nodeSize;
  let text = "";
  let to = from;
  for (let i = first; i <= last; i++) {
    const child = parent.child(i);
    text += child.text ?? "";
    to += child.nodeSize;
  }
  return { from, to, mark, text };
}

/**
 * The linked text touching `pos` inside its paragraph: by default the text node right after
 * `pos` when it carries a link, else the one right before it; `side` limits the look to one.
 */
export function linkRunAt(
  doc: PMNode,
  pos: number,
  side: "both" | "after" | "before" = "both",
): LinkRun | null {
  const $pos = doc.resolve(pos);
  const parent = $pos.parent;
  if (!parent.isTextblock) return null;
  const index = $pos.index();
  if (side !== "before") {
    const after = $pos.nodeAfter;
    const mark = after?.isText ? linkMarkOf(after) : null;
    if (mark) return linkRunAround(parent, $pos.start(), index, mark);
  }
  if (side !== "after") {
    const before = $pos.nodeBefore;
    const mark = before?.isText ? linkMarkOf(before) : null;
    // Inside a text node, `index` is that node; at a boundary the node before is index − 1.
    const beforeIndex = $pos.textOffset > 0 ? index : index - 1;
    if (mark) return linkRunAround(parent, $pos.start(), beforeIndex, mark);
  }
  return null;
}

function isNoteLink(mark: Mark): boolean {
  return mark.attrs.linkKind === "note";
}

/**
 * Backspace or Delete with the caret touching a note reference (from either side) removes the
 * whole reference; so does deleting the reference's character next to the caret when another
 * link shadows it. Other links lose one character at a time.
 */
export function deleteNoteReference(
  direction: "backward" | "forward",
): Command {
  return (state, dispatch) => {
    const { selection, doc } = state;
    if (!selection.empty) return false;
    const p = selection.from;
    const size = doc.content.size;
    // One step away only the character the key would delete counts, never the one beyond it.
    const tries: [number, "both" | "after" | "before"][] =
      direction === "backward"
        ? [
            [p, "both"],
            [p - 1, "after"],
          ]
        : [
            [p, "both"],
            [p + 1, "before"],
          ];
    for (const [q, side] of tries) {
      if (q < 1 || q > size) continue;
      const run = linkRunAt(doc, q, side);
      if (run && isNoteLink(run.mark)) {
        dispatch?.(state.tr.delete(run.from, run.to).scrollIntoView());
        return true;
      }
    }
    return false;
  };
}

// The gap cursor, when the selection is one.
function gapCursor(state: EditorState): GapCursor | null {
  return state.selection instanceof GapCursor ? state.selection : null;
}

const isPicture = (node: PMNode | null | undefined) =>
  node?.type === noteSchema.nodes.image;

/** Backspace at a gap cursor before a picture removes the whole node before the gap. */
export const backspaceAtGapBeforePicture: Command = (state, dispatch) => {
  const gap = gapCursor(state);
  if (!gap || !isPicture(gap.$head.nodeAfter)) return false;
  const $gap = gap.$head;
  if ($gap.index() === 0) return false;
  const before = $gap.nodeBefore;
  if (!before) return false;
  dispatch?.(
    state.tr.delete($gap.pos - before.nodeSize, $gap.pos).scrollIntoView(),
  );
  return true;
};

/** Text typed at a gap cursor beside a picture becomes a paragraph of its own there. */
export function insertTextAtPictureGap(text: string): Command {
  return (state, dispatch) => {
    const gap = gapCursor(state);
    const { nodeAfter, nodeBefore } = gap?.$head ?? {};
    if (!gap || !(isPicture(nodeAfter) || isPicture(nodeBefore)) || text === "")
      return false;
    if (dispatch) {
      const pos = gap.$head.pos;
      const content = text.replace(/\r\n?/g, "\n");
      const paragraph = noteSchema.nodes.paragraph.create(
        null,
        noteSchema.text(content),
      );
      const tr = state.tr.insert(pos, paragraph);
      tr.setSelection(TextSelection.create(tr.doc, pos + 1 + content.length));
      dispatch(tr.scrollIntoView());
    }
    return true;
  };
}

function textParagraph(line: string): PMNode {
  return noteSchema.nodes.paragraph.create(
    null,
    line === "" ? null : noteSchema.text(line),
  );
}

/**
 * Plain text in place of `range`. One line takes the marks at the range's start (so it joins a
 * link only inside one); several lines become one paragraph each.
 */
export function insertPlainText(text: string, range: DocRange): Command {
  return (state, dispatch) => {
    const content = normalizePastedText(text);
    if (content === "") return false;
    if (!dispatch) return true;
    const { from, to } = clampRange(state.doc, range);
    const tr = state.tr;

    if (!content.includes("\n")) {
      const marks = tr.doc.resolve(from).marks();
      tr.replaceRangeWith(from, to, noteSchema.text(content, marks));
      tr.setSelection(Selection.near(tr.doc.resolve(tr.mapping.map(to)), -1));
      dispatch(tr.scrollIntoView());
      return true;
    }

    const lines = content.split("\n").map(textParagraph);
    if (from !== to) tr.delete(from, to);
    let $at = tr.doc.resolve(tr.mapping.map(from, -1));
    // Deleting the only block leaves the empty paragraph the engine fills in.
    const only = tr.doc.childCount === 1 ? tr.doc.firstChild! : null;
    if ($at.depth === 0 && only?.isTextblock && only.content.size === 0) {
      $at = tr.doc.resolve(1);
    }
    // Index of the first inserted paragraph among the top-level blocks.
    let first: number;
    if ($at.depth === 0) {
      first = $at.index(0);
      tr.insert($at.pos, lines);
    } else if ($at.parent.content.size === 0) {
      first = $at.index(0);
      tr.replaceWith($at.before(), $at.after(), lines);
    } else if ($at.parentOffset === 0) {
      first = $at.index(0);
      tr.insert($at.before(), lines);
    } else {
      // The engine splits the paragraph around them ("abc", lines, "def").
      first = $at.index(0) + 1;
      tr.replaceWith($at.pos, $at.pos, lines);
    }
    const end = endOfBlock(tr.doc, first + lines.length - 1);
    tr.setSelection(TextSelection.create(tr.doc, end));
    dispatch(tr.scrollIntoView());
    return true;
  };
}

/** The position at the end of the content of top-level block `index`. */
function endOfBlock(doc: PMNode, index: number): number {
  let pos = 0;
  for (let i = 0; i <= index; i++) pos += doc.child(i).nodeSize;
  return pos - 1;
}

/** A reference to note `id` in place of `range`; the label, or "笔记{id}" when it is blank. */
export function insertNoteReference(
  id: number,
  label: string,
  range: DocRange,
): Command {
  return (state, dispatch) => {
    const href = toNoteHref(id);
    if (href === "") return false;
    if (dispatch) {
      const text = trimWhitespace(label) || noteLabelFallback(id);
      const mark = noteSchema.marks.link.create(newLinkAttrs(href, "note"));
      const { from, to } = clampRange(state.doc, range);
      const tr = state.tr.replaceRangeWith(
        from,
        to,
        noteSchema.text(text, [mark]),
      );
      dispatch(tr.scrollIntoView());
    }
    return true;
  };
}

function wantedLabel(labels: NoteReferenceLabels, id: number): string {
  const label = labels.get(id);
  // An empty text node cannot exist; a blank label reads like a missing one.
  return label === undefined || isBlank(label) ? noteLabelFallback(id) : label;
}

/**
 * The label pass: every note reference whose text differs from its note's current label is
 * rewritten, last first, in one transaction; null when all read right.
 */
export function noteReferenceLabelsTransaction(
  state: EditorState,
  labels: NoteReferenceLabels,
): Transaction | null {
  const fixes: { run: LinkRun; text: string }[] = [];
  state.doc.forEach((block, offset) => {
    if (!block.isTextblock) return;
    const start = offset + 1;
    let pos = start;
    let covered = start;
    block.forEach((child, _childOffset, index) => {
      const here = pos;
      pos += child.nodeSize;
      if (here < covered) return;
      const mark = child.isText ? linkMarkOf(child) : null;
      if (!mark || !isNoteLink(mark)) return;
      const id = noteIdFromHref(mark.attrs.href as string);
      if (id === null) return;
      const run = linkRunAround(block, start, index, mark);
      covered = run.to;
      const text = wantedLabel(labels, id);
      if (run.text !== text) fixes.push({ run, text });
    });
  });
  if (fixes.length === 0) return null;
  const tr = state.tr;
  for (let i = fixes.length - 1; i >= 0; i--) {
    const { run, text } = fixes[i];
    const mark = noteSchema.marks.link.create(run.mark.attrs);
    tr.replaceWith(run.from, run.to, noteSchema.text(text, [mark]));
  }
  return tr.docChanged ? tr : null;
}

export function syncNoteReferenceLabels(labels: NoteReferenceLabels): Command {
  return (state, dispatch) => {
    const tr = noteReferenceLabelsTransaction(state, labels);
    if (!tr) return false;
    dispatch?.(tr);
    return true;
  };
}
