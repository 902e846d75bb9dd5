// Start-up time and memory at rest, each beside MiniBrowser (WebKitGTK's own sample
// browser) on a trivial page, measured the same way, on the same display.
//
// Start-up: from exec (a launcher notes `date +%s%N`, then execs) to the main page's
// first list_notes answer, read as performance.timeOrigin + the "frostpad:first-list"
// mark's startTime, and to the first list painted (the "frostpad:list-painted" mark). This needs the automation build (WebDriver reads the mark).
// MiniBrowser: exec to its page's load end (the page beacons timeOrigin + loadEventEnd
// to a local HTTP server), and the wall time of `MiniBrowser --exit-after-load`.
// Memory: PSS of the process and all its descendants (web, network processes) once the
// tree has been quiet and then idle 5 s; the plain build for Frostpad.
//
//   tools/e2e.sh bench/startup.mjs [--runs N] [--memory-runs N] [--notes N]
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import {
  makeProfile,
  profileEnv,
  spawnPlainApp,
  stopDriver,
  waitFor,
  withTimeout,
} from "../tests/e2e/harness.mjs";
import {
  MINIBROWSER,
  argValue,
  describe,
  descendants,
  launchTimed,
  makeFilledDatabase,
  stopAndSettle,
  summary,
  idlePss,
  useDatabase,
  visibleWindow,
  waitForSettledMemory,
  waitForTreeGone,
} from "./common.mjs";

const RUNS = argValue("--runs", 5);
const MEMORY_RUNS = argValue("--memory-runs", 3);
const NOTES = argValue("--notes", 10000);
const IDLE_MS = 5000;

// ---------------------------------------------------------------------------
// The trivial page, served locally; it reports its own load end.

