// Ctrl+Alt+G beside other programs and desktops: another X client that holds the
// combination first, a Wayland session's desktop portal (a stand-in on a bus of the
// test's own), no portal at all, and a real Wayland compositor (weston with Xwayland).
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import {
  ROOT,
  WORK,
  isWindowVisible,
  launchApp,
  makeProfile,
  ok,
  sleep,
  spawnPlainApp,
  sqliteRows,
  waitFor,
} from "./harness.mjs";

const TAKEN_LINE = "failed to register global shortcut: ";
// The app only looks at whether it is set: its windows still go through X11.
const WAYLAND_ENV = { WAYLAND_DISPLAY: "wayland-frostpad-e2e" };

/** A process of the test's own with its stdout lines collected; stop() ends it by PID. */
function startProcess(command, args, env = process.env) {
  const child = spawn(command, args, {
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  const lines = [];
  let stderr = "";
  readline
    .createInterface({ input: child.stdout })
    .on("line", (line) => lines.push(line));
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.on("exit", resolve));
  return {
    child,
    lines,
    stderr: () => stderr,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
        await exited;
      }
    },
  };
}

function waitForLine(proc, pattern, what) {
  return waitFor(
    () => {
      const line = proc.lines.find((l) => pattern.test(l));
      if (line) return line;
      if (proc.child.exitCode !== null)
        throw new Error(`exited early: ${proc.stderr()}`);
      return null;
    },
    { what, timeout: 15000 },
  );
}

/**
 * A session bus of the test's own that starts no services on demand, so the test alone
 * decides whether a portal is there.
 */
async function startPrivateBus() {
  const config = path.join(WORK, "hotkey-bus.conf");
  fs.writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
  const daemon = startProcess("dbus-daemon", [
    `--config-file=${config}`,
    "--nofork",
    "--print-address=1",
  ]);
  const address = await waitForLine(daemon, /^unix:/, "the private bus");
  return { address, stop: daemon.stop };
}

