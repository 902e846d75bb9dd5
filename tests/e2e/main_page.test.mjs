// The main page on the real app: typing and autosave into frostpad.db, switching,
// deleting through the native confirmation box, search, sort, a locked database,
// and screenshots of both themes.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  answerBox,
  click,
  focusField,
  makeProfile,
  ok,
  openMainPage,
  screenshotNotBlank,
  seedNotes,
  sleep,
  sqliteRows,
  waitFor,
  xdotool,
} from "./harness.mjs";

const EDITOR = ".rich-editor-prosemirror";
const SEARCH = "input[placeholder='例如：会议、灵感、待办']";

/** The app on the page, loaded; `wide` makes room for the note list. */
const open = (profile, { wide = false } = {}) =>
  openMainPage(profile, {
    beforeLoad: wide ? (app, win) => resize(app, win, 1100, 740) : null,
  });

async function resize(app, win, width, height) {
  xdotool(["windowsize", win, String(width), String(height)]);
  await waitFor(() => app.run((w) => window.innerWidth === w, width), {
    what: `a ${width} px wide page`,
  });
}

/** Notes put in through the host, then the page reloaded to list them. */
async function seed(app, notes) {
  const created = await seedNotes(app, notes);
  await app.browser.refresh();
  await waitFor(
    () =>
      app
        .run(() => document.querySelectorAll(".note-card").length)
        .then((n) => n === notes.length),
    { what: `${notes.length} cards` },
  );
  return created;
}

const read = (app, selector, prop = "textContent") =>
  app.run(
    (s, p) => {
      const element = document.querySelector(s);
      return element ? element[p] : null;
    },
    selector,
    prop,
  );

const cardTitles = (app) =>
  app.run(() =>
    [...document.querySelectorAll(".note-card h2")].map((h) => h.textContent),
  );

async function waitForValue(
  app,
  selector,
  expected,
  prop = "textContent",
  timeout = 10000,
) {
  let last;
  await waitFor(
    async () => (last = await read(app, selector, prop)) === expected,
    {
      timeout,
      what: `${selector} to read ${JSON.stringify(expected)} (${JSON.stringify(last)})`,
    },
  );
}

/**
 * Types as a keyboard would, into the focused element, and waits until the
 * text has arrived. (The driver's own key actions drop a repeated letter.)
 */
async function typeText(app, text) {
  const before = await focusedText(app);
  const expected = before + text;
  // xdotool types characters missing from the keyboard map (Chinese) by remapping a spare
  // key for a moment; on a busy machine such a key can be lost. Type what did not arrive.
  let now = before;
  for (let attempt = 1; ; attempt++) {
    const typed = now.startsWith(before) ? now.length - before.length : 0;
    xdotool(["type", "--delay", "25", text.slice(typed)]);
    const arrived = await waitFor(
      async () =>
        (now = await focusedText(app)).length >= before.length + text.length,
      {
        what: `typed ${JSON.stringify(text)} (${JSON.stringify(now)})`,
        timeout: 4000,
      },
    ).catch((error) => {
      if (attempt >= 3 || !expected.startsWith(now)) throw error;
      return false;
    });
    if (arrived) return;
  }
}

const focusedText = (app) =>
  app.run(() => {
    const element = document.activeElement;
    return (element?.value ?? element?.textContent ?? "").toString();
  });

/** Clicks the element, moves to the end of its line and types. */
async function typeInto(app, selector, text) {
  await focusField(app, selector);
  xdotool(["key", "End"]);
  await typeText(app, text);
}

/** Clicks the field, selects all of it and types the new text over it. */
async function replaceText(app, selector, text) {
  await focusField(app, selector);
  xdotool(["key", "ctrl+a", "BackSpace"]);
  await waitFor(async () => (await focusedText(app)) === "", {
    what: `${selector} emptied`,
  });
  if (text !== "") await typeText(app, text);
}

