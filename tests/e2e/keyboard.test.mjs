// Without a mouse, and through a screen reader's eyes: the real program's accessibility
// tree read over AT-SPI (roles, names, the focusable cards, the live regions), GTK's
// "no animations" reaching the page as reduced motion, and a walk through the program
// with xdotool keys only, its notes checked in frostpad.db, once more with both cores busy.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  ROOT,
  SHOTS,
  answerBox,
  isWindowVisible,
  makeProfile,
  openMainPage,
  screenshotNotBlank,
  seedNotes,
  sleep,
  sqliteRows,
  waitFor,
  withBusyCores,
  xdotool,
} from "./harness.mjs";
import { expectFocus, key, tabTo, type } from "./keyboard_focus.mjs";

/** The suite runs with accessibility off (tools/e2e.sh); these apps turn it on. */
const A11Y_ON = { unset: ["GTK_A11Y", "NO_AT_BRIDGE"] };

/** What a screen reader reads of the app now: its nodes, in tree order. */
function readTree(app) {
  return new Promise((resolve, reject) =>
    execFile(
      "/usr/bin/python3",
      [path.join(ROOT, "tests/e2e/a11y_tree.py"), "frostpad", "15"],
      {
        env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: app.bus.address },
        encoding: "utf8",
        maxBuffer: 64 * 1024 * 1024,
        timeout: 60000,
      },
      (error, stdout, stderr) => {
        if (error) return reject(new Error(`${error.message}\n${stderr}`));
        const out = JSON.parse(stdout);
        if (out.error) return reject(new Error(out.error));
        resolve(out.nodes);
      },
    ),
  );
}

const rows = (profile) =>
  sqliteRows(profile.db, "SELECT title, content FROM notes ORDER BY id");

/**
 * The whole walk, keys only: two notes made and typed, a search, Tab into the list,
 * Down and Enter to open the other note, its delete button reached with Right and the
 * confirmation accepted, the theme switched in the settings, the window hidden with
 * its button and brought back with Ctrl+Alt+G. `shots`: screenshots of the focus ring.
 */
async function keyboardWalk(label, shots) {
  const profile = makeProfile(`keyboard-${label}`);
  const { app, win } = await openMainPage(profile, {
    beforeLoad: async (app, win) => {
      xdotool(["windowsize", win, "1100", "740"]);
      await waitFor(() => app.run(() => window.innerWidth === 1100), {
        what: "a wide page",
      });
    },
  });
  try {
    xdotool(["windowactivate", "--sync", win]);
    for (const [title, body] of [
      ["Walk alpha", "first body"],
      ["Walk beta", "second body"],
    ]) {
      await tabTo(app, "新建", "shift+Tab");
      key("Return");
      await expectFocus(app, "标题");
      type(title);
      key("Return");
      await expectFocus(app, "正文");
      type(body);
    }
    // Search, then Tab on past the sort button into the list: the open note's card.
    await tabTo(app, "例如：会议、灵感、待办", "shift+Tab");
    type("walk");
    key("Tab");
    await expectFocus(app, "排序: 更新时间");
    key("Tab");
    await expectFocus(app, "card Walk beta");
    if (shots)
      screenshotNotBlank(`keyboard-focus-card-light-${label}.png`, win);
    key("Down");
    await expectFocus(app, "card Walk alpha");
    key("Return");
    await waitFor(
      () =>
        app.run(() => document.querySelector(".title-input")?.value) ===
        "Walk alpha",
      { what: "the other note open" },
    ).catch(async () =>
      assert.equal(
        await app.run(() => document.querySelector(".title-input")?.value),
        "Walk alpha",
      ),
    );
    await expectFocus(app, "card Walk alpha");

    // Delete it through the native confirmation: its delete button is Right, Right.
    key("Right");
    await expectFocus(app, "card Walk alpha Insert reference to note 1");
    key("Right");
    await expectFocus(app, "card Walk alpha Delete note");
    key("Return");
    await answerBox(app, win, "Return");
    await waitFor(() => rows(profile).length === 1, {
      what: "the note deleted in frostpad.db",
    });
    // The focus stays in the list, on the card now in its place.
    await expectFocus(app, "card Walk beta");

    // The settings, from the keyboard: the panel takes the focus on its first choice.
    await tabTo(app, "设置", "shift+Tab");
    key("Return");
    await expectFocus(app, "浅色");
    key("Tab");
    await expectFocus(app, "深色");
    key("Return");
    await waitFor(
      () => app.run(() => !!document.querySelector(".shell.theme-dark")),
      { what: "the dark theme" },
    );
    if (shots)
      screenshotNotBlank(`keyboard-focus-choice-dark-${label}.png`, win);
    key("Escape");
    await expectFocus(app, "设置");
    await tabTo(app, "card Walk beta");
    if (shots) screenshotNotBlank(`keyboard-focus-card-dark-${label}.png`, win);

    // Hidden with its button, back with the hot key.
    await tabTo(app, "隐藏", "shift+Tab");
    key("Return");
    await waitFor(() => !isWindowVisible(win), { what: "the window hidden" });
    key("ctrl+alt+g");
    await waitFor(() => isWindowVisible(win), { what: "the window back" });

    assert.deepEqual(rows(profile), [
      { title: "Walk beta", content: "<p>second body</p>" },
    ]);
    assert.equal(
      await app.run(() => localStorage.getItem("frostpad.settings.v1")),
      '{"theme":"dark","fontSize":16}',
    );
  } finally {
    await app.stop();
  }
}

