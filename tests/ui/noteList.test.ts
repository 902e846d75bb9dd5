import { describe, expect, it } from "vitest";
import type { Note } from "../../ui/shell/commands";
import {
  computeReferenceLabels,
  computeSequenceNumbers,
  countText,
  formatNoteTime,
  isReferenceMessage,
  matchesSearch,
  readSortMode,
  sortNotes,
  writeSortMode,
} from "../../ui/main/noteList";

const T0 = "2025-03-05T09:07:00.123456789+00:00";

function note(id: number, fields: Partial<Note> = {}): Note {
  return {
    id,
    title: "",
    content: "<p></p>",
    createdAt: T0,
    updatedAt: T0,
    ...fields,
  };
}

/** The host's form of a local wall-clock time. */
function hostTimestamp(local: Date): string {
  return local.toISOString().replace("Z", "+00:00");
}

describe("sortNotes", () => {
  it("orders equal instants by id, higher first, in both modes, leaving its input alone", () => {
    const notes = [note(7), note(8), note(9)];
    expect(sortNotes(notes, "created").map((n) => n.id)).toEqual([9, 8, 7]);
    expect(sortNotes(notes, "updated").map((n) => n.id)).toEqual([9, 8, 7]);
    expect(notes.map((n) => n.id)).toEqual([7, 8, 9]);
  });

  it("puts the later key first and uses the key of the mode", () => {
    const older = note(1, {
      createdAt: "2025-01-01T00:00:00+00:00",
      updatedAt: "2025-06-01T00:00:00.5+00:00",
    });
    const newer = note(2, {
      createdAt: "2025-02-01T00:00:00+00:00",
      updatedAt: "2025-06-01T00:00:00.499+00:00",
    });
    expect(sortNotes([older, newer], "created").map((n) => n.id)).toEqual([
      2, 1,
    ]);
    expect(sortNotes([older, newer], "updated").map((n) => n.id)).toEqual([
      1, 2,
    ]);
  });

  it("counts times less than a millisecond apart as equal", () => {
    const a = note(1, { updatedAt: "2025-06-01T00:00:00.123999+00:00" });
    const b = note(2, { updatedAt: "2025-06-01T00:00:00.123001+00:00" });
    expect(sortNotes([a, b], "updated").map((n) => n.id)).toEqual([2, 1]);
  });

  it("sorts a note by its current time after the time changed", () => {
    const a = note(1, { updatedAt: "2025-06-01T00:00:00+00:00" });
    const b = note(2, { updatedAt: "2025-06-02T00:00:00+00:00" });
    expect(sortNotes([a, b], "updated").map((n) => n.id)).toEqual([2, 1]);
    a.updatedAt = "2025-06-03T00:00:00+00:00";
    expect(sortNotes([a, b], "updated").map((n) => n.id)).toEqual([1, 2]);
  });
});

describe("sequence numbers and reference labels", () => {
  it("numbers by creation time, ties by id, and renumbers after a deletion", () => {
    const notes = [
      note(9),
      note(8),
      note(7),
      note(3, { createdAt: "2026-01-01T00:00:00+00:00" }),
    ];
    expect([...computeSequenceNumbers(notes)]).toEqual([
      [7, 1],
      [8, 2],
      [9, 3],
      [3, 4],
    ]);
    const afterDelete = computeSequenceNumbers(notes.filter((n) => n.id !== 8));
    expect(afterDelete.get(9)).toBe(2);
    expect(afterDelete.get(3)).toBe(3);
  });

  it("labels by trimmed title, else by note label", () => {
    const notes = [note(1, { title: "  周报 " }), note(2, { title: "   " })];
    const labels = computeReferenceLabels(notes, computeSequenceNumbers(notes));
    expect(labels.get(1)).toBe("周报");
    expect(labels.get(2)).toBe("笔记2");
  });
});

describe("matchesSearch", () => {
  const plainText = (html: string) => html.replace(/<[^>]*>/g, "");
  it.each<[string, Partial<Note>, string, boolean]>([
    ["case-insensitive on the title", { title: "xABCx" }, "abc", true],
    ["case-insensitive on the body", { content: "<p>abc</p>" }, "ABC", true],
    ["a blank query", { title: "x" }, "   ", true],
    ["trimmed query", { title: "会议纪要" }, "  会议 ", true],
    [
      "not across the title/body line feed",
      { title: "ab", content: "<p>cd</p>" },
      "bc",
      false,
    ],
    ["no occurrence", { title: "灵感" }, "待办", false],
  ])("%s", (_case, fields, query, expected) => {
    expect(matchesSearch(note(1, fields), query, plainText)).toBe(expected);
  });

  it("answers for the note as it is now, not as first searched", () => {
    const n = note(1, { title: "alpha", content: "<p>beta</p>" });
    expect(matchesSearch(n, "beta", plainText)).toBe(true);
    n.content = "<p>gamma</p>";
    expect(matchesSearch(n, "beta", plainText)).toBe(false);
    expect(matchesSearch(n, "gamma", plainText)).toBe(true);
    n.title = "delta";
    expect(matchesSearch(n, "alpha", plainText)).toBe(false);
    expect(matchesSearch(n, "delta", plainText)).toBe(true);
    // Another plain-text rule gives its own answer.
    expect(matchesSearch(n, "gamma", () => "other")).toBe(false);
  });
});

describe("texts", () => {
  it.each([
    [new Date(2026, 0, 1, 0, 5, 59), "2026/01/01  00:05"],
    [new Date(2025, 2, 5, 9, 7), "2025/03/05  09:07"],
    [new Date(2025, 11, 31, 23, 59, 59, 999), "2025/12/31  23:59"],
  ])("formats %s in local time", (local, expected) => {
    expect(formatNoteTime(hostTimestamp(local))).toBe(expected);
  });

  it("counts notes or search results", () => {
    expect(countText(0, "")).toBe("0 条笔记");
    expect(countText(3, "  ")).toBe("3 条笔记");
    expect(countText(2, "abc")).toBe("2 条搜索结果");
  });

  it.each([
    ["请先打开一条笔记，再插入引用。", true],
    ["引用的笔记不存在，可能已被删除。", true],
    ["笔记加载失败。", false],
    ["自动保存失败。", false],
  ])("%s is a reference message: %s", (text, expected) => {
    expect(isReferenceMessage(text)).toBe(expected);
  });
});

describe("sort mode storage", () => {
  function storageWith(value: string | null, fail = false): Storage {
    const map = new Map<string, string>();
    if (value !== null) map.set("frostpad.sort-mode.v1", value);
    return {
      getItem: (key: string) => {
        if (fail) throw new Error("storage unavailable");
        return map.get(key) ?? null;
      },
      setItem: (key: string, v: string) => {
        if (fail) throw new Error("quota");
        map.set(key, v);
      },
    } as Storage;
  }

  it.each<[string | null, boolean, string]>([
    ["created", false, "created"],
    ["updated", false, "updated"],
    ["Created", false, "updated"],
    ["CREATED", false, "updated"],
    ['"created"', false, "updated"],
    [null, false, "updated"],
    ["created", true, "updated"],
  ])("stored %j (failing: %s) reads as %s", (stored, fail, expected) => {
    expect(readSortMode(storageWith(stored, fail))).toBe(expected);
  });

  it("writes the bare word and ignores a failing storage", () => {
    const storage = storageWith(null);
    writeSortMode(storage, "created");
    expect(storage.getItem("frostpad.sort-mode.v1")).toBe("created");
    expect(() =>
      writeSortMode(storageWith(null, true), "updated"),
    ).not.toThrow();
  });
});
