// A randomized check of the editing session on the whole main page: long seeded
// sequences of typing, pasting, undo, switching, creating, deleting, searching,
// hiding, reloading and quitting, run against an in-memory note store behind the
// fake host, and compared after every step with what the user typed into which note.
// Keys can be held back and reach the page only after the next click started, as
// WebKit hands the page one key at a time while clicks travel on their own; picture
// pastes are answered by the host only when a later step says so. Time passes
// between steps; the store's saves fail for a while (full, locked, gone) and land
// again, and the program is killed and started again: after every step, were it
// killed then, the store and the recovery files would hold each note as typed up to
// the autosave ceiling before (while saves land), and never a note's text in another.
//
// FROSTPAD_MODEL_RUNS (default 200), FROSTPAD_MODEL_SEED (first seed, default 1),
// FROSTPAD_MODEL_STEPS (steps per sequence, default 30), FROSTPAD_MODEL_WITHOUT
// (comma-separated step kinds to leave out, "delayedKeys" for held-back keys) and
// FROSTPAD_MODEL_ALL=1 (go on after a failure and report every distinct one) tune
// it; tools/model-check.sh runs many more sequences.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { GapCursor } from "prosemirror-gapcursor";
import { TextSelection } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { editorViewOf } from "../../ui/editor/NoteEditor";
import { installLayoutShims } from "../../ui/editor/testSupport";
import { noteSchema } from "../../ui/editor/schema";
import { MainPage } from "../../ui/main/MainPage";
import {
  AUTOSAVE_CEILING_MS,
  RETRY_LONGEST_MS,
  saveFailureText,
} from "../../ui/main/autosaveRules";
import type { Note } from "../../ui/shell/commands";
import { HostError, installFakeHost, type HostRequest } from "./fakeHost";
import {
  describeBody,
  describeStep,
  generateSteps,
  sameBody,
  SessionModel,
  shrink,
  squeeze,
  STORE_FAILURES,
  type Body,
  type Step,
  type StoreFailure,
  type Version,
} from "./sessionModel";

const env = process.env;
const RUNS = Number(env.FROSTPAD_MODEL_RUNS ?? 200);
const FIRST_SEED = Number(env.FROSTPAD_MODEL_SEED ?? 1);
const LENGTH = Number(env.FROSTPAD_MODEL_STEPS ?? 30);
const WITHOUT = new Set(
  (env.FROSTPAD_MODEL_WITHOUT ?? "").split(",").filter(Boolean),
);
const REPORT_ALL = env.FROSTPAD_MODEL_ALL === "1";
const MAX_NOTES = 6;
const PICTURE_DATA = "data:image/png;base64,iVBORw0KGgo=";

/** A picture paste the host holds: first the store of the bytes, then the resolve of the name. */
interface HeldPicture {
  name: string;
  stage: "saving" | "saved" | "resolving" | "answered";
  answer: () => void;
}

/** The host's messages for a save the store refused, by cause. */
const STORE_ERRORS: Record<StoreFailure, string> = {
  full: "database or disk is full",
  busy: "database is locked",
  unreachable: "the notes file is gone",
};

/** What the page last heard of a save. */
interface SaveAnswer {
  note: number;
  failure: StoreFailure | null;
}

/** The host's note store, key counter and picture store, answering like the host. */
class FakeNotesHost {
  notes: Note[] = [];
  nextId = 1;
  /** Why saves fail now; null while they land. */
  failing: StoreFailure | null = null;
  /** The program was killed: nothing it sends reaches the store any more. */
  dead = false;
  /** Working copies the page kept at quit for the next start, by note. */
  recoveries = new Map<number, { title: string; content: string }>();
  lastSave: SaveAnswer | null = null;
  /**
   * When the first save after the last failed one landed: from then on the page is
   * back to its usual timing. -Infinity while no save has failed; Infinity while none
   * has landed since the last failure.
   */
  landedAfterFailureAt = -Infinity;
  everFailed = false;
  /** Milliseconds the page's timers have run (the driver's clock). */
  clock: () => number = () => 0;
  /**
   * Key presses passed to the web view since it started: one count for the whole run,
   * as the page's own count of keys it has seen lives as long as this test file's window.
   */
  static passedKeys = 0;
  /** The input method's answers to keys it took, as the host counts them. */
  static answers = 0;
  held: HeldPicture[] = [];
  private stampClock = Date.UTC(2025, 5, 1, 8, 0);
  private pictureCount = 0;

  private stamp(): string {
    this.stampClock += 60_000;
    return new Date(this.stampClock).toISOString().replace("Z", "+00:00");
  }

