import "prosemirror-view/style/prosemirror.css";
import "prosemirror-gapcursor/style/gapcursor.css";
import { EditorView } from "prosemirror-view";
import type { Node as PMNode } from "prosemirror-model";
import {
  Selection,
  type EditorState,
  type Transaction,
} from "prosemirror-state";
import {
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type Ref,
} from "react";
import { resolvePastedImage } from "../shell/commands";
import {
  EMPTY_NOTE_HTML,
  normalizeNoteHtml,
  prepareNoteHtmlForDisplay,
  type PictureResolver,
} from "./content";
import {
  insertNoteReference,
  insertPlainText,
  normalizePastedText,
  type DocRange,
  type NoteReferenceLabels,
} from "./commands";
import { parseDocumentHtml, storedDocumentHtml } from "./documentHtml";
import type { EditorApi } from "./editorApi";
import { editorExtensions } from "./extensions";
import {
  createEditorState,
  separateComposedUndo,
  setNoteReferenceLabels,
  setPlaceholder,
} from "./plugins";
import { EditorOverlays } from "./EditorOverlays";
import { releasePictureAddresses } from "./pictureAddresses";
import { OverlayStore } from "./overlays";

export const EDITOR_LOADING_TEXT = "正在加载编辑器…";

/** What the main page may call on a mounted editor. */
export interface NoteEditorHandle {
  /** A reference to note `noteId` in place of the editor's last selection. */
  insertNoteReference(noteId: number, label: string): void;
  /** Plain text in place of `range`, by default the editor's last selection. */
  insertPlainText(text: string, range?: DocRange): void;
  focus(): void;
  /**
   * Waits (a bounded time) for the edits still under way in the open document, such as
   * a pasted picture the host is storing, then reports the document as it stands.
   * Called before the note is taken away from the editor.
   */
  settle(limitMs?: number): Promise<void>;
  /** Focuses the editor with the caret at the start of the body. */
  focusStart(): void;
}

export interface NoteEditorProps {
  /** The body to show: the working copy's content, as stored or as last reported. */
  value: string;
  /**
   * Which document `value` belongs to. A new key loads `value` as a new document, with
   * its own undo history, even when its text equals what the editor shows.
   */
  documentKey?: number;
  /** Font size in pixels. */
  fontSize: number;
  placeholder: string;
  /** Every note's current label by id, for the text of note references. */
  noteReferenceLabels: NoteReferenceLabels;
  /** The body in stored form, after each change that alters it, with the key of its document. */
  onChange: (value: string, documentKey: number) => void;
  /** The editable element lost the focus. */
  onBlur: () => void;
  /** A message for the error banner. */
  onError: (message: string) => void;
  /** The error banner should be cleared. */
  onClearError: () => void;
  /** A note reference was opened. */
  onNoteLinkOpen: (noteId: number) => void;
  /** Gives pictures a displayable address; the host's picture store by default. */
  resolvePicture?: PictureResolver;
  ref?: Ref<NoteEditorHandle>;
}

function selectionRange(state: EditorState): DocRange {
  return { from: state.selection.from, to: state.selection.to };
}

const viewsByElement = new WeakMap<Element, EditorView>();

/** The editor view whose editable element is `element`, for driving an editor from outside (tests). */
export function editorViewOf(element: Element): EditorView | undefined {
  return viewsByElement.get(element);
}

/** Reports kept until they come back as `value`: far more than a busy page trails by. */
const MAX_UNECHOED = 64;

/** How long taking a note away waits, by default, for a paste or other edit under way in it. */
export const SETTLE_LIMIT_MS = 15000;

export const EDIT_DROPPED_TEXT = "粘贴完成前笔记已切换，这次粘贴没有写入。";

/** Edits that finish after a wait on the host or the clipboard, and the document they started in. */
class AsyncEdits {
  /** Counts the documents loaded into the editor; edits check it before they change anything. */
  generation = 0;
  private readonly running = new Set<Promise<unknown>>();

  track(work: Promise<unknown>): void {
    const settled = work.then(
      () => undefined,
      () => undefined,
    );
    this.running.add(settled);
    void settled.then(() => this.running.delete(settled));
  }

  async settle(limitMs: number): Promise<void> {
    const deadline = Date.now() + limitMs;
    while (this.running.size > 0 && Date.now() < deadline) {
      let timer: ReturnType<typeof setTimeout> | undefined;
      const timeout = new Promise<void>((resolve) => {
        timer = setTimeout(resolve, deadline - Date.now());
      });
      await Promise.race([Promise.all([...this.running]), timeout]);
      clearTimeout(timer);
    }
  }
}

