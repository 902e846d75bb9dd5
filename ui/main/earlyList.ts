import { listNotes, type Note } from "../shell/commands";
import type { EarlyNotes } from "./noteListStore";

/**
 * The first note list is asked for as soon as the page's script runs: the host answers
 * the first screenful (or a short list whole) within a few milliseconds, and the page's
 * first render can then show the cards at once, instead of painting an empty list first
 * and the cards a slow frame later. The page's first list load takes the answer over.
 */
interface EarlyList {
  whole: Promise<Note[]>;
  notes: EarlyNotes | null;
  onFirst: ((first: Note[]) => void) | null;
  arrived: Promise<void>;
}

let early: EarlyList | null = null;

export function askForListEarly(list: typeof listNotes = listNotes): void {
  let arrive = () => {};
  const started: EarlyList = {
    whole: Promise.resolve([]),
    notes: null,
    onFirst: null,
    arrived: new Promise<void>((resolve) => (arrive = resolve)),
  };
  started.whole = list(null, (first) => {
    started.notes = { notes: first, complete: false };
    started.onFirst?.(first);
    arrive();
  });
  started.whole.then(
    (notes) => {
      started.notes ??= { notes, complete: true };
      arrive();
    },
    // A failure is the first load's to show, once it takes the answer over.
    () => arrive(),
  );
  early = started;
}

/**
 * Resolves once the list asked for early has answered (its first part, the whole of
 * it or its failure), or after `limitMs`, whichever comes first.
 */
export function earlyListArrived(limitMs: number): Promise<void> {
  if (early === null) return Promise.resolve();
  return Promise.race([
    early.arrived,
    new Promise<void>((resolve) => setTimeout(resolve, limitMs)),
  ]);
}

/** What of the list asked for early is in already, if anything. */
export function earlyNotes(): EarlyNotes | null {
  return early?.notes ?? null;
}

/**
 * The list asked for early, for the first load only: its first part goes to
 * `onFirstPart` (now, if it is in already), and the promise gives the whole list.
 * Null when nothing was asked for early or it was taken already.
 */
export function takeEarlyList(
  onFirstPart?: (first: Note[]) => void,
): Promise<Note[]> | null {
  const taken = early;
  early = null;
  if (taken === null) return null;
  if (taken.notes !== null && !taken.notes.complete) {
    onFirstPart?.([...taken.notes.notes]);
  } else {
    taken.onFirst = onFirstPart ?? null;
  }
  return taken.whole;
}
