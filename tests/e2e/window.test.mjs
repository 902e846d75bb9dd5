// The main window's life on the real display: window-state.json written on every move and
// resize, the saved place restored and fitted at the next start, a broken file replaced by the
// default geometry, the title bar's buttons, closing to hide, the preview window kept beside
// the main window, and the rounded corners.
// The display is 1280 × 800 with a 40 px panel: a 1280 × 760 work area at (0, 0).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  launchApp,
  makeProfile,
  sleep,
  spawnPlainApp,
  waitFor,
  windowGeometry,
  withTimeout,
  xdotool,
  xprop,
  imageDeviation,
  screenshot as harnessScreenshot,
} from "./harness.mjs";

export const WORK_AREA = { x: 0, y: 0, width: 1280, height: 760 };
// Half the work area's width; 82 % of 760 is 623, raised to 680; centred.
export const DEFAULT = { x: 320, y: 40, width: 640, height: 680 };

const stateFile = (profile) =>
  path.join(profile.dataFolder, "window-state.json");

/** The file's exact text for whole-pixel values. */
export function stateText({ x, y, width, height, maximized = false }) {
  const n = (v) => (Number.isInteger(v) ? `${v}.0` : String(v));
  return `{\n  "x": ${n(x)},\n  "y": ${n(y)},\n  "width": ${n(width)},\n  "height": ${n(height)},\n  "maximized": ${maximized}\n}`;
}

function readState(profile) {
  return fs.existsSync(stateFile(profile))
    ? fs.readFileSync(stateFile(profile), "utf8")
    : null;
}

function writeState(profile, text) {
  fs.mkdirSync(profile.dataFolder, { recursive: true });
  fs.writeFileSync(stateFile(profile), text);
}

export async function waitForState(profile, expected, what) {
  const text = stateText(expected);
  await waitFor(() => readState(profile) === text, {
    what: `${what}: window-state.json to read ${JSON.stringify(expected)}, last ${JSON.stringify(readState(profile))}`,
  });
}

export async function waitForGeometry(win, expected, what) {
  await waitFor(
    () => {
      const g = windowGeometry(win);
      return (
        g.mapped &&
        g.x === expected.x &&
        g.y === expected.y &&
        g.width === expected.width &&
        g.height === expected.height
      );
    },
    {
      what: `${what}: ${JSON.stringify(expected)}, last ${JSON.stringify(windowGeometry(win))}`,
    },
  );
}

export const isMaximized = (win) =>
  /_NET_WM_STATE_MAXIMIZED_VERT.*_NET_WM_STATE_MAXIMIZED_HORZ|_NET_WM_STATE_MAXIMIZED_HORZ.*_NET_WM_STATE_MAXIMIZED_VERT/.test(
    xprop(win, "_NET_WM_STATE"),
  );

async function clickButton(app, label) {
  await withTimeout(
    app.browser.$(`button[aria-label="${label}"]`).click(),
    20000,
    `click ${label}`,
  );
}

/**
 * Clicks a button whose effect takes the window off the screen. The driver may never hear back
 * from a click in a window that no longer paints, so the window is watched instead of the
 * click's answer.
 */
async function clickAway(app, label, gone, what) {
  const click = app.browser
    .$(`button[aria-label="${label}"]`)
    .click()
    .catch(() => {});
  await waitFor(gone, { what });
  await Promise.race([click, sleep(1000)]);
}

/**
 * Which X window the pointer lands on at (x, y) of the window: the bounding shape decides, so
 * outside a rounded corner the pointer reaches what lies below.
 */
function windowAt(win, dx, dy) {
  const g = windowGeometry(win);
  xdotool(["mousemove", String(g.x + dx), String(g.y + dy)]);
  const line = xdotool(["getmouselocation", "--shell"]).find((l) =>
    l.startsWith("WINDOW="),
  );
  return line?.slice("WINDOW=".length);
}

