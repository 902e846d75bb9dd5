import type { EditorView } from "prosemirror-view";
import type { DocRange } from "./commands";

/** What the editor component offers the picture, clipboard and link handling built on it. */
export interface EditorApi {
  readonly view: EditorView;
  /** The last selection the editor had, even after the focus moved elsewhere. */
  lastSelection(): DocRange;
  insertPlainText(text: string, range?: DocRange): void;
  onError(message: string): void;
  onClearError(): void;
  onNoteLinkOpen(noteId: number): void;
}

export type EditorDomEvent = "click" | "contextmenu" | "copy" | "cut";

/**
 * Handling that plugs into the editor's content element. The keyboard paste hands over a
 * picture only when the clipboard's text is blank and an extension takes pictures; otherwise
 * the engine's own paste runs.
 */
export interface EditorExtension {
  pastePicture?(api: EditorApi, file: File, range: DocRange): void;
  domEvents?: Partial<
    Record<EditorDomEvent, (api: EditorApi, event: Event) => void>
  >;
}

/** The extensions every editor mounts. */
export const EDITOR_EXTENSIONS: readonly EditorExtension[] = [];
