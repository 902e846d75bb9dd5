import { useCallback, useState } from "react";
import type { Note } from "../shell/commands";

/**
 * Creating a note from a button: once the new note is open, its title field takes the
 * keyboard, so typing goes straight into it. `focusTitleOf` names the note whose title
 * should take the focus when it shows; `titleFocused` says it has.
 */
export function useNewNoteFocus(create: () => Promise<Note | null>) {
  const [focusTitleOf, setFocusTitleOf] = useState<number | null>(null);
  const createNote = useCallback(async () => {
    const note = await create();
    if (note) setFocusTitleOf(note.id);
  }, [create]);
  const titleFocused = useCallback(() => setFocusTitleOf(null), []);
  return { createNote, focusTitleOf, titleFocused };
}
