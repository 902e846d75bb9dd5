// The editing session: one note's working copy, what is known to be stored for
// it, and the saving. No React here: the page subscribes to it, and the fields
// double as the immediate copies that work spanning several host answers reads.
import { bodyCharacterCount } from "../editor/content";
import { trimWhitespace } from "../editor/whitespace";
import { HostFailure } from "../shell/bridge";
import type { Note } from "../shell/commands";
import { nextSaveDelay, saveFailureText } from "./autosaveRules";
import { Store } from "../state/store";

export type SaveStatus = "idle" | "saving" | "saved" | "error";

export interface SavedSnapshot {
  id: number;
  title: string;
  content: string;
}

export interface SessionState {
  selectedNote: Note | null;
  workingTitle: string;
  workingContent: string;
  savedSnapshot: SavedSnapshot | null;
  saveStatus: SaveStatus;
  saveSequence: number;
  /** Counts the loads of a note into the editor: each selection is a new document. */
  loadKey: number;
}

export interface SessionHost {
  saveNote(id: number, title: string, content: string): Promise<Note>;
  /** An applied save: the list puts the stored note first. */
  onNoteSaved(note: Note): void;
  showError(text: string): void;
  /** Takes the banner down if it still shows `text`. */
  clearError?(text: string): void;
  logFailure(what: string, error: unknown): void;
}

/** The banner's text for a failed save: a script error's own, else why, when the host said. */
export function saveFailureMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error instanceof HostFailure) {
    return saveFailureText(error.kind, error.message);
  }
  return saveFailureText(null);
}

/** Dirty: the working copy of the selected note differs from what is stored. */
export function isDirtyState(state: SessionState): boolean {
  const { selectedNote, savedSnapshot } = state;
  return (
    selectedNote !== null &&
    savedSnapshot !== null &&
    savedSnapshot.id === selectedNote.id &&
    (state.workingTitle !== savedSnapshot.title ||
      state.workingContent !== savedSnapshot.content)
  );
}

export interface SavePill {
  text: string;
  tone: "warm" | "danger" | "good";
}

export function savePill(status: SaveStatus, dirty: boolean): SavePill {
  if (status === "saving") return { text: "正在保存", tone: "warm" };
  if (status === "error") return { text: "保存失败", tone: "danger" };
  return { text: dirty ? "等待保存" : "已保存", tone: "good" };
}

/**
 * The trimmed title plus the content's plain text without any white space,
 * in UTF-16 code units. `bodyCount` gives the content's part; a faster source
 * must give the same number.
 */
export function characterCount(
  title: string,
  contentHtml: string,
  bodyCount: (html: string) => number = bodyCharacterCount,
): number {
  return titleCharacterCount(title) + bodyCount(contentHtml);
}

/** The title's part of the character count. */
export function titleCharacterCount(title: string): number {
  return trimWhitespace(title).length;
}

export function characterCountText(count: number): string {
  return `${count}字符`;
}

function emptyState(): SessionState {
  return {
    selectedNote: null,
    workingTitle: "",
    workingContent: "",
    savedSnapshot: null,
    saveStatus: "idle",
    saveSequence: 0,
    loadKey: 0,
  };
}

export class EditingSession extends Store<SessionState> {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private disposed = false;
  // The clock readings the autosave rules work from (autosaveRules.ts).
  private lastChangeAt = 0;
  /** The oldest change no landed or running save carries; null when there is none. */
  private firstUnsavedAt: number | null = null;
  private failures = 0;
  private failedAt = 0;
  private changedSinceFailure = false;
  /** The banner text of the last failure, taken down when a save lands. */
  private shownFailure: string | null = null;
  private savesRunning = 0;

  constructor(private readonly host: SessionHost) {
    super(emptyState());
  }

  get selectedNote(): Note | null {
    return this.state.selectedNote;
  }

  isDirty(): boolean {
    return isDirtyState(this.state);
  }

  hasPendingAutosave(): boolean {
    return this.timer !== null;
  }

  select(note: Note | null): void {
    this.update({
      selectedNote: note,
      workingTitle: note?.title ?? "",
      workingContent: note?.content ?? "",
      savedSnapshot: note
        ? { id: note.id, title: note.title, content: note.content }
        : null,
      saveStatus: note ? "saved" : "idle",
      loadKey: this.state.loadKey + 1,
    });
    this.firstUnsavedAt = null;
    this.failures = 0;
    this.changedSinceFailure = false;
    // A failure told of a note no longer open (it was deleted) concerns nothing shown.
    this.takeDownFailure();
    this.rescheduleAutosave();
  }

  /**
   * A new title typed into the field of note `noteId`. A field still showing a note
   * that is no longer selected changes nothing.
   */
  editTitle(title: string, noteId?: number): void {
    if (noteId !== undefined && noteId !== this.state.selectedNote?.id) return;
    this.update({ workingTitle: title, saveStatus: "idle" });
    this.changed();
  }

  /**
   * New content reported by the editor for the document of load `loadKey`. A report
   * from a document loaded before the current selection changes nothing: that text
   * belongs to a note the editor no longer holds.
   */
  editContent(content: string, loadKey?: number): void {
    if (loadKey !== undefined && loadKey !== this.state.loadKey) return;
    this.update({ workingContent: content, saveStatus: "idle" });
    this.changed();
  }