  respond = (request: HostRequest): unknown => {
    const { args } = request;
    // Nothing reaches a program that was killed; the page that asked is gone too.
    if (this.dead) throw "the program has ended";
    switch (request.name) {
      case "list_notes":
        return [...this.notes]
          .sort((a, b) => b.updatedAt.localeCompare(a.updatedAt))
          .map((n) => ({ ...n }));
      case "create_note": {
        const at = this.stamp();
        const note = {
          id: this.nextId++,
          title: "",
          content: "<p></p>",
          createdAt: at,
          updatedAt: at,
        };
        this.notes.push(note);
        return { ...note };
      }
      case "delete_note":
        this.notes = this.notes.filter((n) => n.id !== args.id);
        return null;
      case "save_note": {
        const stored = this.notes.find((n) => n.id === args.id);
        if (!stored) throw "Query returned no rows";
        const note = stored.id;
        if (this.failing !== null) {
          this.lastSave = { note, failure: this.failing };
          this.landedAfterFailureAt = Infinity;
          this.everFailed = true;
          throw new HostError(STORE_ERRORS[this.failing], this.failing);
        }
        if (this.landedAfterFailureAt === Infinity) {
          this.landedAfterFailureAt = this.clock();
        }
        this.lastSave = { note, failure: null };
        Object.assign(stored, {
          title: args.title,
          content: args.content,
          updatedAt: this.stamp(),
        });
        return { ...stored };
      }
      case "save_recovery":
        this.recoveries.set(args.id as number, {
          title: args.title as string,
          content: args.content as string,
        });
        return "/data/frostpad-recovery-1.json";
      case "input.keysAnswered":
        return {
          passed: FakeNotesHost.passedKeys,
          answers: FakeNotesHost.answers,
        };
      case "save_pasted_image": {
        const name = `img-${++this.pictureCount}.png`;
        return new Promise((resolve) =>
          this.held.push({
            name,
            stage: "saving",
            answer: () => resolve(name),
          }),
        );
      }
      case "resolve_pasted_image": {
        const held = this.held.find(
          (p) => p.name === args.filename && p.stage === "saved",
        );
        if (!held) return PICTURE_DATA;
        return new Promise((resolve) => {
          held.stage = "resolving";
          held.answer = () => resolve(PICTURE_DATA);
        });
      }
      case "window.current":
        return { label: "main" };
      default:
        return null;
    }
  };

  stored(id: number): Note | undefined {
    return this.notes.find((n) => n.id === id);
  }

  /** A note as the next start finds it: its recovery file, else the store's row. */
  kept(id: number): { title: string; content: string } | undefined {
    return this.recoveries.get(id) ?? this.stored(id);
  }

  /** A new page has heard of no failure: its saves keep the usual timing. */
  pageStarted(now: number): void {
    this.lastSave = null;
    if (this.landedAfterFailureAt === Infinity) this.landedAfterFailureAt = now;
  }

  /**
   * The program starts again with the store back in order: the recovery files go
   * into their notes, and the new page has heard of no failure.
   */
  restart(): void {
    this.dead = false;
    this.failing = null;
    for (const [id, kept] of this.recoveries) {
      const stored = this.stored(id);
      if (stored) Object.assign(stored, kept, { updatedAt: this.stamp() });
    }
    this.recoveries.clear();
    this.lastSave = null;
    this.landedAfterFailureAt = -Infinity;
  }
}

/** Text and pictures of stored note HTML (pictures by their stored name). */
/**
 * Read through one template element: a document parsed for every look at the store
 * stays alive in jsdom, and thousands of them slow every later sequence down.
 */
let reader: HTMLTemplateElement | null = null;

function storedBody(html: string): Body {
  reader ??= document.createElement("template");
  reader.innerHTML = html;
  const body = reader.content;
  const pictures = [...body.querySelectorAll("img")].map(
    (img) =>
      img.getAttribute("data-image-name") ?? img.getAttribute("src") ?? "?",
  );
  for (const img of body.querySelectorAll("img")) img.remove();
  return { text: body.textContent ?? "", pictures };
}

const between = (older: string, kept: string, newer: string) =>
  kept === older ||
  kept === newer ||
  (kept.startsWith(older) && newer.startsWith(kept));

/**
 * A note's kept title and body are one of `versions`, or part way from one to the
 * next (keys reach the page one by one, and a save may go between two of them).
 */
function keptAs(versions: Version[], title: string, body: Body): boolean {
  return versions.some((v, i) => {
    if (v.title === title && sameBody(v.body, body)) return true;
    const next = versions[i + 1];
    if (!next) return false;
    return (
      between(v.title, title, next.title) &&
      between(
        squeeze(v.body.text),
        squeeze(body.text),
        squeeze(next.body.text),
      ) &&
      (sameBody({ ...v.body, text: body.text }, body) ||
        sameBody({ ...next.body, text: body.text }, body))
    );
  });
}

function editorBody(view: EditorView): Body {
  const pictures: string[] = [];
  view.state.doc.descendants((node) => {
    if (node.type.name === "image") pictures.push(node.attrs.imageName ?? "?");
  });
  return { text: view.state.doc.textContent, pictures };
}

function press(
  target: EventTarget,
  key: string,
  keyCode: number,
  mods: { ctrl?: boolean; shift?: boolean } = {},
): void {
  const event = new KeyboardEvent("keydown", {
    key,
    ctrlKey: mods.ctrl ?? false,
    shiftKey: mods.shift ?? false,
    bubbles: true,
    cancelable: true,
  });
  Object.defineProperty(event, "keyCode", { value: keyCode });
  target.dispatchEvent(event);
}

const setInputValue = (input: HTMLInputElement, value: string) => {
  Object.getOwnPropertyDescriptor(
    HTMLInputElement.prototype,
    "value",
  )!.set!.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
};

function pasteEvent(text: string, file: File | null): Event {
  const event = new Event("paste", { bubbles: true, cancelable: true });
  const items = file ? [{ type: file.type, getAsFile: () => file }] : [];
  Object.defineProperty(event, "clipboardData", {
    value: {
      getData: (type: string) => (type === "text/plain" ? text : ""),
      items,
      types: file ? ["Files"] : ["text/plain"],
    },
  });
  return event;
}

