import {
  EditorState,
  NodeSelection,
  TextSelection,
  type Command,
  type Transaction,
} from "prosemirror-state";
import { GapCursor } from "prosemirror-gapcursor";
import { redo, undo, undoDepth } from "prosemirror-history";
import { EditorView } from "prosemirror-view";
import type { Node as PMNode } from "prosemirror-model";
import { afterEach, beforeAll, describe, expect, test } from "vitest";
import { bodyCharacterCount, normalizeNoteHtml } from "./content";
import {
  backspaceAtGapBeforePicture,
  deleteNoteReference,
  insertNoteReference,
  insertPlainText,
  insertTextAtPictureGap,
} from "./commands";
import {
  documentBodyCount,
  documentHtml,
  parseDocumentHtml,
  storedBodyCharacterCount,
  storedDocumentHtml,
} from "./documentHtml";
import {
  createEditorState,
  separateComposedUndo,
  setNoteReferenceLabels,
  setPlaceholder,
} from "./plugins";
import { insertPictureCommand } from "./pictures";
import { noteSchema } from "./schema";
import { installLayoutShims, posOf } from "./testSupport";
import { linkHrefPasses } from "./uris";

const REL = 'target="_blank" rel="noopener noreferrer nofollow"';
const note = (id: number, text: string) =>
  `<a href="frostpad-note://${id}" data-link-kind="note">${text}</a>`;
const storedNote = (id: number, text: string) =>
  `<a href="frostpad-note://${id}" ${REL} class="editor-link" data-link-kind="note">${text}</a>`;
const PIC = (name: string) =>
  `<img src="frostpad-image://${name}" alt="${name}" class="editor-image" data-image-name="${name}">`;

// The labels of the references in these tests, so the label pass leaves them alone.
const LABELS = new Map([
  [1, "Ref"],
  [2, "R"],
  [3, "Plan"],
  [7, "Plan"],
]);

function stateOf(
  html: string,
  labels: ReadonlyMap<number, string> = LABELS,
): EditorState {
  return createEditorState(parseDocumentHtml(html), {
    placeholder: "写点什么",
    noteReferenceLabels: labels,
  });
}

/** Without plugins: the command alone, no label pass after it. */
function bareStateOf(html: string): EditorState {
  return EditorState.create({ doc: parseDocumentHtml(html) });
}

function withCaret(state: EditorState, pos: number, to = pos): EditorState {
  return state.apply(
    state.tr.setSelection(TextSelection.create(state.doc, pos, to)),
  );
}

/** Runs a command; the resulting state, or null when it declined. */
function run(state: EditorState, command: Command): EditorState | null {
  let next: EditorState | null = null;
  const handled = command(state, (tr) => {
    next = state.apply(tr);
  });
  expect(handled).toBe(next !== null);
  return next;
}

const stored = (state: EditorState) => storedDocumentHtml(state.doc);

describe("link address filter", () => {
  test.each([
    ["", true],
    ["https://example.org", true],
    ["  HTTP://x", true],
    ["mailto:me@x", true],
    ["tel:123", true],
    ["/relative/path", true],
    ["#anchor", true],
    ["plain", true],
    ["frostpad-note://3", true],
    ["frostpad-file://C%3A%2Fx", true],
    ["my-page:x", true],
    ["a b:c", false],
    ["data:x", false],
    ["javascript:alert(1)", false],
    ["java\tscript:alert(1)", false],
    ["\u3000javascript:alert(1)", false],
    ["abc://x", false],
    ["example.org/x", false],
    ["x?y:z", true],
  ])("%j passes: %s", (href, passes) => {
    expect(linkHrefPasses(href)).toBe(passes);
  });
});

