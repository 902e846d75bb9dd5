// The settings panel's backups on the whole page: the list, "立即备份", and "恢复", which
// saves the open note first, closes it while the host restores, and reads the notes again.
import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import type { Note } from "../../ui/shell/commands";
import {
  TEXT_BACKUPS_NOTE,
  TEXT_RESTORE_NOT_SAVED,
} from "../../ui/main/backups";
import { settle, type HostRequest } from "./fakeHost";
import {
  $,
  button,
  click,
  host,
  renderMainPage,
  setUpMainPageHarness,
  typeInto,
} from "./mainPageHarness";

// The list shows local time: the test names its zone.
process.env.TZ = "Asia/Shanghai";

setUpMainPageHarness();

const T1 = 1797579000; // 2026-12-18 15:30:00 in Shanghai
const T0 = T1 - 86400;
const BEFORE = T1 + 3600;

const note = (id: number, title: string): Note => ({
  id,
  title,
  content: "<p></p>",
  createdAt: `2026-12-0${id}T01:00:00.000000+00:00`,
  updatedAt: `2026-12-0${id}T01:00:00.000000+00:00`,
});

/** Notes and backups as the host keeps them; a restore puts `restored` in place. */
function backupHost(restored: Note[]) {
  let notes = [note(1, "现在的")];
  const state = {
    failSave: false,
    failRestore: null as string | null,
    hold: null as null | ((release: () => void) => void),
  };
  const respond = (request: HostRequest): unknown => {
    switch (request.name) {
      case "list_notes":
        return notes.map((n) => ({ ...n }));
      case "save_note": {
        if (state.failSave) throw "database is locked";
        const stored = notes.find((n) => n.id === request.args.id)!;
        Object.assign(stored, {
          title: request.args.title,
          content: request.args.content,
        });
        return { ...stored };
      }
      case "list_backups":
        return [
          [
            { time: T1, notes: 2 },
            { time: T0, notes: 1 },
          ],
        ];
      case "backup_now":
        return new Promise((resolve) => {
          const answer = () => resolve([{ time: BEFORE, notes: notes.length }]);
          if (state.hold) state.hold(answer);
          else answer();
        });
      case "restore_backup":
        if (state.failRestore !== null) throw state.failRestore;
        notes = restored;
        return [
          {
            restored: { time: request.args.time, notes: restored.length },
            before: { time: BEFORE, notes: 1 },
          },
        ];
      case "window.current":
        return { label: "main" };
      case "autostart.isEnabled":
        return false;
      default:
        return null;
    }
  };
  return { state, respond };
}

const titleInput = () => $(".title-input") as HTMLInputElement;

const typeTitle = (value: string) => typeInto(titleInput(), value);

const backupStatus = () => $("[data-status='backup']");
const listed = () =>
  [...document.querySelectorAll(".backup-list li span")].map(
    (s) => s.textContent,
  );

async function openSettings() {
  await click(button("设置"));
  await act(settle);
}

describe("the backups in the settings panel", () => {
  it("lists the backups newest first in local time, and restores one after saving the open note", async () => {
    const { respond } = backupHost([
      note(2, "备份里的甲"),
      note(3, "备份里的乙"),
    ]);
    await renderMainPage(respond);
    await openSettings();
    expect(listed()).toEqual([
      "2026-12-18 15:30:00 · 2 条笔记",
      "2026-12-17 15:30:00 · 1 条笔记",
    ]);
    expect(backupStatus()?.textContent).toBe(TEXT_BACKUPS_NOTE);

    await typeTitle("刚打的字");
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(true);
    await click(button("恢复 2026-12-18 15:30:00 的备份"));
    await act(settle);
    expect(confirm).toHaveBeenCalledWith(
      "恢复到 2026-12-18 15:30:00 的备份（2 条笔记）吗？\n\n现在的笔记会先备份，之后可以从列表中再恢复回来。",
    );
    // The typed words are saved before the restore (its first backup holds them), and
    // nothing of the old note is saved after it.
    const noteRequests = host
      .names()
      .filter((n) => ["save_note", "restore_backup", "list_notes"].includes(n));
    expect(noteRequests.slice(noteRequests.indexOf("save_note"))).toEqual([
      "save_note",
      "restore_backup",
      "list_notes",
    ]);
    expect(host.find("save_note")[0].args.title).toBe("刚打的字");
    expect(host.find("restore_backup")[0].args).toEqual({ time: T1 });
    // The newest note of the restored list is open.
    expect(titleInput().value).toBe("备份里的乙");
    expect(backupStatus()?.textContent).toBe(
      "已恢复到 2026-12-18 15:30:00 的备份（2 条笔记）。恢复前的笔记已备份为 2026-12-18 16:30:00。",
    );
    expect(backupStatus()?.className).toBe("settings-note");
    expect(host.find("list_backups").length).toBe(2);
  });

  it("restores nothing when the user says no, the open note cannot be saved, or the backup fails", async () => {
    const { state, respond } = backupHost([note(2, "备份里的")]);
    await renderMainPage(respond);
    await openSettings();
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    await click(button("恢复 2026-12-17 15:30:00 的备份"));
    expect(host.find("restore_backup")).toHaveLength(0);

    confirm.mockReturnValue(true);
    state.failSave = true;
    await typeTitle("存不进去");
    await click(button("恢复 2026-12-17 15:30:00 的备份"));
    await act(settle);
    expect(host.find("restore_backup")).toHaveLength(0);
    expect(backupStatus()?.textContent).toBe(TEXT_RESTORE_NOT_SAVED);
    expect(backupStatus()?.className).toBe("settings-error");
    expect(titleInput().value).toBe("存不进去");

    state.failSave = false;
    state.failRestore = "备份已损坏：database disk image is malformed";
    await click(button("恢复 2026-12-17 15:30:00 的备份"));
    await act(settle);
    expect(host.find("restore_backup")).toHaveLength(1);
    expect(backupStatus()?.textContent).toBe(
      "恢复失败：备份已损坏：database disk image is malformed",
    );
    // The notes as they were, read again, with a note open.
    expect(titleInput().value).toBe("存不进去");
  });

  it("立即备份 saves the open note first, waits for the copy and lists it", async () => {
    const { state, respond } = backupHost([]);
    await renderMainPage(respond);
    await openSettings();
    await typeTitle("备份前");
    let release = () => {};
    state.hold = (answer) => (release = answer);
    await click(button("立即备份"));
    await act(settle);
    expect(
      host.names().filter((n) => n === "save_note" || n === "backup_now"),
    ).toEqual(["save_note", "backup_now"]);
    expect(backupStatus()?.textContent).toBe("正在备份…");
    expect(button("立即备份")?.disabled).toBe(true);
    expect(button("恢复 2026-12-18 15:30:00 的备份")?.disabled).toBe(true);
    await act(async () => {
      release();
      await settle();
      await settle();
    });
    expect(backupStatus()?.textContent).toBe(
      "已备份 1 条笔记（2026-12-18 16:30:00）。",
    );
    expect(button("立即备份")?.disabled).toBe(false);
    expect(host.find("list_backups").length).toBe(2);
  });
});
