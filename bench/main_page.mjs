// The main page with many notes (10,000 of about 2 KB HTML, plus one open note of
// 20,000 characters), in the real app at 1280 × 800 so the note list shows.
// Runs inside tools/e2e.sh (the automation build on a private display):
//   tools/e2e.sh bench/main_page.mjs [--notes N] [--loads N] [--rounds N] [--keys N]
//                                    [--no-search]
//
// Every time is read inside the page with performance.now(), so WebDriver's own
// overhead is left out. Keys are real X11 key
// presses (xdotool key) into the focused field, through GTK and WebKit like a keyboard.
// "Painted" is always: two requestAnimationFrame callbacks after the change, timed in
// the second one; the first frame's rendering (style, layout, paint) holds the change.
//
// A keystroke's time is performance.now() in a capture-phase keydown listener on the
// window (the first script to see the key; the page is idle between keys, 150 ms apart).
// The event's own timeStamp is not used: in this WebKit it is not on performance.now()'s
// clock (it reads 6-16 ms ahead of it, so some intervals came out negative).
//
// 1. Search: keystroke → filtered list painted. From the keystroke in the search field
//    to the first DOM change of the list or the count that follows it (a
//    MutationObserver on the sidebar, the field itself left out), then to painted.
//    The keys type digit strings one by one and erase them again, so every key changes
//    the result; each count shown is checked against the count computed here.
// 2. Page load → first painted list: a reload of the page (the app keeps running);
//    from the navigation's start (time 0 of the page's clock) to the page's
//    "frostpad:list-painted" mark (painted, after the first render with cards), split at
//    the "frostpad:first-list" mark (the list_notes answer parsed in hand: host query,
//    channel transfer and JSON.parse; the rest is the page's own rendering).
// 3. Editing: keystroke → painted, in the open note of 20,000 characters. From
//    the keystroke in the editor to the page's handling of the editor's change
//    report, seen as the 2-second autosave timer being armed (window.setTimeout
//    with 2000 ms, which the session does at the end of handling each change), then to
//    painted.
// The first sample of each kind is a warm-up and is left out.
import {
  launchApp,
  makeProfile,
  sleep,
  stopDriver,
  waitFor,
  xdotool,
} from "../tests/e2e/harness.mjs";
import {
  argValue,
  describe,
  makeFilledDatabase,
  noteHtml,
  stopAndSettle,
  useDatabase,
} from "./common.mjs";

const NOTES = argValue("--notes", 10000);
const LOADS = argValue("--loads", 8);
const ROUNDS = argValue("--rounds", 4);
const KEYS = argValue("--keys", 30);
const SEARCH = "input[placeholder='例如：会议、灵感、待办']";
const EDITOR = ".rich-editor-prosemirror";
const LONG_TITLE = "长笔记";

// 20,000 characters of text without digits, in paragraphs of 200 (no white space,
// which the content format would trim at the paragraphs' ends).
function longNoteHtml() {
  const words = "今天整理会议纪要，and-plan-the-next-release，记录灵感。";
  let text = "";
  while (text.length < 20000) text += words;
  text = text.slice(0, 20000);
  let html = "";
  for (let i = 0; i < text.length; i += 200) {
    html += `<p>${text.slice(i, i + 200)}</p>`;
  }
  return html;
}

// The page's plain text of the bench notes: tags dropped, the few entities decoded,
// white space collapsed. Digit queries need no more than that.
function plainText(html) {
  return html
    .replace(/<[^>]*>/g, "")
    .replaceAll("&lt;", "<")
    .replaceAll("&gt;", ">")
    .replaceAll("&quot;", '"')
    .replaceAll("&amp;", "&")
    .replace(/\s+/g, " ")
    .trim();
}

const haystacks = Array.from(
  { length: NOTES },
  (_, i) => `笔记 ${i + 1}\n${plainText(noteHtml(i + 1))}`,
);
const expectedCount = (query) =>
  query === ""
    ? NOTES + 1
    : haystacks.filter((text) => text.includes(query)).length;

// Digit strings typed and erased key by key, chosen so that every key changes the count.
function searchPlan(rounds) {
  const plan = [];
  for (let seed = 1000; plan.length < rounds * 8 && seed < 10000; seed += 137) {
    const digits = String(seed * 7).slice(-4);
    const queries = [1, 2, 3, 4, 3, 2, 1, 0].map((n) => digits.slice(0, n));
    const counts = queries.map(expectedCount);
    const previous = plan.length ? plan.at(-1).count : NOTES + 1;
    if (counts.some((c, i) => c === (i ? counts[i - 1] : previous))) continue;
    const keys = [...digits, ...Array(4).fill("BackSpace")];
    keys.forEach((key, i) =>
      plan.push({ key, query: queries[i], count: counts[i] }),
    );
  }
  return plan;
}

const countText = (query, n) =>
  query === "" ? `${n} 条笔记` : `${n} 条搜索结果`;

console.log(`main page: preparing a database of ${NOTES} notes ...`);
const template = await makeFilledDatabase(NOTES);
const profile = makeProfile("main-page");
useDatabase(profile, template);

