// Chinese typed through a real input method (fcitx5 with pinyin, IBus with libpinyin) lands
// whole in the note it was typed into: real keys and clicks (xdotool) a moment apart, the
// database read at each step, quiet and with both cores kept busy. The input method takes
// each key before the program sees it and answers later, over its own connection; a click
// must not overtake those answers.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  answerBox,
  holdLock,
  makeProfile,
  openMainPage,
  pointerClick,
  screenshot,
  seedNotes,
  sleep,
  sqliteRows,
  waitFor,
  windowGeometry,
  withBusyCores,
  xdotool,
} from "./harness.mjs";
import { expectFocus, key, tabTo } from "./keyboard_focus.mjs";
import { backupStatus, settingsButton } from "./settings_flow.mjs";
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

const clickSearch = (app, win) => pointerClick(app, win, SEARCH);

/**
 * A new profile `name` with an input method of `kind` started for it, and the program on that
 * input method, its main window `width` × `height` (`beforeLoad` does anything else before
 * the first list); then the search field focused (`focusSearch`) and the input method
 * composing in it, and `fn({ app, win, profile, im })`. A failure leaves a screenshot and the
 * end of the input method's log; the program and the input method end either way.
 *
 * Now and then a fresh fcitx5 never takes the keyboard in this session, whatever is typed
 * or switched (its log shows nothing after its start): that warm-up alone is tried once
 * more, with everything started again.
 */
async function withInputMethodApp(
  kind,
  name,
  { width, height, beforeLoad = null, focusSearch = clickSearch },
  fn,
  attempt = 1,
) {
  const profile = makeProfile(name);
  const im = await startInputMethod(kind, profile);
  let app;
  let warmUpFailed = false;
  try {
    let win;
    ({ app, win } = await openMainPage(profile, {
      launch: { bus: im.bus, env: im.env },
      beforeLoad: async (page, window) => {
        xdotool(["windowsize", window, String(width), String(height)]);
        if (beforeLoad) await beforeLoad(page, window);
        await waitFor(() => page.run((w) => innerWidth === w, width), {
          what: `a ${width} px wide page`,
        });
      },
    }));
    await focusSearch(app, win);
    try {
      await waitForComposing(app, im);
    } catch (error) {
      if (attempt > 1) throw error;
      warmUpFailed = true;
      console.log(
        `${kind} did not compose in a fresh session; starting again. Its log, its end:\n` +
          inputMethodLogTail(im),
      );
    }
    if (!warmUpFailed) return await fn({ app, win, profile, im });
  } catch (error) {
    screenshot(`${name}-failed.png`);
    console.log(`${kind}'s log, its end:\n${inputMethodLogTail(im)}`);
    throw error;
  } finally {
    await app?.stop();
    await im.stop();
  }
  return withInputMethodApp(
    kind,
    `${name}-again`,
    { width, height, beforeLoad, focusSearch },
    fn,
    attempt + 1,
  );
}