  /**
   * Sends the working copy. Unforced, a clean copy is not sent. Resolves with
   * the stored note, or null when nothing is selected or the save failed.
   */
  async save(force: boolean): Promise<Note | null> {
    const { selectedNote } = this.state;
    if (selectedNote === null) return null;
    if (!force && !this.isDirty() && this.snapshotIsOf(selectedNote)) {
      return selectedNote;
    }
    const sequence = this.state.saveSequence + 1;
    // While saves keep failing the pill says so until one lands.
    this.update({
      saveSequence: sequence,
      saveStatus: this.state.saveStatus === "error" ? "error" : "saving",
    });
    const { workingTitle, workingContent } = this.state;
    // This save carries every change so far; the ceiling counts anew from the next.
    const carried = this.firstUnsavedAt;
    this.firstUnsavedAt = null;
    // The pause grows only over retries nobody asked for: one that follows the user's
    // typing starts the series again, so a lock that goes while they type costs little.
    const afterChange = this.failures === 0 || this.changedSinceFailure;
    this.cancelAutosave();
    this.savesRunning++;
    let stored: Note;
    try {
      stored = await this.host.saveNote(
        selectedNote.id,
        workingTitle,
        workingContent,
      );
    } catch (error) {
      // Every failure shows, whichever request it was; the snapshot stays, so
      // the working copy stays dirty, and a retry is scheduled.
      this.savesRunning--;
      this.host.logFailure("Saving the note failed", error);
      if (this.disposed) return null;
      if (carried !== null) {
        this.firstUnsavedAt = Math.min(this.firstUnsavedAt ?? carried, carried);
      }
      if (this.state.selectedNote?.id === selectedNote.id) {
        this.failures = afterChange ? 1 : this.failures + 1;
        this.failedAt = Date.now();
        this.changedSinceFailure = false;
      }
      this.update({ saveStatus: "error" });
      this.shownFailure = saveFailureMessage(error);
      this.host.showError(this.shownFailure);
      this.rescheduleAutosave();
      return null;
    }
    this.savesRunning--;
    if (this.disposed) return stored;
    if (this.state.selectedNote?.id === stored.id) this.landed();
    if (sequence !== this.state.saveSequence) {
      this.rescheduleAutosave();
      return stored;
    }
    const stillSelected = this.state.selectedNote?.id === stored.id;
    this.update({
      saveStatus: "saved",
      ...(stillSelected && {
        selectedNote: stored,
        savedSnapshot: {
          id: stored.id,
          title: stored.title,
          content: stored.content,
        },
      }),
    });
    this.host.onNoteSaved(stored);
    if (stillSelected) this.rescheduleAutosave();
    return stored;
  }

  /**
   * Saves a dirty working copy and waits. False when a save failed: the caller
   * must not take the note away then. Text typed while a save runs is sent
   * too before this answers true.
   */
  async flush(): Promise<boolean> {
    while (this.isDirty()) {
      const { workingTitle, workingContent } = this.state;
      if ((await this.save(true)) === null) return false;
      if (
        this.state.workingTitle === workingTitle &&
        this.state.workingContent === workingContent
      ) {
        return true;
      }
    }
    return true;
  }

  dispose(): void {
    this.disposed = true;
    this.cancelAutosave();
    this.unsubscribeAll();
  }

  /** Failed saves in a row since the last that landed: the retry pause grows with it. */
  get failedSaves(): number {
    return this.failures;
  }

  private snapshotIsOf(note: Note): boolean {
    return this.state.savedSnapshot?.id === note.id;
  }

  private changed(): void {
    const now = Date.now();
    this.lastChangeAt = now;
    // Typing back to the stored text leaves nothing unsaved to count from.
    this.firstUnsavedAt = this.isDirty() ? (this.firstUnsavedAt ?? now) : null;
    if (this.failures > 0) this.changedSinceFailure = true;
    this.rescheduleAutosave();
  }

  /** A save of the selected note reached the store: retries end, the banner goes. */
  private landed(): void {
    this.failures = 0;
    this.changedSinceFailure = false;
    this.takeDownFailure();
  }

  private takeDownFailure(): void {
    if (this.shownFailure !== null) {
      this.host.clearError?.(this.shownFailure);
      this.shownFailure = null;
    }
  }

  // One timer, restarted by every change of the working copy or the selection: 2 s
  // after the last change, 5 s at most after the first unsaved one, and after a
  // failure a growing pause (or at once on the next change). While a retry is on its
  // way no other starts: its answer schedules the next.
  private rescheduleAutosave(): void {
    this.cancelAutosave();
    if (this.disposed || !this.isDirty()) return;
    if (this.failures > 0 && this.savesRunning > 0) return;
    const now = Date.now();
    const delay = nextSaveDelay({
      now,
      lastChangeAt: this.lastChangeAt,
      firstUnsavedAt: this.firstUnsavedAt ?? now,
      failures: this.failures,
      failedAt: this.failedAt,
      changedSinceFailure: this.changedSinceFailure,
    });
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.save(false);
    }, delay);
  }

  private cancelAutosave(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
