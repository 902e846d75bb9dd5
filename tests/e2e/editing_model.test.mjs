// The editing session on the real app, driven as a person would with real keys and pointer
// clicks (xdotool): a seeded random sequence of typing, select all + delete, undo, switching,
// creating, deleting through the native confirmation box and hiding, compared with
// frostpad.db at checkpoints and at the end; once on a quiet machine and once with both
// cores kept busy by two busy loops this test starts and ends by PID. The fixed case of keys
// still on their way when 新建 is clicked is typing_race.test.mjs.
// FROSTPAD_E2E_MODEL_SEED and FROSTPAD_E2E_MODEL_STEPS choose the sequence.
import assert from "node:assert/strict";
import {
  answerBox,
  makeProfile,
  openMainPage,
  sleep,
  sqliteRows,
  waitFor,
  withBusyCores,
  xdotool,
} from "./harness.mjs";

const SEED = Number(process.env.FROSTPAD_E2E_MODEL_SEED ?? 3);
const STEPS = Number(process.env.FROSTPAD_E2E_MODEL_STEPS ?? 30);
const EDITOR = ".rich-editor-prosemirror";

function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const squeeze = (text) => text.replace(/\s+/g, "");

/** The stored body's text: tags dropped, entities of white space and & read. */
const storedText = (html) =>
  squeeze(
    html
      .replace(/<[^>]*>/g, "")
      .replace(/&nbsp;/g, " ")
      .replace(/&amp;/g, "&"),
  );

/** The app on the page, wide enough to show the note list beside the editor. */
const open = (profile) =>
  openMainPage(profile, {
    beforeLoad: async (app, win) => {
      xdotool(["windowsize", win, "1100", "740"]);
      await waitFor(() => app.run(() => window.innerWidth === 1100), {
        what: "a 1100 px wide page",
      });
    },
  });

const rows = (profile) =>
  sqliteRows(profile.db, "SELECT id, title, content FROM notes ORDER BY id");

/** Clicks the centre of the element (or of the button with this label) with the pointer. */
async function pointerClick(app, win, target) {
  const centre = await waitFor(
    () =>
      app.run((t) => {
        const element =
          [...document.querySelectorAll("button")].find(
            (b) => b.getAttribute("aria-label") === t || b.textContent === t,
          ) ?? document.querySelector(t);
        if (!element) return null;
        const r = element.getBoundingClientRect();
        return {
          x: Math.round(r.left + Math.min(r.width / 2, 40)),
          y: Math.round(r.top + Math.min(r.height / 2, 12)),
        };
      }, target),
    { what: target },
  );
  xdotool([
    "mousemove",
    "--window",
    win,
    String(centre.x),
    String(centre.y),
    "click",
    "1",
  ]);
}

/** The notes as the user expects them, with the open note's undo history since its load. */
class Model {
  notes = new Map();
  open = null;
  past = [];
  loads = 0;

  load(id) {
    this.loads++;
    this.open = id;
    this.past = [];
  }

  edit(text) {
    const note = this.notes.get(this.open);
    if (!note) return;
    this.past.push(note.text);
    note.text = text;
  }

  undo() {
    const note = this.notes.get(this.open);
    if (note && this.past.length) note.text = this.past.pop();
  }

  ids() {
    return [...this.notes.keys()].sort((a, b) => a - b);
  }
}

/** The note the page shows, by its number in the footer. */
async function shownNote(app, model) {
  const badge = await app.run(
    () =>
      document.querySelector(".editor-note-badge.footer")?.textContent ?? "",
  );
  const match = /^笔记(\d+)$/.exec(badge);
  return match ? (model.ids()[Number(match[1]) - 1] ?? -1) : null;
}

/**
 * frostpad.db holds exactly the model's notes, each stored as typed (all of them, or all
 * but the open one, whose last keys may still wait for the autosave).
 */
async function checkStore(profile, model, { all, when }) {
  let problem = null;
  await waitFor(
    () => {
      const stored = rows(profile);
      const ids = stored.map((r) => r.id);
      if (ids.join() !== model.ids().join()) {
        problem = `notes [${ids}] stored, expected [${model.ids()}]`;
        return false;
      }
      for (const row of stored) {
        if (!all && row.id === model.open) continue;
        const typed = squeeze(model.notes.get(row.id).text);
        if (storedText(row.content) !== typed) {
          problem = `note ${row.id} stored as ${row.content}, typed ${JSON.stringify(typed)}`;
          return false;
        }
      }
      return true;
    },
    { timeout: 4000, what: "the store" },
  ).catch(() => {
    throw new Error(`${when}: ${problem}`);
  });
}

/** Types into the open note's body, after the text already there. */
async function typeIntoBody(app, win, text) {
  await pointerClick(app, win, EDITOR);
  xdotool(["key", "ctrl+End"]);
  xdotool(["type", "--delay", "40", text]);
}

