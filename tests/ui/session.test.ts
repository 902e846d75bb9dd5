import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Note } from "../../ui/shell/commands";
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
  reject(message: string): void;
}

/** A host whose save answers only when the test says so. */
function controlledHost() {
  const saves: PendingSave[] = [];
  const errors: string[] = [];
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
    logFailure: vi.fn(),
  };
  return { host, saves, errors, savedNotes };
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

  it("shows every failure, even of an older request, and schedules no retry", async () => {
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

  it("keeps the copy dirty after a failure, and the next change saves it", async () => {
    session.select(note(1));
    session.editContent("<p>kept</p>");
    await vi.advanceTimersByTimeAsync(2000);
    h.saves[0].reject("database is locked");
    await flushPromises();
    expect(session.getState().saveStatus).toBe("error");
    expect(session.isDirty()).toBe(true);
    expect(session.getState().workingContent).toBe("<p>kept</p>");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(h.saves).toHaveLength(1);

    session.editContent("<p>kept!</p>");
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.saves[1].content).toBe("<p>kept!</p>");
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
