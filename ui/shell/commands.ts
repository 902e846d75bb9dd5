// Typed wrappers of the host's commands. Argument keys are the ones the host
// decodes; each wrapper resolves with the command's JSON result.
import {
  invoke,
  invokeInParts,
  invokeJson,
  invokeOnWorker,
  invokeWithBytes,
} from "./bridge";

export { bytesJsonText } from "./bridge";

export interface Note {
  id: number;
  title: string;
  content: string;
  createdAt: string;
  updatedAt: string;
}

function command<T>(name: string, args: object = {}): Promise<T> {
  return invoke<T>("command", name, args);
}

// More cards than the tallest screen shows (a card is about 110 px high): the first part
// of a long list paints the page, and the fewer notes it holds the sooner it is there.
export const FIRST_LIST_PART = 40;

/**
 * Sends the trimmed query, or null when it is blank, so the host lists every note.
 * With `onFirstPart`, a long list comes in two parts and the first
 * FIRST_LIST_PART notes reach it before the rest.
 */
export function listNotes(
  query: string | null,
  onFirstPart?: (first: Note[]) => void,
): Promise<Note[]> {
  const trimmed = query?.trim() ?? "";
  const args = { query: trimmed === "" ? null : trimmed };
  if (!onFirstPart) return command("list_notes", args);
  return invokeInParts("list_notes", args, FIRST_LIST_PART, onFirstPart);
}

export function createNote(): Promise<Note> {
  return command("create_note");
}

export function saveNote(
  id: number,
  title: string,
  content: string,
): Promise<Note> {
  return command("save_note", { id, title, content });
}

/** Keeps a working copy that could not be saved for the next start; answers the file's path. */
export function saveRecovery(
  id: number,
  title: string,
  content: string,
): Promise<string> {
  return command("save_recovery", { id, title, content });
}

/** One part of an export: Markdown files written into `folder`, with the pictures they link to. */
export function exportNotes(
  folder: string,
  files: readonly { name: string; text: string }[],
  pictures: readonly string[],
): Promise<null> {
  return command("export_notes", { folder, files, pictures });
}

/** A backup of the notes: the UTC second it was taken (seconds since 1970), and its notes. */
export interface BackupSummary {
  time: number;
  notes: number;
}

export interface RestoreOutcome {
  restored: BackupSummary;
  /** The notes as they were just before, backed up first: the restore's undo. */
  before: BackupSummary;
}

/** The backups that can be read, newest first. */
export function listBackups(): Promise<BackupSummary[]> {
  return invokeOnWorker("list_backups", {});
}

export function backupNow(): Promise<BackupSummary> {
  return invokeOnWorker("backup_now", {});
}

/** Puts the backup taken at `time` in place of the notes, after backing them up. */
export function restoreBackup(time: number): Promise<RestoreOutcome> {
  return invokeOnWorker("restore_backup", { time });
}

export function deleteNote(id: number): Promise<null> {
  return command("delete_note", { id });
}

export function savePastedImage(
  bytes: Uint8Array<ArrayBuffer> | readonly number[],
  extension: string | null,
): Promise<string> {
  const extensionArg = `{"extension":${JSON.stringify(extension)}}`;
  if (bytes instanceof Uint8Array) {
    return invokeWithBytes("save_pasted_image", extensionArg, bytes);
  }
  // A plain array goes through JSON.stringify so a stray NaN becomes null, which
  // the host refuses, instead of text that is not JSON at all.
  const argsJson = `{"bytes":${JSON.stringify(bytes)},"extension":${JSON.stringify(extension)}}`;
  return invokeJson("command", "save_pasted_image", argsJson);
}

export function resolvePastedImage(filename: string): Promise<string> {
  return command("resolve_pasted_image", { filename });
}

export function resolvePastedImagePath(filename: string): Promise<string> {
  return command("resolve_pasted_image_path", { filename });
}

export function exportPastedImage(
  filename: string,
  targetPath: string,
): Promise<null> {
  return command("export_pasted_image", { filename, targetPath });
}

export function openLocalPath(path: string): Promise<null> {
  return command("open_local_path", { path });
}

export function dismissNotePreviewWindow(): Promise<null> {
  return command("dismiss_note_preview_window");
}

export function hideMainWindow(): Promise<null> {
  return command("hide_main_window");
}

export function minimizeMainWindow(): Promise<null> {
  return command("minimize_main_window");
}

export function toggleMaximizeMainWindow(): Promise<null> {
  return command("toggle_maximize_main_window");
}

export function restoreDefaultWindow(): Promise<null> {
  return command("restore_default_window");
}

export function applyCurrentWindowEffects(): Promise<null> {
  return command("apply_current_window_effects");
}
