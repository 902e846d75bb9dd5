// Typing while another program holds the notes file's write lock (a second SQLite
// connection in BEGIN EXCLUSIVE, as a sync tool or a database browser would), beside the
// same typing with the file free.
//   tools/e2e.sh bench/locked_store.mjs [--seconds N]
//
// Keys are real X11 key presses (xdotool), one every 150 ms for --seconds (default 12),
// so the autosave fires and, while the lock is held, fails and retries meanwhile. Two
// figures per phase:
// - the longest frame gap: the longest time between two requestAnimationFrame callbacks
//   of the page while the keys went in;
// - key delay: from the moment xdotool sent a key (the bench's clock) to the page's
//   keydown for it (the page's clock, the same system clock): the longest of them shows
//   a window that held keys back.
import {
  launchApp,
  makeProfile,
  seedNotes,
  sleep,
  stopDriver,
  waitFor,
  xdotool,
  focusField,
  holdLock,
} from "../tests/e2e/harness.mjs";
import { argValue } from "./common.mjs";

const SECONDS = argValue("--seconds", 12);
const EDITOR = ".rich-editor-prosemirror";

async function typePhase(app) {
  await app.run(() => {
    const record = { maxGap: 0, last: performance.now(), keys: [], on: true };
    window.__benchRecord = record;
    const tick = (t) => {
      record.maxGap = Math.max(record.maxGap, t - record.last);
      record.last = t;
      if (record.on) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    window.addEventListener(
      "keydown",
      () => record.keys.push(Date.now()),
      true,
    );
  });
  const sent = [];
  const end = Date.now() + SECONDS * 1000;
  for (let i = 0; Date.now() < end; i++) {
    sent.push(Date.now());
    xdotool(["key", i % 10 === 9 ? "space" : "a"]);
    await sleep(150);
  }
  await sleep(1000);
  const record = await app.run(() => {
    window.__benchRecord.on = false;
    return window.__benchRecord;
  });
  const delays = record.keys.map((at, i) => at - sent[i]);
  const status = await app.run(
    () => document.querySelector(".save-pill")?.textContent ?? "",
  );
  return {
    maxGap: record.maxGap,
    maxDelay: Math.max(...delays),
    keysSeen: record.keys.length,
    keysSent: sent.length,
    status,
  };
}

function report(name, r) {
  console.log(
    `${name}: longest frame gap ${r.maxGap.toFixed(0)} ms, longest key delay ${r.maxDelay.toFixed(0)} ms ` +
      `(${r.keysSeen} of ${r.keysSent} keys seen; pill "${r.status}")`,
  );
}

const profile = makeProfile("locked-store");
const app = await launchApp(profile);
try {
  await app.mainWindow({ visibleOnly: true });
  await seedNotes(app, [{ title: "锁", content: "<p>start</p>" }]);
  await app.run(() => location.reload());
  await waitFor(
    () => app.run(() => document.querySelector(".note-card") !== null),
    {
      what: "the note list",
    },
  );
  await focusField(app, EDITOR);

  report("file free", await typePhase(app));
  const holder = await holdLock(profile.db);
  let locked;
  try {
    locked = await typePhase(app);
  } finally {
    holder.kill("SIGKILL");
  }
  report("file locked by another program", locked);
  // The lock is gone and nobody types: the retries alone must save the note.
  const landed = await waitFor(
    async () =>
      (await app.run(
        () => document.querySelector(".save-pill")?.textContent,
      )) === "已保存",
    { timeout: 40000, what: "已保存 after the lock went" },
  ).then(
    () => "yes",
    () => "no",
  );
  console.log(`saved on its own after the lock went, no key typed: ${landed}`);
} finally {
  await app.stop();
  stopDriver();
}
