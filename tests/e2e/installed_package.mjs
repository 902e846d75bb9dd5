// The Debian package as a user gets it: unpacked into a throwaway root (tools/package-test.sh),
// the program is started from its desktop entry the way a launcher starts it (`gio launch`,
// with the root's share folder in XDG_DATA_DIRS and its bin folder in PATH, as Exec=frostpad
// needs), with a private data folder. It is the release build, without WebDriver: the test
// looks at the screen and uses real pointer clicks and keys, as a person would.
// Usage (inside tools/e2e.sh): node tests/e2e/installed_package.mjs ROOT
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  ROOT,
  differingPixels,
  imageDeviation,
  makeProfile,
  profileEnv,
  screenshot,
  sleep,
  sqliteRows,
  waitFor,
  withTimeout,
  xdotool,
  xprop,
} from "./harness.mjs";

const root = path.resolve(process.argv[2] ?? "");
const entry = path.join(
  root,
  "usr/share/applications/com.frostpad.app.desktop",
);
if (!fs.existsSync(entry)) {
  console.error(
    `usage: installed_package.mjs ROOT (no desktop entry at ${entry})`,
  );
  process.exit(2);
}
const ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512];

/** A launcher's environment: the root's applications, icons and programs come first. */
function launcherEnv(profile) {
  return {
    ...profileEnv(profile),
    // The launcher runs in the user's home: its PWD names it, as a desktop's does (the
    // accessibility bus's client looks at PWD, which would otherwise name this tree).
    PWD: profile.home,
    XDG_DATA_DIRS: `${root}/usr/share:${profile.data}:/usr/local/share:/usr/share`,
    PATH: `${root}/usr/bin:${process.env.PATH}`,
  };
}

function desktopKey(key) {
  const line = fs
    .readFileSync(entry, "utf8")
    .split("\n")
    .find((l) => l.startsWith(`${key}=`));
  return line?.slice(key.length + 1);
}

/**
 * Where the screen shows the page's primary (blue) button in the window: the centre of the
 * strongly blue pixels, once there are enough of them to be a button.
 */
function blueButtonCentre(win) {
  const shot = screenshot("installed-package.png", win);
  if (imageDeviation(shot) < 0.02) return null;
  const size = execFileSync("identify", ["-format", "%w %h", shot], {
    encoding: "utf8",
  })
    .split(" ")
    .map(Number);
  const rgb = execFileSync("convert", [shot, "-depth", "8", "rgb:-"], {
    maxBuffer: 64 * 1024 * 1024,
  });
  let count = 0;
  let sumX = 0;
  let sumY = 0;
  for (let i = 0; i < size[0] * size[1]; i++) {
    const [r, g, b] = [rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]];
    if (b > 200 && b - r > 90 && b - g > 40) {
      count++;
      sumX += i % size[0];
      sumY += Math.floor(i / size[0]);
    }
  }
  return count > 500
    ? { x: Math.round(sumX / count), y: Math.round(sumY / count) }
    : null;
}

/** Every path a traced process tree named in a file call (strace -e trace=%file). */
function tracedPaths(log) {
  const paths = new Set();
  for (const line of fs.readFileSync(log, "utf8").split("\n")) {
    for (const match of line.matchAll(/"((?:[^"\\]|\\.)*)"/g)) {
      if (match[1].startsWith("/")) paths.add(match[1]);
    }
  }
  return paths;
}

