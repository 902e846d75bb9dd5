// An 8 MB pasted picture as the page handles it, both ways in one run: the old one sends the
// bytes as JSON text of numbers through the message handler, the new one POSTs them as they are
// to the request address (as ui/shell/bridge.ts invokeWithBytes does). Then the host answers a
// name, resolve_pasted_image answers a data address, and the picture is decoded and shown.
// Timed inside the page; the host's own part is split out by build/host/bench_pictures.
// Then the whole way in the editor: the picture offered on the X clipboard (xclip), a real
// Ctrl+V (xdotool), and from the key to the pasted picture's element decoded and painted
// (two animation frames after it is complete); the first paste after the start apart.
// Also prints the host process's peak memory (VmHWM) across the runs.
//   tools/e2e.sh bench/picture_paste.mjs [--runs N] [--megabytes N]
import fs from "node:fs";
import {
  clipboardTargets,
  launchApp,
  makeProfile,
  offerPicture,
  sleep,
  stopDriver,
  waitFor,
  xdotool,
} from "../tests/e2e/harness.mjs";
import { argValue, describe, noisyPng } from "./common.mjs";

const RUNS = argValue("--runs", 7);
const MEGABYTES = argValue("--megabytes", 8);

const file = noisyPng(MEGABYTES, "frostpad-paste-");
const bytes = fs.readFileSync(file);
console.log(`picture: ${file}, ${(bytes.length / 1e6).toFixed(1)} MB`);

const peakKb = (pid) =>
  Number(
    /VmHWM:\s+(\d+)/.exec(
      fs.readFileSync(`/proc/${pid}/status`, "utf8"),
    )?.[1] ?? 0,
  );

const EDITOR = ".rich-editor-prosemirror";

/** `runs` + 1 real pastes into a new note, each timed from the key to painted, in ms. */
async function pasteInEditor(runs) {
  await app.browser.refresh();
  await waitFor(
    () => app.run(() => !!document.querySelector(".editor-empty button")),
    {
      what: "the empty editor",
    },
  );
  await app.run(() => document.querySelector(".editor-empty button").click());
  await waitFor(() => app.run((s) => !!document.querySelector(s), EDITOR), {
    what: "the new note's editor",
  });
  const times = [];
  for (let i = 0; i <= runs; i++) {
    await (await app.browser.$(EDITOR)).click();
    xdotool(["key", "ctrl+End"]);
    const stopOffer = offerPicture(file);
    try {
      await waitFor(() => clipboardTargets().includes("image/png"), {
        what: "the picture on the X clipboard",
      });
      await app.run((s) => {
        window.__benchPasted = null;
        const before = document.querySelectorAll(`${s} img`).length;
        window.addEventListener(
          "keydown",
          function onKey(event) {
            if (event.key !== "v") return;
            window.removeEventListener("keydown", onKey, true);
            const t0 = performance.now();
            const poll = () => {
              const all = document.querySelectorAll(`${s} img`);
              const img = all[all.length - 1];
              if (all.length > before && img.complete && img.naturalWidth > 0) {
                requestAnimationFrame(() =>
                  requestAnimationFrame(() => {
                    window.__benchPasted = performance.now() - t0;
                  }),
                );
              } else {
                requestAnimationFrame(poll);
              }
            };
            requestAnimationFrame(poll);
          },
          true,
        );
      }, EDITOR);
      xdotool(["key", "--clearmodifiers", "ctrl+v"]);
      times.push(
        await waitFor(() => app.run(() => window.__benchPasted), {
          timeout: 60000,
          what: `paste ${i + 1} shown`,
        }),
      );
    } finally {
      stopOffer();
    }
    await sleep(2500); // past the autosave
  }
  return times;
}

