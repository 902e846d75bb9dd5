// What the two pages agree on about the note-preview window: its label, the
// storage keys, the payload and where a new window goes. Pure, no shell calls.
import { noteDisplayTitle, notePlainText } from "../editor/content";
import { formatNoteTime, noteLabel } from "../main/noteList";
import type { Note } from "../shell/commands";

export const PREVIEW_WINDOW_LABEL = "note-preview";
export const PREVIEW_PAGE = "preview-note.html";
export const PREVIEW_PAYLOAD_KEY = "frostpad.note-preview.payload";
export const PREVIEW_OPEN_KEY = "frostpad.note-preview.open";
export const PREVIEW_CLOSE_REQUEST_EVENT = "note-preview-close-request";

export type PreviewTheme = "light" | "dark";

export interface NotePreviewPayload {
  noteId: number;
  noteLabel: string;
  title: string;
  content: string;
  createdAt: string;
  updatedAt: string;
  theme: PreviewTheme;
}

/** The payload for a note as the list holds it; without a sequence number the id stands in. */
export function buildPreviewPayload(
  note: Note,
  sequenceNumber: number | undefined,
  theme: PreviewTheme,
): NotePreviewPayload {
  return {
    noteId: note.id,
    noteLabel: noteLabel(sequenceNumber ?? note.id),
    title: noteDisplayTitle(note),
    content: notePlainText(note.content),
    createdAt: formatNoteTime(note.createdAt),
    updatedAt: formatNoteTime(note.updatedAt),
    theme,
  };
}

/**
 * The payload a stored text stands for, or null when it is missing, not JSON or
 * not shaped like one: the page then keeps what it shows.
 */
export function parsePreviewPayload(
  text: string | null | undefined,
): NotePreviewPayload | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const record = value as Record<string, unknown>;
  const strings = [
    "noteLabel",
    "title",
    "content",
    "createdAt",
    "updatedAt",
  ] as const;
  if (typeof record.noteId !== "number") return null;
  if (strings.some((key) => typeof record[key] !== "string")) return null;
  return {
    noteId: record.noteId,
    noteLabel: record.noteLabel as string,
    title: record.title as string,
    content: record.content as string,
    createdAt: record.createdAt as string,
    updatedAt: record.updatedAt as string,
    theme: record.theme === "dark" ? "dark" : "light",
  };
}

// Logical pixels.
export const PREVIEW_WIDTH = 356;
export const PREVIEW_MIN_WIDTH = 300;
export const PREVIEW_MIN_HEIGHT = 320;
const GAP = 8;
const TOP_OFFSET = 68;
const HEIGHT_MARGIN = 96;
const HEIGHT_MIN = 420;
const HEIGHT_MAX = 660;

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface PlacementInput {
  /** The main window's outer rectangle, physical pixels. */
  main: Rect;
  /** The main window's monitor, physical pixels; null when the shell knows none. */
  monitor: { scaleFactor: number; workArea: Rect } | null;
  devicePixelRatio?: number;
  /** The screen's available size, for when there is no monitor. */
  screenAvailable: { width: number; height: number };
}

export interface PreviewPlacement {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Nearest whole number, halves up. */
const roundHalfUp = (value: number) => Math.floor(value + 0.5);

/** The preview's height for a main window this tall (logical). */
export function previewHeight(mainOuterHeight: number): number {
  return Math.min(
    HEIGHT_MAX,
    Math.max(HEIGHT_MIN, roundHalfUp(mainOuterHeight - HEIGHT_MARGIN)),
  );
}

/**
 * At most `high`, then at least `low`: the lower bound wins an empty range, so a preview
 * larger than the work area keeps its top-left corner (title and buttons) on screen.
 */
function clampLowWins(value: number, low: number, high: number): number {
  return Math.max(Math.min(value, high), low);
}

/** Where a new preview window goes, in logical pixels: beside the main window. */
export function computePreviewPlacement(
  input: PlacementInput,
): PreviewPlacement {
  const ratio = input.devicePixelRatio;
  const scale =
    input.monitor?.scaleFactor ||
    (ratio !== undefined && ratio > 0 ? ratio : 1);
  const main = {
    x: input.main.x / scale,
    y: input.main.y / scale,
    width: input.main.width / scale,
    height: input.main.height / scale,
  };
  const area = input.monitor
    ? {
        left: input.monitor.workArea.x / scale,
        top: input.monitor.workArea.y / scale,
        right:
          (input.monitor.workArea.x + input.monitor.workArea.width) / scale,
        bottom:
          (input.monitor.workArea.y + input.monitor.workArea.height) / scale,
      }
    : {
        left: 0,
        top: 0,
        right: input.screenAvailable.width,
        bottom: input.screenAvailable.height,
      };

  const width = PREVIEW_WIDTH;
  const height = previewHeight(main.height);
  const right = main.x + main.width + GAP;
  const left = main.x - width - GAP;
  let x: number;
  if (right + width <= area.right) x = right;
  else if (left >= area.left) x = left;
  else x = clampLowWins(right, area.left + GAP, area.right - width - GAP);
  const y = clampLowWins(
    main.y + TOP_OFFSET,
    area.top + GAP,
    area.bottom - height - GAP,
  );
  return { x, y, width, height };
}
