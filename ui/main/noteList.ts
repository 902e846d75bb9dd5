// List rules of the main page: ordering, numbering, search and the time format.
import type { Note } from "../shell/commands";

export type SortMode = "updated" | "created";

export const SORT_MODE_KEY = "frostpad.sort-mode.v1";

const TIMESTAMP =
  /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(Z|[+-]\d{2}:\d{2})$/i;

/**
 * The instant of a host timestamp in milliseconds. Digits finer than a
 * millisecond are dropped, so such times compare equal and the id decides.
 */
export function timestampMs(text: string): number {
  const m = TIMESTAMP.exec(text);
  if (!m) return Date.parse(text);
  const [, year, month, day, hour, minute, second, fraction = "", zone] = m;
  const millis = Number(fraction.slice(0, 3).padEnd(3, "0"));
  let offsetMinutes = 0;
  if (zone !== "Z" && zone !== "z") {
    const sign = zone.startsWith("-") ? -1 : 1;
    offsetMinutes =
      sign * (Number(zone.slice(1, 3)) * 60 + Number(zone.slice(4, 6)));
  }
  return (
    Date.UTC(
      Number(year),
      Number(month) - 1,
      Number(day),
      Number(hour),
      Number(minute),
      Number(second),
      millis,
    ) -
    offsetMinutes * 60_000
  );
}

interface Instants {
  createdAt: string;
  updatedAt: string;
  created: number;
  updated: number;
}

// The list is sorted again on every search keystroke; its notes' times are
// parsed once per note object (and again when the note's texts change).
const instantsByNote = new WeakMap<Note, Instants>();

function instantsOf(note: Note): Instants {
  const hit = instantsByNote.get(note);
  if (
    hit !== undefined &&
    hit.createdAt === note.createdAt &&
    hit.updatedAt === note.updatedAt
  ) {
    return hit;
  }
  const entry = {
    createdAt: note.createdAt,
    updatedAt: note.updatedAt,
    created: timestampMs(note.createdAt),
    updated: timestampMs(note.updatedAt),
  };
  instantsByNote.set(note, entry);
  return entry;
}

/** Newest key first, the higher id first among equal keys. Leaves its input alone. */
export function sortNotes(notes: readonly Note[], mode: SortMode): Note[] {
  const key = mode === "created" ? "created" : "updated";
  return notes
    .map((note) => ({ note, ms: instantsOf(note)[key] }))
    .sort((a, b) => b.ms - a.ms || b.note.id - a.note.id)
    .map((entry) => entry.note);
}

/** 1-based positions by creation time (ties by id), over every note. */
export function computeSequenceNumbers(
  notes: readonly Note[],
): Map<number, number> {
  const ordered = notes
    .map((note) => ({ id: note.id, ms: instantsOf(note).created }))
    .sort((a, b) => a.ms - b.ms || a.id - b.id);
  return new Map(ordered.map((entry, index) => [entry.id, index + 1]));
}

/** A note's number, or its id when it has none. */
export function sequenceNumberOf(
  numbers: ReadonlyMap<number, number>,
  note: Note,
): number {
  return numbers.get(note.id) ?? note.id;
}

export function noteLabel(sequenceNumber: number): string {
  return `笔记${sequenceNumber}`;
}

export function referenceLabel(note: Note, sequenceNumber: number): string {
  return note.title.trim() || noteLabel(sequenceNumber);
}

export function computeReferenceLabels(
  notes: readonly Note[],
  numbers: ReadonlyMap<number, number>,
): Map<number, string> {
  return new Map(
    notes.map((note) => [
      note.id,
      referenceLabel(note, sequenceNumberOf(numbers, note)),
    ]),
  );
}

/**
 * Substring search over the title and the content's plain text, without regard
 * to case. The line feed keeps a match from spanning title and body.
 */
export function matchesSearch(
  note: Note,
  query: string,
  plainText: (contentHtml: string) => string,
): boolean {
  const needle = searchNeedle(query);
  return needle === "" || containsNeedle(note, needle, plainText);
}

/**
 * The notes that `matchesSearch` keeps, in their order; the notes themselves
 * when the query is blank. A query that extends one asked lately of the same
 * list looks only through that query's results: whatever holds the longer
 * needle holds the shorter one too.
 */
export function filterBySearch(
  notes: readonly Note[],
  query: string,
  plainText: (contentHtml: string) => string,
): readonly Note[] {
  const needle = searchNeedle(query);
  if (needle === "") return notes;
  const recent = recentResultsOf(notes, plainText);
  let from = notes;
  let fromNeedle = "";
  for (const entry of recent) {
    if (entry.needle === needle) return entry.shown;
    if (
      needle.includes(entry.needle) &&
      entry.needle.length > fromNeedle.length
    ) {
      from = entry.shown;
      fromNeedle = entry.needle;
    }
  }
  const shown: Note[] = [];
  for (const note of from) {
    if (containsNeedle(note, needle, plainText)) shown.push(note);
  }
  recent.unshift({ needle, shown });
  if (recent.length > RECENT_RESULTS) recent.pop();
  return shown;
}

