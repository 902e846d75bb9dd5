import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  KeyArrivals,
  waitForTypedKeys,
  type PassedKeyCount,
} from "../../ui/main/keyArrivals";

const LIMITS = { quietMs: 1000, totalMs: 5000 };

describe("waiting for keys typed before a click", () => {
  let keys: KeyArrivals;
  let done: boolean;
  const start = (passed: PassedKeyCount) => {
    done = false;
    return waitForTypedKeys(keys, passed, "now", LIMITS).then(
      () => (done = true),
    );
  };

  beforeEach(() => {
    vi.useFakeTimers();
    keys = new KeyArrivals();
  });
  afterEach(() => vi.useRealTimers());

  it("ends once the page has seen every key the host handed over", async () => {
    keys.noteKey();
    const waiting = start(async () => 3);
    await vi.advanceTimersByTimeAsync(900);
    keys.noteKey();
    await vi.advanceTimersByTimeAsync(900);
    expect(done).toBe(false);
    keys.noteKey();
    await vi.advanceTimersByTimeAsync(0);
    await waiting;
    expect(done).toBe(true);
  });

  it.each([
    ["the host has nothing more", async () => 0],
    ["the host cannot be asked", async () => Promise.reject("no host")],
    ["the host answers nothing", async () => null as unknown as number],
  ])("does not wait when %s", async (_, passed) => {
    keys.noteKey();
    const waiting = start(passed);
    await vi.advanceTimersByTimeAsync(0);
    await waiting;
    expect(done).toBe(true);
  });

  it("gives up after a quiet spell, and after the whole bound while keys trickle", async () => {
    let waiting = start(async () => 5);
    await vi.advanceTimersByTimeAsync(999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(2);
    await waiting;
    expect(done).toBe(true);

    waiting = start(async () => 1000);
    for (let t = 0; t < 4900; t += 700) {
      await vi.advanceTimersByTimeAsync(700);
      keys.noteKey();
    }
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(200);
    await waiting;
    expect(done).toBe(true);
  });

  it("asks for the count at the click's press, so keys typed after the click are not waited for", async () => {
    const asked: (number | undefined)[] = [];
    const passed = async (press?: number) => {
      asked.push(press);
      return press === undefined ? 0 : 2;
    };
    keys.notePointerPress();
    keys.noteKey();
    keys.notePointerPress();
    keys.noteKey();
    await waitForTypedKeys(keys, passed, "press", LIMITS);
    // Before any press there is no press to ask about.
    await waitForTypedKeys(new KeyArrivals(), passed, "press", LIMITS);
    expect(asked).toEqual([2, undefined]);
  });

  it("counts the key and pointer presses that reach the window, before the page's handlers", () => {
    const target = new EventTarget();
    const remove = keys.install(target);
    let countSeenByHandler = -1;
    target.addEventListener("keydown", () => (countSeenByHandler = keys.count));
    target.dispatchEvent(new Event("keydown"));
    target.dispatchEvent(new Event("keyup"));
    target.dispatchEvent(new Event("pointerdown"));
    expect([keys.count, keys.pointerPresses]).toEqual([1, 1]);
    expect(countSeenByHandler).toBe(1);
    remove();
    target.dispatchEvent(new Event("keydown"));
    target.dispatchEvent(new Event("pointerdown"));
    expect([keys.count, keys.pointerPresses]).toEqual([1, 1]);
  });
});
