import { describe, expect, test } from "vitest";
import {
  clampMenuPosition,
  documentRangeText,
  fileExtensionOf,
  fragmentClipboardText,
  imageExtensionForMime,
  tidyClipboardText,
} from "./clipboardRules";
import { parseDocumentHtml } from "./documentHtml";

describe("imageExtensionForMime", () => {
  test.each([
    ["image/jpeg", "jpg"],
    ["image/pjpeg", "jpg"],
    ["image/webp", "webp"],
    ["image/gif", "gif"],
    ["image/bmp", "bmp"],
    ["image/x-ms-bmp", "bmp"],
    ["image/png", "png"],
    ["image/svg+xml", "png"],
    ["", "png"],
    [null, "png"],
    // Substring tests in table order: "jpeg" wins over "gif".
    ["image/gif-jpeg", "jpg"],
  ])("%j is stored as %j", (type, extension) => {
    expect(imageExtensionForMime(type)).toBe(extension);
  });
});

function fragmentOf(html: string): DocumentFragment {
  const template = document.createElement("template");
  template.innerHTML = html;
  return template.content;
}

describe("clipboard text of copied content", () => {
  test.each([
    // A paragraph ends with LF, a picture adds none, the final LF goes.
    ["<p>a</p><img src=x><p>b</p>", "a\n[图片]b"],
    ["<p>a<br>b</p>", "a\nb"],
    ["<div>x</div><h2>t</h2><ul><li>1</li><li>2</li></ul>", "x\nt\n1\n2"],
    ["<span>in<b>line</b></span><!-- note -->", "inline"],
    ["<p>a \t</p><p></p><p></p><p></p><p>b</p>", "a\n\nb"],
    ["a\r\nb\rc\u00a0d", "a\nb\nc d"],
    ["<p> </p>", ""],
  ])("%j gives %j", (html, text) => {
    expect(tidyClipboardText(fragmentClipboardText(fragmentOf(html)))).toBe(
      text,
    );
  });
});

describe("document text of a range", () => {
  const doc = parseDocumentHtml(
    `<p>ab</p><img src="frostpad-image://p.png" data-image-name="p.png"><p>cd</p>`,
  );
  test.each([
    [0, doc.content.size, "ab\n[图片]\ncd"],
    [2, 7, "b\n[图片]\nc"],
    [7, 2, "b\n[图片]\nc"],
    [-5, 3, "ab"],
    [2, 2, ""],
  ])("%i to %i gives %j", (from, to, text) => {
    expect(documentRangeText(doc, from, to)).toBe(text);
  });
});

describe("fileExtensionOf", () => {
  test.each([
    ["img-20240101.PNG", "png"],
    [" photo.jpeg  ", "jpeg"],
    ["archive.tar.gz", "gz"],
    ["no-extension", null],
    ["trailing.", null],
    ["name.pn g", null],
    ["图片.webp", "webp"],
    ["名字.图片", null],
  ])("%j has %j", (label, extension) => {
    expect(fileExtensionOf(label)).toBe(extension);
  });
});

describe("clampMenuPosition", () => {
  const viewport = { width: 800, height: 600 };
  const menu = { width: 168, height: 120 };
  test.each([
    ["inside stays", { x: 100, y: 100 }, { x: 100, y: 100 }],
    ["5 px from the right edge", { x: 795, y: 100 }, { x: 620, y: 100 }],
    ["below the bottom", { x: 100, y: 590 }, { x: 100, y: 468 }],
    ["too close to the top left", { x: 3, y: -4 }, { x: 12, y: 12 }],
  ])("%s", (_name, at, placed) => {
    expect(clampMenuPosition(at, menu, viewport)).toEqual(placed);
  });

  test("a menu larger than the viewport keeps the 12 px margin at the top left", () => {
    expect(
      clampMenuPosition(
        { x: 50, y: 50 },
        { width: 900, height: 700 },
        viewport,
      ),
    ).toEqual({ x: 12, y: 12 });
  });
});
