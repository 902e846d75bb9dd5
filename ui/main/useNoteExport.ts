import { useCallback, useRef, useState } from "react";
import { exportNotes } from "../shell/commands";
import { open } from "../shell/dialog";
import {
  computeSequenceNumbers,
  noteLabel,
  sequenceNumberOf,
} from "./noteList";
import type { NoteListStore } from "./noteListStore";
import type { EditingSession } from "./session";
import { exportAllNotes, type ExportState } from "./noteExport";

/**
 * "导出全部笔记…": every note into a folder the user picks, the open note's last words
 * saved first.
 */
export function useNoteExport(list: NoteListStore, session: EditingSession) {
  const [state, setState] = useState<ExportState>({ kind: "idle" });
  const running = useRef(false);
  const start = useCallback(() => {
    if (running.current) return;
    running.current = true;
    void (async () => {
      await session.flush();
      const notes = list.notes;
      const numbers = computeSequenceNumbers(notes);
      await exportAllNotes(
        notes,
        (note) => noteLabel(sequenceNumberOf(numbers, note)),
        {
          pickFolder: async () => {
            const picked = await open({
              directory: true,
              title: "导出全部笔记",
            });
            return typeof picked === "string" ? picked : null;
          },
          write: exportNotes,
        },
        setState,
      );
    })().finally(() => {
      running.current = false;
    });
  }, [list, session]);
  return { state, start };
}
