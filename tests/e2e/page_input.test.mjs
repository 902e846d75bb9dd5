// Pointer and keyboard on the main page with real X input: the engine's own context menu
// (never its navigation entries, only the text menu of a text field) and where the keyboard
// goes after a new note.
import assert from "node:assert/strict";
import {
  focusField,
  makeProfile,
  openMainPage,
  sleep,
  sqliteRows,
  centreOf,
  pointerClick,
  waitFor,
  xdotool,
} from "./harness.mjs";

const TITLE = ".title-input";
const EDITOR = ".rich-editor-prosemirror";

/** The app's visible windows other than its page windows: the engine's popup menus. */
function popups(app, pageWindows) {
  return app.visibleWindows().filter((id) => !pageWindows.includes(id));
}

/**
 * Right-clicks the middle of `selector` and answers the popup windows seen once the page has
 * had the event and the engine its chance to show a menu.
 */
async function rightClick(app, win, selector) {
  await app.run(() => {
    window.__contextMenus = 0;
    window.addEventListener("contextmenu", () => window.__contextMenus++, {
      capture: true,
      once: true,
    });
  });
  const pageWindows = app.visibleWindows();
  await pointerClick(app, win, selector, "3");
  await waitFor(() => app.run(() => window.__contextMenus === 1), {
    what: `the right click on ${selector}`,
  });
  // The engine shows its menu right after the page has had the event.
  await sleep(1500);
  const seen = popups(app, pageWindows);
  if (seen.length) {
    xdotool(["key", "Escape"]);
    await waitFor(() => popups(app, pageWindows).length === 0, {
      what: "the menu closed",
    });
  }
  return seen;
}

const rows = (profile) =>
  sqliteRows(profile.db, "SELECT id, title, content FROM notes ORDER BY id");

async function waitForRow(profile, title, content) {
  await waitFor(
    () => rows(profile).some((r) => r.title === title && r.content === content),
    {
      timeout: 8000,
      what: `a note ${title} / ${content} (${JSON.stringify(rows(profile))})`,
    },
  );
}

/** The page wide enough to show the note list beside the editor. */
async function widen(app, win) {
  xdotool(["windowsize", win, "1100", "740"]);
  await waitFor(() => app.run(() => window.innerWidth === 1100), {
    what: "a 1100 px wide page",
  });
}

const focusIn = (app, selector) =>
  waitFor(
    () =>
      app.run(
        (s) => document.hasFocus() && !!document.activeElement?.matches(s),
        selector,
      ),
    { what: `the keyboard focus in ${selector}` },
  );

const type = (text) => xdotool(["type", "--delay", "40", text]);

export const tests = [
  [
    "a right click shows no navigation menu anywhere, only the text menu of a text field, and a page that lets it through gets none from the host",
    async () => {
      const profile = makeProfile("context-menu");
      const { app, win } = await openMainPage(profile);
      try {
        for (const selector of [".editor-empty h3", ".brand-copy"]) {
          assert.deepEqual(await rightClick(app, win, selector), [], selector);
        }
        // A page script that fails to refuse the menu: the host still shows none.
        await app.run(() =>
          document.addEventListener(
            "contextmenu",
            (event) => event.stopPropagation(),
            true,
          ),
        );
        assert.deepEqual(await rightClick(app, win, ".editor-empty p"), []);
        assert.equal(
          await app.run(() => document.querySelector(".editor-empty") !== null),
          true,
          "the page was not reloaded",
        );
        // The title field keeps its text menu.
        await pointerClick(app, win, ".editor-empty .primary-button", "1");
        await centreOf(app, TITLE);
        assert.notDeepEqual(await rightClick(app, win, TITLE), []);
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a new note's title takes the keyboard, and Return in it goes on to the start of the body",
    async () => {
      const profile = makeProfile("new-note-focus");
      const { app, win } = await openMainPage(profile, { beforeLoad: widen });
      try {
        await pointerClick(app, win, ".editor-empty .primary-button", "1");
        await focusIn(app, TITLE);
        type("Plan");
        xdotool(["key", "Return"]);
        await focusIn(app, EDITOR);
        type("body");
        await waitForRow(profile, "Plan", "<p>body</p>");

        await pointerClick(app, win, ".new-note-button", "1");
        await waitFor(
          () => app.run((s) => document.querySelector(s)?.value === "", TITLE),
          { what: "the second note open" },
        );
        await focusIn(app, TITLE);
        type("Next");
        xdotool(["key", "Return"]);
        type("more");
        await waitForRow(profile, "Next", "<p>more</p>");

        // A body with text: the caret left at its end, Return in the title goes to its start.
        await app.run(() =>
          [...document.querySelectorAll(".note-card")]
            .find((card) => card.querySelector("h2")?.textContent === "Plan")
            .setAttribute("data-test-card", "plan"),
        );
        await pointerClick(app, win, "[data-test-card='plan']", "1");
        await waitFor(
          () =>
            app.run((s) => document.querySelector(s)?.value === "Plan", TITLE),
          { what: "the first note open" },
        );
        await focusField(app, EDITOR);
        xdotool(["key", "ctrl+End"]);
        await focusField(app, TITLE);
        xdotool(["key", "Return"]);
        type("Z");
        await waitForRow(profile, "Plan", "<p>Zbody</p>");
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a reload right after typing keeps what was typed",
    async () => {
      const profile = makeProfile("reload-flush");
      const { app, win } = await openMainPage(profile);
      try {
        await pointerClick(app, win, ".editor-empty .primary-button", "1");
        await focusField(app, TITLE);
        type("Kept");
        await waitFor(
          () =>
            app.run((s) => document.querySelector(s)?.value === "Kept", TITLE),
          { what: "the typed title" },
        );
        assert.equal(rows(profile)[0].title, "");
        await app.browser.refresh();
        await waitForRow(profile, "Kept", "");
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "the editor's menu is dark in the dark theme even when the storage refuses the settings",
    async () => {
      const profile = makeProfile("menu-theme");
      const { app, win } = await openMainPage(profile);
      try {
        await pointerClick(app, win, ".editor-empty .primary-button", "1");
        await centreOf(app, EDITOR);
        await app.run(() => {
          Storage.prototype.setItem = () => {
            throw new DOMException("full", "QuotaExceededError");
          };
        });
        await pointerClick(app, win, "button[aria-label='设置']", "1");
        await centreOf(app, ".settings-popover");
        await app.run(() =>
          [...document.querySelectorAll(".settings-choice")]
            .find((b) => b.textContent === "深色")
            .click(),
        );
        assert.equal(
          await app.run(() =>
            document.querySelector(".shell").classList.contains("theme-dark"),
          ),
          true,
        );
        xdotool(["key", "Escape"]);
        await waitFor(
          () => app.run(() => !document.querySelector(".settings-popover")),
          { what: "the settings closed" },
        );
        await pointerClick(app, win, EDITOR, "3");
        const colour = await waitFor(
          () =>
            app.run(() => {
              const menu = document.querySelector(".editor-context-menu");
              return menu && getComputedStyle(menu).color;
            }),
          { what: "the editor's menu" },
        );
        const [r, g, b] = colour.match(/\d+/g).map(Number);
        // The dark theme's text is light, the light theme's dark.
        assert.ok(r + g + b > 600, `menu text ${colour}`);
      } finally {
        await app.stop();
      }
    },
  ],
];
