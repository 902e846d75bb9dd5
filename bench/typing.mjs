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
import http from "node:http";
import {
  launchApp,
  makeProfile,
  profileEnv,
  seedNotes,
  sleep,
  stopDriver,
  waitFor,
  withTimeout,
  xdotool,
} from "../tests/e2e/harness.mjs";
import {
  MINIBROWSER,
  argValue,
  describe,
  descendants,
  stopAndSettle,
  visibleWindow,
  waitForTreeGone,
} from "./common.mjs";

const BURSTS = argValue("--bursts", 4);
const KEYS = argValue("--keys", 40);
const SINGLES = argValue("--singles", 16);
const WIDTH = 960;
const HEIGHT = 886;
const EDITOR = ".rich-editor-prosemirror";

// The same text in both: paragraphs of 200 characters, no digits.
function noteParagraphs(length) {
  const words = "今天整理会议纪要，and-plan-the-next-release，记录灵感。";
  let text = "";
  while (text.length < length) text += words;
  text = text.slice(0, length);
  const paragraphs = [];
  for (let i = 0; i < text.length; i += 200) {
    paragraphs.push(text.slice(i, i + 200));
  }
  return paragraphs;
}

const NOTES = [
  { name: "short note", title: "短笔记", paragraphs: ["今天的计划"] },
  {
    name: "note of 20,000 characters",
    title: "长笔记",
    paragraphs: noteParagraphs(20000),
  },
];

const htmlOf = (paragraphs) => paragraphs.map((p) => `<p>${p}</p>`).join("");

// Runs in the page (both pages): collects keydown and input times; after a quiet
// keyboard, hands the round's samples to `deliver` and starts a new round.
function installRecorder(deliver) {
  const state = { keys: [], inputs: [], timer: 0, rounds: [] };
  const finish = () => {
    const pending = state.inputs.some((s) => s.painted === undefined);
    if (pending) {
      state.timer = setTimeout(finish, 100);
      return;
    }
    const round = { keys: state.keys, inputs: state.inputs };
    state.keys = [];
    state.inputs = [];
    state.rounds.push(round);
    if (deliver) deliver(round);
  };
  const arm = () => {
    clearTimeout(state.timer);
    state.timer = setTimeout(finish, 700);
  };
  addEventListener(
    "keydown",
    () => {
      state.keys.push(performance.now());
      arm();
    },
    true,
  );
  addEventListener(
    "input",
    () => {
      const sample = { at: performance.now() };
      state.inputs.push(sample);
      requestAnimationFrame(() =>
        requestAnimationFrame(() => (sample.painted = performance.now())),
      );
      arm();
    },
    true,
  );
  window.__typing = state;
}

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

// ---------------------------------------------------------------------------
// Frostpad (automation build)

async function frostpad() {
  const profile = makeProfile("typing");
  const app = await launchApp(profile);
  try {
    const win = await app.mainWindow({ visibleOnly: true });
    xdotool(["windowmove", win, "0", "0"]);
    xdotool(["windowsize", win, String(WIDTH), String(HEIGHT)]);
    await seedNotes(
      app,
      NOTES.map((n) => ({ title: n.title, content: htmlOf(n.paragraphs) })),
    );
    await app.run(() => location.reload());
    await waitFor(
      () =>
        app.run(
          (w) =>
            document.querySelectorAll(".note-card").length === 2 &&
            window.innerWidth === w,
          WIDTH,
        ),
      { timeout: 20000, what: "the list of the two notes at 960 px" },
    );
    await app.run(installRecorder, null);
    for (const note of NOTES) {
      await app.run((title) => {
        const card = [...document.querySelectorAll(".note-card")].find(
          (c) => c.querySelector("h2")?.textContent === title,
        );
        card.click();
      }, note.title);
      await waitFor(
        () =>
          app.run(
            (title, editor, length) =>
              document.querySelector(".title-input")?.value === title &&
              document.querySelector(editor)?.textContent.length === length,
            note.title,
            EDITOR,
            note.paragraphs.join("").length,
          ),
        { timeout: 20000, what: `the ${note.name} open` },
      );
      await (await app.browser.$(EDITOR)).click();
      await waitFor(
        () =>
          app.run(
            (s) => document.hasFocus() && !!document.activeElement?.closest(s),
            EDITOR,
          ),
        { what: "the focus in the editor" },
      );
      xdotool(["key", "ctrl+End"]);
      await sleep(1000);
      // The count of rounds is read before the keys go out: a round ends only
      // after a quiet keyboard.
      const nextRound = () => {
        const seen = app.run(() => window.__typing.rounds.length);
        return seen.then((n) =>
          waitFor(() => app.run((i) => window.__typing.rounds[i] ?? null, n), {
            timeout: 60000,
            interval: 100,
            what: "the page's round of keys",
          }),
        );
      };
      report("Frostpad", note.name, await measure(nextRound));
    }
  } finally {
    await stopAndSettle(app);
    stopDriver();
  }
}

