// Frostpad in the notification area: the Ctrl+Alt+G hot key, the tray icon driven over
// D-Bus the way a panel drives it (on the suite's bus, where the stand-in panel is),
// quitting, and the shortcut report of a copy in another session; the XEmbed system tray
// (trayer) where no StatusNotifierItem host is, and the task list where there is no tray.
import assert from "node:assert/strict";
import { execFile, execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import {
  ROOT,
  focusField,
  holdLock,
  imageDeviation,
  isWindowVisible,
  launchApp,
  makeProfile,
  ok,
  screenshot,
  seedNotes,
  sleep,
  spawnPlainApp,
  sqliteRows,
  waitFor,
  windowGeometry,
  withBusyCores,
  xdotool,
  xprop,
  visibleWindowsOf,
} from "./harness.mjs";

function gdbus(args) {
  return new Promise((resolve, reject) =>
    execFile(
      "gdbus",
      ["call", "--session", ...args],
      { encoding: "utf8" },
      (error, stdout, stderr) =>
        error
          ? reject(
              new Error(`gdbus ${args.join(" ")}: ${stderr || error.message}`),
            )
          : resolve(stdout.trim()),
    ),
  );
}

// A stand-in panel: owns the watcher name and reports each registration.
function startWatcher(...args) {
  const child = spawn(
    "/usr/bin/python3",
    [path.join(ROOT, "tests/e2e/sni_watcher.py"), ...args],
    {
      stdio: ["ignore", "pipe", "inherit"],
    },
  );
  const lines = [];
  readline
    .createInterface({ input: child.stdout })
    .on("line", (line) => lines.push(line));
  return { child, lines, stop: () => child.kill("SIGTERM") };
}

// The app's shown main windows: the tray icon's window in an XEmbed tray has the same name.
function windowsOf(pid) {
  return visibleWindowsOf(pid, "^Frostpad$").filter((w) =>
    /_NET_WM_WINDOW_TYPE_NORMAL/.test(xprop(w, "_NET_WM_WINDOW_TYPE")),
  );
}

// A bare window manager's tray: trayer owns the X11 system-tray selection and embeds
// XEmbed icons in its panel at the top right of the screen.
async function startTrayer() {
  const child = spawn(
    "trayer",
    [
      ...["--edge", "top", "--align", "right", "--widthtype", "request"],
      ...["--height", "32", "--SetDockType", "true"],
    ],
    { stdio: "ignore" },
  );
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const panel = await waitFor(
    () =>
      xdotool([
        "search",
        "--onlyvisible",
        "--pid",
        String(child.pid),
        "--name",
        "^panel$",
      ])[0],
    { what: "trayer's panel" },
  );
  return {
    panel,
    stop: async () => {
      child.kill("SIGTERM");
      await exited;
    },
  };
}

// Our icon's window embedded in trayer's panel and shown there, if it is.
function iconIn(panel) {
  const tree = execFileSync("xwininfo", ["-tree", "-id", panel], {
    encoding: "utf8",
  });
  return [...tree.matchAll(/^\s+(0x[0-9a-f]+) "Frostpad":/gm)]
    .map((m) => String(parseInt(m[1], 16)))
    .find((id) => windowGeometry(id).mapped);
}

function clientList() {
  const out = execFileSync("xprop", ["-root", "_NET_CLIENT_LIST"], {
    encoding: "utf8",
  });
  return [...out.matchAll(/0x[0-9a-f]+/g)].map((m) =>
    String(parseInt(m[0], 16)),
  );
}

// How the window manager holds a window: "shown"; "minimized" (iconic, still in its client
// list, so in any task list); or "hidden" (withdrawn, out of the client list).
function windowState(win) {
  const listed = clientList().includes(win);
  const iconic = /window state: Iconic/.test(xprop(win, "WM_STATE"));
  const hiddenFlag = /_NET_WM_STATE_HIDDEN/.test(xprop(win, "_NET_WM_STATE"));
  const { mapped } = windowGeometry(win);
  if (listed && mapped && !iconic && !hiddenFlag) return "shown";
  if (listed && !mapped && iconic && hiddenFlag) return "minimized";
  if (!listed && !mapped) return "hidden";
  return `listed ${listed}, mapped ${mapped}, iconic ${iconic}, hidden flag ${hiddenFlag}`;
}

async function expectState(win, state, what) {
  await waitFor(
    () => {
      const seen = windowState(win);
      if (seen !== state) throw new Error(`seen: ${seen}`);
      return true;
    },
    { what: `${what}: ${state}` },
  );
}

// The tray icon's menu in the XEmbed tray: a pop-up menu window of the app's.
function openMenu(pid) {
  return waitFor(
    () =>
      xdotool(["search", "--onlyvisible", "--pid", String(pid)]).find((w) =>
        /_NET_WM_WINDOW_TYPE_POPUP_MENU/.test(xprop(w, "_NET_WM_WINDOW_TYPE")),
      ),
    { what: "the tray menu" },
  );
}

// Clicks the menu's first or second entry (two equal rows inside a thin frame).
function clickMenuEntry(menu, index) {
  const { x, y, width, height } = windowGeometry(menu);
  const row = Math.round(y + (height * (2 * index + 1)) / 4);
  xdotool(["mousemove", String(x + Math.round(width / 2)), String(row)]);
  xdotool(["click", "1"]);
}

// Closing, the hide command and the toggle on a shown window each put it away as `state`
// says; Ctrl+Alt+G brings it back every time.
async function putAwayAndBringBack(app, win, state) {
  const ways = [
    ["closing", () => execFileSync("wmctrl", ["-i", "-c", win])],
    ["hide_main_window", async () => ok(await app.command("hide_main_window"))],
    ["the hot key", () => xdotool(["key", "ctrl+alt+g"])],
  ];
  for (const [name, putAway] of ways) {
    await expectState(win, "shown", `before ${name}`);
    await putAway();
    await expectState(win, state, `after ${name}`);
    assert.ok(app.alive(), `still running after ${name}`);
    xdotool(["key", "ctrl+alt+g"]);
    await expectState(win, "shown", `Ctrl+Alt+G after ${name}`);
  }
}

// The app's native boxes (a question, a notice) in front of its main window.
function boxesOf(pid) {
  return visibleWindowsOf(pid, "^Frostpad$").filter((w) =>
    /_NET_WM_WINDOW_TYPE_DIALOG/.test(xprop(w, "_NET_WM_WINDOW_TYPE")),
  );
}

// The tray menu's entries over D-Bus, as a panel reads them, and a click on one by label.
async function trayMenu(service) {
  const menu = ["--dest", service, "--object-path", "/MenuBar"];
  const layout = await gdbus([
    ...menu,
    "--method",
    "com.canonical.dbusmenu.GetLayout",
    "--",
    "0",
    "-1",
    "[]",
  ]);
  const entries = new Map(
    [...layout.matchAll(/\((\d+), \{[^}]*'label': <'([^']*)'>/g)].map((m) => [
      m[2],
      Number(m[1]),
    ]),
  );
  return {
    entries,
    async click(label) {
      await gdbus([
        ...menu,
        "--method",
        "com.canonical.dbusmenu.AboutToShow",
        "0",
      ]);
      await gdbus([
        ...menu,
        "--method",
        "com.canonical.dbusmenu.Event",
        String(entries.get(label)),
        "clicked",
        "<int32 0>",
        "0",
      ]);
    },
  };
}

