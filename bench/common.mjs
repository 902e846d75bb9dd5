// Shared pieces of the benchmarks: figures, a database of 10,000 realistic notes,
// process trees and their memory, launching the app with its exec time recorded, and
// typing into a note beside MiniBrowser's contenteditable page.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import {
  WORK,
  descendants,
  focusField,
  launchApp,
  makeProfile,
  profileEnv,
  seedNotes,
  sleep,
  spawnPlainApp,
  sqliteRows,
  stopDriver,
  waitFor,
  withTimeout,
  procStat,
  processName,
  xdotool,
} from "../tests/e2e/harness.mjs";

export { descendants };

// ---------------------------------------------------------------------------
// Figures

export function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const n = sorted.length;
  const median =
    n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  return { n, median, min: sorted[0], max: sorted[n - 1] };
}

// "median 12.3 ms (N=15, min 11.0, max 20.1)"
export function describe(samples, unit = "ms", digits = 1) {
  const s = summary(samples);
  const f = (x) => x.toFixed(digits);
  return `median ${f(s.median)} ${unit} (N=${s.n}, min ${f(s.min)}, max ${f(s.max)})`;
}

export function argValue(name, fallback) {
  const i = process.argv.indexOf(name);
  if (i < 0) return fallback;
  const value = Number(process.argv[i + 1]);
  if (!Number.isInteger(value) || value < 1) {
    throw new Error(`${name} needs a positive whole number`);
  }
  return value;
}

// ---------------------------------------------------------------------------
// A database of many notes, filled straight into the file the app created

const PARAGRAPHS = [
  "Remember to send the quarterly figures to the finance team before Friday noon.",
  "下午三点和产品组开会，讨论下一版本的发布计划与测试安排。",
  'Checklist: passport, charger, adapter, printed tickets &amp; the "hotel" address.',
  "需要整理的资料：会议纪要、客户反馈、竞品分析以及用户访谈记录。",
  'See <a href="https://example.com/docs/page">the design notes</a> and the <strong>open</strong> questions.',
  "The build broke again after the dependency update; pin the version and retry.",
  "记得给妈妈打电话，问问她周末是否有空一起吃饭。",
  "<em>Quote:</em> simplicity is prerequisite for reliability &lt;— worth keeping in mind.",
];

// About 2 KB of stored HTML, different for every note.
export function noteHtml(n) {
  let html = `<h2>Note ${n}</h2>`;
  for (let i = 0; html.length < 2000; i++) {
    html += `<p>${PARAGRAPHS[(n + i * 3) % PARAGRAPHS.length]} (${n}.${i})</p>`;
  }
  return html;
}

const sqlText = (s) => `'${s.replaceAll("'", "''")}'`;

// Whole-second texts in the app's own timestamp form, one minute apart.
function timestamp(n) {
  return new Date((1_700_000_000 + n * 60) * 1000)
    .toISOString()
    .replace(/\.000Z$/, "+00:00");
}

export function fillNotes(db, count) {
  const rows = [];
  for (let n = 1; n <= count; n++) {
    const stamp = sqlText(timestamp(n));
    rows.push(
      `INSERT INTO notes (title, content, created_at, updated_at) VALUES (${sqlText(`笔记 ${n}`)}, ${sqlText(noteHtml(n))}, ${stamp}, ${stamp});`,
    );
  }
  execFileSync("sqlite3", [db], {
    input: `BEGIN;\n${rows.join("\n")}\nCOMMIT;\n`,
    maxBuffer: 64 << 20,
  });
}

// A frostpad.db the app created itself (plain build, started once and stopped), then
// filled with `count` notes. Copy it into fresh profiles with useDatabase().
export async function makeFilledDatabase(count) {
  const profile = makeProfile(`template-${count}`);
  const run = spawnPlainApp(profile);
  try {
    await waitFor(
      () =>
        fs.existsSync(profile.db) &&
        sqliteRows(
          profile.db,
          "SELECT name FROM sqlite_master WHERE name = 'notes'",
        ).length === 1,
      { timeout: 20000, what: "the app to create its database" },
    );
  } finally {
    run.child.kill("SIGTERM");
    await withTimeout(run.exited, 10000, "the template app to exit").catch(() =>
      run.child.kill("SIGKILL"),
    );
  }
  await waitForTreeGone(descendants(run.child.pid));
  fillNotes(profile.db, count);
  const found = sqliteRows(profile.db, "SELECT count(*) AS n FROM notes")[0].n;
  if (found !== count) throw new Error(`filled ${found} notes, not ${count}`);
  // A clean close of the CLI folds the log back in: the one file is the whole database.
  const template = path.join(WORK, `notes-${count}.db`);
  fs.copyFileSync(profile.db, template);
  return template;
}

