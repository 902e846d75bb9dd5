// The notes file misbehaving under the running program, typed into as a person would:
// the data folder removed (a clean-up script), then replaced by an older copy (a sync
// tool restoring it). Nothing typed is lost, and no save that cannot be reached reads
// "已保存".
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  focusField,
  launchApp,
  makeProfile,
  screenshot,
  seedNotes,
  sleep,
  sqliteRows,
  waitFor,
  withBusyCores,
  xdotool,
} from "./harness.mjs";

const EDITOR = ".rich-editor-prosemirror";

const pill = (app) =>
  app.run(() => document.querySelector(".save-pill")?.textContent ?? null);
const banner = (app) =>
  app.run(() => document.querySelector(".error-banner")?.textContent ?? null);

async function typeWord(app, word) {
  xdotool(["type", "--delay", "40", word]);
  await waitFor(
    () =>
      app.run(
        (s, w) => document.querySelector(s)?.textContent.includes(w) ?? false,
        EDITOR,
        word,
      ),
    { what: `${word} in the editor` },
  );
}

async function removedThenReplaced() {
  const profile = makeProfile("store-faults");
  const app = await launchApp(profile);
  try {
    const win = await app.mainWindow({ visibleOnly: true });
    await seedNotes(app, [{ title: "文件", content: "<p>start</p>" }]);
    await app.run(() => location.reload());
    await waitFor(() => app.run(() => !!document.querySelector(".note-card")), {
      what: "the note list",
    });
    await focusField(app, EDITOR);
    xdotool(["key", "ctrl+End"]);

    // Removed: the folder goes; the next save writes the whole store back and lands.
    fs.rmSync(profile.dataFolder, { recursive: true, force: true });
    await typeWord(app, "afterremoval");
    await waitFor(async () => (await pill(app)) === "已保存", {
      timeout: 15000,
      what: "已保存 after the folder went",
    });
    const back = sqliteRows(profile.db, "SELECT content FROM notes");
    assert.equal(back.length, 1);
    assert.match(back[0].content, /afterremoval/);

    // Replaced: an older copy of the folder comes back in its place.
    const older = path.join(profile.dir, "older");
    fs.mkdirSync(older);
    fs.copyFileSync(profile.db, path.join(older, "frostpad.db"));
    fs.rmSync(profile.dataFolder, { recursive: true, force: true });
    fs.renameSync(older, profile.dataFolder);
    const restored = fs.readFileSync(profile.db);
    await typeWord(app, "afterreplacement");
    await waitFor(async () => (await pill(app)) === "保存失败", {
      timeout: 15000,
      what: "保存失败 once the file was replaced",
    });
    const text = await banner(app);
    const copies = fs
      .readdirSync(profile.dataFolder)
      .filter((name) => /^frostpad\.db\.conflict-\d{8}T\d{6}Z$/.test(name));
    assert.equal(copies.length, 1, `one copy beside it: ${copies}`);
    assert.ok(text?.includes(copies[0]), `the banner names the copy: ${text}`);
    const inCopy = sqliteRows(
      path.join(profile.dataFolder, copies[0]),
      "SELECT content FROM notes",
    );
    assert.match(inCopy[0].content, /afterreplacement/);
    assert.deepEqual(
      fs.readFileSync(profile.db),
      restored,
      "the file that took the place is left alone",
    );
    await sleep(1500);
    assert.equal(await pill(app), "保存失败", "never 已保存 while unreachable");
    screenshot("store-replaced.png", win);
  } finally {
    await app.stop();
  }
}

export const tests = [
  [
    "the data folder removed, then replaced by an older copy, while typing",
    removedThenReplaced,
  ],
  [
    "the data folder removed, then replaced, while typing, with both cores busy",
    () => withBusyCores(removedThenReplaced),
  ],
];