export const tests = [
  [
    "a screen reader reads the cards as rows of the list 全部笔记, every control by name, and the live regions",
    async () => {
      const profile = makeProfile("a11y-tree");
      const { app, win } = await openMainPage(profile, {
        launch: A11Y_ON,
        beforeLoad: async (app, win) => {
          xdotool(["windowsize", win, "1100", "740"]);
          await waitFor(() => app.run(() => window.innerWidth === 1100), {
            what: "a wide page",
          });
        },
      });
      try {
        await seedNotes(app, [
          { title: "Groceries", content: "<p>milk</p>" },
          { title: "", content: "<p>untitled body</p>" },
          { title: "Plans", content: "<p>trip</p>" },
        ]);
        await app.browser.refresh();
        await waitFor(
          () => app.run(() => document.querySelectorAll(".note-card").length),
          { what: "the cards" },
        );
        let nodes = await readTree(app);
        fs.mkdirSync(SHOTS, { recursive: true });
        fs.writeFileSync(
          path.join(SHOTS, "a11y-tree.json"),
          JSON.stringify(nodes, null, 1),
        );
        // A node's text with its descendants' (WebKit keeps a span's text in a child).
        const textOf = (node) =>
          nodes
            .filter((n) => n === node || n.path.startsWith(`${node.path}/`))
            .map((n) => n.text)
            .join("");
        const withText = (role, text) =>
          nodes.find((n) => n.role === role && textOf(n) === text);
        const one = (role, name) => {
          const found = nodes.filter((n) => n.role === role && n.name === name);
          assert.equal(
            found.length,
            1,
            `one ${role} named ${JSON.stringify(name)}: ${JSON.stringify(nodes.filter((n) => n.name === name))}`,
          );
          return found[0];
        };
        // The table of what must be read, by role and name.
        for (const [role, name] of [
          ["push button", "新建"],
          ["push button", "设置"],
          ["push button", "信息"],
          ["push button", "最小化"],
          ["push button", "最大化"],
          ["push button", "隐藏"],
          ["push button", "恢复默认窗口"],
          ["push button", "排序: 更新时间"],
          ["push button", "删除笔记"],
          ["entry", "搜索标题或正文"],
          ["entry", "标题"],
          ["table", "全部笔记"],
        ]) {
          one(role, name);
        }
        const body = one("entry", "正文");
        assert.ok(body.states.includes("multi-line"), JSON.stringify(body));
        assert.ok(body.states.includes("editable"), JSON.stringify(body));

        // Each card: a focusable row, read as title, time and label.
        const cards = nodes.filter((n) => n.role === "table row");
        assert.deepEqual(
          cards.map((n) => n.name.replace(/\d{4}\/\d\d\/\d\d +\d\d:\d\d/, "T")),
          ["Plans T 笔记3", "untitled body T 笔记2", "Groceries T 笔记1"],
        );
        for (const card of cards) {
          assert.ok(card.states.includes("focusable"), JSON.stringify(card));
        }
        assert.ok(cards[0].states.includes("selected"));
        assert.equal(cards[0].description, "trip");
        for (const n of [1, 2, 3])
          one("push button", `Insert reference to note ${n}`);
        assert.equal(
          nodes.filter(
            (n) => n.role === "push button" && n.name === "Delete note",
          ).length,
          3,
        );
        // The save pill: a polite live region.
        const pill = withText("status bar", "已保存");
        assert.ok(pill, "the save pill as a status");
        assert.equal(
          pill.attributes["container-live"] ?? pill.attributes.live,
          "polite",
        );

        // Tab from the search field lands on the open note's card; Down moves on.
        await app.run(() =>
          document.querySelector(".search-field input").focus(),
        );
        xdotool(["windowactivate", "--sync", win]);
        key("Tab");
        key("Tab");
        await expectFocus(app, "card Plans");
        key("Down");
        await expectFocus(app, "card untitled body");
        nodes = await readTree(app);
        // Inside the page (the web view and its document hold the focus too).
        const doc = nodes.find((n) => n.role === "document web");
        const focusedNodes = nodes.filter(
          (n) =>
            n.states.includes("focused") && n.path.startsWith(`${doc.path}/`),
        );
        assert.deepEqual(
          focusedNodes.map((n) => [n.role, n.name.split(" ")[0]]),
          [["table row", "untitled"]],
        );

        // A settled search is announced; a failing save is an alert.
        await app.run(() =>
          document.querySelector(".search-field input").focus(),
        );
        type("pla");
        await sleep(1500);
        sqliteRows(profile.db, "DELETE FROM notes WHERE title = 'Plans'");
        await app.run(() => document.querySelector(".title-input").focus());
        type("x");
        key("Tab");
        await waitFor(
          () => app.run(() => !!document.querySelector(".error-banner")),
          { what: "the failed save's banner" },
        );
        nodes = await readTree(app);
        const count = withText("status bar", "1 条搜索结果");
        assert.ok(count, "the search count as a status");
        const alert = nodes.find((n) => n.role === "notification");
        assert.ok(alert, "the banner as an alert");
        assert.equal(textOf(alert), "自动保存失败。");
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "GTK's animations switched off reach the page as reduced motion: the glows, popovers and save pill change at once",
    async () => {
      const read = (app) =>
        app.run(() => {
          const pill = document.querySelector(".save-pill");
          document.querySelector(".gear-button").click();
          const choice = document.querySelector(".settings-choice");
          return {
            reduced: matchMedia("(prefers-reduced-motion: reduce)").matches,
            pill: pill && getComputedStyle(pill).transitionDuration,
            choice: choice && getComputedStyle(choice).transitionDuration,
            // The right orb starts part of the way along its drift.
            drift: getComputedStyle(
              document.querySelector(".orb-right"),
            ).getPropertyValue("--drift"),
          };
        });
      const still = makeProfile("reduced-motion");
      fs.mkdirSync(path.join(still.config, "gtk-3.0"), { recursive: true });
      fs.writeFileSync(
        path.join(still.config, "gtk-3.0", "settings.ini"),
        "[Settings]\ngtk-enable-animations=false\n",
      );
      const moving = makeProfile("motion");
      const seen = {};
      for (const [name, profile] of [
        ["still", still],
        ["moving", moving],
      ]) {
        const { app } = await openMainPage(profile);
        try {
          await seedNotes(app, [{ title: "t", content: "<p>b</p>" }]);
          await app.browser.refresh();
          await waitFor(
            () => app.run(() => !!document.querySelector(".save-pill")),
            {
              what: "the save pill",
            },
          );
          await sleep(300);
          seen[name] = await read(app);
        } finally {
          await app.stop();
        }
      }
      assert.deepEqual(seen.still, {
        reduced: true,
        pill: "0s",
        choice: "0s",
        drift: "0",
      });
      assert.equal(seen.moving.reduced, false);
      assert.match(seen.moving.pill, /0\.16s/);
      assert.match(seen.moving.choice, /0\.15s/);
    },
  ],
  [
    "keys only: create, type, search, Tab into the list, arrows, Enter, delete, theme, hide and Ctrl+Alt+G",
    () => keyboardWalk("idle", true),
  ],
  [
    "keys only, with both cores busy",
    () => withBusyCores(() => keyboardWalk("busy", false)),
  ],
];