/** Puts the caret at the end of the last paragraph, as a click after the text would. */
function caretToEnd(view: EditorView): number {
  let end = -1;
  view.state.doc.forEach((node, offset) => {
    if (node.isTextblock) end = offset + 1 + node.content.size;
  });
  return end;
}

/** One keystroke of text into the editor: its keydown, then the text at the end. */
function typeIntoEditor(view: EditorView, char: string): void {
  press(view.dom, char, char.toUpperCase().charCodeAt(0));
  const end = caretToEnd(view);
  const { state } = view;
  if (end < 0) {
    // Only pictures: the text starts a paragraph after them.
    const paragraph = noteSchema.nodes.paragraph.create(
      null,
      noteSchema.text(char),
    );
    view.dispatch(state.tr.insert(state.doc.content.size, paragraph));
    return;
  }
  const insert = () => state.tr.insertText(char, end, end);
  const handled = view.someProp("handleTextInput", (f) =>
    f(view, end, end, char, insert),
  );
  if (!handled) view.dispatch(insert());
}

class Failure extends Error {}

interface PendingPicture {
  note: number;
  /** The load of the note it was pasted in (the model's load counter). */
  load: number;
  page: number;
  held: HeldPicture | null;
}

/** Runs steps on a freshly mounted page and on the model; the first mismatch throws a Failure. */
class SessionDriver {
  host = new FakeNotesHost();
  model = new SessionModel();
  private root: Root | null = null;
  private container: HTMLElement | null = null;
  /** Keys typed but not yet handed to the page, in order. */
  private inFlight: (() => void)[] = [];
  /** Of those, the key presses and the input method's answers the host counted. */
  private inFlightCounts = { keys: 0, answers: 0 };
  private pictures: PendingPicture[] = [];
  private loads = 0;
  private page = 0;
  private confirmAnswer = true;
  /**
   * Milliseconds the page's timers have run. A step's jump of the clock (a new undo
   * group) moves the timers with it, so time here is what the timers saw pass.
   */
  private ticks = 0;

  async start(): Promise<void> {
    localStorage.clear();
    document.body.innerHTML = "";
    this.host.clock = () => this.ticks;
    installFakeHost(this.host.respond);
    vi.spyOn(window, "confirm").mockImplementation(() => this.confirmAnswer);
    vi.spyOn(console, "error").mockImplementation(() => {});
    await this.mount();
  }

  async stop(): Promise<void> {
    await this.unmount();
  }

  private async mount(): Promise<void> {
    this.page++;
    this.host.pageStarted(this.ticks);
    this.container = document.createElement("div");
    document.body.append(this.container);
    const root = createRoot(this.container);
    this.root = root;
    await act(async () => root.render(<MainPage />));
    await this.settle();
    this.loadObserved();
    this.model.record(this.ticks);
  }

  private async unmount(): Promise<void> {
    const root = this.root;
    this.root = null;
    await act(async () => root?.unmount());
    this.container?.remove();
    // A page that is gone gets no answers.
    this.pictures = [];
    this.host.held = [];
  }

  private $(selector: string): HTMLElement | null {
    return this.container?.querySelector(selector) ?? null;
  }

  private button(label: string): HTMLElement | null {
    return (
      [...(this.container?.querySelectorAll("button") ?? [])].find(
        (b) =>
          b.getAttribute("aria-label") === label || b.textContent === label,
      ) ?? null
    );
  }

  private view(): EditorView | null {
    const element = this.$(".rich-editor-prosemirror");
    return element ? (editorViewOf(element) ?? null) : null;
  }

  private async pump(ms = 0): Promise<void> {
    await act(async () => {
      await new Promise<void>((resolve) => setImmediate(resolve));
      await vi.advanceTimersByTimeAsync(ms);
      this.ticks += ms;
      await new Promise<void>((resolve) => setImmediate(resolve));
    });
  }

  private async settle(): Promise<void> {
    for (let i = 0; i < 4; i++) await this.pump(0);
  }

  /** The note the page shows, by its number in the footer. */
  private shownNote(): number | null {
    const badge = this.$(".editor-note-badge.footer")?.textContent ?? "";
    const match = /^笔记(\d+)$/.exec(badge);
    if (!match) return null;
    return this.model.ids()[Number(match[1]) - 1] ?? -1;
  }

  private loadObserved(): void {
    this.model.load(this.shownNote());
    this.loads++;
  }

  private cardOf(id: number): HTMLElement | null {
    const number = this.model.ids().indexOf(id) + 1;
    return (
      [
        ...(this.container?.querySelectorAll<HTMLElement>(".note-card") ?? []),
      ].find(
        (card) =>
          card.querySelector(".note-sequence-badge")?.textContent ===
          `笔记${number}`,
      ) ?? null
    );
  }

  private pick(target: number): number | null {
    const ids = this.model.ids();
    return ids.length ? ids[target % ids.length] : null;
  }

  /** A key press: the host counts it now; the page sees it now or after the next click. */
  private key(delayed: boolean, deliver: () => void): void {
    FakeNotesHost.passedKeys++;
    if (!delayed) return deliver();
    this.inFlightCounts.keys++;
    this.inFlight.push(() => {
      this.inFlightCounts.keys--;
      deliver();
    });
  }

