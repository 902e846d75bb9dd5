// The host on the real display: the main window, the notes commands through the
// page's message channel, the database file, restarts, closing, refusals and failures.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  AUTOMATION_APP,
  PLAIN_APP,
  isWindowVisible,
  launchApp,
  makeProfile,
  ok,
  openedUrls,
  portAccepts,
  sleep,
  spawnPlainApp,
  sqliteRows,
  waitFor,
  windowGeometry,
  xdotool,
  xprop,
  runToEnd,
  screenshot,
} from "./harness.mjs";

const TIMESTAMP =
  /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$/;

export const tests = [
  [
    "the main window appears frameless, centred at its first-run size, with title and icon",
    async () => {
      const app = await launchApp(makeProfile("window"));
      try {
        const id = await app.mainWindow({ visibleOnly: true });
        const geometry = await waitFor(
          () => {
            const g = windowGeometry(id);
            return g.width === 640 && g.height === 680 ? g : null;
          },
          { what: "the first-run size" },
        );
        // The first run has no saved geometry: half the work area's width and 82 % of
        // its height (at least 680), centred in the work area, which is the 1280 × 800
        // screen less the 40 px panel at the bottom.
        assert.ok(
          Math.abs(geometry.x - (1280 - 640) / 2) <= 1,
          `x ${geometry.x}`,
        );
        assert.ok(
          Math.abs(geometry.y - (760 - 680) / 2) <= 1,
          `y ${geometry.y}`,
        );
        assert.match(xprop(id, "_NET_FRAME_EXTENTS"), /= 0, 0, 0, 0/);
        assert.match(xprop(id, "_NET_WM_ICON"), /Icon \(128 x 128\)/);
        assert.match(xprop(id, "WM_NORMAL_HINTS"), /minimum size: 420 by 420/);
        assert.doesNotMatch(xprop(id, "_NET_WM_STATE"), /SKIP_TASKBAR/);
        const focused = xdotool(["getwindowfocus"])[0];
        assert.equal(focused, id, "the main window has the focus");
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "notes commands from the page create, list, save and delete rows in frostpad.db",
    async () => {
      const profile = makeProfile("commands");
      const app = await launchApp(profile);
      try {
        assert.deepEqual(
          ok(await app.command("list_notes", { query: null })),
          [],
        );
        const first = ok(await app.command("create_note"));
        assert.deepEqual(Object.keys(first), [
          "id",
          "title",
          "content",
          "createdAt",
          "updatedAt",
        ]);
        assert.equal(first.id, 1);
        assert.match(first.createdAt, TIMESTAMP);
        assert.equal(first.createdAt, first.updatedAt);
        const second = ok(await app.command("create_note", {}));
        const saved = ok(
          await app.command("save_note", {
            id: second.id,
            title: "购物清单",
            content: '<p>牛奶 &amp; "面包"</p>',
          }),
        );
        assert.equal(saved.title, "购物清单");
        assert.ok(saved.updatedAt > saved.createdAt);

        const listed = ok(await app.command("list_notes", {}));
        assert.deepEqual(
          listed.map((n) => n.id),
          [second.id, first.id],
          "newest update first",
        );
        assert.deepEqual(
          ok(await app.command("list_notes", { query: "面包" })).length,
          1,
        );
        assert.deepEqual(
          ok(await app.command("list_notes", { query: "" })).length,
          2,
        );

        let rows = sqliteRows(
          profile.db,
          "SELECT id, title, content FROM notes ORDER BY id",
        );
        assert.deepEqual(rows, [
          { id: 1, title: "", content: "" },
          { id: 2, title: "购物清单", content: '<p>牛奶 &amp; "面包"</p>' },
        ]);

        assert.equal(
          ok(await app.command("delete_note", { id: first.id })),
          null,
        );
        assert.equal(
          ok(await app.command("delete_note", { id: first.id })),
          null,
          "again",
        );
        assert.deepEqual(
          await app.command("save_note", {
            id: first.id,
            title: "",
            content: "",
          }),
          {
            error: "Query returned no rows",
          },
        );
        rows = sqliteRows(profile.db, "SELECT id FROM notes");
        assert.deepEqual(rows, [{ id: 2 }]);
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "bad arguments and unknown commands are refused before anything runs",
    async () => {
      const profile = makeProfile("refusals");
      const app = await launchApp(profile);
      try {
        const note = ok(await app.command("create_note"));
        const cases = [
          [{ id: 1.5, title: "", content: "" }, "`id`"],
          [{ id: String(note.id), title: "", content: "" }, "`id`"],
          [{ id: 2 ** 64, title: "", content: "" }, "`id`"],
          [{ id: note.id, content: "" }, "`title`"],
          [{ id: note.id, title: 5, content: "" }, "`title`"],
        ];
        for (const [args, key] of cases) {
          const answer = await app.command("save_note", args);
          assert.ok(
            answer.error?.includes(key),
            `${JSON.stringify(args)} → ${answer.error}`,
          );
          assert.ok(answer.error.includes("save_note"), answer.error);
        }
        assert.match((await app.command("Save_Note", {})).error, /not found/);
        assert.equal(
          sqliteRows(profile.db, "SELECT updated_at FROM notes")[0].updated_at,
          note.updatedAt,
        );
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a page cannot hide, minimize, focus, move or resize a window through the shell",
    async () => {
      const app = await launchApp(makeProfile("capabilities"));
      try {
        const id = await app.mainWindow({ visibleOnly: true });
        await sleep(500);
        const before = windowGeometry(id);
        for (const op of [
          "window.hide",
          "window.minimize",
          "window.setFocus",
          "window.setPosition",
          "window.setSize",
          "window.close",
          "shell.execute",
        ]) {
          const answer = await app.shell(op, {
            label: "main",
            x: 0,
            y: 0,
            width: 10,
            height: 10,
          });
          assert.equal(answer.error, `shell operation not permitted: ${op}`);
        }
        assert.match(
          (await app.shell("window.setAlwaysOnTop", { alwaysOnTop: true }))
            .error,
          /not permitted/,
        );
        await sleep(300);
        assert.ok(isWindowVisible(id), "still visible");
        assert.deepEqual(windowGeometry(id), before, "not moved or resized");
        // What is granted works.
        assert.deepEqual(ok(await app.shell("window.current")), {
          label: "main",
        });
        assert.equal(
          ok(await app.shell("window.isVisible", { label: "main" })),
          true,
        );
        assert.equal(ok(await app.shell("window.title")), "Frostpad");
        const size = ok(await app.shell("window.innerSize"));
        assert.deepEqual(size, { width: before.width, height: before.height });
        const monitor = ok(await app.shell("window.currentMonitor"));
        assert.equal(monitor.scaleFactor, 1);
        // The window manager's panel margin shows in the work area.
        assert.deepEqual(monitor.workArea.size, { width: 1280, height: 760 });
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "the window manager's close puts the window away (no tray here: minimized) and the process keeps running",
    async () => {
      const app = await launchApp(makeProfile("close"));
      try {
        const id = await app.mainWindow({ visibleOnly: true });
        xdotool(["windowactivate", "--sync", id]);
        // As a user would: the window manager's close (WM_DELETE_WINDOW).
        await import("node:child_process").then(({ execFileSync }) =>
          execFileSync("wmctrl", ["-i", "-c", id]),
        );
        await waitFor(() => !isWindowVisible(id), {
          what: "the window to hide",
        });
        await sleep(500);
        assert.ok(app.alive(), "the process is still running");
        // Still serving commands while hidden.
        assert.deepEqual(ok(await app.command("list_notes", {})), []);
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "notes and local storage survive a restart",
    async () => {
      const profile = makeProfile("restart");
      let app = await launchApp(profile);
      let note;
      try {
        note = ok(await app.command("create_note"));
        ok(
          await app.command("save_note", {
            id: note.id,
            title: "留着",
            content: "<p>下次见</p>",
          }),
        );
        await app.run(() =>
          localStorage.setItem("frostpad.e2e.marker", "还在"),
        );
      } finally {
        await app.stop();
      }
      app = await launchApp(profile);
      try {
        const notes = ok(await app.command("list_notes", {}));
        assert.equal(notes.length, 1);
        assert.equal(notes[0].title, "留着");
        assert.equal(notes[0].content, "<p>下次见</p>");
        assert.equal(
          await app.run(() => localStorage.getItem("frostpad.e2e.marker")),
          "还在",
        );
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "start-up fails with status 101 and no window when the data folder cannot be created",
    async () => {
      const profile = makeProfile("unwritable");
      const blocker = path.join(profile.dir, "not-a-folder");
      fs.writeFileSync(
        blocker,
        "a file where the data folder's parent should be",
      );
      const result = await runToEnd(
        spawnPlainApp(profile, { env: { XDG_DATA_HOME: blocker } }),
      );
      assert.equal(result.code, 101);
      assert.match(result.stderr, /Frostpad/);
      assert.match(result.stderr, /Not a directory/);
      assert.equal(result.windows, 0, "no window was shown");
    },
  ],
  [
    "a notes file that will not open: a box naming the file and the cause, then status 101, the file as it was",
    async () => {
      const cases = [
        [
          "garbage",
          (db) =>
            fs.writeFileSync(
              db,
              "this is not a database, it only has the name of one".repeat(100),
            ),
        ],
        [
          "half",
          (db) => {
            execFileSync("sqlite3", [
              db,
              "PRAGMA journal_mode=WAL; CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL DEFAULT '', content TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL, updated_at TEXT NOT NULL);" +
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) " +
                "INSERT INTO notes (title, content, created_at, updated_at) SELECT 't' || i, printf('<p>%.2000c</p>', 'x'), '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00' FROM n;" +
                "PRAGMA wal_checkpoint(TRUNCATE);",
            ]);
            fs.rmSync(`${db}-wal`, { force: true });
            fs.rmSync(`${db}-shm`, { force: true });
            fs.truncateSync(db, Math.floor(fs.statSync(db).size / 2));
          },
        ],
        [
          "folder",
          (db) => fs.mkdirSync(path.join(db, "inside"), { recursive: true }),
        ],
      ];
      for (const [name, make] of cases) {
        const profile = makeProfile(`bad-db-${name}`);
        fs.mkdirSync(profile.dataFolder, { recursive: true });
        make(profile.db);
        const isFolder = fs.statSync(profile.db).isDirectory();
        const before = isFolder
          ? fs.readdirSync(profile.db).join()
          : fs.readFileSync(profile.db).toString("base64");

        const run = spawnPlainApp(profile);
        try {
          const box = await waitFor(
            () =>
              xdotool([
                "search",
                "--all",
                "--onlyvisible",
                "--pid",
                String(run.child.pid),
                "--name",
                "^Frostpad 无法启动$",
              ])[0],
            { timeout: 15000, what: `the box for the ${name} file` },
          );
          if (name === "garbage") screenshot("bad-db-box.png", box);
          // The box waits for the user; the notes window never shows.
          await sleep(500);
          assert.equal(run.child.exitCode, null, "still running under the box");
          assert.deepEqual(
            xdotool([
              "search",
              "--all",
              "--onlyvisible",
              "--pid",
              String(run.child.pid),
              "--name",
              "^Frostpad$",
            ]),
            [],
            "no notes window",
          );
          xdotool(["windowactivate", "--sync", box]);
          xdotool(["key", "--clearmodifiers", "Return"]);
          const result = await Promise.race([
            run.exited,
            sleep(10000).then(() => null),
          ]);
          assert.equal(
            result?.code,
            101,
            `${name}: status 101 once the box is closed`,
          );
          assert.match(result.stderr, /error while running Frostpad/);
        } finally {
          if (run.child.exitCode === null) run.child.kill("SIGKILL");
        }
        const after = isFolder
          ? fs.readdirSync(profile.db).join()
          : fs.readFileSync(profile.db).toString("base64");
        assert.equal(after, before, `${name}: the file is as it was`);
      }
    },
  ],
  [
    "a notes file its user may not read, run as an ordinary user: the box naming the file and why, then status 101, the file as it was",
    async () => {
      // Root reads any file, so the program runs as nobody here, with a profile of its
      // own outside the suite's folder (which only root may enter) and a session bus
      // of its own; Xvfb lets any local user on its display.
      const root = fs.mkdtempSync("/tmp/frostpad-user-");
      try {
        fs.chmodSync(root, 0o755);
        const profile = makeProfile("unreadable-db", root);
        const runtime = path.join(profile.dir, "runtime");
        fs.mkdirSync(profile.dataFolder, { recursive: true });
        fs.mkdirSync(runtime, { mode: 0o700 });
        execFileSync("sqlite3", [
          profile.db,
          "CREATE TABLE t (x); INSERT INTO t VALUES ('kept');",
        ]);
        execFileSync("chown", ["-R", "65534:65534", profile.dir]);
        fs.chmodSync(profile.db, 0o000);
        const before = fs.readFileSync(profile.db).toString("base64");

        const run = spawnPlainApp(profile, {
          env: { XDG_RUNTIME_DIR: runtime },
          launcher: [
            "setpriv",
            "--reuid=65534",
            "--regid=65534",
            "--clear-groups",
            "--",
            "dbus-run-session",
            "--",
          ],
        });
        try {
          // The program runs under dbus-run-session: its box is found by name.
          const box = await waitFor(
            () =>
              xdotool([
                "search",
                "--all",
                "--onlyvisible",
                "--name",
                "^Frostpad 无法启动$",
              ])[0],
            { timeout: 15000, what: "the box for the unreadable file" },
          );
          screenshot("unreadable-db-box.png", box);
          xdotool(["windowactivate", "--sync", box]);
          xdotool(["key", "--clearmodifiers", "Return"]);
          const result = await Promise.race([
            run.exited,
            sleep(10000).then(() => null),
          ]);
          assert.equal(result?.code, 101, result?.stderr);
          // The box's text (the file, and 没有读写这个文件的权限) is in the screenshot;
          // stderr has SQLite's words for the cause.
          assert.match(result.stderr, /unable to open database file/);
        } finally {
          if (run.child.exitCode === null) run.child.kill("SIGKILL");
        }
        const stat = fs.statSync(profile.db);
        assert.equal(stat.mode & 0o777, 0, "its mode as it was");
        assert.equal(stat.uid, 65534, "its owner as it was");
        assert.equal(
          fs.readFileSync(profile.db).toString("base64"),
          before,
          "its bytes as they were",
        );
        assert.deepEqual(
          fs
            .readdirSync(profile.dataFolder)
            .filter((name) => name.startsWith("frostpad")),
          ["frostpad.db"],
          "no journal, copy or recovery file beside it",
        );
      } finally {
        fs.rmSync(root, { recursive: true, force: true });
      }
    },
  ],
  [
    "the regular build ignores a remote inspector asked for through the environment",
    async () => {
      const profile = makeProfile("inspector");
      const port = 20000 + Math.floor(Math.random() * 20000);
      const run = spawnPlainApp(profile, {
        env: {
          WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}`,
          WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port + 1}`,
        },
      });
      try {
        await waitFor(() => fs.existsSync(profile.db), {
          what: "the app to start",
          timeout: 15000,
        });
        await sleep(1500);
        assert.equal(await portAccepts(port), false, "no inspector port");
        assert.equal(
          await portAccepts(port + 1),
          false,
          "no inspector HTTP port",
        );
      } finally {
        run.child.kill("SIGTERM");
        await run.exited;
      }
      assert.ok(fs.existsSync(PLAIN_APP));
    },
  ],
  [
    "pages and assets come from memory with their MIME types",
    async () => {
      const app = await launchApp(makeProfile("assets"));
      try {
        const result = await app.browser.executeAsync((done) => {
          const urls = [
            location.origin + "/index.html",
            location.origin + "/preview-note.html",
            ...[
              ...document.querySelectorAll("script[src], link[rel=stylesheet]"),
            ].map((e) => e.src || e.href),
          ];
          Promise.all(
            urls.map((u) =>
              fetch(u).then((r) => [
                new URL(u).pathname,
                r.status,
                r.headers.get("content-type"),
              ]),
            ),
          )
            .then((found) =>
              fetch(location.origin + "/missing.js")
                .then((r) => r.status)
                .catch(() => "failed")
                .then((missing) =>
                  done({ origin: location.origin, found, missing }),
                ),
            )
            .catch((e) => done({ error: String(e) }));
        });
        assert.equal(result.origin, "app://localhost");
        const byPath = Object.fromEntries(
          result.found.map(([p, s, t]) => [p, [s, t]]),
        );
        assert.match(byPath["/index.html"][1], /^text\/html/);
        assert.match(byPath["/preview-note.html"][1], /^text\/html/);
        const scripts = result.found.filter(([p]) => p.endsWith(".js"));
        const styles = result.found.filter(([p]) => p.endsWith(".css"));
        assert.ok(
          scripts.length >= 1 && styles.length >= 1,
          JSON.stringify(result.found),
        );
        for (const [p, , type] of scripts)
          assert.match(type, /^text\/javascript/, p);
        for (const [p, , type] of styles) assert.match(type, /^text\/css/, p);
        assert.ok(result.missing === "failed" || result.missing >= 400);
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "the opener hands web addresses to the system and refuses other schemes",
    async () => {
      const profile = makeProfile("opener");
      const app = await launchApp(profile);
      try {
        ok(
          await app.shell("opener.openUrl", {
            url: "https://example.com/a?b=1",
          }),
        );
        for (const url of [
          "foo-bar:payload",
          "file:///etc/passwd",
          "javascript:alert(1)",
          " https://x",
        ]) {
          const answer = await app.shell("opener.openUrl", { url });
          assert.match(answer.error ?? "", /refusing to open/, url);
        }
        // The link interception: a target="_blank" web link, and a file link left alone.
        await app.run(() => {
          for (const [id, href, top] of [
            ["web", "https://example.org/page", 200],
            ["file", "file:///tmp/x.txt", 260],
            ["custom", "foo-bar:evil", 320],
          ]) {
            const a = document.createElement("a");
            a.id = `e2e-${id}`;
            a.href = href;
            a.target = "_blank";
            a.textContent = id;
            a.style.cssText = `position:fixed;left:200px;top:${top}px;z-index:99999;padding:8px;background:#fff`;
            document.body.append(a);
          }
        });
        for (const id of ["web", "file", "custom"]) {
          await app.browser.$(`#e2e-${id}`).click();
        }
        await waitFor(() => openedUrls(profile).length >= 2, {
          what: "the opener",
        });
        await sleep(500);
        assert.deepEqual(openedUrls(profile), [
          "https://example.com/a?b=1",
          "https://example.org/page",
        ]);
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "the event channel reaches every page's listeners",
    async () => {
      const app = await launchApp(makeProfile("events"));
      try {
        await app.run(() => {
          window.__e2eEvents = [];
          const original = window.__frostpadShellReceive;
          window.__frostpadShellReceive = (name, payload) => {
            window.__e2eEvents.push([name, JSON.parse(payload)]);
            return original?.(name, payload);
          };
        });
        ok(
          await app.shell("event.emit", {
            event: "note-preview-close-request",
            payload: { n: "一" },
          }),
        );
        ok(
          await app.shell("event.emitTo", {
            target: "nowhere",
            event: "x",
            payload: 1,
          }),
        );
        const events = await waitFor(async () => {
          const seen = await app.run(() => window.__e2eEvents);
          return seen.length ? seen : null;
        });
        assert.deepEqual(events, [["note-preview-close-request", { n: "一" }]]);
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "start at login writes and removes the autostart entry",
    async () => {
      const profile = makeProfile("autostart");
      const app = await launchApp(profile);
      const entry = path.join(profile.config, "autostart", "frostpad.desktop");
      try {
        assert.equal(ok(await app.shell("autostart.isEnabled")), false);
        ok(await app.shell("autostart.enable"));
        assert.equal(ok(await app.shell("autostart.isEnabled")), true);
        const text = fs.readFileSync(entry, "utf8");
        assert.match(text, /^Type=Application$/m);
        assert.match(text, /^Name=Frostpad$/m);
        assert.match(text, /^Exec=\/.*frostpad-automation$/m);
        ok(await app.shell("autostart.disable"));
        assert.equal(fs.existsSync(entry), false);
        assert.equal(ok(await app.shell("autostart.isEnabled")), false);
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "start at login names the installed program's path after an upgrade replaced it on disk",
    async () => {
      // Installed in a folder whose name needs quoting and escaping in a desktop entry.
      const profile = makeProfile("autostart-upgrade");
      const folder = path.join(profile.dir, "opt", "My Apps $HOME \\ 100%");
      fs.mkdirSync(folder, { recursive: true });
      const program = path.join(folder, "frostpad-automation");
      fs.copyFileSync(AUTOMATION_APP, program);
      const app = await launchApp(profile, { binary: program });
      const entry = path.join(profile.config, "autostart", "frostpad.desktop");
      try {
        // A package upgrade writes the new program beside the old one and renames it into
        // place: the running program's file is then a deleted one.
        fs.copyFileSync(AUTOMATION_APP, `${program}.new`);
        fs.renameSync(`${program}.new`, program);
        ok(await app.shell("autostart.enable"));
        // What a session's autostart reads: GIO's own parsing of the entry.
        const started = execFileSync(
          "/usr/bin/python3",
          [
            "-c",
            `import json, sys
from gi.repository import Gio
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
print(json.dumps(info and info.get_commandline()))`,
            entry,
          ],
          { encoding: "utf8" },
        );
        assert.notEqual(
          JSON.parse(started),
          null,
          `the entry names no installed program:\n${fs.readFileSync(entry, "utf8")}`,
        );
        const argv = JSON.parse(
          execFileSync(
            "/usr/bin/python3",
            [
              "-c",
              "import json, sys\nfrom gi.repository import GLib\nprint(json.dumps(GLib.shell_parse_argv(sys.argv[1])[1]))",
              JSON.parse(started).replaceAll("%%", "%"),
            ],
            { encoding: "utf8" },
          ),
        );
        assert.equal(argv.at(-1), program);
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "the title bar's drag region moves the window and a double press toggles maximize",
    async () => {
      const app = await launchApp(makeProfile("drag"));
      try {
        const id = await app.mainWindow({ visibleOnly: true });
        const spacer = await app.browser.$(".titlebar-drag-spacer");
        const rect = await spacer.getElementRect(await spacer.elementId);
        const start = windowGeometry(id);
        const px = Math.round(rect.x + rect.width / 2);
        const py = Math.round(rect.y + rect.height / 2);
        xdotool(["mousemove", "--window", id, String(px), String(py)]);
        xdotool(["mousedown", "1"]);
        await sleep(150);
        for (let step = 1; step <= 10; step++) {
          xdotool([
            "mousemove",
            String(start.x + px + step * 12),
            String(start.y + py + step * 6),
          ]);
          await sleep(30);
        }
        xdotool(["mouseup", "1"]);
        const moved = await waitFor(
          () => {
            const g = windowGeometry(id);
            return Math.abs(g.x - start.x - 120) <= 4 &&
              Math.abs(g.y - start.y - 60) <= 4
              ? g
              : null;
          },
          { what: "the window to follow the drag" },
        );
        // A quick click does not leave the window glued to the pointer.
        xdotool([
          "mousemove",
          "--window",
          id,
          String(px),
          String(py),
          "click",
          "1",
        ]);
        await sleep(300);
        xdotool([
          "mousemove",
          "--window",
          id,
          String(px + 80),
          String(py + 40),
        ]);
        await sleep(300);
        const after = windowGeometry(id);
        assert.deepEqual([after.x, after.y], [moved.x, moved.y]);

        const maximized = () =>
          /MAXIMIZED_VERT.*MAXIMIZED_HORZ|MAXIMIZED_HORZ.*MAXIMIZED_VERT/.test(
            xprop(id, "_NET_WM_STATE"),
          );
        await sleep(600);
        xdotool([
          "mousemove",
          "--window",
          id,
          String(px),
          String(py),
          "click",
          "--repeat",
          "2",
          "--delay",
          "80",
          "1",
        ]);
        await waitFor(maximized, { what: "maximized" });
        assert.deepEqual(ok(await app.shell("window.isMaximized")), true);
        await sleep(600);
        const spacerNow = await spacer.getElementRect(await spacer.elementId);
        xdotool([
          "mousemove",
          "--window",
          id,
          String(Math.round(spacerNow.x + spacerNow.width / 2)),
          String(py),
          "click",
          "--repeat",
          "2",
          "--delay",
          "80",
          "1",
        ]);
        await waitFor(() => !maximized(), { what: "restored" });
      } finally {
        await app.stop();
      }
    },
  ],
];
