// The note reference preview window on the real app: references inserted from the
// note list, a click opening the preview beside the main window, retitling, a
// rename followed by the preview, Escape, a reference to a deleted note, a theme
// switch in the settings repainting the open preview where it is, and the
// translucent preview repainting its changes without piling them up.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  descendants,
  differingPixels,
  launchApp,
  makeProfile,
  ok,
  processName,
  screenshot,
  screenshotNotBlank,
  seedNotes,
  sleep,
  waitFor,
  windowGeometry,
  xdotool,
} from "./harness.mjs";

const EDITOR = ".rich-editor-prosemirror";
const MISSING = "引用的笔记不存在，可能已被删除。";
const PAYLOAD_KEY = "frostpad.note-preview.payload";

/** The same rule as the page's, over the main window's X geometry (scale 1). */
function expectedPlacement(main, work) {
  const width = 356;
  const height = Math.min(660, Math.max(420, Math.round(main.height - 96)));
  const right = main.x + main.width + 8;
  const left = main.x - width - 8;
  let x;
  if (right + width <= work.x + work.width) x = right;
  else if (left >= work.x) x = left;
  else
    x = Math.min(Math.max(right, work.x + 8), work.x + work.width - width - 8);
  const y = Math.min(
    Math.max(main.y + 68, work.y + 8),
    work.y + work.height - height - 8,
  );
  return { x, y, width, height };
}

function workArea() {
  const out = execFileSync("xprop", ["-root", "_NET_WORKAREA"], {
    encoding: "utf8",
  });
  const [x, y, width, height] = out.split("=")[1].split(",").map(Number);
  return { x, y, width, height };
}

const previewWindows = (app) => app.visibleWindows("^笔记");

/** The app's web processes. */
const webProcesses = (app) =>
  descendants(app.pid).filter((pid) =>
    processName(pid).startsWith("WebKitWebProc"),
  );

const read = (app, selector) =>
  app.run((s) => document.querySelector(s)?.textContent ?? null, selector);

/** The main window at 800 × 700 near the top left, its page reloaded with `cards` cards. */
async function placeMainWindow(app, cards) {
  const win = await app.mainWindow({ visibleOnly: true });
  xdotool(["windowsize", win, "800", "700"]);
  xdotool(["windowmove", win, "20", "20"]);
  await app.browser.refresh();
  await waitFor(
    async () =>
      (await app.run(() => document.querySelectorAll(".note-card").length)) ===
      cards,
    { what: "the cards" },
  );
  return win;
}

/** Opens the note titled `title` and puts the caret at the end of its body. */
async function openNoteAtEnd(app, title) {
  await app.run(
    (t) =>
      [...document.querySelectorAll(".note-card")]
        .find((c) => c.querySelector("h2")?.textContent === t)
        .click(),
    title,
  );
  await waitFor(
    async () =>
      (await app.run(() => document.querySelector(".title-input")?.value)) ===
      title,
    { what: `${title} open` },
  );
  await (await app.browser.$(EDITOR)).click();
  xdotool(["key", "ctrl+End"]);
}

async function clickCardButton(app, title, button) {
  await app.run(
    (t, b) => {
      const card = [...document.querySelectorAll(".note-card")].find(
        (c) => c.querySelector("h2")?.textContent === t,
      );
      card.querySelector(b).click();
    },
    title,
    button,
  );
}

async function clickReference(app, label) {
  const link = await waitFor(
    async () => {
      const links = await app.browser.$$(`${EDITOR} a[data-link-kind="note"]`);
      for (const l of links) if ((await l.getText()) === label) return l;
      return null;
    },
    { what: `the reference ${label}` },
  );
  await link.click();
}

/** Runs `fn` in the preview page, then returns to the main page. */
async function inPreview(app, mainHandle, fn) {
  const handle = await waitFor(
    async () =>
      (await app.browser.getWindowHandles()).find((h) => h !== mainHandle),
    { what: "the preview page under WebDriver" },
  );
  await app.browser.switchToWindow(handle);
  try {
    return await fn();
  } finally {
    await app.browser.switchToWindow(mainHandle);
  }
}

