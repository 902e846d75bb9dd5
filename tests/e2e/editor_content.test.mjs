// Pictures and links in the editor on the real app: a PNG pasted from the X clipboard with
// Ctrl+V, a large one shown through a short address, a clipboard holding a text and a picture at once (Ctrl+V takes the text, the
// menu's 粘贴 the picture), the context menu and the picture viewer, web and file links made
// from the menu, opened by a click or the menu (seen through a recording desktop handler, not
// a real browser) and turned back into text.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  click,
  clipboardTargets,
  focusField,
  makeProfile,
  offerPicture,
  openMainPage,
  openedUrls,
  screenshot,
  sqliteRows,
  startHelperScript,
  waitFor,
  xdotool,
  centreOf,
  pointerClick,
} from "./harness.mjs";

const EDITOR = ".rich-editor-prosemirror";

const rows = (profile) =>
  sqliteRows(profile.db, "SELECT id, title, content FROM notes ORDER BY id");

/** Clicks the context menu's entry `text`: a real pointer click when `win` is given. */
async function menuEntry(app, text, win = null) {
  const centre = await waitFor(
    () =>
      app.run((t) => {
        const button = Array.from(
          document.querySelectorAll(".editor-context-menu button"),
        ).find((b) => b.textContent === t);
        if (!button) return null;
        const r = button.getBoundingClientRect();
        return {
          x: Math.round(r.left + r.width / 2),
          y: Math.round(r.top + r.height / 2),
        };
      }, text),
    { what: `the menu entry ${text}` },
  );
  if (win) {
    xdotool([
      "mousemove",
      "--window",
      win,
      String(centre.x),
      String(centre.y),
      "click",
      "1",
    ]);
    return;
  }
  await app.run((t) => {
    const button = Array.from(
      document.querySelectorAll(".editor-context-menu button"),
    ).find((b) => b.textContent === t);
    button.click();
  }, text);
}

const menuEntries = (app) =>
  app.run(() =>
    Array.from(document.querySelectorAll(".editor-context-menu button")).map(
      (b) => b.textContent,
    ),
  );

async function waitForMenuClosed(app) {
  await waitFor(
    () =>
      app.run(() => document.querySelector(".editor-context-menu") === null),
    { what: "the context menu closed" },
  );
}

/**
 * Owns the X clipboard with `file` as image/png and `text` as plain text at once, as a
 * browser does after copying a picture; resolves once both are on offer.
 */
function offerPictureAndText(file, text) {
  return startHelperScript(
    "clipboard_owner.py",
    [file, text],
    () => {
      const targets = clipboardTargets().split("\n");
      return targets.includes("image/png") && targets.includes("UTF8_STRING");
    },
    "the picture and the text on the X clipboard",
  );
}

/** The picture's menu entry 复制, which must put the picture itself on the clipboard. */
async function copyPictureFromMenu(app, win) {
  await pointerClick(app, win, ".editor-image", "3");
  await menuEntry(app, "复制");
  await waitFor(() => clipboardTargets().includes("image/png"), {
    what: "the copied picture on the X clipboard",
  });
  assert.equal(
    await app.run(() => document.querySelector(".error-banner")),
    null,
  );
}

