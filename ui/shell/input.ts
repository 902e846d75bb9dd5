// Keyboard input as the host saw it.
import { invokeShell } from "./bridge";

/** How many key presses the host has handed to this page's web view so far. */
export function keyCount(): Promise<number> {
  return invokeShell<number>("input.keyCount");
}
