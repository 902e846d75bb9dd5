// Pressing a button or a note card while typing leaves the keyboard focus in the
// field being typed in. Keys typed just before the press may still be on their way
// to the page (see keyArrivals.ts); had the press moved the focus, they would land in
// the button (a space would press it again) or nowhere. The button's action runs as
// usual on the click; whatever it does with the note waits for those keys first.

const PRESSABLE = "button, .note-card";

function isTextEntry(element: Element | null): boolean {
  if (!(element instanceof HTMLElement)) return false;
  if (element.isContentEditable) return true;
  if (element.closest("[contenteditable='true'], [contenteditable='']"))
    return true;
  if (element instanceof HTMLTextAreaElement) return true;
  return element instanceof HTMLInputElement && element.type !== "button";
}

function onMouseDown(event: MouseEvent): void {
  const target = event.target instanceof Element ? event.target : null;
  const pressed = target?.closest(PRESSABLE);
  if (!pressed || (pressed as HTMLButtonElement).disabled) return;
  if (!isTextEntry(document.activeElement)) return;
  event.preventDefault();
}

/** Installs the rule on the page's document; returns a function that removes it. */
export function keepTypingFocusOnPress(doc: Document = document): () => void {
  doc.addEventListener("mousedown", onMouseDown, true);
  return () => doc.removeEventListener("mousedown", onMouseDown, true);
}
