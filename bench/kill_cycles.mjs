// Crash reliability over many cycles: each launches the app on the same profile, saves
// notes through the page's channel, SIGKILLs the app at a random moment 300–1500 ms
// after the first answered save, then checks the database (integrity_check, every
// answered save present exactly). Exits non-zero on any failure.
//
// Too long for `make bench`; run it on its own (about 5 s a cycle):
//   flock -s /tmp/frostpad-build.lock tools/e2e.sh bench/kill_cycles.mjs --cycles 100
import { makeProfile, sqliteRows, stopDriver } from "../tests/e2e/harness.mjs";
import { runKillCycle } from "../tests/e2e/kill_cycle.mjs";
import { argValue, describe } from "./common.mjs";

const CYCLES = argValue("--cycles", 100);
const profile = makeProfile("kill-cycles");
const started = Date.now();
let saves = 0;
let verified = 0;
let lingering = 0;
const failed = [];
const perCycle = [];

for (let cycle = 1; cycle <= CYCLES; cycle++) {
  let result;
  try {
    result = await runKillCycle(profile, { cycle });
  } catch (error) {
    result = {
      cycle,
      killAfterMs: 0,
      saves: 0,
      verified: 0,
      lingering: [],
      failures: [`the cycle could not run: ${error.message.split("\n")[0]}`],
    };
  }
  saves += result.saves;
  verified += result.verified;
  lingering += result.lingering.length;
  perCycle.push(result.saves);
  if (result.failures.length) failed.push(result);
  console.log(
    `cycle ${cycle}/${CYCLES}: killed ${result.killAfterMs} ms after the first save, ` +
      `${result.saves} saves answered, ${result.verified} verified` +
      (result.lingering.length
        ? `, ${result.lingering.length} WebKit processes outlived the app`
        : "") +
      (result.failures.length
        ? `\n  FAIL ${result.failures.join("\n  ")}`
        : ""),
  );
}
stopDriver();

const notes = sqliteRows(profile.db, "SELECT count(*) AS n FROM notes")[0].n;
console.log(
  `\nkill cycles: ${CYCLES} cycles in ${((Date.now() - started) / 1000).toFixed(0)} s, ` +
    `${saves} saves answered, ${verified} verified, ${failed.length} failed cycles` +
    `, ${lingering} lingering processes; ${notes} notes in the database at the end`,
);
console.log(`  per cycle: ${describe(perCycle, "saves", 0)}`);
if (failed.length) {
  console.log(`  failed cycles: ${failed.map((r) => r.cycle).join(", ")}`);
}
process.exit(failed.length ? 1 : 0);
