// Marks the document while the window is in the background, so decoration that keeps
// repainting (the drifting orbs) can rest until the user comes back.
export const INACTIVE_CLASS = "window-inactive";

export function trackWindowActivity(win: Window = window): () => void {
  const root = win.document.documentElement;
  const sync = () =>
    root.classList.toggle(INACTIVE_CLASS, !win.document.hasFocus());
  const onBlur = () => root.classList.add(INACTIVE_CLASS);
  const onFocus = () => root.classList.remove(INACTIVE_CLASS);
  win.addEventListener("blur", onBlur);
  win.addEventListener("focus", onFocus);
  sync();
  return () => {
    win.removeEventListener("blur", onBlur);
    win.removeEventListener("focus", onFocus);
    root.classList.remove(INACTIVE_CLASS);
  };
}
