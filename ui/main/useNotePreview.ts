// The main page's side of the note-preview window: which note is previewed, and
// keeping the window's payload in step with the list and the theme.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  buildPreviewPayload,
  PREVIEW_OPEN_KEY,
  type PreviewTheme,
} from "../preview/previewRules";
import {
  closeNotePreviewWindow,
  listenNotePreviewCloseRequest,
  showNotePreviewWindow,
} from "../preview/previewWindow";
import type { Note } from "../shell/commands";

export const TEXT_REFERENCED_NOTE_MISSING = "引用的笔记不存在，可能已被删除。";

export interface NotePreviewOptions {
  /** The list as rendered. */
  notes: readonly Note[];
  /** The list as the latest change left it, ahead of a deferred render. */
  latest: { readonly notes: readonly Note[] };
  noteSequenceNumbers: ReadonlyMap<number, number>;
  theme: PreviewTheme;
  setErrorMessage: (message: string) => void;
  clearReferenceError: () => void;
}

function logClosingFailure(error: unknown): void {
  console.error("Closing the note preview failed:", error);
}

export function useNotePreview({
  notes,
  latest,
  noteSequenceNumbers,
  theme,
  setErrorMessage,
  clearReferenceError,
}: NotePreviewOptions) {
  const [previewNoteId, setPreviewNoteId] = useState<number | null>(null);
  const previewNoteIdRef = useRef<number | null>(null);
  const lastPreviewJson = useRef<string | null>(null);

  const forgetPreview = useCallback(() => {
    previewNoteIdRef.current = null;
    lastPreviewJson.current = null;
    setPreviewNoteId(null);
  }, []);

  // Either side may close the preview; both reset the page's state.
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key !== PREVIEW_OPEN_KEY || event.newValue !== "0") return;
      forgetPreview();
      clearReferenceError();
    };
    window.addEventListener("storage", onStorage);
    let stopped = false;
    let unlisten: (() => void) | null = null;
    listenNotePreviewCloseRequest(() => {
      forgetPreview();
      clearReferenceError();
      closeNotePreviewWindow().catch(logClosingFailure);
    }).then(
      (stop) => {
        if (stopped) stop();
        else unlisten = stop;
      },
      (error: unknown) =>
        console.error("Listening for preview close requests failed:", error),
    );
    return () => {
      stopped = true;
      window.removeEventListener("storage", onStorage);
      unlisten?.();
    };
  }, [forgetPreview, clearReferenceError]);

  useEffect(() => {
    const note =
      previewNoteId === null
        ? undefined
        : notes.find((n) => n.id === previewNoteId);
    if (note === undefined) {
      lastPreviewJson.current = null;
      closeNotePreviewWindow().catch(logClosingFailure);
      return;
    }
    const payload = buildPreviewPayload(
      note,
      noteSequenceNumbers.get(note.id),
      theme,
    );
    const json = JSON.stringify(payload);
    if (json === lastPreviewJson.current) return;
    lastPreviewJson.current = json;
    clearReferenceError();
    showNotePreviewWindow(payload).catch((error: unknown) => {
      console.error("Showing the note preview failed:", error);
      // The next change tries again.
      if (lastPreviewJson.current === json) lastPreviewJson.current = null;
    });
  }, [notes, noteSequenceNumbers, previewNoteId, theme, clearReferenceError]);

  /** The editor's `onNoteLinkOpen`. */
  const openNotePreview = useCallback(
    (noteId: number) => {
      if (!latest.notes.some((note) => note.id === noteId)) {
        setErrorMessage(TEXT_REFERENCED_NOTE_MISSING);
        forgetPreview();
        closeNotePreviewWindow().catch(logClosingFailure);
        return;
      }
      previewNoteIdRef.current = noteId;
      setPreviewNoteId(noteId);
      clearReferenceError();
    },
    [latest, setErrorMessage, forgetPreview, clearReferenceError],
  );

  /** Selecting or creating another note ends the preview. */
  const clearPreviewedNote = useCallback(() => {
    previewNoteIdRef.current = null;
    setPreviewNoteId(null);
  }, []);

  /** The preview closes at once, whichever note it shows. */
  const closePreview = useCallback(() => {
    if (previewNoteIdRef.current === null) return;
    clearPreviewedNote();
    closeNotePreviewWindow().catch(logClosingFailure);
  }, [clearPreviewedNote]);

  /** A deleted note's preview closes at once. */
  const forgetDeletedNote = useCallback(
    (noteId: number) => {
      if (previewNoteIdRef.current === noteId) closePreview();
    },
    [closePreview],
  );

  return {
    previewNoteId,
    openNotePreview,
    clearPreviewedNote,
    forgetDeletedNote,
    closePreview,
  };
}