const EDITOR = ".rich-editor-prosemirror";

// The tray's 退出 while a note cannot be saved (another program holds the notes file):
// the working copy goes to a recovery file, then a native box asks. 取消 keeps the
// program and the text; once the file is free the note is saved on its own and the
// recovery file goes (or the next start would put the older text back over it). The
// same again, answered 确定: the program ends and the recovery file holds the text.
async function trayQuitAsksWhileUnsaved() {
  const watcher = startWatcher();
  const profile = makeProfile("tray-unsaved");
  const recovery = path.join(profile.dataFolder, "frostpad-recovery-1.json");
  let app = null;
  let holder = null;
  const pill = () =>
    app.run(() => document.querySelector(".save-pill")?.textContent ?? null);
  const typeUnsaved = async (word) => {
    holder = await holdLock(profile.db);
    xdotool(["type", "--delay", "40", word]);
    await waitFor(
      () =>
        app.run(
          (s, w) => document.querySelector(s)?.textContent.includes(w),
          EDITOR,
          word,
        ),
      { what: `${word} in the editor` },
    );
    await waitFor(async () => (await pill()) === "保存失败", {
      timeout: 15000,
      what: "保存失败 while the file is locked",
    });
  };
  const quitAndAnswer = async (menu, key) => {
    await menu.click("退出 Frostpad");
    const box = await waitFor(() => boxesOf(app.pid)[0], {
      timeout: 10000,
      what: "the box asking before quitting",
    });
    assert.ok(fs.existsSync(recovery), "the recovery file is written first");
    screenshot("tray-quit-unsaved.png", box);
    xdotool(["windowactivate", "--sync", box]);
    xdotool(["key", "--clearmodifiers", key]);
  };
  try {
    await waitFor(() => watcher.lines.includes("watcher ready"), {
      what: "the watcher",
    });
    app = await launchApp(profile, { bus: "shared" });
    const service = `org.kde.StatusNotifierItem-${app.pid}-1`;
    await waitFor(() => watcher.lines.includes(`registered ${service}`), {
      what: "the tray registration",
      timeout: 15000,
    });
    await app.mainWindow({ visibleOnly: true });
    await seedNotes(app, [{ title: "托盘", content: "<p>start</p>" }]);
    await app.run(() => location.reload());
    await waitFor(() => app.run(() => !!document.querySelector(".note-card")), {
      what: "the note list",
    });
    await focusField(app, EDITOR);
    xdotool(["key", "ctrl+End"]);
    const menu = await trayMenu(service);

    await typeUnsaved("keptafterno");
    await quitAndAnswer(menu, "Escape");
    await waitFor(() => boxesOf(app.pid).length === 0, {
      what: "the box gone",
    });
    await sleep(1000);
    assert.ok(app.alive(), "取消 keeps the program running");
    assert.match(
      await app.run((s) => document.querySelector(s)?.textContent, EDITOR),
      /keptafterno/,
    );
    holder.kill("SIGKILL");
    holder = null;
    await waitFor(async () => (await pill()) === "已保存", {
      timeout: 40000,
      what: "已保存 once the file is free, with no key pressed",
    });
    assert.match(
      sqliteRows(profile.db, "SELECT content FROM notes")[0].content,
      /keptafterno/,
    );
    assert.ok(
      !fs.existsSync(recovery),
      "the recovery file goes once the note is saved",
    );

    await focusField(app, EDITOR);
    xdotool(["key", "ctrl+End"]);
    await typeUnsaved("quitwithyes");
    await quitAndAnswer(menu, "Return");
    await waitFor(() => !app.alive(), { timeout: 10000, what: "the exit" });
    assert.match(fs.readFileSync(recovery, "utf8"), /keptafterno.*quitwithyes/);
  } finally {
    holder?.kill("SIGKILL");
    await app?.stop();
    watcher.stop();
  }
}

