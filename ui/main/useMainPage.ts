// State of the main page: the note list, the editing session and the actions
// its controls call.
import {
  startTransition,
  useCallback,
  useDeferredValue,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
} from "react";
import type { NoteEditorHandle } from "../editor/NoteEditor";
import { onBeforeExit } from "../shell/app";
import {
  createNote,
  deleteNote,
  hideMainWindow,
  listNotes,
  minimizeMainWindow,
  saveNote,
  toggleMaximizeMainWindow,
  type Note,
} from "../shell/commands";
import {
  computeReferenceLabels,
  computeSequenceNumbers,
  failureText,
  isReferenceMessage,
  matchesSearch,
  readSortMode,
  referenceLabel,
  sequenceNumberOf,
  sortNotes,
  writeSortMode,
  type SortMode,
} from "./noteList";
import { cardTitle, contentPlainText } from "./noteText";
import { keyCount } from "../shell/input";
import {
  EXIT_KEY_WAIT_LIMITS,
  KEY_WAIT_LIMITS,
  pageKeyArrivals,
  waitForTypedKeys,
} from "./keyArrivals";
import { EditingSession, isDirtyState } from "./session";
import { readUiSettings, writeUiSettings, type UiSettings } from "./settings";
import { useNotePreview } from "./useNotePreview";
import { usePanels } from "./usePanels";

export const TEXT_LOAD_FAILED = "笔记加载失败。";
export const TEXT_CREATE_FAILED = "新建笔记失败。";
export const TEXT_DELETE_FAILED = "删除笔记失败。";
export const TEXT_REFERENCE_NEEDS_OPEN_NOTE = "请先打开一条笔记，再插入引用。";