/**
 * The rich-text editor of the open note (`RichTextEditor`). It loads `value` (stored note
 * HTML) and reports every change of the document through `onChange` in stored form; it never
 * saves. Text, note references and links are its whole content; `noteReferenceLabels` keeps
 * every reference's text equal to its note's label. `onBlur`, `onError`, `onClearError` and
 * `onNoteLinkOpen` tell the main page about focus loss, failures and opened references. The
 * `ref` handle inserts note references and plain text and focuses the editor.
 */
export function NoteEditor(props: NoteEditorProps) {
  const propsRef = useRef(props);
  const lastValue = useRef(props.value);
  // What the editor has reported of its document and not yet seen come back as `value`,
  // oldest first. On a busy machine a report comes back after later edits: it is the
  // editor's own text, not a new value to load (which would drop the later edits and
  // put the caret at the start).
  const unechoed = useRef<string[]>([]);
  const loadCounter = useRef(0);
  // The ticket of a load that will replace the document; edits meanwhile belong to the
  // document being replaced, so they are not reported as the new value's.
  const pendingLoad = useRef<number | null>(null);
  // The key of the document shown (or being loaded), and the edits under way in it.
  const loadedKey = useRef<number | undefined>(undefined);
  const [asyncEdits] = useState(() => new AsyncEdits());
  const lastSelection = useRef<DocRange>({ from: 1, to: 1 });
  const [overlays] = useState(() => new OverlayStore());
  // The mounted view and what it offers its extensions.
  const [mounted, setMounted] = useState<{
    view: EditorView;
    api: EditorApi;
  } | null>(null);
  const view = mounted?.view ?? null;

  useLayoutEffect(() => {
    propsRef.current = props;
    lastValue.current = props.value;
  });

  // While an input method composes, the document holds its preedit: not the user's
  // text until it is committed, so it is not reported (nor saved) until then.
  const reportChange = useCallback((doc: PMNode, composing: boolean) => {
    if (pendingLoad.current !== null || composing) return;
    const stored = storedDocumentHtml(doc);
    if (stored === lastValue.current) return;
    lastValue.current = stored;
    unechoed.current.push(stored);
    if (unechoed.current.length > MAX_UNECHOED) unechoed.current.shift();
    propsRef.current.onChange(stored, loadedKey.current ?? 0);
  }, []);

  useLayoutEffect(() => {
    // The extensions reach the view through `api`, which is made before it.
    const api = editorApi(
      () => editor,
      propsRef,
      lastSelection,
      overlays,
      asyncEdits,
    );
    const editor: EditorView = new EditorView(null, {
      state: createEditorState(parseDocumentHtml(EMPTY_NOTE_HTML), {
        placeholder: propsRef.current.placeholder,
        noteReferenceLabels: propsRef.current.noteReferenceLabels,
      }),
      plugins: editorExtensions(api),
      attributes: {
        class: "rich-editor-prosemirror",
        spellcheck: "false",
        role: "textbox",
        "aria-multiline": "true",
        "aria-label": "正文",
      },
      handleDOMEvents: {
        blur() {
          propsRef.current.onBlur();
          return false;
        },
        compositionend() {
          // The view reads the commit after this event: report once it has.
          setTimeout(() => {
            if (!editor.isDestroyed) {
              reportChange(editor.state.doc, editor.composing);
            }
          }, 0);
          return false;
        },
      },
      dispatchTransaction(tr: Transaction) {
        const before = editor.state;
        const after = before.apply(separateComposedUndo(before, tr));
        editor.updateState(after);
        lastSelection.current = selectionRange(after);
        if (after.doc !== before.doc) reportChange(after.doc, editor.composing);
      },
    });
    viewsByElement.set(editor.dom, editor);
    setMounted({ view: editor, api });
    return () => {
      editor.destroy();
      releasePictureAddresses(null);
      setMounted(null);
    };
  }, [reportChange, overlays, asyncEdits]);

  const { value, placeholder, noteReferenceLabels } = props;
  const documentKey = props.documentKey ?? 0;

  useEffect(() => {
    if (!view) return;
    view.dispatch(setPlaceholder(view.state.tr, placeholder));
  }, [view, placeholder]);

  useEffect(() => {
    if (!view) return;
    view.dispatch(setNoteReferenceLabels(view.state.tr, noteReferenceLabels));
  }, [view, noteReferenceLabels]);

  useEffect(() => {
    if (!view) return;
    const ticket = ++loadCounter.current;
    const runLabelPass = () =>
      view.dispatch(
        setNoteReferenceLabels(
          view.state.tr,
          propsRef.current.noteReferenceLabels,
        ),
      );
    const newDocument = documentKey !== loadedKey.current;
    // The editor's own change coming back, now or after later edits.
    const echo = unechoed.current.indexOf(value);
    if (echo >= 0) unechoed.current.splice(0, echo + 1);
    if (
      !newDocument &&
      (echo >= 0 || value === storedDocumentHtml(view.state.doc))
    ) {
      pendingLoad.current = null;
      runLabelPass();
      return;
    }
    unechoed.current = [];
    if (newDocument) {
      // Edits still under way belong to the document being replaced.
      loadedKey.current = documentKey;
      asyncEdits.generation += 1;
    }
    pendingLoad.current = ticket;
    const resolvePicture =
      propsRef.current.resolvePicture ?? resolvePastedImage;
    prepareNoteHtmlForDisplay(value, resolvePicture)
      .then((display) => {
        // A newer value is being loaded, or the editor is gone.
        if (ticket !== loadCounter.current || view.isDestroyed) return;
        pendingLoad.current = null;
        // Another note starts with a history of its own, even when its text is the same.
        if (
          newDocument ||
          normalizeNoteHtml(display) !== storedDocumentHtml(view.state.doc)
        ) {
          const state = createEditorState(parseDocumentHtml(display), {
            placeholder: propsRef.current.placeholder,
            noteReferenceLabels: propsRef.current.noteReferenceLabels,
          });
          view.updateState(state);
          releasePictureAddresses(state.doc);
          lastSelection.current = selectionRange(state);
        }
        // Otherwise the document already is the loaded value in stored form (a new
        // note's "" is "<p></p>"): a load reports nothing, so neither does this.
        runLabelPass();
      })
      .catch((error: unknown) => {
        console.error(error);
        if (ticket === loadCounter.current) pendingLoad.current = null;
      });
  }, [view, value, documentKey, reportChange, asyncEdits]);

  useImperativeHandle(
    props.ref,
    (): NoteEditorHandle => ({
      insertNoteReference(noteId, label) {
        if (!view) return;
        const insert = insertNoteReference(
          noteId,
          label,
          lastSelection.current,
        );
        if (!insert(view.state)) return;
        view.focus();
        insert(view.state, view.dispatch);
      },
      insertPlainText(text, range) {
        mounted?.api.insertPlainText(text, range);
      },
      focus() {
        view?.focus();
      },
      async settle(limitMs = SETTLE_LIMIT_MS) {
        await asyncEdits.settle(limitMs);
        if (view && !view.isDestroyed) {
          reportChange(view.state.doc, view.composing);
        }
      },
      focusStart() {
        if (!view) return;
        view.focus();
        const start = Selection.atStart(view.state.doc);
        view.dispatch(view.state.tr.setSelection(start).scrollIntoView());
      },
    }),
    [view, mounted, asyncEdits, reportChange],
  );

  const mount = useCallback(
    (element: HTMLDivElement | null) => {
      if (element && view && view.dom.parentNode !== element) {
        element.appendChild(view.dom);
      }
    },
    [view],
  );

  if (!mounted) {
    return <div className="rich-editor-loading">{EDITOR_LOADING_TEXT}</div>;
  }
  const style = {
    "--editor-font-size": `${props.fontSize}px`,
  } as CSSProperties;
  return (
    <div className="rich-editor-shell">
      <div className="rich-editor" style={style}>
        <div className="rich-editor-content" ref={mount} />
      </div>
      <EditorOverlays api={mounted.api} />
    </div>
  );
}

