// Resizing the frameless main window with the real pointer (xdotool) from the band along its
// edges: the window manager's resize in each direction, the resize cursor over the band and the
// page's own cursor after it, the minimum size, window-state.json, and the page's controls
// next to the band, which still take the pointer. Not while maximized.
// The display is 1280 × 800 with a 40 px panel: a 1280 × 760 work area at (0, 0).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import {
  ROOT,
  makeProfile,
  openMainPage,
  pointerClick,
  screenshotNotBlank,
  seedNotes,
  sleep,
  waitFor,
  windowGeometry,
  withBusyCores,
  xdotool,
} from "./harness.mjs";
import {
  DEFAULT,
  WORK_AREA,
  cornersCut,
  isMaximized,
  waitForGeometry,
  waitForState,
} from "./window.test.mjs";

const EDITOR = ".rich-editor-prosemirror";

/** The name of the cursor the display shows now (XFixes). */
function cursorName() {
  return execFileSync(
    "/usr/bin/python3",
    [path.join(ROOT, "tests/e2e/cursor_name.py")],
    { encoding: "utf8" },
  ).trim();
}

/** Puts the pointer at (x, y) of the window and waits for the display to show `expected`. */
async function hover(win, x, y, expected, what) {
  xdotool(["mousemove", "--window", win, String(x), String(y)]);
  let shown = null;
  try {
    await waitFor(() => (shown = cursorName()) === expected, { what });
  } catch (error) {
    throw new Error(`${error.message}: expected ${expected}, shown ${shown}`);
  }
}

/**
 * Presses the primary button at (x, y) of the window, moves the pointer by (dx, dy) and
 * releases it once the window has the `expected` geometry (and the screen is in `shot`).
 */
async function drag(win, x, y, dx, dy, expected, what, shot = null) {
  const start = windowGeometry(win);
  const [sx, sy] = [start.x + x, start.y + y];
  xdotool(["mousemove", String(sx), String(sy)]);
  xdotool(["mousedown", "1"]);
  try {
    // The window manager follows the pointer once the request has reached it and it holds
    // the pointer; moves before that are not its. Nudge until the window follows.
    let nudge = 0;
    await waitFor(
      () => {
        nudge = nudge === 8 ? 4 : 8;
        xdotool([
          "mousemove",
          String(sx + Math.sign(dx) * nudge),
          String(sy + Math.sign(dy) * nudge),
        ]);
        const now = windowGeometry(win);
        return now.width !== start.width || now.height !== start.height;
      },
      { interval: 200, what: `${what}: the window manager's resize` },
    );
    xdotool(["mousemove", String(sx + dx), String(sy + dy)]);
    await waitForGeometry(win, expected, what);
    if (shot) screenshotNotBlank(shot);
  } finally {
    xdotool(["mouseup", "1"]);
  }
}

/** A note long enough to scroll the editor, open in it. */
async function openLongNote(app) {
  const content = Array.from(
    { length: 80 },
    (_, i) => `<p>第 ${i + 1} 行</p>`,
  ).join("");
  await seedNotes(app, [{ title: "长笔记", content }]);
  await app.browser.refresh();
  await waitFor(
    () =>
      app.run(
        (s) => (document.querySelector(s)?.scrollHeight ?? 0) > 1000,
        EDITOR,
      ),
    { what: "the long note in the editor" },
  );
}

/** Records where the page sees pointer presses, from now on. */
async function recordPagePresses(app) {
  await app.run(() => {
    window.__frostpadPresses = [];
    window.addEventListener(
      "pointerdown",
      (event) => window.__frostpadPresses.push([event.clientX, event.clientY]),
      true,
    );
  });
  return {
    take: () => app.run(() => window.__frostpadPresses.splice(0, Infinity)),
  };
}

/** Clicks at (x, y) of the window with the real pointer. */
function clickAt(win, x, y) {
  xdotool(["mousemove", "--window", win, String(x), String(y), "click", "1"]);
}

/** The drags of the first test: each edge kind once, the last one down to the minimum. */
async function dragAroundTheBand(name) {
  const profile = makeProfile(name);
  const { app, win } = await openMainPage(profile);
  try {
    await waitForGeometry(win, DEFAULT, "the default geometry");
    await waitForState(profile, DEFAULT, "saved at start");
    // The rounded shape is in place, and with it the curve the corners follow.
    await waitFor(() => cornersCut(win), { what: "rounded corners" });
    await openLongNote(app);

    // The editor's text cursor, the band's beside it, then the editor's again.
    await hover(win, 580, 340, "text", "over the editor");
    await hover(win, 637, 340, "e-resize", "on the right edge");
    await sleep(400);
    assert.equal(cursorName(), "e-resize", "the page did not take it back");
    await hover(win, 580, 340, "text", "back over the editor");

    await hover(win, 637, 340, "e-resize", "on the right edge");
    const wider = { ...DEFAULT, width: 740 };
    await drag(win, 637, 340, 100, 0, wider, "the right edge dragged");
    await waitForState(profile, wider, "the right edge dragged");

    await hover(win, 370, 677, "s-resize", "on the bottom edge");
    const taller = { ...wider, height: 720 };
    await drag(win, 370, 677, 0, 40, taller, "the bottom edge dragged");
    await waitForState(profile, taller, "the bottom edge dragged");

    // The left edge and the top-left corner move the window's origin as well.
    await hover(win, 2, 340, "w-resize", "on the left edge");
    const left = { x: 220, y: 40, width: 840, height: 720 };
    await drag(win, 2, 340, -100, 0, left, "the left edge dragged");
    await waitForState(profile, left, "the left edge dragged");

    // On the top-left corner's curve, inside the cut-away square.
    await hover(win, 10, 10, "nw-resize", "on the top-left curve");
    const corner = { x: 200, y: 20, width: 860, height: 740 };
    await drag(
      win,
      10,
      10,
      -20,
      -20,
      corner,
      "the top-left corner dragged",
      `${name}-dragging.png`,
    );
    await waitForState(profile, corner, "the top-left corner dragged");

    // Far past the minimum: it stops at 420 × 420.
    await hover(win, 849, 729, "se-resize", "on the bottom-right curve");
    const smallest = { x: 200, y: 20, width: 420, height: 420 };
    await drag(
      win,
      849,
      729,
      -700,
      -700,
      smallest,
      "dragged below the minimum",
    );
    await waitForState(profile, smallest, "dragged below the minimum");
    await sleep(300);
    assert.deepEqual(
      windowGeometry(win),
      { ...smallest, mapped: true },
      "the size after the release",
    );
    xdotool(["mousemove", "--window", win, "200", "200"]);
    await sleep(300);
    screenshotNotBlank(`${name}-after.png`, win);
  } finally {
    await app.stop();
  }
}

