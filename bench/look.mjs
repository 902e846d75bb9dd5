// What the frosted look costs: CPU (share of one core, all of the app's processes, from
// /proc/<pid>/stat tick deltas) while the window is shown, focused and left alone; while
// the glows drift (the pointer in use over the window); minimized; and behind another
// window. Then PSS at rest (all processes), beside MiniBrowser on a trivial page in the
// same run. The plain build, on the e2e display with its compositing manager (xcompmgr).
// The surface is the one the app chooses here: opaque where GL renders in software;
// --translucent asks for the translucent, composited one (FROSTPAD_TRANSLUCENT=1).
// Then the drift alone, this page beside the earlier one in the same run: the automation
// build, rounds of each in turn (--rounds, 3 by default), the earlier page brought back
// through WebDriver (the orbs' places set on the document element, as it used to be).
// At a user's screen size: FROSTPAD_SCREEN=1920x1080x24 before tools/e2e.sh, and
// GDK_SCALE=2 with FROSTPAD_SCREEN=3840x2160x24.
//
//   tools/e2e.sh bench/look.mjs [--seconds N] [--rounds N] [--translucent]
import { spawn } from "node:child_process";
import {
  makeProfile,
  openMainPage,
  sleep,
  spawnPlainApp,
  stopDriver,
  withTimeout,
  xdotool,
} from "../tests/e2e/harness.mjs";
import {
  argValue,
  describe,
  descendants,
  idlePss,
  startMiniBrowserOnTrivialPage,
  stopAndSettle,
  visibleWindow,
  waitForSettledMemory,
  waitForTreeGone,
} from "./common.mjs";

const SECONDS = argValue("--seconds", 10);
const ROUNDS = argValue("--rounds", 3);
const TRANSLUCENT = process.argv.includes("--translucent");
// The page stops the drift this long after the last use (ui/main/windowActivity.ts).
const DRIFT_AFTER_USE_MS = 20000;

const mb = (x) => `${x.toFixed(1)} MB`;
const pct = (x) => `${(x * 100).toFixed(2)} % of a core`;
const shares = (byName) =>
  Object.entries(byName)
    .sort((a, b) => b[1] - a[1])
    .map(([name, v]) => `${name} ${v.toFixed(1)}`)
    .join(", ");

async function stopProcess(child, exited) {
  const tree = descendants(child.pid);
  child.kill("SIGTERM");
  await withTimeout(exited, 10000, "exit").catch(() => child.kill("SIGKILL"));
  await waitForTreeGone(tree).catch((e) =>
    console.warn(`warning: ${e.message}`),
  );
}

/** CPU over `ms` while `during` (if any) keeps running. */
async function cpuOver(pid, ms, during = null) {
  let busy = true;
  const work = during
    ? (async () => {
        while (busy) await during();
      })()
    : null;
  const { cpu } = await idlePss(pid, ms);
  busy = false;
  await work;
  return cpu;
}

async function frostpad() {
  const profile = makeProfile("look-bench");
  const run = spawnPlainApp(profile, {
    env: TRANSLUCENT ? { FROSTPAD_TRANSLUCENT: "1" } : {},
  });
  try {
    const win = await visibleWindow(run.child.pid, "^Frostpad$");
    xdotool(["windowmove", win, "100", "40"]);
    xdotool(["windowactivate", "--sync", win]);
    await waitForSettledMemory(run.child.pid);
    const pid = run.child.pid;
    const figures = {};

    // The pointer wanders over the title bar's empty middle now and then, as a hand on
    // the mouse does: the glows drift, nothing else repaints.
    let step = 0;
    const wander = async () => {
      step++;
      xdotool([
        "mousemove",
        "--window",
        win,
        String(200 + (step % 2) * 40),
        "22",
      ]);
      await sleep(2000);
    };
    figures.drifting = await cpuOver(pid, SECONDS * 1000, wander);

    // Left alone: the drift ends DRIFT_AFTER_USE_MS after the last use.
    await sleep(DRIFT_AFTER_USE_MS + 1000);
    figures.idle = await cpuOver(pid, SECONDS * 1000);

    // Behind another window: focus goes to a helper window over it.
    const cover = spawn(
      "/usr/bin/python3",
      [
        "-c",
        "import gi; gi.require_version('Gtk','3.0'); from gi.repository import Gtk; w=Gtk.Window(); w.resize(300,200); w.show_all(); Gtk.main()",
      ],
      { stdio: "ignore" },
    );
    try {
      const coverWin = await visibleWindow(cover.pid);
      xdotool(["windowactivate", "--sync", coverWin]);
      xdotool(["mousemove", "--window", win, "300", "22"]);
      await sleep(1000);
      figures.background = await cpuOver(pid, SECONDS * 1000, async () => {
        xdotool([
          "mousemove",
          "--window",
          win,
          String(250 + (step++ % 2) * 40),
          "22",
        ]);
        await sleep(2000);
      });
    } finally {
      cover.kill("SIGTERM");
    }

    xdotool(["windowminimize", "--sync", win]);
    await sleep(1000);
    figures.minimized = await cpuOver(pid, SECONDS * 1000);

    xdotool(["windowactivate", "--sync", win]);
    xdotool(["mousemove", "1270", "790"]);
    await sleep(DRIFT_AFTER_USE_MS + 1000);
    figures.rest = await idlePss(pid, 5000);
    return figures;
  } finally {
    await stopProcess(run.child, run.exited);
  }
}

