import type { Note } from "../shell/commands";
import { logFailure } from "./failure";
import {
  exportFileNames,
  noteMarkdown,
  type ExportedNote,
} from "./markdownExport";

/** Notes written per call. */
export const EXPORT_PART_SIZE = 100;
/** The longest the page converts notes before it lets the window paint and take keys. */
export const EXPORT_SLICE_MS = 8;

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

export type ExportState =
  | { kind: "idle" }
  | { kind: "running"; done: number; total: number }
  | { kind: "done"; total: number; folder: string }
  | { kind: "failed"; message: string };

export const TEXT_EXPORT_FAILED = "导出失败。";

export interface ExportHost {
  /** The folder the user picks, or null when they cancel. */
  pickFolder(): Promise<string | null>;
  write(
    folder: string,
    files: { name: string; text: string }[],
    pictures: string[],
  ): Promise<unknown>;
}

const two = (n: number) => String(n).padStart(2, "0");

/** The folder an export makes inside the one picked, named by the local time. */
export function exportFolderName(now: Date): string {
  return (
    `Frostpad 导出 ${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())} ` +
    `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`
  );
}

export function exportStatusText(state: ExportState): string {
  switch (state.kind) {
    case "running":
      return `正在导出 ${state.done} / ${state.total}…`;
    case "done":
      return `已导出 ${state.total} 条笔记到 ${state.folder}`;
    case "failed":
      return state.message;
    default:
      return "每条笔记一个 Markdown 文件，图片放在 images 文件夹。";
  }
}

/**
 * Every note as a Markdown file in a new folder inside the one the user picks, a part at a
 * time, telling `onState` how far it got. Resolves once done, failed or cancelled.
 */
export async function exportAllNotes(
  notes: readonly Note[],
  labelOf: (note: Note) => string,
  host: ExportHost,
  onState: (state: ExportState) => void,
  now: Date = new Date(),
): Promise<void> {
  let picked: string | null;
  try {
    picked = await host.pickFolder();
  } catch (error) {
    logFailure("The folder chooser could not be shown", error);
    onState({ kind: "failed", message: TEXT_EXPORT_FAILED });
    return;
  }
  if (picked === null) return;
  const folder = `${picked.replace(/\/+$/, "")}/${exportFolderName(now)}`;
  const names = exportFileNames(notes, labelOf);
  const total = notes.length;
  onState({ kind: "running", done: 0, total });
  try {
    // One part at least: an export of no notes still makes its folder.
    const parts = Math.max(1, Math.ceil(total / EXPORT_PART_SIZE));
    for (let index = 0; index < parts; index++) {
      const start = index * EXPORT_PART_SIZE;
      const part: ExportedNote[] = [];
      let slice = performance.now();
      for (const note of notes.slice(start, start + EXPORT_PART_SIZE)) {
        part.push(noteMarkdown(note, names));
        if (performance.now() - slice > EXPORT_SLICE_MS) {
          await nextTask();
          slice = performance.now();
        }
      }
      await host.write(
        folder,
        part.map(({ fileName, text }) => ({ name: fileName, text })),
        [...new Set(part.flatMap((exported) => exported.pictures))],
      );
      onState({
        kind: "running",
        done: Math.min(start + EXPORT_PART_SIZE, total),
        total,
      });
      await nextTask();
    }
  } catch (error) {
    logFailure("Exporting the notes failed", error);
    const reason = error instanceof Error ? error.message : "";
    onState({
      kind: "failed",
      message: reason ? `${TEXT_EXPORT_FAILED}${reason}` : TEXT_EXPORT_FAILED,
    });
    return;
  }
  onState({ kind: "done", total, folder });
}