const app = await launchApp(makeProfile("picture-paste"));
try {
  await sleep(3000);
  await app.browser.setTimeout({ script: 600000 });
  const before = peakKb(app.pid);
  // The bytes travel to the page once, outside the timing, as base64.
  await app.browser.executeAsync((base64, done) => {
    const raw = atob(base64);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    window.__benchPicture = bytes;
    done(true);
  }, bytes.toString("base64"));
  const timed = (way) =>
    app.browser.executeAsync(
      (runs, way, done) => {
        const post = (name, argsJson) =>
          window.webkit.messageHandlers.frostpad
            .postMessage(
              `{"kind":"command","name":"${name}","args":${argsJson}}`,
            )
            .then((reply) => {
              const answer = JSON.parse(reply);
              if ("error" in answer) throw new Error(answer.error);
              return answer.ok;
            });
        (async () => {
          const out = [];
          for (let i = 0; i <= runs; i++) {
            const t0 = performance.now();
            const picture = window.__benchPicture;
            let name;
            let t1 = t0;
            if (way === "address") {
              const request =
                '{"kind":"command","name":"save_pasted_image","args":{"extension":"png"}}';
              const answer = JSON.parse(
                await (
                  await fetch(
                    `/__frostpad/request?request=${encodeURIComponent(request)}`,
                    {
                      method: "POST",
                      body: picture,
                    },
                  )
                ).text(),
              );
              if ("error" in answer) throw new Error(answer.error);
              name = answer.ok;
            } else {
              // As ui/shell/bridge.ts bytesJsonText writes it.
              const digits = new Uint8Array(picture.length * 4 + 2);
              let p = 0;
              digits[p++] = 0x5b;
              for (let k = 0; k < picture.length; k++) {
                const v = picture[k];
                if (k > 0) digits[p++] = 0x2c;
                if (v >= 100) {
                  digits[p++] = 0x30 + ((v / 100) | 0);
                  digits[p++] = 0x30 + (((v / 10) | 0) % 10);
                } else if (v >= 10) {
                  digits[p++] = 0x30 + ((v / 10) | 0);
                }
                digits[p++] = 0x30 + (v % 10);
              }
              digits[p++] = 0x5d;
              const bytesJson = new TextDecoder("latin1").decode(
                digits.subarray(0, p),
              );
              const argsJson = `{"bytes":${bytesJson},"extension":"png"}`;
              t1 = performance.now();
              name = await post("save_pasted_image", argsJson);
            }
            const t2 = performance.now();
            const address = await post(
              "resolve_pasted_image",
              JSON.stringify({ filename: name }),
            );
            const t3 = performance.now();
            const img = new Image();
            img.src = address;
            document.body.append(img);
            await img.decode();
            await new Promise((r) =>
              requestAnimationFrame(() => requestAnimationFrame(r)),
            );
            const t4 = performance.now();
            img.remove();
            if (i > 0) {
              out.push({
                total: t4 - t0,
                encode: t1 - t0,
                save: t2 - t1,
                resolve: t3 - t2,
                show: t4 - t3,
              });
            }
          }
          return out;
        })().then(done, (e) => done({ error: String(e) }));
      },
      RUNS,
      way,
    );
  const ways = {
    message: await timed("message"),
    address: await timed("address"),
  };
  for (const runs of Object.values(ways))
    if (runs.error) throw new Error(runs.error);
  const after = peakKb(app.pid);
  console.log(
    `\n${(bytes.length / 1e6).toFixed(1)} MB picture, timed inside the page:`,
  );
  const label = {
    message: "numbers as JSON text through the message handler (old)",
    address: "raw bytes POSTed to the request address",
  };
  for (const [way, runs] of Object.entries(ways)) {
    const column = (key) => runs.map((r) => r[key]);
    console.log(`  ${label[way]}:`);
    console.log(
      `    paste to shown (aim ≤ 1000 ms): ${describe(column("total"))}`,
    );
    if (way === "message") {
      console.log(
        `      page builds the bytes' JSON text: ${describe(column("encode"))}`,
      );
    }
    console.log(
      `      save_pasted_image round trip: ${describe(column("save"))}`,
    );
    console.log(
      `      resolve_pasted_image round trip: ${describe(column("resolve"))}`,
    );
    console.log(`      decode and paint: ${describe(column("show"))}`);
  }
  console.log(
    `  host process peak memory (VmHWM): ${Math.round(before / 1024)} MB before, ${Math.round(after / 1024)} MB after`,
  );

  const pasted = await pasteInEditor(RUNS);
  console.log(
    "  in the editor, Ctrl+V of the picture on the X clipboard → shown and painted:",
  );
  console.log(
    `    the first paste after the start: ${pasted[0].toFixed(0)} ms`,
  );
  console.log(
    `    the pastes after it (aim ≤ 1000 ms): ${describe(pasted.slice(1))}`,
  );
} finally {
  await app.stop();
  stopDriver();
}
