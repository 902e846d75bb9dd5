import { useCallback, useEffect, useRef, useState } from "react";
import { backupNow, listBackups, restoreBackup } from "../shell/commands";
import type { BackupSummary } from "../shell/commands";
import {
  backedUpText,
  failedText,
  restoreFlow,
  TEXT_BACKING_UP,
  TEXT_BACKUP_FAILED,
  TEXT_RESTORING,
  type BackupsState,
} from "./backups";
import { logFailure } from "./failure";
import type { MainPageModel } from "./useMainPage";

/**
 * The settings panel's backups: listed each time the panel opens, "立即备份", and
 * "恢复" on each, which the open note, the list and the preview follow.
 */
export function useBackups(page: MainPageModel, panelOpen: boolean) {
  const [state, setState] = useState<BackupsState>({
    list: null,
    task: null,
    status: null,
  });
  const task = useRef<BackupsState["task"]>(null);
  const { list, session, settleEditor, closePreview } = page;
  const { selectNote } = page.actions;

  const refresh = useCallback(async () => {
    try {
      const backups = await listBackups();
      setState((s) => ({ ...s, list: backups }));
    } catch (error) {
      logFailure("Listing the backups failed", error);
      setState((s) => ({ ...s, list: s.list ?? [] }));
    }
  }, []);

  useEffect(() => {
    if (panelOpen) void refresh();
  }, [panelOpen, refresh]);

  const run = useCallback(
    async (
      kind: NonNullable<BackupsState["task"]>,
      work: (started: () => void) => Promise<BackupsState["status"]>,
    ) => {
      if (task.current !== null) return;
      task.current = kind;
      try {
        const status = await work(() =>
          setState((s) => ({
            ...s,
            task: kind,
            status: {
              text: kind === "backup" ? TEXT_BACKING_UP : TEXT_RESTORING,
              failed: false,
            },
          })),
        );
        if (status !== null) setState((s) => ({ ...s, task: null, status }));
      } finally {
        task.current = null;
        setState((s) => (s.task === null ? s : { ...s, task: null }));
        await refresh();
      }
    },
    [refresh],
  );

  const backUpNow = useCallback(
    () =>
      void run("backup", async (started) => {
        started();
        // What was typed last goes into the backup too.
        await settleEditor("press");
        await session.flush();
        try {
          return { text: backedUpText(await backupNow()), failed: false };
        } catch (error) {
          logFailure("Backing up failed", error);
          return { text: failedText(TEXT_BACKUP_FAILED, error), failed: true };
        }
      }),
    [run, session, settleEditor],
  );

  const restore = useCallback(
    (backup: BackupSummary) =>
      void run("restore", (started) =>
        restoreFlow(
          {
            confirm: (question) => {
              try {
                return window.confirm(question);
              } catch (error) {
                logFailure("The confirmation box could not be shown", error);
                return false;
              }
            },
            saveOpenNote: async () => {
              await settleEditor("press", { leaving: true });
              return session.flush();
            },
            closeOpenNote: () => {
              selectNote(null);
              closePreview();
            },
            restore: restoreBackup,
            reloadNotes: async () => {
              const notes = await list.load();
              if (notes !== null && session.selectedNote === null) {
                selectNote(list.firstShown());
              }
            },
          },
          backup,
          started,
        ),
      ),
    [run, session, settleEditor, selectNote, closePreview, list],
  );

  return { state, backUpNow, restore };
}