// ---------------------------------------------------------------------------
// MiniBrowser: a contenteditable page served locally, its rounds posted back

const rounds = [];
let roundWaiter = null;
let page = "";
const server = http.createServer((request, response) => {
  if (request.method === "POST") {
    let body = "";
    request.on("data", (c) => (body += c));
    request.on("end", () => {
      rounds.push(JSON.parse(body));
      roundWaiter?.();
      response.end("ok");
    });
    return;
  }
  response.setHeader("content-type", "text/html; charset=utf-8");
  response.end(page);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const pageUrl = `http://127.0.0.1:${server.address().port}/`;

function editablePage(paragraphs) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>Editable</title>
<style>html,body{margin:0;height:100%}
#e{box-sizing:border-box;height:100%;overflow:auto;padding:14px 16px;font:16px/1.78 system-ui,sans-serif;white-space:pre-wrap;overflow-wrap:anywhere;outline:none}
#e p{margin:0;min-height:1.78em}</style></head>
<body><div id="e" contenteditable="true" spellcheck="false">${htmlOf(paragraphs)}</div>
<script>(${installRecorder.toString()})((round) => fetch("/round", { method: "POST", body: JSON.stringify(round) }));</script>
</body></html>`;
}

function nextPostedRound() {
  const index = rounds.length;
  return withTimeout(
    new Promise((resolve) => {
      const check = () => {
        if (rounds.length > index) {
          roundWaiter = null;
          resolve(rounds[index]);
        }
      };
      roundWaiter = check;
      check();
    }),
    60000,
    "MiniBrowser's round of keys",
  );
}

async function miniBrowser(note) {
  page = editablePage(note.paragraphs);
  const profile = makeProfile("typing-minibrowser");
  const child = spawn(MINIBROWSER, [pageUrl], {
    env: profileEnv(profile),
    stdio: "ignore",
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  try {
    const win = await visibleWindow(child.pid);
    xdotool(["windowmove", win, "0", "0"]);
    xdotool(["windowsize", win, String(WIDTH), String(HEIGHT)]);
    await sleep(2000);
    xdotool([
      "mousemove",
      "--window",
      win,
      String(WIDTH / 2),
      String(HEIGHT / 2),
      "click",
      "1",
    ]);
    await sleep(300);
    xdotool(["key", "ctrl+End"]);
    await sleep(1000);
    report("MiniBrowser", note.name, await measure(nextPostedRound));
  } finally {
    const tree = descendants(child.pid);
    child.kill("SIGTERM");
    await withTimeout(exited, 10000, "MiniBrowser to exit").catch(() =>
      child.kill("SIGKILL"),
    );
    await waitForTreeGone(tree).catch((e) =>
      console.warn(`warning: ${e.message}`),
    );
  }
}

console.log(
  `typing at ${WIDTH} × ${HEIGHT}: ${BURSTS} bursts of ${KEYS} keys 10 ms apart, ${SINGLES} keys 150 ms apart`,
);
try {
  await frostpad();
  for (const note of NOTES) await miniBrowser(note);
} finally {
  server.close();
}