describe("schema and stored form", () => {
  test.each([
    ["<p></p>", "<p></p>"],
    ["<p>a<br>b</p>", "<p>a b</p>"],
    ["<p><br>a <br>b</p>", "<p>a b</p>"],
    ["<p>  a \n\t b  </p>", "<p>a b</p>"],
    [`<p>see ${note(3, "Plan")}.</p>`, `<p>see ${storedNote(3, "Plan")}.</p>`],
    [
      `<p><a href="https://e.org" target="_self">w</a></p>`,
      `<p><a href="https://e.org" target="_self" rel="noopener noreferrer nofollow" class="editor-link" data-link-kind="web">w</a></p>`,
    ],
    [
      `<p><a href="my-page:x" class="other" title="t">m</a></p>`,
      `<p><a href="my-page:x" ${REL} class="editor-link" title="t" data-link-kind="web">m</a></p>`,
    ],
    // Refused or empty addresses are read as plain text.
    [`<p><a href="data:x">d</a><a href="">e</a><a>f</a></p>`, "<p>def</p>"],
    [`<p><a href="javascript:alert(1)">j</a></p>`, "<p>j</p>"],
    // A picture inside a paragraph splits it.
    [
      `<p>x<img src="frostpad-image://p.png" alt="p.png">y</p>`,
      `<p>x</p>${PIC("p.png")}<p>y</p>`,
    ],
    [
      `<img src="data:image/png;base64,AA" data-image-name="a b.png" alt="a b.png" width="10">`,
      `<img src="frostpad-image://a%20b.png" alt="a b.png" width="10" class="editor-image" data-image-name="a b.png">`,
    ],
    // Unknown blocks keep their text in paragraphs of their own.
    ["<div>x</div><p>y<span>z</span></p>", "<p>x</p><p>yz</p>"],
    // A picture without a name shows but is stored as its alt text.
    [`<p>a</p><img src="data:image/png;base64,AA" alt="cat">`, "<p>a</p> cat"],
  ])("%s is stored as %s", (input, output) => {
    expect(stored(stateOf(input))).toBe(output);
  });

  test("the stored form is normalizeNoteHtml of the engine's HTML", () => {
    const docs: PMNode[] = [
      parseDocumentHtml(
        `<p>a &amp; &lt;b&gt; \u00a0c</p>${PIC("x%20y.png")}<p>${note(2, "R")}</p>`,
      ),
      parseDocumentHtml(`<img src="data:image/png;base64,AA" alt="foreign">`),
      parseDocumentHtml(
        `<img src="data:,x" data-image-name="  padded.png  "><p></p>`,
      ),
      noteSchema.node("doc", null, [
        noteSchema.node("paragraph", null, [noteSchema.text("nul\0 and\rcr")]),
      ]),
      noteSchema.node("doc", null, [
        noteSchema.node("image", { src: "frostpad-image://from-src.png" }),
      ]),
    ];
    for (const doc of docs) {
      expect(storedDocumentHtml(doc)).toBe(
        normalizeNoteHtml(documentHtml(doc)),
      );
    }
  });

  test("links are not inclusive: text typed at a link's end is plain", () => {
    const state = stateOf(`<p>${note(2, "R")}</p>`);
    const end = posOf(state.doc, "R") + 1;
    const typed = withCaret(state, end);
    const next = typed.apply(typed.tr.insertText("x"));
    expect(stored(next)).toBe(`<p>${storedNote(2, "R")}x</p>`);
  });
});

