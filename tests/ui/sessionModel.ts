// The user's view of an editing session, for the randomized check of the main page:
// the steps a person takes, what each note should hold after them, and the shrinking
// of a failing sequence to a shortest one. No page here: the driver applies the steps
// to the page and to this model side by side.

/** Keys of a step that can still be on their way to the page when the next click lands. */
export interface KeyOptions {
  /** The keys reach the page only after the next click started. */
  delayed: boolean;
}

export type Step =
  | ({ kind: "type"; field: "body" | "title"; text: string } & KeyOptions)
  | ({ kind: "compose"; pinyin: string; text: string } & KeyOptions)
  | { kind: "pasteText"; text: string }
  | { kind: "pastePicture" }
  | { kind: "answerPicture" }
  | ({ kind: "clear" } & KeyOptions)
  | ({ kind: "undo" } & KeyOptions)
  | ({ kind: "redo" } & KeyOptions)
  | { kind: "switch"; target: number }
  | { kind: "create"; firstNoteButton: boolean }
  | { kind: "delete"; target: number | "open"; accept: boolean }
  | { kind: "search"; text: string }
  | { kind: "sort" }
  | { kind: "hide" }
  | { kind: "reload" }
  | { kind: "quit" }
  | { kind: "wait"; ms: number }
  | { kind: "typeSteadily"; words: string[] }
  | { kind: "storeFails"; failure: StoreFailure }
  | { kind: "storeRecovers" }
  | { kind: "kill" };

/** Why the host's saves fail while the store misbehaves, as the host names it. */
export type StoreFailure = "full" | "busy" | "unreachable";

export const STORE_FAILURES: StoreFailure[] = ["full", "busy", "unreachable"];

export type StepKind = Step["kind"];

/** What a body shows, as far as the check cares: its text and its pictures. */
export interface Body {
  text: string;
  pictures: string[];
}

export interface ModelNote {
  id: number;
  title: string;
  body: Body;
}

export const EMPTY_BODY: Body = { text: "", pictures: [] };

/** What a note held from a moment on, as the user typed it. */
export interface Version {
  at: number;
  title: string;
  body: Body;
}

/** Text with all white space removed: line breaks and spaces are layout, not content. */
export function squeeze(text: string): string {
  return text.replace(/\s+/g, "");
}

export function sameBody(a: Body, b: Body): boolean {
  return (
    squeeze(a.text) === squeeze(b.text) &&
    [...a.pictures].sort().join("|") === [...b.pictures].sort().join("|")
  );
}

export function describeBody(body: Body): string {
  const pictures = body.pictures.length
    ? ` + [${body.pictures.join(", ")}]`
    : "";
  return `${JSON.stringify(squeeze(body.text))}${pictures}`;
}

/**
 * The notes and the open note's undo history as the user expects them. The history
 * starts fresh whenever a note is loaded into the editor: undo never reaches past a load.
 */
export class SessionModel {
  notes = new Map<number, ModelNote>();
  open: number | null = null;
  private past: Body[] = [];
  private future: Body[] = [];
  /** Each note's versions, oldest first, as `record` saw them. */
  history = new Map<number, Version[]>();

  openNote(): ModelNote | null {
    return this.open === null ? null : (this.notes.get(this.open) ?? null);
  }

  /** Ids in creation order, the order of the page's sequence numbers. */
  ids(): number[] {
    return [...this.notes.keys()].sort((a, b) => a - b);
  }

  load(id: number | null): void {
    this.open = id;
    this.past = [];
    this.future = [];
  }

  create(id: number): void {
    this.notes.set(id, { id, title: "", body: EMPTY_BODY });
    this.load(id);
  }

  remove(id: number): void {
    this.notes.delete(id);
    if (this.open === id) this.load(null);
  }

  /** An undoable change of the open note's body (always one history entry). */
  edit(change: (body: Body) => Body): void {
    const note = this.openNote();
    if (!note) return;
    this.past.push(note.body);
    this.future = [];
    note.body = change(note.body);
  }

  undo(): void {
    const note = this.openNote();
    const previous = this.past.pop();
    if (!note || previous === undefined) return;
    this.future.push(note.body);
    note.body = previous;
  }

  redo(): void {
    const note = this.openNote();
    const next = this.future.pop();
    if (!note || next === undefined) return;
    this.past.push(note.body);
    note.body = next;
  }

  typeTitle(text: string): void {
    const note = this.openNote();
    if (note) note.title += text;
  }

