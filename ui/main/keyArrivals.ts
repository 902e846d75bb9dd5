// Keys typed before a click must land where they were typed. The engine hands keys
// to the page one at a time, each only after the page has handled the one before,
// while clicks travel on their own: a click can reach the page while keys typed
// earlier still wait. Before a note is taken away from the editor, the page waits
// until it has seen as many keys as the host has handed to it.

/** Counts the key presses that reached the page. */
export class KeyArrivals {
  private seen = 0;
  private readonly waiters = new Set<() => void>();

  /** Counts every key press in `target` (the window), before any page handler runs. */
  install(target: EventTarget): () => void {
    const onKeyDown = () => this.noteKey();
    target.addEventListener("keydown", onKeyDown, true);
    return () => target.removeEventListener("keydown", onKeyDown, true);
  }

  get count(): number {
    return this.seen;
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

export const KEY_WAIT_LIMITS: KeyWaitLimits = { quietMs: 1500, totalMs: 8000 };

/** Lets the work a key started (the editor reading what it typed) run to its end. */
function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/**
 * Waits until the page has seen every key the host had handed to it when this was
 * called, then until the work those keys started has run. Without an answer from the
 * host there is nothing to wait for.
 */
export async function waitForTypedKeys(
  arrivals: KeyArrivals,
  passedCount: () => Promise<number>,
  limits: KeyWaitLimits = KEY_WAIT_LIMITS,
): Promise<void> {
  let passed: number;
  try {
    passed = await passedCount();
  } catch {
    return;
  }
  if (typeof passed !== "number" || arrivals.count >= passed) return;
  const deadline = Date.now() + limits.totalMs;
  while (arrivals.count < passed) {
    const left = deadline - Date.now();
    if (left <= 0) break;
    const before = arrivals.count;
    await arrivals.nextKey(Math.min(limits.quietMs, left));
    if (arrivals.count === before) break;
  }
  // Woken at a key's arrival, before the editor has read what it typed.
  await nextTask();
}

/** The page's own counter, counting from the moment the page's script starts. */
export const pageKeyArrivals = new KeyArrivals();
if (typeof window !== "undefined") pageKeyArrivals.install(window);
