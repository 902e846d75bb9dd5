// Shared helpers for the end-to-end tests: the WebDriver service, launching the real
// app (automation build) with its own data folders, calling the host through the
// page's message channel, reading the database and looking at X11 windows.
// Runs inside tools/e2e.sh, which provides the display, window manager and D-Bus.
import assert from "node:assert/strict";
import { execFile, execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { remote } from "webdriverio";

export const ROOT =
  process.env.FROSTPAD_ROOT ?? path.resolve(import.meta.dirname, "../..");
export const WORK =
  process.env.FROSTPAD_E2E_WORK ?? fs.mkdtempSync("/tmp/frostpad-e2e-");
export const AUTOMATION_APP = path.join(ROOT, "build/host/frostpad-automation");
export const PLAIN_APP = path.join(ROOT, "build/host/frostpad");

export { sleep };

export async function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(
      () => reject(new Error(`timed out after ${ms} ms: ${what}`)),
      ms,
    );
  });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

export async function waitFor(
  check,
  { timeout = 10000, interval = 50, what = "condition" } = {},
) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(interval);
  }
  throw new Error(
    `timed out waiting for ${what}${last instanceof Error ? `: ${last.message}` : ""}`,
  );
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

export function portAccepts(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port });
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

// ---------------------------------------------------------------------------
// WebDriver service

let driver = null;

export async function startDriver() {
  const port = await freePort();
  const child = spawn(
    "WebKitWebDriver",
    [`--port=${port}`, "--host=127.0.0.1"],
    {
      stdio: ["ignore", "ignore", "pipe"],
    },
  );
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  await waitFor(() => portAccepts(port), {
    timeout: 10000,
    what: `WebKitWebDriver (${stderr})`,
  });
  driver = { port, child };
  return driver;
}

export function stopDriver() {
  if (driver) driver.child.kill("SIGTERM");
  driver = null;
}

// ---------------------------------------------------------------------------
// Profiles: one set of XDG folders and HOME per simulated user.

let profileCount = 0;

// `root`: the folder the profile goes in (the suite's work folder, which only root can
// enter, unless told otherwise).
export function makeProfile(
  name = "profile",
  root = path.join(WORK, "profiles"),
) {
  const dir = path.join(root, `${++profileCount}-${name}`);
  const profile = {
    dir,
    home: path.join(dir, "home"),
    data: path.join(dir, "data"),
    config: path.join(dir, "config"),
    cache: path.join(dir, "cache"),
    openerLog: path.join(dir, "opened.txt"),
  };
  for (const folder of [
    profile.home,
    profile.data,
    profile.config,
    profile.cache,
  ]) {
    fs.mkdirSync(folder, { recursive: true });
  }
  profile.dataFolder = path.join(profile.data, "com.frostpad.app");
  profile.db = path.join(profile.dataFolder, "frostpad.db");
  installOpenerRecorder(profile);
  return profile;
}

