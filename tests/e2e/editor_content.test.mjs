// Pictures and links in the editor on the real app: a PNG pasted from the X clipboard with
// Ctrl+V, the context menu and the picture viewer, web and file links made from the menu
// and opened by a click (seen through a recording desktop handler, not a real browser).
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  launchApp,
  makeProfile,
  openedUrls,
  screenshot,
  sqliteRows,
  waitFor,
  windowGeometry,
  xdotool,
} from "./harness.mjs";

const EDITOR = ".rich-editor-prosemirror";

const rows = (profile) =>
  sqliteRows(profile.db, "SELECT id, title, content FROM notes ORDER BY id");

async function open(profile) {
  const app = await launchApp(profile);
  const win = await app.mainWindow({ visibleOnly: true });
  await waitFor(
    () =>
      app.run(
        () =>
          document.querySelector(".note-card, .empty-list, .editor-empty") !==
          null,
      ),
    { what: "the first list load" },
  );
  return { app, win };
}

async function click(app, selector) {
  await (await app.browser.$(selector)).click();
}

async function focusEditor(app) {
  await waitFor(() => app.run((s) => !!document.querySelector(s), EDITOR), {
    what: "the editor",
  });
  await click(app, EDITOR);
  await waitFor(
    () =>
      app.run(
        (s) =>
          document.hasFocus() && document.activeElement?.closest(s) !== null,
        EDITOR,
      ),
    { what: "the focus in the editor" },
  );
}

/** The centre of the first element matching `selector`, in window coordinates. */
async function centreOf(app, selector) {
  return app.run((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return {
      x: Math.round(r.left + r.width / 2),
      y: Math.round(r.top + r.height / 2),
    };
  }, selector);
}

async function pointerClick(app, win, selector, button = "1") {
  const { x, y } = await centreOf(app, selector);
  xdotool([
    "mousemove",
    "--window",
    win,
    String(x),
    String(y),
    "click",
    button,
  ]);
}

async function menuEntry(app, text) {
  await waitFor(
    () =>
      app.run(
        (t) =>
          Array.from(
            document.querySelectorAll(".editor-context-menu button"),
          ).some((b) => b.textContent === t),
        text,
      ),
    { what: `the menu entry ${text}` },
  );
  await app.run((t) => {
    const button = Array.from(
      document.querySelectorAll(".editor-context-menu button"),
    ).find((b) => b.textContent === t);
    button.click();
  }, text);
}

/** Serves `file` as the X clipboard's image/png until stopped. */
function offerPicture(file) {
  const child = spawn(
    "xclip",
    ["-selection", "clipboard", "-t", "image/png", "-i", file, "-quiet"],
    { stdio: "ignore" },
  );
  return () => child.kill();
}

function clipboardTargets() {
  try {
    return execFileSync(
      "xclip",
      ["-selection", "clipboard", "-t", "TARGETS", "-o"],
      { encoding: "utf8", timeout: 2000 },
    );
  } catch {
    return "";
  }
}

export const tests = [
  [
    "a PNG pasted with Ctrl+V is stored in images/, named in frostpad.db, and shows after a restart",
    async () => {
      const profile = makeProfile("paste-picture");
      const png = path.join(profile.dir, "red.png");
      execFileSync("convert", ["-size", "64x48", "xc:#d03030", png]);
      let { app, win } = await open(profile);
      let stopOffer = () => {};
      try {
        await click(app, "button.primary-button.large"); // 创建第一条笔记
        await focusEditor(app);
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
        await pointerClick(app, win, ".editor-image", "3");
        await menuEntry(app, "复制");
        await waitFor(() => clipboardTargets().includes("image/png"), {
          what: "the copied picture on the X clipboard",
        });
        assert.equal(
          await app.run(() => document.querySelector(".error-banner")),
          null,
        );

        // 另存为 from the menu, through the native save dialog.
        const copy = path.join(profile.dir, "saved", "copy.png");
        fs.mkdirSync(path.dirname(copy), { recursive: true });
        await pointerClick(app, win, ".editor-image", "3");
        await menuEntry(app, "另存为");
        const dialog = await waitFor(
          () =>
            xdotool([
              "search",
              "--all",
              "--onlyvisible",
              "--pid",
              String(app.pid),
            ]).find((id) => id !== win),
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
      ({ app, win } = await open(profile));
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
    "web and file links made from the menu open through the desktop's handler on a click",
    async () => {
      const profile = makeProfile("links");
      const target = path.join(profile.dir, "plan.txt");
      fs.writeFileSync(target, "plan\n");
      const { app, win } = await open(profile);
      try {
        await click(app, "button.primary-button.large");
        await focusEditor(app);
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
];
