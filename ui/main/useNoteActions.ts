// What the main page's controls do: the cards, the search field, the editor's
// fields, the note buttons and the title bar's window buttons.
import { useMemo, type RefObject } from "react";
import type { NoteEditorHandle } from "../editor/NoteEditor";
import {
  createNote,
  deleteNote,
  hideMainWindow,
  minimizeMainWindow,
  toggleMaximizeMainWindow,
  type Note,
} from "../shell/commands";
import { failureText, logFailure } from "./failure";
import {
  computeSequenceNumbers,
  referenceLabel,
  sequenceNumberOf,
} from "./noteList";
import type { NoteListStore } from "./noteListStore";
import { cardTitle } from "./noteText";
import type { EditingSession } from "./session";
import type { SettleEditor } from "./keyArrivals";
import type { ErrorBanner } from "./useErrorBanner";

export const TEXT_CREATE_FAILED = "新建笔记失败。";
export const TEXT_DELETE_FAILED = "删除笔记失败。";
export const TEXT_REFERENCE_NEEDS_OPEN_NOTE = "请先打开一条笔记，再插入引用。";

interface NoteActionsDeps {
  list: NoteListStore;
  session: EditingSession;
  editorRef: RefObject<NoteEditorHandle | null>;
  settleEditor: SettleEditor;
  banner: ErrorBanner;
  clearPreviewedNote: () => void;
  forgetDeletedNote: (noteId: number) => void;
}

/**
 * What the cards, the search field, the editor's fields and the buttons do. The
 * same functions for the page's lifetime: everything they use is.
 */
export function useNoteActions({
  list,
  session,
  editorRef,
  settleEditor,
  banner: { show: showError, clear: clearError, clearReferenceError },
  clearPreviewedNote,
  forgetDeletedNote,
}: NoteActionsDeps) {
  return useMemo(() => {
    const selectNote = (note: Note | null) => {
      session.select(note);
      clearPreviewedNote();
      clearReferenceError();
    };

    return {
      selectNote,

      setSearchText(text: string) {
        clearReferenceError();
        list.setSearchText(text);
      },

      prepareSearch: () => list.prepareSearch(),

      toggleSortMode: () => list.toggleSortMode(),

      editTitle(title: string, noteId?: number) {
        clearReferenceError();
        session.editTitle(title, noteId);
      },

      editContent(content: string, loadKey?: number) {
        clearReferenceError();
        session.editContent(content, loadKey);
      },

      saveNow() {
        void session.save(true);
      },

      // A failed flush keeps the note open with its unsaved text (the save failure
      // is on the banner already): switching away would lose what was typed.
      async openNote(note: Note) {
        if (session.selectedNote?.id === note.id) return;
        clearReferenceError();
        await settleEditor("press", { leaving: true });
        if (!(await session.flush())) return;
        selectNote(note);
      },

      /** Resolves with the new note once it is selected; null when none was made. */
      async createAndSelectNote(): Promise<Note | null> {
        await settleEditor("press", { leaving: true });
        if (!(await session.flush())) return null;
        list.setSearchText("");
        clearError();
        try {
          const note = await createNote();
          list.put(note);
          selectNote(note);
          return note;
        } catch (error) {
          logFailure("Creating a note failed", error);
          showError(failureText(error, TEXT_CREATE_FAILED));
          return null;
        }
      },

      async deleteNoteWithConfirm(note: Note) {
        let confirmed: boolean;
        try {
          confirmed = window.confirm(
            `确定删除“${cardTitle(note)}”吗？此操作不可撤销。`,
          );
        } catch (error) {
          logFailure("The confirmation box could not be shown", error);
          return;
        }
        if (!confirmed) return;
        clearReferenceError();
        // Keys typed before the click stay in the note they were typed in, even when
        // that note is the one going.
        await settleEditor("press", {
          leaving: session.selectedNote?.id === note.id,
        });
        try {
          await deleteNote(note.id);
        } catch (error) {
          logFailure("Deleting a note failed", error);
          showError(failureText(error, TEXT_DELETE_FAILED));
          return;
        }
        list.remove(note.id);
        forgetDeletedNote(note.id);
        if (session.selectedNote?.id === note.id) {
          selectNote(list.firstShown() ?? list.first());
        }
      },

      insertReferenceToNote(note: Note) {
        const editor = editorRef.current;
        if (session.selectedNote === null || editor === null) {
          showError(TEXT_REFERENCE_NEEDS_OPEN_NOTE);
          return;
        }
        const numbers = computeSequenceNumbers(list.notes);
        editor.insertNoteReference(
          note.id,
          referenceLabel(note, sequenceNumberOf(numbers, note)),
        );
        clearReferenceError();
      },
    };
  }, [
    list,
    session,
    editorRef,
    settleEditor,
    showError,
    clearError,
    clearReferenceError,
    clearPreviewedNote,
    forgetDeletedNote,
  ]);
}

export type NoteActions = ReturnType<typeof useNoteActions>;

/** The title bar's window buttons. */
export function useWindowActions(
  session: EditingSession,
  settleEditor: SettleEditor,
) {
  return useMemo(
    () => ({
      // The window hides even when the flush failed; the text stays in the editor.
      async hideToTray() {
        await settleEditor("press");
        await session.flush();
        try {
          await hideMainWindow();
        } catch (error) {
          logFailure("Hiding the window failed", error);
        }
      },
      // The window buttons report nothing to the user when their command fails.
      minimize() {
        minimizeMainWindow().catch((error: unknown) =>
          logFailure("Minimizing the window failed", error),
        );
      },
      toggleMaximize() {
        toggleMaximizeMainWindow().catch((error: unknown) =>
          logFailure("Maximizing the window failed", error),
        );
      },
    }),
    [session, settleEditor],
  );
}