const rows = (profile) =>
  sqliteRows(profile.db, "SELECT id, title, content FROM notes ORDER BY id");

/** A click whose handler opens a modal box: the driver may answer only after it closes. */
function clickBehindModal(app, selector) {
  return click(app, selector).catch(() => {});
}

export const tests = [
  [
    "typed text reaches frostpad.db about 2 s after the last keystroke, and a restart shows it back",
    async () => {
      const profile = makeProfile("typing");
      let { app } = await open(profile);
      try {
        await click(app, "button.primary-button.large"); // 创建第一条笔记
        await waitForValue(app, ".save-pill", "已保存");
        await typeInto(app, ".title-input", "Weekend 购物");
        await waitForValue(app, ".save-pill", "等待保存");
        // Moving into the body blurs the title: that saves at once.
        await focusField(app, EDITOR);
        await waitFor(() => rows(profile)[0]?.title === "Weekend 购物", {
          timeout: 1500,
          what: "the title saved on blur",
        });

        await typeText(app, "milk and bread");
        await sleep(800);
        await typeText(app, " and tea");
        const lastKey = Date.now();
        let seenAt = null;
        await waitFor(
          () => {
            if (rows(profile)[0].content.includes("milk and bread and tea")) {
              seenAt = Date.now();
            }
            return seenAt !== null;
          },
          { timeout: 6000, interval: 25, what: "the autosave" },
        );
        const delay = seenAt - lastKey;
        assert.ok(delay >= 1700 && delay <= 3500, `saved ${delay} ms after`);
        assert.equal(rows(profile)[0].content, "<p>milk and bread and tea</p>");
        await waitForValue(app, ".save-pill", "已保存");
        assert.equal(await read(app, ".character-count"), "28字符");
      } finally {
        await app.stop();
      }
      ({ app } = await open(profile));
      try {
        await waitForValue(app, ".title-input", "Weekend 购物", "value");
        await waitForValue(app, EDITOR, "milk and bread and tea");
        assert.equal(await read(app, ".save-pill"), "已保存");
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "leaving the editor saves at once",
    async () => {
      const profile = makeProfile("blur");
      const { app } = await open(profile);
      try {
        await click(app, "button.primary-button.large");
        await waitForValue(app, ".save-pill", "已保存");
        await focusField(app, EDITOR);
        await typeText(app, "left on blur");
        const typed = Date.now();
        await focusField(app, ".title-input");
        await waitFor(
          () => rows(profile)[0].content === "<p>left on blur</p>",
          { timeout: 3000, interval: 25, what: "the blur save" },
        );
        assert.ok(Date.now() - typed < 1500, "well before the autosave");
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "quitting within 2 s of the last keystroke still stores the text",
    async () => {
      const profile = makeProfile("quit");
      const { app } = await open(profile);
      try {
        await click(app, "button.primary-button.large");
        await focusField(app, EDITOR);
        await typeText(app, "last words");
      } finally {
        await app.stop(); // SIGTERM: the program ends as when quitting from the tray
      }
      assert.equal(rows(profile)[0].content, "<p>last words</p>");
    },
  ],
  [
    "a click on another card within 2 s saves first, then switches",
    async () => {
      const profile = makeProfile("switch");
      const { app } = await open(profile, { wide: true });
      try {
        await seed(app, [
          { title: "Older", content: "<p>one</p>" },
          { title: "Newer", content: "<p>two</p>" },
        ]);
        await waitForValue(app, ".title-input", "Newer", "value");
        await typeInto(app, ".title-input", " edited");
        const typed = Date.now();
        await click(app, ".note-card:nth-child(2)");
        await waitForValue(app, ".title-input", "Older", "value");
        // The switch waited for the save, and did not wait for the timer.
        assert.equal(rows(profile)[1].title, "Newer edited");
        assert.ok(Date.now() - typed < 1900, "switched before the timer");
        await waitForValue(app, EDITOR, "one");
        // The list takes the saved note when the page has a quiet moment.
        await waitFor(
          async () =>
            JSON.stringify(await cardTitles(app)) ===
            JSON.stringify(["Newer edited", "Older"]),
          { what: "the saved title on its card" },
        );
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "deleting asks with a native box: declining keeps the note, accepting removes it",
    async () => {
      const profile = makeProfile("delete");
      const { app, win } = await open(profile, { wide: true });
      try {
        await seed(app, [
          { title: "Keep me", content: "<p>a</p>" },
          { title: "Delete me", content: "<p>b</p>" },
        ]);
        await waitForValue(app, ".title-input", "Delete me", "value");

        let clicked = clickBehindModal(
          app,
          ".note-card:nth-child(1) .note-card-delete",
        );
        await answerBox(app, win, "Escape");
        await clicked;
        await sleep(300);
        assert.equal(rows(profile).length, 2);
        assert.deepEqual(await cardTitles(app), ["Delete me", "Keep me"]);

        clicked = clickBehindModal(app, ".editor-footer .compact-button"); // 删除笔记
        await answerBox(app, win, "Return");
        await clicked;
        await waitFor(() => rows(profile).length === 1, { what: "the delete" });
        assert.equal(rows(profile)[0].title, "Keep me");
        await waitForValue(app, ".title-input", "Keep me", "value");
        // The list takes the change when the page has a quiet moment (on a busy machine,
        // after the editor has shown the other note).
        await waitFor(
          async () =>
            JSON.stringify(await cardTitles(app)) ===
            JSON.stringify(["Keep me"]),
          { what: "the deleted note's card gone" },
        );
        assert.equal(await read(app, ".sidebar-meta span"), "1 条笔记");
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "search narrows the list and counts the results",
    async () => {
      const profile = makeProfile("search");
      const { app } = await open(profile, { wide: true });
      try {
        await seed(app, [
          { title: "Project plan", content: "<p>budget</p>" },
          { title: "会议记录", content: "<p>周一 Standup</p>" },
          { title: "Shopping", content: "<p>milk</p>" },
        ]);
        assert.equal(await read(app, ".sidebar-meta span"), "3 条笔记");
        for (const [query, titles] of [
          ["plan", ["Project plan"]],
          ["STANDUP", ["会议记录"]],
          ["会议", ["会议记录"]],
          ["zzz", []],
        ]) {
          await replaceText(app, SEARCH, query);
          await waitForValue(
            app,
            ".sidebar-meta span",
            `${titles.length} 条搜索结果`,
          );
          assert.deepEqual(await cardTitles(app), titles, query);
        }
        assert.equal(
          await read(app, ".empty-list strong"),
          "没有找到匹配的笔记",
        );
        await replaceText(app, SEARCH, "");
        await waitForValue(app, ".sidebar-meta span", "3 条笔记");
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "the sort switch changes the order and survives a restart",
    async () => {
      const profile = makeProfile("sort");
      let { app } = await open(profile, { wide: true });
      try {
        const [first] = await seed(app, [
          { title: "A", content: "<p></p>" },
          { title: "B", content: "<p></p>" },
          { title: "C", content: "<p></p>" },
        ]);
        ok(await app.command("save_note", { ...first, title: "A" }));
        await app.browser.refresh();
        await waitFor(async () => (await cardTitles(app)).join() === "A,C,B", {
          what: "update order",
        });
        await click(app, ".sort-toggle-button");
        await waitForValue(app, ".sort-toggle-button", "排序: 创建时间");
        await waitFor(async () => (await cardTitles(app)).join() === "C,B,A", {
          what: "creation order",
        });
      } finally {
        await app.stop();
      }
      ({ app } = await open(profile, { wide: true }));
      try {
        await waitForValue(app, ".sort-toggle-button", "排序: 创建时间");
        await waitFor(async () => (await cardTitles(app)).length === 3, {
          what: "the list",
        });
        assert.deepEqual(await cardTitles(app), ["C", "B", "A"]);
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a locked database fails the save visibly, says why, keeps the text, and saves it on its own once the lock is gone",
    async () => {
      const profile = makeProfile("locked");
      const { app, win } = await open(profile);
      let locker = null;
      try {
        await click(app, "button.primary-button.large");
        await waitForValue(app, ".save-pill", "已保存");
        locker = spawn("sqlite3", [profile.db], {
          stdio: ["pipe", "ignore", "pipe"],
        });
        locker.stdin.write("BEGIN EXCLUSIVE;\n");
        await waitFor(
          () => {
            try {
              execFileSync(
                "sqlite3",
                [
                  "-cmd",
                  ".timeout 0",
                  profile.db,
                  "BEGIN IMMEDIATE; ROLLBACK;",
                ],
                {
                  stdio: "ignore",
                },
              );
              return false;
            } catch {
              return true;
            }
          },
          { what: "the lock" },
        );

        await focusField(app, EDITOR);
        await typeText(app, "kept while locked");
        // 2 s of quiet, then the host waits out its 5 s busy timeout.
        await waitForValue(app, ".save-pill", "保存失败", "textContent", 20000);
        assert.equal(
          await read(app, ".error-banner"),
          "自动保存失败：笔记文件正被其他程序使用，稍后会自动重试。",
        );
        assert.equal(await read(app, EDITOR), "kept while locked");
        screenshotNotBlank("main-save-failed.png", win);
        assert.ok(!rows(profile)[0].content.includes("kept"));

        locker.stdin.end("ROLLBACK;\n");
        await new Promise((resolve) => locker.on("exit", resolve));
        locker = null;
        // The save is retried on its own once the lock is gone, without a key.
        await waitFor(
          () => rows(profile)[0].content === "<p>kept while locked</p>",
          { timeout: 40000, what: "the retried save after the lock" },
        );
        await waitForValue(app, ".save-pill", "已保存");
      } finally {
        locker?.kill();
        await app.stop();
      }
    },
  ],
  [
    "screenshots of both themes at 540 × 720 and 1280 × 800",
    async () => {
      const profile = makeProfile("shots");
      const { app, win } = await open(profile);
      try {
        await seed(app, [
          {
            title: "周会纪要",
            content: "<p>讨论了发布计划，周五前完成测试。</p>",
          },
          { title: "", content: "<p>没有标题的笔记，用正文当标题。</p>" },
          {
            title: "Reading list",
            content: "<p>Designing Data-Intensive Applications</p>",
          },
        ]);
        for (const [theme, fontSize] of [
          ["light", 16],
          ["dark", 18],
        ]) {
          await app.run(
            (t, size) =>
              localStorage.setItem(
                "frostpad.settings.v1",
                JSON.stringify({ theme: t, fontSize: size }),
              ),
            theme,
            fontSize,
          );
          await app.browser.refresh();
          await waitFor(
            () => app.run(() => !!document.querySelector(".title-input")),
            {
              what: "the editor",
            },
          );
          assert.ok(
            await app.run(
              (t) =>
                document
                  .querySelector(".shell")
                  .classList.contains(`theme-${t}`),
              theme,
            ),
          );
          assert.equal(
            await app.run(
              (s) => getComputedStyle(document.querySelector(s)).fontSize,
              EDITOR,
            ),
            `${fontSize}px`,
          );
          assert.equal(
            await app.run(() => document.documentElement.style.colorScheme),
            theme,
          );
          for (const [width, height] of [
            [540, 720],
            [1280, 800],
          ]) {
            xdotool(["windowmove", win, "0", "0"]);
            await resize(app, win, width, height);
            await sleep(600); // let transitions settle
            screenshotNotBlank(`main-${theme}-${width}x${height}.png`, win);
          }
        }
      } finally {
        await app.stop();
      }
    },
  ],
];