// A desktop handler that records what the app asks the system to open, in place of a
// browser or file manager.
function installOpenerRecorder(profile) {
  const apps = path.join(profile.data, "applications");
  fs.mkdirSync(apps, { recursive: true });
  const recorder = path.join(profile.dir, "record.sh");
  fs.writeFileSync(
    recorder,
    `#!/bin/sh\nprintf '%s\\n' "$1" >> '${profile.openerLog}'\n`,
    {
      mode: 0o755,
    },
  );
  const types = [
    "x-scheme-handler/http",
    "x-scheme-handler/https",
    "x-scheme-handler/mailto",
    "x-scheme-handler/tel",
    "x-scheme-handler/foo-bar",
    "text/plain",
    "inode/directory",
  ];
  fs.writeFileSync(
    path.join(apps, "frostpad-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\nMimeType=${types.join(";")};\nNoDisplay=true\n`,
  );
  fs.writeFileSync(
    path.join(profile.config, "mimeapps.list"),
    `[Default Applications]\n${types.map((t) => `${t}=frostpad-recorder.desktop`).join("\n")}\n`,
  );
}

export function profileEnv(profile) {
  return {
    ...process.env,
    HOME: profile.home,
    XDG_DATA_HOME: profile.data,
    XDG_CONFIG_HOME: profile.config,
    XDG_CACHE_HOME: profile.cache,
    XDG_DATA_DIRS: `${profile.data}:/usr/local/share:/usr/share`,
    XDG_CONFIG_DIRS: `${profile.config}:/etc/xdg`,
  };
}

export function openedUrls(profile) {
  return fs.existsSync(profile.openerLog)
    ? fs.readFileSync(profile.openerLog, "utf8").split("\n").filter(Boolean)
    : [];
}

// ---------------------------------------------------------------------------
// Session buses. Frostpad runs once per session (a second start on the same bus hands
// over to the first and ends), so every app the harness starts gets a bus of its own
// unless the test asks otherwise with the `bus` option:
//   (not given)  a private bus, started with the app and stopped after it
//   "shared"     the suite's bus from tools/e2e.sh, where the tests' stand-in panel lives
//   "none"       no session bus at all
//   a bus        one from startBus(), e.g. for two starts in one session

const liveBuses = new Set();
process.on("exit", () => {
  for (const bus of liveBuses) bus.stop();
});
let busCount = 0;

/** A private session bus (`dbus-daemon`), refusing the names in `refuseNames`. */
export function startBus({ refuseNames = [] } = {}) {
  let config = ["--session"];
  if (refuseNames.length) {
    const file = path.join(WORK, `bus-${++busCount}.conf`);
    fs.writeFileSync(
      file,
      `<busconfig>\n  <include>/usr/share/dbus-1/session.conf</include>\n  <policy context="mandatory">\n${refuseNames.map((name) => `    <deny own="${name}"/>\n`).join("")}  </policy>\n</busconfig>\n`,
    );
    config = [`--config-file=${file}`];
  }
  const [address, pid] = execFileSync(
    "dbus-daemon",
    [...config, "--fork", "--print-address=1", "--print-pid=1"],
    { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] },
  )
    .trim()
    .split("\n");
  const bus = {
    address,
    pid: Number(pid),
    stop() {
      if (!liveBuses.delete(bus)) return;
      try {
        process.kill(bus.pid, "SIGTERM");
      } catch {
        // gone already
      }
    },
  };
  liveBuses.add(bus);
  return bus;
}

// The bus address an app is started with, and the bus started for it alone (or null).
function busFor(option) {
  if (option === "shared") {
    return { address: process.env.DBUS_SESSION_BUS_ADDRESS, own: null };
  }
  // GLib reads an address it has no transport for as "no bus" and starts none of its own.
  if (option === "none") return { address: "disabled:", own: null };
  if (option) return { address: option.address, own: null };
  const own = startBus();
  return { address: own.address, own };
}

// ---------------------------------------------------------------------------
// The running app

let launchCount = 0;

/** A process's visible X windows, all of them or those whose name matches `name`. */
export function visibleWindowsOf(pid, name = null) {
  // --all: this process's windows with this name (xdotool's default is either).
  return xdotool([
    "search",
    "--all",
    "--onlyvisible",
    "--pid",
    String(pid),
    ...(name === null ? [] : ["--name", name]),
  ]);
}

export class App {
  constructor(browser, pid, profile, stderrFile, bus = null) {
    this.browser = browser;
    this.pid = pid;
    this.profile = profile;
    this.stderrFile = stderrFile;
    this.bus = bus; // the bus started for this app alone, if any
  }

  /** Stops the app's own session bus; for tests that end the app themselves. */
  releaseBus() {
    this.bus?.stop();
  }

  // Calls the host through the page's own message channel, as the page script does.
  // Answers { ok: value } or { error: message }.
  async request(kind, name, args = {}) {
    const text = await withTimeout(
      this.browser.executeAsync(
        (kind, name, args, done) => {
          window.webkit.messageHandlers.frostpad
            .postMessage(JSON.stringify({ kind, name, args }))
            .then(done, (e) =>
              done(JSON.stringify({ transport: String(e && e.message) })),
            );
        },
        kind,
        name,
        args,
      ),
      15000,
      `${kind} ${name}`,
    );
    return JSON.parse(text);
  }

