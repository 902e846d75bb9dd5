// The command channel's three ways, the message handler, the request address (a POST to
// app://localhost/__frostpad/request) and the pages' extension (the answer in shared memory),
// on the real app: the same requests get the same answer text, byte for byte, successes and
// failures alike, and a picture sent as raw bytes is stored like one sent as an array of
// numbers.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import {
  descendants,
  launchApp,
  makeProfile,
  ok,
  sqliteRows,
} from "./harness.mjs";

// Sends each request text every way from inside the page; answers [message, address, shared]
// texts.
function everyWay(app, texts) {
  return app.browser.executeAsync((texts, done) => {
    const shared = (text) =>
      new Promise((resolve, reject) => {
        if (typeof window.__frostpadRequestShared !== "function") {
          reject(new Error("the pages' extension is not loaded"));
          return;
        }
        window.__frostpadRequestShared(text, (reply, error) =>
          reply === null ? reject(new Error(error)) : resolve(reply),
        );
      });
    (async () => {
      const out = [];
      for (const text of texts) {
        const message =
          await window.webkit.messageHandlers.frostpad.postMessage(text);
        const response = await fetch("/__frostpad/request", {
          method: "POST",
          body: text,
        });
        out.push([message, await response.text(), await shared(text)]);
      }
      return out;
    })().then(done, (e) => done({ error: String(e) }));
  }, texts);
}

// A POST of raw bytes with the request text in the address; answers the response text, or
// "refused: …" when the fetch fails.
function postRaw(app, request, bytes, method = "POST") {
  return app.browser.executeAsync(
    (request, bytes, method, done) => {
      fetch(`/__frostpad/request?request=${encodeURIComponent(request)}`, {
        method,
        body: method === "POST" ? new Uint8Array(bytes) : undefined,
      })
        .then((r) => r.text())
        .then(done, (e) => done(`refused: ${e}`));
    },
    request,
    bytes,
    method,
  );
}

const request = (name, args, kind = "command") =>
  JSON.stringify({ kind, name, args });

