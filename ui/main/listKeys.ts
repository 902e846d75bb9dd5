// The note list's keys, as a grid of one card a row: the arrows, Home, End and the
// page keys move between cards, Enter and Space open the focused card's note, Left and
// Right step across the card's own buttons. Tab is left alone: the list is one stop
// in the focus order (a roving tabindex), and Tab goes on past it.

export type ListKeyAction =
  | { kind: "card"; index: number }
  | { kind: "open" }
  | { kind: "part"; part: number }
  | null;

export interface ListKeyInput {
  key: string;
  /** The focused card's index among the visible notes. */
  index: number;
  count: number;
  /** Which of the card's focusable parts has the focus: 0 the card, 1.. its buttons. */
  part: number;
  /** How many parts a card has (the card and its buttons). */
  parts: number;
  /** How many cards Page Up and Page Down move by (those that fit the list's height). */
  pageSize: number;
}

/** What a key pressed in the list does, or null when the list leaves it alone. */
export function listKeyAction({
  key,
  index,
  count,
  part,
  parts,
  pageSize,
}: ListKeyInput): ListKeyAction {
  if (count <= 0) return null;
  const to = (i: number): ListKeyAction => ({
    kind: "card",
    index: Math.min(Math.max(i, 0), count - 1),
  });
  const page = Math.max(1, Math.floor(pageSize));
  switch (key) {
    case "ArrowDown":
      return to(index + 1);
    case "ArrowUp":
      return to(index - 1);
    case "Home":
      return to(0);
    case "End":
      return to(count - 1);
    case "PageDown":
      return to(index + page);
    case "PageUp":
      return to(index - page);
    case "ArrowRight":
      return { kind: "part", part: Math.min(part + 1, parts - 1) };
    case "ArrowLeft":
      return { kind: "part", part: Math.max(part - 1, 0) };
    // On a button, Enter and Space press the button itself.
    case "Enter":
    case " ":
      return part === 0 ? { kind: "open" } : null;
    default:
      return null;
  }
}

/** Which card holds the list's one Tab stop (-1: none): the focused one, else the open note's, else the first. */
export function tabStopIndex(
  notes: readonly { id: number }[],
  focusedId: number | null,
  selectedId: number | null,
): number {
  for (const id of [focusedId, selectedId]) {
    if (id === null) continue;
    const index = notes.findIndex((note) => note.id === id);
    if (index >= 0) return index;
  }
  return notes.length > 0 ? 0 : -1;
}
