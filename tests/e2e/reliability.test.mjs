// The app killed (SIGKILL) in the middle of a stream of saves, three times over one
// profile: every answered save survives, exactly, and the database stays intact.
import assert from "node:assert/strict";
import { makeProfile } from "./harness.mjs";
import { runKillCycle } from "./kill_cycle.mjs";

export const tests = [
  [
    "three SIGKILLs mid-save lose no answered save and leave an intact database",
    async () => {
      const profile = makeProfile("reliability");
      for (let cycle = 1; cycle <= 3; cycle++) {
        const result = await runKillCycle(profile, { cycle });
        assert.deepEqual(
          result.failures,
          [],
          `cycle ${cycle} (killed after ${result.killAfterMs} ms)`,
        );
        assert.ok(result.verified > 0, `cycle ${cycle}: nothing to verify`);
      }
    },
  ],
];
