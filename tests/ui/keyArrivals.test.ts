import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  KeyArrivals,
  waitForTypedKeys,
  type PassedKeyCount,
} from "../../ui/main/keyArrivals";

const LIMITS = { quietMs: 1000, totalMs: 5000 };
/** The host's answer: keys passed on, and no input method answers. */
const typed = (passed: number) => ({ passed, answers: 0 });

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
    const waiting = start(async () => typed(3));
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
    ["the host has nothing more", async () => typed(0)],
    ["the host cannot be asked", async () => Promise.reject("no host")],
    [
      "the host answers nothing",
      async () => null as unknown as ReturnType<typeof typed>,
    ],
  ])("does not wait when %s", async (_, passed) => {
    keys.noteKey();
    const waiting = start(passed);
    await vi.advanceTimersByTimeAsync(0);
    await waiting;
    expect(done).toBe(true);
  });

  it("gives up after a quiet spell, and after the whole bound while keys trickle", async () => {
    let waiting = start(async () => typed(5));
    await vi.advanceTimersByTimeAsync(999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(2);
    await waiting;
    expect(done).toBe(true);

    waiting = start(async () => typed(1000));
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
      return typed(press === undefined ? 0 : 2);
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

  it("waits for the input method's answers too, and goes by the host's count once they part", async () => {
    // Two answers are in; the host counts four, two still on their way to the page.
    keys.noteAnswer();
    keys.noteAnswer();
    let waiting = start(async () => ({ passed: 0, answers: 4 }));
    await vi.advanceTimersByTimeAsync(500);
    keys.noteAnswer();
    await vi.advanceTimersByTimeAsync(500);
    expect(done).toBe(false);
    keys.noteAnswer();
    await vi.advanceTimersByTimeAsync(0);
    await waiting;
    expect(done).toBe(true);

    // The engine passed on an answer the host did not count (5 here, 4 there): later
    // waits go by the host's count, so an answer still on its way is waited for.
    keys.noteAnswer();
    waiting = start(async () => ({ passed: 0, answers: 4 }));
    await vi.advanceTimersByTimeAsync(0);
    await waiting;
    waiting = start(async () => ({ passed: 0, answers: 6 }));
    keys.noteAnswer();
    await vi.advanceTimersByTimeAsync(500);
    expect(done).toBe(false);
    keys.noteAnswer();
    await vi.advanceTimersByTimeAsync(0);
    await waiting;
    expect(done).toBe(true);

    // An answer the page never gets holds up one wait only.
    waiting = start(async () => ({ passed: 0, answers: 8 }));
    await vi.advanceTimersByTimeAsync(1001);
    await waiting;
    expect(done).toBe(true);
    waiting = start(async () => ({ passed: 0, answers: 8 }));
    await vi.advanceTimersByTimeAsync(0);
    await waiting;
    expect(done).toBe(true);
  });

  it("counts the key and pointer presses that reach the window, before the page's handlers", () => {
    const target = new EventTarget();
    const remove = keys.install(target);
    let countSeenByHandler = -1;
    target.addEventListener("keydown", () => (countSeenByHandler = keys.count));
    target.dispatchEvent(new Event("keydown"));
    target.dispatchEvent(new Event("keyup"));
    target.dispatchEvent(new Event("pointerdown"));
    // The engine's key event for an input method's answer is an answer, not a key.
    target.dispatchEvent(new KeyboardEvent("keydown", { keyCode: 229 }));
    expect([keys.count, keys.answers, keys.pointerPresses]).toEqual([1, 1, 1]);
    expect(countSeenByHandler).toBe(1);
    remove();
    target.dispatchEvent(new Event("keydown"));
    target.dispatchEvent(new Event("pointerdown"));
    expect([keys.count, keys.pointerPresses]).toEqual([1, 1]);
  });
});
