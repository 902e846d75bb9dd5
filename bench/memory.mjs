// Memory, as PSS of the process and all its descendants (UI, web and network processes),
// beside MiniBrowser (WebKitGTK's own sample browser) on a trivial page in the same run.
//
// 1. At rest: the plain build with 0, 1,000 and 10,000 notes, MiniBrowser interleaved
//    with them, each once the tree's memory has settled and then after 5 s idle.
// 2. After work ends (automation build, two notes, one referring to the other): at rest;
//    the reference preview window open, then closed again; an 8 MB picture pasted from
//    the X clipboard with Ctrl+V and shown; then the other note opened, so the picture is
//    no longer shown, and again 40 s later. What grows for the work should be gone once it
//    ends.
//
//   tools/e2e.sh bench/memory.mjs [--runs N] [--notes N] [--megabytes N] [--no-work]
//                                 [--compare DIR]
// --compare DIR also measures DIR/frostpad (another plain build, say of the previous
// commit) at rest in the same interleaved runs.
import fs from "node:fs";
import path from "node:path";
import {
  clipboardTargets,
  launchApp,
  makeProfile,
  offerPicture,
  ok,
  seedNotes,
  sleep,
  spawnPlainApp,
  stopDriver,
  waitFor,
  withTimeout,
  xdotool,
} from "../tests/e2e/harness.mjs";
import {
  argValue,
  describe,
  descendants,
  idlePss,
  makeFilledDatabase,
  noisyPng,
  startMiniBrowserOnTrivialPage,
  stopAndSettle,
  summary,
  useDatabase,
  visibleWindow,
  waitForSettledMemory,
  waitForTreeGone,
} from "./common.mjs";

const RUNS = argValue("--runs", 2);
const NOTES = argValue("--notes", 10000);
const MEGABYTES = argValue("--megabytes", 8);
const IDLE_MS = 5000;
// How long after a picture leaves the screen memory is read a second time.
const LATER_MS = 40000;
const EDITOR = ".rich-editor-prosemirror";
const compareAt = process.argv.indexOf("--compare");
const COMPARE =
  compareAt > 0 ? path.resolve(process.argv[compareAt + 1], "frostpad") : null;

async function stopProcess(child, exited) {
  const tree = descendants(child.pid);
  child.kill("SIGTERM");
  await withTimeout(exited, 10000, "exit").catch(() => child.kill("SIGKILL"));
  await waitForTreeGone(tree).catch((e) =>
    console.warn(`warning: ${e.message}`),
  );
}

// Private memory (clean and dirty) of a process and its descendants, in MB: unlike PSS,
// it does not move with what other programs on the machine share with them.
function treePrivateMb(pid) {
  let kb = 0;
  for (const p of [pid, ...descendants(pid)]) {
    try {
      const text = fs.readFileSync(`/proc/${p}/smaps_rollup`, "utf8");
      for (const m of text.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+) kB/gm)) {
        kb += Number(m[1]);
      }
    } catch {
      // The process ended meanwhile.
    }
  }
  return kb / 1024;
}

async function settledPss(pid) {
  await waitForSettledMemory(pid);
  const sample = await idlePss(pid, IDLE_MS);
  return { ...sample, privateMb: treePrivateMb(pid) };
}

async function miniBrowserMemory() {
  const { child, exited } =
    await startMiniBrowserOnTrivialPage("memory-minibrowser");
  try {
    return await settledPss(child.pid);
  } finally {
    await stopProcess(child, exited);
  }
}

async function frostpadMemory(template, binary) {
  const profile = makeProfile("memory-rest");
  if (template) useDatabase(profile, template);
  const run = spawnPlainApp(profile, binary ? { binary } : {});
  try {
    await visibleWindow(run.child.pid, "^Frostpad$");
    return await settledPss(run.child.pid);
  } finally {
    await stopProcess(run.child, run.exited);
  }
}

const byName = (sample) =>
  Object.entries(sample.byName)
    .map(([name, mb]) => `${name} ${mb.toFixed(0)}`)
    .join(", ");

// ---------------------------------------------------------------------------
// Work that should leave nothing behind

async function openNote(app, title) {
  await app.run(
    (t) =>
      [...document.querySelectorAll(".note-card")]
        .find((c) => c.querySelector("h2")?.textContent === t)
        .click(),
    title,
  );
  await waitFor(
    async () =>
      (await app.run(() => document.querySelector(".title-input")?.value)) ===
      title,
    { what: `${title} open` },
  );
}

