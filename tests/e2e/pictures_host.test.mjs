// The picture store and the local path opener on the real app, called through the page's
// message channel the way the page script calls them.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import {
  launchApp,
  makeProfile,
  openedUrls,
  sleep,
  waitFor,
} from "./harness.mjs";

const PICTURE_NAME = /^img-\d{8}-\d{6}-\d{9}\.(png|jpg|webp|gif|bmp)$/;

function command(app, name, args) {
  return app.command(name, args);
}

function ok(answer) {
  assert.ok(
    "ok" in answer,
    `expected success, got ${JSON.stringify(answer).slice(0, 300)}`,
  );
  return answer.ok;
}

export const tests = [
  [
    "pictures are saved, resolved, located and exported through the channel",
    async () => {
      const profile = makeProfile("pictures");
      const app = await launchApp(profile);
      try {
        const images = path.join(profile.dataFolder, "images");
        // Random bytes (every byte value) in the page's number-array form.
        const picture = crypto.randomBytes(300 * 1000);
        const name = ok(
          await command(app, "save_pasted_image", {
            bytes: Array.from(picture),
            extension: " JPEG ",
          }),
        );
        assert.match(name, PICTURE_NAME);
        assert.ok(name.endsWith(".jpg"), name);
        assert.deepEqual(fs.readFileSync(path.join(images, name)), picture);

        assert.equal(
          ok(
            await command(app, "resolve_pasted_image", {
              filename: ` ${name}\n`,
            }),
          ),
          `data:image/jpeg;base64,${picture.toString("base64")}`,
        );
        assert.equal(
          ok(
            await command(app, "resolve_pasted_image_path", { filename: name }),
          ),
          path.join(images, name),
        );

        const target = path.join(profile.dir, "exported", "deeper", "copy.jpg");
        assert.equal(
          ok(
            await command(app, "export_pasted_image", {
              filename: name,
              targetPath: target,
            }),
          ),
          null,
        );
        assert.deepEqual(fs.readFileSync(target), picture);

        // Two saves back to back both keep their own file.
        const first = ok(
          await command(app, "save_pasted_image", { bytes: [1, 2, 3] }),
        );
        const second = ok(
          await command(app, "save_pasted_image", {
            bytes: [4, 5],
            extension: null,
          }),
        );
        assert.notEqual(first, second);
        assert.deepEqual(
          [...fs.readFileSync(path.join(images, first))],
          [1, 2, 3],
        );
        assert.deepEqual(
          [...fs.readFileSync(path.join(images, second))],
          [4, 5],
        );
        assert.deepEqual(
          fs.readdirSync(images).sort(),
          [name, first, second].sort(),
        );
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "picture commands refuse bad arguments with their messages",
    async () => {
      const profile = makeProfile("picture-refusals");
      const app = await launchApp(profile);
      try {
        const cases = [
          ["save_pasted_image", { bytes: [] }, "图片数据为空"],
          [
            "save_pasted_image",
            { bytes: [1, 256] },
            "invalid args `bytes` for command `save_pasted_image`: invalid value: integer `256` at index 1, expected an integer from 0 to 255",
          ],
          [
            "save_pasted_image",
            { bytes: [0.5] },
            "invalid args `bytes` for command `save_pasted_image`: invalid type: floating point `0.5` at index 0, expected an integer from 0 to 255",
          ],
          ["resolve_pasted_image", { filename: "../x.png" }, "图片标记无效"],
          ["resolve_pasted_image", { filename: "img-1.png" }, "图片文件不存在"],
          ["resolve_pasted_image_path", { filename: "." }, "图片标记无效"],
          [
            "export_pasted_image",
            { filename: "img-1.png", targetPath: " " },
            "图片文件不存在",
          ],
        ];
        for (const [name, args, message] of cases) {
          assert.deepEqual(
            await command(app, name, args),
            { error: message },
            `${name} ${JSON.stringify(args)}`,
          );
        }
        assert.ok(fs.existsSync(path.join(profile.dataFolder, "images")));
        assert.deepEqual(
          fs.readdirSync(path.join(profile.dataFolder, "images")),
          [],
        );
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "open_local_path hands an existing file or folder to the desktop's handler",
    async () => {
      const profile = makeProfile("open-path");
      const app = await launchApp(profile);
      try {
        const file = path.join(profile.dir, "a note file.txt");
        fs.writeFileSync(file, "text");
        const folder = path.join(profile.dir, "a folder");
        fs.mkdirSync(folder);

        assert.equal(
          ok(await command(app, "open_local_path", { path: `  ${file}\n` })),
          null,
        );
        assert.equal(
          ok(await command(app, "open_local_path", { path: folder })),
          null,
        );
        await waitFor(() => openedUrls(profile).length >= 2, {
          what: "the opener",
        });

        for (const [args, message] of [
          [{ path: "" }, "文件路径无效"],
          [{ path: " \n " }, "文件路径无效"],
          [{ path: `"${file}"` }, "文件或文件夹不存在。"],
          [{ path: pathToFileURL(file).href }, "文件或文件夹不存在。"],
          [
            { path: path.join(profile.dir, "gone.txt") },
            "文件或文件夹不存在。",
          ],
        ]) {
          assert.deepEqual(
            await command(app, "open_local_path", args),
            { error: message },
            JSON.stringify(args),
          );
        }
        await sleep(300);
        // The desktop hands a local file to a handler as its plain path.
        assert.deepEqual(openedUrls(profile), [file, folder]);
      } finally {
        await app.stop();
      }
    },
  ],
];
