import { describe, expect, it } from "vitest";
import {
  ABOUT_POPOVER_WIDTH,
  placePopover,
  SETTINGS_POPOVER_WIDTH,
  type RectLike,
} from "../../ui/main/placePopover";

function rect(left: number, top: number, width: number, height: number) {
  return { left, top, width, right: left + width, bottom: top + height };
}

describe("placePopover", () => {
  it.each<[string, RectLike, RectLike, number, { top: number; left: number }]>([
    // 540 wide: the gear anchor's right edge at 392, bottom at 52.
    [
      "wide page: right edges aligned, 10 below the anchor",
      rect(0, 0, 540, 720),
      rect(362, 18, 30, 34),
      SETTINGS_POPOVER_WIDTH,
      { top: 62, left: 100 },
    ],
    [
      "relative to a root that is not at the origin",
      rect(20, 30, 900, 700),
      rect(700, 40, 30, 30),
      ABOUT_POPOVER_WIDTH,
      { top: 50, left: 370 },
    ],
    [
      "300 wide: at the left margin",
      rect(0, 0, 300, 600),
      rect(230, 10, 30, 30),
      SETTINGS_POPOVER_WIDTH,
      { top: 50, left: 12 },
    ],
    [
      "anchor far left: raised to the margin",
      rect(0, 0, 800, 600),
      rect(10, 10, 30, 30),
      ABOUT_POPOVER_WIDTH,
      { top: 50, left: 12 },
    ],
    [
      "anchor past the right edge: lowered to width − W − 12",
      rect(0, 0, 600, 600),
      rect(640, 10, 30, 30),
      SETTINGS_POPOVER_WIDTH,
      { top: 50, left: 296 },
    ],
    [
      "exactly W + 24 wide: both limits meet at 12",
      rect(0, 0, 316, 600),
      rect(280, 10, 30, 30),
      SETTINGS_POPOVER_WIDTH,
      { top: 50, left: 12 },
    ],
    [
      "halves round upward",
      rect(0, 0.5, 800, 600),
      rect(400, 10, 32.5, 30),
      SETTINGS_POPOVER_WIDTH,
      { top: 50, left: 141 },
    ],
    [
      "below a half rounds down",
      rect(0, 0.6, 800, 600),
      rect(400, 10, 32.4, 30),
      SETTINGS_POPOVER_WIDTH,
      { top: 49, left: 140 },
    ],
  ])("%s", (_, shell, anchor, width, expected) => {
    expect(placePopover(shell, anchor, width)).toEqual(expected);
  });
});