export const tests = [
  [
    "dragging the band resizes the window by each edge and corner, with the resize cursors; window-state.json follows and the minimum holds",
    () => dragAroundTheBand("resize-band"),
  ],
  [
    "the band's drags with both cores busy",
    () => withBusyCores(() => dragAroundTheBand("resize-band-busy")),
  ],
  [
    "presses beside the band, the title bar's buttons and the editor's scroll bar reach the page; a maximized window has no band; a hidden and shown one has it again",
    async () => {
      const profile = makeProfile("resize-page");
      const { app, win } = await openMainPage(profile);
      try {
        await waitForGeometry(win, DEFAULT, "the default geometry");
        await waitFor(() => cornersCut(win), { what: "rounded corners" });
        await openLongNote(app);
        const presses = await recordPagePresses(app);

        // One pixel inside the band, and inside the rounded corner but away from its curve:
        // the page's. On the band and on the curve: not the page's, and no resize without a
        // move.
        for (const [x, y] of [
          [633, 340],
          [15, 15],
          [320, 6],
        ]) {
          clickAt(win, x, y);
          await waitFor(
            async () =>
              (await presses.take()).some(([px, py]) => px === x && py === y),
            { what: `the page's press at (${x}, ${y})` },
          );
        }
        for (const [x, y] of [
          [634, 340],
          [10, 10],
          [320, 5],
        ]) {
          clickAt(win, x, y);
        }
        await sleep(500);
        assert.deepEqual(
          await presses.take(),
          [],
          "band presses reach the page",
        );
        await waitForGeometry(
          win,
          DEFAULT,
          "unchanged by presses without a move",
        );

        // The editor's scroll bar, a click below its thumb: the page scrolls.
        const bar = await app.run((s) => {
          const editor = document.querySelector(s);
          const r = editor.getBoundingClientRect();
          const width = editor.offsetWidth - editor.clientWidth;
          return {
            x: Math.round(r.right - width / 2),
            y: Math.round(r.bottom - 12),
            width,
          };
        }, EDITOR);
        assert.ok(bar.width > 0, "the editor shows a scroll bar");
        clickAt(win, bar.x, bar.y);
        await waitFor(
          () => app.run((s) => document.querySelector(s).scrollTop > 0, EDITOR),
          { what: "the editor scrolled by its scroll bar" },
        );

        // The title bar's maximize button, by the real pointer.
        await pointerClick(app, win, 'button[aria-label="最大化"]');
        await waitFor(() => isMaximized(win), { what: "maximized" });
        await waitForGeometry(win, WORK_AREA, "filling the work area");
        await presses.take();
        // Its edges are the page's: its cursor, its presses, no resize.
        xdotool(["mousemove", "--window", win, "1278", "300"]);
        await sleep(400);
        assert.ok(
          !cursorName().endsWith("resize"),
          `a resize cursor while maximized: ${cursorName()}`,
        );
        xdotool(["mousedown", "1"]);
        for (const x of [1270, 1230, 1178]) {
          xdotool(["mousemove", String(x), "300"]);
          await sleep(150);
        }
        xdotool(["mouseup", "1"]);
        await sleep(300);
        assert.ok(
          (await presses.take()).some(([px, py]) => px === 1278 && py === 300),
          "the press at the maximized window's edge reached the page",
        );
        await waitForGeometry(win, WORK_AREA, "still filling the work area");
        assert.ok(isMaximized(win));

        // Restored, the band is back.
        await pointerClick(app, win, 'button[aria-label="最大化"]');
        await waitForGeometry(win, DEFAULT, "restored");
        await hover(win, 637, 340, "e-resize", "the band after restoring");

        // Hidden by its title bar button and shown by the hot key, it is still there.
        await pointerClick(app, win, 'button[aria-label="隐藏"]');
        await waitFor(() => !app.visibleWindows().includes(win), {
          what: "the window hidden",
        });
        xdotool(["key", "ctrl+alt+g"]);
        await waitFor(() => app.visibleWindows().includes(win), {
          what: "the window shown",
        });
        await waitForGeometry(win, DEFAULT, "shown where it was");
        await hover(win, 637, 340, "e-resize", "the band after showing");
        const narrower = { ...DEFAULT, width: 600 };
        await drag(win, 637, 340, -40, 0, narrower, "dragged after showing");
        await waitForState(profile, narrower, "dragged after showing");
      } finally {
        await app.stop();
      }
    },
  ],
];
