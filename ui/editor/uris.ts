import { trimWhitespace } from "./whitespace";

export const PICTURE_SCHEME = "frostpad-image://";
export const FILE_SCHEME = "frostpad-file://";
export const NOTE_SCHEME = "frostpad-note://";

const LONE_SURROGATE =
  /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

/**
 * URI-component encoding that cannot throw: a lone surrogate has no UTF-8 form, so it is
 * written as U+FFFD (as TextEncoder would) instead of raising URIError.
 */
export function encodeComponent(text: string): string {
  return encodeURIComponent(text.replace(LONE_SURROGATE, "\ufffd"));
}

/** A malformed escape leaves the text as it was. */
export function decodeComponent(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** The remainder after `prefix`, or null when the trimmed text does not start with it. */
function afterPrefix(
  text: string | null | undefined,
  prefix: string,
): string | null {
  if (typeof text !== "string") return null;
  const trimmed = trimWhitespace(text);
  return trimmed.startsWith(prefix) ? trimmed.slice(prefix.length) : null;
}

export function toPictureSrc(pictureName: string): string {
  return PICTURE_SCHEME + encodeComponent(pictureName);
}

/** The decoded picture name of a picture-scheme `src`; null for any other address. */
export function pictureNameFromSrc(
  src: string | null | undefined,
): string | null {
  const rest = afterPrefix(src, PICTURE_SCHEME);
  return rest === null ? null : decodeComponent(rest);
}

const FILE_URL = /^file:(\/*)/i;
const DRIVE = /^[A-Za-z]:/;

function stripFileUrl(path: string): string {
  const match = FILE_URL.exec(path);
  if (!match) return path;
  const rest = path.slice(match[0].length);
  // "file:///C:/x" names C:/x, but "file:///home/x" names /home/x: dropping every slash would
  // turn a POSIX path into a relative one, so one is kept unless a drive letter follows.
  if (match[1] !== "" && rest !== "" && !DRIVE.test(rest)) return "/" + rest;
  return rest;
}

/** The link address of a local file or folder; "" when there is no path. */
export function toFileHref(path: string): string {
  const local = stripFileUrl(trimWhitespace(path));
  return local === "" ? "" : FILE_SCHEME + encodeComponent(local);
}

/** The local path behind a file link; any other text is taken to be a path already. */
export function filePathFromHref(href: string | null | undefined): string {
  if (typeof href !== "string") return "";
  const trimmed = trimWhitespace(href);
  if (trimmed === "") return "";
  if (trimmed.startsWith(FILE_SCHEME))
    return decodeComponent(trimmed.slice(FILE_SCHEME.length));
  return stripFileUrl(trimmed);
}

/** The address of a note reference; "" unless `id` names a note (a whole part of 1 or more). */
export function toNoteHref(id: number): string {
  if (typeof id !== "number" || !Number.isFinite(id)) return "";
  const whole = Math.trunc(id);
  // 0.5 would give "frostpad-note://0", an address that names no note.
  if (whole < 1) return "";
  // BigInt keeps large ids in plain digits where String() would switch to "1e+21".
  return NOTE_SCHEME + BigInt(whole).toString();
}

/** The note id of a reference address, read leniently ("12abc" gives 12); null when none. */
export function noteIdFromHref(href: string | null | undefined): number | null {
  const rest = afterPrefix(href, NOTE_SCHEME);
  if (rest === null) return null;
  const id = Number.parseInt(rest, 10);
  return id > 0 ? id : null;
}

/** The last piece of a path (or file link address), for labels and link texts. */
export function pathDisplayName(text: string): string {
  const path = filePathFromHref(text);
  const pieces = path.split(/[/\\]/).filter((piece) => piece !== "");
  return pieces.length > 0 ? pieces[pieces.length - 1] : path;
}

// Control characters, spaces and the Unicode spaces that browsers skip inside a URL scheme.
const HREF_IGNORED =
  // eslint-disable-next-line no-control-regex -- the control characters are what it removes
  /[\u0000-\u0020\u00a0\u1680\u180e\u2000-\u2029\u205f\u3000]/g;
const SAFE_SCHEME = /^(?:https?|ftps?|mailto|tel|callto|sms|cid|xmpp):/i;
const SCHEME_RUN = /^[a-z0-9+.-]*/i;

/**
 * The link mark's address filter: web schemes, relative addresses and schemes with a hyphen
 * (the app's own) pass; "javascript:", "data:" and other bare schemes are refused.
 */
export function linkHrefPasses(href: string | null | undefined): boolean {
  if (href === null || href === undefined || href === "") return true;
  const text = href.replace(HREF_IGNORED, "");
  if (SAFE_SCHEME.test(text)) return true;
  if (!/^[a-z]/i.test(text)) return true;
  const run = SCHEME_RUN.exec(text)![0];
  if (run.length === text.length) return true;
  const next = text[run.length];
  return (next !== "/" && next !== ":") || run.includes("-");
}
