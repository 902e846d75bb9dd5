// One Frostpad per session: a second start on the same session bus brings the running
// copy's main window forward and ends with status 0 before it opens anything; without a
// usable session bus every start runs on its own, as it always did.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import {
  ROOT,
  isWindowVisible,
  makeProfile,
  screenshotNotBlank,
  sleep,
  spawnPlainApp,
  startBus,
  waitFor,
  xdotool,
  xprop,
  runToEnd,
  visibleWindowsOf,
} from "./harness.mjs";

function mainWindowsOf(pid) {
  return visibleWindowsOf(pid, "^Frostpad$");
}

const activeWindow = () => xdotool(["getactivewindow"])[0];

// Whether the process catches SIGTERM, which it does from its event loop's start on
// (before that, SIGTERM ends it without a word).
function catchesSigterm(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
  const caught = BigInt(`0x${/SigCgt:\s*([0-9a-f]+)/.exec(status)[1]}`);
  return ((caught >> 14n) & 1n) === 1n;
}

// The launcher's side of startup notification: every message sent on the display.
function startStartupSpy() {
  const child = spawn(
    "/usr/bin/python3",
    [path.join(ROOT, "tests/e2e/startup_spy.py")],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  const lines = [];
  readline
    .createInterface({ input: child.stdout })
    .on("line", (line) => lines.push(line));
  return { lines, stop: () => child.kill("SIGTERM") };
}

// Another program's window, which takes the focus when it maps.
async function otherWindowInFront() {
  const child = spawn("xmessage", ["-center", "another program"], {
    stdio: "ignore",
  });
  // xmessage sets no _NET_WM_PID; its window has the program's name.
  const id = await waitFor(
    () =>
      xdotool(["search", "--onlyvisible", "--name", "^xmessage$"]).find(
        (w) => activeWindow() === w,
      ),
    { what: "the other window focused" },
  );
  return { id, stop: () => child.kill("SIGTERM") };
}

export const tests = [
  [
    "a second start in the same session brings the hidden, minimized or covered window forward and ends with status 0 before opening anything",
    async () => {
      const bus = startBus();
      const profile = makeProfile("one-instance");
      // A data folder that cannot be created: a first copy stops there with status 101,
      // so a second start that ends with 0 never looked for its notes.
      const blocker = path.join(profile.dir, "not-a-folder");
      fs.writeFileSync(blocker, "a file where the data folder should be");
      const control = await runToEnd(
        spawnPlainApp(profile, { env: { XDG_DATA_HOME: blocker } }),
      );
      assert.equal(control.code, 101, "alone, that start fails");

      const first = spawnPlainApp(profile, { bus });
      const spy = startStartupSpy();
      let other;
      try {
        const id = await waitFor(() => mainWindowsOf(first.child.pid)[0], {
          what: "the first copy's window",
          timeout: 15000,
        });
        // The class the desktop entry's StartupWMClass names.
        assert.match(xprop(id, "WM_CLASS"), /= "frostpad", "Frostpad"$/);
        await waitFor(() => spy.lines.includes("listening"), {
          what: "the startup-notification spy",
        });
        const cases = [
          [
            "hidden",
            async () => {
              xdotool(["key", "ctrl+alt+g"]);
              await waitFor(() => !isWindowVisible(id), {
                what: "hidden by the hot key",
              });
            },
          ],
          [
            "minimized",
            async () => {
              xdotool(["windowminimize", "--sync", id]);
              await waitFor(() => !isWindowVisible(id), { what: "minimized" });
            },
          ],
          [
            "covered",
            async () => {
              other = await otherWindowInFront();
            },
          ],
        ];
        for (const [state, prepare] of cases) {
          await prepare();
          const startupId = `frostpad-second-start-${state}-${Date.now()}`;
          const second = await runToEnd(
            spawnPlainApp(profile, {
              bus,
              env: { XDG_DATA_HOME: blocker, DESKTOP_STARTUP_ID: startupId },
            }),
          );
          assert.equal(second.code, 0, `${state}: ${second.stderr}`);
          assert.doesNotMatch(
            second.stderr,
            /Frostpad|shortcut|WARNING|CRITICAL/,
            state,
          );
          assert.equal(second.windows, 0, `${state}: no window of its own`);
          await waitFor(() => isWindowVisible(id) && activeWindow() === id, {
            what: `${state}: the window forward and focused`,
          });
          assert.doesNotMatch(xprop(id, "_NET_WM_STATE"), /HIDDEN/);
          // The raised window ends the launcher's busy feedback for that start.
          await waitFor(() => spy.lines.includes(`remove: ID="${startupId}"`), {
            what: `${state}: the startup notification ended`,
          });
          // The page paints again once shown.
          await waitFor(
            () => screenshotNotBlank(`single-instance-${state}.png`),
            {
              what: `${state}: the window painted`,
            },
          );
        }
        other.stop();
        other = null;

        // One copy and one main window; the hot key is still the running copy's.
        assert.ok(first.child.exitCode === null, "the first copy runs on");
        assert.deepEqual(
          xdotool(["search", "--onlyvisible", "--name", "^Frostpad$"]),
          [id],
        );
        assert.ok(!fs.existsSync(path.join(blocker, "com.frostpad.app")));
        xdotool(["key", "ctrl+alt+g"]);
        await waitFor(() => !isWindowVisible(id), { what: "the hot key" });
      } finally {
        other?.stop();
        spy.stop();
        first.child.kill("SIGTERM");
        await first.exited;
        bus.stop();
      }
    },
  ],
  [
    "on a bus that refuses the name, and without any bus, each start runs on its own",
    async () => {
      const refusing = startBus({ refuseNames: ["com.frostpad.app"] });
      const profile = makeProfile("refused-name");
      const runs = [];
      let ends;
      try {
        for (let i = 0; i < 2; i++) {
          const run = spawnPlainApp(profile, { bus: refusing });
          runs.push(run);
          await waitFor(
            () =>
              mainWindowsOf(run.child.pid).length === 1 &&
              catchesSigterm(run.child.pid),
            { what: `start ${i + 1}'s window`, timeout: 15000 },
          );
        }
        assert.ok(
          runs.every((run) => run.child.exitCode === null),
          "both run",
        );
        assert.doesNotMatch(runs[0].stderr(), /shortcut/);
        // Both copies share the display: the second finds the hot key taken.
        await waitFor(() => runs[1].stderr().includes("shortcut"), {
          what: "the second's shortcut report",
        });
        assert.match(
          runs[1].stderr(),
          /^failed to register global shortcut: BadAccess/,
        );
      } finally {
        for (const run of runs) run.child.kill("SIGTERM");
        ends = await Promise.all(runs.map((run) => run.exited));
        refusing.stop();
      }
      assert.deepEqual(
        ends.map((end) => end.code),
        [0, 0],
        "both quit as asked",
      );

      // Without a session bus there is no StatusNotifierItem host and no one to hand over
      // to: each start runs on its own (the icon goes to an XEmbed tray if there is one,
      // else closing minimizes), and the second finds the hot key taken.
      const alone = [makeProfile("no-bus-1"), makeProfile("no-bus-2")];
      const lone = [];
      try {
        for (const profile of alone) {
          const run = spawnPlainApp(profile, { bus: "none" });
          lone.push(run);
          await waitFor(
            () =>
              mainWindowsOf(run.child.pid).length === 1 &&
              catchesSigterm(run.child.pid),
            { what: "a start without a bus", timeout: 15000 },
          );
        }
        assert.ok(
          lone.every((run) => run.child.exitCode === null),
          "both run",
        );
        assert.ok(alone.every((profile) => fs.existsSync(profile.db)));
      } finally {
        for (const run of lone) run.child.kill("SIGTERM");
        ends = await Promise.all(lone.map((run) => run.exited));
      }
      assert.deepEqual(
        ends.map((end) => end.code),
        [0, 0],
        `both quit as asked: ${ends.map((end) => end.stderr).join(" / ")}`,
      );
    },
  ],
];