function startPortal(bus, flags = []) {
  return startProcess(
    "/usr/bin/python3",
    [path.join(ROOT, "tests/e2e/shortcut_portal.py"), ...flags],
    { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
  );
}

/** Another X client grabbing Ctrl+Alt+G; its first line says whether it got it. */
async function grabHotKey(env = process.env) {
  const grabber = startProcess(
    "/usr/bin/python3",
    [path.join(ROOT, "tests/e2e/grab_hotkey.py")],
    env,
  );
  grabber.result = await waitForLine(grabber, /^(grabbed|taken)/, "the grab");
  return grabber;
}

function xdotoolOn(display, args) {
  try {
    return execFileSync("xdotool", args, {
      encoding: "utf8",
      env: { ...process.env, DISPLAY: display },
      stdio: ["ignore", "pipe", "ignore"],
    })
      .split("\n")
      .filter(Boolean);
  } catch {
    return [];
  }
}

function mainWindowOf(pid, display = process.env.DISPLAY) {
  return waitFor(
    () =>
      xdotoolOn(display, [
        "search",
        "--onlyvisible",
        "--pid",
        String(pid),
        "--name",
        "^Frostpad$",
      ])[0],
    { what: "the main window", timeout: 15000 },
  );
}

/**
 * Presses Ctrl+Alt+G until the window's visibility is `visible`: the X11 grab comes only
 * once the app has heard there is no portal, so a press may land before it.
 */
async function pressUntil(win, visible, display = process.env.DISPLAY) {
  for (let attempt = 0; attempt < 10; attempt++) {
    xdotoolOn(display, ["key", "ctrl+alt+g"]);
    try {
      return await waitFor(() => isWindowVisibleOn(win, display) === visible, {
        what: `the window ${visible ? "shown" : "hidden"} by Ctrl+Alt+G`,
        timeout: 1500,
      });
    } catch {
      // not yet grabbed: press again
    }
  }
  throw new Error(`Ctrl+Alt+G never ${visible ? "showed" : "hid"} the window`);
}

function isWindowVisibleOn(win, display) {
  if (display === process.env.DISPLAY) return isWindowVisible(win);
  const out = execFileSync("xwininfo", ["-id", win], {
    encoding: "utf8",
    env: { ...process.env, DISPLAY: display },
  });
  return /Map State:\s+IsViewable/.test(out);
}

/** The plain app on `bus` as if in a Wayland session. */
function spawnWaylandApp(profile, bus) {
  return spawnPlainApp(profile, {
    env: { ...WAYLAND_ENV, DBUS_SESSION_BUS_ADDRESS: bus.address },
  });
}

async function stopAll(...procs) {
  for (const proc of procs) {
    if (!proc) continue;
    if (proc.stop) await proc.stop();
    else if (proc.child && proc.child.exitCode === null) {
      proc.child.kill("SIGTERM");
      await proc.exited;
    }
  }
}

export const tests = [
  [
    "another program holding Ctrl+Alt+G first: the app says so on stderr and works otherwise",
    async () => {
      const grabber = await grabHotKey();
      let app;
      try {
        assert.equal(grabber.result, "grabbed");
        const profile = makeProfile("hotkey-taken");
        app = await launchApp(profile);
        await waitFor(() => app.stderr().includes(TAKEN_LINE), {
          what: "the shortcut line",
        });
        assert.match(
          app.stderr(),
          /failed to register global shortcut: BadAccess/,
        );
        await app.mainWindow({ visibleOnly: true });
        const note = ok(await app.command("create_note"));
        ok(
          await app.command("save_note", {
            id: note.id,
            title: "没有快捷键",
            content: "<p>照常保存</p>",
          }),
        );
        assert.deepEqual(
          sqliteRows(profile.db, "SELECT title FROM notes").map((r) => r.title),
          ["没有快捷键"],
        );
      } finally {
        await app?.stop();
        await grabber.stop();
      }
    },
  ],
  [
    "on a Wayland session the portal binds Ctrl+Alt+G, and each activation toggles the window once",
    async () => {
      const bus = await startPrivateBus();
      const portal = startPortal(bus);
      let run;
      let grabber;
      try {
        await waitForLine(portal, /^portal ready$/, "the portal");
        run = spawnWaylandApp(makeProfile("portal"), bus);
        assert.equal(
          await waitForLine(portal, /^bind /, "the bind request"),
          "bind toggle-main-window CTRL+ALT+g 显示或隐藏 Frostpad",
        );
        await waitForLine(portal, /^bound$/, "the binding");
        const win = await mainWindowOf(run.child.pid);

        // The desktop has the key: the app grabbed nothing on X11.
        grabber = await grabHotKey();
        assert.equal(grabber.result, "grabbed");

        const presses = () =>
          portal.lines.filter((l) => l === "pressed").length;
        portal.child.kill("SIGUSR1");
        await waitFor(() => presses() === 1, { what: "the first press" });
        await waitFor(() => !isWindowVisible(win), {
          what: "hidden by Activated",
        });
        // Deactivated (the release) follows at once; it must not show it again.
        await sleep(500);
        assert.equal(isWindowVisible(win), false, "one toggle for one press");
        portal.child.kill("SIGUSR1");
        await waitFor(() => isWindowVisible(win), {
          what: "shown by the next Activated",
        });
        assert.ok(!run.stderr().includes(TAKEN_LINE), run.stderr());
      } finally {
        await stopAll(grabber, run, portal, bus);
      }
    },
  ],
  [
    "a portal that refuses or fails the shortcut gives the line on stderr",
    async () => {
      const cases = [
        [
          ["--bind-response", "1"],
          /BindShortcuts with response 1 \(the user cancelled\)/,
        ],
        [
          ["--create-response", "2"],
          /CreateSession with response 2 \(ended without an answer\)/,
        ],
        [
          ["--bind-error"],
          /failed BindShortcuts: the stand-in portal refuses to bind/,
        ],
      ];
      for (const [flags, reason] of cases) {
        const bus = await startPrivateBus();
        const portal = startPortal(bus, flags);
        let run;
        try {
          await waitForLine(portal, /^portal ready$/, "the portal");
          run = spawnWaylandApp(makeProfile("portal-refuses"), bus);
          await waitFor(() => run.stderr().includes(TAKEN_LINE), {
            what: `the shortcut line (${flags})`,
            timeout: 15000,
          });
          const line = run
            .stderr()
            .split("\n")
            .find((l) => l.includes(TAKEN_LINE));
          assert.ok(line.startsWith(TAKEN_LINE), line);
          assert.match(line, reason);
          await mainWindowOf(run.child.pid);
          assert.equal(run.child.exitCode, null, "still running");
        } finally {
          await stopAll(run, portal, bus);
        }
      }
    },
  ],
  [
    "on a Wayland session without the portal, or without its GlobalShortcuts, the X11 grab stands in",
    async () => {
      for (const flags of [null, ["--without-shortcuts"]]) {
        const bus = await startPrivateBus();
        const portal = flags && startPortal(bus, flags);
        let run;
        try {
          if (portal) await waitForLine(portal, /^portal ready$/, "the portal");
          run = spawnWaylandApp(makeProfile("no-portal"), bus);
          const win = await mainWindowOf(run.child.pid);
          await pressUntil(win, false);
          xdotoolOn(process.env.DISPLAY, ["key", "ctrl+alt+g"]);
          await waitFor(() => isWindowVisible(win), {
            what: `shown again (${flags ?? "no portal"})`,
          });
          assert.ok(!run.stderr().includes(TAKEN_LINE), run.stderr());
          assert.ok(!portal?.lines.some((l) => l.startsWith("session")));
        } finally {
          await stopAll(run, portal, bus);
        }
      }
    },
  ],
  [
    "under weston with Xwayland the main window appears, the commands answer and Ctrl+Alt+G works",
    async () => {
      const runtime = fs.mkdtempSync(path.join(WORK, "weston-"));
      fs.chmodSync(runtime, 0o700);
      const socket = `frostpad-e2e-${process.pid}`;
      const env = { ...process.env, XDG_RUNTIME_DIR: runtime };
      delete env.DISPLAY;
      delete env.WAYLAND_DISPLAY;
      const weston = startProcess(
        "weston",
        [
          "--backend=headless-backend.so",
          "--xwayland",
          `--socket=${socket}`,
          "--idle-time=0",
        ],
        env,
      );
      let bus;
      let panel;
      let app;
      try {
        const display = await waitFor(
          () =>
            /xserver listening on display (:\d+)/.exec(weston.stderr())?.[1],
          { what: "weston's Xwayland display", timeout: 15000 },
        );
        assert.notEqual(display, process.env.DISPLAY);
        // No portal on this bus: the hot key falls back to the X11 grab inside Xwayland. A
        // stand-in panel gives the icon a home, so the toggle hides the window (weston's own
        // window manager does not minimize X11 windows, which is what happens with no tray).
        bus = await startPrivateBus();
        panel = startProcess(
          "/usr/bin/python3",
          [path.join(ROOT, "tests/e2e/sni_watcher.py")],
          { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
        );
        await waitFor(() => panel.lines.includes("watcher ready"), {
          what: "the stand-in panel",
        });
        const profile = makeProfile("weston");
        app = await launchApp(profile, {
          env: {
            DISPLAY: display,
            WAYLAND_DISPLAY: socket,
            XDG_RUNTIME_DIR: runtime,
            DBUS_SESSION_BUS_ADDRESS: bus.address,
          },
        });
        const win = await mainWindowOf(app.pid, display);
        assert.deepEqual(
          xdotoolOn(process.env.DISPLAY, ["search", "--pid", String(app.pid)]),
          [],
          "nothing of it on the test's own X display",
        );
        const note = ok(await app.command("create_note"));
        ok(
          await app.command("save_note", {
            id: note.id,
            title: "在 Wayland 上",
            content: "<p>Xwayland</p>",
          }),
        );
        assert.deepEqual(
          sqliteRows(profile.db, "SELECT title FROM notes").map((r) => r.title),
          ["在 Wayland 上"],
        );
        await waitFor(
          () => panel.lines.some((l) => l.startsWith("registered")),
          {
            what: "the tray icon's registration",
          },
        );
        await pressUntil(win, false, display);
        await pressUntil(win, true, display);
        assert.ok(!app.stderr().includes(TAKEN_LINE), app.stderr());
      } finally {
        await app?.stop();
        await stopAll(panel, bus, weston);
      }
    },
  ],
];
