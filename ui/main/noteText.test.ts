import { describe, expect, it } from "vitest";
import { cardTextLimit, shownStart } from "./noteText";

describe("card text limits", () => {
  it.each([
    // width, lines, at least (every 2 px glyph that fits), in steps of 128
    [300, 2, 300],
    [300, 1, 150],
    [949, 2, 949],
    [2560, 2, 2560],
    [0, 2, 1],
  ])(
    "a list %d px wide, %d line(s), holds %d characters or more",
    (width, lines, least) => {
      const limit = cardTextLimit(width, lines);
      expect(limit).toBeGreaterThanOrEqual(least);
      expect(limit % 128).toBe(0);
      expect(limit - least).toBeLessThan(128);
    },
  );

  it("keeps a short text whole and cuts a long one at the limit", () => {
    expect(shownStart("短文", 128)).toBe("短文");
    expect(shownStart("abcdef", 4)).toBe("abcd");
  });

  it("never ends on half of a character outside the basic plane", () => {
    const text = "ab😀cd";
    expect(shownStart(text, 3)).toBe("ab");
    expect(shownStart(text, 4)).toBe("ab😀");
  });
});
