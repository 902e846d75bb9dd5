// Typing Chinese through an input method, as Frostpad's users do: fcitx5 (pinyin) and
// IBus (libpinyin), each on a private session bus, into Frostpad's editor and, in the same
// run and with the same input method, into MiniBrowser's contenteditable page (the pages
// and windows of bench/typing.mjs, 960 × 886, the same recorder in both).
//   tools/e2e.sh bench/typing_ime.mjs [--words N]
//
// --words pinyin words (nihao, zhongguo, in turn) are typed letter by letter, 150 ms
// apart (real X11 keys, xdotool), then Space, which commits the first candidate (你好,
// 中国); 1.3 s of quiet after each Space. Two figures, each from the moment the key is
// sent (node's clock just before xdotool starts) to the paint after the page's input
// event, compared on the epoch clock (the page's performance.timeOrigin + now()):
// the input method's own round trip is part of them on purpose, as is xdotool's start
// (printed on its own).
// 1. key → preedit painted: each letter, to the paint after the input that shows it in
//    the preedit (inputType insertCompositionText). fcitx5 shows the pinyin typed so far
//    ("ni h"): the input whose letters are the word up to this one. IBus's libpinyin
//    shows its first candidate instead (你哈): the first preedit change after the key and
//    before the next one, 150 ms later; a key that leaves the candidate as it was
//    (zhon → 中, zhong → 中) changes nothing and has no sample.
// 2. Space → characters painted: to the paint after the commit's input (the first input
//    after Space that brings text and is no preedit change: insertFromComposition) or,
//    if there is none, after compositionend.
// Each is measured at the end of a short note and of a note of 20,000 characters. Keys
// without an input of their own (lost, or answered together with the next key) are
// counted and printed, not measured.
import {
  makeProfile,
  profileEnv,
  sleep,
  waitFor,
  xdotool,
} from "../tests/e2e/harness.mjs";
import {
  INPUT_METHODS,
  startInputMethod,
  typeUntilComposing,
} from "../tests/e2e/input_methods.mjs";
import {
  TYPING_HEIGHT,
  TYPING_NOTES,
  TYPING_WIDTH,
  argValue,
  describe,
  startEditablePages,
  typeInFrostpad,
} from "./common.mjs";

const WORDS = argValue("--words", 12);
const PINYIN = ["nihao", "zhongguo"];
const GAP = 150;
const PREEDIT = "insertCompositionText";

const epochNow = () => performance.timeOrigin + performance.now();
const xdotoolStarts = [];

/** Sends one key; answers when it was sent, on the epoch clock. */
function sendKey(key) {
  const sent = epochNow();
  xdotool(["key", key]);
  xdotoolStarts.push(epochNow() - sent);
  return sent;
}

/** A round's inputs and composition ends with their times in epoch ms. */
function onEpoch(round) {
  const shift = (s) => ({
    ...s,
    at: round.origin + s.at,
    painted: s.painted === undefined ? undefined : round.origin + s.painted,
  });
  return {
    inputs: round.inputs.map(shift),
    ends: round.compositions.filter((c) => c.type === "end").map(shift),
  };
}

const pinyinOf = (data) => (data ?? "").replace(/[^a-z]/g, "");

/**
 * The figures of one word typed: a preedit sample per letter whose preedit change was
 * seen, the Space's sample if its characters came.
 */
function wordFigures(word, sent, space, round) {
  const { inputs, ends } = onEpoch(round);
  const preedits = [];
  let missed = 0;
  let from = 0;
  for (let i = 0; i < word.length; i++) {
    const next = i + 1 < word.length ? sent[i + 1] : space;
    const index = inputs.findIndex(
      (s, k) =>
        k >= from &&
        s.type === PREEDIT &&
        s.at >= sent[i] &&
        (/[a-z]/.test(s.data ?? "")
          ? pinyinOf(s.data) === word.slice(0, i + 1)
          : s.at < next),
    );
    if (index < 0) {
      missed++;
      continue;
    }
    preedits.push(inputs[index].painted - sent[i]);
    from = index + 1;
  }
  const commit =
    inputs.find((s) => s.at >= space && s.type !== PREEDIT && s.data) ??
    ends.find((s) => s.at >= space);
  return {
    preedits,
    missed,
    space: commit ? commit.painted - space : null,
    committed: commit?.data ?? "",
  };
}

