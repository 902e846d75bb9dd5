import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  NoteListStore,
  shownNotes,
  TEXT_LOAD_FAILED,
} from "../../ui/main/noteListStore";
import {
  matchesSearch,
  prepareSearchTexts,
  SORT_MODE_KEY,
  sortedNotes,
  sortNotes,
} from "../../ui/main/noteList";
import { contentPlainText } from "../../ui/main/noteText";
import type { Note } from "../../ui/shell/commands";
import type { SortMode } from "../../ui/main/noteList";

// Created in id order a minute apart; updated in the order of `updatedMinute`.
function note(id: number, title: string, body = "", updatedMinute = id): Note {
  const at = (minute: number) =>
    `2025-03-05T09:${String(minute).padStart(2, "0")}:00+00:00`;
  return {
    id,
    title,
    content: `<p>${body}</p>`,
    createdAt: at(id),
    updatedAt: at(updatedMinute),
  };
}

/** A host whose list answers come only when the test says so. */
function controlledHost() {
  const answers: Array<{
    resolve(notes: Note[]): void;
    reject(error: unknown): void;
    firstPart?: (first: Note[]) => void;
  }> = [];
  const errors: string[] = [];
  const host = {
    listNotes: (firstPart?: (first: Note[]) => void) =>
      new Promise<Note[]>((resolve, reject) =>
        answers.push({ resolve, reject, firstPart }),
      ),
    showError: (text: string) => errors.push(text),
    logFailure: vi.fn(),
  };
  return { host, answers, errors };
}

let h: ReturnType<typeof controlledHost>;
let store: NoteListStore;
const ids = (notes: readonly Note[] | null) => notes?.map((n) => n.id) ?? null;

beforeEach(() => {
  localStorage.clear();
  h = controlledHost();
  store = new NoteListStore(h.host, localStorage);
});

describe("NoteListStore loading", () => {
  it("shows a long list's first part while loading, then the whole list", async () => {
    const all = [note(3, "c", "", 9), note(1, "a", "", 8), note(2, "b", "", 7)];
    const loaded = store.load();
    h.answers[0].firstPart!(all.slice(0, 2));
    expect(ids(store.notes)).toEqual([3, 1]);
    expect(store.getState().isLoading).toBe(true);
    h.answers[0].resolve(all);
    expect(ids(await loaded)).toEqual([3, 1, 2]);
    expect(store.getState()).toMatchObject({ isLoading: false });
    expect(ids(store.notes)).toEqual([3, 1, 2]);
  });

  it("waits for the whole list in creation order, and drops a superseded first part", async () => {
    store.toggleSortMode();
    void store.load();
    h.answers[0].firstPart!([note(2, "b", "", 9)]);
    expect(store.notes).toEqual([]);
    store.toggleSortMode();
    void store.load();
    h.answers[0].firstPart!([note(2, "b", "", 9)]);
    expect(store.notes).toEqual([]);
  });

  it("applies only the answer of the latest load, whichever arrives first", async () => {
    expect(store.getState().isLoading).toBe(true);
    const first = store.load();
    const second = store.load();
    h.answers[1].resolve([note(2, "new")]);
    expect(ids(await second)).toEqual([2]);
    h.answers[0].resolve([note(1, "old")]);
    expect(await first).toBeNull();
    h.answers.length = 0;
    const third = store.load();
    const fourth = store.load();
    h.answers[0].reject(new Error("late failure"));
    h.answers[1].resolve([note(3, "newest")]);
    expect(await third).toBeNull();
    expect(ids(await fourth)).toEqual([3]);
    expect(ids(store.notes)).toEqual([3]);
    expect(store.getState().isLoading).toBe(false);
    expect(h.errors).toEqual([]);
  });

  it.each([
    ["a script error shows its message", new Error("磁盘已满"), "磁盘已满"],
    ["a host failure shows the fixed text", "disk full", TEXT_LOAD_FAILED],
  ])("keeps the list on a failed load: %s", async (_, error, shown) => {
    const loaded = store.load();
    h.answers[0].resolve([note(1, "kept")]);
    await loaded;
    const failed = store.load();
    expect(store.getState().isLoading).toBe(true);
    h.answers[1].reject(error);
    expect(await failed).toBeNull();
    expect(h.errors).toEqual([shown]);
    expect(h.host.logFailure).toHaveBeenCalledWith(
      "Loading the notes failed",
      error,
    );
    expect(store.getState()).toMatchObject({ isLoading: false });
    expect(ids(store.notes)).toEqual([1]);
  });

  it("drops an answer that comes after it was disposed", async () => {
    const listener = vi.fn();
    store.subscribe(listener);
    const loaded = store.load();
    listener.mockClear();
    store.dispose();
    h.answers[0].resolve([note(1, "late")]);
    expect(await loaded).toBeNull();
    expect(store.notes).toEqual([]);
    expect(listener).not.toHaveBeenCalled();
  });
});

describe("NoteListStore changes", () => {
  it("puts a stored note first in place of its old copy, removes one, and tells its subscribers", async () => {
    const loaded = store.load();
    h.answers[0].resolve([note(1, "a"), note(2, "b"), note(3, "c")]);
    await loaded;
    const listener = vi.fn();
    const unsubscribe = store.subscribe(listener);
    const before = store.getState();

    store.put(note(2, "b saved", "", 30));
    expect(store.notes.map((n) => n.title)).toEqual(["b saved", "a", "c"]);
    store.put(note(4, "created"));
    expect(ids(store.notes)).toEqual([4, 2, 1, 3]);
    store.remove(1);
    store.remove(99);
    expect(ids(store.notes)).toEqual([4, 2, 3]);
    expect(before.notes.map((n) => n.title)).toEqual(["a", "b", "c"]);
    expect(listener).toHaveBeenCalledTimes(4);

    unsubscribe();
    store.remove(4);
    expect(listener).toHaveBeenCalledTimes(4);
  });
});