export const tests = [
  [
    "a PNG pasted with Ctrl+V is stored in images/, named in frostpad.db, and shows after a restart",
    async () => {
      const profile = makeProfile("paste-picture");
      const png = path.join(profile.dir, "red.png");
      execFileSync("convert", ["-size", "64x48", "xc:#d03030", png]);
      let { app, win } = await openMainPage(profile);
      let stopOffer = () => {};
      try {
        await click(app, "button.primary-button.large"); // 创建第一条笔记
        await focusField(app, EDITOR);
        stopOffer = offerPicture(png);
        await waitFor(() => clipboardTargets().includes("image/png"), {
          what: "the picture on the X clipboard",
        });
        xdotool(["key", "--clearmodifiers", "ctrl+v"]);
        const images = path.join(profile.dataFolder, "images");
        const content = await waitFor(
          () => rows(profile)[0]?.content.match(/frostpad-image:\/\/([^"]+)/),
          { timeout: 10000, what: "the picture in frostpad.db" },
        );
        const name = decodeURIComponent(content[1]);
        assert.match(name, /^img-\d{8}-\d{6}-\d{9}\.png$/);
        assert.deepEqual(
          fs.readFileSync(path.join(images, name)),
          fs.readFileSync(png),
        );

        // The context menu and the viewer on the picture, with screenshots.
        await pointerClick(app, win, ".editor-image", "3");
        await waitFor(
          () => app.run(() => !!document.querySelector(".editor-context-menu")),
          { what: "the context menu" },
        );
        screenshot("editor-context-menu.png", win);
        xdotool(["key", "Escape"]);
        const { x, y } = await centreOf(app, ".editor-image");
        xdotool(["mousemove", "--window", win, String(x), String(y)]);
        xdotool(["click", "--repeat", "2", "--delay", "80", "1"]);
        await waitFor(
          () => app.run(() => !!document.querySelector(".image-lightbox")),
          { what: "the picture viewer" },
        );
        screenshot("editor-picture-viewer.png", win);
        xdotool(["key", "Escape"]);
        await waitFor(
          () => app.run(() => !document.querySelector(".image-lightbox")),
          { what: "the viewer closed" },
        );

        // 复制 puts the picture itself on the clipboard.
        stopOffer();
        await copyPictureFromMenu(app, win);

        // 另存为 from the menu, through the native save dialog.
        const copy = path.join(profile.dir, "saved", "copy.png");
        fs.mkdirSync(path.dirname(copy), { recursive: true });
        await pointerClick(app, win, ".editor-image", "3");
        await menuEntry(app, "另存为");
        const dialog = await waitFor(
          () => app.visibleWindows().find((id) => id !== win),
          { what: "the save dialog" },
        );
        xdotool(["windowactivate", "--sync", dialog]);
        xdotool(["key", "--clearmodifiers", "ctrl+a"]);
        xdotool(["type", "--delay", "20", copy]);
        xdotool(["key", "--clearmodifiers", "Return"]);
        await waitFor(() => fs.existsSync(copy), {
          timeout: 8000,
          what: "the saved copy",
        });
        assert.deepEqual(fs.readFileSync(copy), fs.readFileSync(png));
      } finally {
        stopOffer();
        await app.stop();
      }
      ({ app, win } = await openMainPage(profile));
      try {
        await waitFor(
          () =>
            app.run(() => {
              const img = document.querySelector(".editor-image");
              return img?.complete && img.naturalWidth === 64;
            }),
          { what: "the picture shown again" },
        );
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "a large picture shows through a short address: a selection over it stays quick to hand to the desktop, and the address goes with the note",
    async () => {
      const profile = makeProfile("picture-address");
      const png = path.join(profile.dir, "noise.png");
      execFileSync("convert", [
        "-size",
        "320x320",
        "xc:gray",
        "+noise",
        "Random",
        png,
      ]);
      assert.ok(fs.statSync(png).size > 100000, "a picture of some size");
      const { app, win } = await openMainPage(profile);
      let stopOffer = () => {};
      try {
        // Wide enough for the note list, whose 新建 opens the second note.
        xdotool(["windowsize", win, "1000", "700"]);
        await waitFor(() => app.run(() => window.innerWidth >= 1000), {
          what: "the wider window",
        });
        await click(app, "button.primary-button.large"); // 创建第一条笔记
        await focusField(app, EDITOR);
        xdotool(["type", "--delay", "20", "above"]);
        stopOffer = offerPicture(png);
        await waitFor(() => clipboardTargets().includes("image/png"), {
          what: "the picture on the X clipboard",
        });
        xdotool(["key", "--clearmodifiers", "ctrl+v"]);
        const shown = await waitFor(
          () =>
            app.run(() => {
              const img = document.querySelector(".editor-image");
              return img?.complete && img.naturalWidth === 320
                ? img.getAttribute("src")
                : null;
            }),
          { what: "the pasted picture shown" },
        );
        stopOffer();
        assert.ok(shown.startsWith("blob:"), shown.slice(0, 40));
        await waitFor(
          () => rows(profile)[0]?.content.includes("frostpad-image://"),
          { what: "the note saved" },
        );
        assert.doesNotMatch(rows(profile)[0].content, /blob:|data:/);

        // A selection of everything: the desktop's selection gets the short address.
        xdotool(["key", "--clearmodifiers", "ctrl+a"]);
        const selected = await waitFor(
          () => {
            try {
              const html = execFileSync(
                "xclip",
                ["-selection", "primary", "-t", "text/html", "-o"],
                { encoding: "utf8", timeout: 2000 },
              );
              return html.includes("<img") ? html : null;
            } catch {
              return null;
            }
          },
          { what: "the selection's markup on the desktop's selection" },
        );
        assert.ok(selected.includes(shown));
        assert.ok(!selected.includes("data:"));
        assert.ok(selected.length < 4000, `${selected.length} characters`);

        // 复制 still puts the picture itself on the clipboard.
        await copyPictureFromMenu(app, win);

        // Another note: the address is given up.
        await pointerClick(app, win, "button.new-note-button");
        await waitFor(
          () => app.run(() => document.querySelector(".editor-image") === null),
          { what: "the new note open" },
        );
        const fetched = await app.browser.executeAsync((address, done) => {
          fetch(address).then(
            () => done("fetched"),
            () => done("gone"),
          );
        }, shown);
        assert.equal(fetched, "gone");
      } finally {
        stopOffer();
        await app.stop();
      }
    },
  ],
  [
    "web and file links made from the menu open through the desktop's handler on a click",
    async () => {
      const profile = makeProfile("links");
      const target = path.join(profile.dir, "plan.txt");
      fs.writeFileSync(target, "plan\n");
      const { app, win } = await openMainPage(profile);
      try {
        await click(app, "button.primary-button.large");
        await focusField(app, EDITOR);
        xdotool(["type", "--delay", "25", "example.org"]);
        await waitFor(
          () => rows(profile)[0]?.content === "<p>example.org</p>",
          { timeout: 6000, what: "the text saved" },
        );
        xdotool(["key", "ctrl+a"]);
        await pointerClick(app, win, `${EDITOR} p`, "3");
        await menuEntry(app, "设为网页链接");
        await waitFor(
          () =>
            rows(profile)[0].content.includes(
              '<a href="https://example.org" target="_blank"',
            ),
          { timeout: 6000, what: "the web link saved" },
        );
        await pointerClick(app, win, `${EDITOR} a`);
        await waitFor(() => openedUrls(profile).length === 1, {
          what: "the web address opened",
        });
        assert.deepEqual(openedUrls(profile), ["https://example.org"]);

        // A file link from the menu on the link itself, through the prompt.
        xdotool(["key", "End"]);
        await pointerClick(app, win, `${EDITOR} a`, "3");
        await menuEntry(app, "插入文件链接");
        await app.browser.waitUntil(
          async () => {
            try {
              await app.browser.getAlertText();
              return true;
            } catch {
              return false;
            }
          },
          { timeout: 5000 },
        );
        await app.browser.sendAlertText(target);
        await app.browser.acceptAlert();
        await waitFor(
          () =>
            rows(profile)[0].content.includes(
              `data-link-kind="file">plan.txt</a>`,
            ),
          { timeout: 6000, what: "the file link saved" },
        );
        await pointerClick(app, win, `${EDITOR} a[data-link-kind="file"]`);
        await waitFor(() => openedUrls(profile).length === 2, {
          what: "the file opened",
        });
        assert.ok(
          openedUrls(profile)[1].endsWith(target),
          openedUrls(profile)[1],
        );
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "with a text and a picture on the clipboard, Ctrl+V pastes the text and the menu's 粘贴 the picture",
    async () => {
      const profile = makeProfile("paste-text-and-picture");
      const png = path.join(profile.dir, "blue.png");
      execFileSync("convert", ["-size", "40x30", "xc:#3050d0", png]);
      const text = "Frostpad 剪贴板 caption";
      const images = path.join(profile.dataFolder, "images");
      const stored = () =>
        fs.existsSync(images) ? fs.readdirSync(images) : [];
      const plain = (html) => html.replace(/<[^>]*>/g, "");
      const { app, win } = await openMainPage(profile);
      let stopOffer = () => {};
      try {
        await click(app, "button.primary-button.large");
        await focusField(app, EDITOR);
        stopOffer = await offerPictureAndText(png, text);

        // The keyboard paste takes the text and leaves the picture.
        xdotool(["key", "--clearmodifiers", "ctrl+v"]);
        const typed = await waitFor(
          () => {
            const content = rows(profile)[0]?.content;
            return content?.includes(text) && content;
          },
          { timeout: 6000, what: "the pasted text saved" },
        );
        assert.equal(typed, `<p>${text}</p>`);
        assert.equal(
          await app.run(() => document.querySelectorAll("img").length),
          0,
        );
        assert.deepEqual(stored(), []);

        // The menu's 粘贴 takes the picture, beside the text, and closes the menu.
        xdotool(["key", "ctrl+End"]);
        await pointerClick(app, win, `${EDITOR} p`, "3");
        assert.deepEqual(await menuEntries(app), ["粘贴"]);
        await menuEntry(app, "粘贴", win);
        const content = await waitFor(
          () => rows(profile)[0]?.content.match(/frostpad-image:\/\/([^"]+)/),
          { timeout: 10000, what: "the picture in frostpad.db" },
        );
        await waitForMenuClosed(app);
        const name = decodeURIComponent(content[1]);
        assert.deepEqual(stored(), [name]);
        assert.deepEqual(
          fs.readFileSync(path.join(images, name)),
          fs.readFileSync(png),
        );
        assert.equal(plain(content.input), text);
        assert.equal(
          await app.run(() => document.querySelector(".error-banner")),
          null,
        );
      } finally {
        stopOffer();
        await app.stop();
      }
    },
  ],
  [
    "the menu's 打开当前链接 opens web and file links through the desktop's handler and 设为文本 unlinks a web link",
    async () => {
      const profile = makeProfile("link-menu");
      const target = path.join(profile.dir, "plan.txt");
      fs.writeFileSync(target, "plan\n");
      const { app, win } = await openMainPage(profile);
      try {
        const note = (await app.command("create_note")).ok;
        const web = `<a href="https://example.org/docs" target="_blank" rel="noopener noreferrer nofollow" class="editor-link" data-link-kind="web">the docs</a>`;
        const file = `<a href="frostpad-file://${encodeURIComponent(target)}" class="editor-link" data-link-kind="file">plan.txt</a>`;
        const answer = await app.command("save_note", {
          id: note.id,
          title: "Links",
          content: `<p>Read ${web} and ${file} today</p>`,
        });
        assert.ok(answer.ok, JSON.stringify(answer));
        await app.browser.refresh();
        await waitFor(
          () => app.run(() => !!document.querySelector(".note-card")),
          {
            what: "the card",
          },
        );
        await app.run(() => document.querySelector(".note-card").click());
        await waitFor(
          () =>
            app.run(
              (s) => document.querySelectorAll(`${s} a`).length === 2,
              EDITOR,
            ),
          { what: "the two links in the editor" },
        );
        // The caret away from both links: the menu acts on the link under the pointer.
        await focusField(app, EDITOR);
        xdotool(["key", "ctrl+End"]);

        const webLink = `${EDITOR} a[data-link-kind="web"]`;
        const fileLink = `${EDITOR} a[data-link-kind="file"]`;
        await pointerClick(app, win, webLink, "3");
        await waitFor(
          async () => (await menuEntries(app)).includes("设为文本"),
          { what: "the link entries" },
        );
        assert.deepEqual(await menuEntries(app), [
          "粘贴",
          "插入网页链接",
          "插入文件链接",
          "打开当前链接",
          "设为文本",
        ]);
        screenshot("editor-context-menu-link.png", win);
        await menuEntry(app, "打开当前链接", win);
        await waitForMenuClosed(app);
        await waitFor(() => openedUrls(profile).length === 1, {
          what: "the web address opened",
        });
        assert.deepEqual(openedUrls(profile), ["https://example.org/docs"]);

        await pointerClick(app, win, fileLink, "3");
        await menuEntry(app, "打开当前链接", win);
        await waitForMenuClosed(app);
        await waitFor(() => openedUrls(profile).length === 2, {
          what: "the file opened",
        });
        assert.ok(
          openedUrls(profile)[1].endsWith(target),
          openedUrls(profile)[1],
        );

        xdotool(["key", "ctrl+End"]);
        await pointerClick(app, win, webLink, "3");
        await menuEntry(app, "设为文本", win);
        await waitForMenuClosed(app);
        const unlinked = await waitFor(
          () => {
            const content = rows(profile)[0].content;
            return !content.includes("example.org") && content;
          },
          { timeout: 6000, what: "the note saved without the web link" },
        );
        assert.equal(
          unlinked.replace(
            /<a [^>]*data-link-kind="file"[^>]*>plan\.txt<\/a>/,
            "FILE",
          ),
          "<p>Read the docs and FILE today</p>",
        );
        assert.equal(openedUrls(profile).length, 2);
      } finally {
        await app.stop();
      }
    },
  ],
];
