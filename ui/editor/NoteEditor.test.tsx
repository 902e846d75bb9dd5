import { act, createRef } from "react";
import { createRoot, type Root } from "react-dom/client";
import {
  afterEach,
  beforeAll,
  beforeEach,
  describe,
  expect,
  test,
  vi,
} from "vitest";
import {
  NoteEditor,
  type NoteEditorHandle,
  type NoteEditorProps,
} from "./NoteEditor";
import { installLayoutShims } from "./testSupport";

beforeAll(() => {
  Object.assign(globalThis, { IS_REACT_ACT_ENVIRONMENT: true });
  installLayoutShims();
});

const REF_ATTRS = `target="_blank" rel="noopener noreferrer nofollow" class="editor-link" data-link-kind="note"`;
const PICTURE = `<img src="frostpad-image://cat.png" alt="cat.png" class="editor-image" data-image-name="cat.png">`;

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

let root: Root;
let container: HTMLDivElement;
let props: NoteEditorProps;
const handle = createRef<NoteEditorHandle>();

beforeEach(() => {
  container = document.body.appendChild(document.createElement("div"));
  root = createRoot(container);
  props = {
    value: "<p></p>",
    fontSize: 16,
    placeholder: "从这里开始记录。",
    noteReferenceLabels: new Map(),
    onChange: vi.fn(),
    onBlur: vi.fn(),
    onError: vi.fn(),
    onClearError: vi.fn(),
    onNoteLinkOpen: vi.fn(),
    resolvePicture: vi.fn(
      async (name: string) => `data:image/png;name=${name}`,
    ),
    ref: handle,
  };
});

afterEach(async () => {
  await act(async () => root.unmount());
  container.remove();
});

/** Renders with `change` applied to the current props, then lets pending loads settle. */
async function render(change: Partial<NoteEditorProps> = {}) {
  props = { ...props, ...change };
  await act(async () => root.render(<NoteEditor {...props} />));
}

/** The main page's side: every reported value comes back as the new `value`. */
async function echoReports() {
  const calls = vi.mocked(props.onChange).mock.calls;
  await render({ value: calls[calls.length - 1][0] });
}

const editable = () =>
  container.querySelector<HTMLElement>(".rich-editor-prosemirror")!;
const paragraphs = () =>
  Array.from(editable().children).map((el) =>
    el.localName === "p" ? el.textContent : `[${el.localName}]`,
  );

function pressKey(key: string, init: KeyboardEventInit = {}) {
  editable().dispatchEvent(
    new KeyboardEvent("keydown", {
      key,
      bubbles: true,
      cancelable: true,
      ...init,
    }),
  );
}

const undoKey = () => pressKey("z", { ctrlKey: true, keyCode: 90 });

describe("page structure", () => {
  test("draws the shell, the font size and the placeholder of an empty note", async () => {
    await render({ fontSize: 18 });
    const shell = container.firstElementChild!;
    expect(shell.className).toBe("rich-editor-shell");
    const editor = shell.querySelector<HTMLElement>(".rich-editor")!;
    expect(editor.style.getPropertyValue("--editor-font-size")).toBe("18px");
    const content = editor.querySelector(".rich-editor-content")!;
    expect(content.firstElementChild).toBe(editable());
    expect(editable().getAttribute("spellcheck")).toBe("false");
    expect(editable().getAttribute("contenteditable")).toBe("true");
    const p = editable().querySelector("p")!;
    expect(paragraphs()).toEqual([""]);
    expect(p.className).toBe("is-empty is-editor-empty");
    expect(p.getAttribute("data-placeholder")).toBe("从这里开始记录。");
    expect(container.querySelector(".rich-editor-loading")).toBeNull();
  });

  test("goes away with the component", async () => {
    await render();
    const dom = editable();
    await act(async () => root.render(<></>));
    expect(dom.isConnected).toBe(false);
    expect(handle.current).toBeNull();
  });
});