describe("character count of the editor's document", () => {
  const picture = (attrs: Record<string, unknown>) =>
    noteSchema.nodes.image.create(attrs);
  const end = (state: EditorState) => state.doc.content.size;
  const lastTextEnd = (state: EditorState) => end(state) - 1;
  // Each edit applies to the document the one before it left, so the blocks an edit
  // did not touch keep their cached counts.
  const edits: [string, (state: EditorState) => Transaction][] = [
    ["typing a letter", (s) => s.tr.insertText("x", lastTextEnd(s))],
    ["an emoji", (s) => s.tr.insertText("😀", lastTextEnd(s))],
    [
      "spaces of every kind",
      (s) => s.tr.insertText(" \u00a0a\u3000b\t\u2003", lastTextEnd(s)),
    ],
    ["CR LF and a NUL", (s) => s.tr.insertText("c\r\nd\0e", lastTextEnd(s))],
    [
      "a link",
      (s) =>
        s.tr
          .insertText("链接", 1)
          .addMark(
            1,
            3,
            noteSchema.marks.link.create({ href: "https://e.org" }),
          ),
    ],
    ["a new paragraph", (s) => s.tr.split(lastTextEnd(s)).insertText("新段")],
    [
      "a picture with its alt",
      (s) =>
        s.tr.insert(
          end(s),
          picture({ src: "data:x", alt: " 猫 咪 ", imageName: "a.png" }),
        ),
    ],
    [
      "a picture without alt",
      (s) =>
        s.tr.insert(end(s), picture({ src: "data:x", imageName: "b.png" })),
    ],
    [
      "a picture shown with its failure label",
      (s) =>
        s.tr.insert(
          end(s),
          picture({
            src: "frostpad-image://c.png",
            alt: "c.png（加载失败）",
            imageName: "c.png",
            loadFailed: true,
            ownAlt: "cc",
          }),
        ),
    ],
    [
      "a picture without a name",
      (s) => s.tr.insert(end(s), picture({ src: "data:x", alt: "cat" })),
    ],
    ["deleting across blocks", (s) => s.tr.delete(3, 12)],
    ["deleting everything", (s) => s.tr.delete(0, end(s))],
  ];

  test("counts what counting the stored body counts, after every edit", () => {
    let state = bareStateOf("<p>今天 plan</p><p>second</p>");
    const seen: [string, number, number, number][] = [];
    for (const [what, edit] of edits) {
      state = state.apply(edit(state));
      const html = storedDocumentHtml(state.doc);
      seen.push([
        what,
        documentBodyCount(state.doc),
        storedBodyCharacterCount(html),
        bodyCharacterCount(html),
      ]);
    }
    expect(seen).toEqual(
      seen.map(([what, , , full]) => [what, full, full, full]),
    );
    // The rule itself, on a few of them: each picture counts its alt or "[图片]".
    expect(seen.map(([, , , full]) => full)).toEqual([
      13,
      15,
      17,
      20,
      22,
      24,
      26,
      30,
      32,
      35,
      expect.any(Number),
      0,
    ]);
  });
});

describe("Backspace and Delete on note references", () => {
  // "ab" then a reference "Ref", then "cd"; a web link "Web" in a second paragraph.
  const html = `<p>ab${note(1, "Ref")}cd</p><p>x<a href="https://w.org">Web</a>y</p>`;
  const at = (doc: PMNode, text: string, offset = 0) =>
    posOf(doc, text) + offset;

  test.each([
    ["Backspace right after the reference", "cd", 0, "backward", "abcd"],
    ["Backspace right before the reference", "Ref", 0, "backward", "abcd"],
    ["Delete right before the reference", "Ref", 0, "forward", "abcd"],
    ["Delete right after the reference", "cd", 0, "forward", "abcd"],
    ["Backspace inside the reference", "Ref", 1, "backward", "abcd"],
  ] as const)("%s removes it whole", (_name, text, offset, dir, result) => {
    const state = stateOf(html, new Map([[1, "Ref"]]));
    const next = run(
      withCaret(state, at(state.doc, text, offset)),
      deleteNoteReference(dir),
    );
    expect(next?.doc.firstChild?.textContent).toBe(result);
  });

  test.each([
    ["Backspace one character past the reference", "cd", 1, "backward"],
    ["Delete one character before the reference", "ab", 1, "forward"],
    ["Backspace in a web link", "Web", 2, "backward"],
    ["Delete before a web link", "Web", 0, "forward"],
    ["Backspace at the start of a paragraph", "x", 0, "backward"],
  ] as const)("%s goes to the default handling", (_n, text, offset, dir) => {
    const state = stateOf(html);
    expect(
      run(
        withCaret(state, at(state.doc, text, offset)),
        deleteNoteReference(dir),
      ),
    ).toBeNull();
  });

  test("a reference shadowed by a web link after the caret still goes with Backspace", () => {
    const state = stateOf(
      `<p>${note(1, "Ref")}<a href="https://w.org">Web</a></p>`,
    );
    const next = run(
      withCaret(state, posOf(state.doc, "Web")),
      deleteNoteReference("backward"),
    );
    expect(next?.doc.textContent).toBe("Web");
  });

  test("a selection is left to the default handling", () => {
    const state = stateOf(html);
    const ref = posOf(state.doc, "Ref");
    expect(
      run(withCaret(state, ref, ref + 2), deleteNoteReference("backward")),
    ).toBeNull();
  });
});