/** True when all four corners are cut away (28 px radius) and the inside is the window's. */
export function cornersCut(win) {
  const g = windowGeometry(win);
  const inside = windowAt(
    win,
    Math.floor(g.width / 2),
    Math.floor(g.height / 2),
  );
  const corners = [
    [2, 2],
    [g.width - 3, 2],
    [2, g.height - 3],
    [g.width - 3, g.height - 3],
  ].map(([dx, dy]) => windowAt(win, dx, dy));
  // 10 px in along the diagonal lies inside a 28 px corner's arc.
  const nearCorner = windowAt(win, 10, 10);
  return corners.every((c) => c !== inside) && nearCorner === inside;
}

function noCornerCut(win) {
  const g = windowGeometry(win);
  const inside = windowAt(
    win,
    Math.floor(g.width / 2),
    Math.floor(g.height / 2),
  );
  return windowAt(win, 1, 1) === inside;
}

/** The screen as composited, into the screenshot folder, once the page has painted. */
async function screenshot(name) {
  return waitFor(
    () => {
      const file = harnessScreenshot(name);
      return imageDeviation(file) > 0.02 ? file : null;
    },
    { interval: 250, what: `${name} to show the window` },
  );
}

// xdotool's --name regex does not match non-ASCII titles reliably: compare the UTF-8 name.
function windowsTitled(app, title, { visibleOnly = true } = {}) {
  return xdotool([
    "search",
    ...(visibleOnly ? ["--onlyvisible"] : []),
    "--pid",
    String(app.pid),
    "--name",
    "",
  ]).filter((id) => xprop(id, "_NET_WM_NAME").endsWith(`= "${title}"`));
}

/** Opens the note-preview window the way the main page does, through the shell. */
async function openPreview(app) {
  // The main page owns the preview window and closes one it did not open once its first
  // note list is in: open it after that.
  await waitFor(
    () =>
      app.run(
        () => performance.getEntriesByName("frostpad:first-list").length > 0,
      ),
    { what: "the main page's first note list" },
  );
  await sleep(300);
  const created = await app.shell("webview.create", {
    label: "note-preview",
    page: "preview-note.html",
    title: "笔记预览",
    width: 360,
    height: 480,
    decorations: false,
    transparent: true,
    focus: false,
  });
  assert.ok(!("error" in created), JSON.stringify(created));
  return waitFor(() => windowsTitled(app, "笔记预览")[0], {
    what: "the preview window",
  });
}