export const tests = [
  [
    "Ctrl+Alt+G hides and shows the main window, and a held key toggles once",
    async () => {
      const app = await launchApp(makeProfile("hotkey"));
      try {
        const id = await app.mainWindow({ visibleOnly: true });
        xdotool(["key", "ctrl+alt+g"]);
        await waitFor(() => !isWindowVisible(id), {
          what: "hidden by the hot key",
        });
        xdotool(["key", "ctrl+alt+g"]);
        await waitFor(() => isWindowVisible(id), {
          what: "shown by the hot key",
        });
        await waitFor(() => xdotool(["getwindowfocus"])[0] === id, {
          what: "focused",
        });

        // Held for a while: the keyboard repeats, the window toggles once.
        xdotool(["keydown", "ctrl+alt+g"]);
        await sleep(1200);
        xdotool(["keyup", "ctrl+alt+g"]);
        await sleep(500);
        assert.equal(isWindowVisible(id), false, "one toggle for one press");
        xdotool(["key", "ctrl+alt+g"]);
        await waitFor(() => isWindowVisible(id), { what: "shown again" });

        // Minimized: the hot key brings it back rather than hiding it.
        xdotool(["windowminimize", "--sync", id]);
        xdotool(["key", "ctrl+alt+g"]);
        await waitFor(() => isWindowVisible(id), {
          what: "restored from minimized",
        });
        assert.equal(await app.run(() => document.visibilityState), "visible");
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a copy in another session on the same display reports the taken shortcut on stderr and still starts",
    async () => {
      // Each on a session bus of its own: on one bus the second start would only bring
      // the first forward (single_instance.test.mjs).
      const first = await launchApp(makeProfile("first-copy"));
      const second = spawnPlainApp(makeProfile("second-copy"));
      try {
        await waitFor(
          () =>
            second.stderr().includes("failed to register global shortcut: "),
          {
            what: "the shortcut message",
            timeout: 15000,
          },
        );
        assert.match(
          second.stderr(),
          /failed to register global shortcut: BadAccess/,
        );
        await waitFor(() => windowsOf(second.child.pid).length > 0, {
          what: "the second window",
        });
        // The first copy keeps the shortcut.
        const id = await first.mainWindow({ visibleOnly: true });
        xdotool(["key", "ctrl+alt+g"]);
        await waitFor(() => !isWindowVisible(id), {
          what: "the first copy toggles",
        });
      } finally {
        second.child.kill("SIGKILL");
        await second.exited;
        await first.stop();
      }
    },
  ],
  [
    "the tray icon, driven over D-Bus like a panel, toggles and quits with status 0",
    async () => {
      const watcher = startWatcher();
      const profile = makeProfile("tray");
      let run;
      try {
        await waitFor(() => watcher.lines.includes("watcher ready"), {
          what: "the watcher",
        });
        run = spawnPlainApp(profile, { bus: "shared" });
        const service = `org.kde.StatusNotifierItem-${run.child.pid}-1`;
        await waitFor(() => watcher.lines.includes(`registered ${service}`), {
          what: "the tray registration",
          timeout: 15000,
        });
        const item = [
          "--dest",
          service,
          "--object-path",
          "/StatusNotifierItem",
        ];
        const prop = (name) =>
          gdbus([
            ...item,
            "--method",
            "org.freedesktop.DBus.Properties.Get",
            "org.kde.StatusNotifierItem",
            name,
          ]);
        assert.match(await prop("ToolTip"), /'Frostpad'/);
        assert.match(await prop("ItemIsMenu"), /false/);
        assert.match(await prop("Menu"), /\/MenuBar/);
        assert.match(await prop("IconPixmap"), /\(128, 128, /);

        const id = await waitFor(() => windowsOf(run.child.pid)[0], {
          what: "the window",
        });
        // A primary click on the icon, at (0, 0).
        const activate = () =>
          gdbus([
            ...item,
            "--method",
            "org.kde.StatusNotifierItem.Activate",
            "0",
            "0",
          ]);
        await activate();
        await waitFor(() => !isWindowVisible(id), {
          what: "hidden by a primary click",
        });
        await activate();
        await waitFor(() => isWindowVisible(id), {
          what: "shown by a primary click",
        });

        const menu = await trayMenu(service);
        assert.deepEqual(
          [...menu.entries.keys()],
          ["显示或隐藏", "退出 Frostpad"],
        );
        await menu.click("显示或隐藏");
        await waitFor(() => !isWindowVisible(id), {
          what: "hidden by the menu",
        });

        await menu.click("退出 Frostpad");
        const result = await Promise.race([
          run.exited,
          sleep(10000).then(() => null),
        ]);
        assert.ok(result, "the process ended");
        assert.equal(result.code, 0);
        // Quitting tears everything down cleanly: no toolkit warnings on the way out.
        assert.doesNotMatch(result.stderr, /CRITICAL|WARNING/, result.stderr);
        const state = path.join(profile.dataFolder, "window-state.json");
        assert.ok(fs.existsSync(state), "the window state was saved");
      } finally {
        if (run && run.child.exitCode === null) run.child.kill("SIGKILL");
        watcher.stop();
      }
    },
  ],
  [
    "the tray's quit asks first while a note cannot be saved: 取消 keeps it, 确定 quits with the text kept",
    trayQuitAsksWhileUnsaved,
  ],
  [
    "the tray registers again when a panel appears after start-up",
    async () => {
      const run = spawnPlainApp(makeProfile("late-panel"), { bus: "shared" });
      let watcher;
      try {
        await waitFor(() => windowsOf(run.child.pid).length > 0, {
          what: "the window",
        });
        watcher = startWatcher();
        await waitFor(
          () =>
            watcher.lines.includes(
              `registered org.kde.StatusNotifierItem-${run.child.pid}-1`,
            ),
          {
            what: "registration with the late panel",
          },
        );
      } finally {
        watcher?.stop();
        run.child.kill("SIGTERM");
        const result = await run.exited;
        assert.equal(result.code, 0, "SIGTERM ends it like quitting");
      }
    },
  ],
  [
    "with a StatusNotifierItem host the XEmbed tray stays empty; the icon moves there while the host is gone",
    async () => {
      const trayer = await startTrayer();
      let watcher = startWatcher();
      let run;
      try {
        await waitFor(() => watcher.lines.includes("watcher ready"), {
          what: "the watcher",
        });
        run = spawnPlainApp(makeProfile("both-trays"), { bus: "shared" });
        const service = `org.kde.StatusNotifierItem-${run.child.pid}-1`;
        await waitFor(() => watcher.lines.includes(`registered ${service}`), {
          what: "the tray registration",
          timeout: 15000,
        });
        await waitFor(() => windowsOf(run.child.pid).length > 0, {
          what: "the window",
        });
        await sleep(1500);
        assert.equal(iconIn(trayer.panel), undefined, "never in both");

        watcher.stop();
        await waitFor(() => iconIn(trayer.panel), {
          what: "the icon in the XEmbed tray once the host is gone",
        });
        watcher = startWatcher();
        await waitFor(() => watcher.lines.includes(`registered ${service}`), {
          what: "the registration with the returning host",
        });
        await waitFor(() => !iconIn(trayer.panel), {
          what: "the icon out of the XEmbed tray again",
        });
        run.child.kill("SIGTERM");
        assert.equal((await run.exited).code, 0);
      } finally {
        if (run && run.child.exitCode === null) run.child.kill("SIGKILL");
        watcher.stop();
        await trayer.stop();
      }
    },
  ],
  [
    "a watcher with no host yet leaves the icon in the XEmbed tray until a host registers",
    async () => {
      const trayer = await startTrayer();
      const watcher = startWatcher("--no-host");
      let run;
      try {
        await waitFor(() => watcher.lines.includes("watcher ready"), {
          what: "the watcher",
        });
        run = spawnPlainApp(makeProfile("no-host-yet"), { bus: "shared" });
        const service = `org.kde.StatusNotifierItem-${run.child.pid}-1`;
        await waitFor(() => watcher.lines.includes(`registered ${service}`), {
          what: "the tray registration",
          timeout: 15000,
        });
        await waitFor(() => iconIn(trayer.panel), {
          what: "the icon in the XEmbed tray",
        });
        await gdbus([
          "--dest",
          "org.kde.StatusNotifierWatcher",
          "--object-path",
          "/StatusNotifierWatcher",
          "--method",
          "org.kde.StatusNotifierWatcher.RegisterStatusNotifierHost",
          "org.kde.StatusNotifierHost-1",
        ]);
        await waitFor(() => !iconIn(trayer.panel), {
          what: "the icon out of the XEmbed tray once a host registered",
        });
        run.child.kill("SIGTERM");
        assert.equal((await run.exited).code, 0);
      } finally {
        if (run && run.child.exitCode === null) run.child.kill("SIGKILL");
        watcher.stop();
        await trayer.stop();
      }
    },
  ],
  [
    "in trayer, a left click on the icon toggles the window and its right-click menu shows, hides and quits",
    async () => {
      const trayer = await startTrayer();
      const profile = makeProfile("xembed");
      const run = spawnPlainApp(profile);
      try {
        const win = await waitFor(() => windowsOf(run.child.pid)[0], {
          what: "the window",
        });
        const icon = await waitFor(() => iconIn(trayer.panel), {
          what: "the icon embedded in trayer",
          timeout: 15000,
        });
        // The application icon, painted at the panel's size.
        const { width, height } = windowGeometry(icon);
        assert.ok(width >= 16 && height >= 16, `${width}x${height}`);
        screenshot("tray-xembed-panel.png", trayer.panel);
        assert.ok(
          imageDeviation(screenshot("tray-xembed-icon.png", icon)) > 0.1,
        );

        const clickIcon = (button) =>
          xdotool([
            "mousemove",
            "--window",
            icon,
            String(width >> 1),
            String(height >> 1),
            "click",
            button,
          ]);
        // With a tray to come back from, the window hides rather than minimizes.
        clickIcon("1");
        await expectState(win, "hidden", "a left click");
        clickIcon("1");
        await expectState(win, "shown", "a second left click");

        clickIcon("3");
        let menu = await openMenu(run.child.pid);
        screenshot("tray-xembed-menu.png", menu);
        clickMenuEntry(menu, 0);
        await expectState(win, "hidden", "显示或隐藏");
        await waitFor(() => !windowGeometry(menu).mapped, {
          what: "the menu closed",
        });

        clickIcon("3");
        menu = await openMenu(run.child.pid);
        clickMenuEntry(menu, 1);
        const result = await Promise.race([
          run.exited,
          sleep(10000).then(() => null),
        ]);
        assert.ok(result, "退出 Frostpad ends the process");
        assert.equal(result.code, 0);
        assert.ok(
          fs.existsSync(path.join(profile.dataFolder, "window-state.json")),
        );
      } finally {
        if (run.child.exitCode === null) run.child.kill("SIGKILL");
        await trayer.stop();
      }
    },
  ],
  [
    "with no tray at all, closing, hiding and the toggle minimize the window until a tray appears",
    async () => {
      const app = await launchApp(makeProfile("no-tray"), { bus: "shared" });
      let trayer;
      let watcher;
      try {
        const win = await app.mainWindow({ visibleOnly: true });
        await putAwayAndBringBack(app, win, "minimized");

        trayer = await startTrayer();
        await waitFor(() => iconIn(trayer.panel), {
          what: "the icon embedded in the late tray",
        });
        await putAwayAndBringBack(app, win, "hidden");
        await trayer.stop();
        trayer = null;
        await putAwayAndBringBack(app, win, "minimized");

        watcher = startWatcher();
        await waitFor(
          () =>
            watcher.lines.includes(
              `registered org.kde.StatusNotifierItem-${app.pid}-1`,
            ),
          { what: "the registration with the late host" },
        );
        await putAwayAndBringBack(app, win, "hidden");
      } finally {
        watcher?.stop();
        await trayer?.stop();
        await app.stop();
      }
    },
  ],
  [
    "with no tray, closing and hiding minimize and the hot key restores, both cores busy",
    async () => {
      const app = await launchApp(makeProfile("no-tray-busy"));
      try {
        const win = await app.mainWindow({ visibleOnly: true });
        await withBusyCores(() => putAwayAndBringBack(app, win, "minimized"));
      } finally {
        await app.stop();
      }
    },
  ],
];
