// Keyboard input as the host saw it.
import { invokeShell } from "./bridge";

/** What the host had handed to the page when the input method had answered the keys. */
export interface KeysAnswered {
  /** Keys passed to the page by the time the last of the keys typed before it that reached it did. */
  passed: number;
  /** The input method's answers so far: each reaches the page as a key event of its own. */
  answers: number;
}

/**
 * Answers once the input method has answered every key typed before the page's
 * `pointerPress`-th pointer press (or so far), or when it stops answering: how many keys
 * the host had handed to the view by then, and the input method's answers so far.
 */
export function keysAnswered(pointerPress?: number): Promise<KeysAnswered> {
  return invokeShell<KeysAnswered>(
    "input.keysAnswered",
    pointerPress === undefined ? {} : { pointerPress },
  );
}
