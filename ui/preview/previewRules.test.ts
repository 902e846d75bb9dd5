import { describe, expect, it } from "vitest";
import type { Note } from "../shell/commands";
import {
  buildPreviewPayload,
  computePreviewPlacement,
  parsePreviewPayload,
  previewHeight,
  type PlacementInput,
} from "./previewRules";

const WORK = { x: 0, y: 0, width: 1920, height: 1040 };

function input(
  main: PlacementInput["main"],
  { scale = 1, work = WORK } = {},
): PlacementInput {
  return {
    main,
    monitor: { scaleFactor: scale, workArea: work },
    screenAvailable: { width: 0, height: 0 },
  };
}

describe("computePreviewPlacement", () => {
  it.each([
    [
      "right of the main window when it fits",
      input({ x: 100, y: 50, width: 900, height: 700 }),
      { x: 1008, y: 118, width: 356, height: 604 },
    ],
    [
      "left of it when the right side does not fit",
      input({ x: 1500, y: 50, width: 900, height: 700 }),
      { x: 1136, y: 118, width: 356, height: 604 },
    ],
    [
      "one gap from the right edge, over the main window, with no room either side",
      input({ x: 200, y: 50, width: 1600, height: 700 }),
      { x: 1556, y: 118, width: 356, height: 604 },
    ],
    [
      "pulled up to one gap above the work area's bottom",
      input({ x: 100, y: 700, width: 900, height: 700 }),
      { x: 1008, y: 428, width: 356, height: 604 },
    ],
    [
      "kept one gap below the work area's top",
      input(
        { x: 100, y: 0, width: 900, height: 700 },
        { work: { x: 0, y: 200, width: 1920, height: 1040 } },
      ),
      { x: 1008, y: 208, width: 356, height: 604 },
    ],
    [
      "physical values divided by the monitor's scale",
      input(
        { x: 200, y: 100, width: 1800, height: 1400 },
        { scale: 2, work: { x: 0, y: 0, width: 3840, height: 2080 } },
      ),
      { x: 1008, y: 118, width: 356, height: 604 },
    ],
    [
      "its top-left corner one gap inside a work area too small for it",
      input(
        { x: 0, y: 0, width: 300, height: 700 },
        { work: { x: 0, y: 0, width: 360, height: 500 } },
      ),
      { x: 8, y: 8, width: 356, height: 604 },
    ],
    [
      "the same on a work area away from the origin",
      input(
        { x: 900, y: 700, width: 300, height: 700 },
        { work: { x: 800, y: 600, width: 360, height: 500 } },
      ),
      { x: 808, y: 608, width: 356, height: 604 },
    ],
  ])("%s", (_name, placementInput, expected) => {
    expect(computePreviewPlacement(placementInput)).toEqual(expected);
  });

  it("falls back to the device pixel ratio and the screen without a monitor", () => {
    expect(
      computePreviewPlacement({
        main: { x: 200, y: 100, width: 1000, height: 1400 },
        monitor: null,
        devicePixelRatio: 2,
        screenAvailable: { width: 1280, height: 700 },
      }),
    ).toEqual({ x: 608, y: 88, width: 356, height: 604 });
  });

  it.each([
    [400, 420],
    [700, 604],
    [1000, 660],
    [600.5, 505],
    [600.4, 504],
  ])("a main window %d high gives a preview %d high", (main, preview) => {
    expect(previewHeight(main)).toBe(preview);
  });
});

const note: Note = {
  id: 7,
  title: "  ",
  content: "<p>第一行</p><p>  second   line </p>",
  createdAt: "2025-06-01T08:00:00+00:00",
  updatedAt: "2025-06-02T09:30:00.123+00:00",
};

describe("buildPreviewPayload", () => {
  it("uses the sequence number, the display title and one line of text", () => {
    const payload = buildPreviewPayload(note, 3, "dark");
    expect(payload).toMatchObject({
      noteId: 7,
      noteLabel: "笔记3",
      title: "第一行 second line",
      content: "第一行 second line",
      theme: "dark",
    });
    expect(payload.createdAt).toMatch(/^2025\/06\/0[12] {2}\d\d:\d\d$/);
    expect(Object.keys(payload)).toEqual([
      "noteId",
      "noteLabel",
      "title",
      "content",
      "createdAt",
      "updatedAt",
      "theme",
    ]);
  });

  it("labels a note without a number by its id", () => {
    expect(buildPreviewPayload(note, undefined, "light").noteLabel).toBe(
      "笔记7",
    );
  });
});

describe("parsePreviewPayload", () => {
  const good = buildPreviewPayload(note, 2, "light");

  it("reads what the main page writes", () => {
    expect(parsePreviewPayload(JSON.stringify(good))).toEqual(good);
  });

  it.each([
    ["missing", null],
    ["empty", ""],
    ["not JSON", "{oops"],
    ["not an object", "42"],
    ["without an id", JSON.stringify({ ...good, noteId: "7" })],
    ["with a field of the wrong type", JSON.stringify({ ...good, title: 1 })],
  ])("refuses a payload that is %s", (_name, text) => {
    expect(parsePreviewPayload(text)).toBeNull();
  });
});
