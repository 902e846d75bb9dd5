import MarkdownIt from "markdown-it";
import { describe, expect, test } from "vitest";
import type { Note } from "../shell/commands";
import {
  escapeMarkdownText,
  exportFileNames,
  noteMarkdown,
} from "./markdownExport";

// A reader that follows links to local files too (markdown-it's own default refuses file:
// addresses, as a web page should; a notes folder is read on the user's own machine).
const markdown = new MarkdownIt();
markdown.validateLink = (url) => !/^(javascript|vbscript|data):/i.test(url);

const note = (id: number, title: string, content: string): Note => ({
  id,
  title,
  content,
  createdAt: "2026-12-01T08:00:00Z",
  updatedAt: "2026-12-18T07:30:00.5Z",
});

/** An exported file as a Markdown reader sees it: its front matter, and its body rendered. */
function readBack(text: string) {
  const match = /^---\n([\s\S]*?)\n---\n\n/.exec(text);
  expect(match, text).not.toBeNull();
  const fields = Object.fromEntries(
    match![1].split("\n").map((line) => {
      const at = line.indexOf(": ");
      return [line.slice(0, at), line.slice(at + 2)];
    }),
  );
  const body = new DOMParser().parseFromString(
    markdown.render(text.slice(match![0].length)),
    "text/html",
  ).body;
  return { fields, body };
}

const LINK = (href: string, kind: string, text: string) =>
  `<a href="${href}" data-link-kind="${kind}" class="editor-link">${text}</a>`;

describe("a note as Markdown, read back by a Markdown parser", () => {
  const other = note(7, "计划 (二)", "<p>x</p>");

  test("text, links, references and pictures come back", () => {
    const content =
      `<p>Call <b>*not bold*</b> _x_ [y](z) &lt;b&gt; &amp;copy; a|b ~c~ \`d\` \\ !e</p>` +
      `<p>${LINK("https://example.com/a?b=1&amp;c=(2)", "web", "网页 [1]")} and ` +
      `${LINK("frostpad-file://C%3A%5CUsers%5Cme%5Cmy%20report.docx", "file", "report")} and ` +
      `${LINK("frostpad-file://%2Fhome%2Fme%2Fa%20b%23c.txt", "file", "posix")}</p>` +
      `<p>see ${LINK("frostpad-note://7", "note", "计划 (二)")} and ${LINK("frostpad-note://99", "note", "笔记9")}</p>` +
      `<img src="frostpad-image://img-20261214-142832-123456789.png" alt="a [pic]" class="editor-image" data-image-name="img-20261214-142832-123456789.png">` +
      `<p></p>`;
    const weekly = note(3, " 周报 ", content);
    const exported = noteMarkdown(
      weekly,
      exportFileNames([weekly, other], () => "笔记1"),
    );
    const { fields, body } = readBack(exported.text);

    expect(fields).toEqual({
      title: '"周报"',
      created: "2026-12-01T08:00:00Z",
      updated: "2026-12-18T07:30:00.5Z",
    });
    const paragraphs = [...body.querySelectorAll("p")];
    expect(paragraphs[0].textContent).toBe(
      "Call *not bold* _x_ [y](z) <b> &copy; a|b ~c~ `d` \\ !e",
    );
    expect(paragraphs[0].children.length).toBe(0);
    const links = [...body.querySelectorAll("a")].map((a) => [
      a.getAttribute("href"),
      a.textContent,
    ]);
    expect(links).toEqual([
      ["https://example.com/a?b=1&c=(2)", "网页 [1]"],
      ["file:///C:/Users/me/my%20report.docx", "report"],
      ["file:///home/me/a%20b%23c.txt", "posix"],
      [encodeURIComponent("计划 (二).md"), "计划 (二)"],
    ]);
    // A reference to a note that is not exported stays its label.
    expect(paragraphs[2].textContent).toBe("see 计划 (二) and 笔记9");
    const img = body.querySelector("img")!;
    expect(img.getAttribute("src")).toBe(
      "images/img-20261214-142832-123456789.png",
    );
    expect(img.getAttribute("alt")).toBe("a [pic]");
    expect(exported.pictures).toEqual(["img-20261214-142832-123456789.png"]);
    expect(exported.fileName).toBe("周报.md");
  });

  test.each([
    // The editor keeps a run of spaces as no-break spaces.
    ["leading spaces and a list marker", "&nbsp;&nbsp; &nbsp;- not a list"],
    ["a list marker", "- not a list"],
    ["an ordered-list start", "1. not a list"],
    ["a heading and a quote", "# not a heading"],
    ["a setext underline", "==="],
    ["an entity and a tag", "&amp;amp; &lt;em&gt;x&lt;/em&gt;"],
    ["code and emphasis", "`a` *b* __c__"],
  ])("%s stays text", (_, html) => {
    const content = `<p>${html}</p>`;
    const { body } = readBack(
      noteMarkdown(note(1, "", content), new Map()).text,
    );
    expect(body.children.length, body.innerHTML).toBe(1);
    expect(body.firstElementChild!.tagName).toBe("P");
    expect(body.firstElementChild!.textContent).toBe(
      new DOMParser().parseFromString(content, "text/html").body.textContent,
    );
  });

  test("escaping leaves plain words alone", () => {
    expect(escapeMarkdownText("今天 3.5 个小时 - ok")).toBe(
      "今天 3.5 个小时 - ok",
    );
  });
});

describe("exported file names", () => {
  test("titles made safe and unique, labels where there is none", () => {
    const notes = [
      note(1, "  周报  ", ""),
      note(2, "周报", ""),
      note(3, "周报", ""),
      note(4, "", ""),
      note(5, 'a/b\\c:d*e?f"g<h>i|j\u0001', ""),
      note(6, "CON", ""),
      note(7, ".hidden...", ""),
      note(8, "长".repeat(200), ""),
      note(9, "ABC", ""),
      note(10, "abc", ""),
      note(11, "///", ""),
    ];
    const names = exportFileNames(notes, (n) => `笔记${n.id}`);
    expect([...names.values()]).toEqual([
      "周报.md",
      "周报 (2).md",
      "周报 (3).md",
      "笔记4.md",
      "a_b_c_d_e_f_g_h_i_j_.md",
      "CON_.md",
      "_hidden.md",
      `${"长".repeat(80)}.md`,
      "ABC.md",
      "abc (2).md",
      "___.md",
    ]);
  });
});