async function workMemory() {
  const png = noisyPng(MEGABYTES, "frostpad-memory-");
  const app = await launchApp(makeProfile("memory-work"));
  const rows = [];
  const measure = async (what) => {
    const sample = await settledPss(app.pid);
    rows.push([what, sample]);
    console.log(
      `  ${what}: ${sample.mb.toFixed(0)} MB, private ${sample.privateMb.toFixed(0)} MB (${byName(sample)})`,
    );
  };
  let stopOffer = () => {};
  try {
    const [beta] = await seedNotes(app, [
      { title: "Beta", content: "<p>Beta body</p>" },
    ]);
    await seedNotes(app, [
      {
        title: "Alpha",
        content: `<p>see <a href="frostpad-note://${beta.id}" data-link-kind="note">Beta</a></p>`,
      },
    ]);
    const win = await app.mainWindow({ visibleOnly: true });
    xdotool(["windowsize", win, "1000", "700"]);
    xdotool(["windowmove", win, "0", "0"]);
    await app.browser.refresh();
    await waitFor(
      () => app.run(() => document.querySelectorAll(".note-card").length === 2),
      { what: "the two cards" },
    );
    await openNote(app, "Alpha");
    await measure("at rest, two notes");

    const link = await app.browser.$(`${EDITOR} a[data-link-kind="note"]`);
    await link.click();
    const preview = await waitFor(() => app.visibleWindows("^笔记")[0], {
      what: "the preview window",
    });
    await measure("reference preview open");
    xdotool(["windowactivate", "--sync", preview]);
    xdotool(["key", "Escape"]);
    await waitFor(() => app.visibleWindows("^笔记").length === 0, {
      what: "the preview closed",
    });
    await measure("preview closed again");

    xdotool(["windowactivate", "--sync", win]);
    await (await app.browser.$(EDITOR)).click();
    xdotool(["key", "ctrl+End"]);
    stopOffer = offerPicture(png);
    await waitFor(() => clipboardTargets().includes("image/png"), {
      what: "the picture on the clipboard",
    });
    xdotool(["key", "--clearmodifiers", "ctrl+v"]);
    await waitFor(
      () =>
        app.run(
          (s) => document.querySelector(`${s} img.editor-image`)?.complete,
          EDITOR,
        ),
      { timeout: 60000, what: "the pasted picture shown" },
    );
    stopOffer();
    // Saved before it is measured: the save's copy of the body is part of the work.
    await waitFor(
      () =>
        app.run(
          () => document.querySelector(".save-pill")?.textContent === "已保存",
        ),
      { timeout: 30000, what: "the note saved" },
    );
    await measure(`${MEGABYTES} MB picture pasted and shown`);
    await openNote(app, "Beta");
    await measure("the other note open (the picture no longer shown)");
    // The engine gives most of it back at its own pace (its heap, the clipboard's file).
    await sleep(LATER_MS);
    await measure(`the same, ${LATER_MS / 1000} s later`);
    ok(await app.command("list_notes", {}));
    return rows;
  } finally {
    stopOffer();
    await stopAndSettle(app);
  }
}

// ---------------------------------------------------------------------------

try {
  console.log(`memory: preparing databases of 1000 and ${NOTES} notes ...`);
  const templates = {
    0: null,
    1000: await makeFilledDatabase(1000),
    [NOTES]: await makeFilledDatabase(NOTES),
  };
  const builds = [["Frostpad", null]];
  if (COMPARE) builds.push([`${COMPARE}`, COMPARE]);
  const rest = { mini: [] };
  const rows = [];
  for (const [label, binary] of builds) {
    for (const n of Object.keys(templates)) {
      rows.push({ label, binary, n, samples: [] });
    }
  }
  for (let i = 1; i <= RUNS; i++) {
    rest.mini.push(await miniBrowserMemory());
    for (const row of rows) {
      row.samples.push(await frostpadMemory(templates[row.n], row.binary));
    }
    console.log(
      `  run ${i}/${RUNS}: MiniBrowser ${rest.mini.at(-1).mb.toFixed(0)} MB, ` +
        rows
          .map(
            (r) =>
              `${r.binary ? "compared " : ""}${r.n} notes ${r.samples.at(-1).mb.toFixed(0)} MB`,
          )
          .join(", "),
    );
  }
  const mb = (samples) => samples.map((s) => s.mb);
  const mini = summary(mb(rest.mini)).median;
  console.log(
    `\nmemory at rest, PSS of the process tree after ${IDLE_MS / 1000} s idle (plain build):`,
  );
  console.log(
    `  MiniBrowser, trivial page: ${describe(mb(rest.mini), "MB", 0)}; ${byName(rest.mini[0])}`,
  );
  const privateMb = (samples) => samples.map((s) => s.privateMb);
  console.log(`    private memory: ${describe(privateMb(rest.mini), "MB", 0)}`);
  for (const { label, n, samples } of rows) {
    const ratio = summary(mb(samples)).median / mini;
    const aim = n === "0" ? "0.9" : n === String(NOTES) ? "1.2" : null;
    console.log(
      `  ${label}, ${n} notes: ${describe(mb(samples), "MB", 0)} = ${ratio.toFixed(2)}× MiniBrowser` +
        `${aim ? ` (aim ≤ ${aim}×)` : ""}; ${byName(samples[0])}`,
    );
    console.log(`    private memory: ${describe(privateMb(samples), "MB", 0)}`);
  }

  if (!process.argv.includes("--no-work")) {
    console.log(
      "\nmemory after work ends (automation build, one run, PSS after 5 s idle):",
    );
    const steps = await workMemory();
    const base = steps[0][1].mb;
    for (const [what, sample] of steps.slice(1)) {
      const delta = sample.mb - base;
      console.log(
        `  ${what}: ${delta >= 0 ? "+" : ""}${delta.toFixed(0)} MB over at rest`,
      );
    }
  }
} finally {
  stopDriver();
}