  /** Notes what each note holds at `now`, where that changed since the last record. */
  record(now: number): void {
    for (const note of this.notes.values()) {
      const versions = this.history.get(note.id) ?? [];
      const last = versions.at(-1);
      if (
        !last ||
        last.title !== note.title ||
        !sameBody(last.body, note.body)
      ) {
        versions.push({ at: now, title: note.title, body: note.body });
      }
      this.history.set(note.id, versions);
    }
    for (const id of this.history.keys()) {
      if (!this.notes.has(id)) this.history.delete(id);
    }
  }

  /** A state note `id` passes through on the screen without being one the user keeps. */
  passing(id: number, title: string, body: Body, at: number): void {
    const versions = this.history.get(id) ?? [];
    versions.push({ at, title, body });
    this.history.set(id, versions);
  }

  /**
   * The versions of note `id` the store may hold at `now` when everything older than
   * `ceiling` ms must have reached it: the one current at `now - ceiling` and all later.
   */
  versionsSince(id: number, now: number, ceiling: number): Version[] {
    const versions = this.history.get(id) ?? [];
    let first = 0;
    versions.forEach((v, i) => {
      if (v.at <= now - ceiling) first = i;
    });
    return versions.slice(first);
  }

  /**
   * After the program died: each note holds what reached the store, and the undo
   * history of the page is gone with it.
   */
  adopt(stored: { id: number; title: string; body: Body }[]): void {
    this.notes = new Map(
      stored.map((n) => [n.id, { id: n.id, title: n.title, body: n.body }]),
    );
    this.history.clear();
    this.load(null);
  }
}

/** A small seeded generator (mulberry32): the same seed gives the same sequence. */
export function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const WEIGHTS: [StepKind, number][] = [
  ["type", 24],
  ["compose", 8],
  ["pasteText", 4],
  ["pastePicture", 4],
  ["answerPicture", 5],
  ["clear", 7],
  ["undo", 9],
  ["redo", 4],
  ["switch", 11],
  ["create", 7],
  ["delete", 4],
  ["search", 3],
  ["sort", 2],
  ["hide", 2],
  ["reload", 2],
  ["quit", 2],
  ["wait", 10],
  ["typeSteadily", 4],
  ["storeFails", 3],
  ["storeRecovers", 3],
  ["kill", 2],
];

/** Pauses between steps: under the 2 s delay, past it, past the 5 s ceiling, past a retry. */
const PAUSES = [300, 1500, 1500, 2500, 6000, 12_000];

const LETTERS = "abcdefghijkmnpqrstuvwxyz";

/** Words typed through an input method: the pinyin keys and the characters picked. */
const PINYIN: [string, string][] = [
  ["nihao", "你好"],
  ["shijie", "世界"],
  ["zhongguo", "中国"],
  ["bi", "笔"],
];

function word(next: () => number, length: number): string {
  let text = "";
  for (let i = 0; i < length; i++) {
    text += next() < 0.12 ? " " : LETTERS[Math.floor(next() * LETTERS.length)];
  }
  return text;
}

/**
 * A random sequence of `length` steps. `without` leaves out step kinds, and
 * "delayedKeys" leaves out keys that arrive after the next click.
 */
