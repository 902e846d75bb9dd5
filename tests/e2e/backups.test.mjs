// Backups on the real program: a verified copy of frostpad.db with the pictures its notes
// name, taken at start when the newest backup is a day old, next to the older ones; a restore
// from the settings panel, and one at start in place of a damaged file; and the export.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import MarkdownIt from "markdown-it";
import {
  backupStatus,
  exportStatus,
  exportThroughChooser,
  settingsButton,
} from "./settings_flow.mjs";
import {
  answerBox,
  launchApp,
  makeProfile,
  ok,
  openMainPage,
  pointerClick,
  screenshot,
  seedNotes,
  spawnPlainApp,
  sleep,
  sqliteRows,
  visibleWindowsOf,
  waitFor,
  windowGeometry,
  withBusyCores,
  xdotool,
} from "./harness.mjs";

const BACKUP_NAME = /^frostpad-\d{8}T\d{6}Z\.db$/;

const backupsOf = (profile) => {
  const folder = path.join(profile.dataFolder, "backups");
  return fs.existsSync(folder)
    ? fs
        .readdirSync(folder)
        .filter((n) => BACKUP_NAME.test(n))
        .sort()
    : [];
};

/** The UTC name a backup taken at `ms` gets. */
const backupName = (ms) =>
  `frostpad-${new Date(ms).toISOString().replace(/[-:]/g, "").slice(0, 15)}Z.db`;

/** A store of `count` notes of about 2 KB each, written straight into the profile's file. */
function writeStore(profile, count) {
  fs.mkdirSync(profile.dataFolder, { recursive: true });
  execFileSync("python3", [
    "-c",
    `import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""PRAGMA journal_mode=WAL;
CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL DEFAULT '',
  content TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX idx_notes_updated_at ON notes(updated_at DESC);
PRAGMA user_version = 1;""")
body = "<p>" + "记一笔 some words to keep. " * 80 + "</p>"
db.executemany("INSERT INTO notes (title, content, created_at, updated_at) VALUES (?, ?, ?, ?)",
  [("笔记 %d" % i, body, "2026-12-01T00:00:00Z", "2026-12-01T00:00:00Z") for i in range(int(sys.argv[2]))])
db.commit()
db.close()`,
    profile.db,
    String(count),
  ]);
}

const digest = (file) =>
  crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");

const titles = (db) =>
  sqliteRows(db, "SELECT title FROM notes ORDER BY id").map((r) => r.title);

const newestBackup = (profile) =>
  path.join(profile.dataFolder, "backups", backupsOf(profile).at(-1));

/**
 * 立即备份, then a title typed and the preview opened, then 恢复 on that backup: the notes
 * come back as backed up, the ones before are the newest backup, and nothing of the note as
 * it was is saved afterwards.
 */