const app = await launchApp(profile);
try {
  await app.browser.setTimeout({ script: 120000 });
  const win = await app.mainWindow({ visibleOnly: true });
  xdotool(["windowmove", win, "0", "0"]);
  xdotool(["windowsize", win, "1280", "800"]);
  await waitFor(() => app.run(() => window.innerWidth >= 1200), {
    what: "a wide window",
  });

  // The open note: the newest, so every load selects it.
  const post = (name, args) =>
    app.browser.executeAsync(
      (name, args, done) =>
        window.webkit.messageHandlers.frostpad
          .postMessage(JSON.stringify({ kind: "command", name, args }))
          .then(done, (e) => done(JSON.stringify({ error: String(e) }))),
      name,
      args,
    );
  const created = JSON.parse(await post("create_note", {})).ok;
  const saved = JSON.parse(
    await post("save_note", {
      id: created.id,
      title: LONG_TITLE,
      content: longNoteHtml(),
    }),
  );
  if (!saved.ok) throw new Error(`save_note: ${JSON.stringify(saved)}`);

  // ---------------------------------------------------------------------------
  // 2. Page loads

  const loads = { painted: [], answer: [], page: [], fetch: [] };
  for (let i = 0; i <= LOADS; i++) {
    await app.browser.refresh();
    const marks = await waitFor(
      () =>
        app.run(() => {
          const at = (name) => performance.getEntriesByName(name)[0]?.startTime;
          const painted = at("frostpad:list-painted");
          // The first part of a long list is painted before the whole answer is in.
          if (
            painted === undefined ||
            at("frostpad:first-list") === undefined
          ) {
            return null;
          }
          const fetch = performance
            .getEntriesByType("resource")
            .find((e) => e.name.includes("/__frostpad/answer/"));
          return {
            answer: at("frostpad:first-list"),
            painted,
            fetch: fetch ? fetch.responseEnd - fetch.startTime : null,
            cards: document.querySelectorAll(".note-card").length,
            nodes: document.getElementsByTagName("*").length,
          };
        }),
      { timeout: 600000, interval: 100, what: "the painted list" },
    );
    if (i === 0) {
      console.log(
        `  after load: ${marks.cards} cards in the DOM, ${marks.nodes} elements in the page`,
      );
      continue;
    }
    loads.painted.push(marks.painted);
    loads.answer.push(marks.answer);
    if (marks.painted > marks.answer)
      loads.page.push(marks.painted - marks.answer);
    if (marks.fetch !== null) loads.fetch.push(marks.fetch);
    console.log(
      `  load ${i}/${LOADS}: painted ${marks.painted.toFixed(0)} ms (answer in hand ${marks.answer.toFixed(0)} ms)`,
    );
  }
  console.log(
    `\nmain page, ${NOTES} notes of ~2 KB HTML at 1280 × 800, timed inside the page:`,
  );
  console.log(
    `  page load → first painted list (aim ≤ 1000 ms): ${describe(loads.painted, "ms", 0)}`,
  );
  console.log(
    `    navigation start → list_notes answer parsed (host, channel transfer, JSON.parse): ${describe(loads.answer, "ms", 0)}`,
  );
  if (loads.fetch.length) {
    console.log(
      `      of which the parked answer's fetch: ${describe(loads.fetch, "ms", 0)}`,
    );
  }
  console.log(
    loads.page.length
      ? `    answer parsed → list painted (the page's own work): ${describe(loads.page, "ms", 0)}`
      : "    the first part of the list is painted before the whole answer is in",
  );
  await waitFor(
    () =>
      app.run(
        (title) => document.querySelector(".title-input")?.value === title,
        LONG_TITLE,
      ),
    { timeout: 30000, what: "the long note open" },
  );
  await sleep(1000);

  // ---------------------------------------------------------------------------
  // 1. Search keystrokes

  // The floor of every "painted" here: two frames from an idle moment, nothing changed.
  const floor = await app.browser.executeAsync((done) => {
    const out = [];
    const next = () => {
      if (out.length === 12) return done(out.slice(2));
      setTimeout(() => {
        const t0 = performance.now();
        requestAnimationFrame(() =>
          requestAnimationFrame(() => {
            out.push(performance.now() - t0);
            next();
          }),
        );
      }, 150);
    };
    next();
  });
  console.log(
    `  two frames from an idle moment, nothing changed (the floor of "painted"): ${describe(floor)}`,
  );

  // --no-search leaves this part out (a list that takes minutes per key).
  const plan = process.argv.includes("--no-search") ? [] : searchPlan(ROUNDS);
  await (await app.browser.$(SEARCH)).click();
  await waitFor(
    () =>
      app.run(
        (s) => document.hasFocus() && document.activeElement?.matches(s),
        SEARCH,
      ),
    { what: "the focus in the search field" },
  );
  await app.run((selector) => {
    const input = document.querySelector(selector);
    const bench = (window.__searchBench = { samples: [], pending: null });
    window.addEventListener(
      "keydown",
      (event) => {
        if (event.target !== input) return;
        bench.pending = { t0: performance.now(), stamp: event.timeStamp };
      },
      true,
    );
    new MutationObserver((records) => {
      const p = bench.pending;
      if (!p || p.changed !== undefined) return;
      if (records.every((r) => r.target === input)) return;
      p.changed = performance.now();
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          p.painted = performance.now();
          p.count = document.querySelector(".sidebar-meta span")?.textContent;
          p.cards = document.querySelectorAll(".note-card").length;
          p.nodes = document.getElementsByTagName("*").length;
          bench.samples.push(p);
          bench.pending = null;
        }),
      );
    }).observe(document.querySelector(".sidebar"), {
      subtree: true,
      childList: true,
      characterData: true,
      attributes: true,
    });
  }, SEARCH);

  const search = { changed: [], painted: [], clock: [] };
  let fullListNodes = null;
  for (const [i, step] of plan.entries()) {
    xdotool(["key", step.key]);
    const sample = await waitFor(
      () => app.run((n) => window.__searchBench.samples[n] ?? null, i),
      { timeout: 300000, interval: 50, what: `the list for "${step.query}"` },
    );
    const want = countText(step.query, step.count);
    if (sample.count !== want) {
      throw new Error(
        `after "${step.query}" the count reads ${sample.count}, not ${want}`,
      );
    }
    if (step.query === "") fullListNodes ??= sample;
    search.clock.push(sample.t0 - sample.stamp);
    if (i > 0) {
      search.changed.push(sample.changed - sample.t0);
      search.painted.push(sample.painted - sample.t0);
    } else {
      search.first = sample.painted - sample.t0;
    }
    await sleep(150);
  }

  if (plan.length > 1) {
    console.log(
      `  search keystroke → filtered list painted (aim ≤ 33 ms): ${describe(search.painted)}`,
    );
    console.log(
      `    the first key after the load (every note's search text made): ${search.first.toFixed(0)} ms`,
    );
    console.log(
      `    keystroke → list or count changed in the DOM: ${describe(search.changed)}`,
    );
    console.log(
      `    (keydown handler's performance.now() − the event's timeStamp: ${describe(search.clock, "ms", 2)})`,
    );
    if (fullListNodes) {
      console.log(
        `    with the whole list shown: ${fullListNodes.cards} cards in the DOM, ${fullListNodes.nodes} elements in the page`,
      );
    }
  }

  // ---------------------------------------------------------------------------
  // 3. Keystrokes in the long note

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
  await sleep(300);
  const startLength = await app.run((selector) => {
    const editor = document.querySelector(selector);
    const bench = (window.__editBench = { samples: [], pending: null });
    window.addEventListener(
      "keydown",
      (event) => {
        if (!editor.contains(event.target)) return;
        bench.pending = { t0: performance.now() };
      },
      true,
    );
    const realSetTimeout = window.setTimeout;
    window.setTimeout = function (handler, delay, ...rest) {
      const p = bench.pending;
      if (delay === 2000 && p && p.report === undefined) {
        p.report = performance.now();
        requestAnimationFrame(() =>
          requestAnimationFrame(() => {
            p.painted = performance.now();
            bench.samples.push(p);
            bench.pending = null;
          }),
        );
      }
      return realSetTimeout.call(this, handler, delay, ...rest);
    };
    return editor.textContent.length;
  }, EDITOR);
  if (startLength < 20000) {
    throw new Error(`the open note holds ${startLength} characters`);
  }

  const edit = { report: [], painted: [] };
  const letters = "abcdefghijklmnopqrstuvwxyz";
  for (let i = 0; i <= KEYS; i++) {
    xdotool(["key", letters[i % letters.length]]);
    const sample = await waitFor(
      () => app.run((n) => window.__editBench.samples[n] ?? null, i),
      { timeout: 30000, interval: 20, what: `the change report of key ${i}` },
    );
    if (i > 0) {
      edit.report.push(sample.report - sample.t0);
      edit.painted.push(sample.painted - sample.t0);
    }
    await sleep(150);
  }
  console.log(
    `  keystroke → painted in a note of 20,000 characters (aim ≤ 16 ms): ${describe(edit.painted, "ms", 1)}`,
  );
  console.log(
    `    keystroke → change report handled: ${describe(edit.report, "ms", 2)}`,
  );
  const endLength = await app.run(
    (s) => document.querySelector(s).textContent.length,
    EDITOR,
  );
  // The count lags the caret by a frame at most: it is right once the keys stop.
  await sleep(500);
  edit.count = await app.run(
    () => document.querySelector(".character-count")?.textContent,
  );
  edit.expectedCount = `${LONG_TITLE.length + endLength}字符`;
  console.log(
    `    the count shown after the last key: ${edit.count} (expected ${edit.expectedCount})`,
  );
  if (endLength !== startLength + KEYS + 1) {
    throw new Error(
      `the note grew by ${endLength - startLength} characters, not ${KEYS + 1}`,
    );
  }
} finally {
  await stopAndSettle(app);
  stopDriver();
}