export function generateSteps(
  seed: number,
  length: number,
  without: ReadonlySet<string> = new Set(),
): Step[] {
  const next = random(seed);
  const weights = WEIGHTS.filter(([kind]) => !without.has(kind));
  const total = weights.reduce((sum, [, w]) => sum + w, 0);
  const pick = (): StepKind => {
    let r = next() * total;
    for (const [kind, w] of weights) {
      r -= w;
      if (r < 0) return kind;
    }
    return weights[weights.length - 1][0];
  };
  const delayed = () => !without.has("delayedKeys") && next() < 0.3;
  const steps: Step[] = [];
  // Most sessions start by making a note; some start typing into nothing.
  if (next() < 0.9 && !without.has("create")) {
    steps.push({ kind: "create", firstNoteButton: next() < 0.5 });
  }
  while (steps.length < length) {
    const kind = pick();
    switch (kind) {
      case "type":
        steps.push({
          kind,
          field: next() < 0.15 ? "title" : "body",
          text: word(next, 1 + Math.floor(next() * 6)),
          delayed: delayed(),
        });
        break;
      case "compose": {
        const [pinyin, text] = PINYIN[Math.floor(next() * PINYIN.length)];
        steps.push({ kind, pinyin, text, delayed: delayed() });
        break;
      }
      case "pasteText":
        steps.push({ kind, text: word(next, 2 + Math.floor(next() * 8)) });
        break;
      case "clear":
      case "undo":
      case "redo":
        steps.push({ kind, delayed: delayed() });
        break;
      case "switch":
        steps.push({ kind, target: Math.floor(next() * 100) });
        break;
      case "create":
        steps.push({ kind, firstNoteButton: next() < 0.2 });
        break;
      case "delete":
        steps.push({
          kind,
          target: next() < 0.5 ? "open" : Math.floor(next() * 100),
          accept: next() < 0.75,
        });
        break;
      case "search":
        steps.push({
          kind,
          text:
            next() < 0.4 ? "" : LETTERS[Math.floor(next() * LETTERS.length)],
        });
        break;
      case "wait":
        steps.push({ kind, ms: PAUSES[Math.floor(next() * PAUSES.length)] });
        break;
      case "typeSteadily":
        steps.push({
          kind,
          words: Array.from({ length: 2 + Math.floor(next() * 5) }, () =>
            word(next, 1 + Math.floor(next() * 3)),
          ),
        });
        break;
      case "storeFails":
        steps.push({
          kind,
          failure: STORE_FAILURES[Math.floor(next() * STORE_FAILURES.length)],
        });
        break;
      default:
        steps.push({ kind } as Step);
    }
  }
  return steps;
}

/** One line per step, as a person would read it. */
export function describeStep(step: Step): string {
  const late =
    "delayed" in step && step.delayed
      ? " (keys delayed past the next click)"
      : "";
  switch (step.kind) {
    case "type":
      return `type ${JSON.stringify(step.text)} into the ${step.field}${late}`;
    case "compose":
      return `type ${JSON.stringify(step.pinyin)} and Space through the input method into the body, committing ${JSON.stringify(step.text)}${late ? " (the commit delayed past the next click)" : ""}`;
    case "pasteText":
      return `paste text ${JSON.stringify(step.text)}`;
    case "pastePicture":
      return "paste a picture (the host answers later)";
    case "answerPicture":
      return "the host answers the oldest picture paste one stage further";
    case "clear":
      return `Ctrl+A, Backspace${late}`;
    case "undo":
      return `Ctrl+Z${late}`;
    case "redo":
      return `Ctrl+Shift+Z${late}`;
    case "switch":
      return `click the card of note #${step.target} (modulo the note count, in creation order)`;
    case "create":
      return step.firstNoteButton
        ? "click 创建第一条笔记 if shown, else 新建"
        : "click 新建";
    case "delete":
      return `delete ${step.target === "open" ? "the open note (删除笔记)" : `note #${step.target} from its card`}, ${step.accept ? "confirm" : "decline"}`;
    case "search":
      return `search for ${JSON.stringify(step.text)}`;
    case "sort":
      return "toggle the sort mode";
    case "hide":
      return "click 隐藏";
    case "reload":
      return "reload the page";
    case "quit":
      return "quit (the page's before-exit flush), then start again with the store back";
    case "wait":
      return `wait ${step.ms} ms`;
    case "typeSteadily":
      return `type ${step.words.map((w) => JSON.stringify(w)).join(", ")} into the body, 1.5 s apart`;
    case "storeFails":
      return `the store's saves start failing (${step.failure})`;
    case "storeRecovers":
      return "the store's saves land again";
    case "kill":
      return "the program is killed, then started again with the store back";
  }
}

/**
 * Delta debugging: drops ever smaller chunks of steps while `fails` still holds, then
 * single steps, until no single step can go. `budget` caps the number of tries.
 */
export async function shrink<T>(
  steps: readonly T[],
  fails: (candidate: T[]) => Promise<boolean>,
  budget = 150,
): Promise<T[]> {
  let current = [...steps];
  let tries = 0;
  let chunk = Math.max(1, Math.floor(current.length / 2));
  while (tries < budget) {
    let removed = false;
    for (let start = 0; start < current.length && tries < budget;) {
      const candidate = [
        ...current.slice(0, start),
        ...current.slice(start + chunk),
      ];
      tries++;
      if (candidate.length < current.length && (await fails(candidate))) {
        current = candidate;
        removed = true;
      } else {
        start += chunk;
      }
    }
    if (chunk === 1 && !removed) break;
    if (!removed) chunk = Math.max(1, Math.floor(chunk / 2));
  }
  return current;
}