export function useDatabase(profile, template) {
  fs.mkdirSync(profile.dataFolder, { recursive: true });
  fs.copyFileSync(template, profile.db);
}

// ---------------------------------------------------------------------------
// Processes

export function running(pid) {
  const stat = procStat(pid);
  return stat !== null && stat.state !== "Z";
}

// Every process below pid (WebKit's web and network processes, their sandbox).
export async function waitForTreeGone(pids, timeout = 10000) {
  await waitFor(() => pids.every((p) => !running(p)), {
    timeout,
    what: `processes ${pids.join(", ")} to exit`,
  });
}

function pssKb(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return Number(/^Pss:\s+(\d+) kB/m.exec(text)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

// PSS of a process and all its descendants, in MB, with the share of each name.
export function treePss(pid) {
  const byName = {};
  let totalKb = 0;
  for (const p of [pid, ...descendants(pid)]) {
    const kb = pssKb(p);
    const name = processName(p);
    byName[name] = (byName[name] ?? 0) + kb / 1024;
    totalKb += kb;
  }
  return { mb: totalKb / 1024, byName };
}

function treeTicks(pid) {
  return [pid, ...descendants(pid)].reduce(
    (sum, p) => sum + (procStat(p)?.ticks ?? 0),
    0,
  );
}

// Waits until the tree's memory has stopped growing: three one-second steps of
// under 2 MB each. CPU cannot tell, as a page with a running animation never goes
// quiet. Warns and goes on after `timeout`.
export async function waitForSettledMemory(pid, timeout = 60000) {
  const end = Date.now() + timeout;
  let last = treePss(pid).mb;
  let steady = 0;
  while (Date.now() < end) {
    await sleep(1000);
    const now = treePss(pid).mb;
    steady = Math.abs(now - last) < 2 ? steady + 1 : 0;
    if (steady >= 3) return;
    last = now;
  }
  console.warn(
    `warning: memory of process ${pid} still moving after ${timeout} ms`,
  );
}

// Leaves the tree alone for `ms`, then reads its PSS; also what CPU it used meanwhile,
// as a share of one core.
export async function idlePss(pid, ms) {
  const ticks = treeTicks(pid);
  await sleep(ms);
  const cpu = (treeTicks(pid) - ticks) / 100 / (ms / 1000);
  return { ...treePss(pid), cpu };
}

export async function visibleWindow(pid, name = null) {
  return waitFor(
    () =>
      xdotool([
        "search",
        "--onlyvisible",
        "--pid",
        String(pid),
        ...(name ? ["--name", name] : []),
      ])[0],
    { timeout: 20000, what: `a visible window of process ${pid}` },
  );
}

// ---------------------------------------------------------------------------
// The automation build; the harness's launcher notes the time of its exec

export async function launchTimed(profile) {
  const app = await launchApp(profile, { waitForPage: false });
  return { app, execMs: app.execMs };
}

// Stops an app and waits for its web and network processes to be gone as well, so
// the next run does not share the machine with a teardown.
export async function stopAndSettle(app) {
  const tree = descendants(app.pid);
  await app.stop();
  await waitForTreeGone([app.pid, ...tree]).catch((error) =>
    console.warn(`warning: ${error.message}`),
  );
}

// ---------------------------------------------------------------------------
// MiniBrowser, the engine's own browser: the yardstick beside Frostpad

export const MINIBROWSER =
  "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

/**
 * MiniBrowser showing a trivial page from a file in a profile of its own, its
 * window up. Resolves with the child and a promise of its exit.
 */
export async function startMiniBrowserOnTrivialPage(profileName) {
  const profile = makeProfile(profileName);
  const page = path.join(profile.dir, "trivial.html");
  fs.writeFileSync(page, "<!doctype html><title>Trivial</title><p>Hello.</p>");
  const child = spawn(MINIBROWSER, [`file://${page}`], {
    env: profileEnv(profile),
    stdio: "ignore",
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  try {
    await visibleWindow(child.pid);
  } catch (error) {
    child.kill();
    throw error;
  }
  return { child, exited };
}

/**
 * A PNG of random noise of about `megabytes` MB in a new folder under /tmp: noise
 * compresses badly, so the file is about as large as its pixels.
 */
export function noisyPng(megabytes, prefix) {
  const file = path.join(fs.mkdtempSync(`/tmp/${prefix}`), "picture.png");
  const side = Math.round(Math.sqrt((megabytes * 1e6) / 3));
  execFileSync("convert", [
    "-size",
    `${side}x${side}`,
    "xc:",
    "+noise",
    "Random",
    "-depth",
    "8",
    file,
  ]);
  return file;
}

// ---------------------------------------------------------------------------
// Typing into a note: Frostpad's editor beside MiniBrowser showing a plain
// contenteditable page with the same text, both windows 960 × 886

export const TYPING_WIDTH = 960;
export const TYPING_HEIGHT = 886;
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

export const TYPING_NOTES = [
  { name: "short note", title: "短笔记", paragraphs: ["今天的计划"] },
  {
    name: "note of 20,000 characters",
    title: "长笔记",
    paragraphs: noteParagraphs(20000),
  },
];

const htmlOf = (paragraphs) => paragraphs.map((p) => `<p>${p}</p>`).join("");

// Runs in the page (both pages): collects the times of keydowns, of input events (with
// their inputType and data) and of composition starts and ends, each input and
// composition event with "painted": two requestAnimationFrame callbacks later, timed in
// the second one (the first frame's rendering holds the change). After a quiet
// keyboard, hands the round to `deliver` and starts a new one. Times are the page's
// performance.now(); the round's `origin` (performance.timeOrigin) makes them epoch ms.
function installRecorder(deliver) {
  const fresh = () => ({ keys: [], inputs: [], compositions: [] });
  const state = { ...fresh(), timer: 0, rounds: [] };
  const finish = () => {
    const pending = [...state.inputs, ...state.compositions].some(
      (s) => s.painted === undefined,
    );
    if (pending) {
      state.timer = setTimeout(finish, 100);
      return;
    }
    const round = {
      origin: performance.timeOrigin,
      keys: state.keys,
      inputs: state.inputs,
      compositions: state.compositions,
    };
    Object.assign(state, fresh());
    state.rounds.push(round);
    if (deliver) deliver(round);
  };
  const arm = () => {
    clearTimeout(state.timer);
    state.timer = setTimeout(finish, 700);
  };
  const paint = (sample) =>
    requestAnimationFrame(() =>
      requestAnimationFrame(() => (sample.painted = performance.now())),
    );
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
    (event) => {
      const sample = {
        at: performance.now(),
        type: event.inputType,
        data: event.data,
      };
      state.inputs.push(sample);
      paint(sample);
      arm();
    },
    true,
  );
  addEventListener(
    "compositionstart",
    () => {
      const sample = { type: "start", at: performance.now() };
      state.compositions.push(sample);
      paint(sample);
      arm();
    },
    true,
  );
  addEventListener(
    "compositionend",
    (event) => {
      const sample = { type: "end", at: performance.now(), data: event.data };
      state.compositions.push(sample);
      paint(sample);
      arm();
    },
    true,
  );
  window.__typing = state;
}

/**
 * The recorder's rounds as node sees them: `count()` of the rounds ended so far and
 * `since(n)`, the rounds from the n-th on (both may answer a promise). `next()`
 * resolves with the next round to end: the count is read before the keys go out, as a
 * round ends only after a quiet keyboard.
 */
function roundReader(count, since) {
  return {
    count,
    since,
    next() {
      return Promise.resolve(count()).then((n) =>
        waitFor(async () => (await since(n))[0] ?? null, {
          timeout: 60000,
          interval: 100,
          what: "the page's round of keys",
        }),
      );
    },
  };
}

/**
 * Frostpad (automation build, launched with `launchApp`'s options `launch`) with the two
 * notes seeded, its window 960 × 886 at the screen's corner, the recorder in its page.
 * For each note: opens it, clicks into the editor, puts the caret at its end, and calls
 * `typeInNote(note, rounds, app)`. Stops the app (and the WebDriver) after.
 */
export async function typeInFrostpad(profile, launch, typeInNote) {
  const app = await launchApp(profile, launch);
  try {
    const win = await app.mainWindow({ visibleOnly: true });
    xdotool(["windowmove", win, "0", "0"]);
    xdotool(["windowsize", win, String(TYPING_WIDTH), String(TYPING_HEIGHT)]);
    await seedNotes(
      app,
      TYPING_NOTES.map((n) => ({
        title: n.title,
        content: htmlOf(n.paragraphs),
      })),
    );
    await app.run(() => location.reload());
    await waitFor(
      () =>
        app.run(
          (w) =>
            document.querySelectorAll(".note-card").length === 2 &&
            window.innerWidth === w,
          TYPING_WIDTH,
        ),
      { timeout: 20000, what: "the list of the two notes at 960 px" },
    );
    await app.run(installRecorder, null);
    const rounds = roundReader(
      () => app.run(() => window.__typing.rounds.length),
      (n) => app.run((i) => window.__typing.rounds.slice(i), n),
    );
    for (const note of TYPING_NOTES) {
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
      await focusField(app, EDITOR);
      xdotool(["key", "ctrl+End"]);
      await sleep(1000);
      await typeInNote(note, rounds, app);
    }
  } finally {
    await stopAndSettle(app);
    stopDriver();
  }
}

function editablePage(paragraphs) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>Editable</title>
<style>html,body{margin:0;height:100%}
#e{box-sizing:border-box;height:100%;overflow:auto;padding:14px 16px;font:16px/1.78 system-ui,sans-serif;white-space:pre-wrap;overflow-wrap:anywhere;outline:none}
#e p{margin:0;min-height:1.78em}</style></head>
<body><div id="e" contenteditable="true" spellcheck="false">${htmlOf(paragraphs)}</div>
<script>(${installRecorder.toString()})((round) => fetch("/round", { method: "POST", body: JSON.stringify(round) }));</script>
</body></html>`;
}

/**
 * A local server of the contenteditable page MiniBrowser shows, the page's rounds
 * posted back to it. `typeIn(note, env, typeInNote)` starts MiniBrowser (with `env`)
 * on the page holding the note's text, its window 960 × 886 at the screen's corner,
 * clicks into the text, puts the caret at its end and calls `typeInNote(note, rounds)`;
 * it ends MiniBrowser and its processes after.
 */
export async function startEditablePages() {
  const posted = [];
  let page = "";
  const server = http.createServer((request, response) => {
    if (request.method === "POST") {
      let body = "";
      request.on("data", (c) => (body += c));
      request.on("end", () => {
        posted.push(JSON.parse(body));
        response.end("ok");
      });
      return;
    }
    response.setHeader("content-type", "text/html; charset=utf-8");
    response.end(page);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const rounds = roundReader(
    () => posted.length,
    (n) => posted.slice(n),
  );

  async function typeIn(note, env, typeInNote) {
    page = editablePage(note.paragraphs);
    const child = spawn(MINIBROWSER, [url], { env, stdio: "ignore" });
    const exited = new Promise((resolve) => child.on("exit", resolve));
    try {
      const win = await visibleWindow(child.pid);
      xdotool(["windowmove", win, "0", "0"]);
      xdotool(["windowsize", win, String(TYPING_WIDTH), String(TYPING_HEIGHT)]);
      await sleep(2000);
      xdotool([
        "mousemove",
        "--window",
        win,
        String(TYPING_WIDTH / 2),
        String(TYPING_HEIGHT / 2),
        "click",
        "1",
      ]);
      await sleep(300);
      xdotool(["key", "ctrl+End"]);
      await sleep(1000);
      await typeInNote(note, rounds);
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

  return { typeIn, close: () => server.close() };
}
