// Marks the document while the window is in the background, and while the user is
// typing, so decoration that keeps repainting (the drifting orbs) can rest meanwhile.
// Each step of the orbs' drift repaints the whole window in the web view's software
// renderer; between keys that work delays the next key's text on screen.
export const INACTIVE_CLASS = "window-inactive";
export const TYPING_CLASS = "window-typing";
/** How long after the last key the orbs stay at rest. */
export const TYPING_REST_MS = 1500;

export function trackWindowActivity(win: Window = window): () => void {
  const root = win.document.documentElement;
  const sync = () =>
    root.classList.toggle(INACTIVE_CLASS, !win.document.hasFocus());
  const onBlur = () => root.classList.add(INACTIVE_CLASS);
  const onFocus = () => root.classList.remove(INACTIVE_CLASS);

  let rest: ReturnType<typeof setTimeout> | null = null;
  const onKey = () => {
    if (rest === null) root.classList.add(TYPING_CLASS);
    else clearTimeout(rest);
    rest = setTimeout(() => {
      rest = null;
      root.classList.remove(TYPING_CLASS);
    }, TYPING_REST_MS);
  };

  win.addEventListener("blur", onBlur);
  win.addEventListener("focus", onFocus);
  // Capture: the editor stops some keys before they would bubble up here.
  win.addEventListener("keydown", onKey, true);
  sync();
  return () => {
    win.removeEventListener("blur", onBlur);
    win.removeEventListener("focus", onFocus);
    win.removeEventListener("keydown", onKey, true);
    if (rest !== null) clearTimeout(rest);
    rest = null;
    root.classList.remove(INACTIVE_CLASS, TYPING_CLASS);
  };
}