const beacons = new Map();
const server = http.createServer((request, response) => {
  const url = new URL(request.url, "http://localhost");
  if (url.pathname === "/loaded") {
    const at = Number(url.searchParams.get("at"));
    const byDate = Number(url.searchParams.get("byDate"));
    if (Math.abs(at - byDate) > 5) {
      console.warn(
        `warning: MiniBrowser's page clocks differ by ${(at - byDate).toFixed(1)} ms`,
      );
    }
    beacons.get(url.searchParams.get("run"))?.(at);
    response.end("ok");
    return;
  }
  response.setHeader("content-type", "text/html; charset=utf-8");
  response.end(`<!doctype html><html><head><title>Trivial</title></head>
<body><p>Hello.</p><script>
addEventListener("load", () => setTimeout(() => {
  const nav = performance.getEntriesByType("navigation")[0];
  const byDate = Date.now() - performance.now() + nav.loadEventEnd;
  fetch("/loaded?run=" + location.hash.slice(1) + "&at=" + (performance.timeOrigin + nav.loadEventEnd) + "&byDate=" + byDate);
}));
</script></body></html>`);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const pageUrl = `http://127.0.0.1:${server.address().port}/`;

let miniRuns = 0;

// Starts MiniBrowser through a launcher that notes its exec time; resolves once the
// page has reported its load end.
async function startMiniBrowser() {
  const profile = makeProfile("minibrowser");
  const run = String(++miniRuns);
  const execFile = path.join(profile.dir, "exec");
  const launcher = path.join(profile.dir, "launch.sh");
  fs.writeFileSync(
    launcher,
    `#!/bin/sh\ndate +%s%N > '${execFile}'\nexec '${MINIBROWSER}' '${pageUrl}#${run}'\n`,
    { mode: 0o755 },
  );
  const loaded = new Promise((resolve) => beacons.set(run, resolve));
  const child = spawn(launcher, [], {
    env: profileEnv(profile),
    stdio: "ignore",
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const loadEnd = await withTimeout(loaded, 30000, "MiniBrowser's page load");
  const execMs = Number(fs.readFileSync(execFile, "utf8").trim()) / 1e6;
  return { child, exited, startup: loadEnd - execMs };
}

async function stopProcess(child, exited) {
  const tree = descendants(child.pid);
  child.kill("SIGTERM");
  await withTimeout(exited, 10000, "exit").catch(() => child.kill("SIGKILL"));
  await waitForTreeGone(tree).catch((e) =>
    console.warn(`warning: ${e.message}`),
  );
}

async function miniBrowserStartup() {
  const { child, exited, startup } = await startMiniBrowser();
  await stopProcess(child, exited);
  return startup;
}

async function miniBrowserExitAfterLoad() {
  const profile = makeProfile("minibrowser-exit");
  const started = process.hrtime.bigint();
  const child = spawn(MINIBROWSER, ["--exit-after-load", `${pageUrl}#x`], {
    env: profileEnv(profile),
    stdio: "ignore",
  });
  const tree = new Set();
  const watch = setInterval(() => {
    for (const p of descendants(child.pid)) tree.add(p);
  }, 50);
  const code = await withTimeout(
    new Promise((resolve) => child.on("exit", resolve)),
    30000,
    "MiniBrowser --exit-after-load",
  );
  const wall = Number(process.hrtime.bigint() - started) / 1e6;
  clearInterval(watch);
  if (code !== 0) throw new Error(`MiniBrowser exited with ${code}`);
  await waitForTreeGone([...tree]).catch((e) =>
    console.warn(`warning: ${e.message}`),
  );
  return wall;
}

// ---------------------------------------------------------------------------
// Frostpad

async function frostpadStartup(template) {
  const profile = makeProfile(template ? "startup-notes" : "startup-empty");
  if (template) useDatabase(profile, template);
  const { app, execMs } = await launchTimed(profile);
  try {
    // The page marks its first list answer and, two frames after the first cards were
    // rendered, the first list painted (an empty database paints no cards).
    const marks = await waitFor(
      () =>
        app.run((wantPainted) => {
          const at = (name) => {
            const entry = performance.getEntriesByName(name)[0];
            return entry
              ? {
                  at: performance.timeOrigin + entry.startTime,
                  byDate: Date.now() - performance.now() + entry.startTime,
                }
              : null;
          };
          const answer = at("frostpad:first-list");
          const painted = at("frostpad:list-painted");
          return answer && (painted || !wantPainted)
            ? { answer, painted }
            : null;
        }, !!template),
      { timeout: 60000, interval: 100, what: "the first note list" },
    );
    const mark = marks.answer;
    if (Math.abs(mark.at - mark.byDate) > 5) {
      console.warn(
        `warning: the page's clocks differ by ${(mark.at - mark.byDate).toFixed(1)} ms`,
      );
    }
    return {
      answer: mark.at - execMs,
      painted: marks.painted ? marks.painted.at - execMs : null,
    };
  } finally {
    await stopAndSettle(app);
  }
}

async function frostpadMemory(template) {
  const profile = makeProfile(template ? "memory-notes" : "memory-empty");
  if (template) useDatabase(profile, template);
  const run = spawnPlainApp(profile);
  try {
    await visibleWindow(run.child.pid, "^Frostpad$");
    await waitForSettledMemory(run.child.pid);
    return await idlePss(run.child.pid, IDLE_MS);
  } finally {
    await stopProcess(run.child, run.exited);
  }
}

async function miniBrowserMemory() {
  const { child, exited } = await startMiniBrowser();
  try {
    await visibleWindow(child.pid);
    await waitForSettledMemory(child.pid);
    return await idlePss(child.pid, IDLE_MS);
  } finally {
    await stopProcess(child, exited);
  }
}

// ---------------------------------------------------------------------------

function breakdown(samples) {
  const names = {};
  for (const sample of samples) {
    for (const [name, mb] of Object.entries(sample.byName)) {
      (names[name] ??= []).push(mb);
    }
  }
  return Object.entries(names)
    .map(([name, mbs]) => `${name} ${summary(mbs).median.toFixed(0)}`)
    .join(", ");
}

const load = () =>
  os
    .loadavg()
    .map((x) => x.toFixed(2))
    .join(" ");

try {
  console.log(`startup: preparing a database of ${NOTES} notes ...`);
  const template = await makeFilledDatabase(NOTES);
  console.log(`  load average before: ${load()} (${os.cpus().length} cores)`);

  // Untimed: the first of each starts the session bus's services (accessibility,
  // portals) and fills the file cache.
  await frostpadStartup(null);
  await miniBrowserStartup();

  // Interleaved, so a burst of load elsewhere on the machine hits every kind alike.
  const times = { empty: [], notes: [], painted: [], mini: [], miniExit: [] };
  for (let i = 1; i <= RUNS; i++) {
    times.empty.push((await frostpadStartup(null)).answer);
    const withNotes = await frostpadStartup(template);
    times.notes.push(withNotes.answer);
    times.painted.push(withNotes.painted);
    times.mini.push(await miniBrowserStartup());
    times.miniExit.push(await miniBrowserExitAfterLoad());
    console.log(
      `  run ${i}/${RUNS}: empty ${times.empty.at(-1).toFixed(0)} ms, ` +
        `${NOTES} notes ${times.notes.at(-1).toFixed(0)} ms (painted ${times.painted.at(-1).toFixed(0)} ms), ` +
        `MiniBrowser ${times.mini.at(-1).toFixed(0)} ms ` +
        `(--exit-after-load ${times.miniExit.at(-1).toFixed(0)} ms)`,
    );
  }

  const memory = { empty: [], notes: [], mini: [] };
  for (let i = 1; i <= MEMORY_RUNS; i++) {
    memory.empty.push(await frostpadMemory(null));
    memory.notes.push(await frostpadMemory(template));
    memory.mini.push(await miniBrowserMemory());
    console.log(
      `  memory run ${i}/${MEMORY_RUNS}: empty ${memory.empty.at(-1).mb.toFixed(0)} MB, ` +
        `${NOTES} notes ${memory.notes.at(-1).mb.toFixed(0)} MB, ` +
        `MiniBrowser ${memory.mini.at(-1).mb.toFixed(0)} MB`,
    );
  }
  console.log(`  load average after: ${load()}`);

  const mini = summary(times.mini).median;
  const ratio = (samples) => (summary(samples).median / mini).toFixed(2);
  console.log(
    "\nstart-up, exec → first list_notes answer in the main page (automation build, fresh profile each run):",
  );
  console.log(`  Frostpad, empty database: ${describe(times.empty, "ms", 0)}`);
  console.log(`  Frostpad, ${NOTES} notes: ${describe(times.notes, "ms", 0)}`);
  console.log(
    `  Frostpad, ${NOTES} notes, exec → first list painted: ${describe(times.painted, "ms", 0)}`,
  );
  console.log(
    `  MiniBrowser, exec → trivial page's load end: ${describe(times.mini, "ms", 0)}`,
  );
  console.log(
    `  MiniBrowser --exit-after-load, process wall time: ${describe(times.miniExit, "ms", 0)}`,
  );
  console.log(
    `  ratio to MiniBrowser's load end (aim ≤ 1.2×): empty ${ratio(times.empty)}×, ${NOTES} notes ${ratio(times.notes)}×, ${NOTES} notes painted ${ratio(times.painted)}×`,
  );

  const mb = (samples) => samples.map((s) => s.mb);
  const cpu = (samples) =>
    `${(summary(samples.map((s) => s.cpu)).median * 100).toFixed(0)} % of a core`;
  const miniMb = summary(mb(memory.mini)).median;
  const memRatio = (samples) =>
    (summary(mb(samples)).median / miniMb).toFixed(2);
  console.log(
    `\nmemory at rest, PSS of the process and its descendants after ${IDLE_MS / 1000} s idle (CPU used in those ${IDLE_MS / 1000} s):`,
  );
  console.log(
    `  Frostpad (plain build), empty database: ${describe(mb(memory.empty), "MB", 0)}; ${breakdown(memory.empty)}; CPU ${cpu(memory.empty)}`,
  );
  console.log(
    `  Frostpad (plain build), ${NOTES} notes: ${describe(mb(memory.notes), "MB", 0)}; ${breakdown(memory.notes)}; CPU ${cpu(memory.notes)}`,
  );
  console.log(
    `  MiniBrowser, trivial page: ${describe(mb(memory.mini), "MB", 0)}; ${breakdown(memory.mini)}; CPU ${cpu(memory.mini)}`,
  );
  console.log(
    `  ratio to MiniBrowser (aim ≤ 1.0×): empty ${memRatio(memory.empty)}×, ${NOTES} notes ${memRatio(memory.notes)}×`,
  );
} finally {
  server.close();
  stopDriver();
}