async function waitForPreviewText(app, mainHandle, selector, expected) {
  let last;
  await waitFor(
    () =>
      inPreview(app, mainHandle, async () => {
        last = await read(app, selector);
        return last === expected;
      }),
    { what: `${selector} to read ${expected}` },
  ).catch((error) => {
    throw new Error(`${error.message} (it read ${JSON.stringify(last)})`);
  });
}

/** A picture's mean level, 0 for black to 1 for white. */
function meanLevel(file) {
  return Number(
    execFileSync("identify", ["-format", "%[fx:mean]", file], {
      encoding: "utf8",
    }),
  );
}

export const tests = [
  [
    "a clicked reference opens the preview beside the main window, follows a rename and closes on Escape",
    async () => {
      const profile = makeProfile("preview");
      const app = await launchApp(profile);
      try {
        // Ids differ from sequence numbers once the first note is gone.
        const gone = ok(await app.command("create_note"));
        ok(await app.command("delete_note", { id: gone.id }));
        const [, beta] = await seedNotes(app, [
          { title: "Alpha", content: "<p>Alpha body</p>" },
          { title: "", content: "<p>Beta body</p>" },
        ]);
        const win = await placeMainWindow(app, 2);
        const mainHandle = await app.browser.getWindowHandle();

        // Open Alpha, put the caret in its body, insert references to Beta and to itself.
        await openNoteAtEnd(app, "Alpha");
        await clickCardButton(app, "Beta body", ".note-card-reference");
        await clickCardButton(app, "Alpha", ".note-card-reference");
        const mainProcesses = webProcesses(app);
        assert.equal(
          mainProcesses.length,
          1,
          "one web process for the main page",
        );
        await clickReference(app, "笔记2");

        const previewId = await waitFor(() => previewWindows(app)[0], {
          what: "the preview window",
        });
        // The preview draws through GL in a process of its own, so that the memory
        // its GL stack takes goes when it closes.
        const previewProcess = await waitFor(
          () => webProcesses(app).find((p) => p !== mainProcesses[0]),
          { what: "the preview's web process" },
        );
        assert.equal(
          execFileSync("xdotool", ["getwindowname", previewId], {
            encoding: "utf8",
          }).trim(),
          "笔记2",
        );
        await sleep(300);
        const main = windowGeometry(win);
        const placed = windowGeometry(previewId);
        const expected = expectedPlacement(main, workArea());
        assert.deepEqual(
          {
            x: placed.x,
            y: placed.y,
            width: placed.width,
            height: placed.height,
          },
          expected,
          `main at ${JSON.stringify(main)}`,
        );
        // No taskbar entry.
        assert.match(
          execFileSync("xprop", ["-id", previewId, "_NET_WM_STATE"], {
            encoding: "utf8",
          }),
          /_NET_WM_STATE_SKIP_TASKBAR/,
        );
        await waitForPreviewText(
          app,
          mainHandle,
          "#preview-content",
          "Beta body",
        );
        await inPreview(app, mainHandle, async () => {
          assert.equal(await read(app, "#preview-badge"), "笔记2");
          assert.equal(await app.run(() => document.title), "笔记2");
          assert.match(
            await read(app, "#preview-meta"),
            /^创建于 \d{4}\/\d\d\/\d\d {2}\d\d:\d\d更新于 /,
          );
        });
        await sleep(400);
        screenshot("preview-light.png");

        // Another note retitles and refills the same window, which stays where it is.
        await clickReference(app, "Alpha");
        await waitFor(
          () =>
            execFileSync("xdotool", ["getwindowname", previewId], {
              encoding: "utf8",
            }).trim() === "笔记1",
          { what: "the preview retitled" },
        );
        await waitForPreviewText(app, mainHandle, "#preview-title", "Alpha");
        assert.deepEqual(previewWindows(app), [previewId]);
        const kept = windowGeometry(previewId);
        assert.deepEqual([kept.x, kept.y], [placed.x, placed.y]);

        // A rename of the previewed note reaches the preview after the autosave.
        // The new preview window took the keyboard focus; give it back for typing.
        xdotool(["windowactivate", "--sync", win]);
        const title = await app.browser.$(".title-input");
        await title.click();
        xdotool(["key", "End"]);
        xdotool(["type", "--delay", "25", " Plan"]);
        await waitForPreviewText(
          app,
          mainHandle,
          "#preview-title",
          "Alpha Plan",
        );
        await waitFor(
          async () =>
            (
              await app.run(() =>
                [
                  ...document.querySelectorAll(".rich-editor-prosemirror a"),
                ].map((a) => a.textContent),
              )
            ).includes("Alpha Plan"),
          { what: "the reference relabelled" },
        );
        await sleep(400);
        screenshot("preview-renamed.png");

        // Escape in the preview closes it, and the main page forgets it.
        xdotool(["windowactivate", "--sync", previewId]);
        xdotool(["key", "Escape"]);
        await waitFor(() => previewWindows(app).length === 0, {
          what: "the preview closed",
        });
        await waitFor(() => !webProcesses(app).includes(previewProcess), {
          what: "the preview's web process gone",
        });
        assert.deepEqual(webProcesses(app), mainProcesses);
        assert.equal(
          await app.run(() =>
            localStorage.getItem("frostpad.note-preview.open"),
          ),
          "0",
        );
        // The same reference opens it again.
        await clickReference(app, "Alpha Plan");
        await waitFor(() => previewWindows(app).length === 1, {
          what: "the preview opened again",
        });

        // A reference to a deleted note reads "笔记" + its id and opens nothing;
        // the page comes back in the dark theme.
        ok(await app.command("delete_note", { id: beta.id }));
        await app.run(() =>
          localStorage.setItem(
            "frostpad.settings.v1",
            JSON.stringify({ theme: "dark", fontSize: 16 }),
          ),
        );
        await app.browser.refresh();
        await waitFor(() => previewWindows(app).length === 0, {
          what: "the leftover preview closed by the new page",
        });
        await waitFor(
          async () =>
            (await app.run(
              () => document.querySelector(".title-input")?.value,
            )) === "Alpha Plan",
          { what: "Alpha open after the reload" },
        );
        await clickReference(app, "Alpha Plan");
        await waitFor(() => previewWindows(app).length === 1, {
          what: "the dark preview",
        });
        await inPreview(app, mainHandle, async () => {
          await waitFor(
            () =>
              app.run(
                () => document.documentElement.className === "theme-dark",
              ),
            { what: "the preview in the dark theme" },
          );
        });
        await sleep(400);
        screenshot("preview-dark.png");

        await clickReference(app, `笔记${beta.id}`);
        await waitFor(
          async () => (await read(app, ".error-banner")) === MISSING,
          { what: "the missing-note message" },
        );
        await waitFor(() => previewWindows(app).length === 0, {
          what: "the preview closed by the missing note",
        });
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a theme switch in the settings repaints the open preview in place",
    async () => {
      const profile = makeProfile("preview-theme");
      const app = await launchApp(profile);
      try {
        await seedNotes(app, [
          { title: "Alpha", content: "<p>Alpha body</p>" },
          { title: "Beta", content: "<p>Beta body, shown in the preview.</p>" },
        ]);
        await placeMainWindow(app, 2);
        const mainHandle = await app.browser.getWindowHandle();
        await openNoteAtEnd(app, "Alpha");
        await clickCardButton(app, "Beta", ".note-card-reference");
        await clickReference(app, "Beta");
        const previewId = await waitFor(() => previewWindows(app)[0], {
          what: "the preview window",
        });
        await waitForPreviewText(
          app,
          mainHandle,
          "#preview-content",
          "Beta body, shown in the preview.",
        );
        // A mark on the page: a reloaded or new preview page would not carry it.
        assert.equal(
          await inPreview(app, mainHandle, () =>
            app.run(() => {
              window.frostpadMark = "kept";
              return document.documentElement.className;
            }),
          ),
          "theme-light",
        );
        await sleep(400);
        const placed = windowGeometry(previewId);
        const light = meanLevel(
          screenshotNotBlank("preview-theme-light.png", previewId),
        );

        await (await app.browser.$('button[aria-label="设置"]')).click();
        const levels = {};
        for (const [label, theme] of [
          ["深色", "dark"],
          ["浅色", "light"],
        ]) {
          const choices = await app.browser.$$(
            ".settings-popover .settings-choice",
          );
          let choice = null;
          for (const c of choices)
            if ((await c.getText()) === label) choice = c;
          assert.ok(choice, `the choice ${label}`);
          await choice.click();
          await waitFor(
            () =>
              app.run(
                (t) =>
                  document
                    .querySelector(".shell")
                    .classList.contains(`theme-${t}`),
                theme,
              ),
            { what: `the main page in the ${theme} theme` },
          );
          let seen;
          await waitFor(
            () =>
              inPreview(app, mainHandle, async () => {
                seen = await app.run(() => ({
                  className: document.documentElement.className,
                  mark: window.frostpadMark,
                }));
                return seen.className === `theme-${theme}`;
              }),
            { what: `the preview in the ${theme} theme` },
          ).catch((error) => {
            throw new Error(`${error.message} (${JSON.stringify(seen)})`);
          });
          assert.equal(seen.mark, "kept", "the same preview page");
          assert.deepEqual(previewWindows(app), [previewId]);
          const now = windowGeometry(previewId);
          assert.deepEqual(
            [now.x, now.y, now.width, now.height],
            [placed.x, placed.y, placed.width, placed.height],
          );
          await sleep(400);
          levels[theme] = meanLevel(
            screenshotNotBlank(
              `preview-theme-${theme}-switched.png`,
              previewId,
            ),
          );
        }
        // Dark is clearly darker, and light again looks as it did.
        assert.ok(
          levels.dark < light - 0.2,
          `mean levels: light ${light}, dark ${levels.dark}`,
        );
        assert.ok(
          Math.abs(levels.light - light) < 0.03,
          `mean levels: light ${light}, light again ${levels.light}`,
        );
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a preview re-rendered with the same content looks like its first paint",
    async () => {
      const profile = makeProfile("preview-repaint");
      const app = await launchApp(profile);
      try {
        await seedNotes(app, [
          { title: "Alpha", content: "<p>Alpha body</p>" },
        ]);
        await placeMainWindow(app, 1);
        const mainHandle = await app.browser.getWindowHandle();
        await openNoteAtEnd(app, "Alpha");
        await clickCardButton(app, "Alpha", ".note-card-reference");
        await clickReference(app, "Alpha");
        const previewId = await waitFor(() => previewWindows(app)[0], {
          what: "the preview window",
        });
        await waitForPreviewText(app, mainHandle, "#preview-title", "Alpha");
        // Keep the pointer off the preview: its buttons light up under it.
        xdotool(["mousemove", "0", "0"]);
        await sleep(400);
        const first = screenshot("preview-first-paint.png", previewId);

        // The main page hands over changed payloads (a rename, a save, the theme);
        // the page redraws only what changed. Change the title and put it back a few
        // times: every redraw of the translucent title row must replace its pixels.
        const payload = JSON.parse(
          await app.run((key) => localStorage.getItem(key), PAYLOAD_KEY),
        );
        for (const title of ["Alpha 2", "Alpha", "Alpha 3", "Alpha"]) {
          await app.run(
            (key, value) => localStorage.setItem(key, value),
            PAYLOAD_KEY,
            JSON.stringify({ ...payload, title }),
          );
          await waitForPreviewText(app, mainHandle, "#preview-title", title);
        }
        await sleep(400);
        const again = screenshot("preview-repainted.png", previewId);

        // Painting the same page twice gives the same pixels (0 differ here); the
        // limit of 0.1 % of the window only leaves room for stray anti-aliasing noise.
        // Redraws blended over the old pixels brighten the whole title row, some
        // 3000 pixels (1.4 % of the window) by far more than the 2 % fuzz.
        const { width, height } = windowGeometry(previewId);
        const changed = differingPixels(first, again, "2%");
        assert.ok(
          changed < width * height * 0.001,
          `${changed} of ${width * height} pixels differ from the first paint (${first}, ${again})`,
        );
      } finally {
        await app.stop();
      }
    },
  ],
];