/** Waits until the input method composes in the focused field, then for a quiet page. */
async function waitForComposing(rounds, what) {
  const first = await rounds.count();
  await typeUntilComposing(
    async () =>
      (await rounds.since(first)).some((r) =>
        r.compositions.some((c) => c.type === "start"),
      ),
    `${what} composing`,
    { pauseMs: 1500 },
  );
  await sleep(1500);
}

/** Types the words into the focused editor; the figures of all of them. */
async function measure(rounds, what) {
  await waitForComposing(rounds, what);
  const figures = { preedits: [], spaces: [], missed: 0, lostWords: 0 };
  for (let w = 0; w < WORDS; w++) {
    const word = PINYIN[w % PINYIN.length];
    const before = await rounds.count();
    const sent = [];
    for (const letter of word) {
      sent.push(sendKey(letter));
      await sleep(Math.max(0, sent.at(-1) + GAP - epochNow()));
    }
    const space = sendKey("space");
    // No reading of the page while keys go out: the round is fetched once it has ended.
    await sleep(1000);
    const round = await waitFor(
      async () => (await rounds.since(before))[0] ?? null,
      { timeout: 30000, interval: 200, what: `${what}: the round of ${word}` },
    );
    const one = wordFigures(word, sent, space, round);
    figures.preedits.push(...one.preedits);
    figures.missed += one.missed;
    if (one.space === null || !/^\p{Script=Han}+$/u.test(one.committed)) {
      figures.lostWords++;
    } else {
      figures.spaces.push(one.space);
    }
    await sleep(300);
  }
  return figures;
}

function report(who, note, { preedits, spaces, missed, lostWords }) {
  const none = "no sample";
  console.log(`    ${who}, ${note}:`);
  console.log(
    `      key → preedit painted: ${preedits.length ? describe(preedits) : none}${missed ? ` (${missed} keys without a preedit change of their own)` : ""}`,
  );
  console.log(
    `      Space → characters painted: ${spaces.length ? describe(spaces) : none}${lostWords ? ` (${lostWords} words without Chinese characters committed)` : ""}`,
  );
}

const [screen] = xdotool(["getdisplaygeometry"]);
console.log(
  `typing Chinese through an input method: screen ${screen?.replace(" ", " × ")}, windows ${TYPING_WIDTH} × ${TYPING_HEIGHT}; ` +
    `${WORDS} words (${PINYIN.join(", ")}) typed ${GAP} ms a letter, then Space`,
);
const pages = await startEditablePages();
try {
  for (const kind of INPUT_METHODS) {
    console.log(`  ${kind}:`);
    const profile = makeProfile(`typing-ime-${kind}`);
    let im = await startInputMethod(kind, profile);
    try {
      await typeInFrostpad(
        profile,
        { bus: im.bus, env: im.env },
        async (note, rounds) =>
          report(
            "Frostpad",
            note.name,
            await measure(rounds, `Frostpad, ${note.name}`),
          ),
      );
    } finally {
      await im.stop();
    }
    // MiniBrowser with the same input method, started afresh for a profile of its own.
    const browserProfile = makeProfile(`typing-ime-${kind}-minibrowser`);
    im = await startInputMethod(kind, browserProfile);
    try {
      for (const note of TYPING_NOTES) {
        await pages.typeIn(
          note,
          {
            ...profileEnv(browserProfile),
            DBUS_SESSION_BUS_ADDRESS: im.bus.address,
            ...im.env,
          },
          async (_, rounds) =>
            report(
              "MiniBrowser",
              note.name,
              await measure(rounds, `MiniBrowser, ${note.name}`),
            ),
        );
      }
    } finally {
      await im.stop();
    }
  }
  console.log(
    `  xdotool's own start, within every figure above: ${describe(xdotoolStarts)}`,
  );
} finally {
  pages.close();
}
