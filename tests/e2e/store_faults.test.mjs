// The notes file misbehaving under the running program, typed into as a person would:
// the data folder removed (a clean-up script), then replaced by an older copy (a sync
// tool restoring it). Nothing typed is lost, and no save that cannot be reached reads
// "已保存".
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  focusField,
  holdLock,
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

async function quitWhileLockedThenStartAgain() {
  const profile = makeProfile("quit-locked");
  let app = await launchApp(profile);
  let holder = null;
  try {
    await app.mainWindow({ visibleOnly: true });
    await seedNotes(app, [{ title: "锁住", content: "<p>start</p>" }]);
    await app.run(() => location.reload());
    await waitFor(() => app.run(() => !!document.querySelector(".note-card")), {
      what: "the note list",
    });
    await focusField(app, EDITOR);
    xdotool(["key", "ctrl+End"]);
    holder = await holdLock(profile.db);
    await typeWord(app, "typedwhilelocked");
    await waitFor(async () => (await pill(app)) === "保存失败", {
      timeout: 15000,
      what: "保存失败 while the file is locked",
    });
    assert.equal(
      await banner(app),
      "自动保存失败：笔记文件正被其他程序使用，稍后会自动重试。",
    );
    // Logging out: no asking, the working copy goes to a recovery file.
    process.kill(app.pid, "SIGTERM");
    await waitFor(() => !app.alive(), { timeout: 10000, what: "the exit" });
    await app.stop();
    const recovery = path.join(profile.dataFolder, `frostpad-recovery-1.json`);
    assert.ok(fs.existsSync(recovery), "a recovery file in the data folder");
    assert.match(fs.readFileSync(recovery, "utf8"), /typedwhilelocked/);
    holder.kill("SIGKILL");
    holder = null;

    // The next start puts it back into its note and says so in a box.
    app = await launchApp(profile);
    const rows = await waitFor(
      () => {
        const found = sqliteRows(profile.db, "SELECT content FROM notes");
        return found[0]?.content.includes("typedwhilelocked") ? found : null;
      },
      { what: "the text back in its note" },
    );
    assert.equal(rows.length, 1);
    assert.ok(
      !fs.existsSync(recovery),
      "the recovery file is gone once restored",
    );
    await waitFor(
      () =>
        xdotool([
          "search",
          "--all",
          "--onlyvisible",
          "--pid",
          String(app.pid),
          "--name",
          "^Frostpad$",
        ]).length >= 2,
      { what: "the box that says so, beside the notes window" },
    );
  } finally {
    holder?.kill("SIGKILL");
    await app.stop();
  }
}

// A key every 1.5 s for 12 s (never 2 s of quiet; without the 5 s ceiling nothing is
// saved), then SIGKILL half a second after the last: what the store holds must reach
// every key sent more than 5 s before the kill (with half a second for a save to land).
async function killAfterSteadyTyping() {
  const profile = makeProfile("steady-typing");
  const app = await launchApp(profile);
  try {
    await app.mainWindow({ visibleOnly: true });
    await seedNotes(app, [{ title: "稳定", content: "<p>x</p>" }]);
    await app.run(() => location.reload());
    await waitFor(() => app.run(() => !!document.querySelector(".note-card")), {
      what: "the note list",
    });
    await focusField(app, EDITOR);
    xdotool(["key", "ctrl+End"]);
    const letters = "abcdefghi";
    const sent = [];
    const start = Date.now();
    for (let i = 0; i < letters.length; i++) {
      await sleep(Math.max(0, start + i * 1500 - Date.now()));
      sent.push(Date.now());
      xdotool(["key", letters[i]]);
    }
    await sleep(500);
    const killedAt = Date.now();
    process.kill(app.pid, "SIGKILL");
    await waitFor(() => !app.alive(), { what: "the kill" });
    const stored = sqliteRows(profile.db, "SELECT content FROM notes")[0]
      .content;
    const typed = /<p>x([a-q]*)<\/p>/.exec(stored)?.[1] ?? "";
    const due = sent.filter((at) => at <= killedAt - 5500).length;
    assert.ok(
      typed.length >= due,
      `stored "${typed}", but the first ${due} keys were sent more than 5.5 s before the kill`,
    );
    assert.equal(typed, letters.slice(0, typed.length), "stored as typed");
  } finally {
    await app.stop();
  }
}

// The data folder on a small disk of its own (a tmpfs the test mounts), filled up while
// the user types: the banner says the disk is full, and once space is back the note is
// saved with no key pressed.
async function diskFullThenSpaceBack() {
  const profile = makeProfile("disk-full");
  fs.mkdirSync(profile.dataFolder, { recursive: true });
  execFileSync("mount", [
    "-t",
    "tmpfs",
    "-o",
    "size=4m",
    "tmpfs",
    profile.dataFolder,
  ]);
  let app = null;
  try {
    app = await launchApp(profile);
    await app.mainWindow({ visibleOnly: true });
    await seedNotes(app, [{ title: "满", content: "<p>start</p>" }]);
    await app.run(() => location.reload());
    await waitFor(() => app.run(() => !!document.querySelector(".note-card")), {
      what: "the note list",
    });
    await focusField(app, EDITOR);
    xdotool(["key", "ctrl+End"]);

    const filler = path.join(profile.dataFolder, "filler");
    try {
      execFileSync("dd", ["if=/dev/zero", `of=${filler}`, "bs=4k"], {
        stdio: "ignore",
      });
    } catch {
      // dd ends with "No space left on device": the disk is full.
    }
    await typeWord(app, "typedondiskfull");
    await waitFor(async () => (await pill(app)) === "保存失败", {
      timeout: 15000,
      what: "保存失败 on a full disk",
    });
    assert.equal(
      await banner(app),
      "自动保存失败：磁盘已满，腾出空间后会自动保存。",
    );

    fs.rmSync(filler);
    await waitFor(async () => (await pill(app)) === "已保存", {
      timeout: 40000,
      what: "已保存 once space is back, with no key pressed",
    });
    assert.equal(await banner(app), null, "the banner goes once a save lands");
    const rows = sqliteRows(profile.db, "SELECT content FROM notes");
    assert.match(rows[0].content, /typedondiskfull/);
  } finally {
    await app?.stop();
    execFileSync("umount", ["-l", profile.dataFolder]);
  }
}

export const tests = [
  [
    "a disk that fills while typing: the banner says so, and the note is saved once space is back",
    diskFullThenSpaceBack,
  ],
  [
    "a crash after 12 s of steady typing with 1.5 s pauses loses at most the last 5 s",
    killAfterSteadyTyping,
  ],
  [
    "a crash after 12 s of steady typing, with both cores busy",
    () => withBusyCores(killAfterSteadyTyping),
  ],
  [
    "quitting while another program holds the file keeps the text for the next start",
    quitWhileLockedThenStartAgain,
  ],
  [
    "the data folder removed, then replaced by an older copy, while typing",
    removedThenReplaced,
  ],
  [
    "the data folder removed, then replaced, while typing, with both cores busy",
    () => withBusyCores(removedThenReplaced),
  ],
];
