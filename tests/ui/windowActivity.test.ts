import { afterEach, describe, expect, it, vi } from "vitest";
import {
  INACTIVE_CLASS,
  TYPING_CLASS,
  TYPING_REST_MS,
  trackWindowActivity,
} from "../../ui/main/windowActivity";

describe("window activity", () => {
  let stop: (() => void) | undefined;
  afterEach(() => {
    stop?.();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("marks the document while the window is in the background", () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    stop = trackWindowActivity();
    const root = document.documentElement;
    expect(root.classList.contains(INACTIVE_CLASS)).toBe(false);
    window.dispatchEvent(new Event("blur"));
    expect(root.classList.contains(INACTIVE_CLASS)).toBe(true);
    window.dispatchEvent(new Event("focus"));
    expect(root.classList.contains(INACTIVE_CLASS)).toBe(false);
  });

  it("starts inactive when the page opens without focus", () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(false);
    stop = trackWindowActivity();
    expect(document.documentElement.classList.contains(INACTIVE_CLASS)).toBe(
      true,
    );
  });

  it("marks the document while keys come in, until the keyboard has rested", () => {
    vi.useFakeTimers();
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    stop = trackWindowActivity();
    const root = document.documentElement;
    const typing = () => root.classList.contains(TYPING_CLASS);
    expect(typing()).toBe(false);
    const field = document.body.appendChild(document.createElement("input"));
    field.dispatchEvent(
      new KeyboardEvent("keydown", { key: "a", bubbles: true }),
    );
    expect(typing()).toBe(true);
    // Every key restarts the rest.
    vi.advanceTimersByTime(TYPING_REST_MS - 1);
    field.dispatchEvent(
      new KeyboardEvent("keydown", { key: "b", bubbles: true }),
    );
    vi.advanceTimersByTime(TYPING_REST_MS - 1);
    expect(typing()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(typing()).toBe(false);
    // A key the page stops before it bubbles is typing all the same.
    field.addEventListener("keydown", (event) => event.stopPropagation());
    field.dispatchEvent(
      new KeyboardEvent("keydown", { key: "c", bubbles: true }),
    );
    expect(typing()).toBe(true);
    // Stopping the tracking leaves no mark and no timer behind.
    stop();
    stop = undefined;
    expect(typing()).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
    field.remove();
  });
});