  command(name, args = {}) {
    return this.request("command", name, args);
  }

  shell(name, args = {}) {
    return this.request("shell", name, args);
  }

  /** The app's visible X windows, all of them or those whose name matches `name`. */
  visibleWindows(name = null) {
    return visibleWindowsOf(this.pid, name);
  }

  async run(fn, ...args) {
    return withTimeout(this.browser.execute(fn, ...args), 15000, "script");
  }

  alive() {
    try {
      process.kill(this.pid, 0);
      return true;
    } catch {
      return false;
    }
  }

  stderr() {
    return fs.existsSync(this.stderrFile)
      ? fs.readFileSync(this.stderrFile, "utf8")
      : "";
  }

  // The app's main X11 window (the notes window, not WebKit's helper windows).
  async mainWindow({ visibleOnly = false } = {}) {
    return waitFor(
      () => {
        const ids = xdotool([
          "search",
          "--all",
          ...(visibleOnly ? ["--onlyvisible"] : []),
          "--pid",
          String(this.pid),
          "--name",
          "^Frostpad$",
        ]);
        return ids[0];
      },
      { timeout: 10000, what: "the main window" },
    );
  }

  async stop(signal = "SIGTERM") {
    // Stopped here, it is no longer the app the next launch has to stop first.
    if (liveApp === this) liveApp = null;
    if (this.alive()) {
      process.kill(this.pid, signal);
      await waitFor(() => !this.alive(), {
        timeout: 5000,
        what: "the app to exit",
      }).catch(() => {
        if (this.alive()) process.kill(this.pid, "SIGKILL");
      });
    }
    await withTimeout(this.browser.deleteSession(), 5000, "end session").catch(
      () => {},
    );
    this.releaseBus();
  }
}

let liveApp = null;

// `bus`: which session bus (see busFor); `env`: further variables for the app (another
// display, another session bus), set after the harness's own so they win; `unset`:
// variables of the suite's the app must not see (the ones that turn accessibility off).
export async function launchApp(
  profile,
  {
    waitForPage = true,
    bus,
    env: extra = {},
    unset = [],
    binary = AUTOMATION_APP,
  } = {},
) {
  // A test that failed half-way may have left its app running.
  if (liveApp) await liveApp.stop();
  if (!driver) await startDriver();
  const n = ++launchCount;
  const pidFile = path.join(profile.dir, `app-${n}.pid`);
  const stderrFile = path.join(profile.dir, `app-${n}.stderr`);
  const execFile = path.join(profile.dir, `app-${n}.exec`);
  const launcher = path.join(profile.dir, `launch-${n}.sh`);
  const env = profileEnv(profile);
  const exports = [
    "HOME",
    "XDG_DATA_HOME",
    "XDG_CONFIG_HOME",
    "XDG_CACHE_HOME",
    "XDG_DATA_DIRS",
    "XDG_CONFIG_DIRS",
  ]
    .map((key) => `export ${key}='${env[key]}'`)
    .join("\n");
  const extraExports = [
    ...unset.map((key) => `unset ${key}`),
    ...Object.entries(extra).map(([key, value]) => `export ${key}='${value}'`),
  ].join("\n");
  const session = busFor(bus);
  // The driver runs this with its own argument; the app itself gets none.
  fs.writeFileSync(
    launcher,
    `#!/bin/sh\necho $$ > '${pidFile}'\n${exports}\nexport DBUS_SESSION_BUS_ADDRESS='${session.address}'\n${extraExports}\ndate +%s%N > '${execFile}'\nexec '${binary}' 2>'${stderrFile}'\n`,
    { mode: 0o755 },
  );
  const browser = await withTimeout(
    remote({
      hostname: "127.0.0.1",
      port: driver.port,
      logLevel: "error",
      connectionRetryCount: 0,
      capabilities: {
        browserName: "frostpad",
        "webkitgtk:browserOptions": {
          binary: launcher,
          args: ["--e2e-session"],
        },
        "wdio:enforceWebDriverClassic": true,
        unhandledPromptBehavior: "ignore",
      },
    }),
    30000,
    "WebDriver session",
  ).catch((error) => {
    session.own?.stop();
    throw error;
  });
  const pid = Number(fs.readFileSync(pidFile, "utf8").trim());
  const app = new App(browser, pid, profile, stderrFile, session.own);
  // When the app was exec'd, in ms since the epoch, for start-up timings.
  app.execMs = Number(fs.readFileSync(execFile, "utf8").trim()) / 1e6;
  liveApp = app;
  if (waitForPage) {
    await waitFor(
      () =>
        app.run(
          () =>
            document.readyState === "complete" &&
            !!window.webkit?.messageHandlers?.frostpad,
        ),
      { timeout: 15000, what: "the main page" },
    );
  }
  return app;
}

