// An input method's composition: the preedit it shows in a field while the user picks
// the characters, until it commits them (or drops them). The preedit is not the user's
// text yet; a field reports it only once committed.

/** Follows the compositions in a document: whether one is open, and its end. */
export class Compositions {
  private field: EventTarget | null = null;
  private readonly waiters = new Set<() => void>();

  install(target: EventTarget): () => void {
    const onStart = (event: Event) => {
      this.field = event.target;
    };
    const onEnd = () => {
      this.field = null;
      for (const wake of [...this.waiters]) wake();
    };
    target.addEventListener("compositionstart", onStart, true);
    target.addEventListener("compositionend", onEnd, true);
    return () => {
      target.removeEventListener("compositionstart", onStart, true);
      target.removeEventListener("compositionend", onEnd, true);
    };
  }

  get composing(): boolean {
    return this.field !== null;
  }

  /**
   * Ends an open composition in its own field, as the input method does when the field
   * loses the focus (it commits or drops the preedit, by its own rule), and gives the
   * field the focus back. Waits `ms` at most for the end, then for the field to read it.
   */
  async end(ms: number): Promise<void> {
    const field = this.field;
    if (!(field instanceof HTMLElement)) return;
    const ended = new Promise<void>((resolve) => {
      const done = () => {
        clearTimeout(timer);
        this.waiters.delete(done);
        resolve();
      };
      const timer = setTimeout(done, ms);
      this.waiters.add(done);
    });
    field.blur();
    await ended;
    this.field = null;
    field.focus({ preventScroll: true });
    // The field reads the committed text in a task of its own.
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
}

/** How long taking a note away waits for a composition it ends to end. */
export const COMPOSITION_END_MS = 300;

/** The page's compositions, followed from the moment the page's script starts. */
export const pageCompositions = new Compositions();
if (typeof window !== "undefined") pageCompositions.install(window);
