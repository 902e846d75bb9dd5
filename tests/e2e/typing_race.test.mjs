// Keys typed just before a click belong to the note they were typed in, quiet or
// busy: real keys and clicks (xdotool) in the default build's window size, the
// database read at the end. The engine hands keys to the page one at a time and
// clicks on their own, so on a busy machine a click overtakes keys typed before it.
import assert from "node:assert/strict";
import {
  makeProfile,
  openMainPage,
  pointerClick,
  seedNotes,
  sleep,
  sqliteRows,
  waitFor,
  withBusyCores,
  xdotool,
} from "./harness.mjs";

const EDITOR = ".rich-editor-prosemirror";

async function typeDeleteAndCreate() {
  const profile = makeProfile("typing-race");
  const { app, win } = await openMainPage(profile, {
    beforeLoad: async (page, window) => {
      xdotool(["windowsize", window, "960", "886"]);
      await waitFor(() => page.run(() => innerWidth === 960), {
        what: "a 960 px wide page",
      });
    },
  });
  try {
    await pointerClick(app, win, ".editor-empty button");
    await waitFor(() => app.run((s) => !!document.querySelector(s), EDITOR), {
      what: "the new note's editor",
    });
    await pointerClick(app, win, EDITOR);
    await sleep(200);
    xdotool(["type", "--delay", "40", "secret text"]);
    await sleep(600);
    xdotool(["key", "ctrl+a", "BackSpace"]);
    await sleep(300);
    await pointerClick(app, win, "button[aria-label='新建']");
    await sleep(100);
    await pointerClick(app, win, EDITOR);
    xdotool(["key", "ctrl+z"]);
    await sleep(3500);
    // A busy machine may still be working through the keys: wait until it is done.
    await waitFor(
      () =>
        app.run(
          () =>
            document.querySelectorAll(".note-card").length === 2 &&
            document.querySelector(".save-pill")?.textContent === "已保存",
        ),
      { timeout: 60000, what: "two notes, saved" },
    );
    await sleep(2500);
    const rows = sqliteRows(
      profile.db,
      "SELECT id, content FROM notes ORDER BY id",
    );
    assert.equal(rows.length, 2, JSON.stringify(rows));
    // The first note was emptied before 新建; the second never had text, and undo
    // in it does not reach back into the first.
    assert.equal(rows[0].content, "<p></p>", JSON.stringify(rows));
    assert.match(rows[1].content, /^(<p><\/p>)?$/, JSON.stringify(rows));
    assert.equal(
      await app.run((s) => document.querySelector(s).textContent, EDITOR),
      "",
    );
  } finally {
    await app.stop();
  }
}

const WORDS = ["grove", "fjord", "cedar", "ember", "brisk", "delta"];

/**
 * Opens two notes in turn with a click on their cards and types a word at the end of each
 * as soon as it shows: every word lands at the end of its note, whole, in the order typed.
 */
async function typeRightAfterCards() {
  const profile = makeProfile("typing-after-cards");
  const { app, win } = await openMainPage(profile, {
    beforeLoad: async (page, window) => {
      xdotool(["windowsize", window, "1100", "740"]);
      await seedNotes(page, [
        { title: "甲", content: "<p>start</p>" },
        { title: "乙", content: "<p>start</p>" },
      ]);
      await page.browser.refresh();
      await waitFor(() => page.run(() => innerWidth === 1100), {
        what: "a 1100 px wide page",
      });
    },
  });
  const expected = { 甲: "start", 乙: "start" };
  try {
    for (let round = 0; round < 12; round++) {
      const title = round % 2 ? "甲" : "乙";
      await app.run(
        (t) =>
          [...document.querySelectorAll(".note-card")]
            .find((card) => card.querySelector("h2")?.textContent === t)
            ?.setAttribute("data-test-card", t),
        title,
      );
      await pointerClick(app, win, `.note-card[data-test-card='${title}']`);
      await waitFor(
        () =>
          app.run(
            (t) =>
              document.querySelector("input[aria-label='标题']")?.value === t,
            title,
          ),
        { what: `note ${title} open` },
      );
      await pointerClick(app, win, EDITOR);
      xdotool(["key", "ctrl+End"]);
      const word = WORDS[round % WORDS.length];
      xdotool(["type", "--delay", "40", word]);
      expected[title] += word;
    }
    await sleep(2500);
    await waitFor(
      () =>
        app.run(
          () => document.querySelector(".save-pill")?.textContent === "已保存",
        ),
      { timeout: 60000, what: "saved" },
    );
    const stored = Object.fromEntries(
      sqliteRows(profile.db, "SELECT title, content FROM notes").map((r) => [
        r.title,
        r.content,
      ]),
    );
    assert.deepEqual(stored, {
      甲: `<p>${expected.甲}</p>`,
      乙: `<p>${expected.乙}</p>`,
    });
  } finally {
    await app.stop();
  }
}

export const tests = [
  [
    "keys typed before 新建 stay in their note and undo stays in the new one",
    typeDeleteAndCreate,
  ],
  [
    "the same with both cores kept busy",
    () => withBusyCores(typeDeleteAndCreate),
  ],
  [
    "a word typed as soon as a clicked card's note shows lands at its end (both cores busy)",
    () => withBusyCores(typeRightAfterCards),
  ],
];