  /**
   * An input method's answer to a key it took: the host has it now; the page gets it,
   * as a key event of its own, now or after the next click.
   */
  private compositions = 1000;

  private imAnswer(delayed: boolean, deliver: () => void): void {
    FakeNotesHost.answers++;
    if (!delayed) return deliver();
    this.inFlightCounts.answers++;
    this.inFlight.push(() => {
      this.inFlightCounts.answers--;
      deliver();
    });
  }

  private async deliverInFlight(): Promise<void> {
    while (this.inFlight.length) {
      const deliver = this.inFlight.shift()!;
      await act(async () => deliver());
      await this.pump(0);
    }
  }

  /** A click, with the keys still on their way arriving one by one after it. */
  /**
   * Clicks `element`. A click that takes the open note away (`leaving`) waits for the
   * pastes still under way in it: the host answers them meanwhile, and each picture
   * goes into the note it was pasted into before that note leaves the editor.
   */
  private async click(
    element: HTMLElement | null,
    leaving = false,
  ): Promise<void> {
    if (!element) throw new Error("nothing to click");
    await act(async () => element.click());
    await this.deliverInFlight();
    if (leaving) await this.answerPicturesBeforeLeaving();
    // The page may wait a little for keys and answers before it goes on.
    for (const ms of [0, 0, 10, 10, 50, 100]) await this.pump(ms);
  }

  private async answerPicturesBeforeLeaving(): Promise<void> {
    const waiting = this.pictures.filter((p) => p.held && p.page === this.page);
    this.pictures = this.pictures.filter((p) => !waiting.includes(p));
    for (const pending of waiting) {
      const held = pending.held!;
      // Each picture is its own undo step, as when the host answers them apart.
      vi.setSystemTime(Date.now() + 1000);
      while (held.stage === "saving" || held.stage === "resolving") {
        const answer = held.answer;
        held.stage = held.stage === "saving" ? "saved" : "answered";
        await act(async () => answer());
        await this.settle();
        for (let i = 0; i < 5 && held.stage === "saved"; i++)
          await this.settle();
        if (held.stage === "saved") break;
      }
      const note = this.model.notes.get(pending.note);
      if (held.stage !== "answered" || !note) continue;
      const add = (body: Body) => ({
        ...body,
        pictures: [...body.pictures, held.name],
      });
      // An insertion the user can undo while the note stays open (hiding keeps it).
      if (pending.note === this.model.open) this.model.edit(add);
      else note.body = add(note.body);
    }
  }

  /** The keys of one body step, each reaching the editor that had the focus when typed. */
  private bodyKeys(
    delayed: boolean,
    keys: [string, number, { ctrl?: boolean; shift?: boolean }?][],
  ): void {
    const view = this.view();
    for (const [key, code, mods] of keys) {
      this.key(delayed, () => {
        if (!view || view.isDestroyed)
          return press(document.body, key, code, mods);
        if (key.length === 1 && !mods) typeIntoEditor(view, key);
        else press(view.dom, key, code, mods);
      });
    }
  }

