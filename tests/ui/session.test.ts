import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Note } from "../../ui/shell/commands";
import { HostFailure } from "../../ui/shell/bridge";
import { retryDelay } from "../../ui/main/autosaveRules";
import {
  EditingSession,
  characterCount,
  isDirtyState,
  savePill,
  type SessionState,
} from "../../ui/main/session";

const T0 = "2025-03-05T09:07:00.000000+00:00";

function note(id: number, title = "", content = "<p></p>"): Note {
  return { id, title, content, createdAt: T0, updatedAt: T0 };
}

interface PendingSave {
  id: number;
  title: string;
  content: string;
  resolve(): void;
  reject(error: unknown): void;
}

/** A host whose save answers only when the test says so. */
function controlledHost() {
  const saves: PendingSave[] = [];
  const errors: string[] = [];
  const cleared: string[] = [];
  const savedNotes: Note[] = [];
  let stamp = 0;
  const host = {
    saveNote: (id: number, title: string, content: string) =>
      new Promise<Note>((resolve, reject) => {
        saves.push({
          id,
          title,
          content,
          resolve: () =>
            resolve({
              ...note(id, title, content),
              updatedAt: `2025-03-05T09:08:${String(++stamp).padStart(2, "0")}+00:00`,
            }),
          reject,
        });
      }),
    onNoteSaved: (saved: Note) => savedNotes.push(saved),
    showError: (text: string) => errors.push(text),
    clearError: (text: string) => cleared.push(text),
    logFailure: vi.fn(),
  };
  return { host, saves, errors, cleared, savedNotes };
}

/** Lets the promise callbacks of a settled save run. */
const flushPromises = () => vi.advanceTimersByTimeAsync(0);

let h: ReturnType<typeof controlledHost>;
let session: EditingSession;

beforeEach(() => {
  vi.useFakeTimers();
  h = controlledHost();
  session = new EditingSession(h.host);
});

afterEach(() => {
  session.dispose();
  vi.useRealTimers();
});

describe("dirty and the save pill", () => {
  const base: SessionState = {
    selectedNote: note(1, "a", "<p>x</p>"),
    workingTitle: "a",
    workingContent: "<p>x</p>",
    savedSnapshot: { id: 1, title: "a", content: "<p>x</p>" },
    saveStatus: "saved",
    saveSequence: 0,
    loadKey: 1,
  };

  it.each<[string, Partial<SessionState>, boolean]>([
    ["same as the snapshot", {}, false],
    ["title differs", { workingTitle: "a " }, true],
    ["content differs", { workingContent: "<p>x </p>" }, true],
    ["no note selected", { selectedNote: null, workingTitle: "b" }, false],
    ["no snapshot", { savedSnapshot: null, workingTitle: "b" }, false],
    [
      "snapshot of another note",
      { savedSnapshot: { id: 2, title: "a", content: "<p>x</p>" } },
      false,
    ],
  ])("%s → dirty %s", (_, patch, dirty) => {
    expect(isDirtyState({ ...base, ...patch })).toBe(dirty);
  });

  it.each([
    ["saving", false, "正在保存", "warm"],
    ["saving", true, "正在保存", "warm"],
    ["error", false, "保存失败", "danger"],
    ["idle", true, "等待保存", "good"],
    ["saved", true, "等待保存", "good"],
    ["idle", false, "已保存", "good"],
    ["saved", false, "已保存", "good"],
  ] as const)("%s, dirty %s → %s (%s)", (status, dirty, text, tone) => {
    expect(savePill(status, dirty)).toEqual({ text, tone });
  });
});

describe("characterCount", () => {
  it.each([
    ["  ab ", "<p>c d</p>", 4],
    ["", "<p></p>", 0],
    ["标题", "<p>一 二\u3000三</p><p>四</p>", 6],
    ["😀", "<p>😀x</p>", 5], // outside the BMP: two UTF-16 units each
    ["a", '<p>b</p><img src="frostpad-image://img-1.png">', 6], // [图片]
  ])("title %j and body %j count %i", (title, body, count) => {
    expect(characterCount(title, body)).toBe(count);
  });
});

