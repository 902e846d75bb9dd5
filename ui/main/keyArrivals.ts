// Keys typed before a click must land where they were typed. The engine hands keys
// to the page one at a time, each only after the page has handled the one before,
// while clicks travel on their own: a click can reach the page while keys typed
// earlier still wait.
//
// An input method takes the keys before the engine sees them and answers each later,
// over its own connection: it gives the key back, or changes its preedit or commits
// text. The engine passes each answer to the page in the same queue as the keys, as a
// key event of its own with key code 229 ("Process"); a click overtakes those too.
//
// So before a note is taken away from the editor, the page asks the host to wait until
// the input method has answered every key typed before the click's press (or, for work
// no click started, before now). The host answers with the keys it had handed to the
// page by then and the input method's answers so far, and the page waits until it has
// seen as many of each.
import type { KeysAnswered } from "../shell/input";

/** Counts the key presses, the input method's answers and the pointer presses that reached the page. */
export class KeyArrivals {
  private seen = 0;
  private answersSeen = 0;
  // The host's count of answers less the page's, where they part: an answer the engine
  // keeps to itself, or one it passes on that the host does not count.
  private answerOffset = 0;
  private presses = 0;
  private readonly waiters = new Set<() => void>();

  /** Counts every key and pointer press in `target` (the window), before any page handler runs. */
  install(target: EventTarget): () => void {
    const onKeyDown = (event: Event) => {
      if (isInputMethodChange(event)) this.noteAnswer();
      else this.noteKey();
    };
    const onPointerDown = () => this.notePointerPress();
    target.addEventListener("keydown", onKeyDown, true);
    target.addEventListener("pointerdown", onPointerDown, true);
    return () => {
      target.removeEventListener("keydown", onKeyDown, true);
      target.removeEventListener("pointerdown", onPointerDown, true);
    };
  }

  /** Keys typed that reached the page. */
  get count(): number {
    return this.seen;
  }

  /** The input method's answers that reached the page, in the host's count. */
  get answers(): number {
    return this.answersSeen + this.answerOffset;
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
    this.wake();
  }

  noteAnswer(): void {
    this.answersSeen += 1;
    this.wake();
  }

  /** From now on the page's count of answers is `hostAnswers` as it stands. */
  alignAnswers(hostAnswers: number): void {
    this.answerOffset = hostAnswers - this.answersSeen;
  }

  /** Resolves at the next key or answer, or after `ms` without one. */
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

  private wake(): void {
    for (const wake of [...this.waiters]) wake();
  }
}

/** A key event the engine made for an input method's answer, not a key typed. */
export function isInputMethodChange(event: Event): boolean {
  return (event as KeyboardEvent).keyCode === 229;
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

/**
 * Before a note leaves the editor: waits for the keys typed so far (before the click's
 * press, or before now) and the edits under way; `leaving`: the note goes away, and a
 * composition still open ends in it first.
 */
export type SettleEditor = (
  since: "press" | "now",
  options?: { limits?: KeyWaitLimits; leaving?: boolean },
) => Promise<void>;

/** When the program ends, the host waits 3 s for the page's save: the keys get part of that. */
export const EXIT_KEY_WAIT_LIMITS: KeyWaitLimits = {
  quietMs: 800,
  totalMs: 1500,
};

/** The answer of `work`, or null when it takes longer than `ms`. */
async function withinMs<T>(work: Promise<T>, ms: number): Promise<T | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<null>((resolve) => {
    timer = setTimeout(() => resolve(null), ms);
  });
  try {
    return await Promise.race([work, late]);
  } finally {
    clearTimeout(timer);
  }
}

/** Lets the work a key started (the editor reading what it typed) run to its end. */
function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/**
 * Asks the host to wait for the input method's answers to the keys typed before
 * pointer press `pointerPress` (or so far).
 */
export type PassedKeyCount = (pointerPress?: number) => Promise<KeysAnswered>;

/**
 * Waits until the input method has answered the keys typed before the last pointer
 * press (`since: "press"`, for work a click started: call it from the click's handler,
 * before anything else is awaited) or so far (`since: "now"`), and the page has seen
 * every key the host had handed to it by then; then until the work those keys started
 * has run. Without an answer from the host there is nothing to wait for.
 */
export async function waitForTypedKeys(
  arrivals: KeyArrivals,
  passedCount: PassedKeyCount,
  since: "press" | "now",
  limits: KeyWaitLimits = KEY_WAIT_LIMITS,
): Promise<void> {
  const press = arrivals.pointerPresses;
  const deadline = Date.now() + limits.totalMs;
  let host: KeysAnswered | null;
  try {
    host = await withinMs(
      passedCount(since === "press" && press > 0 ? press : undefined),
      limits.totalMs,
    );
  } catch {
    return;
  }
  if (host === null || typeof host.passed !== "number") return;
  const { passed, answers } = host;
  // More answers here than the host counted: the engine passed on one the host does not
  // count (a reset it asked for itself). Wait by the host's count from now on.
  if (arrivals.answers > answers) arrivals.alignAnswers(answers);
  const missing = () =>
    Math.max(0, passed - arrivals.count) +
    Math.max(0, answers - arrivals.answers);
  if (missing() === 0) return;
  while (missing() > 0) {
    const left = deadline - Date.now();
    const before = missing();
    if (left > 0) await arrivals.nextKey(Math.min(limits.quietMs, left));
    if (left <= 0 || missing() === before) {
      console.warn(`Went on with ${missing()} typed keys not yet arrived`);
      // An answer the engine kept to itself would hold up every later click.
      arrivals.alignAnswers(answers);
      break;
    }
  }
  // Woken at a key's arrival, before the editor has read what it typed.
  await nextTask();
}

/** The page's own counter, counting from the moment the page's script starts. */
export const pageKeyArrivals = new KeyArrivals();
if (typeof window !== "undefined") pageKeyArrivals.install(window);
