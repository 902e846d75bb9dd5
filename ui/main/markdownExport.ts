import type { Mark, Node as PMNode } from "prosemirror-model";
import { parseDocumentHtml } from "../editor/documentHtml";
import { noteSchema } from "../editor/schema";
import {
  encodeComponent,
  filePathFromHref,
  noteIdFromHref,
  pictureNameFromSrc,
} from "../editor/uris";
import type { Note } from "../shell/commands";

/** Where an export puts the pictures, beside the notes' files. */
export const EXPORT_PICTURE_FOLDER = "images";
/** The most characters of a title an exported file's name keeps. */
export const EXPORT_NAME_LIMIT = 80;

/** One note as a Markdown file: its name, its text and the pictures it links to. */
export interface ExportedNote {
  fileName: string;
  text: string;
  pictures: string[];
}

// Characters no file system here or on Windows takes in a name, and control characters.
// eslint-disable-next-line no-control-regex
const UNSAFE_IN_NAME = /[/\\:*?"<>|\u0000-\u001f\u007f]/g;
const RESERVED_ON_WINDOWS = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;

/** A title made into a file name's stem: unsafe characters out, kept short, never hidden. */
function safeStem(text: string): string {
  const stem = Array.from(
    text.replace(UNSAFE_IN_NAME, "_").replace(/\s+/g, " ").trim(),
  )
    .slice(0, EXPORT_NAME_LIMIT)
    .join("")
    .replace(/[. ]+$/, "")
    .replace(/^\./, "_");
  return RESERVED_ON_WINDOWS.test(stem) ? `${stem}_` : stem;
}

/**
 * Each note's file name: its trimmed title, else its label ("笔记3"), made safe, with " (2)",
 * " (3)" … where names would meet (regardless of case, as some file systems compare them).
 */
export function exportFileNames(
  notes: readonly Note[],
  labelOf: (note: Note) => string,
): Map<number, string> {
  const taken = new Set<string>();
  const names = new Map<number, string>();
  for (const note of notes) {
    const stem = safeStem(note.title) || safeStem(labelOf(note)) || "笔记";
    let name = `${stem}.md`;
    for (let n = 2; taken.has(name.toLowerCase()); n++) {
      name = `${stem} (${n}).md`;
    }
    taken.add(name.toLowerCase());
    names.set(note.id, name);
  }
  return names;
}

/**
 * Text as Markdown shows it literally: the characters that start emphasis, links, code,
 * HTML and entities escaped; a line's leading spaces and list, heading or quote markers
 * kept from meaning anything; line breaks inside a paragraph as hard breaks.
 */
export function escapeMarkdownText(text: string): string {
  return text
    .split("\n")
    .map((line) =>
      line
        .replace(/[\\`*_[\]<>|~&!#]/g, "\\$&")
        .replace(/^[ \t]+|[ \t]+$/g, (space) =>
          Array.from(space, (c) => (c === "\t" ? "&#9;" : "&#32;")).join(""),
        )
        .replace(/^([-+=])/, "\\$1")
        .replace(/^(\d+)([.)])/, "$1\\$2"),
    )
    .join("\\\n");
}

/** A link destination in angle brackets: spaces and parentheses allowed, brackets escaped. */
function destination(url: string): string {
  return `<${url.replace(/[<>\n]/g, (c) => encodeURIComponent(c))}>`;
}

/** A local path as a file: address ("C:\\x y" and "/x y" alike). */
function fileUrl(path: string): string {
  const slashed = path.replace(/\\/g, "/");
  const drive = /^[A-Za-z]:/.exec(slashed)?.[0];
  const rest = drive ? slashed.slice(drive.length) : slashed;
  const encoded = rest.split("/").map(encodeComponent).join("/");
  if (drive) return `file:///${drive}${encoded}`;
  return rest.startsWith("/") ? `file://${encoded}` : encoded;
}

/** Where a link in an exported note points: null when it points nowhere the files can. */
function linkTarget(
  mark: Mark,
  fileNames: ReadonlyMap<number, string>,
): string | null {
  const href = String(mark.attrs.href ?? "");
  switch (mark.attrs.linkKind) {
    case "note": {
      const id = noteIdFromHref(href);
      const name = id === null ? undefined : fileNames.get(id);
      return name === undefined ? null : encodeComponent(name);
    }
    case "file": {
      const path = filePathFromHref(href);
      return path === "" ? null : fileUrl(path);
    }
    default:
      return href === "" ? null : href;
  }
}

function paragraphMarkdown(
  paragraph: PMNode,
  fileNames: ReadonlyMap<number, string>,
): string {
  let out = "";
  // Runs of text under one link become one Markdown link.
  let run: { mark: Mark | null; text: string } = { mark: null, text: "" };
  const flush = () => {
    if (run.text === "") return;
    const target = run.mark ? linkTarget(run.mark, fileNames) : null;
    const text = escapeMarkdownText(run.text);
    out += target === null ? text : `[${text}](${destination(target)})`;
    run = { mark: null, text: "" };
  };
  paragraph.forEach((child) => {
    const mark = noteSchema.marks.link.isInSet(child.marks) ?? null;
    if (mark !== run.mark) flush();
    run.mark = mark;
    run.text += child.text ?? "";
  });
  flush();
  return out;
}

/**
 * A note as a Markdown file: a front-matter block with its title and times, then its
 * paragraphs; web links and file links as links, references to other notes as links to
 * their files (plain text where the note is not exported), pictures from `images/`.
 */
export function noteMarkdown(
  note: Note,
  fileNames: ReadonlyMap<number, string>,
): ExportedNote {
  const blocks: string[] = [];
  const pictures: string[] = [];
  parseDocumentHtml(note.content).forEach((block) => {
    if (block.type === noteSchema.nodes.image) {
      const name =
        block.attrs.imageName ?? pictureNameFromSrc(block.attrs.src) ?? null;
      if (name === null) return;
      pictures.push(name);
      const alt = escapeMarkdownText(
        block.attrs.ownAlt ?? block.attrs.alt ?? "",
      );
      blocks.push(
        `![${alt}](${destination(`${EXPORT_PICTURE_FOLDER}/${encodeComponent(name)}`)})`,
      );
      return;
    }
    const text = paragraphMarkdown(block, fileNames);
    if (text !== "") blocks.push(text);
  });
  const frontMatter = [
    "---",
    `title: ${JSON.stringify(note.title.trim())}`,
    `created: ${note.createdAt}`,
    `updated: ${note.updatedAt}`,
    "---",
  ].join("\n");
  return {
    fileName: fileNames.get(note.id) ?? `${note.id}.md`,
    text: `${frontMatter}\n\n${blocks.join("\n\n")}\n`,
    pictures: [...new Set(pictures)],
  };
}
