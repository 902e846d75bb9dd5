// Behaviour the shell adds to every page: drag regions, opening outside links
// with the system handler, no engine context menu outside text, and the receiving
// end of the event channel.
import { announceReady, installEventReceiver } from "./event";
import { openUrl } from "./opener";
import { currentWindowLabel, AppWindow } from "./window";

/** Pressing an element with this attribute (any value but "false") moves the window. */
export const DRAG_REGION_ATTRIBUTE = "data-frostpad-drag-region";

const EXTERNAL_SCHEMES = new Set(["http:", "https:", "mailto:", "tel:"]);

export function isDragRegion(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const value = target.getAttribute(DRAG_REGION_ATTRIBUTE);
  return value !== null && value !== "false";
}

async function onCurrentWindow(
  action: (win: AppWindow) => Promise<unknown>,
): Promise<void> {
  try {
    await action(new AppWindow(await currentWindowLabel()));
  } catch (error) {
    console.error("Window drag region action failed:", error);
  }
}

// Capture phase on window: runs before any page handler, so the press is never
// seen by the page. Only the marked element itself counts, not its children.
function onMouseDown(event: MouseEvent): void {
  if (event.button !== 0 || !isDragRegion(event.target)) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  if (event.detail === 2) {
    void onCurrentWindow((win) => win.toggleMaximize());
  } else {
    void onCurrentWindow((win) => win.startDragging());
  }
}

/** The address an outside link click should open, or null to leave it to the page. */
export function externalLinkTarget(event: MouseEvent): string | null {
  if (event.defaultPrevented || event.button !== 0) return null;
  if (event.metaKey || event.altKey) return null;
  const start = event.target instanceof Element ? event.target : null;
  const anchor = start?.closest("a");
  if (!(anchor instanceof HTMLAnchorElement) || !anchor.hasAttribute("href")) {
    return null;
  }
  const newWindow = anchor.target.toLowerCase() === "_blank";
  if (!newWindow && !event.ctrlKey && !event.shiftKey) return null;
  let url: URL;
  try {
    url = new URL(anchor.href);
  } catch {
    return null;
  }
  return EXTERNAL_SCHEMES.has(url.protocol) ? url.href : null;
}

// Bubble phase on window, registered before any page script: page handlers on
// the document and below run first, so their preventDefault is respected.
function onClick(event: MouseEvent): void {
  const url = externalLinkTarget(event);
  if (url === null) return;
  event.preventDefault();
  openUrl(url).catch((error: unknown) => {
    console.error("Opening a link failed:", error);
  });
}

/** True when a drag carries files from outside the page (the file manager, say). */
export function carriesFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes("Files");
}

// Files dragged in from outside belong to the shell, which ignores them: the page
// never sees the drop, and the web view never navigates to the file.
function onFileDrag(event: DragEvent): void {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  if (event.dataTransfer) event.dataTransfer.dropEffect = "none";
}

const TEXT_INPUT_TYPES = new Set([
  "text",
  "search",
  "url",
  "email",
  "tel",
  "password",
  "number",
]);

/** Whether `target` is somewhere text is typed: a text field, a text area or editable content. */
export function isTextTarget(target: EventTarget | null): boolean {
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) {
    return TEXT_INPUT_TYPES.has(target.type);
  }
  const host =
    target instanceof Element ? target.closest("[contenteditable]") : null;
  return host !== null && host.getAttribute("contenteditable") !== "false";
}

// Bubble phase on window: a page's own menu (the editor's) has already taken the event. Any
// other right click shows nothing, so the engine's menu with its Back and Reload never appears;
// only where text is typed does the engine's text menu (cut, copy, paste) stay.
function onContextMenu(event: MouseEvent): void {
  if (event.defaultPrevented || isTextTarget(event.target)) return;
  event.preventDefault();
}

let installed = false;

export function installShell(): void {
  if (installed) return;
  installed = true;
  window.addEventListener("mousedown", onMouseDown, true);
  window.addEventListener("click", onClick, false);
  window.addEventListener("contextmenu", onContextMenu, false);
  for (const type of ["dragenter", "dragover", "drop"] as const) {
    window.addEventListener(type, onFileDrag, true);
  }
  installEventReceiver();
  announceReady().catch((error: unknown) => {
    console.error("The host did not take the ready signal:", error);
  });
  // Ask early, so a drag press does not wait for the round trip.
  currentWindowLabel().catch((error: unknown) => {
    console.error("The current window is unknown:", error);
  });
}