describe("gap cursor before a picture", () => {
  const twoPictures = PIC("a.png") + PIC("b.png");
  function gapAt(state: EditorState, pos: number): EditorState {
    return state.apply(
      state.tr.setSelection(new GapCursor(state.doc.resolve(pos))),
    );
  }

  test("typing between two pictures makes a paragraph there", () => {
    const state = gapAt(stateOf(twoPictures), 1);
    const next = run(state, insertTextAtPictureGap("a"))!;
    expect(stored(next)).toBe(`${PIC("a.png")}<p>a</p>${PIC("b.png")}`);
    expect(next.selection.from).toBe(3);
  });

  test("Backspace between two pictures removes the first", () => {
    const next = run(
      gapAt(stateOf(twoPictures), 1),
      backspaceAtGapBeforePicture,
    )!;
    expect(stored(next)).toBe(PIC("b.png"));
  });

  test("at the start of the document Backspace goes to the default handling", () => {
    const state = gapAt(stateOf(twoPictures), 0);
    expect(run(state, backspaceAtGapBeforePicture)).toBeNull();
    // Typing there still puts the text before the picture.
    expect(stored(run(state, insertTextAtPictureGap("x\r\n"))!)).toBe(
      `<p>x\n</p>${twoPictures}`,
    );
  });

  test("a text caret is left alone", () => {
    const state = withCaret(stateOf(`<p>t</p>${PIC("a.png")}`), 2);
    expect(run(state, insertTextAtPictureGap("a"))).toBeNull();
    expect(run(state, backspaceAtGapBeforePicture)).toBeNull();
  });
});

describe("a pasted picture", () => {
  const pasted = noteSchema.nodes.image.create({
    src: "data:image/png;base64,AA",
    alt: "p.png",
    imageName: "p.png",
  });

  test.each([
    // before, the caret, the range it replaces (none: it goes in at the caret), after, typed
    [
      "into the last, empty paragraph",
      "<p>a</p><p></p>",
      4,
      { from: 4, to: 4 },
      `<p>a</p>${PIC("p.png")}`,
      `<p>a</p>${PIC("p.png")}<p>x</p>`,
    ],
    [
      "into an empty paragraph with more below",
      "<p></p><p>b</p>",
      1,
      { from: 1, to: 1 },
      `${PIC("p.png")}<p>b</p>`,
      `${PIC("p.png")}<p>xb</p>`,
    ],
    [
      "in place of the last picture",
      `<p>a</p>${PIC("q.png")}`,
      2,
      { from: 3, to: 4 },
      `<p>a</p>${PIC("p.png")}`,
      `<p>a</p>${PIC("p.png")}<p>x</p>`,
    ],
    [
      "in place of a picture with another below",
      `${PIC("q.png")}${PIC("r.png")}`,
      0,
      { from: 0, to: 1 },
      `${PIC("p.png")}${PIC("r.png")}`,
      `${PIC("p.png")}<p>x</p>${PIC("r.png")}`,
    ],
    [
      "at the caret, without a range",
      "<p>a</p>",
      2,
      null,
      `<p>a</p>${PIC("p.png")}<p></p>`,
      `<p>a</p>${PIC("p.png")}<p>x</p>`,
    ],
  ])(
    "%s: the caret goes on after it, and a key typed there keeps it",
    (_, before, caret, range, after, typed) => {
      const next = run(
        withCaret(stateOf(before), caret),
        insertPictureCommand(pasted, range),
      )!;
      expect(stored(next)).toBe(after);
      expect(next.selection).not.toBeInstanceOf(NodeSelection);
      const key =
        run(next, insertTextAtPictureGap("x")) ??
        next.apply(next.tr.insertText("x"));
      expect(stored(key)).toBe(typed);
    },
  );
});

