// Frostpad in the notification area: the Ctrl+Alt+G hot key, the tray icon driven over
// D-Bus the way a panel drives it (on the suite's bus, where the stand-in panel is),
// quitting, and the shortcut report of a copy in another session.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import {
  ROOT,
  isWindowVisible,
  launchApp,
  makeProfile,
  sleep,
  spawnPlainApp,
  waitFor,
  xdotool,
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
function startWatcher() {
  const child = spawn(
    "/usr/bin/python3",
    [path.join(ROOT, "tests/e2e/sni_watcher.py")],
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

function windowsOf(pid) {
  // --all: the window of this process with this name (xdotool's default is either).
  return xdotool([
    "search",
    "--all",
    "--onlyvisible",
    "--pid",
    String(pid),
    "--name",
    "^Frostpad$",
  ]);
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
        const entries = [
          ...layout.matchAll(/\((\d+), \{[^}]*'label': <'([^']*)'>/g),
        ].map((m) => [Number(m[1]), m[2]]);
        assert.deepEqual(
          entries.map(([, label]) => label),
          ["显示或隐藏", "退出 Frostpad"],
        );
        const [[toggleId], [quitId]] = entries;
        const click = (entry) =>
          gdbus([
            ...menu,
            "--method",
            "com.canonical.dbusmenu.Event",
            String(entry),
            "clicked",
            "<int32 0>",
            "0",
          ]);
        await gdbus([
          ...menu,
          "--method",
          "com.canonical.dbusmenu.AboutToShow",
          "0",
        ]);
        await click(toggleId);
        await waitFor(() => !isWindowVisible(id), {
          what: "hidden by the menu",
        });

        await click(quitId);
        const result = await Promise.race([
          run.exited,
          sleep(10000).then(() => null),
        ]);
        assert.ok(result, "the process ended");
        assert.equal(result.code, 0);
        const state = path.join(profile.dataFolder, "window-state.json");
        assert.ok(fs.existsSync(state), "the window state was saved");
      } finally {
        if (run && run.child.exitCode === null) run.child.kill("SIGKILL");
        watcher.stop();
      }
    },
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
];
