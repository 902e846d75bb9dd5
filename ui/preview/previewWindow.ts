// Creating, reusing and closing the note-preview window. Both pages load this
// module; each holds its own `shownPreviewJson`.
import { dismissNotePreviewWindow } from "../shell/commands";
import { emit, listen, type UnlistenFn } from "../shell/event";
import { WebviewWindow, type WebviewWindowOptions } from "../shell/webview";
import { AppWindow, getCurrentWindow } from "../shell/window";
import {
  computePreviewPlacement,
  PREVIEW_CLOSE_REQUEST_EVENT,
  PREVIEW_MIN_HEIGHT,
  PREVIEW_MIN_WIDTH,
  PREVIEW_OPEN_KEY,
  PREVIEW_PAGE,
  PREVIEW_PAYLOAD_KEY,
  PREVIEW_WINDOW_LABEL,
  type NotePreviewPayload,
  type PreviewPlacement,
} from "./previewRules";

/** What the window gets beyond the shell's common options. */
export interface PreviewWindowOptions extends WebviewWindowOptions {
  minWidth: number;
  minHeight: number;
  maximizable: boolean;
  minimizable: boolean;
  /** The owner: the preview stays with the main window and has no taskbar entry. */
  parent: string;
}

// The pause after creation before the window is raised and shown again.
const SETTLE_MS = 120;

let shownPreviewJson: string | null = null;

// Window operations of this page run one after another, so a close can never
// destroy a window that a later show has just created.
let queue: Promise<unknown> = Promise.resolve();
function exclusive<T>(operation: () => Promise<T>): Promise<T> {
  const run = queue.then(operation, operation);
  queue = run.catch(() => undefined);
  return run;
}

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function readStored(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Writes only a changed value, so the other page hears only real changes. */
export function writeStored(key: string, value: string): void {
  try {
    const store = storage();
    if (store && store.getItem(key) !== value) store.setItem(key, value);
  } catch (error) {
    console.error(`Writing ${key} failed:`, error);
  }
}

const sleep = (ms: number) =>
  new Promise<void>((resolve) => setTimeout(resolve, ms));

async function placementBesideMain(): Promise<PreviewPlacement> {
  const main = await getCurrentWindow();
  const [position, size, monitor] = await Promise.all([
    main.outerPosition(),
    main.outerSize(),
    main.currentMonitor(),
  ]);
  return computePreviewPlacement({
    main: { ...position, ...size },
    monitor: monitor && {
      scaleFactor: monitor.scaleFactor,
      workArea: { ...monitor.workArea.position, ...monitor.workArea.size },
    },
    devicePixelRatio: window.devicePixelRatio,
    screenAvailable: {
      width: window.screen.availWidth,
      height: window.screen.availHeight,
    },
  });
}

async function showIfHidden(win: AppWindow): Promise<void> {
  if (!(await win.isVisible())) await win.show();
}

/** Shows `payload` in the preview window, creating the window beside the main one when needed. */
export function showNotePreviewWindow(
  payload: NotePreviewPayload,
): Promise<void> {
  return exclusive(async () => {
    const json = JSON.stringify(payload);
    // The payload goes first, so a new page finds it when it starts.
    writeStored(PREVIEW_PAYLOAD_KEY, json);
    writeStored(PREVIEW_OPEN_KEY, "1");

    const existing = await AppWindow.getByLabel(PREVIEW_WINDOW_LABEL);
    if (existing && json === shownPreviewJson) {
      await showIfHidden(existing);
      return;
    }
    if (existing) {
      // The host keeps an existing window beside the main one; it stays where it is.
      await existing.setTitle(payload.noteLabel);
      shownPreviewJson = json;
      await existing.setAlwaysOnTop(false);
      await showIfHidden(existing);
      return;
    }

    const place = await placementBesideMain();
    const options: PreviewWindowOptions = {
      page: PREVIEW_PAGE,
      title: payload.noteLabel,
      x: place.x,
      y: place.y,
      width: place.width,
      height: place.height,
      minWidth: PREVIEW_MIN_WIDTH,
      minHeight: PREVIEW_MIN_HEIGHT,
      focus: true,
      resizable: true,
      maximizable: false,
      minimizable: false,
      decorations: false,
      transparent: true,
      composited: true,
      shadow: false,
      skipTaskbar: true,
      alwaysOnTop: false,
      visible: true,
      parent: "main",
    };
    let created: WebviewWindow;
    try {
      created = await WebviewWindow.create(PREVIEW_WINDOW_LABEL, options);
    } catch (reason) {
      throw new Error(String(reason), { cause: reason });
    }
    await sleep(SETTLE_MS);
    await created.setAlwaysOnTop(false);
    await created.show();
    shownPreviewJson = json;
  });
}

/** The main page's close: flag the preview closed and destroy its window. */
export function closeNotePreviewWindow(): Promise<void> {
  return exclusive(async () => {
    writeStored(PREVIEW_OPEN_KEY, "0");
    shownPreviewJson = null;
    try {
      const win = await AppWindow.getByLabel(PREVIEW_WINDOW_LABEL);
      await win?.destroy();
    } catch {
      // Already gone, or going: nothing left to close.
    }
  });
}

/** The preview page's close: flag it closed, then ask the host to close the window. */
export async function dismissNotePreview(): Promise<void> {
  writeStored(PREVIEW_OPEN_KEY, "0");
  shownPreviewJson = null;
  await dismissNotePreviewWindow();
}

/** Asks the main page to close the preview, for when the host command failed. */
export async function requestNotePreviewClose(): Promise<void> {
  await emit(PREVIEW_CLOSE_REQUEST_EVENT);
}

export function listenNotePreviewCloseRequest(
  handler: () => void,
): Promise<UnlistenFn> {
  return listen(PREVIEW_CLOSE_REQUEST_EVENT, () => handler());
}
