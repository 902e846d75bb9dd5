import { EditorState, TextSelection, type Command } from "prosemirror-state";
import { describe, expect, test } from "vitest";
import { parseDocumentHtml, storedDocumentHtml } from "./documentHtml";
import {
  linkAddressFor,
  linkEntryText,
  linkPromptDefault,
  removeLinkCommand,
  setLinkCommand,
} from "./links";
import { posOf } from "./testSupport";

const WEB = `target="_blank" rel="noopener noreferrer nofollow" class="editor-link" data-link-kind="web"`;
const FILE = `class="editor-link" data-link-kind="file"`;

function stateOf(html: string, from?: number, to = from): EditorState {
  const state = EditorState.create({ doc: parseDocumentHtml(html) });
  if (from === undefined) return state;
  return state.apply(
    state.tr.setSelection(TextSelection.create(state.doc, from, to)),
  );
}

function run(state: EditorState, command: Command): EditorState {
  let next = state;
  command(state, (tr) => (next = state.apply(tr)));
  return next;
}

describe("menu entry texts", () => {
  test.each([
    ["web", true, "设为网页链接"],
    ["web", false, "插入网页链接"],
    ["file", true, "设为文件链接"],
    ["file", false, "插入文件链接"],
  ] as const)("%s with selection %s reads %j", (kind, has, text) => {
    expect(linkEntryText(kind, has)).toBe(text);
  });
});

describe("prompt default", () => {
  test.each([
    ["web", null, "example.org/docs", "https://example.org/docs"],
    ["web", null, "hello", ""],
    ["web", null, "", ""],
    ["web", "https://cur.org", "example.org", "https://cur.org"],
    ["file", null, "hello", "hello"],
    [
      "file",
      "frostpad-file://D%3A%5Cwork%5Cplan.docx",
      "x",
      "D:\\work\\plan.docx",
    ],
  ] as const)("%s, current %j, clipboard %j: %j", (kind, href, clip, value) => {
    expect(linkPromptDefault(kind, href, clip)).toBe(value);
  });
});

describe("making links", () => {
  test("a selection becomes the link's address and stays its text", () => {
    const state = stateOf("<p>see example.org now</p>");
    const from = posOf(state.doc, "example.org");
    const range = { from, to: from + "example.org".length };
    const href = linkAddressFor("web", "example.org");
    const next = run(state, setLinkCommand("web", href, range));
    expect(storedDocumentHtml(next.doc)).toBe(
      `<p>see <a href="https://example.org" ${WEB}>example.org</a> now</p>`,
    );
    expect(next.selection.from).toBe(range.from);
    expect(next.selection.to).toBe(range.to);
  });

  test("a file link without a selection puts in the path's last piece", () => {
    const state = stateOf("<p>ab</p>", 2);
    const href = linkAddressFor("file", "D:\\work\\plan.docx");
    expect(href).toBe("frostpad-file://D%3A%5Cwork%5Cplan.docx");
    const next = run(state, setLinkCommand("file", href, null));
    expect(storedDocumentHtml(next.doc)).toBe(
      `<p>a<a href="${href}" ${FILE}>plan.docx</a>b</p>`,
    );
  });

  test("inserting inside an existing link splits it around the new one", () => {
    const state = stateOf(`<p><a href="https://a.org">abcd</a></p>`, 3);
    const next = run(state, setLinkCommand("web", "https://b.org", null));
    expect(storedDocumentHtml(next.doc)).toBe(
      `<p><a href="https://a.org" ${WEB}>ab</a><a href="https://b.org" ${WEB}>https://b.org</a><a href="https://a.org" ${WEB}>cd</a></p>`,
    );
  });

  test("an empty address makes nothing", () => {
    expect(setLinkCommand("web", "", null)(stateOf("<p>a</p>", 1))).toBe(false);
    expect(linkAddressFor("file", "   ")).toBe("");
  });
});

describe("设为文本", () => {
  const html = `<p>x <a href="https://e.org">linked text</a> y</p>`;
  const cases: [string, (s: EditorState) => { from: number; to: number }][] = [
    [
      "part of it selected",
      (s) => {
        const at = posOf(s.doc, "ked");
        return { from: at, to: at + 3 };
      },
    ],
    [
      "the caret inside it",
      (s) => {
        const at = posOf(s.doc, "text");
        return { from: at, to: at };
      },
    ],
    [
      "the caret at its end",
      (s) => {
        const at = posOf(s.doc, " y");
        return { from: at, to: at };
      },
    ],
  ];
  test.each(cases)("removes the whole link with %s", (_name, rangeOf) => {
    const state = stateOf(html);
    const next = run(state, removeLinkCommand(rangeOf(state)));
    expect(storedDocumentHtml(next.doc)).toBe("<p>x linked text y</p>");
  });

  test("leaves other links alone", () => {
    const state = stateOf(
      `<p><a href="https://a.org">one</a> <a href="https://b.org">two</a></p>`,
    );
    const at = posOf(state.doc, "two") + 1;
    const next = run(state, removeLinkCommand({ from: at, to: at }));
    expect(storedDocumentHtml(next.doc)).toBe(
      `<p><a href="https://a.org" ${WEB}>one</a> two</p>`,
    );
  });
});