/** The same component under the name the main page knows it by. */
export const RichTextEditor = NoteEditor;

/** What the view's extensions and overlays reach the editor by. */
function editorApi(
  viewOf: () => EditorView,
  propsRef: { readonly current: NoteEditorProps },
  lastSelection: { readonly current: DocRange },
  overlays: OverlayStore,
  asyncEdits: AsyncEdits,
): EditorApi {
  return {
    get view() {
      return viewOf();
    },
    lastSelection: () => lastSelection.current,
    async editLater<T>(
      work: () => Promise<T>,
      apply: (result: T) => void | Promise<void>,
    ): Promise<void> {
      const generation = asyncEdits.generation;
      const run = (async () => {
        const result = await work();
        if (viewOf().isDestroyed || generation !== asyncEdits.generation) {
          propsRef.current.onError(EDIT_DROPPED_TEXT);
          return;
        }
        await apply(result);
      })();
      asyncEdits.track(run);
      await run;
    },
    insertPlainText(text, range = lastSelection.current) {
      if (normalizePastedText(text) === "") return;
      const view = viewOf();
      view.focus();
      insertPlainText(text, range)(view.state, view.dispatch);
    },
    onError: (message) => propsRef.current.onError(message),
    onClearError: () => propsRef.current.onClearError(),
    onNoteLinkOpen: (noteId) => propsRef.current.onNoteLinkOpen(noteId),
    overlays,
  };
}