describe("insertPlainText", () => {
  test.each([
    [
      "into an empty note",
      "<p></p>",
      null,
      "\r\n\r\nA\r\nB\r\n",
      "<p>A</p><p>B</p>",
      "B",
    ],
    [
      "into the middle of a paragraph",
      "<p>abcdef</p>",
      "def",
      "X\nY",
      "<p>abc</p><p>X</p><p>Y</p><p>def</p>",
      "Y",
    ],
    [
      "at the start of a paragraph",
      "<p>abc</p>",
      "abc",
      "X\rY",
      "<p>X</p><p>Y</p><p>abc</p>",
      "Y",
    ],
    [
      "at the end of a paragraph",
      "<p>abc</p>",
      "$end",
      "X\nY",
      "<p>abc</p><p>X</p><p>Y</p>",
      "Y",
    ],
    [
      "with an empty line",
      "<p></p>",
      null,
      "X\n\nY",
      "<p>X</p><p></p><p>Y</p>",
      "Y",
    ],
    [
      "as one line, whitespace kept",
      "<p>ab</p>",
      "b",
      "  x  y ",
      "<p>a  x  y b</p>",
      "y ",
    ],
  ])("%s", (_name, html, caretAt, text, result, caretAfter) => {
    let state = stateOf(html);
    const pos =
      caretAt === null
        ? 1
        : caretAt === "$end"
          ? state.doc.firstChild!.nodeSize - 1
          : posOf(state.doc, caretAt);
    state = withCaret(state, pos);
    const next = run(state, insertPlainText(text, { from: pos, to: pos }))!;
    expect(stored(next)).toBe(result);
    // The caret ends right after the inserted text.
    const $caret = next.selection.$head;
    expect(next.selection.empty).toBe(true);
    expect(
      $caret.parent.textBetween(0, $caret.parentOffset).endsWith(caretAfter),
    ).toBe(true);
  });

  test("replaces a selected range, across paragraphs", () => {
    const state = stateOf("<p>abc</p><p>def</p>");
    const from = posOf(state.doc, "bc");
    const to = posOf(state.doc, "ef");
    expect(stored(run(state, insertPlainText("1\n2", { from, to }))!)).toBe(
      "<p>a</p><p>1</p><p>2</p><p>ef</p>",
    );
    expect(stored(run(state, insertPlainText("Z", { from, to }))!)).toBe(
      "<p>aZef</p>",
    );
  });

  test("a selected picture is replaced like text", () => {
    const state = stateOf(`<p>a</p>${PIC("p.png")}<p>b</p>`);
    const pic = NodeSelection.create(state.doc, 3);
    const range = { from: pic.from, to: pic.to };
    expect(stored(run(state, insertPlainText("X\nY", range))!)).toBe(
      "<p>a</p><p>X</p><p>Y</p><p>b</p>",
    );
    expect(stored(run(state, insertPlainText("Z", range))!)).toBe(
      "<p>a</p><p>Z</p><p>b</p>",
    );
    const lone = stateOf(PIC("p.png"));
    expect(
      stored(run(lone, insertPlainText("X\nY", { from: 0, to: 1 }))!),
    ).toBe("<p>X</p><p>Y</p>");
  });

  test("one line joins a link only inside it", () => {
    const state = stateOf(`<p><a href="https://w.org">Ref</a></p>`);
    const ref = posOf(state.doc, "Ref");
    const inside = run(
      state,
      insertPlainText("x", { from: ref + 1, to: ref + 1 }),
    )!;
    expect(stored(inside)).toBe(
      `<p><a href="https://w.org" ${REL} class="editor-link" data-link-kind="web">Rxef</a></p>`,
    );
    for (const pos of [ref, ref + 3]) {
      const next = run(state, insertPlainText("x", { from: pos, to: pos }))!;
      expect(next.doc.firstChild!.childCount).toBe(2);
    }
  });

  test("only line breaks insert nothing", () => {
    expect(
      run(stateOf("<p>a</p>"), insertPlainText("\r\n\n", { from: 1, to: 1 })),
    ).toBeNull();
  });
});

