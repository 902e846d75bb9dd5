// Typing into a note as a person would, beside MiniBrowser (WebKitGTK's own sample
// browser) showing a plain contenteditable page with the same text, on the same display
// in the same run; both windows 960 × 886.
//   tools/e2e.sh bench/typing.mjs [--bursts N] [--keys N] [--singles N]
//
// Keys are real X11 key presses (xdotool) into the focused editor, through GTK and WebKit.
// Both pages carry the same recorder: the time of each keydown (a capture listener on the
// window, the first script to see the key) and of each input event, and "painted": two
// requestAnimationFrame callbacks after the input, timed in the second one (the first
// frame's rendering holds the change).
//
// 1. Keys a second sustained: bursts of --keys letters sent 10 ms apart
//    (`xdotool type --delay 10`, about 100 a second); the keys typed over the time from
//    the first keydown to the last key painted. Also how far the last key trails: from
//    its keydown to painted.
// 2. Keystroke → painted: --singles keys sent one at a time, 150 ms apart (the page is
//    idle between them); from the keydown to painted. The first key is a warm-up and is
//    left out.
// Each is measured at the end of a short note and of a note of 20,000 characters.
import { spawn } from "node:child_process";
import {
  makeProfile,
  profileEnv,
  sleep,
  xdotool,
} from "../tests/e2e/harness.mjs";
import {
  TYPING_HEIGHT,
  TYPING_NOTES,
  TYPING_WIDTH,
  argValue,
  describe,
  startEditablePages,
  typeInFrostpad,
} from "./common.mjs";

const BURSTS = argValue("--bursts", 4);
const KEYS = argValue("--keys", 40);
const SINGLES = argValue("--singles", 16);

// ---------------------------------------------------------------------------
// Figures of one round

function roundFigures(round, expected) {
  if (round.keys.length !== expected || round.inputs.length !== expected) {
    throw new Error(
      `a round of ${expected} keys saw ${round.keys.length} keydowns and ${round.inputs.length} inputs`,
    );
  }
  const last = round.inputs.at(-1).painted;
  return {
    rate: (expected * 1000) / (last - round.keys[0]),
    trail: last - round.keys.at(-1),
    painted: round.inputs.map((s, i) => s.painted - round.keys[i]),
  };
}

// Sends the bursts and the single keys; `nextRound()` resolves with the page's round.
async function measure(nextRound) {
  const letters = "abcdefghijklmnopqrstuvwxyz";
  const burst = Array.from({ length: KEYS }, (_, i) => letters[i % 26]).join(
    "",
  );
  const rates = [];
  const trails = [];
  for (let b = 0; b < BURSTS; b++) {
    const round = nextRound();
    await new Promise((resolve) =>
      spawn("xdotool", ["type", "--delay", "10", burst]).on("exit", resolve),
    );
    const figures = roundFigures(await round, KEYS);
    rates.push(figures.rate);
    trails.push(figures.trail);
    await sleep(500);
  }
  const round = nextRound();
  for (let i = 0; i < SINGLES; i++) {
    xdotool(["key", letters[i % 26]]);
    await sleep(150);
  }
  const singles = roundFigures(await round, SINGLES).painted.slice(1);
  return { rates, trails, singles };
}

function report(who, note, { rates, trails, singles }) {
  console.log(`  ${who}, ${note}:`);
  console.log(`    keys a second sustained: ${describe(rates, "keys/s")}`);
  console.log(
    `      last key of a burst → painted: ${describe(trails, "ms", 0)}`,
  );
  console.log(`    keystroke → painted: ${describe(singles)}`);
}

console.log(
  `typing at ${TYPING_WIDTH} × ${TYPING_HEIGHT}: ${BURSTS} bursts of ${KEYS} keys 10 ms apart, ${SINGLES} keys 150 ms apart`,
);
await typeInFrostpad(makeProfile("typing"), {}, async (note, rounds) =>
  report("Frostpad", note.name, await measure(rounds.next)),
);
const pages = await startEditablePages();
try {
  for (const note of TYPING_NOTES) {
    await pages.typeIn(
      note,
      profileEnv(makeProfile("typing-minibrowser")),
      async (_, rounds) =>
        report("MiniBrowser", note.name, await measure(rounds.next)),
    );
  }
} finally {
  pages.close();
}