/**
 * Launches the app (with `launchApp`'s options `launch`) and waits for its main window on
 * screen and the page's first note list (an element matching `loaded`); `beforeLoad(app,
 * win)` runs in between.
 */
export async function openMainPage(
  profile,
  {
    loaded = ".note-card, .empty-list, .editor-empty",
    beforeLoad = null,
    launch = {},
  } = {},
) {
  const app = await launchApp(profile, launch);
  const win = await app.mainWindow({ visibleOnly: true });
  if (beforeLoad) await beforeLoad(app, win);
  await waitFor(
    () => app.run((s) => document.querySelector(s) !== null, loaded),
    { what: "the first list load" },
  );
  return { app, win };
}

// Waits for a spawnPlainApp run to end by itself (15 s at most): how it ended, and how
// many windows it showed meanwhile.
export async function runToEnd(run) {
  const seen = new Set();
  const watch = setInterval(() => {
    for (const id of visibleWindowsOf(run.child.pid)) seen.add(id);
  }, 20);
  const result = await Promise.race([
    run.exited,
    sleep(15000).then(() => null),
  ]);
  clearInterval(watch);
  if (!result) run.child.kill("SIGKILL");
  assert.ok(result, "the process ended by itself");
  return { ...result, windows: seen.size };
}

// Starts the plain (non-automation) build directly; `exited` resolves when it exits.
// `bus` as for launchApp: its own session bus unless told otherwise (none when a
// `launcher`, a command the program is started through, brings its own).
export function spawnPlainApp(
  profile,
  { env = {}, binary = PLAIN_APP, bus, launcher = [] } = {},
) {
  const session = launcher.length ? { address: "", own: null } : busFor(bus);
  const [command, ...args] = [...launcher, binary];
  const child = spawn(command, args, {
    env: {
      ...profileEnv(profile),
      DBUS_SESSION_BUS_ADDRESS: session.address,
      ...env,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) =>
    child.on("exit", (code, signal) => {
      session.own?.stop();
      resolve({ code, signal, stderr });
    }),
  );
  return { child, exited, stderr: () => stderr };
}

/**
 * Runs one of the tests' python3 helpers (tests/e2e/<script>) until the stop function it
 * resolves to is called; resolves once `ready(stdout)` holds, fails if the script exits first.
 */
export async function startHelperScript(script, args, ready, what) {
  const child = spawn(
    "/usr/bin/python3",
    [path.join(ROOT, "tests/e2e", script), ...args],
    { stdio: ["ignore", "pipe", "pipe"] },
  );
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (chunk) => (stdout += chunk));
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const stop = () => child.kill();
  try {
    await waitFor(
      () => {
        if (child.exitCode !== null)
          throw new Error(`${script} exited: ${stdout}${stderr}`);
        return ready(stdout);
      },
      { what },
    );
  } catch (error) {
    stop();
    throw error;
  }
  return stop;
}

// ---------------------------------------------------------------------------
// The page

/** The value of a host answer, failing the test when the host answered an error. */
export function ok(answer) {
  assert.ok(
    !("error" in answer),
    `expected success, got ${JSON.stringify(answer)}`,
  );
  return answer.ok;
}