async function miniBrowser() {
  const { child, exited } =
    await startMiniBrowserOnTrivialPage("look-minibrowser");
  try {
    await waitForSettledMemory(child.pid);
    await sleep(5000);
    return await idlePss(child.pid, 5000);
  } finally {
    await stopProcess(child, exited);
  }
}

/**
 * The page as it was before the orbs carried their own places: each place the page sets on
 * an orb goes to the document element instead, where every element inherits it, and the
 * orbs read it from there.
 */
function earlierDrift() {
  const style = document.createElement("style");
  style.textContent =
    ".orb-left { --drift: var(--drift-left, 0) !important; } .orb-right { --drift: var(--drift-right, 0) !important; }";
  document.head.append(style);
  const set = CSSStyleDeclaration.prototype.setProperty;
  const root = document.documentElement;
  for (const side of ["left", "right"]) {
    const orb = document.querySelector(`.orb-${side}`);
    root.style.setProperty(
      `--drift-${side}`,
      orb.style.getPropertyValue("--drift"),
    );
    orb.style.setProperty = function (name, value, priority) {
      if (name === "--drift")
        set.call(root.style, `--drift-${side}`, value, priority);
      else set.call(this, name, value, priority);
    };
  }
}

/** The drift's CPU, this page and the earlier one in turn, ROUNDS times each. */
async function driftBesideEarlier() {
  const figures = { now: [], earlier: [] };
  // Taken in turn, the two share the machine's other load alike.
  for (let round = 0; round < ROUNDS; round++) {
    for (const page of ["now", "earlier"]) {
      const profile = makeProfile(`look-drift-${page}-${round}`);
      const { app, win } = await openMainPage(profile);
      try {
        xdotool(["windowmove", win, "100", "40"]);
        xdotool(["windowactivate", "--sync", win]);
        await waitForSettledMemory(app.pid);
        if (page === "earlier") await app.run(earlierDrift);
        let step = 0;
        const wander = async () => {
          xdotool([
            "mousemove",
            "--window",
            win,
            String(200 + (step++ % 2) * 40),
            "22",
          ]);
          await sleep(2000);
        };
        await wander();
        figures[page].push(await cpuOver(app.pid, SECONDS * 1000, wander));
      } finally {
        await stopAndSettle(app);
      }
    }
  }
  stopDriver();
  return figures;
}

const f = await frostpad();
const mini = await miniBrowser();
const drift = await driftBesideEarlier();
console.log(
  `Surface: ${TRANSLUCENT ? "translucent, asked for" : "as the app chooses on this machine"}`,
);
console.log(`CPU over ${SECONDS} s, all processes of the app:`);
console.log(`  shown, focused, glows drifting:    ${pct(f.drifting)}`);
console.log(`  shown, focused, left alone:        ${pct(f.idle)}`);
console.log(`  behind another window, pointer on: ${pct(f.background)}`);
console.log(`  minimized:                         ${pct(f.minimized)}`);
console.log(`PSS at rest (process and descendants):`);
console.log(
  `  Frostpad     ${mb(f.rest.mb)} (${shares(f.rest.byName)}), ${pct(f.rest.cpu)}`,
);
console.log(
  `  MiniBrowser  ${mb(mini.mb)} (${shares(mini.byName)}), ${pct(mini.cpu)}`,
);
console.log(`  difference   ${mb(f.rest.mb - mini.mb)}`);
const percents = (xs) => xs.map((x) => x * 100);
console.log(
  `Glows drifting, automation build, ${SECONDS} s rounds (% of a core), this page beside the earlier one:`,
);
console.log(
  `  orbs' places on the orbs:         ${describe(percents(drift.now), "%", 2)}`,
);
console.log(
  `  on the document element (earlier): ${describe(percents(drift.earlier), "%", 2)}`,
);
process.exit(0);
