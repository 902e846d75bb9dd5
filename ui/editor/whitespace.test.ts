import { expect, test } from "vitest";
import {
  collapseWhitespace,
  isBlank,
  nonWhitespaceLength,
  trimWhitespace,
} from "./whitespace";

test.each([
  [" \t\n\r\v\f a b \u00a0\u3000\u2003\u2028\u202f", "a b", "a b", false],
  ["x  \u3000\n y", "x  \u3000\n y", "x y", false],
  // A byte-order mark is not whitespace.
  ["\ufeffx\ufeff", "\ufeffx\ufeff", "\ufeffx\ufeff", false],
  ["\u00a0\u3000\u205f\u1680", "", "", true],
  ["", "", "", true],
])("%j trims to %j and collapses to %j", (text, trimmed, collapsed, blank) => {
  expect(trimWhitespace(text)).toBe(trimmed);
  expect(collapseWhitespace(text)).toBe(collapsed);
  expect(isBlank(text)).toBe(blank);
});

test("nonWhitespaceLength leaves out exactly the code units that collapsing removes", () => {
  const differ: number[] = [];
  for (let c = 0; c <= 0xffff; c++) {
    const text = `a${String.fromCharCode(c)}b`;
    const collapsed = collapseWhitespace(text).replaceAll(" ", "").length;
    if (nonWhitespaceLength(text) !== collapsed) differ.push(c);
  }
  expect(differ).toEqual([]);
  expect(nonWhitespaceLength(" 😀\u3000x\n")).toBe(3);
});
