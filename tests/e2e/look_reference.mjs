// Reference screenshots of the main window, kept in tests/e2e/look-reference/. A new
// screenshot matches its reference when at most REFERENCE_TOLERANCE of its pixels differ by
// more than REFERENCE_FUZZ. tools/update-screenshots.sh replaces the references (it sets
// FROSTPAD_UPDATE_SCREENSHOTS) and says which changed and by how much.
import fs from "node:fs";
import path from "node:path";
import { differingPixels } from "./harness.mjs";

export const REFERENCE_DIR = path.join(import.meta.dirname, "look-reference");
// The display is 1280 × 800 but its work area, which a window is fitted into, 1280 × 760.
export const REFERENCE_SIZES = [
  [540, 720],
  [1280, 760],
];
export const REFERENCE_FUZZ = "3%";
export const REFERENCE_TOLERANCE = 0.005;
const updating = process.env.FROSTPAD_UPDATE_SCREENSHOTS === "1";

export const referenceName = (theme, width, height, desktop) =>
  `main-${theme}-${width}x${height}-${desktop}.png`;

function pixels(file) {
  const { width, height } = pngSize(file);
  return width * height;
}

function pngSize(file) {
  const header = fs.readFileSync(file).subarray(16, 24);
  return { width: header.readUInt32BE(0), height: header.readUInt32BE(4) };
}

/**
 * Compares a screenshot with its reference: null when it matches, else what differs. When
 * updating, copies the screenshot over the reference and prints what changed instead.
 */
export function compareWithReference(shot, name) {
  const reference = path.join(REFERENCE_DIR, name);
  const exists = fs.existsSync(reference);
  const sameSize =
    exists &&
    JSON.stringify(pngSize(reference)) === JSON.stringify(pngSize(shot));
  const changed = sameSize
    ? differingPixels(reference, shot, REFERENCE_FUZZ)
    : Infinity;
  const share = changed / pixels(shot);
  const differs = !(share <= REFERENCE_TOLERANCE);
  if (updating) {
    fs.mkdirSync(REFERENCE_DIR, { recursive: true });
    if (!exists) console.log(`     new reference ${name}`);
    else if (!sameSize) console.log(`     ${name}: size changed`);
    else
      console.log(
        `     ${name}: ${changed} pixels (${(share * 100).toFixed(2)} %) differ by more than ${REFERENCE_FUZZ}${differs ? "; replaced" : "; kept"}`,
      );
    if (differs) fs.copyFileSync(shot, reference);
    return null;
  }
  if (!exists) return `${name}: no reference (run tools/update-screenshots.sh)`;
  if (!sameSize) return `${name}: size differs from the reference`;
  return differs
    ? `${name}: ${changed} pixels (${(share * 100).toFixed(2)} %) differ by more than ${REFERENCE_FUZZ}`
    : null;
}