/** Creates notes with these titles and bodies, in order; returns them as stored. */
export async function seedNotes(app, notes) {
  const out = [];
  for (const { title, content } of notes) {
    const note = ok(await app.command("create_note"));
    out.push(
      ok(await app.command("save_note", { id: note.id, title, content })),
    );
  }
  return out;
}

export async function click(app, selector) {
  await (await app.browser.$(selector)).click();
}

/** Clicks into a field and waits until it has the keyboard focus. */
export async function focusField(app, selector) {
  await waitFor(() => app.run((s) => !!document.querySelector(s), selector), {
    what: selector,
  });
  await click(app, selector);
  await waitFor(
    () =>
      app.run(
        (s) =>
          document.hasFocus() && document.activeElement?.closest(s) !== null,
        selector,
      ),
    { what: `the focus in ${selector}` },
  );
}

// ---------------------------------------------------------------------------
// The database and the X11 display

export function sqliteRows(db, sql) {
  const out = execFileSync("sqlite3", ["-json", db, sql], {
    encoding: "utf8",
    maxBuffer: 256 * 1024 * 1024,
  });
  return out.trim() ? JSON.parse(out) : [];
}

export function sqliteAsync(db, sql) {
  return new Promise((resolve, reject) =>
    execFile("sqlite3", [db, sql], { encoding: "utf8" }, (error, stdout) =>
      error ? reject(error) : resolve(stdout.trim()),
    ),
  );
}

export function xdotool(args) {
  try {
    return execFileSync("xdotool", args, {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
    })
      .split("\n")
      .filter(Boolean);
  } catch {
    return [];
  }
}

/** The centre of the first element matching `selector`, in window coordinates. */
export async function centreOf(app, selector) {
  return waitFor(
    () =>
      app.run((s) => {
        const element = document.querySelector(s);
        if (!element) return null;
        const r = element.getBoundingClientRect();
        return {
          x: Math.round(r.left + r.width / 2),
          y: Math.round(r.top + r.height / 2),
        };
      }, selector),
    { what: selector },
  );
}

/** A real pointer click (xdotool) on the centre of the element matching `selector`. */
export async function pointerClick(app, win, selector, button = "1") {
  const { x, y } = await centreOf(app, selector);
  xdotool([
    "mousemove",
    "--window",
    win,
    String(x),
    String(y),
    "click",
    button,
  ]);
}

/**
 * Waits for a native box of the app (a visible window of its process other than those in
 * `others`, the main window's id or a list of ids) and answers it with a key: Return takes
 * its default button, Escape declines.
 */
export async function answerBox(app, others, key) {
  const known = [others].flat();
  const box = await waitFor(
    () => app.visibleWindows().find((id) => !known.includes(id)),
    { what: "the box" },
  );
  xdotool(["windowactivate", "--sync", box]);
  xdotool(["key", "--clearmodifiers", key]);
  await waitFor(() => !app.visibleWindows().includes(box), {
    what: "the box to close",
  });
}

/**
 * Another program holding `db`'s write lock (BEGIN EXCLUSIVE) until it is killed; resolves
 * with its process once it holds the lock.
 */
export function holdLock(db) {
  const child = spawn(
    "/usr/bin/python3",
    [
      "-c",
      `import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=10)
c.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
time.sleep(3600)`,
      db,
    ],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  return new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => {
      if (String(chunk).includes("locked")) resolve(child);
    });
    child.on("exit", () => reject(new Error("the lock holder ended early")));
  });
}

/**
 * Runs `fn` with both cores kept busy by two shell busy-loops, as on a laptop that is
 * compiling: races between keys, clicks and saves show there. The loops end by PID.
 */
export async function withBusyCores(fn) {
  const loops = [0, 1].map(() =>
    spawn("sh", ["-c", "while :; do :; done"], { stdio: "ignore" }),
  );
  try {
    return await fn();
  } finally {
    for (const loop of loops) loop.kill("SIGKILL");
  }
}

