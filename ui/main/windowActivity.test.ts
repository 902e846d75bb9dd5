import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  DRIFT,
  DRIFT_AFTER_USE_MS,
  DRIFT_MS,
  DRIFT_RIGHT_AHEAD_MS,
  DRIFT_STEP_MS,
  driftAt as placeAfter,
  STILL_CLASS,
  TYPING_CLASS,
  TYPING_REST_MS,
  trackWindowActivity,
} from "./windowActivity";

const root = () => document.documentElement.classList;
const move = () => window.dispatchEvent(new Event("pointermove"));
const placeOf = (orb: string) => {
  const value = document.querySelector<HTMLElement>(orb)?.style;
  return value ? Number(value.getPropertyValue(DRIFT)) : NaN;
};
const driftAt = () => placeOf(".orb-left");
/** The two orbs as the page draws them, inside the shell. */
const showOrbs = () => {
  const shell = document.createElement("div");
  shell.className = "shell";
  shell.innerHTML =
    '<div class="background-orb orb-left"></div><div class="background-orb orb-right"></div>';
  document.body.append(shell);
};
const key = () => window.dispatchEvent(new KeyboardEvent("keydown"));

describe("the orbs' rest", () => {
  let stop: () => void;
  beforeEach(() => {
    vi.useFakeTimers();
    showOrbs();
    stop = trackWindowActivity(window);
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
    document.body.replaceChildren();
  });

  it("drifts after use and rests once the pointer and keys have been left alone", () => {
    expect(root().contains(STILL_CLASS)).toBe(false);
    vi.advanceTimersByTime(DRIFT_AFTER_USE_MS - 1);
    expect(root().contains(STILL_CLASS)).toBe(false);
    // Moving half-way through starts the wait over.
    move();
    vi.advanceTimersByTime(DRIFT_AFTER_USE_MS - 1);
    expect(root().contains(STILL_CLASS)).toBe(false);
    vi.advanceTimersByTime(1);
    expect(root().contains(STILL_CLASS)).toBe(true);
    // The next use wakes it at once; a key counts as use.
    key();
    expect(root().contains(STILL_CLASS)).toBe(false);
    expect(root().contains(TYPING_CLASS)).toBe(true);
    vi.advanceTimersByTime(TYPING_REST_MS);
    expect(root().contains(TYPING_CLASS)).toBe(false);
    vi.advanceTimersByTime(DRIFT_AFTER_USE_MS);
    expect(root().contains(STILL_CLASS)).toBe(true);
  });

  it("keeps one timer however often the pointer moves, and stopping clears every mark", () => {
    for (let i = 0; i < 500; i++) {
      move();
      vi.advanceTimersByTime(10);
    }
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(DRIFT_AFTER_USE_MS);
    expect(root().contains(STILL_CLASS)).toBe(true);
    stop();
    expect(root().contains(STILL_CLASS)).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
    stop = () => {};
  });

  it("steps the drift only while the window is focused, in use and not typed in, and goes on from there", () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    window.dispatchEvent(new Event("focus"));
    expect(driftAt()).toBe(0);
    vi.advanceTimersByTime(DRIFT_STEP_MS * 3); // three steps along
    const moved = placeAfter(DRIFT_STEP_MS * 3);
    expect(moved).toBeGreaterThan(0.05);
    expect(driftAt()).toBeCloseTo(moved, 3);
    expect(placeOf(".orb-right")).toBeCloseTo(
      placeAfter(DRIFT_STEP_MS * 3 + DRIFT_RIGHT_AHEAD_MS),
      3,
    );
    // On the orbs alone: every element would inherit it from the document element, and
    // restyling and repainting the page at every step costs several times the orbs' own.
    expect(document.documentElement.getAttribute("style") ?? "").not.toMatch(
      /drift/,
    );
    window.dispatchEvent(new Event("blur"));
    vi.advanceTimersByTime(5000);
    expect(driftAt()).toBeCloseTo(moved, 3);
    window.dispatchEvent(new Event("focus"));
    key();
    vi.advanceTimersByTime(TYPING_REST_MS - 1);
    expect(driftAt()).toBeCloseTo(moved, 3);
    // Resting: the orbs stay where they are, and no timer ticks for them.
    vi.advanceTimersByTime(DRIFT_AFTER_USE_MS + 1);
    const resting = driftAt();
    expect(resting).not.toBeCloseTo(moved, 2);
    expect(root().contains(STILL_CLASS)).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
    move();
    vi.advanceTimersByTime(DRIFT_STEP_MS);
    expect(driftAt()).not.toBe(resting);
  });
});

describe("orbs drawn after the start", () => {
  afterEach(() => document.body.replaceChildren());

  it("take their place as soon as the page draws them", async () => {
    const stop = trackWindowActivity(window);
    try {
      showOrbs();
      await vi.waitFor(() =>
        expect(placeOf(".orb-right")).toBeCloseTo(
          placeAfter(DRIFT_RIGHT_AHEAD_MS),
          3,
        ),
      );
      expect(placeOf(".orb-left")).toBe(0);
    } finally {
      stop();
    }
  });
});

describe("the drift's course", () => {
  it("goes there and back in 28 s, eased in and out like CSS's ease-in-out", () => {
    const cases: [number, number][] = [
      [0, 0],
      [DRIFT_MS / 4, 0.129],
      [DRIFT_MS / 2, 0.5],
      [DRIFT_MS, 1],
      [DRIFT_MS * 1.5, 0.5],
      [DRIFT_MS * 2, 0],
      [DRIFT_MS * 2 + DRIFT_MS / 4, 0.129],
    ];
    for (const [ms, place] of cases)
      expect(placeAfter(ms)).toBeCloseTo(place, 3);
  });
});
