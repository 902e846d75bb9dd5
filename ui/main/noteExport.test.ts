import { describe, expect, test, vi } from "vitest";
import type { Note } from "../shell/commands";
import {
  EXPORT_PART_SIZE,
  exportAllNotes,
  exportFolderName,
  type ExportHost,
  type ExportState,
} from "./noteExport";

const NOW = new Date(2026, 11, 18, 8, 5, 9);

const notes = (count: number): Note[] =>
  Array.from({ length: count }, (_, i) => ({
    id: i + 1,
    title: i % 2 ? `笔记 ${i}` : "",
    content: `<p>${i}</p><img src="frostpad-image://img-${i % 3}.png" data-image-name="img-${i % 3}.png">`,
    createdAt: "2026-12-01T00:00:00Z",
    updatedAt: "2026-12-01T00:00:00Z",
  }));

function host(picked: string | null, failOnPart = -1) {
  const writes: { folder: string; names: string[]; pictures: string[] }[] = [];
  const fake: ExportHost = {
    pickFolder: vi.fn(async () => picked),
    write: vi.fn(
      async (
        folder: string,
        files: { name: string; text: string }[],
        pictures: string[],
      ) => {
        if (writes.length === failOnPart) throw new Error("磁盘已满");
        writes.push({ folder, names: files.map((f) => f.name), pictures });
        return null;
      },
    ),
  };
  return { fake, writes };
}

async function run(list: Note[], h: ExportHost) {
  const states: ExportState[] = [];
  await exportAllNotes(
    list,
    (n) => `笔记${n.id}`,
    h,
    (s) => states.push(s),
    NOW,
  );
  return states;
}

describe("exporting every note", () => {
  test("in parts, into a new folder inside the one picked, with progress", async () => {
    const { fake, writes } = host("/home/me/Documents/");
    const states = await run(notes(EXPORT_PART_SIZE * 2 + 50), fake);
    const folder = `/home/me/Documents/${exportFolderName(NOW)}`;
    expect(exportFolderName(NOW)).toBe("Frostpad 导出 2026-12-18 080509");
    expect(writes.map((w) => [w.folder, w.names.length])).toEqual([
      [folder, EXPORT_PART_SIZE],
      [folder, EXPORT_PART_SIZE],
      [folder, 50],
    ]);
    expect(writes[0].names.slice(0, 2)).toEqual(["笔记1.md", "笔记 1.md"]);
    expect(writes[0].pictures).toEqual(["img-0.png", "img-1.png", "img-2.png"]);
    const total = EXPORT_PART_SIZE * 2 + 50;
    expect(new Set(writes.flatMap((w) => w.names)).size).toBe(total);
    expect(states).toEqual([
      { kind: "running", done: 0, total },
      { kind: "running", done: EXPORT_PART_SIZE, total },
      { kind: "running", done: EXPORT_PART_SIZE * 2, total },
      { kind: "running", done: total, total },
      { kind: "done", total, folder },
    ]);
  });

  test("cancelled in the chooser: nothing written, nothing said", async () => {
    const { fake, writes } = host(null);
    expect(await run(notes(3), fake)).toEqual([]);
    expect(writes).toEqual([]);
  });

  test("a part that fails ends the export and says why", async () => {
    const { fake, writes } = host("/tmp/out", 1);
    const states = await run(notes(EXPORT_PART_SIZE + 1), fake);
    expect(writes).toHaveLength(1);
    expect(states.at(-1)).toEqual({
      kind: "failed",
      message: "导出失败。磁盘已满",
    });
  });

  test("no notes: the folder is still made, and the count says so", async () => {
    const { fake, writes } = host("/tmp/out");
    const states = await run([], fake);
    expect(writes).toEqual([
      { folder: `/tmp/out/${exportFolderName(NOW)}`, names: [], pictures: [] },
    ]);
    expect(states.at(-1)).toMatchObject({ kind: "done", total: 0 });
  });
});