describe("loading values", () => {
  test("shows pictures through the resolver and reports nothing", async () => {
    await render({ value: `<p>a</p>${PICTURE}<p>b</p>` });
    expect(paragraphs()).toEqual(["a", "[img]", "b"]);
    expect(props.resolvePicture).toHaveBeenCalledWith("cat.png");
    expect(editable().querySelector("img")!.getAttribute("src")).toBe(
      "data:image/png;name=cat.png",
    );
    expect(props.onChange).not.toHaveBeenCalled();
  });

  test("a picture that cannot be shown is labelled on screen, never in the reported body", async () => {
    await render({
      value: `<p>ab</p>${PICTURE}`,
      resolvePicture: () => Promise.reject(new Error("gone")),
    });
    expect(editable().querySelector("img")!.getAttribute("alt")).toBe(
      "cat.png（加载失败）",
    );
    handle.current!.insertPlainText("X", { from: 2, to: 2 });
    expect(props.onChange).toHaveBeenCalledWith(`<p>aXb</p>${PICTURE}`, 0);
  });

  test("a plain-text body of two lines shows as one paragraph", async () => {
    await render({ value: "第一行\r\n第二行" });
    expect(paragraphs()).toEqual(["第一行 第二行"]);
    expect(props.onChange).not.toHaveBeenCalled();
  });

  test("only the newest of two quick values is shown", async () => {
    const slow = deferred<string>();
    await render({
      value: `<p>first</p>${PICTURE}`,
      resolvePicture: () => slow.promise,
    });
    await render({ value: "<p>second</p>", resolvePicture: undefined });
    expect(paragraphs()).toEqual(["second"]);
    await act(async () => slow.resolve("data:,late"));
    expect(paragraphs()).toEqual(["second"]);
    expect(props.onChange).not.toHaveBeenCalled();
  });

  test("undo never goes back past a load", async () => {
    await render({ value: "<p>note one</p>" });
    await render({ value: "<p>note two</p>" });
    undoKey();
    expect(paragraphs()).toEqual(["note two"]);

    handle.current!.insertPlainText("!", { from: 9, to: 9 });
    await echoReports();
    undoKey();
    undoKey();
    expect(paragraphs()).toEqual(["note two"]);
    expect(vi.mocked(props.onChange).mock.calls.map((c) => c[0])).toEqual([
      "<p>note two!</p>",
      "<p>note two</p>",
    ]);
  });

  test("edits made while a new value loads are not reported as that value", async () => {
    await render({ value: "<p>old note</p>" });
    const slow = deferred<string>();
    await render({
      value: `<p>new note</p>${PICTURE}`,
      resolvePicture: () => slow.promise,
    });
    handle.current!.insertPlainText("typed", { from: 1, to: 1 });
    expect(props.onChange).not.toHaveBeenCalled();
    await act(async () => slow.resolve("data:,ok"));
    expect(paragraphs()).toEqual(["new note", "[img]"]);
    expect(props.onChange).not.toHaveBeenCalled();
  });
});

describe("change reports", () => {
  test("each change is reported once in stored form; its echo does not reload", async () => {
    await render({ value: `<p>ab</p>${PICTURE}` });
    const resolves = vi.mocked(props.resolvePicture!).mock.calls.length;
    const img = editable().querySelector("img");

    handle.current!.insertPlainText("X", { from: 2, to: 2 });
    expect(props.onChange).toHaveBeenCalledTimes(1);
    expect(props.onChange).toHaveBeenCalledWith(`<p>aXb</p>${PICTURE}`, 0);

    await echoReports();
    expect(props.resolvePicture).toHaveBeenCalledTimes(resolves);
    expect(editable().querySelector("img")).toBe(img);
    expect(props.onChange).toHaveBeenCalledTimes(1);

    // Same text over itself: the document changes, its stored form does not.
    handle.current!.insertPlainText("X", { from: 2, to: 3 });
    expect(props.onChange).toHaveBeenCalledTimes(1);
  });

  test("undo of a change is itself reported", async () => {
    await render({ value: "<p>ab</p>" });
    handle.current!.insertPlainText("X", { from: 2, to: 2 });
    await echoReports();
    undoKey();
    expect(paragraphs()).toEqual(["ab"]);
    expect(props.onChange).toHaveBeenLastCalledWith("<p>ab</p>", 0);
  });

  test("a new document starts a history of its own, even with the same text", async () => {
    await render({ value: "<p></p>", documentKey: 1 });
    handle.current!.insertPlainText("secret text", { from: 1, to: 1 });
    await echoReports();
    pressKey("a", { ctrlKey: true });
    pressKey("Backspace");
    await echoReports();
    expect(paragraphs()).toEqual([""]);
    // Another note whose body equals what the editor shows.
    await render({ value: "<p></p>", documentKey: 2 });
    vi.mocked(props.onChange).mockClear();
    undoKey();
    expect(paragraphs()).toEqual([""]);
    expect(props.onChange).not.toHaveBeenCalled();
    // Its own edits report its key and undo within it.
    handle.current!.insertPlainText("new", { from: 1, to: 1 });
    expect(props.onChange).toHaveBeenLastCalledWith("<p>new</p>", 2);
  });

  test("an echo that comes back after later edits neither reloads nor moves the caret", async () => {
    // On a busy machine the page renders a report's echo after the user has typed on.
    await render({ value: "<p>ab</p>", documentKey: 1 });
    handle.current!.insertPlainText("c", { from: 3, to: 3 });
    handle.current!.insertPlainText("d", { from: 4, to: 4 });
    const [first] = vi.mocked(props.onChange).mock.calls[0];
    expect(first).toBe("<p>abc</p>");
    await render({ value: first });
    expect(paragraphs()).toEqual(["abcd"]);
    handle.current!.insertPlainText("e");
    expect(paragraphs()).toEqual(["abcde"]);
    expect(props.onChange).toHaveBeenLastCalledWith("<p>abcde</p>", 1);
  });

  test("a report of the document being replaced carries its own key", async () => {
    await render({ value: "<p>one</p>", documentKey: 1 });
    handle.current!.insertPlainText("!", { from: 4, to: 4 });
    expect(props.onChange).toHaveBeenLastCalledWith("<p>one!</p>", 1);
  });
});

