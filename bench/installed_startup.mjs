// Start-up of the installed program (the Debian package that `make deb` built, unpacked into a
// throwaway root) beside the build tree's build/host/frostpad, which `make run` starts: from
// exec (a launcher notes `date +%s%N`, then execs) to the main window mapped, and to the page
// painted in it (the window's pixels no longer blank, polled with screenshots, so coarser).
// Both run the release build with a fresh private data folder each time, interleaved. Also
// how long the shown window stays blank: from mapped to painted. --built-only leaves the
// package out (no `make deb` needed), for comparing window set-ups of the build tree.
//
//   make deb && tools/e2e.sh bench/installed_startup.mjs [--runs N]
//   tools/e2e.sh bench/installed_startup.mjs --built-only [--runs N]
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  ROOT,
  WORK,
  imageDeviation,
  makeProfile,
  profileEnv,
  screenshot,
  waitFor,
  withTimeout,
  xdotool,
} from "../tests/e2e/harness.mjs";
import { argValue, describe, descendants, waitForTreeGone } from "./common.mjs";

const RUNS = argValue("--runs", 5);
const BUILT_ONLY = process.argv.includes("--built-only");
const version = execFileSync("dpkg-parsechangelog", ["-S", "Version"], {
  cwd: ROOT,
  encoding: "utf8",
}).trim();
const arch = execFileSync("dpkg-architecture", ["-qDEB_HOST_ARCH"], {
  encoding: "utf8",
}).trim();
const deb = path.join(ROOT, `build/deb/frostpad_${version}_${arch}.deb`);
const BUILT = path.join(ROOT, "build/host/frostpad");
for (const file of BUILT_ONLY ? [BUILT] : [deb, BUILT]) {
  if (!fs.existsSync(file)) {
    console.error(`${file} is missing: run 'make build' and 'make deb' first`);
    process.exit(1);
  }
}
const root = path.join(WORK, "installed-root");
if (!BUILT_ONLY) execFileSync("dpkg-deb", ["-x", deb, root]);
const INSTALLED = path.join(root, "usr/bin/frostpad");
const programs = BUILT_ONLY
  ? [["built", BUILT]]
  : [
      ["installed", INSTALLED],
      ["built", BUILT],
    ];

let runs = 0;

async function startup(program) {
  const profile = makeProfile("startup");
  const execFile = path.join(profile.dir, "exec");
  const launcher = path.join(profile.dir, "launch.sh");
  fs.writeFileSync(
    launcher,
    `#!/bin/sh\ndate +%s%N > '${execFile}'\nexec '${program}'\n`,
    { mode: 0o755 },
  );
  const child = spawn(launcher, [], {
    env: profileEnv(profile),
    stdio: "ignore",
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  try {
    const win = await waitFor(
      () =>
        xdotool([
          "search",
          "--onlyvisible",
          "--pid",
          String(child.pid),
          "--name",
          "^Frostpad$",
        ])[0],
      { timeout: 60000, interval: 10, what: "the main window" },
    );
    const mapped = Date.now();
    const shot = `startup-${++runs}.png`;
    await waitFor(() => imageDeviation(screenshot(shot, win)) > 0.05, {
      timeout: 60000,
      interval: 0,
      what: "the page painted",
    });
    const painted = Date.now();
    const execMs = Number(fs.readFileSync(execFile, "utf8").trim()) / 1e6;
    return {
      mapped: mapped - execMs,
      painted: painted - execMs,
      blank: painted - mapped,
    };
  } finally {
    const tree = descendants(child.pid);
    child.kill("SIGTERM");
    await withTimeout(exited, 10000, "exit").catch(() => child.kill("SIGKILL"));
    await waitForTreeGone(tree).catch((e) =>
      console.warn(`warning: ${e.message}`),
    );
  }
}

const labels = { installed: "installed package", built: "build/host/frostpad" };
// Untimed: the first start fills the file cache and starts the session bus's services.
for (const [, program] of programs) await startup(program);
const times = { installed: [], built: [] };
for (let i = 1; i <= RUNS; i++) {
  for (const [kind, program] of programs) {
    times[kind].push(await startup(program));
  }
  const last = programs.map(([kind]) => {
    const t = times[kind].at(-1);
    return `${labels[kind]} ${t.mapped.toFixed(0)} / ${t.painted.toFixed(0)} ms`;
  });
  console.log(`  run ${i}/${RUNS}: ${last.join(", ")} (mapped / painted)`);
}
const pick = (samples, key) => samples.map((s) => s[key]);
const figures = (heading, key) => {
  console.log(heading);
  for (const [kind] of programs) {
    console.log(
      `  ${labels[kind]}: ${describe(pick(times[kind], key), "ms", 0)}`,
    );
  }
};
figures("\nstart-up, exec → main window mapped:", "mapped");
figures(
  "start-up, exec → page painted in the window (screenshot polling):",
  "painted",
);
figures("shown blank, main window mapped → page painted:", "blank");
if (!BUILT_ONLY) {
  console.log(
    `sizes: package ${fs.statSync(deb).size} bytes; program ${fs.statSync(INSTALLED).size} bytes installed, ` +
      `${fs.statSync(BUILT).size} bytes in build/host (with debug information)`,
  );
}
