import { baseKeymap, chainCommands } from "prosemirror-commands";
import { gapCursor } from "prosemirror-gapcursor";
import { closeHistory, history, redo, undo } from "prosemirror-history";
import { keymap } from "prosemirror-keymap";
import type { Node as PMNode } from "prosemirror-model";
import {
  EditorState,
  Plugin,
  PluginKey,
  type Transaction,
} from "prosemirror-state";
import { Decoration, DecorationSet, type EditorView } from "prosemirror-view";
import {
  backspaceAtGapBeforePicture,
  deleteNoteReference,
  insertTextAtPictureGap,
  noteReferenceLabelsTransaction,
  type NoteReferenceLabels,
} from "./commands";

export const HISTORY_DEPTH = 100;
export const HISTORY_GROUP_DELAY_MS = 500;

export function buildKeymap(): Plugin[] {
  return [
    keymap({
      "Mod-z": undo,
      "Shift-Mod-z": redo,
      "Mod-y": redo,
      Backspace: chainCommands(
        deleteNoteReference("backward"),
        backspaceAtGapBeforePicture,
      ),
      Delete: deleteNoteReference("forward"),
    }),
    keymap(baseKeymap),
  ];
}

export const placeholderKey = new PluginKey<string>("placeholder");

/**
 * Marks the empty paragraph holding the caret with "is-empty" (and "is-editor-empty" when it is
 * the whole document) and the placeholder text, for the stylesheet to show.
 */
export function placeholderPlugin(text: string): Plugin<string> {
  return new Plugin<string>({
    key: placeholderKey,
    state: {
      init: () => text,
      apply: (tr, value) => tr.getMeta(placeholderKey) ?? value,
    },
    props: {
      decorations(state) {
        const { $anchor } = state.selection;
        const paragraph = $anchor.parent;
        if (
          $anchor.depth === 0 ||
          !paragraph.isTextblock ||
          paragraph.content.size > 0
        ) {
          return null;
        }
        const { doc } = state;
        const docEmpty = doc.childCount === 1 && doc.firstChild === paragraph;
        return DecorationSet.create(doc, [
          Decoration.node($anchor.before(), $anchor.after(), {
            class: docEmpty ? "is-empty is-editor-empty" : "is-empty",
            "data-placeholder": placeholderKey.getState(state) ?? "",
          }),
        ]);
      },
    },
  });
}

export function setPlaceholder(tr: Transaction, text: string): Transaction {
  return tr.setMeta(placeholderKey, text);
}

export const noteReferenceLabelsKey = new PluginKey<NoteReferenceLabels>(
  "noteReferenceLabels",
);

/**
 * Holds the label map and runs the label pass after every change of the document or of the
 * map, in the same update, so a reference never shows a stale or edited label.
 */
export function noteReferenceLabelsPlugin(
  labels: NoteReferenceLabels,
): Plugin<NoteReferenceLabels> {
  return new Plugin<NoteReferenceLabels>({
    key: noteReferenceLabelsKey,
    state: {
      init: () => labels,
      apply: (tr, value) => tr.getMeta(noteReferenceLabelsKey) ?? value,
    },
    appendTransaction(transactions, _old, state) {
      const due = transactions.some(
        (tr) => tr.docChanged || tr.getMeta(noteReferenceLabelsKey),
      );
      if (!due) return null;
      return noteReferenceLabelsTransaction(
        state,
        noteReferenceLabelsKey.getState(state) ?? new Map(),
      );
    },
  });
}

/** Hands the pass a new label map (or the same one, to run it again) through a transaction. */
export function setNoteReferenceLabels(
  tr: Transaction,
  labels: NoteReferenceLabels,
): Transaction {
  return tr.setMeta(noteReferenceLabelsKey, labels);
}

/** Typed text at a gap cursor beside a picture goes into a new paragraph there. */
export function gapTypingPlugin(): Plugin {
  return new Plugin({
    props: {
      handleTextInput(view: EditorView, _from, _to, text) {
        return insertTextAtPictureGap(text)(view.state, view.dispatch);
      },
    },
  });
}

// The input method composition (the view's id for it) that last changed the document,
// or null for an edit outside a composition.
const lastCompositionKey = new PluginKey<unknown>("lastComposition");

function compositionOf(tr: Transaction): unknown {
  return tr.getMeta("composition") ?? null;
}

function lastCompositionPlugin(): Plugin<unknown> {
  return new Plugin<unknown>({
    key: lastCompositionKey,
    state: {
      init: () => null,
      apply: (tr, last) => (tr.docChanged ? compositionOf(tr) : last),
    },
  });
}

/**
 * Makes a word committed by an input method an undo step of its own: an edit that starts
 * a composition, or the first edit after one, closes the step before it. Edits are grouped
 * by the time they reach the page, and a busy input method delivers a commit late, right
 * before the next word's first preedit.
 */
export function separateComposedUndo(
  state: EditorState,
  tr: Transaction,
): Transaction {
  if (!tr.docChanged) return tr;
  const last = lastCompositionKey.getState(state) ?? null;
  const next = compositionOf(tr);
  return next !== last ? closeHistory(tr) : tr;
}

export interface EditorPluginOptions {
  placeholder: string;
  noteReferenceLabels: NoteReferenceLabels;
}

/** Every behaviour the engine is configured with, in priority order. */
export function buildPlugins(options: EditorPluginOptions): Plugin[] {
  return [
    // Before the gap cursor's own input handling.
    gapTypingPlugin(),
    ...buildKeymap(),
    history({ depth: HISTORY_DEPTH, newGroupDelay: HISTORY_GROUP_DELAY_MS }),
    lastCompositionPlugin(),
    gapCursor(),
    placeholderPlugin(options.placeholder),
    noteReferenceLabelsPlugin(options.noteReferenceLabels),
  ];
}

/** A fresh state: nothing to undo, the caret at the start. */
export function createEditorState(
  doc: PMNode,
  options: EditorPluginOptions,
): EditorState {
  return EditorState.create({ doc, plugins: buildPlugins(options) });
}
