// Typed wrappers of the host's fifteen commands. Argument keys are the ones the
// host decodes; each wrapper resolves with the command's JSON result.
import { invoke, invokeJson } from "./bridge";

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

/** Sends the trimmed query, or null when it is blank, so the host lists every note. */
export function listNotes(query: string | null): Promise<Note[]> {
  const trimmed = query?.trim() ?? "";
  return command("list_notes", { query: trimmed === "" ? null : trimmed });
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

export function deleteNote(id: number): Promise<null> {
  return command("delete_note", { id });
}

/**
 * The host wants the bytes as a JSON array of numbers: `[${bytes.join(",")}]`,
 * written as ASCII digits straight into a buffer (joining eight million numbers
 * takes about a second, this a few tens of milliseconds). The buffer is read as
 * Latin-1, which for ASCII gives the same text about twice as fast as UTF-8.
 */
const LATIN1 = new TextDecoder("latin1");

export function bytesJsonText(bytes: Uint8Array): string {
  const out = new Uint8Array(bytes.length * 4 + 2);
  let p = 0;
  out[p++] = 0x5b; // [
  for (let i = 0; i < bytes.length; i++) {
    const value = bytes[i];
    if (i > 0) out[p++] = 0x2c; // ,
    if (value >= 100) {
      out[p++] = 0x30 + ((value / 100) | 0);
      out[p++] = 0x30 + (((value / 10) | 0) % 10);
    } else if (value >= 10) {
      out[p++] = 0x30 + ((value / 10) | 0);
    }
    out[p++] = 0x30 + (value % 10);
  }
  out[p++] = 0x5d; // ]
  return LATIN1.decode(out.subarray(0, p));
}

export function savePastedImage(
  bytes: Uint8Array | readonly number[],
  extension: string | null,
): Promise<string> {
  // A plain array goes through JSON.stringify so a stray NaN becomes null, which
  // the host refuses, instead of text that is not JSON at all.
  const bytesJson =
    bytes instanceof Uint8Array ? bytesJsonText(bytes) : JSON.stringify(bytes);
  const argsJson = `{"bytes":${bytesJson},"extension":${JSON.stringify(extension)}}`;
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