describe("insertNoteReference", () => {
  test("inserts the label linked to the note, without target or rel", () => {
    const state = bareStateOf("<p>ab</p>");
    const next = run(
      state,
      insertNoteReference(7, "  Plan ", { from: 2, to: 2 }),
    )!;
    expect(stored(next)).toBe(
      `<p>a<a href="frostpad-note://7" class="editor-link" data-link-kind="note">Plan</a>b</p>`,
    );
  });

  test("a blank label reads 笔记 and the id; no id, no reference", () => {
    const state = bareStateOf("<p></p>");
    const next = run(state, insertNoteReference(4, " ", { from: 1, to: 1 }))!;
    expect(next.doc.textContent).toBe("笔记4");
    expect(
      run(state, insertNoteReference(0, "x", { from: 1, to: 1 })),
    ).toBeNull();
    expect(
      run(state, insertNoteReference(Number.NaN, "x", { from: 1, to: 1 })),
    ).toBeNull();
  });

  test("at a gap cursor the reference gets a paragraph of its own", () => {
    const state = bareStateOf(PIC("a.png") + PIC("b.png"));
    const next = run(state, insertNoteReference(1, "R", { from: 1, to: 1 }))!;
    expect(next.doc.child(1).textContent).toBe("R");
  });
});

describe("label pass", () => {
  function labelled(state: EditorState, labels: Map<number, string>) {
    return state.apply(setNoteReferenceLabels(state.tr, labels));
  }

  test("rewrites every reference to its note's label, missing ones to 笔记{id}", () => {
    const state = stateOf(
      `<p>${note(1, "old")} and ${note(2, "Two")}</p><p>${note(9, "gone")}${note(1, "x")}</p><p><a href="frostpad-note://abc" data-link-kind="note">bad</a></p>`,
    );
    const next = labelled(
      state,
      new Map([
        [1, "Plan"],
        [2, "Two"],
      ]),
    );
    expect(stored(next)).toBe(
      `<p>${storedNote(1, "Plan")} and ${storedNote(2, "Two")}</p><p>${storedNote(9, "笔记9")}${storedNote(1, "Plan")}</p><p><a href="frostpad-note://abc" ${REL} class="editor-link" data-link-kind="note">bad</a></p>`,
    );
    // Nothing left to do: no further change.
    expect(
      labelled(
        next,
        new Map([
          [1, "Plan"],
          [2, "Two"],
        ]),
      ).doc,
    ).toBe(next.doc);
  });

  test("typing inside a reference is undone at once, and undo of a rename reapplies it", () => {
    const labels = new Map([[1, "Plan"]]);
    let state = stateOf(`<p>${note(1, "Plan")} x</p>`, labels);
    state = state.apply(state.tr.insertText("Z", posOf(state.doc, "lan")));
    expect(state.doc.textContent).toBe("Plan x");

    state = labelled(state, new Map([[1, "Renamed"]]));
    expect(state.doc.textContent).toBe("Renamed x");
    const undone = run(state, undo)!;
    expect(undone.doc.textContent).toBe("Renamed x");
  });

  test("a blank label reads like a missing one", () => {
    const next = labelled(
      stateOf(`<p>${note(5, "x")}</p>`),
      new Map([[5, " "]]),
    );
    expect(next.doc.textContent).toBe("笔记5");
  });
});

