// The main page's state, by concern: the error banner, the note list and its
// view, the editing session, and the actions the page's controls call on them.
import {
  useCallback,
  useDeferredValue,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from "react";
import type { NoteEditorHandle } from "../editor/NoteEditor";
import type { PreviewTheme } from "../preview/previewRules";
import { onBeforeExit } from "../shell/app";
import {
  listNotes,
  saveNote,
  saveRecovery,
  type Note,
} from "../shell/commands";
import { keysAnswered } from "../shell/input";
import { COMPOSITION_END_MS, pageCompositions } from "./composition";
import { earlyNotes, takeEarlyList } from "./earlyList";
import { logFailure } from "./failure";
import {
  EXIT_KEY_WAIT_LIMITS,
  KEY_WAIT_LIMITS,
  pageKeyArrivals,
  waitForTypedKeys,
  type SettleEditor,
} from "./keyArrivals";
import {
  computeReferenceLabels,
  computeSequenceNumbers,
  prepareSearchTexts,
  sortedNotes,
  type SortMode,
} from "./noteList";
import { NoteListStore, shownNotes } from "./noteListStore";
import { contentPlainText } from "./noteText";
import { EditingSession } from "./session";
import { readUiSettings, writeUiSettings, type UiSettings } from "./settings";
import { useErrorBanner, type ErrorBanner } from "./useErrorBanner";
import { useNoteActions, useWindowActions } from "./useNoteActions";
import { useNotePreview } from "./useNotePreview";
import { useStore } from "../state/useStore";

function localStorageOrNull(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** The theme and font size, kept for the next start. */
export function useUiSettings() {
  const [uiSettings, setUiSettings] = useState<UiSettings>(() =>
    readUiSettings(localStorageOrNull()),
  );
  useEffect(() => {
    writeUiSettings(localStorageOrNull(), uiSettings);
  }, [uiSettings]);
  return [uiSettings, setUiSettings] as const;
}

/**
 * What the page shows of the list. The notes come deferred, as a transition
 * would apply them: a change of a long list renders in the background while
 * typing goes on. A search key is answered in the same frame: the search
 * compares prepared texts (and makes them in slices when they are not), so it
 * never holds a key up, and deferring it would only cost a frame.
 */
export function useNoteListView(list: NoteListStore) {
  const latestNotes = useStore(list, (s) => s.notes);
  const notes = useDeferredValue(latestNotes);
  const searchText = useStore(list, (s) => s.searchText);
  const sortMode = useStore(list, (s) => s.sortMode);
  const isLoading = useStore(list, (s) => s.isLoading);
  // A note's number is its place among all notes by creation: never counted in a first
  // part, where it would show one number and then another. While the whole list renders
  // in the background, its numbers are counted from it already (the selected note's pill
  // shows at once); until it is in, cards fall back to their ids.
  const isFirstPart = list.isFirstPart(notes);
  const numbered = isFirstPart ? latestNotes : notes;
  const sequenceNumbers = useMemo(
    () =>
      list.isFirstPart(numbered)
        ? new Map<number, number>()
        : computeSequenceNumbers(numbered),
    [list, numbered],
  );
  const referenceLabels = useMemo(
    () => computeReferenceLabels(notes, sequenceNumbers),
    [notes, sequenceNumbers],
  );
  const shown = useShownNotes(notes, searchText, sortMode);
  return {
    notes,
    sequenceNumbers,
    referenceLabels,
    visibleNotes: shown.notes,
    searchText,
    /** The search the shown cards and count answer. */
    shownSearchText: shown.searchText,
    /** Only the first part of the list is shown yet: it cannot be counted. */
    isFirstPart,
    sortMode,
    isLoading,
  };
}

export type NoteListView = ReturnType<typeof useNoteListView>;

// Search texts made within a render (however long the first hundred take, so a
// short list is searched at once), and then per slice between frames (a key
// waits one slice at most; the timers' clamping leaves a few ms between slices).
const SEARCH_TEXTS_IN_RENDER = 100;
const SEARCH_TEXTS_IN_RENDER_MS = 4;
const SEARCH_TEXTS_SLICE_MS = 12;

function withinMs(ms: number, atLeast = 0): (made: number) => boolean {
  const end = performance.now() + ms;
  return (made) => made < atLeast || performance.now() < end;
}

interface ShownNotes {
  notes: readonly Note[];
  searchText: string;
}

/**
 * The cards a search shows. A search compares each note's prepared lower-case
 * text; the first one over a long list has to make those texts first (a parse
 * of each body), which goes on in slices between frames so typing never waits.
 * Meanwhile the list and its count stay those of the search before.
 */
function useShownNotes(
  notes: readonly Note[],
  searchText: string,
  sortMode: SortMode,
): ShownNotes {
  const [, setPrepared] = useState(0);
  const sorted = sortedNotes(notes, sortMode);
  const ready =
    searchText.trim() === "" ||
    prepareSearchTexts(
      sorted,
      contentPlainText,
      withinMs(SEARCH_TEXTS_IN_RENDER_MS, SEARCH_TEXTS_IN_RENDER),
    );
  const current = useMemo(
    () =>
      ready
        ? { notes: shownNotes(notes, searchText, sortMode), searchText }
        : null,
    [ready, notes, searchText, sortMode],
  );
  const last = useRef<ShownNotes | null>(null);
  useLayoutEffect(() => {
    if (current !== null) last.current = current;
  }, [current]);
  useEffect(() => {
    if (ready) return;
    let timer = setTimeout(function slice() {
      if (
        prepareSearchTexts(
          sorted,
          contentPlainText,
          withinMs(SEARCH_TEXTS_SLICE_MS),
        )
      ) {
        setPrepared((n) => n + 1);
      } else {
        timer = setTimeout(slice, 0);
      }
    }, 0);
    return () => clearTimeout(timer);
  }, [ready, sorted]);
  // Until this search is ready, the last one shown stays.
  return current ?? last.current ?? { notes: sorted, searchText: "" };
}

/**
 * A working copy the store would not take, kept by the host in a recovery file that
 * the next start puts back into its note.
 */
async function keepForNextStart(session: EditingSession): Promise<void> {
  const { selectedNote, workingTitle, workingContent } = session.getState();
  if (selectedNote === null || !session.isDirty()) return;
  try {
    await saveRecovery(selectedNote.id, workingTitle, workingContent);
  } catch (error) {
    logFailure("Keeping the unsaved note for the next start failed", error);
  }
}

/**
 * The editing session and the editor showing it. The session saves into the
 * list, and quitting, a reload or a destroyed window does not drop what was typed
 * in the last two seconds.
 */
function useEditingSession(
  list: NoteListStore,
  { showLasting: showError, clearText: clearError }: ErrorBanner,
) {
  const [session] = useState(
    () =>
      new EditingSession({
        saveNote,
        onNoteSaved: (note) => list.put(note),
        showError,
        clearError,
        logFailure,
      }),
  );
  useEffect(() => () => session.dispose(), [session]);
  const editorRef = useRef<NoteEditorHandle | null>(null);
  /**
   * Before the note leaves the editor: every key typed so far has reached it (and the
   * input method has answered them), the edits under way in it have ended and its
   * document as it stands is the working copy. Then the working copy can be saved into
   * the note it belongs to. Where the note goes away (`leaving`), a composition still
   * open ends in it first, so what the input method does with it lands in this note.
   */
  const settleEditor = useCallback<SettleEditor>(
    async (since, { limits = KEY_WAIT_LIMITS, leaving = false } = {}) => {
      await waitForTypedKeys(pageKeyArrivals, keysAnswered, since, limits);
      if (leaving) await pageCompositions.end(COMPOSITION_END_MS);
      await editorRef.current?.settle(limits.totalMs);
    },
    [],
  );
  useEffect(
    () =>
      onBeforeExit(async () => {
        // The host gives the page a few seconds at most: the save must fit in them.
        await settleEditor("now", { limits: EXIT_KEY_WAIT_LIMITS });
        if (await session.flush()) return true;
        await keepForNextStart(session);
        return false;
      }),
    [session, settleEditor],
  );
  // The save request of a reload or a destroyed window leaves within the event.
  useEffect(() => {
    const flush = () => void session.flush();
    window.addEventListener("pagehide", flush);
    return () => window.removeEventListener("pagehide", flush);
  }, [session]);
  return { session, editorRef, settleEditor };
}

/** The page's stores and the actions on them. */
export function useMainPage(theme: PreviewTheme) {
  const banner = useErrorBanner();
  const { show: showError, clearReferenceError } = banner;
  const [list] = useState(
    () =>
      new NoteListStore(
        {
          listNotes: (onFirstPart) =>
            (takeEarlyList(onFirstPart) ?? listNotes(null, onFirstPart)).then(
              (notes) => {
                performance.mark("frostpad:first-list");
                return notes;
              },
            ),
          showError,
          logFailure,
        },
        localStorageOrNull(),
        earlyNotes(),
      ),
  );
  useEffect(() => () => list.dispose(), [list]);
  const view = useNoteListView(list);
  const { session, editorRef, settleEditor } = useEditingSession(list, banner);
  const selectedNoteId = useStore(session, (s) => s.selectedNote?.id ?? null);

  const {
    openNotePreview,
    clearPreviewedNote,
    forgetDeletedNote,
    closePreview,
  } = useNotePreview({
    notes: view.notes,
    latest: list,
    noteSequenceNumbers: view.sequenceNumbers,
    theme,
    setErrorMessage: showError,
    clearReferenceError,
  });

  const actions = useNoteActions({
    list,
    session,
    editorRef,
    settleEditor,
    banner,
    clearPreviewedNote,
    forgetDeletedNote,
  });
  const windowActions = useWindowActions(session, settleEditor);

  return {
    list,
    session,
    selectedNoteId,
    view,
    banner,
    editorRef,
    actions,
    windowActions,
    openNotePreview,
    closePreview,
    settleEditor,
  };
}

export type MainPageModel = ReturnType<typeof useMainPage>;

/**
 * The whole list, on start and on every change of the sort mode; a load with
 * nothing selected selects the first note shown. Called after the panels' hook:
 * the start-at-login state is asked for before the first list load starts.
 */
export function useNoteListLoading({
  list,
  session,
  view: { sortMode },
  banner: { clear: clearError },
  actions: { selectNote },
}: MainPageModel) {
  useEffect(() => {
    void sortMode;
    clearError();
    void list.load().then((notes) => {
      if (notes !== null && session.selectedNote === null) {
        selectNote(list.firstShown());
      }
    });
  }, [list, session, sortMode, selectNote, clearError]);
}