async function restoreThroughPanel(name) {
  const profile = makeProfile(name);
  const { app, win } = await openMainPage(profile, {
    beforeLoad: async (page, window) => {
      // Room on the right for the preview: it covers the panel otherwise.
      xdotool(["windowmove", window, "0", "20"]);
      xdotool(["windowsize", window, "860", "740"]);
      await seedNotes(page, [
        { title: "乙", content: "<p>乙的正文</p>" },
        {
          title: "甲",
          content:
            '<p>见 <a href="frostpad-note://1" data-link-kind="note" class="editor-link">笔记1</a></p>',
        },
      ]);
      await page.browser.refresh();
      await waitFor(() => page.run(() => innerWidth === 860), {
        what: "the page at its width",
      });
    },
  });
  try {
    const title = () =>
      app.run(() => document.querySelector(".title-input")?.value);
    await waitFor(async () => (await title()) === "甲", {
      what: "甲 open",
    });
    await pointerClick(app, win, await settingsButton(app, win, "立即备份"));
    await waitFor(
      async () => (await backupStatus(app)).startsWith("已备份 2 条笔记"),
      { timeout: 20000, what: "已备份 2 条笔记" },
    );
    assert.deepEqual(titles(newestBackup(profile)), ["乙", "甲"]);

    // Since then: 甲 renamed with keys (not yet saved when the restore starts), and
    // the preview of 乙 opened from 甲's reference.
    xdotool(["key", "--clearmodifiers", "Escape"]);
    await pointerClick(app, win, ".title-input");
    xdotool(["key", "--clearmodifiers", "ctrl+a"]);
    xdotool(["type", "--delay", "40", "jia2"]);
    await waitFor(async () => (await title()) === "jia2", {
      what: "the typed title",
    });
    const link = await app.browser.$(".ProseMirror a[data-link-kind='note']");
    await link.click();
    const preview = await waitFor(
      () => app.visibleWindows().find((id) => id !== win),
      { what: "the preview window" },
    );

    // The backup of 2 notes in the list, by the name of its 恢复 button.
    await pointerClick(app, win, "button[aria-label='设置']");
    const label = await waitFor(
      () =>
        app.run(() =>
          [...document.querySelectorAll(".backup-list li")]
            .find((li) => li.textContent.includes("2 条笔记"))
            ?.querySelector("button")
            ?.getAttribute("aria-label"),
        ),
      { what: "the backup in the list" },
    );
    const restore = await settingsButton(app, win, label);
    await pointerClick(app, win, restore);
    await answerBox(app, [win, preview], "Return");
    await waitFor(
      async () => (await backupStatus(app)).startsWith("已恢复到"),
      { timeout: 20000, what: "已恢复到" },
    );
    screenshot("restored-panel.png", win);
    assert.deepEqual(titles(profile.db), ["乙", "甲"]);
    assert.equal(await title(), "甲", "the restored 甲 open");
    assert.ok(!app.visibleWindows().includes(preview), "the preview closed");
    // The notes as they were, typed title and all, are the newest backup.
    assert.deepEqual(titles(newestBackup(profile)), ["乙", "jia2"]);
    assert.equal(
      await app.run(() => document.querySelectorAll(".backup-list li").length),
      backupsOf(profile).length,
    );
    // Nothing of the note as it was is saved into the restored notes.
    await sleep(3000);
    assert.deepEqual(titles(profile.db), ["乙", "甲"]);
  } finally {
    await app.stop();
  }
}

