// What the main page shows of a note's text, from the content format.
import {
  EMPTY_NOTE_PREVIEW,
  noteDisplayTitle,
  notePlainText,
  notePreviewText,
} from "../editor/content";
import type { Note } from "../shell/commands";

export function cardTitle(note: Note): string {
  return noteDisplayTitle(note);
}

export function cardPreview(note: Note): string {
  return notePreviewText(note.content) || EMPTY_NOTE_PREVIEW;
}

// No glyph of the cards' fonts (12 px at the least) is narrower than this.
const NARROWEST_GLYPH_PX = 2;
// Limits change in steps, so that a resize re-renders the cards now and then only.
const CARD_TEXT_STEP = 128;

/**
 * How many characters of a card's text can show on `lines` lines of a list
 * `widthPx` wide, rounded up: a card's title is clipped to one line and its
 * preview to two, and a long note's text laid out past them only costs time.
 */
export function cardTextLimit(widthPx: number, lines: number): number {
  const most = Math.ceil((Math.max(widthPx, 0) * lines) / NARROWEST_GLYPH_PX);
  return Math.max(1, Math.ceil(most / CARD_TEXT_STEP)) * CARD_TEXT_STEP;
}

/** The start of `text` that `limit` characters hold, never half of a surrogate pair. */
export function shownStart(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const last = text.charCodeAt(limit - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? limit - 1 : limit);
}

/**
 * The plain text a search looks in. Not through the page-wide cache of the
 * cards' texts: the search keeps each note's text itself, and a search over
 * every note would fill that cache with a second copy of them all.
 */
export function contentPlainText(contentHtml: string): string {
  return notePlainText(contentHtml);
}
