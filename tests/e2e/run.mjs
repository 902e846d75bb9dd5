// Runs the end-to-end tests (tests/e2e/*.test.mjs) one after another and ends with
// "N passed, N failed". Each test file exports `tests`: [name, async fn] pairs.
// Usage (inside tools/e2e.sh): node tests/e2e/run.mjs [substring of test names]
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { stopDriver } from "./harness.mjs";

const filter = process.argv[2] ?? "";
const dir = import.meta.dirname;
const files = fs
  .readdirSync(dir)
  .filter((f) => f.endsWith(".test.mjs"))
  .sort();

let passed = 0;
let failed = 0;
const failures = [];
for (const file of files) {
  const { tests } = await import(pathToFileURL(path.join(dir, file)).href);
  for (const [name, fn] of tests) {
    const full = `${file.replace(/\.test\.mjs$/, "")}: ${name}`;
    if (filter && !full.includes(filter)) continue;
    const started = Date.now();
    try {
      await fn();
      passed++;
      console.log(`ok   ${full} (${Date.now() - started} ms)`);
    } catch (error) {
      failed++;
      failures.push(full);
      console.log(
        `FAIL ${full} (${Date.now() - started} ms)\n     ${error?.stack ?? error}`,
      );
    }
  }
}
stopDriver();
if (failures.length) console.log(`\nfailed:\n  ${failures.join("\n  ")}`);
console.log(`\n${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