function localStorageOrNull(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function logFailure(what: string, error: unknown): void {
  console.error(`${what}:`, error);
}

export function useMainPage() {
  const [uiSettings, setUiSettings] = useState<UiSettings>(() =>
    readUiSettings(localStorageOrNull()),
  );

  const [noteList, setNoteList] = useState<Note[]>([]);
  const [searchText, setSearchTextState] = useState("");
  const deferredSearchText = useDeferredValue(searchText);
  const [sortMode, setSortMode] = useState<SortMode>(() =>
    readSortMode(localStorageOrNull()),
  );
  const [isLoading, setIsLoading] = useState(true);
  const [errorMessage, setErrorMessage] = useState<string | null>(null);

  // Copies that async work reads without waiting for a render. The list's
  // copy is written by whoever changes the list: its state lags behind in a
  // transition, so it must not be copied back from a render.
  const noteListRef = useRef(noteList);
  const searchTextRef = useRef(searchText);
  const sortModeRef = useRef(sortMode);
  const editorRef = useRef<NoteEditorHandle | null>(null);
  useLayoutEffect(() => {
    searchTextRef.current = searchText;
    sortModeRef.current = sortMode;
  });

  const [session] = useState(
    () =>
      new EditingSession({
        saveNote,
        onNoteSaved: (note) => {
          const put = (list: readonly Note[]) => [
            note,
            ...list.filter((n) => n.id !== note.id),
          ];
          noteListRef.current = put(noteListRef.current);
          startTransition(() => setNoteList(put));
        },
        showError: setErrorMessage,
        logFailure,
      }),
  );
  useEffect(() => () => session.dispose(), [session]);
  /**
   * Before the note leaves the editor: every key typed so far has reached it, the
   * edits under way in it have ended and its document as it stands is the working
   * copy. Then the working copy can be saved into the note it belongs to.
   */
  const settleEditor = useCallback(
    async (since: "press" | "now", limits = KEY_WAIT_LIMITS) => {
      await waitForTypedKeys(pageKeyArrivals, keyCount, since, limits);
      await editorRef.current?.settle(limits.totalMs);
    },
    [],
  );

  // Quitting must not drop what was typed in the last two seconds.
  useEffect(
    () =>
      onBeforeExit(async () => {
        // The host gives the page a few seconds at most: the save must fit in them.
        await settleEditor("now", EXIT_KEY_WAIT_LIMITS);
        await session.flush();
      }),
    [session, settleEditor],
  );
  // So must a reload or a destroyed window: the save request leaves within the event.
  useEffect(() => {
    const flush = () => void session.flush();
    window.addEventListener("pagehide", flush);
    return () => window.removeEventListener("pagehide", flush);
  }, [session]);
  const sessionState = useSyncExternalStore(
    session.subscribe,
    session.getState,
  );
  const { selectedNote } = sessionState;

  const noteSequenceNumbers = useMemo(
    () => computeSequenceNumbers(noteList),
    [noteList],
  );
  const referenceLabels = useMemo(
    () => computeReferenceLabels(noteList, noteSequenceNumbers),
    [noteList, noteSequenceNumbers],
  );
  const visibleNotes = useMemo(
    () =>
      sortNotes(
        noteList.filter((note) =>
          matchesSearch(note, deferredSearchText, contentPlainText),
        ),
        sortMode,
      ),
    [noteList, deferredSearchText, sortMode],
  );

  const clearReferenceError = useCallback(() => {
    setErrorMessage((current) =>
      current !== null && isReferenceMessage(current) ? null : current,
    );
  }, []);

  const clearErrorMessage = useCallback(() => setErrorMessage(null), []);

  const { openNotePreview, clearPreviewedNote, forgetDeletedNote } =
    useNotePreview({
      noteList,
      noteListRef,
      noteSequenceNumbers,
      theme: uiSettings.theme,
      setErrorMessage,
      clearReferenceError,
    });

  const selectNote = useCallback(
    (note: Note | null) => {
      session.select(note);
      clearPreviewedNote();
      clearReferenceError();
    },
    [session, clearPreviewedNote, clearReferenceError],
  );

  const firstMatching = useCallback(
    (notes: readonly Note[], mode: SortMode): Note | null =>
      sortNotes(notes, mode).find((note) =>
        matchesSearch(note, searchTextRef.current, contentPlainText),
      ) ?? null,
    [],
  );

  useEffect(() => {
    writeUiSettings(localStorageOrNull(), uiSettings);
  }, [uiSettings]);

  useEffect(() => {
    writeSortMode(localStorageOrNull(), sortMode);
  }, [sortMode]);

  // Asks for the start-at-login state before the first list load starts.
  const panels = usePanels();

  // The whole list, on start and on every change of the sort mode. Only the
  // answer of the latest load is applied.
  useEffect(() => {
    let superseded = false;
    setIsLoading(true);
    setErrorMessage(null);
    listNotes(null).then(
      (notes) => {
        performance.mark("frostpad:first-list");
        if (superseded) return;
        noteListRef.current = notes;
        startTransition(() => setNoteList(notes));
        if (session.selectedNote === null) {
          selectNote(firstMatching(notes, sortMode));
        }
        setIsLoading(false);
      },
      (error: unknown) => {
        if (superseded) return;
        logFailure("Loading the notes failed", error);
        setErrorMessage(failureText(error, TEXT_LOAD_FAILED));
        setIsLoading(false);
      },
    );
    return () => {
      superseded = true;
    };
  }, [sortMode, session, selectNote, firstMatching]);

  const setSearchText = useCallback(
    (text: string) => {
      clearReferenceError();
      searchTextRef.current = text;
      setSearchTextState(text);
    },
    [clearReferenceError],
  );

  const toggleSortMode = useCallback(() => {
    setSortMode((mode) => (mode === "updated" ? "created" : "updated"));
  }, []);

  const editTitle = useCallback(
    (title: string, noteId?: number) => {
      clearReferenceError();
      session.editTitle(title, noteId);
    },
    [session, clearReferenceError],
  );

  const editContent = useCallback(
    (content: string, loadKey?: number) => {
      clearReferenceError();
      session.editContent(content, loadKey);
    },
    [session, clearReferenceError],
  );

  const saveNow = useCallback(() => {
    void session.save(true);
  }, [session]);

  // A failed flush keeps the note open with its unsaved text (the save failure
  // is on the banner already): switching away would lose what was typed.
  const openNote = useCallback(
    async (note: Note) => {
      if (session.selectedNote?.id === note.id) return;
      clearReferenceError();
      await settleEditor("press");
      if (!(await session.flush())) return;
      selectNote(note);
    },
    [session, clearReferenceError, selectNote, settleEditor],
  );

  /** Resolves with the new note once it is selected; null when none was made. */
  const createAndSelectNote = useCallback(async (): Promise<Note | null> => {
    await settleEditor("press");
    if (!(await session.flush())) return null;
    searchTextRef.current = "";
    setSearchTextState("");
    setErrorMessage(null);
    try {
      const note = await createNote();
      const put = (list: readonly Note[]) => [
        note,
        ...list.filter((n) => n.id !== note.id),
      ];
      noteListRef.current = put(noteListRef.current);
      startTransition(() => setNoteList(put));
      selectNote(note);
      return note;
    } catch (error) {
      logFailure("Creating a note failed", error);
      setErrorMessage(failureText(error, TEXT_CREATE_FAILED));
      return null;
    }
  }, [session, selectNote, settleEditor]);

  const deleteNoteWithConfirm = useCallback(
    async (note: Note) => {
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
      await settleEditor("press");
      try {
        await deleteNote(note.id);
      } catch (error) {
        logFailure("Deleting a note failed", error);
        setErrorMessage(failureText(error, TEXT_DELETE_FAILED));
        return;
      }
      const remove = (list: readonly Note[]) =>
        list.filter((n) => n.id !== note.id);
      const remaining = remove(noteListRef.current);
      noteListRef.current = remaining;
      startTransition(() => setNoteList(remove));
      forgetDeletedNote(note.id);
      if (session.selectedNote?.id === note.id) {
        const mode = sortModeRef.current;
        selectNote(
          firstMatching(remaining, mode) ??
            sortNotes(remaining, mode)[0] ??
            null,
        );
      }
    },
    [
      session,
      clearReferenceError,
      firstMatching,
      selectNote,
      forgetDeletedNote,
      settleEditor,
    ],
  );

  const insertReferenceToNote = useCallback(
    (note: Note) => {
      const editor = editorRef.current;
      if (session.selectedNote === null || editor === null) {
        setErrorMessage(TEXT_REFERENCE_NEEDS_OPEN_NOTE);
        return;
      }
      const numbers = computeSequenceNumbers(noteListRef.current);
      editor.insertNoteReference(
        note.id,
        referenceLabel(note, sequenceNumberOf(numbers, note)),
      );
      clearReferenceError();
    },
    [session, clearReferenceError],
  );

  // The window hides even when the flush failed; the text stays in the editor.
  const hideToTray = useCallback(async () => {
    await settleEditor("press");
    await session.flush();
    try {
      await hideMainWindow();
    } catch (error) {
      logFailure("Hiding the window failed", error);
    }
  }, [session, settleEditor]);

  // The window buttons report nothing to the user when their command fails.
  const minimizeWindow = useCallback(() => {
    minimizeMainWindow().catch((error: unknown) =>
      logFailure("Minimizing the window failed", error),
    );
  }, []);

  const toggleMaximizeWindow = useCallback(() => {
    toggleMaximizeMainWindow().catch((error: unknown) =>
      logFailure("Maximizing the window failed", error),
    );
  }, []);

  const selectedSequenceNumber =
    selectedNote === null
      ? null
      : sequenceNumberOf(noteSequenceNumbers, selectedNote);

  return {
    uiSettings,
    setUiSettings,
    noteList,
    selectedNote,
    workingTitle: sessionState.workingTitle,
    workingContent: sessionState.workingContent,
    loadKey: sessionState.loadKey,
    saveStatus: sessionState.saveStatus,
    isDirty: isDirtyState(sessionState),
    searchText,
    deferredSearchText,
    sortMode,
    isLoading,
    errorMessage,
    setErrorMessage,
    clearErrorMessage,
    noteSequenceNumbers,
    referenceLabels,
    visibleNotes,
    selectedSequenceNumber,
    editorRef,
    clearReferenceError,
    selectNote,
    setSearchText,
    toggleSortMode,
    editTitle,
    editContent,
    saveNow,
    openNotePreview,
    openNote,
    createAndSelectNote,
    deleteNoteWithConfirm,
    insertReferenceToNote,
    hideToTray,
    minimizeWindow,
    toggleMaximizeWindow,
    panels,
  };
}

export type MainPageModel = ReturnType<typeof useMainPage>;
