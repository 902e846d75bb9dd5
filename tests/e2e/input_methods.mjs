// The two input methods Chinese users type through, started for one app on its own
// session bus and display: fcitx5 with its pinyin engine, and IBus with libpinyin. Each
// is set up in the profile's own config folder, so nothing of the user's is read or
// changed, and ended by PID with the app.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { profileEnv, sleep, startBus, waitFor, xdotool } from "./harness.mjs";

const FCITX_PROFILE = `[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
`;

// Active at once in every new field, one state for the whole program, and none of the
// engine's extras that change what a key does (predictions, cloud candidates).
const FCITX_CONFIG = `[Behavior]
ActiveByDefault=True
ShareInputState=All
ShowInputMethodInformation=False
`;

const FCITX_PINYIN = `CloudPinyinEnabled=False
Prediction=False
`;

/** The app's variables for an input method's GTK module. */
const MODULE_ENV = {
  fcitx5: { GTK_IM_MODULE: "fcitx", XMODIFIERS: "@im=fcitx" },
  ibus: { GTK_IM_MODULE: "ibus", XMODIFIERS: "@im=ibus" },
};

function spawnLogged(command, args, env, log) {
  const out = fs.openSync(log, "a");
  const child = spawn(command, args, {
    env,
    stdio: ["ignore", out, out],
    detached: true,
  });
  fs.closeSync(out);
  return child;
}