  async run(step: Step): Promise<void> {
    // Steps without a click go after every key typed before them.
    const clicks = ["switch", "create", "delete", "sort", "hide", "quit"];
    if (!clicks.includes(step.kind)) await this.deliverInFlight();
    // A new step is a new undo group: more than the editor's grouping delay later.
    vi.setSystemTime(Date.now() + 1000);
    const model = this.model;
    const open = model.openNote();
    let checkAll = false;
    switch (step.kind) {
      case "type": {
        const input = this.$(".title-input") as HTMLInputElement | null;
        if (step.field === "title" && input) {
          for (const char of step.text) {
            this.key(step.delayed, () => {
              if (!input.isConnected) return press(document.body, char, 0);
              press(input, char, char.toUpperCase().charCodeAt(0));
              setInputValue(input, input.value + char);
            });
          }
          model.typeTitle(step.text);
        } else {
          this.bodyKeys(
            step.delayed,
            [...step.text].map((char) => [
              char,
              char.toUpperCase().charCodeAt(0),
            ]),
          );
          if (open) model.edit((b) => ({ ...b, text: b.text + step.text }));
        }
        // Undelayed keys come with their edits, each its own task.
        if (!step.delayed) await this.settle();
        break;
      }
      case "compose": {
        // The preedit grows with each letter, then Space commits the characters; the
        // editor holds the preedit meanwhile, and none of it is the note's text.
        const view = this.view();
        // The editor marks what it reads of one composition, so its history keeps the
        // preedit and the commit as one step.
        const composition = ++this.compositions;
        let from = -1;
        let shown = "";
        const change = (text: string, end: boolean) => () => {
          // The engine passes each answer on, whatever the page has done meanwhile.
          if (!view || view.isDestroyed || view !== this.view()) {
            return press(document.body, "Process", 229);
          }
          press(view.dom, "Process", 229);
          const doc = view.state.doc;
          const intact =
            from >= 0 &&
            from + shown.length <= doc.content.size &&
            doc.textBetween(from, from + shown.length) === shown;
          if (!intact) {
            // Not begun, or the document changed under it: the preedit goes at the end,
            // where the other steps type (a selection would be typed over).
            if (caretToEnd(view) < 0) {
              // Only pictures: the text starts a paragraph after them.
              const { state } = view;
              view.dispatch(
                state.tr.insert(
                  state.doc.content.size,
                  noteSchema.nodes.paragraph.create(),
                ),
              );
            }
            from = caretToEnd(view);
            shown = "";
            view.dispatch(
              view.state.tr.setSelection(
                TextSelection.create(view.state.doc, from),
              ),
            );
            view.dom.dispatchEvent(new CompositionEvent("compositionstart"));
          }
          view.dispatch(
            view.state.tr
              .insertText(text, from, from + shown.length)
              .setMeta("composition", composition),
          );
          shown = text;
          if (end) {
            view.dom.dispatchEvent(
              new CompositionEvent("compositionend", { data: text }),
            );
          }
        };
        for (let i = 1; i <= step.pinyin.length; i++) {
          this.imAnswer(false, change(step.pinyin.slice(0, i), false));
        }
        // The editor shows the preedit as the note's end until the commit: a save may
        // carry it.
        if (open) {
          model.passing(
            open.id,
            open.title,
            {
              ...open.body,
              text: open.body.text + step.pinyin,
            },
            this.ticks,
          );
        }
        await this.settle();
        this.imAnswer(step.delayed, change(step.text, true));
        if (open) model.edit((b) => ({ ...b, text: b.text + step.text }));
        if (!step.delayed) await this.settle();
        break;
      }
      case "clear":
        this.bodyKeys(step.delayed, [
          ["a", 65, { ctrl: true }],
          ["Backspace", 8, {}],
        ]);
        if (open) model.edit(() => ({ text: "", pictures: [] }));
        if (!step.delayed) await this.settle();
        break;
      case "undo":
      case "redo":
        this.bodyKeys(step.delayed, [
          step.kind === "undo"
            ? ["z", 90, { ctrl: true }]
            : ["Z", 90, { ctrl: true, shift: true }],
        ]);
        if (open) {
          if (step.kind === "undo") model.undo();
          else model.redo();
        }
        if (!step.delayed) await this.settle();
        break;
      case "pasteText":
      case "pastePicture": {
        const view = this.view();
        this.key(false, () =>
          press(view?.dom ?? document.body, "v", 86, { ctrl: true }),
        );
        if (!view || !open) break;
        const end = caretToEnd(view);
        await act(async () => {
          // The user puts the caret at the end first: after the last text, or after the
          // last picture of a body that is only pictures (a picture selected by the
          // load would be replaced by the paste).
          const { doc } = view.state;
          const caret =
            end >= 0
              ? TextSelection.create(doc, end)
              : new GapCursor(doc.resolve(doc.content.size));
          view.dispatch(view.state.tr.setSelection(caret));
        });
        if (step.kind === "pasteText") {
          const text = squeeze(step.text) ? step.text : `${step.text}x`;
          await act(
            async () => void view.dom.dispatchEvent(pasteEvent(text, null)),
          );
          model.edit((b) => ({ ...b, text: b.text + text }));
          await this.settle();
        } else {
          const file = new File([new Uint8Array([137, 80, 78, 71])], "p.png", {
            type: "image/png",
          });
          const already = this.host.held.length;
          await act(
            async () => void view.dom.dispatchEvent(pasteEvent("", file)),
          );
          await this.settle();
          this.pictures.push({
            note: open.id,
            load: this.loads,
            page: this.page,
            held: this.host.held[already] ?? null,
          });
        }
        break;
      }
      case "answerPicture":
        await this.answerPicture();
        break;
      case "switch": {
        const id = this.pick(step.target);
        const card = id === null ? null : this.cardOf(id);
        if (id === null || !card) break;
        await this.click(card, id !== model.open);
        if (id !== model.open && !this.keptOpen()) {
          model.load(id);
          this.loads++;
        }
        break;
      }
      case "create": {
        if (model.notes.size >= MAX_NOTES) break;
        const first = step.firstNoteButton
          ? this.button("创建第一条笔记")
          : null;
        const id = this.host.nextId;
        await this.click(first ?? this.button("新建"), true);
        if (this.host.nextId === id && this.keptOpen()) break;
        model.create(id);
        this.loads++;
        break;
      }
      case "delete": {
        const id = step.target === "open" ? model.open : this.pick(step.target);
        if (id === null) break;
        const control =
          step.target === "open"
            ? this.button("删除笔记")
            : (this.cardOf(id)?.querySelector<HTMLElement>(
                ".note-card-delete",
              ) ?? null);
        if (!control) break;
        this.confirmAnswer = step.accept;
        await this.click(control, step.accept);
        if (!step.accept) break;
        const wasOpen = id === model.open;
        model.remove(id);
        if (wasOpen) this.loadObserved();
        break;
      }
      case "search": {
        const input = this.$(
          "input[placeholder='例如：会议、灵感、待办']",
        ) as HTMLInputElement;
        for (const char of step.text) {
          this.key(false, () =>
            press(input, char, char.toUpperCase().charCodeAt(0)),
          );
        }
        await act(async () => setInputValue(input, step.text));
        await this.settle();
        break;
      }
      case "sort":
        await this.click(this.$(".sort-toggle-button"));
        break;
      case "hide":
        await this.click(this.button("隐藏"), true);
        // While saves fail the open note's text stays in the editor only.
        checkAll = this.host.failing === null;
        break;
      case "reload":
        // The web view reloads its page only when the page's process died: with the
        // store failing, that is a kill of the page.
        if (this.host.failing !== null) {
          await this.kill();
          checkAll = true;
          break;
        }
        await act(async () => void window.dispatchEvent(new Event("pagehide")));
        await this.settle();
        this.check(true, "the page is unloaded");
        await this.unmount();
        await this.mount();
        checkAll = true;
        break;
      case "quit": {
        const exit = window.__frostpadBeforeExit;
        let done: Promise<unknown> = Promise.resolve();
        await act(async () => {
          if (exit) done = exit();
        });
        let finished = false;
        void done.finally(() => (finished = true));
        await this.deliverInFlight();
        // The host waits a few seconds at most for the page.
        for (let waited = 0; !finished && waited < 5000; waited += 100) {
          await this.pump(100);
        }
        this.check(true, "the page's before-exit handler finished");
        await this.unmount();
        this.host.restart();
        await this.mount();
        checkAll = true;
        break;
      }
      case "wait":
        // Keys take milliseconds to arrive, not the length of a pause.
        await this.deliverInFlight();
        await this.pump(step.ms);
        break;
      case "typeSteadily":
        // Never 2 s of quiet: only the ceiling gets these saved before the end.
        for (const word of step.words) {
          await this.deliverInFlight();
          this.bodyKeys(
            false,
            [...word].map((char) => [char, char.toUpperCase().charCodeAt(0)]),
          );
          if (model.openNote()) {
            model.edit((b) => ({ ...b, text: b.text + word }));
          }
          await this.settle();
          model.record(this.ticks);
          this.checkKillNow();
          await this.pump(1500);
          this.checkKillNow();
        }
        break;
      case "storeFails":
        this.host.failing = step.failure;
        break;
      case "storeRecovers":
        this.host.failing = null;
        break;
      case "kill":
        await this.kill();
        checkAll = true;
        break;
    }
    this.model.record(this.ticks);
    this.check(checkAll, "");
    this.checkKillNow();
  }