// Typing a query and erasing it again asks each of its prefixes twice.
const RECENT_RESULTS = 16;

interface RecentResults {
  plainText: (contentHtml: string) => string;
  entries: { needle: string; shown: readonly Note[] }[];
}

const recentResults = new WeakMap<readonly Note[], RecentResults>();

function recentResultsOf(
  notes: readonly Note[],
  plainText: (contentHtml: string) => string,
): RecentResults["entries"] {
  let recent = recentResults.get(notes);
  if (recent === undefined || recent.plainText !== plainText) {
    recent = { plainText, entries: [] };
    recentResults.set(notes, recent);
  }
  return recent.entries;
}

// How far each list's search texts have been made.
const preparedUpTo = new WeakMap<readonly Note[], number>();

/**
 * Makes the search texts of `notes` while `hasTime(made)` holds (`made`: how many
 * this call made so far), going on where the last call for the same list
 * stopped. True once all are made: searching the list then only compares texts.
 */
export function prepareSearchTexts(
  notes: readonly Note[],
  plainText: (contentHtml: string) => string,
  hasTime: (made: number) => boolean,
): boolean {
  const first = preparedUpTo.get(notes) ?? 0;
  let next = first;
  while (next < notes.length && hasTime(next - first)) {
    searchTextOf(notes[next], plainText);
    next++;
  }
  preparedUpTo.set(notes, next);
  return next === notes.length;
}

function searchNeedle(query: string): string {
  return query.trim().toLowerCase();
}

interface SearchTextEntry {
  title: string;
  content: string;
  plainText: (contentHtml: string) => string;
  lowerTitle: string;
  /** The plain text itself when lower-casing changes nothing. */
  lowerBody: string;
}

// Every keystroke of a search tests every note, and a size-limited cache of
// plain texts misses on every one of them once the list is larger than it.
// Kept per note object: a note that leaves the list takes its entry along.
const searchTexts = new WeakMap<Note, SearchTextEntry>();

function searchTextOf(
  note: Note,
  plainText: (contentHtml: string) => string,
): SearchTextEntry {
  const hit = searchTexts.get(note);
  if (
    hit !== undefined &&
    hit.title === note.title &&
    hit.content === note.content &&
    hit.plainText === plainText
  ) {
    return hit;
  }
  const { title, content } = note;
  const entry = {
    title,
    content,
    plainText,
    lowerTitle: title.toLowerCase(),
    lowerBody: plainText(content).toLowerCase(),
  };
  searchTexts.set(note, entry);
  return entry;
}

/**
 * Whether "title, line feed, plain text" lower-cased holds `needle`. Title and
 * body are searched apart, so no joined copy of the body is kept; only a needle
 * with a line feed could span the two.
 */
function containsNeedle(
  note: Note,
  needle: string,
  plainText: (contentHtml: string) => string,
): boolean {
  const { lowerTitle, lowerBody } = searchTextOf(note, plainText);
  if (lowerTitle.includes(needle) || lowerBody.includes(needle)) return true;
  return (
    needle.includes("\n") && `${lowerTitle}\n${lowerBody}`.includes(needle)
  );
}

// A list's notes in each order. The page's lists are replaced, never changed in
// place, so a search keystroke filters the order it already has instead of
// sorting every note again.
const ordersByList = new WeakMap<
  readonly Note[],
  Partial<Record<SortMode, readonly Note[]>>
>();

/** `sortNotes` of a list that is never changed in place, sorted once per list and mode. */
export function sortedNotes(
  notes: readonly Note[],
  mode: SortMode,
): readonly Note[] {
  let orders = ordersByList.get(notes);
  if (orders === undefined) {
    orders = {};
    ordersByList.set(notes, orders);
  }
  return (orders[mode] ??= sortNotes(notes, mode));
}

export function countText(visibleCount: number, searchText: string): string {
  return searchText.trim() === ""
    ? `${visibleCount} 条笔记`
    : `${visibleCount} 条搜索结果`;
}

const pad2 = (n: number) => String(n).padStart(2, "0");

/** Local time as "YYYY/MM/DD  HH:mm" (two spaces). */
export function formatNoteTime(timestamp: string): string {
  const ms = timestampMs(timestamp);
  if (Number.isNaN(ms)) return timestamp;
  const d = new Date(ms);
  return `${d.getFullYear()}/${pad2(d.getMonth() + 1)}/${pad2(d.getDate())}  ${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

export function readSortMode(storage: Storage | null): SortMode {
  try {
    return storage?.getItem(SORT_MODE_KEY) === "created"
      ? "created"
      : "updated";
  } catch {
    return "updated";
  }
}

export function writeSortMode(storage: Storage | null, mode: SortMode): void {
  try {
    storage?.setItem(SORT_MODE_KEY, mode);
  } catch {
    // A storage that cannot be written only loses the choice for next time.
  }
}

/** Texts about note references; only these are cleared by clearReferenceError. */
export function isReferenceMessage(text: string): boolean {
  return text.includes("引用") && text.includes("笔记");
}