describe("autosave timer", () => {
  it("saves once, 2000 ms after the last change, with the latest text", async () => {
    session.select(note(1));
    expect(session.getState().saveStatus).toBe("saved");
    session.editTitle("a");
    expect(session.getState().saveStatus).toBe("idle");
    await vi.advanceTimersByTimeAsync(1999);
    session.editContent("<p>b</p>");
    await vi.advanceTimersByTimeAsync(1999);
    expect(h.saves).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(
      h.saves.map(({ id, title, content }) => [id, title, content]),
    ).toEqual([[1, "a", "<p>b</p>"]]);
    expect(session.getState().saveStatus).toBe("saving");

    h.saves[0].resolve();
    await flushPromises();
    const state = session.getState();
    expect(state.saveStatus).toBe("saved");
    expect(state.selectedNote?.updatedAt).toBe("2025-03-05T09:08:01+00:00");
    expect(state.savedSnapshot).toEqual({
      id: 1,
      title: "a",
      content: "<p>b</p>",
    });
    expect(session.isDirty()).toBe(false);
    expect(h.savedNotes.map((n) => n.id)).toEqual([1]);
    expect(session.hasPendingAutosave()).toBe(false);
  });

  it("starts no timer for a change that returns to the stored text", async () => {
    session.select(note(1, "t"));
    session.editTitle("tx");
    session.editTitle("t");
    expect(session.hasPendingAutosave()).toBe(false);
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.saves).toHaveLength(0);
  });

  it("gives text typed during a save its own timer", async () => {
    session.select(note(1));
    session.editTitle("a");
    await vi.advanceTimersByTimeAsync(2000);
    session.editTitle("ab");
    h.saves[0].resolve();
    await flushPromises();
    expect(session.isDirty()).toBe(true);
    expect(savePill(session.getState().saveStatus, true).text).toBe("等待保存");
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.saves.map((s) => s.title)).toEqual(["a", "ab"]);
  });

  it("saves steady typing at most 5 s after its first change, whatever the pauses", async () => {
    session.select(note(1));
    // A key every 1.5 s never leaves 2 s of quiet.
    let typed = "";
    for (let i = 0; i < 16; i++) {
      typed += "x";
      session.editTitle(typed);
      await vi.advanceTimersByTimeAsync(1500);
      if (h.saves.length > 0 && h.saves.at(-1)!.title === typed) {
        h.saves.at(-1)!.resolve();
        await flushPromises();
      }
    }
    // Keys at 0, 1.5, … 22.5 s: the saves leave at 5 s, then 5 s after the first
    // key each carries nothing of, so nothing older than 5 s is ever unsent.
    expect(h.saves.map((s) => s.title.length)).toEqual([4, 8, 12, 16]);
  });

  it("selecting another note cancels the pending timer", async () => {
    session.select(note(1));
    session.editTitle("a");
    session.select(note(2));
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.saves).toHaveLength(0);
  });
});

describe("edits meant for another note", () => {
  it("drops what a field or the editor reports for a note it no longer shows", async () => {
    session.select(note(1));
    const firstLoad = session.getState().loadKey;
    session.select(note(2));
    session.editContent("<p>typed in note 1</p>", firstLoad);
    session.editTitle("typed in note 1", 1);
    expect(session.isDirty()).toBe(false);
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.saves).toHaveLength(0);
    // Selecting the same note again is a new load as well.
    const secondLoad = session.getState().loadKey;
    session.select(note(2));
    expect(session.getState().loadKey).not.toBe(secondLoad);
    session.editContent("<p>own</p>", session.getState().loadKey);
    session.editTitle("own", 2);
    expect(session.getState()).toMatchObject({
      workingTitle: "own",
      workingContent: "<p>own</p>",
    });
  });
});

