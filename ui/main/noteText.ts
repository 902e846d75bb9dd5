// What the main page shows of a note's text, from the content format. The list
// asks for the same bodies on every search keystroke, so it reads the plain
// text through the page-wide cache (same results as computing it afresh).
import {
  EMPTY_NOTE_PREVIEW,
  noteDisplayTitle,
  notePlainTextCached,
  notePreviewText,
} from "../editor/content";
import type { Note } from "../shell/commands";

export function cardTitle(note: Note): string {
  return noteDisplayTitle(note);
}

export function cardPreview(note: Note): string {
  return notePreviewText(note.content) || EMPTY_NOTE_PREVIEW;
}

export function contentPlainText(contentHtml: string): string {
  return notePlainTextCached(contentHtml);
}