  /**
   * A click that would take the open note away did not: right only while its saves
   * fail, and then the pill and the banner say so.
   */
  private keptOpen(): boolean {
    if (this.shownNote() !== this.model.open) return false;
    if (this.$(".save-pill")?.textContent !== "保存失败") {
      throw new Failure(
        `the page stayed on note ${this.model.open} though no save of it failed`,
      );
    }
    return true;
  }

  /**
   * The program dies: nothing more reaches the store, the page's state is gone, and
   * it starts again with what the store and the recovery files hold.
   */
  private async kill(): Promise<void> {
    this.host.dead = true;
    // Keys on their way die with the program: the next one counts from what arrived
    // (the page's count lives as long as the test's window).
    this.inFlight = [];
    FakeNotesHost.passedKeys -= this.inFlightCounts.keys;
    FakeNotesHost.answers -= this.inFlightCounts.answers;
    this.inFlightCounts = { keys: 0, answers: 0 };
    await this.unmount();
    this.checkKillNow();
    this.host.restart();
    this.model.adopt(
      this.model.ids().map((id) => {
        const kept = this.host.kept(id)!;
        return { id, title: kept.title, body: storedBody(kept.content) };
      }),
    );
    await this.mount();
  }

  /**
   * Were the program killed now, each note would keep one of its own versions, and no
   * older one than it held an autosave ceiling ago, unless a save failed since then.
   */
  private checkKillNow(): void {
    const now = this.ticks;
    const since = now - AUTOSAVE_CEILING_MS - 100;
    const bound = since >= this.host.landedAfterFailureAt;
    for (const id of this.model.ids()) {
      const kept = this.host.kept(id);
      if (!kept) continue;
      const body = storedBody(kept.content);
      const versions = bound
        ? this.model.versionsSince(id, now, AUTOSAVE_CEILING_MS + 100)
        : (this.model.history.get(id) ?? []);
      if (keptAs(versions, kept.title, body)) continue;
      const what = `title ${JSON.stringify(kept.title)}, body ${describeBody(body)}`;
      const typed = versions
        .map(
          (v) =>
            `${v.at} ms: ${JSON.stringify(v.title)} ${describeBody(v.body)}`,
        )
        .join("; ");
      throw new Failure(
        bound
          ? `killed at ${now} ms, note ${id} would keep ${what}, older than what it held at ${since} ms (versions since: ${typed})`
          : `killed at ${now} ms, note ${id} would keep ${what}, none of its own versions (${typed})`,
      );
    }
  }

  /** The host answers the oldest picture paste one stage further. */
  private async answerPicture(): Promise<void> {
    this.pictures = this.pictures.filter((p) => p.held && p.page === this.page);
    const pending = this.pictures[0];
    if (!pending) return;
    const held = pending.held!;
    if (held.stage === "saving" || held.stage === "resolving") {
      const answer = held.answer;
      // After the stored name, the page asks for the picture's address (held again).
      held.stage = held.stage === "saving" ? "saved" : "answered";
      await act(async () => answer());
      await this.settle();
      if (held.stage !== "answered") return;
    }
    this.pictures.shift();
    this.pictureOutcome(pending, held.name);
  }