describe("NoteListStore search and order", () => {
  // Updated order: 2, 3, 1 (newest first); creation order: 3, 2, 1.
  const notes = [
    note(1, "Meeting notes", "agenda", 1),
    note(2, "Ideas", "a MEETING later", 9),
    note(3, "", "shopping", 5),
  ];

  beforeEach(async () => {
    const loaded = store.load();
    h.answers[0].resolve(notes);
    await loaded;
  });

  it.each([
    ["", "updated", [2, 3, 1]],
    ["", "created", [3, 2, 1]],
    ["meeting", "updated", [2, 1]],
    ["  MEETING ", "created", [2, 1]],
    ["shop", "updated", [3]],
    ["notes agenda", "updated", []],
    ["absent", "created", []],
  ] as const)("search %j in %s order shows %j", (search, mode, shown) => {
    expect(ids(shownNotes(notes, search, mode))).toEqual(shown);
    if (store.getState().sortMode !== mode) store.toggleSortMode();
    store.setSearchText(search);
    expect(store.firstShown()?.id ?? null).toBe(shown[0] ?? null);
    expect(store.first()?.id).toBe(mode === "updated" ? 2 : 3);
  });

  it("keeps the sort mode for the next page load", () => {
    expect(store.getState().sortMode).toBe("updated");
    store.toggleSortMode();
    expect(localStorage.getItem(SORT_MODE_KEY)).toBe("created");
    expect(new NoteListStore(h.host, localStorage).getState().sortMode).toBe(
      "created",
    );
    store.toggleSortMode();
    expect(new NoteListStore(h.host, null).getState().sortMode).toBe("updated");
    expect(localStorage.getItem(SORT_MODE_KEY)).toBe("updated");
  });
});

describe("shownNotes filters a sorted order kept per list", () => {
  // Many equal times, so the ids decide; titles and bodies in mixed case.
  const many = Array.from({ length: 60 }, (_, i) => ({
    ...note(i + 1, i % 3 ? `Title ${i}` : "", `Body ${i % 7} LINE`, i % 5),
    createdAt: `2025-03-05T09:0${i % 4}:00+00:00`,
  }));
  const before = (notes: readonly Note[], query: string, mode: SortMode) =>
    sortNotes(
      notes.filter((n) => matchesSearch(n, query, contentPlainText)),
      mode,
    );

  // In this order: each query after the one before it, so the longer ones look
  // through the results of their prefixes.
  it.each([
    "",
    "b",
    "bod",
    "body 3",
    "body 3 line",
    "LINE",
    "title 1",
    "title 12",
    "e 2",
    "1\nbody",
    "absent",
    "body",
  ])("gives what sorting the matches gave, for %j in both orders", (query) => {
    for (const mode of ["updated", "created"] as const) {
      expect(ids(shownNotes(many, query, mode))).toEqual(
        ids(before(many, query, mode)),
      );
    }
  });

  it("orders a changed list afresh", async () => {
    const loaded = store.load();
    h.answers[0].resolve(many);
    await loaded;
    expect(store.firstShown()?.id).toBe(60);
    store.setSearchText("body 3");
    const shown = ids(shownNotes(store.notes, "body 3", "updated"));
    // A saved note comes back with a later time and goes first.
    store.put({ ...many[10], updatedAt: "2025-03-05T10:00:00+00:00" });
    expect(store.firstShown()?.id).toBe(11);
    expect(ids(shownNotes(store.notes, "body 3", "updated"))).toEqual([
      11,
      ...shown!.filter((id) => id !== 11),
    ]);
    store.remove(11);
    expect(store.firstShown()?.id).toBe(shown![0]);
  });
});

describe("NoteListStore makes search texts ahead of a search", () => {
  // Fresh note objects for each test: texts are kept per note object.
  let many: Note[];
  // Whether a search of the list in its shown order still has texts to make.
  const unprepared = () =>
    !prepareSearchTexts(
      sortedNotes(store.notes, store.getState().sortMode),
      contentPlainText,
      () => false,
    );

  beforeEach(async () => {
    many = Array.from({ length: 400 }, (_, i) =>
      note(i + 1, `Title ${i}`, `Body ${i}`),
    );
    vi.useFakeTimers();
    const loaded = store.load();
    h.answers[0].resolve(many);
    await loaded;
  });
  afterEach(() => vi.useRealTimers());

  it("makes them all, and makes them again for a changed list", () => {
    expect(unprepared()).toBe(true);
    store.prepareSearch();
    store.prepareSearch();
    vi.runAllTimers();
    expect(unprepared()).toBe(false);
    expect(ids(shownNotes(store.notes, "body 123", "updated"))).toEqual([124]);
    store.put(note(401, "New", "body 123 again", 500));
    expect(unprepared()).toBe(true);
    store.prepareSearch();
    vi.runAllTimers();
    expect(unprepared()).toBe(false);
  });

  it("stops when the list is put away", () => {
    store.prepareSearch();
    store.dispose();
    vi.runAllTimers();
    expect(unprepared()).toBe(true);
  });
});
