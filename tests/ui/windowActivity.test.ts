import { afterEach, describe, expect, it, vi } from "vitest";
import {
  INACTIVE_CLASS,
  trackWindowActivity,
} from "../../ui/main/windowActivity";

describe("window activity", () => {
  let stop: (() => void) | undefined;
  afterEach(() => {
    stop?.();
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
});