  /**
   * An answered picture goes into the note it was pasted into: its editor when that note
   * is open, else its stored content; or the page says the paste was dropped.
   */
  private pictureOutcome(pending: PendingPicture, name: string): void {
    const model = this.model;
    const note = model.notes.get(pending.note);
    if (!note) return;
    const view = this.view();
    if (
      model.open === pending.note &&
      view &&
      editorBody(view).pictures.includes(name)
    ) {
      model.edit((b) => ({ ...b, pictures: [...b.pictures, name] }));
      return;
    }
    const stored = this.host.stored(pending.note);
    if (
      model.open !== pending.note &&
      stored &&
      storedBody(stored.content).pictures.includes(name)
    ) {
      note.body = { ...note.body, pictures: [...note.body.pictures, name] };
      return;
    }
    if (this.$(".error-banner")) return;
    const where = [
      ...this.host.notes
        .filter((n) => storedBody(n.content).pictures.includes(name))
        .map((n) => `stored in note ${n.id}`),
      ...(view && editorBody(view).pictures.includes(name)
        ? [`shown in the editor of note ${this.shownNote()}`]
        : []),
    ];
    throw new Failure(
      `picture ${name} pasted into note ${pending.note} did not reach it and no message says so` +
        (where.length ? ` (it is ${where.join(", ")})` : ""),
    );
  }

  /**
   * The store holds exactly the model's notes; every note but the open one is stored as
   * typed (all of them when `all`); the open note's editor and title show the model's.
   */
  check(all: boolean, when: string): void {
    const model = this.model;
    const at = when ? ` after ${when}` : "";
    const storedIds = this.host.notes.map((n) => n.id).sort((a, b) => a - b);
    const ids = model.ids();
    if (storedIds.join() !== ids.join()) {
      throw new Failure(
        `the store holds notes [${storedIds}], expected [${ids}]${at}`,
      );
    }
    for (const note of model.notes.values()) {
      if (!all && note.id === model.open) continue;
      const stored = this.host.kept(note.id)!;
      const body = storedBody(stored.content);
      if (stored.title !== note.title || !sameBody(body, note.body)) {
        throw new Failure(
          `note ${note.id} is stored as title ${JSON.stringify(stored.title)}, body ${describeBody(body)} (${stored.content}); ` +
            `typed: title ${JSON.stringify(note.title)}, body ${describeBody(note.body)}${at}`,
        );
      }
    }
    if (this.inFlight.length) return;
    const open = model.openNote();
    const shown = this.shownNote();
    if (shown !== model.open) {
      throw new Failure(
        `the page shows note ${shown}, expected note ${model.open}${at}`,
      );
    }
    if (!open) return;
    this.checkSaveState(at);
    const title = (this.$(".title-input") as HTMLInputElement | null)?.value;
    const view = this.view();
    const body = view ? editorBody(view) : null;
    if (title !== open.title || !body || !sameBody(body, open.body)) {
      throw new Failure(
        `the editor of note ${open.id} shows title ${JSON.stringify(title)}, body ${body ? describeBody(body) : "none"}; ` +
          `typed: title ${JSON.stringify(open.title)}, body ${describeBody(open.body)}${at}`,
      );
    }
  }

  /**
   * The pill and the banner tell the last save of the open note: "保存失败" and why
   * while it failed and the note holds unsaved text, and no failure once one landed.
   */
  private checkSaveState(at: string): void {
    const last = this.host.lastSave;
    const open = this.model.openNote();
    if (!last || !open || last.note !== open.id) return;
    const pill = this.$(".save-pill")?.textContent ?? null;
    const banner = this.$(".error-banner")?.textContent ?? null;
    const kept = this.host.kept(open.id);
    const unsaved =
      !kept ||
      kept.title !== open.title ||
      !sameBody(storedBody(kept.content), open.body);
    if (last.failure !== null) {
      if (!unsaved) return;
      const why = saveFailureText(last.failure);
      if (pill !== "保存失败" || banner !== why) {
        throw new Failure(
          `a save of note ${last.note} failed (${last.failure}), the pill says ${JSON.stringify(pill)} and the banner ${JSON.stringify(banner)}${at}`,
        );
      }
    } else if (
      pill === "保存失败" ||
      STORE_FAILURES.some((kind) => banner === saveFailureText(kind))
    ) {
      throw new Failure(
        `a save of note ${last.note} landed, the pill still says ${JSON.stringify(pill)} and the banner ${JSON.stringify(banner)}${at}`,
      );
    }
  }

  /** Lets every held key and picture answer arrive and the autosave run, then checks all notes. */
  async finish(): Promise<void> {
    await this.deliverInFlight();
    for (let i = 0; i < 20 && this.pictures.length; i++) {
      await this.answerPicture();
      this.check(false, "the host answered a picture");
    }
    if (this.host.everFailed || this.host.failing !== null) {
      // The store is back: with no key pressed the page's own retries land the rest,
      // the longest pause between them at most.
      this.host.failing = null;
      await this.pump(RETRY_LONGEST_MS + 1000);
      await this.settle();
      this.check(
        true,
        "the store came back and the longest retry pause went by",
      );
      const pill = this.$(".save-pill")?.textContent;
      if (this.model.open !== null && pill !== "已保存") {
        throw new Failure(
          `the store came back, and after the longest retry pause the pill says ${JSON.stringify(pill)}`,
        );
      }
      return;
    }
    await this.pump(2500);
    await this.settle();
    this.check(true, "the autosave delay");
  }
}

interface Outcome {
  message: string;
  /** Steps up to and with the one that failed (all of them when it failed at the end). */
  upTo: number;
}

