import { describe, expect, it, vi } from "vitest";
import {
  askForListEarly,
  earlyListArrived,
  earlyNotes,
  takeEarlyList,
} from "../../ui/main/earlyList";
import { NoteListStore } from "../../ui/main/noteListStore";
import type { Note } from "../../ui/shell/commands";

const note = (id: number): Note => ({
  id,
  title: `笔记 ${id}`,
  content: "",
  createdAt: `2025-03-05T09:0${id}:00+00:00`,
  updatedAt: `2025-03-05T10:0${9 - id}:00+00:00`,
});

/** Asks early through a host whose answer comes when the test says so. */
function askThroughControlledHost() {
  let first: (notes: Note[]) => void = () => {};
  let settle: { resolve(n: Note[]): void; reject(e: unknown): void } | null =
    null;
  askForListEarly((query, onFirstPart) => {
    expect(query).toBeNull();
    first = onFirstPart ?? first;
    return new Promise<Note[]>((resolve, reject) => {
      settle = { resolve, reject };
    });
  });
  return {
    first: (notes: Note[]) => first(notes),
    whole: (notes: Note[]) => settle!.resolve(notes),
    fail: (error: unknown) => settle!.reject(error),
  };
}

describe("the list asked for before the page renders", () => {
  it.each([
    ["before", true],
    ["after", false],
  ])(
    "hands its first part to the first load when it comes %s the load",
    async (_when, partFirst) => {
      const host = askThroughControlledHost();
      const firsts: Note[][] = [];
      if (partFirst) {
        host.first([note(1)]);
        await earlyListArrived(10_000);
        expect(earlyNotes()).toEqual({ notes: [note(1)], complete: false });
      }
      const whole = takeEarlyList((f) => firsts.push(f));
      if (!partFirst) host.first([note(1)]);
      expect(firsts).toEqual([[note(1)]]);
      host.whole([note(1), note(2)]);
      expect(await whole).toEqual([note(1), note(2)]);
      // The first load only: later loads ask the host again.
      expect(takeEarlyList(() => {})).toBeNull();
    },
  );

  it("shows a short list whole from the first render, in either order", async () => {
    const host = askThroughControlledHost();
    host.whole([note(2), note(1)]);
    await earlyListArrived(10_000);
    const early = earlyNotes();
    expect(early).toEqual({ notes: [note(2), note(1)], complete: true });
    localStorage.setItem("frostpad.sort-mode.v1", "created");
    const listHost = { listNotes: vi.fn(), showError() {}, logFailure() {} };
    const store = new NoteListStore(listHost, localStorage, early);
    expect(store.notes).toEqual([note(2), note(1)]);
    expect(store.getState().isLoading).toBe(true);
    // A first part is the top in update order only.
    const partial = new NoteListStore(listHost, localStorage, {
      notes: [note(2)],
      complete: false,
    });
    expect(partial.notes).toEqual([]);
    localStorage.clear();
    void takeEarlyList();
  });

  it("passes a failure to the first load and never holds the render", async () => {
    vi.useFakeTimers();
    try {
      const host = askThroughControlledHost();
      let waited = false;
      void earlyListArrived(100).then(() => (waited = true));
      await vi.advanceTimersByTimeAsync(99);
      expect(waited).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(waited).toBe(true);
      host.fail("数据库已锁定");
      await expect(takeEarlyList(() => {})).rejects.toBe("数据库已锁定");
    } finally {
      vi.useRealTimers();
    }
  });

  it("holds nothing where nothing was asked for", async () => {
    expect(takeEarlyList(() => {})).toBeNull();
    expect(earlyNotes()).toBeNull();
    await earlyListArrived(10_000);
  });
});
