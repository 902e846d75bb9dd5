import type { EditorView } from "prosemirror-view";
import type { DocRange } from "./commands";
import { linkExtension } from "./links";
import type { OverlayStore } from "./overlays";
import { pictureExtension } from "./pictures";

/** What the editor component offers the picture, clipboard and link handling built on it. */
export interface EditorApi {
  readonly view: EditorView;
  /** The last selection the editor had, even after the focus moved elsewhere. */
  lastSelection(): DocRange;
  insertPlainText(text: string, range?: DocRange): void;
  /**
   * Runs `work` (a wait on the host, the clipboard or the user), then `apply` with its
   * result, if the document it started in is still the one open; otherwise nothing
   * changes and the user is told. Taking the note away waits for such edits.
   */
  editLater<T>(
    work: () => Promise<T>,
    apply: (result: T) => void | Promise<void>,
  ): Promise<void>;
  onError(message: string): void;
  onClearError(): void;
  onNoteLinkOpen(noteId: number): void;
  /** The editor's context menu and picture viewer. */
  readonly overlays: OverlayStore;
}

export type EditorDomEvent = "click" | "contextmenu" | "copy" | "cut";

/**
 * Handling that plugs into the editor's content element. The keyboard paste hands over a
 * picture only when the clipboard's text is blank and an extension takes pictures; otherwise
 * the engine's own paste runs.
 */
export interface EditorExtension {
  pastePicture?(api: EditorApi, file: File, range: DocRange): void;
  /** A paste event that carried no data: read the clipboard itself, text first. */
  pasteFromClipboard?(api: EditorApi, range: DocRange): void;
  domEvents?: Partial<
    Record<EditorDomEvent, (api: EditorApi, event: Event) => void>
  >;
  /** Run in the capturing phase, before the engine's own handling of the event. */
  captureEvents?: Partial<
    Record<EditorDomEvent, (api: EditorApi, event: Event) => void>
  >;
}

/** The extensions every editor mounts; pictures take their clicks before links. */
export const EDITOR_EXTENSIONS: readonly EditorExtension[] = [
  pictureExtension,
  linkExtension,
];
