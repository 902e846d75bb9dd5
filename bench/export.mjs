// An export of 10,000 notes through 导出全部笔记…: how long it takes, the files it writes,
// and the longest frame gap of the window meanwhile (the export runs a part at a time so
// that the window keeps painting).
//   tools/e2e.sh bench/export.mjs [--notes N]
import fs from "node:fs";
import path from "node:path";
import {
  launchApp,
  makeProfile,
  stopDriver,
  waitFor,
  xdotool,
} from "../tests/e2e/harness.mjs";
import {
  exportStatus,
  exportThroughChooser,
} from "../tests/e2e/settings_flow.mjs";
import { argValue, makeFilledDatabase, useDatabase } from "./common.mjs";

const NOTES = argValue("--notes", 10000);

const template = await makeFilledDatabase(NOTES);
const profile = makeProfile("bench-export");
useDatabase(profile, template);
const app = await launchApp(profile);
try {
  const win = await app.mainWindow({ visibleOnly: true });
  xdotool(["windowsize", win, "1100", "740"]);
  await waitFor(() => app.run(() => !!document.querySelector(".note-card")), {
    timeout: 60000,
    what: "the list",
  });
  await app.run(() => {
    const record = { maxGap: 0, last: performance.now() };
    window.__benchFrames = record;
    const tick = (t) => {
      record.maxGap = Math.max(record.maxGap, t - record.last);
      record.last = t;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const parent = await exportThroughChooser(app, win, profile, "export");
  const started = Date.now();
  await app.run(() => (window.__benchFrames.maxGap = 0));
  await waitFor(
    async () => (await exportStatus(app)).startsWith(`已导出 ${NOTES} 条笔记`),
    { timeout: 600000, interval: 100, what: "the export to end" },
  );
  const seconds = (Date.now() - started) / 1000;
  const maxGap = await app.run(() => window.__benchFrames.maxGap);
  const [folder] = fs.readdirSync(parent);
  const files = fs.readdirSync(path.join(parent, folder));
  const bytes = files
    .filter((f) => f.endsWith(".md"))
    .reduce(
      (sum, f) => sum + fs.statSync(path.join(parent, folder, f)).size,
      0,
    );
  console.log(`export of ${NOTES} notes`);
  console.log(`  time (chooser closed → 已导出): ${seconds.toFixed(1)} s`);
  console.log(`  longest frame gap meanwhile: ${maxGap.toFixed(0)} ms`);
  console.log(
    `  ${files.filter((f) => f.endsWith(".md")).length} Markdown files, ${(bytes / 1e6).toFixed(1)} MB`,
  );
} finally {
  await app.stop();
  stopDriver();
}
