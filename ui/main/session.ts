// The editing session: one note's working copy, what is known to be stored for
// it, and the saving. No React here: the page subscribes to it, and the fields
// double as the immediate copies that work spanning several host answers reads.
import { bodyCharacterCount } from "../editor/content";
import { trimWhitespace } from "../editor/whitespace";
import type { Note } from "../shell/commands";
import { failureText } from "./failure";
import { Store } from "./store";

export const AUTOSAVE_DELAY_MS = 2000;
export const TEXT_SAVE_FAILED = "自动保存失败。";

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
  logFailure(what: string, error: unknown): void;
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

  constructor(
    private readonly host: SessionHost,
    private readonly autosaveDelayMs = AUTOSAVE_DELAY_MS,
  ) {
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
    this.rescheduleAutosave();
  }

  /**
   * A new title typed into the field of note `noteId`. A field still showing a note
   * that is no longer selected changes nothing.
   */
  editTitle(title: string, noteId?: number): void {
    if (noteId !== undefined && noteId !== this.state.selectedNote?.id) return;
    this.update({ workingTitle: title, saveStatus: "idle" });
    this.rescheduleAutosave();
  }

  /**
   * New content reported by the editor for the document of load `loadKey`. A report
   * from a document loaded before the current selection changes nothing: that text
   * belongs to a note the editor no longer holds.
   */
  editContent(content: string, loadKey?: number): void {
    if (loadKey !== undefined && loadKey !== this.state.loadKey) return;
    this.update({ workingContent: content, saveStatus: "idle" });
    this.rescheduleAutosave();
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
    this.update({ saveSequence: sequence, saveStatus: "saving" });
    const { workingTitle, workingContent } = this.state;
    let stored: Note;
    try {
      stored = await this.host.saveNote(
        selectedNote.id,
        workingTitle,
        workingContent,
      );
    } catch (error) {
      // Every failure shows, whichever request it was; the snapshot stays, so
      // the working copy stays dirty.
      this.host.logFailure("Saving the note failed", error);
      if (this.disposed) return null;
      this.update({ saveStatus: "error" });
      this.host.showError(failureText(error, TEXT_SAVE_FAILED));
      return null;
    }
    if (this.disposed || sequence !== this.state.saveSequence) return stored;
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

  private snapshotIsOf(note: Note): boolean {
    return this.state.savedSnapshot?.id === note.id;
  }

  // One timer, restarted by every change of the working copy or the selection.
  private rescheduleAutosave(): void {
    this.cancelAutosave();
    if (this.disposed || !this.isDirty()) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.save(false);
    }, this.autosaveDelayMs);
  }

  private cancelAutosave(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