export const tests = [
  [
    "a backup at start when the newest is a day old: the notes and their pictures, the older copy kept",
    async () => {
      const profile = makeProfile("backups");
      let app = await launchApp(profile);
      let picture;
      try {
        picture = ok(
          await app.command("save_pasted_image", { bytes: [137, 80, 78, 71] }),
        );
        await seedNotes(app, [
          { title: "一", content: "<p>first</p>" },
          {
            title: "图",
            content: `<p>x</p><img src="frostpad-image://${picture}" alt="" class="editor-image" data-image-name="${picture}">`,
          },
        ]);
      } finally {
        await app.stop();
      }
      // The first start backed up the empty store; make that copy two days old.
      const folder = path.join(profile.dataFolder, "backups");
      const [first] = backupsOf(profile);
      assert.ok(first, "a backup at the first start");
      const old = backupName(Date.now() - 2 * 86400 * 1000);
      fs.renameSync(path.join(folder, first), path.join(folder, old));

      app = await launchApp(profile);
      try {
        await waitFor(() => backupsOf(profile).length === 2, {
          what: "a new backup beside the old one",
        });
        const taken = backupsOf(profile).find((n) => n !== old);
        const copy = path.join(folder, taken);
        const rows = (db) =>
          sqliteRows(db, "SELECT id, title, content FROM notes ORDER BY id");
        assert.deepEqual(rows(copy), rows(profile.db));
        assert.equal(rows(copy).length, 2);
        assert.deepEqual(
          sqliteRows(copy, "PRAGMA integrity_check").map(
            (r) => r.integrity_check,
          ),
          ["ok"],
        );
        // Its picture, the same file as the data folder's.
        const kept = fs.statSync(path.join(folder, "images", picture));
        const original = fs.statSync(
          path.join(profile.dataFolder, "images", picture),
        );
        assert.equal(kept.ino, original.ino);
        // Nothing unfinished beside them.
        assert.deepEqual(
          fs.readdirSync(folder).filter((n) => !BACKUP_NAME.test(n)),
          ["images"],
        );
      } finally {
        await app.stop();
      }

      // A start within the day takes none.
      app = await launchApp(profile);
      try {
        await sleep(1500);
        assert.equal(backupsOf(profile).length, 2);
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a backup killed half-way leaves the notes and the older backups as they were; the next start makes a good one",
    async () => {
      const profile = makeProfile("backup-killed");
      writeStore(profile, 20000);
      const folder = path.join(profile.dataFolder, "backups");
      fs.mkdirSync(folder);
      const old = path.join(folder, backupName(Date.now() - 2 * 86400 * 1000));
      fs.copyFileSync(profile.db, old);
      const before = { store: digest(profile.db), old: digest(old) };

      let app = await launchApp(profile, { waitForPage: false });
      try {
        await waitFor(
          () => fs.readdirSync(folder).some((n) => n.endsWith(".part")),
          { interval: 5, what: "a backup under way" },
        );
      } finally {
        await app.stop("SIGKILL");
      }
      assert.equal(digest(old), before.old, "the older backup untouched");
      assert.equal(
        sqliteRows(profile.db, "SELECT count(*) AS n FROM notes")[0].n,
        20000,
      );
      assert.equal(
        digest(profile.db),
        before.store,
        "the notes file untouched",
      );
      assert.equal(backupsOf(profile).length, 1, "no unfinished copy named");

      app = await launchApp(profile);
      try {
        await waitFor(() => backupsOf(profile).length === 2, {
          timeout: 30000,
          what: "a good backup at the next start",
        });
        const taken = path.join(
          folder,
          backupsOf(profile).find((n) => n !== path.basename(old)),
        );
        assert.deepEqual(
          sqliteRows(taken, "PRAGMA integrity_check").map(
            (r) => r.integrity_check,
          ),
          ["ok"],
        );
        assert.equal(
          sqliteRows(taken, "SELECT count(*) AS n FROM notes")[0].n,
          20000,
        );
        await waitFor(
          () => !fs.readdirSync(folder).some((n) => n.endsWith(".part")),
          { what: "the unfinished copy cleared" },
        );
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a restore through the settings panel with real clicks: the backup's notes back, the notes before kept as a backup, the open note and the preview following",
    () => restoreThroughPanel("restore"),
  ],
  [
    "a restore through the settings panel, both cores busy",
    () => withBusyCores(() => restoreThroughPanel("restore-busy")),
  ],
  [
    "a damaged notes file at start: Return in the box restores the newest backup, the damaged file kept aside as it was",
    async () => {
      const profile = makeProfile("restore-at-start");
      writeStore(profile, 3);
      // A start backs the notes up (there is no backup yet), then ends.
      let run = spawnPlainApp(profile);
      try {
        await waitFor(() => backupsOf(profile).length === 1, {
          timeout: 20000,
          what: "the first backup",
        });
      } finally {
        run.child.kill("SIGTERM");
        await run.exited;
      }
      const damaged = Buffer.from(
        "this is not a database, it only has the name of one".repeat(100),
      );
      fs.writeFileSync(profile.db, damaged);

      run = spawnPlainApp(profile);
      try {
        const box = await waitFor(
          () => visibleWindowsOf(run.child.pid, "^Frostpad 无法启动$")[0],
          { timeout: 15000, what: "the box offering the backup" },
        );
        screenshot("restore-offer-box.png", box);
        xdotool(["windowactivate", "--sync", box]);
        xdotool(["key", "--clearmodifiers", "Return"]);
        await waitFor(
          () => visibleWindowsOf(run.child.pid, "^Frostpad$").length >= 1,
          { timeout: 20000, what: "the main window" },
        );
        assert.equal(run.child.exitCode, null, "running");
        assert.deepEqual(titles(profile.db), ["笔记 0", "笔记 1", "笔记 2"]);
        const aside = fs
          .readdirSync(profile.dataFolder)
          .filter((n) => /^frostpad\.db\.damaged-\d{8}T\d{6}Z$/.test(n));
        assert.equal(
          aside.length,
          1,
          fs.readdirSync(profile.dataFolder).join(),
        );
        assert.deepEqual(
          fs.readFileSync(path.join(profile.dataFolder, aside[0])),
          damaged,
        );
        // The main window tells where the damaged file went, in a box over it.
        const windows = () => visibleWindowsOf(run.child.pid, "^Frostpad$");
        await waitFor(() => windows().length === 2, {
          timeout: 10000,
          what: "the notice over the main window",
        });
        const [notice, main] = windows().sort(
          (a, b) => windowGeometry(a).width - windowGeometry(b).width,
        );
        const stacking = execFileSync(
          "xprop",
          ["-root", "_NET_CLIENT_LIST_STACKING"],
          { encoding: "utf8" },
        )
          .match(/0x[0-9a-f]+/g)
          .map((id) => String(parseInt(id, 16)));
        assert.ok(
          stacking.indexOf(notice) > stacking.indexOf(main),
          `the notice above the main window: ${stacking.join(" ")}`,
        );
        await sleep(500);
        screenshot("restored-at-start.png");
        xdotool(["windowactivate", "--sync", notice]);
        xdotool(["key", "--clearmodifiers", "Return"]);
        await waitFor(() => windows().length === 1, {
          what: "the notice to close",
        });
      } finally {
        run.child.kill("SIGTERM");
        await run.exited;
      }
    },
  ],
  [
    "导出全部笔记… with real keys and clicks: every note a Markdown file, its picture, links and references read back",
    async () => {
      const profile = makeProfile("export");
      let picture;
      const { app, win } = await openMainPage(profile, {
        beforeLoad: async (page, window) => {
          xdotool(["windowsize", window, "1100", "740"]);
          picture = ok(
            await page.command("save_pasted_image", {
              bytes: [137, 80, 78, 71],
            }),
          );
          await seedNotes(page, [
            { title: "计划", content: "<p>周一 *开会*</p>" },
            {
              title: "",
              content:
                `<p><a href="https://example.com/a?b=1" data-link-kind="web" class="editor-link">网页</a> ` +
                `<a href="frostpad-note://1" data-link-kind="note" class="editor-link">计划</a></p>` +
                `<img src="frostpad-image://${picture}" alt="" class="editor-image" data-image-name="${picture}">`,
            },
          ]);
          await page.browser.refresh();
          await waitFor(() => page.run(() => innerWidth === 1100), {
            what: "a wide page",
          });
        },
      });
      try {
        const parent = await exportThroughChooser(app, win, profile, "导出");
        await waitFor(
          async () => (await exportStatus(app)).startsWith("已导出 2 条笔记"),
          { timeout: 20000, what: "已导出 2 条笔记" },
        );
        const [folder] = fs.readdirSync(parent);
        assert.match(folder, /^Frostpad 导出 \d{4}-\d{2}-\d{2} \d{6}$/);
        const out = path.join(parent, folder);
        assert.deepEqual(fs.readdirSync(out).sort(), [
          "images",
          "笔记2.md",
          "计划.md",
        ]);
        assert.deepEqual(
          fs.readFileSync(path.join(out, "images", picture)),
          Buffer.from([137, 80, 78, 71]),
        );
        const markdown = new MarkdownIt();
        const body = (file) =>
          markdown.render(
            fs
              .readFileSync(path.join(out, file), "utf8")
              .replace(/^---\n[\s\S]*?\n---\n/, ""),
          );
        assert.equal(body("计划.md"), "<p>周一 *开会*</p>\n");
        assert.equal(
          body("笔记2.md"),
          '<p><a href="https://example.com/a?b=1">网页</a> ' +
            `<a href="${encodeURIComponent("计划.md")}">计划</a></p>\n` +
            `<p><img src="images/${picture}" alt=""></p>\n`,
        );
        assert.match(
          fs.readFileSync(path.join(out, "计划.md"), "utf8"),
          /^---\ntitle: "计划"\ncreated: \S+\nupdated: \S+\n---\n/,
        );
      } finally {
        await app.stop();
      }
    },
  ],
];
