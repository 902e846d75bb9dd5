// A second start while Frostpad runs in the same session: from spawn to the second
// process's exit (it hands over to the running copy and ends), and from spawn to the
// running copy's hidden main window being visible and focused again. Plain build.
//
//   tools/e2e.sh bench/second_start.mjs [--runs N]
import { execFileSync } from "node:child_process";
import {
  isWindowVisible,
  makeProfile,
  spawnPlainApp,
  startBus,
  waitFor,
  xdotool,
} from "../tests/e2e/harness.mjs";
import { argValue, describe } from "./common.mjs";

const runs = argValue("--runs", 15);
const bus = startBus();
const profile = makeProfile("second-start");
const first = spawnPlainApp(profile, { bus });
const exits = [];
const shown = [];
try {
  const id = await waitFor(
    () =>
      xdotool([
        "search",
        "--all",
        "--onlyvisible",
        "--pid",
        String(first.child.pid),
        "--name",
        "^Frostpad$",
      ])[0],
    { what: "the running copy's window", timeout: 20000 },
  );
  for (let i = 0; i < runs; i++) {
    xdotool(["key", "ctrl+alt+g"]);
    await waitFor(() => !isWindowVisible(id), { what: "hidden" });
    const started = performance.now();
    const second = spawnPlainApp(profile, { bus });
    const result = await second.exited;
    exits.push(performance.now() - started);
    if (result.code !== 0)
      throw new Error(`the second start ended with ${result.code}`);
    await waitFor(
      () =>
        isWindowVisible(id) &&
        execFileSync("xdotool", ["getactivewindow"], {
          encoding: "utf8",
        }).trim() === id,
      { what: "forward and focused", interval: 5 },
    );
    shown.push(performance.now() - started);
  }
} finally {
  first.child.kill("SIGTERM");
  await first.exited;
  bus.stop();
}
console.log(`second start, spawn to exit: ${describe(exits)}`);
console.log(
  `second start, spawn to the running window shown and focused: ${describe(shown)}`,
);