describe("saving", () => {
  it("skips an unforced save of a clean copy; a forced one always goes to the host", async () => {
    const selected = note(1, "t");
    session.select(selected);
    expect(await session.save(false)).toBe(selected);
    expect(h.saves).toHaveLength(0);
    const forced = session.save(true);
    expect(h.saves).toHaveLength(1);
    h.saves[0].resolve();
    expect((await forced)?.updatedAt).toBe("2025-03-05T09:08:01+00:00");
    expect(await new EditingSession(h.host).save(true)).toBeNull();
  });

  it("applies only the newest answer, and an older answer arriving last changes nothing", async () => {
    session.select(note(1));
    session.editTitle("old");
    const older = session.save(true);
    session.editTitle("new");
    const newer = session.save(true);
    expect(session.getState().saveSequence).toBe(2);

    h.saves[1].resolve();
    await flushPromises();
    expect(session.getState().savedSnapshot?.title).toBe("new");
    expect(session.getState().saveStatus).toBe("saved");

    h.saves[0].resolve();
    expect((await older)?.title).toBe("old"); // returned, not applied
    expect((await newer)?.title).toBe("new");
    expect(session.getState().savedSnapshot?.title).toBe("new");
    expect(session.getState().selectedNote?.title).toBe("new");
    expect(h.savedNotes.map((n) => n.title)).toEqual(["new"]);
  });

  it("shows every failure, even of an older request", async () => {
    session.select(note(1));
    session.editTitle("a");
    const older = session.save(true);
    const newer = session.save(true);
    h.saves[1].resolve();
    await newer;
    h.saves[0].reject("database is locked");
    expect(await older).toBeNull();
    expect(session.getState().saveStatus).toBe("error");
    expect(h.errors).toEqual(["自动保存失败。"]);
    expect(h.host.logFailure).toHaveBeenCalledWith(
      "Saving the note failed",
      "database is locked",
    );
  });

  it("an answer for a note no longer open updates the list but not the session", async () => {
    session.select(note(1));
    session.editTitle("a");
    const pending = session.save(true);
    session.select(note(2, "b"));
    h.saves[0].resolve();
    await pending;
    expect(session.getState().selectedNote?.id).toBe(2);
    expect(session.getState().savedSnapshot).toEqual({
      id: 2,
      title: "b",
      content: "<p></p>",
    });
    expect(h.savedNotes.map((n) => n.id)).toEqual([1]);
  });
});