async function typeThrough(kind) {
  await withInputMethodApp(
    kind,
    `input-method-${kind}`,
    { width: 960, height: 886 },
    async ({ app, win, profile, im }) => {
      const saved = () =>
        waitFor(
          () =>
            app.run(
              () =>
                document.querySelector(".save-pill")?.textContent === "已保存",
            ),
          { timeout: 30000, what: "the note saved" },
        );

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
        () =>
          app.run(() => document.querySelectorAll(".note-card").length === 2),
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
      assert.equal(
        rows(profile)[1].content,
        "<p>中国</p>",
        "no preedit stored",
      );
      await pointerClick(app, win, "button[aria-label='新建']");
      await waitFor(
        () =>
          app.run(() => document.querySelectorAll(".note-card").length === 3),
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
        () =>
          app.run(() => document.querySelectorAll(".note-card").length === 2),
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
    },
  );
}

// The candidate window each input method shows, by its X11 name.
const CANDIDATE_WINDOW = {
  fcitx5: /"Fcitx5 Input Window"/,
  ibus: /"ibus-ui-gtk3"/,
};

/** The input method's candidate window while it is shown (screen pixels), else null. */
function candidateWindow(kind) {
  const tree = execFileSync("xwininfo", ["-root", "-tree"], {
    encoding: "utf8",
  });
  for (const line of tree.split("\n")) {
    if (!CANDIDATE_WINDOW[kind].test(line)) continue;
    const g = windowGeometry(line.trim().split(/\s/)[0]);
    if (g.mapped && g.width > 10) return g;
  }
  return null;
}

/** The caret in the focused field or editor (page pixels): its x, and its line's top and bottom. */
const caretOf = (app) =>
  app.run(() => {
    const field = document.activeElement;
    if (field instanceof HTMLInputElement) {
      const style = getComputedStyle(field);
      const measure = document.createElement("canvas").getContext("2d");
      measure.font = style.font;
      const r = field.getBoundingClientRect();
      const before = field.value.slice(0, field.selectionStart ?? 0);
      return {
        x:
          r.left +
          parseFloat(style.borderLeftWidth) +
          parseFloat(style.paddingLeft) +
          measure.measureText(before).width -
          field.scrollLeft,
        // A field's one line of text sits in the middle of its box.
        top: r.top + r.height / 2 - parseFloat(style.fontSize) * 0.6,
        bottom: r.top + r.height / 2 + parseFloat(style.fontSize) * 0.6,
      };
    }
    const range = getSelection().getRangeAt(0);
    const r = range.getClientRects()[0] ?? range.getBoundingClientRect();
    return { x: r.left, top: r.top, bottom: r.bottom };
  });

/**
 * Types a syllable and checks that the candidate window comes up where the caret was: beside it
 * (or pushed left by the screen's edge, still over it) and just below its line (or above
 * it where the screen ends), then cancels the composition.
 */
async function candidatesAtCaret(app, win, kind, where) {
  await waitFor(() => candidateWindow(kind) === null, {
    what: "no candidate window before typing",
  });
  // Where the composition starts: the caret before the first letter, or, where the preedit
  // did not fit at the end of its line and went on to the next, the caret in the preedit.
  const before = await caretOf(app);
  xdotool(["type", "--delay", "80", "ni"]);
  const origin = windowGeometry(win);
  const [screenWidth] = execFileSync("xdotool", ["getdisplaygeometry"], {
    encoding: "utf8",
  })
    .trim()
    .split(" ")
    .map(Number);
  const at = (box, caret) => {
    const x = origin.x + caret.x;
    const top = origin.y + caret.top;
    const bottom = origin.y + caret.bottom;
    const beside =
      Math.abs(box.x - x) <= 60 ||
      (box.x + box.width >= screenWidth - 2 && box.x <= x);
    const below = box.y >= bottom - 6 && box.y <= bottom + 40;
    const above =
      box.y + box.height <= top + 6 && box.y + box.height >= top - 40;
    return beside && (below || above);
  };
  let report = "";
  try {
    await waitFor(
      async () => {
        const box = candidateWindow(kind);
        const now = await caretOf(app);
        report = JSON.stringify({ box, origin, before, now });
        return box !== null && (at(box, before) || at(box, now));
      },
      { timeout: 5000, what: `the candidate window at the caret` },
    );
  } catch (error) {
    screenshot(`input-method-${kind}-candidates-${where}.png`);
    throw new Error(`${where}: ${error.message} ${report}`);
  }
  screenshot(`input-method-${kind}-candidates-${where}.png`);
  xdotool(["key", "Escape"]);
}

async function candidatesFollowTheCaret(kind) {
  // A window wholly on the screen; a note long enough to scroll, ending in a line that
  // runs to the editor's right edge.
  const long = "这是一段很长的文字，".repeat(30);
  await withInputMethodApp(
    kind,
    `input-method-candidates-${kind}`,
    {
      width: 960,
      height: 760,
      beforeLoad: async (page, window) => {
        xdotool(["windowmove", window, "300", "20"]);
        await seedNotes(page, [
          {
            title: "长笔记",
            content:
              Array.from({ length: 60 }, (_, i) => `<p>第${i + 1}段</p>`).join(
                "",
              ) + `<p>${long}</p>`,
          },
        ]);
        await page.browser.refresh();
      },
    },
    async ({ app, win, profile, im }) => {
      await candidatesAtCaret(app, win, kind, "search");

      await pointerClick(app, win, ".note-card");
      await waitFor(async () => (await openNoteId(app)) === "笔记1", {
        what: "the long note open",
      });
      await pointerClick(app, win, "input[aria-label='标题']");
      xdotool(["key", "End"]);
      await candidatesAtCaret(app, win, kind, "title");

      // The end of the note, scrolled into view.
      await pointerClick(app, win, EDITOR);
      xdotool(["key", "ctrl+End"]);
      await waitFor(
        () =>
          app.run(() => {
            const r = getSelection().getRangeAt(0).getBoundingClientRect();
            return r.bottom > 0 && r.bottom <= innerHeight;
          }),
        { what: "the end of the note in view" },
      );
      assert.ok(
        await app.run((s) => document.querySelector(s).scrollTop, EDITOR),
        "the editor scrolled",
      );
      await candidatesAtCaret(app, win, kind, "body-scrolled");

      // The caret at the end of the long paragraph's first line, by the editor's right edge.
      const nearEdge = await app.run((s) => {
        const editor = document.querySelector(s);
        const text = editor.lastElementChild.firstChild;
        const range = document.createRange();
        const rectAt = (offset) => {
          range.setStart(text, offset);
          range.setEnd(text, offset);
          return range.getClientRects()[0] ?? range.getBoundingClientRect();
        };
        const firstLine = rectAt(0).top;
        let end = 0;
        while (end < text.length && rectAt(end + 1).top === firstLine) end++;
        getSelection().collapse(text, end);
        return editor.getBoundingClientRect().right - rectAt(end).left;
      }, EDITOR);
      assert.ok(nearEdge < 60, `the caret by the right edge (${nearEdge} px)`);
      await sleep(200);
      await candidatesAtCaret(app, win, kind, "body-right-edge");
    },
  );
}

/**
 * Keys only, every word through the input method: two notes made with 新建 and Return, their
 * titles and bodies typed in pinyin, Return from a title to its body, a search in pinyin, Tab
 * into the list and Enter on a card. Space and Return that pick a candidate do nothing else.
 */
async function keysOnlyThrough(kind) {
  await withInputMethodApp(
    kind,
    `input-method-keys-${kind}`,
    {
      width: 1100,
      height: 740,
      // Keys only, from the start.
      focusSearch: async (app, win) => {
        xdotool(["windowactivate", "--sync", win]);
        await tabTo(app, "例如：会议、灵感、待办", "shift+Tab");
      },
    },
    async ({ app, win, profile, im }) => {
      for (const [title, body] of [
        ["nihao", "shijie"],
        ["zhongguo", "pengyou"],
      ]) {
        await tabTo(app, "新建", "shift+Tab");
        key("Return");
        await expectFocus(app, "标题");
        typePinyin(title);
        await sleep(300);
        key("Return");
        await expectFocus(app, "正文");
        typePinyin(body);
        await sleep(300);
      }
      await waitFor(
        () =>
          JSON.stringify(rows(profile).map((r) => [r.title, r.content])) ===
          JSON.stringify([
            ["你好", "<p>世界</p>"],
            ["中国", "<p>朋友</p>"],
          ]),
        {
          timeout: 30000,
          what: `both notes stored (${JSON.stringify(rows(profile))})`,
        },
      );

      await tabTo(app, "例如：会议、灵感、待办", "shift+Tab");
      typePinyin("ni");
      await waitFor(
        () =>
          app.run(() => document.querySelectorAll(".note-card").length === 1),
        { what: "the search for 你" },
      );
      key("Tab");
      await expectFocus(app, "排序: 更新时间");
      key("Tab");
      await expectFocus(app, "card 你好");
      key("Return");
      await waitFor(
        () =>
          app.run(
            () => document.querySelector(".title-input")?.value === "你好",
          ),
        { what: "note 你好 open" },
      );
      assert.equal(
        await app.run((s) => document.querySelector(s).value, SEARCH),
        "你",
      );
      assert.deepEqual(
        rows(profile).map((r) => [r.title, r.content]),
        [
          ["你好", "<p>世界</p>"],
          ["中国", "<p>朋友</p>"],
        ],
      );
    },
  );
}

/**
 * Pinyin typed while another program holds the notes file: the pill says the save failed, and
 * once the lock goes the committed words land on their own, with no preedit and no key.
 */
async function lockedWhileComposing(kind) {
  await withInputMethodApp(
    kind,
    `input-method-locked-${kind}`,
    { width: 960, height: 886 },
    async ({ app, win, profile, im }) => {
      let holder;
      try {
        await pointerClick(app, win, ".editor-empty button");
        await waitFor(
          () => app.run((s) => !!document.querySelector(s), EDITOR),
          {
            what: "the note's editor",
          },
        );
        await pointerClick(app, win, EDITOR);
        await sleep(300);
        holder = await holdLock(profile.db);
        typePinyin("nihao", "shijie");
        // A word left composing while the saves fail.
        xdotool(["type", "--delay", "80", "peng"]);
        await waitFor(
          () =>
            app.run(
              () =>
                document.querySelector(".save-pill")?.textContent ===
                "保存失败",
            ),
          { timeout: 20000, what: "保存失败 while the file is locked" },
        );
        holder.kill("SIGKILL");
        holder = null;
        await waitForNote(profile, 1, { content: "<p>你好世界</p>" });
        await waitFor(
          () =>
            app.run(
              () =>
                document.querySelector(".save-pill")?.textContent === "已保存",
            ),
          { timeout: 30000, what: "已保存 once the lock went" },
        );
        assert.equal(
          rows(profile)[0].content,
          "<p>你好世界</p>",
          "no preedit stored",
        );
      } finally {
        holder?.kill("SIGKILL");
      }
    },
  );
}

/**
 * A word picked and 恢复 clicked a moment later: the word is saved into the backup taken
 * before the restore, and the restored notes get nothing of the note as it was.
 */
async function restoreRightAfterPinyin(kind) {
  await withInputMethodApp(
    kind,
    `input-method-restore-${kind}`,
    { width: 960, height: 886 },
    async ({ app, win, profile, im }) => {
      await pointerClick(app, win, ".editor-empty button");
      await waitFor(() => app.run((s) => !!document.querySelector(s), EDITOR), {
        what: "the note's editor",
      });
      await pointerClick(app, win, EDITOR);
      await sleep(300);
      typePinyin("nihao");
      await waitForNote(profile, 1, { content: "<p>你好</p>" });
      await pointerClick(app, win, await settingsButton(app, win, "立即备份"));
      await waitFor(
        async () => (await backupStatus(app)).startsWith("已备份 1 条笔记"),
        { timeout: 20000, what: "已备份 1 条笔记" },
      );
      const label = await app.run(() =>
        document
          .querySelector(".backup-list li button")
          ?.getAttribute("aria-label"),
      );

      await pointerClick(app, win, EDITOR);
      key("ctrl+End");
      await sleep(100);
      typePinyin("shijie");
      await sleep(150);
      await pointerClick(app, win, await settingsButton(app, win, label));
      await answerBox(app, win, "Return");
      await waitFor(
        async () => (await backupStatus(app)).startsWith("已恢复到"),
        { timeout: 30000, what: "已恢复到" },
      );
      assert.deepEqual(
        rows(profile).map((r) => r.content),
        ["<p>你好</p>"],
      );
      const backups = path.join(profile.dataFolder, "backups");
      const newest = fs
        .readdirSync(backups)
        .filter((n) => n.endsWith(".db"))
        .sort()
        .at(-1);
      assert.deepEqual(
        sqliteRows(path.join(backups, newest), "SELECT content FROM notes"),
        [{ content: "<p>你好世界</p>" }],
        "the word typed last is in the backup taken first",
      );
      await sleep(3000);
      assert.deepEqual(
        rows(profile).map((r) => r.content),
        ["<p>你好</p>"],
      );
    },
  );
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
  [
    `${kind}: keys only: 新建, titles and bodies in pinyin, Return on to the body, a search, Tab into the list and Enter`,
    () => keysOnlyThrough(kind),
  ],
  [
    `${kind}: words typed while another program holds the notes file land once it lets go, with no key and no pinyin`,
    () => lockedWhileComposing(kind),
  ],
  [
    `${kind}: a word picked just before 恢复 is in the backup the restore takes first, never in the restored notes`,
    () => restoreRightAfterPinyin(kind),
  ],
  [
    `${kind}: the candidate window sits at the caret: the search, the title, the body scrolled and at its right edge`,
    () => candidatesFollowTheCaret(kind),
  ],
]);
