// Keys typed before a click must land where they were typed. The engine hands keys
// to the page one at a time, each only after the page has handled the one before,
// while clicks travel on their own: a click can reach the page while keys typed
// earlier still wait. Before a note is taken away from the editor, the page waits
// until it has seen as many keys as the host had handed to it when the click's
// press happened (or, for work no click started, as it has handed to it so far).

/** Counts the key presses and the pointer presses that reached the page. */
export class KeyArrivals {
  private seen = 0;
  private presses = 0;
  private readonly waiters = new Set<() => void>();

  /** Counts every key and pointer press in `target` (the window), before any page handler runs. */
  install(target: EventTarget): () => void {
    const onKeyDown = () => this.noteKey();
    const onPointerDown = () => this.notePointerPress();
    target.addEventListener("keydown", onKeyDown, true);
    target.addEventListener("pointerdown", onPointerDown, true);
    return () => {
      target.removeEventListener("keydown", onKeyDown, true);
      target.removeEventListener("pointerdown", onPointerDown, true);
    };
  }

  get count(): number {
    return this.seen;
  }

  /** Pointer presses so far: the last one is the press of the click being handled. */
  get pointerPresses(): number {
    return this.presses;
  }

  notePointerPress(): void {
    this.presses += 1;
  }

  noteKey(): void {
    this.seen += 1;
    for (const wake of [...this.waiters]) wake();
  }

  /** Resolves at the next key, or after `ms` without one. */
  nextKey(ms: number): Promise<void> {
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        this.waiters.delete(done);
        resolve();
      };
      const timer = setTimeout(done, ms);
      this.waiters.add(done);
    });
  }
}

export interface KeyWaitLimits {
  /** Give up when no key has arrived for this long: the host counted one the page never sees. */
  quietMs: number;
  /** Give up after this long in all. */
  totalMs: number;
}

export const KEY_WAIT_LIMITS: KeyWaitLimits = {
  quietMs: 3000,
  totalMs: 30000,
};

/** When the program ends, the host waits 3 s for the page's save: the keys get part of that. */
export const EXIT_KEY_WAIT_LIMITS: KeyWaitLimits = {
  quietMs: 800,
  totalMs: 1500,
};

/** Lets the work a key started (the editor reading what it typed) run to its end. */
function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** The host's count of keys handed to the page, at pointer press `pointerPress` or so far. */
export type PassedKeyCount = (pointerPress?: number) => Promise<number>;

/**
 * Waits until the page has seen every key the host had handed to it at the last
 * pointer press (`since: "press"`, for work a click started: call it from the click's
 * handler, before anything else is awaited) or so far (`since: "now"`), then until the
 * work those keys started has run. Without an answer from the host there is nothing to
 * wait for.
 */
export async function waitForTypedKeys(
  arrivals: KeyArrivals,
  passedCount: PassedKeyCount,
  since: "press" | "now",
  limits: KeyWaitLimits = KEY_WAIT_LIMITS,
): Promise<void> {
  const press = arrivals.pointerPresses;
  let passed: number;
  try {
    passed = await passedCount(
      since === "press" && press > 0 ? press : undefined,
    );
  } catch {
    return;
  }
  if (typeof passed !== "number" || arrivals.count >= passed) return;
  const deadline = Date.now() + limits.totalMs;
  while (arrivals.count < passed) {
    const left = deadline - Date.now();
    const before = arrivals.count;
    if (left > 0) await arrivals.nextKey(Math.min(limits.quietMs, left));
    if (left <= 0 || arrivals.count === before) {
      console.warn(
        `Went on with ${passed - arrivals.count} typed keys not yet arrived`,
      );
      break;
    }
  }
  // Woken at a key's arrival, before the editor has read what it typed.
  await nextTask();
}

/** The page's own counter, counting from the moment the page's script starts. */
export const pageKeyArrivals = new KeyArrivals();
if (typeof window !== "undefined") pageKeyArrivals.install(window);