const tests = [
  [
    "the icon theme finds the entry's icon in the root at every installed size",
    async () => {
      const icon = desktopKey("Icon");
      assert.equal(icon, "com.frostpad.app");
      const found = JSON.parse(
        execFileSync(
          "/usr/bin/python3",
          [
            "-c",
            `import json, sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
theme = Gtk.IconTheme.get_default()
out = {}
for size in map(int, sys.argv[2:]):
    info = theme.lookup_icon(sys.argv[1], size, 0)
    out[size] = info and [info.get_filename(), info.get_base_size()]
print(json.dumps(out))`,
            icon,
            ...ICON_SIZES.map(String),
          ],
          { encoding: "utf8", env: launcherEnv(makeProfile("icon-theme")) },
        ),
      );
      for (const size of ICON_SIZES) {
        assert.deepEqual(found[size], [
          path.join(
            root,
            `usr/share/icons/hicolor/${size}x${size}/apps/com.frostpad.app.png`,
          ),
          size,
        ]);
      }
    },
  ],
  [
    "started from its desktop entry, the installed program shows its window and saves a note typed with real keys, reading nothing from the source tree",
    async () => {
      const profile = makeProfile("installed");
      const trace = path.join(profile.dir, "files.strace");
      // strace follows gio into the program it starts and the program's own helpers.
      const launcher = spawn(
        "strace",
        ["-f", "-qq", "-e", "trace=%file", "-o", trace, "gio", "launch", entry],
        {
          env: launcherEnv(profile),
          cwd: profile.home,
          stdio: ["ignore", "ignore", "pipe"],
        },
      );
      let launcherErr = "";
      launcher.stderr.on("data", (chunk) => (launcherErr += chunk));
      const traced = new Promise((resolve) => launcher.on("exit", resolve));
      let pid = null;
      try {
        const win = await waitFor(
          () => xdotool(["search", "--onlyvisible", "--name", "^Frostpad$"])[0],
          { timeout: 60000, what: `the main window (${launcherErr})` },
        );
        pid = Number(/= (\d+)/.exec(xprop(win, "_NET_WM_PID"))?.[1]);
        assert.equal(
          fs.readlinkSync(`/proc/${pid}/exe`),
          path.join(root, "usr/bin/frostpad"),
        );
        // Window managers and docks match the window to its entry by its class.
        assert.equal(
          xprop(win, "WM_CLASS"),
          `WM_CLASS(STRING) = "frostpad", "${desktopKey("StartupWMClass")}"`,
        );

        // A first run: the empty note area's button makes the first note; its title takes the
        // keyboard, and Return goes on to the body.
        const button = await waitFor(() => blueButtonCentre(win), {
          timeout: 60000,
          interval: 500,
          what: "the painted page's create button",
        });
        // Real pointer input (XTEST), not events sent to the window.
        xdotool([
          "mousemove",
          "--window",
          win,
          String(button.x),
          String(button.y),
          "click",
          "1",
        ]);
        await waitFor(
          () =>
            fs.existsSync(profile.db) &&
            sqliteRows(profile.db, "SELECT id FROM notes").length === 1,
          {
            timeout: 15000,
            what: "the new note in the database",
          },
        );
        // The page opens the note and gives its title the keyboard a moment later: wait until
        // the window has left the empty page and its picture holds still (a blinking caret
        // changes a few pixels).
        const empty = path.join(profile.dir, "empty.png");
        fs.copyFileSync(screenshot("installed-package.png", win), empty);
        await waitFor(
          async () => {
            const a = path.join(profile.dir, "a.png");
            fs.copyFileSync(screenshot("installed-package.png", win), a);
            await sleep(700);
            const b = screenshot("installed-package.png", win);
            return (
              differingPixels(empty, b, "10%") > 2000 &&
              differingPixels(a, b, "10%") < 200
            );
          },
          { timeout: 30000, interval: 0, what: "the note open and still" },
        );
        xdotool(["type", "--delay", "40", "Installed package"]);
        xdotool(["key", "Return"]);
        xdotool(["type", "--delay", "40", "typed with real keys"]);
        let saved = [];
        await waitFor(
          () => {
            saved = sqliteRows(profile.db, "SELECT title, content FROM notes");
            return (
              saved.length === 1 &&
              saved[0].title === "Installed package" &&
              saved[0].content.includes("typed with real keys")
            );
          },
          { timeout: 30000, what: "the typed note saved" },
        ).catch((error) => {
          throw new Error(`${error.message}; saved: ${JSON.stringify(saved)}`);
        });
        assert.equal(saved[0].content, "<p>typed with real keys</p>");
      } finally {
        if (pid) process.kill(pid, "SIGTERM");
        await withTimeout(traced, 20000, "the program to end").catch(() => {
          if (pid) process.kill(pid, "SIGKILL");
        });
      }

      // Nothing the program, its helpers or gio opened, ran or looked at lies in this tree.
      const inTree = [...tracedPaths(trace)].filter(
        (p) => p === ROOT || p.startsWith(`${ROOT}/`),
      );
      const calls = fs
        .readFileSync(trace, "utf8")
        .split("\n")
        .filter((line) => inTree.some((p) => line.includes(`"${p}`)));
      assert.deepEqual(
        inTree,
        [],
        `paths in the source or build tree:\n${calls.slice(0, 20).join("\n")}`,
      );
      const tracedPrograms = [...tracedPaths(trace)].filter((p) =>
        p.endsWith("/frostpad"),
      );
      assert.ok(
        tracedPrograms.includes(path.join(root, "usr/bin/frostpad")),
        `gio started ${tracedPrograms.join(", ")}`,
      );
      // The web process loaded the pages' extension from the installed tree.
      const extension = path.join(
        root,
        "usr/lib/frostpad/libfrostpad-pages.so",
      );
      assert.ok(
        tracedPaths(trace).has(extension),
        `${extension} was never opened`,
      );
    },
  ],
];

// Run directly: the same closing line as tests/e2e/run.mjs.
let passed = 0;
let failed = 0;
for (const [name, fn] of tests) {
  const started = Date.now();
  try {
    await fn();
    passed++;
    console.log(`ok   installed package: ${name} (${Date.now() - started} ms)`);
  } catch (error) {
    failed++;
    console.log(
      `FAIL installed package: ${name} (${Date.now() - started} ms)\n     ${error?.stack ?? error}`,
    );
  }
}
console.log(`\n${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
