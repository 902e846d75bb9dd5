// How the page reports a failed host request: the console gets the error, the
// user the error's own text or the operation's fixed one.

export function logFailure(what: string, error: unknown): void {
  console.error(`${what}:`, error);
}

/** A script error shows its own message; anything else the operation's fixed text. */
export function failureText(error: unknown, fixedText: string): string {
  return error instanceof Error ? error.message : fixedText;
}
