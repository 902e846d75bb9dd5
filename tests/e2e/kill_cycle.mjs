// One crash cycle: the page creates and saves notes as fast as the channel answers,
// the app is SIGKILLed at a random moment, and then the database must pass SQLite's
// integrity check and hold every save the page saw answered, exactly as sent.
// Shared by the reliability test and bench/kill_cycles.mjs.
import fs from "node:fs";
import {
  launchApp,
  sleep,
  sqliteAsync,
  sqliteRows,
  waitFor,
  withTimeout,
} from "./harness.mjs";

// Started in the page; runs until the process dies. Every answered save goes to
// window.__killCycle.saves, every refusal or mismatch to .errors.
function startSaveLoop(tag) {
  const state = { saves: [], errors: [] };
  window.__killCycle = state;
  const post = async (name, args) =>
    JSON.parse(
      await window.webkit.messageHandlers.frostpad.postMessage(
        JSON.stringify({ kind: "command", name, args }),
      ),
    );
  // Varied sizes, so saves span several database pages now and then.
  const filler = "<p>草稿 \"quoted\" &amp; <em>'x'</em> ✓ 🧊\ttab</p>\n";
  (async () => {
    for (let i = 0; ; i++) {
      const created = await post("create_note", {});
      if (!created.ok) {
        state.errors.push(`create_note answered ${JSON.stringify(created)}`);
        return;
      }
      const id = created.ok.id;
      const title = `${tag} 第${i}条`;
      const content = `<p>${tag}/${i}/${id}</p>${filler.repeat((i * 37) % 150)}`;
      const saved = await post("save_note", { id, title, content });
      if (!saved.ok) {
        state.errors.push(`save_note ${id} answered ${JSON.stringify(saved)}`);
        return;
      }
      if (saved.ok.content !== content || saved.ok.title !== title) {
        state.errors.push(`save_note ${id} answered other text`);
        return;
      }
      state.saves.push({ id, title, content, updatedAt: saved.ok.updatedAt });
    }
  })().catch((error) => state.errors.push(`the loop failed: ${error}`));
}

function pidGone(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
  } catch {
    return true;
  }
}

function childrenOf(pid) {
  const found = [];
  const queue = [pid];
  const all = fs
    .readdirSync("/proc")
    .filter((e) => /^\d+$/.test(e))
    .map((e) => {
      try {
        const stat = fs.readFileSync(`/proc/${e}/stat`, "utf8");
        return [
          Number(e),
          Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]),
        ];
      } catch {
        return [Number(e), -1];
      }
    });
  while (queue.length) {
    const parent = queue.shift();
    for (const [p, ppid] of all) {
      if (ppid === parent) {
        found.push(p);
        queue.push(p);
      }
    }
  }
  return found;
}

// Notes whose stored title, content or time differ from what the page saw answered.
function missingSaves(db, saves) {
  const bad = [];
  for (let i = 0; i < saves.length; i += 400) {
    const chunk = saves.slice(i, i + 400);
    const rows = sqliteRows(
      db,
      `SELECT id, title, content, updated_at FROM notes WHERE id IN (${chunk.map((s) => s.id).join(",")})`,
    );
    const byId = new Map(rows.map((r) => [r.id, r]));
    for (const save of chunk) {
      const row = byId.get(save.id);
      if (!row) bad.push(`note ${save.id} is missing`);
      else if (row.title !== save.title || row.content !== save.content) {
        bad.push(`note ${save.id} holds other text than was saved`);
      } else if (row.updated_at !== save.updatedAt) {
        bad.push(
          `note ${save.id} has updated_at ${row.updated_at}, not ${save.updatedAt}`,
        );
      }
    }
  }
  return bad;
}

/**
 * Runs one cycle on `profile` (reused across cycles, so each launch also opens a
 * database left by a kill). Answers { cycle, killAfterMs, saves, verified,
 * lingering, failures }; throws when the app cannot be started or driven at all.
 */
export async function runKillCycle(
  profile,
  { cycle = 1, killAfterMs = 300 + Math.floor(Math.random() * 1201) } = {},
) {
  const app = await launchApp(profile);
  const tag = `kill-${cycle}-${Date.now().toString(36)}`;
  const seen = [];
  let errors = [];
  let tree = [];
  try {
    await app.run(startSaveLoop, tag);
    tree = childrenOf(app.pid);
    // The delay counts from the first answered save, so every cycle has saves to check.
    let killAt = Infinity;
    const giveUp = Date.now() + 15000;
    while (Date.now() < Math.min(killAt, giveUp)) {
      const news = await app.run(
        (from) => ({
          saves: window.__killCycle.saves.slice(from),
          errors: window.__killCycle.errors,
        }),
        seen.length,
      );
      seen.push(...news.saves);
      errors = news.errors;
      if (errors.length) break;
      if (seen.length && killAt === Infinity) killAt = Date.now() + killAfterMs;
      await sleep(Math.min(30, Math.max(0, killAt - Date.now())));
    }
  } catch (error) {
    error.message += `\napp stderr: ${app.stderr().slice(-2000)}`;
    throw error;
  } finally {
    process.kill(app.pid, "SIGKILL");
    await waitFor(() => pidGone(app.pid), {
      timeout: 5000,
      what: "the killed app to be gone",
    });
    await withTimeout(app.browser.deleteSession(), 5000, "end session").catch(
      () => {},
    );
    app.releaseBus();
  }

  // The web and network processes notice their parent is gone and end by themselves.
  const lingering = await waitFor(() => tree.every(pidGone), {
    timeout: 5000,
    what: "WebKit's processes to end",
  }).then(
    () => [],
    () => tree.filter((p) => !pidGone(p)),
  );
  for (const pid of lingering) process.kill(pid, "SIGKILL");

  const failures = [...errors];
  if (seen.length === 0) failures.push("no save was answered before the kill");
  const integrity = await sqliteAsync(
    profile.db,
    "PRAGMA integrity_check",
  ).catch((error) => `sqlite3 failed: ${error.message}`);
  let bad = [];
  if (integrity !== "ok") failures.push(`integrity_check: ${integrity}`);
  else bad = missingSaves(profile.db, seen);
  failures.push(...bad);
  return {
    cycle,
    killAfterMs,
    saves: seen.length,
    verified: integrity === "ok" ? seen.length - bad.length : 0,
    lingering,
    failures,
  };
}
