import { describe, expect, it } from "vitest";
import { computeListWindow, type ListWindowInput } from "./listWindow";

const uniform =
  (height: number) =>
  (_: number): number =>
    height;

function input(overrides: Partial<ListWindowInput>): ListWindowInput {
  return {
    count: 100,
    heightOf: uniform(100),
    gap: 10,
    scrollTop: 0,
    viewportHeight: 300,
    overscan: 0,
    ...overrides,
  };
}

/** The whole list's height: every card and the gaps between them. */
function total(count: number, heightOf: (i: number) => number, gap: number) {
  let sum = 0;
  for (let i = 0; i < count; i++) sum += heightOf(i);
  return sum + gap * Math.max(0, count - 1);
}

describe("computeListWindow", () => {
  it.each([
    ["an empty list", { count: 0 }, [0, 0, 0, 0]],
    ["a list that fits", { count: 2 }, [0, 2, 0, 0]],
    ["the top", {}, [0, 3, 0, 97 * 110]],
    // Card 10 starts at 1100; 1400 is inside card 12.
    ["scrolled to a card's top", { scrollTop: 1100 }, [10, 13, 1100, 87 * 110]],
    // 1205 lies in the gap after card 10, which is still rendered.
    ["scrolled into a gap", { scrollTop: 1205 }, [10, 14, 1100, 86 * 110]],
    [
      "with overscan",
      { scrollTop: 1100, overscan: 220 },
      [8, 15, 880, 85 * 110],
    ],
    ["past the end", { scrollTop: 99999 }, [99, 100, 99 * 110, 0]],
    ["a focused card far below", { keepIndex: 50 }, [0, 51, 0, 49 * 110]],
    [
      "a focused card far above",
      { scrollTop: 5500, keepIndex: 2 },
      [2, 53, 220, 47 * 110],
    ],
    [
      "a focused card too far away",
      { scrollTop: 5500, keepIndex: 2, keepDistance: 47 },
      [50, 53, 5500, 47 * 110],
    ],
    ["no viewport height", { viewportHeight: 0 }, [0, 1, 0, 99 * 110]],
  ])("%s", (_, overrides, [start, end, before, after]) => {
    expect(computeListWindow(input(overrides))).toEqual({
      start,
      end,
      before,
      after,
    });
  });

  it("keeps the whole list's height for cards of different heights", () => {
    const heightOf = (i: number) => 60 + ((i * 37) % 90);
    for (const scrollTop of [0, 333, 4000, 7777, 20000]) {
      const w = computeListWindow(
        input({ count: 200, heightOf, gap: 8, scrollTop, overscan: 150 }),
      );
      let rendered = 0;
      for (let i = w.start; i < w.end; i++) rendered += heightOf(i);
      rendered += 8 * (w.end - w.start - 1);
      // Padding + rendered cards with their gaps = the full list.
      expect(w.before + rendered + w.after).toBe(total(200, heightOf, 8));
      // The visible part is covered by rendered cards.
      expect(w.before).toBeLessThanOrEqual(Math.max(0, scrollTop - 150));
      expect(w.before + rendered).toBeGreaterThanOrEqual(
        Math.min(total(200, heightOf, 8), scrollTop + 300),
      );
    }
  });
});