describe("undo history", () => {
  function typeAt(state: EditorState, text: string, pos: number, time: number) {
    return state.apply(state.tr.insertText(text, pos).setTime(time));
  }

  test("adjacent edits less than 500 ms apart form one step", () => {
    let state = stateOf("<p></p>");
    state = typeAt(state, "a", 1, 1000);
    state = typeAt(state, "b", 2, 1400);
    state = typeAt(state, "c", 3, 2000);
    expect(undoDepth(state)).toBe(2);
    state = run(state, undo)!;
    expect(state.doc.textContent).toBe("ab");
    state = run(state, undo)!;
    expect(state.doc.textContent).toBe("");
    expect(run(state, undo)).toBeNull();
    expect(run(state, redo)!.doc.textContent).toBe("ab");
  });

  test("a word committed by an input method is one step, however soon the next edit comes", () => {
    // As the view dispatches them: preedit states and the commit carry the composition's
    // id; a busy input method's commit comes 100 ms before the next word's first preedit.
    const edit = (
      state: EditorState,
      from: number,
      to: number,
      text: string,
      time: number,
      composition?: number,
    ) => {
      const tr = state.tr.insertText(text, from, to).setTime(time);
      if (composition) tr.setMeta("composition", composition);
      return state.apply(separateComposedUndo(state, tr));
    };
    let state = stateOf("<p></p>");
    state = edit(state, 1, 1, "a", 1000);
    state = edit(state, 2, 2, "n", 1100, 1);
    state = edit(state, 2, 3, "ni", 1180, 1);
    state = edit(state, 2, 4, "你", 1260, 1);
    state = edit(state, 3, 3, "h", 1360, 2);
    state = edit(state, 3, 4, "好", 1440, 2);
    state = edit(state, 4, 4, "!", 1500);
    expect(state.doc.textContent).toBe("a你好!");
    for (const expected of ["a你好", "a你", "a", ""]) {
      state = run(state, undo)!;
      expect(state.doc.textContent).toBe(expected);
    }
  });

  test("a fresh state has nothing to undo", () => {
    expect(run(stateOf("<p>loaded</p>"), undo)).toBeNull();
  });
});

describe("view: keys and placeholder", () => {
  beforeAll(installLayoutShims);
  let view: EditorView | null = null;
  afterEach(() => {
    view?.destroy();
    view = null;
  });

  function mount(state: EditorState): EditorView {
    view = new EditorView(
      document.body.appendChild(document.createElement("div")),
      { state },
    );
    return view;
  }

  function press(
    target: EditorView,
    key: string,
    init: KeyboardEventInit = {},
  ) {
    const event = new KeyboardEvent("keydown", {
      key,
      bubbles: true,
      cancelable: true,
      ...init,
    });
    target.dom.dispatchEvent(event);
    return event.defaultPrevented;
  }

  test("the keymap wires deletion, undo and redo", () => {
    const v = mount(withCaret(stateOf(`<p>a${note(1, "Ref")}</p>`), 2));
    expect(press(v, "Backspace")).toBe(true);
    expect(v.state.doc.textContent).toBe("a");
    press(v, "z", { ctrlKey: true });
    expect(v.state.doc.textContent).toBe("aRef");
    press(v, "Z", { ctrlKey: true, shiftKey: true, keyCode: 90 });
    expect(v.state.doc.textContent).toBe("a");
    press(v, "z", { ctrlKey: true });
    press(v, "y", { ctrlKey: true });
    expect(v.state.doc.textContent).toBe("a");
  });

  test("text typed at a gap cursor goes through the app's handling", () => {
    let state = stateOf(PIC("a.png") + PIC("b.png"));
    state = state.apply(
      state.tr.setSelection(new GapCursor(state.doc.resolve(1))),
    );
    const v = mount(state);
    const handled = v.someProp("handleTextInput", (f) =>
      f(v, 1, 1, "a", () => v.state.tr),
    );
    expect(handled).toBe(true);
    expect(v.state.doc.child(1).textContent).toBe("a");
  });

  test("the empty paragraph with the caret carries the placeholder", () => {
    const v = mount(stateOf("<p></p>"));
    const p = v.dom.querySelector("p")!;
    expect(p.className).toBe("is-empty is-editor-empty");
    expect(p.getAttribute("data-placeholder")).toBe("写点什么");
    v.dispatch(setPlaceholder(v.state.tr, "新的"));
    expect(v.dom.querySelector("p")!.getAttribute("data-placeholder")).toBe(
      "新的",
    );

    v.updateState(withCaret(stateOf("<p>a</p><p></p>"), 4));
    const [first, second] = Array.from(v.dom.querySelectorAll("p"));
    expect(first.className).toBe("");
    expect(second.className).toBe("is-empty");
  });
});
