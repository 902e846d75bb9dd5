import { describe, expect, test } from "vitest";
import { completeWebUrl, looksLikeWebUrl } from "./webUrl";

describe("completeWebUrl", () => {
  test.each([
    ["example.org", "https://example.org"],
    ["  example.org/x \n", "https://example.org/x"],
    ["ftp://h/x", "ftp://h/x"],
    ["MAILTO:me", "MAILTO:me"],
    ["HTTP://A", "HTTP://A"],
    ["svn+ssh://h", "svn+ssh://h"],
    ["frostpad-note://3", "frostpad-note://3"],
    ["localhost:8080", "https://localhost:8080"],
    ["1http://x", "https://1http://x"],
    ["tel:123", "https://tel:123"],
    ["", ""],
    ["   ", ""],
  ])("%j gives %j", (text, url) => {
    expect(completeWebUrl(text)).toBe(url);
  });
});

describe("looksLikeWebUrl", () => {
  test.each([
    ["example.org/x", true],
    ["example.org", true],
    ["sub.example.co.uk", true],
    ["HTTPS://anything at all", true],
    ["http://", true],
    ["Mailto:someone", true],
    ["a_b-c.io/", true],
    ["example.org:8080", false],
    ["see example.org", false],
    [" example.org", false],
    ["example.o", false],
    ["example.org1", false],
    [".org", false],
    ["hello", false],
    ["", false],
  ])("%j is %s", (text, expected) => {
    expect(looksLikeWebUrl(text)).toBe(expected);
  });
});
