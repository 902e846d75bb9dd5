// The note list of the main page: every note as the host last answered or the
// page last changed it, and the search text and sort mode that pick and order
// the shown cards. No React here: the page subscribes to it, and work spanning
// several host answers reads the latest list from it without waiting for a render.
import type { Note } from "../shell/commands";
import { failureText } from "./failure";
import {
  filterBySearch,
  prepareSearchTexts,
  readSortMode,
  sortedNotes,
  writeSortMode,
  type SortMode,
} from "./noteList";
import { contentPlainText } from "./noteText";
import { Store } from "../state/store";

export const TEXT_LOAD_FAILED = "笔记加载失败。";

export interface NoteListState {
  /** Every note, newest change first as far as the page changed them. */
  notes: readonly Note[];
  searchText: string;
  sortMode: SortMode;
  isLoading: boolean;
}

export interface NoteListHost {
  /** Every note; a long list may reach `onFirstPart` in part first. */
  listNotes(onFirstPart?: (first: Note[]) => void): Promise<Note[]>;
  showError(text: string): void;
  logFailure(what: string, error: unknown): void;
}

/**
 * The cards shown: the notes the search matches, in the sort mode's order.
 * Filtering the list's sorted order gives the order of sorting the matches.
 */
export function shownNotes(
  notes: readonly Note[],
  searchText: string,
  sortMode: SortMode,
): readonly Note[] {
  return filterBySearch(
    sortedNotes(notes, sortMode),
    searchText,
    contentPlainText,
  );
}

// How long one slice of making search texts ahead of a search may hold the page.
const PREPARE_SLICE_MS = 12;

export interface EarlyNotes {
  notes: readonly Note[];
  /** The whole list, not only its first part. */
  complete: boolean;
}

export class NoteListStore extends Store<NoteListState> {
  // Counts the loads started; an answer to any but the latest is dropped.
  private loads = 0;
  private preparing: ReturnType<typeof setTimeout> | null = null;
  // The lists that are only the first part of the host's: a note's place among all
  // notes (its sequence number) cannot be told from them.
  private readonly partLists = new WeakSet<readonly Note[]>();

  /**
   * `early`: notes the host has answered already, to show from the first render (still
   * loading): the whole list, or its first part, which is the top of the list only in
   * update order.
   */
  constructor(
    private readonly host: NoteListHost,
    private readonly storage: Storage | null,
    early: EarlyNotes | null = null,
  ) {
    const sortMode = readSortMode(storage);
    super({
      notes:
        early !== null && (early.complete || sortMode === "updated")
          ? early.notes
          : [],
      searchText: "",
      sortMode,
      isLoading: true,
    });
    if (early !== null && !early.complete) this.partLists.add(early.notes);
  }

  /** Whether `notes` is only the first part of a list still loading. */
  isFirstPart(notes: readonly Note[]): boolean {
    return this.partLists.has(notes);
  }

  get notes(): readonly Note[] {
    return this.state.notes;
  }

  /**
   * Replaces the list with the host's. Resolves with the notes applied, or null
   * when the load failed (the failure is shown) or a later one superseded it.
   */
  async load(): Promise<readonly Note[] | null> {
    const load = ++this.loads;
    if (!this.state.isLoading) this.update({ isLoading: true });
    let notes: Note[];
    try {
      // The host lists newest change first: in that order the first part is the top of
      // the list, shown (still loading) until the rest is in.
      notes = await this.host.listNotes((first) => {
        if (load === this.loads && this.state.sortMode === "updated") {
          this.partLists.add(first);
          this.update({ notes: first });
        }
      });
    } catch (error) {
      if (load !== this.loads) return null;
      this.host.logFailure("Loading the notes failed", error);
      this.host.showError(failureText(error, TEXT_LOAD_FAILED));
      this.update({ isLoading: false });
      return null;
    }
    if (load !== this.loads) return null;
    this.update({ notes, isLoading: false });
    return notes;
  }

  /** A note the host stored (created or saved) goes first, in place of its old copy. */
  put(note: Note): void {
    this.update({
      notes: [note, ...this.state.notes.filter((n) => n.id !== note.id)],
    });
  }

  remove(noteId: number): void {
    this.update({ notes: this.state.notes.filter((n) => n.id !== noteId) });
  }

  setSearchText(searchText: string): void {
    this.update({ searchText });
  }

  /** Switches between update and creation order; the choice is kept for the next start. */
  toggleSortMode(): void {
    const sortMode = this.state.sortMode === "updated" ? "created" : "updated";
    writeSortMode(this.storage, sortMode);
    this.update({ sortMode });
  }

  /**
   * Makes the search texts of the list between frames, so that the first search
   * key finds them ready instead of waiting while a long list's bodies are read.
   * The page starts it when the search field takes the focus.
   */
  prepareSearch(): void {
    if (this.preparing !== null) return;
    const slice = () => {
      const end = performance.now() + PREPARE_SLICE_MS;
      const done = prepareSearchTexts(
        sortedNotes(this.state.notes, this.state.sortMode),
        contentPlainText,
        () => performance.now() < end,
      );
      this.preparing = done ? null : setTimeout(slice, 0);
    };
    this.preparing = setTimeout(slice, 0);
  }

  /** The first card the current search and order show, if any. */
  firstShown(): Note | null {
    const { notes, searchText, sortMode } = this.state;
    return shownNotes(notes, searchText, sortMode)[0] ?? null;
  }

  /** The first note in the current order, whether the search shows it or not. */
  first(): Note | null {
    return sortedNotes(this.state.notes, this.state.sortMode)[0] ?? null;
  }

  dispose(): void {
    this.loads++;
    if (this.preparing !== null) clearTimeout(this.preparing);
    this.preparing = null;
    this.unsubscribeAll();
  }
}