function groupAlive(pid) {
  try {
    process.kill(-pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Ends the daemon and its helpers (IBus's panel, engine and X11 bridge share its group). */
async function killGroup(child) {
  if (!child || !groupAlive(child.pid)) return;
  process.kill(-child.pid, "SIGTERM");
  // The engines write their user data as they go: the folders are removed after.
  await waitFor(() => !groupAlive(child.pid), {
    timeout: 5000,
    what: "the input method to end",
  }).catch(() => {
    if (groupAlive(child.pid)) process.kill(-child.pid, "SIGKILL");
  });
}

/** Calls a method of fcitx5's controller on the session bus; throws when it does not answer. */
function fcitxController(method, env) {
  execFileSync(
    "dbus-send",
    [
      "--session",
      "--print-reply",
      "--dest=org.fcitx.Fcitx5",
      "/controller",
      `org.fcitx.Fcitx.Controller1.${method}`,
    ],
    { env, stdio: "ignore" },
  );
}

async function startFcitx5(profile, env, log) {
  const folder = path.join(profile.config, "fcitx5");
  fs.mkdirSync(path.join(folder, "conf"), { recursive: true });
  fs.writeFileSync(path.join(folder, "profile"), FCITX_PROFILE);
  fs.writeFileSync(path.join(folder, "config"), FCITX_CONFIG);
  fs.writeFileSync(path.join(folder, "conf", "pinyin.conf"), FCITX_PINYIN);
  const daemon = spawnLogged(
    "fcitx5",
    ["--replace", "--disable=cloudpinyin,notifications,wayland,kimpanel"],
    env,
    log,
  );
  await waitFor(
    () => {
      try {
        fcitxController("CurrentInputMethod", env);
        return true;
      } catch {
        return false;
      }
    },
    { timeout: 15000, what: `fcitx5 on the bus (${log})` },
  );
  return daemon;
}

async function startIbus(profile, env, log) {
  const daemon = spawnLogged("ibus-daemon", ["--xim"], env, log);
  const ibus = (...args) =>
    execFileSync("ibus", args, {
      env,
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
    }).trim();
  await waitFor(() => ibusAddress(profile) !== null, {
    timeout: 15000,
    what: `the IBus daemon (${log})`,
  });
  // Asked for while the daemon still starts its components, the engine is set and
  // then dropped again: give them a moment first.
  await sleep(Number(process.env.IBUS_WAIT ?? 2000));
  await waitFor(
    () => {
      try {
        // It may say it failed while the engine starts, and still set it.
        ibus("engine", "libpinyin");
      } catch {
        // asked again below
      }
      try {
        return ibus("engine") === "libpinyin";
      } catch {
        return false;
      }
    },
    { timeout: 20000, what: `IBus with libpinyin (${log})` },
  );
  return daemon;
}

/** The address IBus's clients find in the daemon's file (or null before it is written). */
function ibusAddress(profile) {
  const folder = path.join(profile.config, "ibus", "bus");
  if (!fs.existsSync(folder)) return null;
  for (const file of fs.readdirSync(folder)) {
    const line = fs
      .readFileSync(path.join(folder, file), "utf8")
      .split("\n")
      .find((l) => l.startsWith("IBUS_ADDRESS="));
    if (line) return line.slice("IBUS_ADDRESS=".length);
  }
  return null;
}

/**
 * Starts `kind` ("fcitx5" or "ibus") on a session bus of its own, for the profile's
 * user. Gives the bus and the variables to launch the app with (`launchApp(profile,
 * { bus, env })`), and `stop()`, which ends the daemon and the bus.
 */
export async function startInputMethod(kind, profile) {
  const bus = startBus();
  const env = {
    ...profileEnv(profile),
    DBUS_SESSION_BUS_ADDRESS: bus.address,
    // IBus keeps its settings in memory here: no dconf service on the private bus.
    GSETTINGS_BACKEND: "memory",
  };
  const log = path.join(profile.dir, `${kind}.log`);
  let daemon = null;
  try {
    daemon =
      kind === "fcitx5"
        ? await startFcitx5(profile, env, log)
        : await startIbus(profile, env, log);
    // The module loads the daemon's state when the first field takes the focus.
    await sleep(300);
  } catch (error) {
    await killGroup(daemon);
    bus.stop();
    throw error;
  }
  // Switches the engine on for the focused field, as the user's hot key would: a field that
  // took the focus while the daemon still started may have been left with the keyboard.
  const nudge = () => {
    try {
      if (kind === "fcitx5") {
        fcitxController("Activate", env);
      } else {
        execFileSync("ibus", ["engine", "libpinyin"], { env, stdio: "ignore" });
      }
    } catch {
      // the next nudge tries again
    }
  };
  return {
    kind,
    bus,
    log,
    nudge,
    env: {
      ...MODULE_ENV[kind],
      GSETTINGS_BACKEND: "memory",
    },
    async stop() {
      await killGroup(daemon);
      bus.stop();
    },
  };
}

export const INPUT_METHODS = ["fcitx5", "ibus"];

/**
 * Types a letter every `pauseMs` until `composed()` says the input method composes in the
 * focused field (the engine loads its dictionaries when a field first takes the focus, and
 * keys typed meanwhile are lost), then cancels the preedit with Escape. Every few letters
 * `refocus()`, when given, takes the focus away and back: a module whose input context
 * came after the field's focus does not see that focus until the next one.
 */
export async function typeUntilComposing(
  composed,
  what,
  { pauseMs = 500, refocus = null } = {},
) {
  let letters = 0;
  await waitFor(
    async () => {
      if (await composed()) return true;
      if (refocus && ++letters % 8 === 0) await refocus();
      xdotool(["key", "a"]);
      await sleep(pauseMs);
      return false;
    },
    { timeout: 60000, interval: 0, what },
  );
  xdotool(["key", "Escape"]);
}

/**
 * `typeUntilComposing` in the app's focused field, then empties it again (letters typed
 * before the input method took the keys stay as plain text). Every few letters the field is
 * focused again and the engine switched on for it (`im.nudge()`).
 */
export async function waitForComposing(app, im) {
  await app.run(() => {
    window.__composed = false;
    window.addEventListener(
      "compositionstart",
      () => (window.__composed = true),
      { capture: true, once: true },
    );
  });
  await typeUntilComposing(
    () => app.run(() => window.__composed),
    "the input method composing",
    {
      refocus: async () => {
        await app.run(() => {
          const field = document.activeElement;
          field?.blur();
          field?.focus();
        });
        im.nudge();
      },
    },
  );
  await sleep(300);
  await waitFor(
    async () => {
      if (await app.run(() => !document.activeElement?.value)) return true;
      xdotool(["key", "ctrl+a", "BackSpace"]);
      await sleep(300);
      return false;
    },
    { what: "the field empty again", interval: 0 },
  );
}

/** The end of an input method's log, for a failure's report. */
export function inputMethodLogTail(im, chars = 3000) {
  try {
    return fs.readFileSync(im.log, "utf8").slice(-chars);
  } catch (error) {
    return `(no log: ${error.message})`;
  }
}