export const tests = [
  [
    "a first start opens at the default geometry and every move and resize rewrites window-state.json",
    async () => {
      const profile = makeProfile("window-state");
      let app = await launchApp(profile);
      try {
        const win = await app.mainWindow({ visibleOnly: true });
        await waitForGeometry(win, DEFAULT, "the default geometry");
        await waitForState(profile, DEFAULT, "written at start");

        xdotool(["windowmove", win, "100", "50"]);
        await waitForState(profile, { ...DEFAULT, x: 100, y: 50 }, "moved");
        xdotool(["windowsize", win, "700", "600"]);
        await waitForState(
          profile,
          { x: 100, y: 50, width: 700, height: 600 },
          "resized",
        );

        // A burst of moves: the file ends at the last one, nothing older written after it.
        for (let i = 1; i <= 20; i++) {
          xdotool(["windowmove", win, String(100 + 5 * i), String(50 - 2 * i)]);
        }
        await waitForState(
          profile,
          { x: 200, y: 10, width: 700, height: 600 },
          "the last of 20 moves",
        );
        await sleep(300);
        assert.equal(
          readState(profile),
          stateText({ x: 200, y: 10, width: 700, height: 600 }),
        );
      } finally {
        await app.stop();
      }

      // The saved place comes back, its height raised to the 680 minimum.
      app = await launchApp(profile);
      try {
        const win = await app.mainWindow({ visibleOnly: true });
        const reopened = { x: 200, y: 10, width: 700, height: 680 };
        await waitForGeometry(win, reopened, "reopened where it was, fitted");
        await waitForState(profile, reopened, "rewritten at start");
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a saved place on no monitor, larger than the work area, is fitted into it at start",
    async () => {
      const profile = makeProfile("window-fit");
      // The five-value array form; its centre lies far off the only monitor.
      writeState(profile, "[3000, -400, 2000, 300.5, false]");
      const app = await launchApp(profile);
      try {
        const win = await app.mainWindow({ visibleOnly: true });
        const fitted = { x: 0, y: 0, width: 1280, height: 680 };
        await waitForGeometry(win, fitted, "fitted");
        await waitForState(profile, fitted, "rewritten");
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a corrupt window-state.json gives the default geometry and is written anew",
    async () => {
      const profile = makeProfile("window-corrupt");
      writeState(
        profile,
        '{"x": 10, "y": 20, "width": 800, "height": 700, "maximized": 1}',
      );
      const app = await launchApp(profile);
      try {
        const win = await app.mainWindow({ visibleOnly: true });
        await waitForGeometry(win, DEFAULT, "the default geometry");
        await waitForState(profile, DEFAULT, "the file replaced");
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a window-state.json that exists but cannot be read stops start-up with status 101",
    async () => {
      const profile = makeProfile("window-unreadable");
      fs.mkdirSync(stateFile(profile), { recursive: true });
      const run = spawnPlainApp(profile);
      const result = await Promise.race([
        run.exited,
        sleep(15000).then(() => null),
      ]);
      if (!result) run.child.kill("SIGKILL");
      assert.ok(result, "the process ended by itself");
      assert.equal(result.code, 101);
      assert.match(result.stderr, /Is a directory/);
      assert.ok(
        fs.statSync(stateFile(profile)).isDirectory(),
        "nothing was deleted",
      );
    },
  ],
  [
    "a window saved maximized reopens maximized; the title bar's maximize button restores its rectangle",
    async () => {
      const profile = makeProfile("window-maximized");
      writeState(
        profile,
        stateText({ x: 100, y: 50, width: 700, height: 690, maximized: true }),
      );
      const app = await launchApp(profile);
      try {
        const win = await app.mainWindow({ visibleOnly: true });
        await waitFor(() => isMaximized(win), { what: "maximized" });
        await waitForGeometry(win, WORK_AREA, "filling the work area");
        await waitForState(profile, { ...WORK_AREA, maximized: true }, "saved");
        await waitFor(() => noCornerCut(win), {
          what: "no rounded shape while maximized",
        });
        await screenshot("window-maximized.png");

        await clickButton(app, "最大化");
        const normal = { x: 100, y: 50, width: 700, height: 690 };
        await waitForGeometry(win, normal, "the saved normal rectangle");
        assert.ok(!isMaximized(win));
        await waitForState(profile, normal, "saved restored");
        await waitFor(() => cornersCut(win), {
          what: "the corners rounded again",
        });

        await clickButton(app, "最大化");
        await waitFor(() => isMaximized(win), { what: "maximized again" });
        await waitForState(profile, { ...WORK_AREA, maximized: true }, "saved");

        // The brand mark: out of maximized, to the default geometry, saved.
        await clickButton(app, "恢复默认窗口");
        await waitForGeometry(win, DEFAULT, "the default geometry");
        assert.ok(!isMaximized(win));
        await waitForState(profile, DEFAULT, "the default saved");
        await waitFor(() => cornersCut(win), { what: "rounded again" });
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a window hidden while maximized is saved maximized when the app ends",
    async () => {
      const profile = makeProfile("window-hidden-maximized");
      writeState(
        profile,
        stateText({ x: 100, y: 50, width: 700, height: 690, maximized: true }),
      );
      const app = await launchApp(profile);
      try {
        const win = await app.mainWindow({ visibleOnly: true });
        await waitFor(() => isMaximized(win), { what: "maximized" });
        await waitForState(profile, { ...WORK_AREA, maximized: true }, "saved");
        await clickAway(
          app,
          "隐藏",
          () => !windowGeometry(win).mapped,
          "hidden",
        );
        // Whatever the window manager does to the hidden window has time to arrive.
        await sleep(500);
      } finally {
        // Ended by the session: the same quit as the tray's.
        await app.stop();
      }
      assert.equal(
        readState(profile),
        stateText({ ...WORK_AREA, maximized: true }),
      );
    },
  ],
  [
    "the title bar's minimize and hide buttons",
    async () => {
      const profile = makeProfile("window-buttons");
      const app = await launchApp(profile);
      try {
        const win = await app.mainWindow({ visibleOnly: true });
        await waitForGeometry(win, DEFAULT, "the default geometry");

        await clickAway(
          app,
          "最小化",
          () => /Iconic/.test(xprop(win, "WM_STATE")),
          "minimized",
        );
        assert.match(xprop(win, "_NET_WM_STATE"), /_NET_WM_STATE_HIDDEN/);
        xdotool(["windowactivate", "--sync", win]);
        await waitForGeometry(win, DEFAULT, "back from the task bar");

        xdotool(["windowmove", win, "30", "60"]);
        await waitForState(profile, { ...DEFAULT, x: 30, y: 60 }, "moved");
        fs.rmSync(stateFile(profile));
        await clickAway(
          app,
          "隐藏",
          () => !windowGeometry(win).mapped,
          "hidden",
        );
        await sleep(300);
        assert.ok(app.alive(), "hiding does not end the app");
        assert.equal(
          readState(profile),
          stateText({ ...DEFAULT, x: 30, y: 60 }),
          "saved before hiding",
        );
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "the preview window follows the main window and goes away when the main window is closed",
    async () => {
      const profile = makeProfile("window-preview");
      const app = await launchApp(profile);
      try {
        const win = await app.mainWindow({ visibleOnly: true });
        await waitForGeometry(win, DEFAULT, "the default geometry");
        const preview = await openPreview(app);

        // Room on the right: one 8 px gap to the right, 68 px below the main window's top.
        xdotool(["windowmove", win, "100", "50"]);
        await waitForGeometry(
          preview,
          { x: 748, y: 118, width: 360, height: 480 },
          "beside on the right",
        );
        // At the work area's right edge: to the left instead.
        xdotool(["windowmove", win, "640", "20"]);
        await waitForGeometry(
          preview,
          { x: 272, y: 88, width: 360, height: 480 },
          "beside on the left",
        );
        // A resize moves it too.
        xdotool(["windowsize", win, "500", "700"]);
        await waitForGeometry(
          preview,
          { x: 272, y: 88, width: 360, height: 480 },
          "unchanged on the left",
        );
        xdotool(["windowmove", win, "100", "40"]);
        await waitForGeometry(
          preview,
          { x: 608, y: 108, width: 360, height: 480 },
          "right of the narrower window",
        );

        // The window manager's close: the preview goes first, the state is saved, the main
        // window hides and the app keeps running.
        fs.rmSync(stateFile(profile));
        execFileSync("wmctrl", ["-i", "-c", win]);
        await waitFor(() => !windowGeometry(win).mapped, { what: "hidden" });
        await waitFor(
          () =>
            windowsTitled(app, "笔记预览", { visibleOnly: false }).length === 0,
          {
            what: "the preview window destroyed",
          },
        );
        assert.equal(
          readState(profile),
          stateText({ x: 100, y: 40, width: 500, height: 700 }),
        );
        await sleep(300);
        assert.ok(app.alive());
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "the window's corners are cut round by its shape (screenshot)",
    async () => {
      const profile = makeProfile("window-shape");
      const app = await launchApp(profile);
      try {
        const win = await app.mainWindow({ visibleOnly: true });
        await waitForGeometry(win, DEFAULT, "the default geometry");
        await waitFor(() => cornersCut(win), { what: "rounded corners" });
        const preview = await openPreview(app);
        await waitFor(() => cornersCut(preview), {
          what: "the preview's rounded corners",
        });
        xdotool(["windowmove", win, "100", "40"]);
        await waitForGeometry(
          preview,
          { x: 748, y: 108, width: 360, height: 480 },
          "the preview beside",
        );
        await waitFor(() => cornersCut(win), { what: "still rounded" });
        xdotool(["mousemove", "1270", "790"]);
        await sleep(500);
        await screenshot("window-rounded.png");
      } finally {
        await app.stop();
      }
    },
  ],
];
