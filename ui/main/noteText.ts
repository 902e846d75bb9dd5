// What the main page shows of a note's text. The content format module will
// supply the body's plain text and preview; until it is wired in, cards and the
// search know the title only.
import type { Note } from "../shell/commands";

export const UNTITLED_NOTE = "未命名笔记";
export const EMPTY_PREVIEW = "开始记录你的想法、备忘或灵感。";

export function cardTitle(note: Note): string {
  return note.title.trim() || UNTITLED_NOTE;
}

export function cardPreview(_note: Note): string {
  return EMPTY_PREVIEW;
}

export function contentPlainText(_contentHtml: string): string {
  return "";
}