describe("paste and blur", () => {
  function paste(text: string, items: { type: string }[] = []) {
    const event = new Event("paste", { bubbles: true, cancelable: true });
    Object.defineProperty(event, "clipboardData", {
      value: {
        getData: (type: string) => (type === "text/plain" ? text : ""),
        items,
      },
    });
    editable().querySelector("p")!.dispatchEvent(event);
    return event;
  }

  test("plain text goes in as paragraphs before the engine sees it", async () => {
    await render({ value: "<p>abcdef</p>" });
    // Leaves the caret between "abc-" and "def".
    handle.current!.insertPlainText("-", { from: 4, to: 4 });
    await echoReports();
    const event = paste("\r\nL1\r\nL2\r\n");
    // Taken before the engine's own paste, which would have put the text in a second time.
    expect(event.defaultPrevented).toBe(true);
    expect(props.onClearError).toHaveBeenCalledTimes(1);
    expect(paragraphs()).toEqual(["abc-", "L1", "L2", "def"]);
  });

  test("blank text with no picture on the clipboard goes on to the engine", async () => {
    await render({ value: "<p>a</p>" });
    const seen = vi.fn();
    container.addEventListener("paste", seen);
    paste(" \n ", [{ type: "text/html" }]);
    expect(seen).toHaveBeenCalledTimes(1);
    expect(props.onClearError).not.toHaveBeenCalled();
  });

  test("losing the focus calls onBlur", async () => {
    await render();
    editable().dispatchEvent(new FocusEvent("blur"));
    expect(props.onBlur).toHaveBeenCalledTimes(1);
  });
});

describe("note references", () => {
  test("the label pass runs on load and on new labels, as reported edits", async () => {
    const ref = (text: string) =>
      `<p>see <a href="frostpad-note://3" ${REF_ATTRS}>${text}</a></p>`;
    await render({
      value: ref("old"),
      noteReferenceLabels: new Map([[3, "Plan"]]),
    });
    expect(paragraphs()).toEqual(["see Plan"]);
    expect(props.onChange).toHaveBeenLastCalledWith(ref("Plan"), 0);
    await echoReports();

    await render({ noteReferenceLabels: new Map([[3, "Renamed"]]) });
    expect(paragraphs()).toEqual(["see Renamed"]);
    expect(props.onChange).toHaveBeenLastCalledWith(ref("Renamed"), 0);
    await echoReports();

    await render({ noteReferenceLabels: new Map() });
    expect(paragraphs()).toEqual(["see 笔记3"]);
    expect(props.onChange).toHaveBeenCalledTimes(3);
  });

  test("insertNoteReference puts the reference at the last selection", async () => {
    await render({
      value: "<p>ab</p>",
      noteReferenceLabels: new Map([[4, "笔记4"]]),
    });
    handle.current!.insertPlainText("-", { from: 2, to: 2 });
    handle.current!.insertNoteReference(4, "");
    expect(props.onChange).toHaveBeenLastCalledWith(
      `<p>a-<a href="frostpad-note://4" class="editor-link" data-link-kind="note">笔记4</a>b</p>`,
      0,
    );
    // Backspace right after it removes it whole.
    pressKey("Backspace");
    expect(paragraphs()).toEqual(["a-b"]);
  });
});
