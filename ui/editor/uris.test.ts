import { describe, expect, test } from "vitest";
import {
  decodeComponent,
  encodeComponent,
  filePathFromHref,
  noteIdFromHref,
  pathDisplayName,
  pictureNameFromSrc,
  toFileHref,
  toNoteHref,
  toPictureSrc,
} from "./uris";

describe("picture scheme", () => {
  test.each([
    ["frostpad-image://a%20b.png", "a b.png"],
    ["  frostpad-image://img-1.png\n", "img-1.png"],
    ["frostpad-image://", ""],
    // A malformed escape gives the raw remainder.
    ["frostpad-image://bad%E0%A4%A.png", "bad%E0%A4%A.png"],
    ["frostpad-image://%", "%"],
    ["FROSTPAD-IMAGE://a.png", null],
    ["data:image/png;base64,AAAA", null],
    ["", null],
    [null, null],
  ])("pictureNameFromSrc(%j) = %j", (src, name) => {
    expect(pictureNameFromSrc(src)).toBe(name);
  });

  test("names survive a round trip through the address, however odd", () => {
    for (const name of [
      "img-20240101T000000.000Z.png",
      "a b/c\\d:e?#&%.png",
      "图片 1.jpg",
      "'()*!~",
    ]) {
      expect(pictureNameFromSrc(toPictureSrc(name))).toBe(name);
    }
    expect(toPictureSrc("a b.png")).toBe("frostpad-image://a%20b.png");
  });
});

describe("percent-encoding", () => {
  test("encodes everything but the unreserved URI-component characters", () => {
    expect(encodeComponent("aZ09-_.!~*'() /\\:é")).toBe(
      "aZ09-_.!~*'()%20%2F%5C%3A%C3%A9",
    );
  });

  test("a lone surrogate is written as U+FFFD instead of throwing", () => {
    expect(encodeComponent("a\ud800b")).toBe("a%EF%BF%BDb");
    expect(encodeComponent("\udc00")).toBe("%EF%BF%BD");
    expect(encodeComponent("😀")).toBe("%F0%9F%98%80");
  });

  test("decoding a malformed escape keeps the text", () => {
    expect(decodeComponent("%ZZ")).toBe("%ZZ");
    expect(decodeComponent("%C3%A9")).toBe("é");
  });
});

describe("file links", () => {
  test.each([
    ["file:///C:/docs/a b.txt", "frostpad-file://C%3A%2Fdocs%2Fa%20b.txt"],
    ["D:\\work\\plan.docx", "frostpad-file://D%3A%5Cwork%5Cplan.docx"],
    ["  FILE:C:/x ", "frostpad-file://C%3A%2Fx"],
    ["/home/me/notes", "frostpad-file://%2Fhome%2Fme%2Fnotes"],
    // A POSIX file address keeps its root.
    ["file:///home/me/a.txt", "frostpad-file://%2Fhome%2Fme%2Fa.txt"],
    ["file:///", ""],
    ["file:", ""],
    ["   ", ""],
    ["", ""],
  ])("toFileHref(%j) = %j", (path, href) => {
    expect(toFileHref(path)).toBe(href);
  });

  test.each([
    ["frostpad-file://C%3A%2Fdocs%2Fa%20b.txt", "C:/docs/a b.txt"],
    ["  frostpad-file://D%3A%5Cwork%5Cplan.docx  ", "D:\\work\\plan.docx"],
    ["frostpad-file://C%3A%2F100%", "C%3A%2F100%"],
    ["file:///C:/x", "C:/x"],
    ["file://///server/share", "/server/share"],
    ["C:\\plain\\path", "C:\\plain\\path"],
    ["FROSTPAD-FILE://x", "FROSTPAD-FILE://x"],
    ["  ", ""],
    [null, ""],
  ])("filePathFromHref(%j) = %j", (href, path) => {
    expect(filePathFromHref(href)).toBe(path);
  });

  test("a path survives toFileHref then filePathFromHref", () => {
    for (const path of [
      "C:/docs/a b.txt",
      "D:\\work\\plan.docx",
      "/tmp/100% sure/é",
      "\\\\srv\\share",
    ]) {
      expect(filePathFromHref(toFileHref(path))).toBe(path);
    }
  });

  test.each([
    ["frostpad-file://C%3A%2Fdocs%2Fa%20b.txt", "a b.txt"],
    ["D:\\work\\plan.docx", "plan.docx"],
    ["C:/docs/folder/", "folder"],
    ["img-1.png", "img-1.png"],
    ["/", "/"],
    ["\\\\", "\\\\"],
    ["", ""],
  ])("pathDisplayName(%j) = %j", (text, name) => {
    expect(pathDisplayName(text)).toBe(name);
  });
});

describe("note references", () => {
  test.each([
    [3.9, "frostpad-note://3"],
    [1, "frostpad-note://1"],
    [42, "frostpad-note://42"],
    [1e21, "frostpad-note://1000000000000000000000"],
    [0, ""],
    [-1, ""],
    [0.5, ""],
    [Number.NaN, ""],
    [Number.POSITIVE_INFINITY, ""],
  ])("toNoteHref(%s) = %j", (id, href) => {
    expect(toNoteHref(id)).toBe(href);
  });

  test.each([
    ["frostpad-note://12", 12],
    ["frostpad-note://12abc", 12],
    [" frostpad-note://7 ", 7],
    ["frostpad-note://  +5", 5],
    ["frostpad-note://0", null],
    ["frostpad-note://-3", null],
    ["frostpad-note://abc", null],
    ["frostpad-note://", null],
    ["frostpad-file://12", null],
    ["12", null],
    [null, null],
  ])("noteIdFromHref(%j) = %j", (href, id) => {
    expect(noteIdFromHref(href)).toBe(id);
  });
});