export function xprop(windowId, property) {
  try {
    return execFileSync("xprop", ["-id", windowId, property], {
      encoding: "utf8",
    }).trim();
  } catch {
    return "";
  }
}

export function windowGeometry(windowId) {
  const out = execFileSync("xwininfo", ["-id", windowId], { encoding: "utf8" });
  const num = (label) =>
    Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)?.[1]);
  return {
    x: num("Absolute upper-left X"),
    y: num("Absolute upper-left Y"),
    width: num("Width"),
    height: num("Height"),
    mapped: /Map State:\s+IsViewable/.test(out),
  };
}

export function isWindowVisible(windowId) {
  return windowGeometry(windowId).mapped;
}

// ---------------------------------------------------------------------------
// Screenshots, for a person to look at afterwards

export const SHOTS = process.env.FROSTPAD_SHOTS ?? "/tmp/frostpad-shots";

/** How far a picture's pixels vary: near 0 for a blank one. */
export function imageDeviation(file) {
  return Number(
    execFileSync("identify", ["-format", "%[fx:standard_deviation]", file], {
      encoding: "utf8",
    }),
  );
}

/** How many pixels differ between two pictures of the same size by more than `fuzz`. */
export function differingPixels(a, b, fuzz) {
  try {
    execFileSync("compare", ["-metric", "AE", "-fuzz", fuzz, a, b, "null:"], {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "pipe"],
    });
    return 0;
  } catch (error) {
    // compare exits with 1 when the pictures differ and writes the count to stderr.
    const count = Number(String(error.stderr).trim().split(/\s/)[0]);
    if (error.status !== 1 || !Number.isFinite(count)) throw error;
    return count;
  }
}

/** A screenshot that must not come out blank (a window that has not painted). */
export function screenshotNotBlank(name, win = null) {
  const file = screenshot(name, win);
  const deviation = imageDeviation(file);
  if (!(deviation > 0.02))
    throw new Error(`${file} is blank (deviation ${deviation})`);
  return file;
}

/** The screen as composited (cut to one window's rectangle when given), into SHOTS. */
export function screenshot(name, win = null) {
  fs.mkdirSync(SHOTS, { recursive: true });
  const file = path.join(SHOTS, name);
  const crop = [];
  if (win) {
    const g = windowGeometry(win);
    crop.push("-crop", `${g.width}x${g.height}+${g.x}+${g.y}`, "+repage");
  }
  execFileSync("import", ["-window", "root", ...crop, file]);
  return file;
}

/** A process's state, parent and CPU ticks from /proc, or null once it is gone. */
export function procStat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    // The name may hold spaces and parentheses: the fields start after the last ")".
    const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return {
      state: fields[0],
      ppid: Number(fields[1]),
      ticks: Number(fields[11]) + Number(fields[12]),
    };
  } catch {
    return null;
  }
}

/** A process's name (its `comm`), or "?" once it is gone. */
export function processName(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
}

/** Serves `file` as the X clipboard's image/png (xclip) until the returned stop is called. */
export function offerPicture(file) {
  const child = spawn(
    "xclip",
    ["-selection", "clipboard", "-t", "image/png", "-i", file, "-quiet"],
    { stdio: "ignore" },
  );
  return () => child.kill();
}

/** The X clipboard's targets, one a line; "" while nobody offers any. */
export function clipboardTargets() {
  try {
    return execFileSync(
      "xclip",
      ["-selection", "clipboard", "-t", "TARGETS", "-o"],
      { encoding: "utf8", timeout: 2000, stdio: ["ignore", "pipe", "ignore"] },
    );
  } catch {
    return "";
  }
}

/** Every process below `pid`, nearest first. */
export function descendants(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = procStat(entry);
    if (!stat) continue;
    if (!children.has(stat.ppid)) children.set(stat.ppid, []);
    children.get(stat.ppid).push(Number(entry));
  }
  const found = [];
  const queue = [pid];
  while (queue.length) {
    for (const child of children.get(queue.shift()) ?? []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}
