// The message channel as the page sees it, with 10,000 notes of about 2 KB of HTML:
// list_notes (page posts → parsed answer array in hand) and save_note round trips,
// timed with performance.now() inside the page so WebDriver's own overhead is left out.
// Runs inside tools/e2e.sh (the automation build on a private display):
//   tools/e2e.sh bench/channel.mjs [--notes N] [--lists N] [--saves N]
import {
  launchApp,
  makeProfile,
  sleep,
  sqliteRows,
  stopDriver,
  waitFor,
} from "../tests/e2e/harness.mjs";
import {
  argValue,
  describe,
  makeFilledDatabase,
  noteHtml,
  stopAndSettle,
  summary,
  useDatabase,
} from "./common.mjs";

const NOTES = argValue("--notes", 10000);
const LISTS = argValue("--lists", 15);
const SAVES = argValue("--saves", 60);

console.log(`channel: preparing a database of ${NOTES} notes ...`);
const template = await makeFilledDatabase(NOTES);
const profile = makeProfile("channel");
useDatabase(profile, template);

const app = await launchApp(profile);
try {
  // Let the page finish its own first load and render before timing anything.
  await waitFor(
    () =>
      app.run(
        () => performance.getEntriesByName("frostpad:first-list").length > 0,
      ),
    { timeout: 60000, what: "the page's first note list" },
  );
  await sleep(2000);
  await app.browser.setTimeout({ script: 600000 });

  // One untimed warm-up, then `runs` timed ones, one after another.
  const lists = await app.browser.executeAsync(
    (runs, expected, done) => {
      const post = (name, args) =>
        window.webkit.messageHandlers.frostpad.postMessage(
          JSON.stringify({ kind: "command", name, args }),
        );
      const total = [];
      const parse = [];
      let bytes = 0;
      (async () => {
        for (let i = 0; i <= runs; i++) {
          const t0 = performance.now();
          let reply = await post("list_notes", { query: null });
          // Large answers are parked by the host and fetched from the app scheme.
          const parked = JSON.parse(reply).answer;
          if (parked) {
            reply = await (await fetch(`/__frostpad/answer/${parked}`)).text();
          }
          const t1 = performance.now();
          const notes = JSON.parse(reply).ok;
          const t2 = performance.now();
          if (!Array.isArray(notes) || notes.length !== expected) {
            throw new Error(
              `list_notes answered ${String(reply).slice(0, 200)}`,
            );
          }
          if (i === 0) {
            bytes = new TextEncoder().encode(reply).length;
            continue;
          }
          total.push(t2 - t0);
          parse.push(t2 - t1);
        }
        return { total, parse, bytes };
      })().then(done, (e) => done({ error: String(e) }));
    },
    LISTS,
    NOTES,
  );
  if (lists.error) throw new Error(lists.error);

  // The floor: a shell request with a tiny answer and no database work.
  const floor = await app.browser.executeAsync((runs, done) => {
    const total = [];
    (async () => {
      for (let i = 0; i <= runs; i++) {
        const t0 = performance.now();
        const answer = JSON.parse(
          await window.webkit.messageHandlers.frostpad.postMessage(
            JSON.stringify({ kind: "shell", name: "app.version", args: {} }),
          ),
        );
        if (!("ok" in answer)) throw new Error(JSON.stringify(answer));
        if (i > 0) total.push(performance.now() - t0);
      }
      return { total };
    })().then(done, (e) => done({ error: String(e) }));
  }, SAVES);
  if (floor.error) throw new Error(floor.error);

  // Saves of ~2 KB to notes spread over the whole table.
  const ids = sqliteRows(profile.db, "SELECT id FROM notes ORDER BY id").map(
    (r) => r.id,
  );
  const plan = Array.from({ length: SAVES + 1 }, (_, i) => {
    const id = ids[Math.floor(Math.random() * ids.length)];
    return { id, title: `保存 ${i}`, content: noteHtml(NOTES + 1 + i) };
  });
  const saves = await app.browser.executeAsync((plan, done) => {
    const post = (name, args) =>
      window.webkit.messageHandlers.frostpad.postMessage(
        JSON.stringify({ kind: "command", name, args }),
      );
    const total = [];
    (async () => {
      for (const [i, args] of plan.entries()) {
        const t0 = performance.now();
        const answer = JSON.parse(await post("save_note", args));
        const t1 = performance.now();
        if (answer.ok?.id !== args.id) {
          throw new Error(`save_note answered ${JSON.stringify(answer)}`);
        }
        if (i > 0) total.push(t1 - t0);
      }
      return { total };
    })().then(done, (e) => done({ error: String(e) }));
  }, plan);
  if (saves.error) throw new Error(saves.error);
  const last = plan.at(-1);
  const stored = sqliteRows(
    profile.db,
    `SELECT content FROM notes WHERE id = ${last.id}`,
  )[0];
  if (stored?.content !== last.content) {
    throw new Error(`the last save is not in the database (note ${last.id})`);
  }

  const mb = (lists.bytes / 1e6).toFixed(1);
  console.log(
    `\nchannel, ${NOTES} notes of ~2 KB HTML, timed inside the page:`,
  );
  console.log(
    `  list_notes round trip (post → parsed array, ${mb} MB answer): ${describe(lists.total)}`,
  );
  console.log(`    of which JSON.parse: ${describe(lists.parse)}`);
  console.log(
    `    answer throughput: ${(lists.bytes / 1e6 / (summary(lists.total).median / 1000)).toFixed(0)} MB/s`,
  );
  console.log(
    `  floor: shell app.version round trip: ${describe(floor.total, "ms", 2)}`,
  );
  console.log(
    `  save_note round trip (~2 KB): ${describe(saves.total, "ms", 2)}`,
  );
} finally {
  await stopAndSettle(app);
  stopDriver();
}
