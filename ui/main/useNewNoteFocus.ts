import { useCallback, useState } from "react";
import type { Note } from "../shell/commands";
import { pageKeyArrivals } from "./keyArrivals";

/**
 * Creating a note from a button: once the new note is open, its title field takes the
 * keyboard, so typing goes straight into it, unless the user has clicked somewhere else
 * meanwhile (into the new note's body, say): the focus stays where they put it.
 * `focusTitleOf` names the note whose title should take the focus when it shows;
 * `titleFocused` says it has.
 */
export function useNewNoteFocus(create: () => Promise<Note | null>) {
  const [focusTitleOf, setFocusTitleOf] = useState<number | null>(null);
  const createNote = useCallback(async () => {
    const presses = pageKeyArrivals.pointerPresses;
    const note = await create();
    if (note && pageKeyArrivals.pointerPresses === presses) {
      setFocusTitleOf(note.id);
    }
  }, [create]);
  const titleFocused = useCallback(() => setFocusTitleOf(null), []);
  return { createNote, focusTitleOf, titleFocused };
}
