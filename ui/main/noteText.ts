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

/**
 * The plain text a search looks in. Not through the page-wide cache of the
 * cards' texts: the search keeps each note's text itself, and a search over
 * every note would fill that cache with a second copy of them all.
 */
export function contentPlainText(contentHtml: string): string {
  return notePlainText(contentHtml);
}
