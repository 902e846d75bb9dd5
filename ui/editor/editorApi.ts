import type { EditorView } from "prosemirror-view";
import type { DocRange } from "./commands";
import type { OverlayStore } from "./overlays";

/** What the editor component offers the picture, clipboard, menu and link handling built on it. */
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
