// State of the main page's list side and the actions its controls call.
import {
  startTransition,
  useCallback,
  useDeferredValue,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from "react";
import {
  createNote,
  deleteNote,
  hideMainWindow,
  listNotes,
  minimizeMainWindow,
  restoreDefaultWindow as restoreDefaultWindowCommand,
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

export type Theme = "light" | "dark";

export interface UiSettings {
  theme: Theme;
  fontSize: 14 | 16 | 18;
}

/** What the page needs of the mounted note editor. */
export interface NoteEditorHandle {
  insertNoteReference(noteId: number, label: string): void;
}

export const TEXT_LOAD_FAILED = "笔记加载失败。";
export const TEXT_CREATE_FAILED = "新建笔记失败。";
export const TEXT_DELETE_FAILED = "删除笔记失败。";
export const TEXT_RESTORE_FAILED = "恢复默认窗口失败。";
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
  // Reading and choosing these comes with the settings panel.
  const [uiSettings] = useState<UiSettings>({ theme: "light", fontSize: 16 });

  const [noteList, setNoteList] = useState<Note[]>([]);
  const [selectedNote, setSelectedNote] = useState<Note | null>(null);
  const [searchText, setSearchTextState] = useState("");
  const deferredSearchText = useDeferredValue(searchText);
  const [sortMode, setSortMode] = useState<SortMode>(() =>
    readSortMode(localStorageOrNull()),
  );
  const [isLoading, setIsLoading] = useState(true);
  const [errorMessage, setErrorMessage] = useState<string | null>(null);
  const [settingsError, setSettingsError] = useState<string | null>(null);

  // Copies that async work reads without waiting for a render.
  const noteListRef = useRef(noteList);
  const selectedNoteRef = useRef(selectedNote);
  const searchTextRef = useRef(searchText);
  const sortModeRef = useRef(sortMode);
  const editorRef = useRef<NoteEditorHandle | null>(null);
  useLayoutEffect(() => {
    noteListRef.current = noteList;
    selectedNoteRef.current = selectedNote;
    searchTextRef.current = searchText;
    sortModeRef.current = sortMode;
  });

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

  const selectNote = useCallback(
    (note: Note | null) => {
      selectedNoteRef.current = note;
      setSelectedNote(note);
      clearReferenceError();
    },
    [clearReferenceError],
  );

  const firstMatching = useCallback(
    (notes: readonly Note[], mode: SortMode): Note | null =>
      sortNotes(notes, mode).find((note) =>
        matchesSearch(note, searchTextRef.current, contentPlainText),
      ) ?? null,
    [],
  );

  useEffect(() => {
    writeSortMode(localStorageOrNull(), sortMode);
  }, [sortMode]);

  // The whole list, on start and on every change of the sort mode. Only the
  // answer of the latest load is applied.
  useEffect(() => {
    let superseded = false;
    setIsLoading(true);
    setErrorMessage(null);
    listNotes(null).then(
      (notes) => {
        if (superseded) return;
        noteListRef.current = notes;
        startTransition(() => setNoteList(notes));
        if (selectedNoteRef.current === null) {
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
  }, [sortMode, selectNote, firstMatching]);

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

  const openNote = useCallback(
    (note: Note) => {
      if (selectedNoteRef.current?.id === note.id) return;
      clearReferenceError();
      selectNote(note);
    },
    [clearReferenceError, selectNote],
  );

  const createAndSelectNote = useCallback(async () => {
    searchTextRef.current = "";
    setSearchTextState("");
    setErrorMessage(null);
    try {
      const note = await createNote();
      const next = [
        note,
        ...noteListRef.current.filter((n) => n.id !== note.id),
      ];
      noteListRef.current = next;
      startTransition(() =>
        setNoteList((list) => [note, ...list.filter((n) => n.id !== note.id)]),
      );
      selectNote(note);
    } catch (error) {
      logFailure("Creating a note failed", error);
      setErrorMessage(failureText(error, TEXT_CREATE_FAILED));
    }
  }, [selectNote]);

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
      try {
        await deleteNote(note.id);
      } catch (error) {
        logFailure("Deleting a note failed", error);
        setErrorMessage(failureText(error, TEXT_DELETE_FAILED));
        return;
      }
      const remaining = noteListRef.current.filter((n) => n.id !== note.id);
      noteListRef.current = remaining;
      startTransition(() =>
        setNoteList((list) => list.filter((n) => n.id !== note.id)),
      );
      if (selectedNoteRef.current?.id === note.id) {
        const ordered = sortNotes(remaining, sortModeRef.current);
        selectNote(
          firstMatching(remaining, sortModeRef.current) ?? ordered[0] ?? null,
        );
      }
    },
    [clearReferenceError, firstMatching, selectNote],
  );

  const insertReferenceToNote = useCallback(
    (note: Note) => {
      const editor = editorRef.current;
      if (selectedNoteRef.current === null || editor === null) {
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
    [clearReferenceError],
  );

  // The window buttons report nothing to the user when their command fails.
  const hideToTray = useCallback(() => {
    hideMainWindow().catch((error: unknown) =>
      logFailure("Hiding the window failed", error),
    );
  }, []);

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

  const restoreDefaultWindow = useCallback(async () => {
    setSettingsError(null);
    try {
      await restoreDefaultWindowCommand();
    } catch (error) {
      logFailure("Restoring the default window failed", error);
      setSettingsError(failureText(error, TEXT_RESTORE_FAILED));
    }
  }, []);

  const selectedSequenceNumber =
    selectedNote === null
      ? null
      : sequenceNumberOf(noteSequenceNumbers, selectedNote);

  return {
    uiSettings,
    noteList,
    selectedNote,
    searchText,
    deferredSearchText,
    sortMode,
    isLoading,
    errorMessage,
    settingsError,
    noteSequenceNumbers,
    referenceLabels,
    visibleNotes,
    selectedSequenceNumber,
    editorRef,
    clearReferenceError,
    selectNote,
    setSearchText,
    toggleSortMode,
    openNote,
    createAndSelectNote,
    deleteNoteWithConfirm,
    insertReferenceToNote,
    hideToTray,
    minimizeWindow,
    toggleMaximizeWindow,
    restoreDefaultWindow,
  };
}

export type MainPageModel = ReturnType<typeof useMainPage>;
