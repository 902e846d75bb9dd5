// Automatic backups on the real program: a verified copy of frostpad.db with the pictures
// its notes name, taken at start when the newest backup is a day old, next to the older ones.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  launchApp,
  makeProfile,
  ok,
  seedNotes,
  sleep,
  sqliteRows,
  waitFor,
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
];