/** How `steps` failed, or null when the page kept to the model. */
async function replay(steps: readonly Step[]): Promise<Outcome | null> {
  vi.useFakeTimers({
    toFake: [
      "setTimeout",
      "clearTimeout",
      "setInterval",
      "clearInterval",
      "Date",
    ],
    now: Date.UTC(2025, 5, 1, 8, 0),
  });
  const driver = new SessionDriver();
  let failure: Outcome | null = null;
  try {
    await driver.start();
    for (const [index, step] of steps.entries()) {
      try {
        await driver.run(step);
      } catch (error) {
        if (!(error instanceof Failure)) throw error;
        failure = {
          message: `step ${index + 1} (${describeStep(step)}): ${error.message}`,
          upTo: index + 1,
        };
        break;
      }
    }
    if (failure === null) {
      try {
        await driver.finish();
      } catch (error) {
        if (!(error instanceof Failure)) throw error;
        failure = {
          message: `at the end: ${error.message}`,
          upTo: steps.length,
        };
      }
    }
  } finally {
    await driver.stop();
    vi.restoreAllMocks();
    vi.useRealTimers();
  }
  return failure;
}

/** The kind of a failure, so that shrinking keeps showing the same fault. */
const failureKind = (message: string) =>
  /the store holds|stored as|shows title|the page shows|picture|killed at|the pill|stayed on note/.exec(
    message,
  )?.[0] ?? "";

/** The seed, the failure and the shortest sequence found that still fails the same way. */
async function report(
  seed: number | string,
  steps: Step[],
): Promise<string | null> {
  const failure = await replay(steps);
  if (failure === null) return null;
  const kind = failureKind(failure.message);
  const shortest = await shrink(steps.slice(0, failure.upTo), async (c) => {
    const outcome = await replay(c);
    return outcome !== null && failureKind(outcome.message) === kind;
  });
  const shortFailure = (await replay(shortest))?.message ?? failure.message;
  return [
    `seed ${seed}: ${failure.message}`,
    `shortest sequence (${shortest.length} of ${steps.length} steps):`,
    ...shortest.map((s, i) => `  ${i + 1}. ${describeStep(s)}`),
    `  => ${shortFailure}`,
  ].join("\n");
}

beforeAll(() => {
  Object.assign(globalThis, { IS_REACT_ACT_ENVIRONMENT: true });
  installLayoutShims();
});

afterEach(() => {
  vi.useRealTimers();
});

const typeBody = (text: string, delayed = false): Step => ({
  kind: "type",
  field: "body",
  text,
  delayed,
});

describe("the editing session keeps each note's text in that note", () => {
  it.each<[string, Step[]]>([
    [
      "keys still on their way when 新建 is clicked stay in the note they were typed in",
      [
        { kind: "create", firstNoteButton: true },
        typeBody("secret text"),
        { kind: "clear", delayed: true },
        { kind: "create", firstNoteButton: false },
        { kind: "undo", delayed: false },
      ],
    ],
    [
      "undo in a note just opened does not bring back another note's text",
      [
        { kind: "create", firstNoteButton: false },
        typeBody("secret text"),
        { kind: "clear", delayed: false },
        { kind: "create", firstNoteButton: false },
        { kind: "undo", delayed: false },
      ],
    ],
    [
      "a picture answered after a switch goes into the note it was pasted into",
      [
        { kind: "create", firstNoteButton: false },
        typeBody("one"),
        { kind: "create", firstNoteButton: false },
        { kind: "pastePicture" },
        { kind: "switch", target: 0 },
        { kind: "answerPicture" },
        { kind: "answerPicture" },
      ],
    ],
    [
      "a paste or a new sort order while saves fail leaves the banner saying why",
      [
        { kind: "create", firstNoteButton: false },
        { kind: "storeFails", failure: "full" },
        typeBody("ns"),
        { kind: "wait", ms: 2500 },
        { kind: "pastePicture" },
        { kind: "pasteText", text: "more" },
        { kind: "sort" },
      ],
    ],
    [
      "steady typing with short pauses is stored by the ceiling, and a failed save lands on its own",
      [
        { kind: "create", firstNoteButton: false },
        ...[1, 2, 3, 4, 5].flatMap((n): Step[] => [
          typeBody(`w${n}`),
          { kind: "wait", ms: 1500 },
        ]),
        { kind: "storeFails", failure: "busy" },
        typeBody("late"),
        { kind: "wait", ms: 6000 },
        { kind: "storeRecovers" },
        { kind: "wait", ms: 300 },
      ],
    ],
  ])(
    "%s",
    async (_name, steps) => {
      const failure = await report("fixed", steps);
      expect(failure).toBeNull();
      // Shrinking a failing sequence replays it many times.
    },
    120_000,
  );

  it(
    `over ${RUNS} random sessions of ${LENGTH} steps from seed ${FIRST_SEED}`,
    async () => {
      const failures: string[] = [];
      const seen = new Set<string>();
      for (let seed = FIRST_SEED; seed < FIRST_SEED + RUNS; seed++) {
        const steps = generateSteps(seed, LENGTH, WITHOUT);
        const failure = await replay(steps);
        if (failure === null) continue;
        const found = (await report(seed, steps))!;
        const kind = found
          .split("\n")
          .at(-1)!
          .replace(/".*?"|\d+/g, "#");
        if (seen.has(kind)) continue;
        seen.add(kind);
        failures.push(found);
        console.log(found);
        if (!REPORT_ALL) break;
      }
      expect(failures.join("\n\n")).toBe("");
    },
    RUNS * 30_000 + 60_000,
  );
});
