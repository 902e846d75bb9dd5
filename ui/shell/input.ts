// Keyboard input as the host saw it.
import { invokeShell } from "./bridge";

/**
 * How many key presses the host has handed to this page's web view so far, or when
 * the page's `pointerPress`-th pointer press (counted from 1) happened.
 */
export function keyCount(pointerPress?: number): Promise<number> {
  return invokeShell<number>(
    "input.keyCount",
    pointerPress === undefined ? {} : { pointerPress },
  );
}
