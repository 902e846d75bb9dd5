// The message channel as the page sees it, with 10,000 notes of about 2 KB of HTML:
// list_notes (page posts → parsed answer array in hand) each way: the message handler, the
// request address and the pages' extension (shared memory), and in parts as the page takes
// it; and save_note round trips, timed with performance.now() inside the page so WebDriver's
// own overhead is left out.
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

  // Each way in turn, one untimed warm-up, then `runs` timed ones, one after another:
  //   message  the web view's message handler (the answer built as a script string)
  //   address  a POST to the request address, response.text() then JSON.parse
  //   json     the same POST, response.json()
  //   shared   the pages' extension: the answer in a sealed shared-memory file
  //   parts    as the page takes its list, in parts
  // One script per way: WebDriver's client gives up on a request after 120 s.
  const lists = {};
  for (const only of ["message", "address", "json", "shared", "parts"]) {
    const measured = await app.browser.executeAsync(
      (runs, expected, only, done) => {
        const request = JSON.stringify({
          kind: "command",
          name: "list_notes",
          args: { query: null },
        });
        const post = () =>
          fetch("/__frostpad/request", { method: "POST", body: request });
        const ways = {
          message: async () => {
            const reply =
              await window.webkit.messageHandlers.frostpad.postMessage(request);
            const t1 = performance.now();
            return [reply, t1, JSON.parse(reply)];
          },
          address: async () => {
            const reply = await (await post()).text();
            const t1 = performance.now();
            return [reply, t1, JSON.parse(reply)];
          },
          json: async () => {
            const response = await post();
            const t1 = performance.now();
            return [null, t1, await response.json()];
          },
          shared: async () => {
            const reply = await new Promise((resolve, reject) => {
              if (typeof window.__frostpadRequestShared !== "function") {
                reject(new Error("the pages' extension is not loaded"));
                return;
              }
              window.__frostpadRequestShared(request, (text, error) =>
                text === null ? reject(new Error(error)) : resolve(text),
              );
            });
            const t1 = performance.now();
            return [reply, t1, JSON.parse(reply)];
          },
          // As the page takes its list: the first 40 notes through the message handler,
          // then the rest part by part through the extension, each next part asked for
          // before the one in hand is parsed.
          parts: async () => {
            const shared = (text) =>
              new Promise((resolve, reject) =>
                window.__frostpadRequestShared(text, (reply, error) =>
                  reply === null ? reject(new Error(error)) : resolve(reply),
                ),
              );
            const rest = (id) =>
              shared(
                `{"kind":"shell","name":"answer.rest","args":{"id":${id}}}`,
              );
            const moreAfter = (text) =>
              /,"more":(\d+)\}$/.exec(text.slice(-40))?.[1];
            let parsing = 0;
            const parse = (text) => {
              const t = performance.now();
              const value = JSON.parse(text);
              parsing += performance.now() - t;
              return value;
            };
            const first = parse(
              await window.webkit.messageHandlers.frostpad.postMessage(
                request.replace('"args"', '"firstPart":40,"args"'),
              ),
            );
            const all = [first.ok];
            let next = first.more === undefined ? null : rest(first.more);
            while (next !== null) {
              const text = await next;
              const more = moreAfter(text);
              next = more === undefined ? null : rest(more);
              all.push(parse(text).ok);
            }
            const whole = [].concat(...all);
            return [null, performance.now() - parsing, { ok: whole }];
          },
        };
        const out = {};
        (async () => {
          for (const [way, call] of Object.entries(ways)) {
            if (way !== only) continue;
            const total = [];
            const parse = [];
            let bytes = 0;
            for (let i = 0; i <= runs; i++) {
              const t0 = performance.now();
              const [reply, t1, parsed] = await call();
              const t2 = performance.now();
              const notes = parsed.ok;
              if (!Array.isArray(notes) || notes.length !== expected) {
                throw new Error(
                  `${way}: list_notes answered ${String(reply).slice(0, 200)}`,
                );
              }
              if (i === 0) {
                if (reply) bytes = new TextEncoder().encode(reply).length;
                continue;
              }
              total.push(t2 - t0);
              parse.push(t2 - t1);
            }
            out[way] = { total, parse, bytes };
          }
          return out;
        })().then(done, (e) => done({ error: String(e) }));
      },
      LISTS,
      NOTES,
      only,
    );
    if (measured.error) throw new Error(measured.error);
    Object.assign(lists, measured);
  }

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

  const mb = (lists.message.bytes / 1e6).toFixed(1);
  console.log(
    `\nchannel, ${NOTES} notes of ~2 KB HTML, timed inside the page (aim ≤ 400 ms):`,
  );
  const label = {
    message: "message handler (old)",
    address: "request address, text + JSON.parse",
    json: "request address, response.json()",
    shared: "pages' extension, shared memory + JSON.parse",
    parts: "in parts as the page takes it (first 40, then ~4 MB parts)",
  };
  for (const way of ["message", "address", "json", "shared", "parts"]) {
    const median = summary(lists[way].total).median;
    console.log(
      `  list_notes round trip, ${label[way]} (${mb} MB answer): ${describe(lists[way].total)}` +
        `  [aim ≤ 400 ms: ${median <= 400 ? "met" : "not met"}]`,
    );
    console.log(`    of which parsing: ${describe(lists[way].parse)}`);
  }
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
