// Chinese typed through a real input method (fcitx5 with pinyin, IBus with libpinyin) lands
// whole in the note it was typed into: real keys and clicks (xdotool) a moment apart, the
// database read at each step, quiet and with both cores kept busy. The input method takes
// each key before the program sees it and answers later, over its own connection; a click
// must not overtake those answers.
import assert from "node:assert/strict";
import {
  makeProfile,
  openMainPage,
  pointerClick,
  screenshot,
  sleep,
  sqliteRows,
  waitFor,
  withBusyCores,
  xdotool,
} from "./harness.mjs";
import {
  INPUT_METHODS,
  inputMethodLogTail,
  startInputMethod,
  waitForComposing,
} from "./input_methods.mjs";

const EDITOR = ".rich-editor-prosemirror";
const SEARCH = ".search-field input";

const rows = (profile) =>
  sqliteRows(profile.db, "SELECT id, title, content FROM notes ORDER BY id");

/** Pinyin words typed as a person does: letters 80 ms apart, Space picks the first candidate. */
function typePinyin(...words) {
  for (const word of words) {
    xdotool(["type", "--delay", "80", word]);
    xdotool(["key", "space"]);
  }
}

async function waitForNote(profile, id, expected) {
  await waitFor(
    () => {
      const row = rows(profile).find((r) => r.id === id);
      return row && Object.entries(expected).every(([k, v]) => row[k] === v);
    },
    {
      timeout: 30000,
      what: `note ${id} ${JSON.stringify(expected)} (${JSON.stringify(rows(profile))})`,
    },
  );
}

const openNoteId = (app) =>
  app.run(
    () => document.querySelector(".editor-note-badge.footer")?.textContent,
  );

async function typeThrough(kind) {
  const profile = makeProfile(`input-method-${kind}`);
  const im = await startInputMethod(kind, profile);
  let app;
  try {
    let win;
    ({ app, win } = await openMainPage(profile, {
      launch: { bus: im.bus, env: im.env },
      beforeLoad: async (page, window) => {
        xdotool(["windowsize", window, "960", "886"]);
        await waitFor(() => page.run(() => innerWidth === 960), {
          what: "a 960 px wide page",
        });
      },
    }));
    const saved = () =>
      waitFor(
        () =>
          app.run(
            () =>
              document.querySelector(".save-pill")?.textContent === "已保存",
          ),
        { timeout: 30000, what: "the note saved" },
      );

    await pointerClick(app, win, SEARCH);
    await waitForComposing(app);
    await pointerClick(app, win, ".editor-empty button");
    await waitFor(() => app.run((s) => !!document.querySelector(s), EDITOR), {
      what: "the first note's editor",
    });
    await pointerClick(app, win, EDITOR);
    await sleep(300);

    // Two words and 新建 a moment after the last Space: both words stay in note 1.
    typePinyin("nihao", "shijie");
    await sleep(150);
    await pointerClick(app, win, "button[aria-label='新建']");
    await waitForNote(profile, 1, { title: "", content: "<p>你好世界</p>" });
    await waitFor(
      () => app.run(() => document.querySelectorAll(".note-card").length === 2),
      {
        timeout: 30000,
        what: "note 2",
      },
    );

    // A click into the new note's body at once: the word goes to the body, not the title.
    await pointerClick(app, win, EDITOR);
    await sleep(100);
    typePinyin("zhongguo");
    await waitForNote(profile, 2, { title: "", content: "<p>中国</p>" });

    // A composition left open: the autosave while the user picks stores no pinyin, and
    // 新建 ends it in this note by the input method's own rule (fcitx5 commits the
    // letters, IBus drops them).
    xdotool(["type", "--delay", "80", "xi"]);
    await sleep(2600);
    await saved();
    assert.equal(rows(profile)[1].content, "<p>中国</p>", "no preedit stored");
    await pointerClick(app, win, "button[aria-label='新建']");
    await waitFor(
      () => app.run(() => document.querySelectorAll(".note-card").length === 3),
      {
        timeout: 30000,
        what: "note 3",
      },
    );
    const afterPreedit = kind === "fcitx5" ? "<p>中国xi</p>" : "<p>中国</p>";
    await waitForNote(profile, 2, { content: afterPreedit });

    // Undo takes back the last committed word whole, in note 3 only, also when the second
    // word follows the first at a typist's pace.
    await pointerClick(app, win, EDITOR);
    await sleep(100);
    typePinyin("nihao");
    await sleep(300);
    typePinyin("shijie");
    await waitFor(
      () =>
        app
          .run((s) => document.querySelector(s).textContent, EDITOR)
          .then((text) => text === "你好世界"),
      { timeout: 30000, what: "both words in note 3" },
    );
    xdotool(["key", "ctrl+z"]);
    await waitForNote(profile, 3, { content: "<p>你好</p>" });

    // A word and 隐藏 a moment after its Space.
    typePinyin("zhongguo");
    await sleep(150);
    await pointerClick(app, win, "button[aria-label='隐藏']");
    await waitForNote(profile, 3, { content: "<p>你好中国</p>" });
    await waitFor(() => app.visibleWindows("^Frostpad$").length === 0, {
      what: "the window hidden",
    });
    xdotool(["key", "ctrl+alt+g"]);
    win = await app.mainWindow({ visibleOnly: true });

    // The search filters on committed text: the pinyin being composed filters nothing.
    await pointerClick(app, win, SEARCH);
    await sleep(100);
    xdotool(["type", "--delay", "80", "ni"]);
    await sleep(600);
    assert.equal(
      await app.run(() => document.querySelectorAll(".note-card").length),
      3,
      "a preedit does not search",
    );
    xdotool(["type", "--delay", "80", "hao"]);
    xdotool(["key", "space"]);
    await waitFor(
      () => app.run(() => document.querySelectorAll(".note-card").length === 2),
      { what: "the notes with 你好" },
    );
    assert.equal(
      await app.run((s) => document.querySelector(s).value, SEARCH),
      "你好",
    );

    // Note 2 opened again shows what is stored for it.
    xdotool(["key", "ctrl+a", "BackSpace"]);
    await waitFor(() =>
      app.run(() => document.querySelectorAll(".note-card").length === 3),
    );
    await app.run(() =>
      [...document.querySelectorAll(".note-card")]
        .find((c) => c.textContent.includes("笔记2"))
        ?.setAttribute("data-test-card", "2"),
    );
    await pointerClick(app, win, ".note-card[data-test-card='2']");
    await waitFor(async () => (await openNoteId(app)) === "笔记2", {
      what: "note 2 open",
    });
    await saved();
    const shown = await app.run(
      (s) => document.querySelector(s).innerHTML,
      EDITOR,
    );
    assert.equal(shown, afterPreedit, "the editor shows what is stored");
    assert.deepEqual(
      rows(profile).map((r) => [r.title, r.content]),
      [
        ["", "<p>你好世界</p>"],
        ["", afterPreedit],
        ["", "<p>你好中国</p>"],
      ],
    );
  } catch (error) {
    screenshot(`input-method-${kind}-failed.png`);
    console.log(`${kind}'s log, its end:\n${inputMethodLogTail(im)}`);
    throw error;
  } finally {
    await app?.stop();
    await im.stop();
  }
}

export const tests = INPUT_METHODS.flatMap((kind) => [
  [
    `${kind}: words typed just before a click stay in their note`,
    () => typeThrough(kind),
  ],
  [
    `${kind}: the same with both cores kept busy`,
    () => withBusyCores(() => typeThrough(kind)),
  ],
]);
