import { describe, expect, test } from "vitest";
import { pictureNameOf, setPictureName } from "./pictureName";

function img(html: string): Element {
  const el = new DOMParser()
    .parseFromString(html, "text/html")
    .querySelector("img");
  if (!el) throw new Error("fixture has no img");
  return el;
}

describe("pictureNameOf", () => {
  test.each([
    [
      '<img data-image-name="a.png" imagename="b.png" src="frostpad-image://c.png">',
      "a.png",
    ],
    [
      '<img data-image-name="  " imageName=" b.png " src="frostpad-image://c.png">',
      "b.png",
    ],
    ['<img data-image-name="" src="frostpad-image://a%20b.png">', "a b.png"],
    ['<img src=" frostpad-image://%20c.png ">', "c.png"],
    ['<img src="frostpad-image://bad%E0.png">', "bad%E0.png"],
    ['<img src="frostpad-image://">', null],
    ['<img src="https://example.org/a.png" alt="a.png">', null],
    ['<img src="data:image/png;base64,AAAA">', null],
    ["<img>", null],
  ])("%s has the name %j", (html, name) => {
    expect(pictureNameOf(img(html))).toBe(name);
  });

  test("imageName set without the parser's lower-casing still counts", () => {
    const el = document.createElementNS("http://www.w3.org/1999/xhtml", "img");
    el.setAttributeNS(null, "imageName", " x.png ");
    expect(pictureNameOf(el)).toBe("x.png");
  });
});

test("setPictureName sets data-image-name and drops every imagename", () => {
  const el = img('<img imagename="old.png" src="x">');
  el.setAttributeNS(null, "imageName", "older.png");
  setPictureName(el, "new.png");
  expect(el.getAttribute("data-image-name")).toBe("new.png");
  expect(Array.from(el.attributes, (a) => a.name)).toEqual([
    "src",
    "data-image-name",
  ]);
});