export const tests = [
  [
    "every way gives the same answer text, including errors and awkward text",
    async () => {
      const profile = makeProfile("request-address");
      const app = await launchApp(profile);
      try {
        const titles = [
          "笔记 😀 emoji",
          "",
          'quote " back \\ slash',
          "tab\tnl\n",
        ];
        for (const [i, title] of titles.entries()) {
          const note = ok(await app.command("create_note"));
          ok(
            await app.command("save_note", {
              id: note.id,
              title,
              content: `<p>${"正文".repeat(i * 100)} ${title}</p>`,
            }),
          );
        }
        // Stored text the page could never send: a lone surrogate's bytes (ill-formed UTF-8)
        // and a NUL.
        sqliteRows(
          profile.db,
          "INSERT INTO notes (title, content, created_at, updated_at) VALUES " +
            "(CAST(X'61EDA080' AS TEXT), CAST(X'3C703E00FF3C2F703E' AS TEXT), " +
            "'2026-01-01 00:00:00', '2026-01-01 00:00:00')",
        );
        const texts = [
          request("list_notes", { query: null }),
          request("list_notes", { query: "正文" }),
          request("list_notes", { query: 5 }),
          request("save_note", { id: 1.5, title: "", content: "" }),
          request("save_note", { id: 999999, title: "x", content: "y" }),
          request("resolve_pasted_image", { filename: "../x.png" }),
          request("resolve_pasted_image", { filename: "img-missing.png" }),
          request("no_such_command", {}),
          request("app.version", {}, "shell"),
          "{not json",
        ];
        const answers = await everyWay(app, texts);
        assert.ok(!answers.error, answers.error);
        for (const [i, [message, address, shared]] of answers.entries()) {
          assert.equal(address, message, texts[i]);
          assert.equal(shared, message, texts[i]);
        }
        // Each answer's file is closed on both sides once read: forty more leave no descriptors.
        const openFiles = () =>
          [app.pid, ...descendants(app.pid)]
            .map((pid) => {
              try {
                return fs.readdirSync(`/proc/${pid}/fd`).length;
              } catch {
                return 0;
              }
            })
            .reduce((a, b) => a + b, 0);
        const filesBefore = openFiles();
        const again = await everyWay(app, Array(40).fill(texts[0]));
        assert.ok(!again.error, again.error);
        assert.ok(
          openFiles() < filesBefore + 10,
          `open files ${filesBefore} → ${openFiles()}`,
        );
        const all = JSON.parse(answers[0][0]).ok;
        assert.equal(all.length, titles.length + 1);
        // Each byte of the surrogate's encoding is a maximal ill-formed part of its own.
        assert.equal(all.at(-1).title, "a\ufffd\ufffd\ufffd");
        assert.equal(all.at(-1).content, "<p>\u0000\ufffd</p>");
        assert.deepEqual(
          all
            .slice(0, -1)
            .map((n) => n.title)
            .sort(),
          [...titles].sort(),
        );
        assert.match(JSON.parse(answers[3][0]).error, /`id`.*save_note/);
        assert.equal(JSON.parse(answers[4][0]).error, "Query returned no rows");
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a long list asked for in two parts arrives whole, in order, no note missing or doubled",
    async () => {
      const profile = makeProfile("list-in-parts");
      const app = await launchApp(profile);
      try {
        // 250 notes, some sharing an update time, one with text that looks like JSON.
        const rows = Array.from(
          { length: 250 },
          (_, i) =>
            `('标题 ${i}', '<p>},{"id":${i}]</p>', '2026-01-01 00:00:00', ` +
            `'2026-01-01 00:${String(Math.floor(i / 5) % 60).padStart(2, "0")}:00')`,
        );
        sqliteRows(
          profile.db,
          `INSERT INTO notes (title, content, created_at, updated_at) VALUES ${rows.join(",")}`,
        );
        const result = await app.browser.executeAsync((done) => {
          const post = (text) =>
            window.webkit.messageHandlers.frostpad.postMessage(text);
          (async () => {
            const whole = JSON.parse(
              await post(
                '{"kind":"command","name":"list_notes","args":{"query":null}}',
              ),
            ).ok;
            const first = JSON.parse(
              await post(
                '{"kind":"command","name":"list_notes","firstPart":100,"args":{"query":null}}',
              ),
            );
            const rest = JSON.parse(
              await post(
                `{"kind":"shell","name":"answer.rest","args":{"id":${first.more}}}`,
              ),
            );
            // The page takes the rest through its extension: the same text.
            const again = JSON.parse(
              await post(
                '{"kind":"command","name":"list_notes","firstPart":100,"args":{"query":null}}',
              ),
            );
            const sharedRest = await new Promise((resolve, reject) =>
              window.__frostpadRequestShared(
                `{"kind":"shell","name":"answer.rest","args":{"id":${again.more}}}`,
                (reply, error) =>
                  reply === null ? reject(new Error(error)) : resolve(reply),
              ),
            );
            return {
              whole,
              first: first.ok,
              rest: rest.ok,
              sharedRest: JSON.parse(sharedRest).ok,
            };
          })().then(done, (e) => done({ error: String(e) }));
        });
        assert.ok(!result.error, result.error);
        assert.equal(result.first.length, 100);
        assert.equal(result.rest.length, 150);
        assert.deepEqual([...result.first, ...result.rest], result.whole);
        assert.deepEqual(result.sharedRest, result.rest);
        assert.equal(new Set(result.whole.map((n) => n.id)).size, 250);
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a list of many parts, saved to while it travels, arrives as one list, no note missing or doubled",
    async () => {
      const profile = makeProfile("list-in-many-parts");
      const app = await launchApp(profile);
      try {
        // 2,600 notes of about 4 KB: more than two parts after the first. Each has a time of
        // its own, one minute apart, so the one saved below is the oldest until then.
        const body = "<p>" + "段落 paragraph ".repeat(260) + "</p>";
        sqliteRows(
          profile.db,
          `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2600)
           INSERT INTO notes (title, content, created_at, updated_at)
           SELECT '标题 ' || i, '${body}', '2026-01-01 00:00:00',
                  printf('2026-01-%02d %02d:%02d:00', 1 + i / 1440, i / 60 % 24, i % 60) FROM n`,
        );
        const result = await app.browser.executeAsync((done) => {
          const post = (text) =>
            window.webkit.messageHandlers.frostpad.postMessage(text);
          const shared = (text) =>
            new Promise((resolve, reject) =>
              window.__frostpadRequestShared(text, (reply, error) =>
                reply === null ? reject(new Error(error)) : resolve(reply),
              ),
            );
          (async () => {
            const listed = post(
              '{"kind":"command","name":"list_notes","firstPart":100,"args":{"query":null}}',
            );
            // The oldest note is saved while the list is being written: it moves to the top.
            const saved = post(
              '{"kind":"command","name":"save_note","args":{"id":1,"title":"改过","content":"<p>新</p>"}}',
            );
            let reply = JSON.parse(await listed);
            const all = [...reply.ok];
            let parts = 1;
            while (reply.more !== undefined) {
              reply = JSON.parse(
                await shared(
                  `{"kind":"shell","name":"answer.rest","args":{"id":${reply.more}}}`,
                ),
              );
              if (!reply.ok) throw new Error(JSON.stringify(reply));
              all.push(...reply.ok);
              parts++;
            }
            return {
              parts,
              saved: JSON.parse(await saved).ok,
              ids: all.map((n) => n.id),
              times: all.map((n) => n.updated_at),
              afterwards: JSON.parse(
                await post(
                  '{"kind":"command","name":"list_notes","args":{"query":null}}',
                ),
              ).ok.map((n) => n.id),
            };
          })().then(done, (e) => done({ error: String(e) }));
        });
        assert.ok(!result.error, result.error);
        assert.ok(result.parts >= 4, `${result.parts} parts`);
        assert.equal(result.saved.title, "改过");
        assert.equal(result.ids.length, 2600);
        assert.equal(new Set(result.ids).size, 2600);
        // Newest first: the list is the one from before the save or the one after it.
        const sorted = [...result.times].sort().reverse();
        assert.deepEqual(result.times, sorted);
        assert.equal(result.afterwards[0], 1);
        assert.ok(
          result.ids[0] === 1 || result.ids.at(-1) === 1,
          `note 1 at ${result.ids.indexOf(1)}`,
        );
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a picture sent as raw bytes is stored and answered like one sent as numbers",
    async () => {
      const profile = makeProfile("request-address-pictures");
      const app = await launchApp(profile);
      try {
        const images = path.join(profile.dataFolder, "images");
        const picture = crypto.randomBytes(200 * 1000);
        const raw = await postRaw(
          app,
          request("save_pasted_image", { extension: " JPEG " }),
          Array.from(picture),
        );
        const rawName = JSON.parse(raw).ok;
        assert.match(rawName, /^img-\d{8}-\d{6}-\d{9}\.jpg$/, raw);
        assert.deepEqual(fs.readFileSync(path.join(images, rawName)), picture);
        const numbersName = ok(
          await app.command("save_pasted_image", {
            bytes: Array.from(picture),
            extension: "jpeg",
          }),
        );
        const resolved = await everyWay(app, [
          request("resolve_pasted_image", { filename: rawName }),
          request("resolve_pasted_image", { filename: numbersName }),
        ]);
        const address = `{"ok":"data:image/jpeg;base64,${picture.toString("base64")}"}`;
        assert.deepEqual(resolved, [
          [address, address, address],
          [address, address, address],
        ]);

        // Failures: the same messages as the number form, and raw bytes only where a
        // command takes them.
        assert.deepEqual(
          await app.command("save_pasted_image", { bytes: [] }),
          { error: "图片数据为空" },
        );
        const cases = [
          [
            request("save_pasted_image", {}),
            [],
            /^\{"error":"图片数据为空"\}$/,
          ],
          [
            request("save_pasted_image", { extension: 3 }),
            [1],
            /`extension`.*save_pasted_image/,
          ],
          [
            request("save_pasted_image", { bytes: [1] }),
            [1],
            /`bytes`.*save_pasted_image.*both/,
          ],
          [request("list_notes", {}), [1], /`bytes`.*list_notes/],
          [request("app.version", {}, "shell"), [1], /no raw bytes/],
          ["{not json", [1], /malformed request/],
        ];
        for (const [text, bytes, expected] of cases) {
          assert.match(await postRaw(app, text, bytes), expected, text);
        }
        // Only POSTs are served.
        assert.match(
          await postRaw(app, request("list_notes", {}), [], "GET"),
          /^refused/,
        );
        assert.equal(fs.readdirSync(images).length, 2);
      } finally {
        await app.stop();
      }
    },
  ],
];