const WORDS = ["alpha", "brisk", "cedar", "delta", "ember", "fjord", "grove"];

async function randomSession(busy) {
  const profile = makeProfile(`editing-model-${busy ? "busy" : "quiet"}`);
  const { app, win } = await open(profile);
  const next = random(SEED);
  const model = new Model();
  const log = [];
  const pause = () => sleep(600 + Math.floor(next() * 400));
  try {
    xdotool(["windowactivate", "--sync", win]);
    let justLoaded = false;
    for (let i = 0; i < STEPS; i++) {
      // Right after a note opens, a person often tries undo there.
      const r = justLoaded && next() < 0.4 ? 0.65 : next();
      const loadsBefore = model.loads;
      const open = model.notes.get(model.open);
      const when = () => `step ${i + 1} of seed ${SEED}\n  ${log.join("\n  ")}`;
      if (!open || (r < 0.12 && model.notes.size < 5)) {
        log.push("click 新建");
        const before = new Set(model.ids());
        await pointerClick(app, win, "新建");
        const id = await waitFor(
          () => rows(profile).find((row) => !before.has(row.id))?.id,
          { what: "the new note" },
        );
        model.notes.set(id, { text: "" });
        model.load(id);
        await waitFor(async () => (await shownNote(app, model)) === id, {
          what: "the new note open",
        });
        await checkStore(profile, model, { all: false, when: when() });
      } else if (r < 0.45) {
        const word = WORDS[Math.floor(next() * WORDS.length)];
        log.push(`type ${word}`);
        await typeIntoBody(app, win, word);
        model.edit(open.text + word);
      } else if (r < 0.6) {
        log.push("Ctrl+A, Backspace");
        xdotool(["key", "ctrl+a", "BackSpace"]);
        model.edit("");
      } else if (r < 0.72) {
        log.push("Ctrl+Z");
        xdotool(["key", "ctrl+z"]);
        model.undo();
      } else if (r < 0.84) {
        const ids = model.ids().filter((id) => id !== model.open);
        if (!ids.length) continue;
        const id = ids[Math.floor(next() * ids.length)];
        const number = model.ids().indexOf(id) + 1;
        log.push(`click the card of note ${id}`);
        // Cards carry their number: find the card with it.
        const card = await app.run((n) => {
          const found = [...document.querySelectorAll(".note-card")].find(
            (c) =>
              c.querySelector(".note-sequence-badge")?.textContent ===
              `笔记${n}`,
          );
          if (!found) return null;
          const r = found.getBoundingClientRect();
          return { x: Math.round(r.left + 30), y: Math.round(r.top + 20) };
        }, number);
        if (!card) continue;
        xdotool(["mousemove", "--window", win, String(card.x), String(card.y)]);
        xdotool(["click", "1"]);
        model.load(id);
        await waitFor(async () => (await shownNote(app, model)) === id, {
          what: `note ${id} open`,
        });
        await checkStore(profile, model, { all: false, when: when() });
      } else if (r < 0.92) {
        const accept = next() < 0.7;
        log.push(`delete the open note, ${accept ? "confirm" : "decline"}`);
        await pointerClick(app, win, "删除笔记");
        await answerBox(app, win, accept ? "Return" : "Escape");
        xdotool(["windowactivate", "--sync", win]);
        if (accept) {
          const gone = model.open;
          model.notes.delete(gone);
          await waitFor(() => !rows(profile).some((row) => row.id === gone), {
            what: `note ${gone} deleted`,
          });
          await sleep(300);
          model.load(await shownNote(app, model));
        }
        await checkStore(profile, model, { all: false, when: when() });
      } else {
        log.push("click 隐藏, then Ctrl+Alt+G");
        await pointerClick(app, win, "隐藏");
        await waitFor(() => !app.visibleWindows().includes(win), {
          what: "the window hidden",
        });
        await checkStore(profile, model, { all: true, when: when() });
        xdotool(["key", "ctrl+alt+g"]);
        await waitFor(() => app.visibleWindows().includes(win), {
          what: "the window shown",
        });
        xdotool(["windowactivate", "--sync", win]);
      }
      justLoaded = model.loads !== loadsBefore;
      await pause();
    }
    await sleep(2500);
    if (process.env.FROSTPAD_E2E_MODEL_LOG) console.log(log.join("\n"));
    await checkStore(profile, model, {
      all: true,
      when: `the end of seed ${SEED}\n  ${log.join("\n  ")}`,
    });
  } finally {
    await app.stop();
  }
}

export const tests = [
  [
    "a random editing session keeps every note's text in frostpad.db (quiet machine)",
    () => randomSession(false),
  ],
  [
    "a random editing session keeps every note's text in frostpad.db (both cores busy)",
    () => withBusyCores(() => randomSession(true)),
  ],
];