describe("after a failed save", () => {
  /** Times, from the first failure, at which the next attempts leave. */
  async function attemptTimes(until: number): Promise<number[]> {
    const times: number[] = [];
    const start = Date.now();
    let seen = h.saves.length;
    while (Date.now() - start < until) {
      await vi.advanceTimersByTimeAsync(100);
      if (h.saves.length > seen) {
        times.push(Date.now() - start);
        h.saves[seen].reject("database or disk is full");
        seen = h.saves.length;
        await flushPromises();
      }
    }
    return times;
  }

  it("retries on its own with a pause growing from 1 s to 30 s, and stops once one lands", async () => {
    session.select(note(1));
    session.editContent("<p>kept</p>");
    await vi.advanceTimersByTimeAsync(2000);
    h.saves[0].reject(new HostFailure("database or disk is full", "full"));
    await flushPromises();
    expect(h.errors).toEqual([
      "自动保存失败：磁盘已满，腾出空间后会自动保存。",
    ]);
    expect(savePill(session.getState().saveStatus, true).text).toBe("保存失败");

    const times = await attemptTimes(120_000);
    // Each attempt leaves when the pause after the failure before it is over.
    const pauses = times.map((t, i) => t - (i === 0 ? 0 : times[i - 1]));
    expect(pauses.slice(0, 7)).toEqual([
      1000, 2000, 4000, 8000, 16000, 30000, 30000,
    ]);
    // The pill keeps saying so while the retries run.
    expect(session.getState().saveStatus).toBe("error");

    await vi.advanceTimersByTimeAsync(30_000);
    const last = h.saves.at(-1)!;
    expect(last.content).toBe("<p>kept</p>");
    last.resolve();
    await flushPromises();
    expect(session.getState().saveStatus).toBe("saved");
    expect(session.isDirty()).toBe(false);
    expect(h.cleared).toEqual([h.errors.at(-1)]);
    const count = h.saves.length;
    await vi.advanceTimersByTimeAsync(120_000);
    expect(h.saves).toHaveLength(count);
    expect(session.failedSaves).toBe(0);
  });

  it("retries at once when the user types again, with the newest text", async () => {
    session.select(note(1));
    session.editContent("<p>a</p>");
    await vi.advanceTimersByTimeAsync(2000);
    h.saves[0].reject("database is locked");
    await flushPromises();
    // Left alone, the pauses grow: the attempts at 1 s and 2 s after it fail too.
    await vi.advanceTimersByTimeAsync(1000);
    h.saves[1].reject("database is locked");
    await flushPromises();
    await vi.advanceTimersByTimeAsync(1000);
    session.editContent("<p>ab</p>");
    await vi.advanceTimersByTimeAsync(0);
    expect(h.saves.map((s) => s.content)).toEqual([
      "<p>a</p>",
      "<p>a</p>",
      "<p>ab</p>",
    ]);
    // A key while that retry runs starts no second one beside it.
    session.editContent("<p>abc</p>");
    await vi.advanceTimersByTimeAsync(0);
    expect(h.saves).toHaveLength(3);
    // A retry the user's typing started begins the pauses again at 1 s.
    h.saves[2].reject("database is locked");
    await flushPromises();
    await vi.advanceTimersByTimeAsync(999);
    expect(h.saves).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.saves.map((s) => s.content).at(-1)).toBe("<p>abc</p>");
    h.saves[3].resolve();
    await flushPromises();
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.saves.map((s) => s.content).at(-1)).toBe("<p>abc</p>");
  });

  it.each([
    ["full", "自动保存失败：磁盘已满，腾出空间后会自动保存。"],
    ["busy", "自动保存失败：笔记文件正被其他程序使用，稍后会自动重试。"],
    ["unreachable", "自动保存失败：笔记文件已不存在或无法写入。"],
    ["something new", "自动保存失败。"],
    ["replaced", "笔记文件已被另一个文件替换。你的笔记已另存到 /d/x.conflict"],
  ])(
    "says why in the banner when the host names the cause %s",
    async (kind, text) => {
      session.select(note(1));
      session.editTitle("a");
      const saved = session.save(true);
      // A replaced file is told in the host's words, which name the copy.
      const message = kind === "replaced" ? text : "the store's own message";
      h.saves[0].reject(new HostFailure(message, kind));
      await saved;
      expect(h.errors).toEqual([text]);
    },
  );

  it("counts from the start again for another note, whose banner does not tell the old failure", async () => {
    session.select(note(1));
    session.editTitle("a");
    await vi.advanceTimersByTimeAsync(2000);
    h.saves[0].reject("disk I/O error");
    await flushPromises();
    expect(session.failedSaves).toBe(1);
    // The failing note was deleted: another one opens.
    session.select(note(2));
    expect(session.failedSaves).toBe(0);
    expect(h.cleared).toEqual(h.errors);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.saves).toHaveLength(1);
  });
});

describe("retryDelay", () => {
  it("doubles from 1 s and stays at 30 s", () => {
    expect([1, 2, 3, 4, 5, 6, 7, 50].map(retryDelay)).toEqual([
      1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000,
    ]);
  });
});

describe("flush", () => {
  it("answers true at once for a clean copy", async () => {
    session.select(note(1));
    expect(await session.flush()).toBe(true);
    expect(h.saves).toHaveLength(0);
  });

  it("answers false when the save fails, keeping the working copy dirty", async () => {
    session.select(note(1));
    session.editTitle("unsaved");
    const flushed = session.flush();
    h.saves[0].reject("disk I/O error");
    expect(await flushed).toBe(false);
    expect(session.getState().workingTitle).toBe("unsaved");
    expect(session.isDirty()).toBe(true);
    expect(h.errors).toEqual(["自动保存失败。"]);
  });

  it("also sends text typed while its save runs", async () => {
    session.select(note(1));
    session.editTitle("a");
    const flushed = session.flush();
    session.editTitle("ab");
    h.saves[0].resolve();
    await flushPromises();
    expect(h.saves.map((s) => s.title)).toEqual(["a", "ab"]);
    h.saves[1].resolve();
    expect(await flushed).toBe(true);
    expect(session.isDirty()).toBe(false);
  });
});
