import type { BackupSummary, RestoreOutcome } from "../shell/commands";
import { HostFailure } from "../shell/bridge";
import { logFailure } from "./failure";

export type BackupsTask = "backup" | "restore" | null;

export interface BackupsState {
  /** The backups newest first; null until the host has listed them. */
  list: readonly BackupSummary[] | null;
  /** What runs now: the buttons wait for it. */
  task: BackupsTask;
  /** The line under the buttons: what happened last, or what runs. */
  status: { text: string; failed: boolean } | null;
}

export const TEXT_BACKUPS_NOTE =
  "每天自动备份一次。最近一天内的备份都保留（最多 10 个），更早的按天、周、月各保留一个（7 天、4 周、6 个月）。";
export const TEXT_NO_BACKUPS = "还没有备份。";
export const TEXT_BACKING_UP = "正在备份…";
export const TEXT_RESTORING = "正在恢复…";
export const TEXT_BACKUP_FAILED = "备份失败";
export const TEXT_RESTORE_FAILED = "恢复失败";
export const TEXT_RESTORE_NOT_SAVED =
  "当前笔记还没有保存成功，没有恢复。请等它保存后再试。";

/** "备份失败：" and the host's own words on why, where it gave them. */
export function failedText(what: string, error: unknown): string {
  const detail =
    typeof error === "string"
      ? error
      : error instanceof HostFailure || error instanceof Error
        ? error.message
        : "";
  return detail === "" ? `${what}。` : `${what}：${detail}`;
}

const two = (n: number) => String(n).padStart(2, "0");

/**
 * A backup's time as the list shows it, in local time, to the second (two backups a
 * minute apart, one taken just before a restore, must read apart): "2026-12-18 15:30:07".
 */
export function backupTimeText(time: number): string {
  const d = new Date(time * 1000);
  return (
    `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ` +
    `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`
  );
}

export function backupLine(backup: BackupSummary): string {
  return `${backupTimeText(backup.time)} · ${backup.notes} 条笔记`;
}

export function restoreQuestion(backup: BackupSummary): string {
  return (
    `恢复到 ${backupTimeText(backup.time)} 的备份（${backup.notes} 条笔记）吗？\n\n` +
    "现在的笔记会先备份，之后可以从列表中再恢复回来。"
  );
}

export function restoredText({ restored, before }: RestoreOutcome): string {
  return (
    `已恢复到 ${backupTimeText(restored.time)} 的备份（${restored.notes} 条笔记）。` +
    `恢复前的笔记已备份为 ${backupTimeText(before.time)}。`
  );
}

export function backedUpText(backup: BackupSummary): string {
  return `已备份 ${backup.notes} 条笔记（${backupTimeText(backup.time)}）。`;
}

export interface RestoreHost {
  /** The user's answer to the question; false also when no box could be shown. */
  confirm(question: string): boolean;
  /** The open note's last keys settled and saved; false when the save failed. */
  saveOpenNote(): Promise<boolean>;
  /** No note open: nothing of the notes as they were is saved after this. */
  closeOpenNote(): void;
  restore(time: number): Promise<RestoreOutcome>;
  /** The list read again from the store, and a note opened in it. */
  reloadNotes(): Promise<void>;
}

/**
 * "恢复": asks, saves the open note (so that the backup taken first holds it), closes it
 * (so that no save of it lands in the restored notes), restores, and reads the notes
 * again. Answers the status line, or null when the user said no.
 */
export async function restoreFlow(
  host: RestoreHost,
  backup: BackupSummary,
  onStarted: () => void,
): Promise<BackupsState["status"]> {
  if (!host.confirm(restoreQuestion(backup))) return null;
  onStarted();
  if (!(await host.saveOpenNote())) {
    return { text: TEXT_RESTORE_NOT_SAVED, failed: true };
  }
  host.closeOpenNote();
  let status: BackupsState["status"];
  try {
    status = {
      text: restoredText(await host.restore(backup.time)),
      failed: false,
    };
  } catch (error) {
    logFailure("Restoring a backup failed", error);
    status = { text: failedText(TEXT_RESTORE_FAILED, error), failed: true };
  }
  // Read again either way: a restore that failed left the notes as they were, and a note
  // is open again.
  await host.reloadNotes();
  return status;
}
