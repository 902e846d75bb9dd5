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
  installFakeHost,
  settle,
  type FakeHost,
  type HostRequest,
} from "../../tests/ui/fakeHost";
import {
  editorViewOf,
  NoteEditor,
  type NoteEditorHandle,
  type NoteEditorProps,
} from "./NoteEditor";
import { installLayoutShims } from "./testSupport";

beforeAll(() => {
  Object.assign(globalThis, { IS_REACT_ACT_ENVIRONMENT: true });
  installLayoutShims();
});

const DATA = "data:image/png;base64,iVBORw0KGgo=";
const PICTURE = `<img src="frostpad-image://img-1.png" alt="img-1.png" class="editor-image" data-image-name="img-1.png">`;
// What a link read back from stored HTML takes when it has no target or rel of its own.
const REL = `target="_blank" rel="noopener noreferrer nofollow"`;
const WEB = `target="_blank" rel="noopener noreferrer nofollow" class="editor-link" data-link-kind="web"`;
const FILE_HREF = "frostpad-file://D%3A%5Cwork%5Cplan.docx";

let host: FakeHost;
let hostAnswer: (request: HostRequest) => unknown;
let root: Root;
let container: HTMLDivElement;
let props: NoteEditorProps;

function setClipboard(clipboard: Partial<Clipboard> | undefined) {
  Object.defineProperty(navigator, "clipboard", {
    value: clipboard,
    configurable: true,
  });
}

beforeEach(() => {
  hostAnswer = (request) => {
    if (request.name === "save_pasted_image") return "img-2.jpg";
    if (request.name === "resolve_pasted_image") return DATA;
    return null;
  };
  host = installFakeHost((request) => hostAnswer(request));
  setClipboard({ readText: async () => "" });
  container = document.body.appendChild(document.createElement("div"));
  root = createRoot(container);
  props = {
    value: "<p></p>",
    fontSize: 16,
    placeholder: "",
    noteReferenceLabels: new Map([[7, "Plan"]]),
    onChange: vi.fn(),
    onBlur: vi.fn(),
    onError: vi.fn(),
    onClearError: vi.fn(),
    onNoteLinkOpen: vi.fn(),
    resolvePicture: async () => DATA,
  };
});

afterEach(async () => {
  await act(async () => root.unmount());
  container.remove();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

async function render(value: string) {
  props = { ...props, value };
  await act(async () => root.render(<NoteEditor {...props} />));
}

/** Lets host replies and the React updates they cause finish. */
async function flush() {
  for (let i = 0; i < 4; i++) await act(settle);
}

const editable = () =>
  container.querySelector<HTMLElement>(".rich-editor-prosemirror")!;
const lastChange = () => vi.mocked(props.onChange).mock.lastCall?.[0];
const menu = () => document.querySelector<HTMLElement>(".editor-context-menu");
const entries = () =>
  Array.from(menu()?.querySelectorAll("button") ?? []).map(
    (b) => b.textContent,
  );

function entry(text: string): HTMLButtonElement {
  const button = Array.from(menu()!.querySelectorAll("button")).find(
    (b) => b.textContent === text,
  );
  if (!button) throw new Error(`no entry ${text} in ${entries().join(",")}`);
  return button;
}

async function choose(text: string) {
  await act(async () => entry(text).click());
  await flush();
}

async function rightClick(target: Element, clientX = 40, clientY = 50) {
  const event = new MouseEvent("contextmenu", {
    bubbles: true,
    cancelable: true,
    clientX,
    clientY,
  });
  await act(async () => target.dispatchEvent(event));
  return event;
}

let gestureTime = 0;

/**
 * A left click, or `count` quick ones, on `target`: presses and releases as the engine reads
 * them, each followed by the browser's click event, which is returned. jsdom has no layout,
 * so the view's lookup of the pointer's position answers with the target's own position.
 */
async function click(target: Element, count = 1) {
  const view = editorViewOf(editable())!;
  const picture = target.localName === "img";
  const pos = picture
    ? view.posAtDOM(target, 0)
    : view.posAtDOM(target.firstChild ?? target, 1);
  const inside = picture ? pos : view.state.doc.resolve(pos).before();
  vi.spyOn(view, "posAtCoords").mockReturnValue({ pos, inside, affinity: 0 });
  // Each gesture well apart in time from the last, its own presses together.
  gestureTime += 1000;
  const clock = vi.spyOn(Date, "now").mockReturnValue(gestureTime);
  let event!: MouseEvent;
  try {
    for (let detail = 1; detail <= count; detail++) {
      const init = { bubbles: true, cancelable: true, button: 0, detail };
      event = new MouseEvent("click", init);
      await act(async () => {
        target.dispatchEvent(new MouseEvent("mousedown", init));
        target.dispatchEvent(new MouseEvent("mouseup", init));
        target.dispatchEvent(event);
      });
    }
  } finally {
    clock.mockRestore();
  }
  await flush();
  return event;
}

function selectAll() {
  editable().dispatchEvent(
    new KeyboardEvent("keydown", {
      key: "a",
      ctrlKey: true,
      bubbles: true,
      cancelable: true,
    }),
  );
}

async function pressEscape() {
  await act(async () =>
    document.dispatchEvent(
      new KeyboardEvent("keydown", { key: "Escape", bubbles: true }),
    ),
  );
}

describe("opening links by a plain click", () => {
  test.each([
    [
      "a web link through the opener",
      `<a href="https://e.org/x" ${WEB}>w</a>`,
      ["opener.openUrl", { url: "https://e.org/x" }],
    ],
    [
      "a file link through the host with the decoded path",
      `<a href="${FILE_HREF}" data-link-kind="file">f</a>`,
      ["open_local_path", { path: "D:\\work\\plan.docx" }],
    ],
  ])("%s", async (_name, link, [name, args]) => {
    await render(`<p>${link}</p>`);
    const event = await click(editable().querySelector("a")!);
    expect(event.defaultPrevented).toBe(true);
    expect(host.find(name as string).map((r) => r.args)).toEqual([args]);
    expect(props.onError).not.toHaveBeenCalled();
  });

  test("a note reference goes to onNoteLinkOpen; links without an address do nothing", async () => {
    await render(
      `<p><a href="frostpad-note://7" data-link-kind="note">Plan</a> <a href="abc://x">dead</a></p>`,
    );
    const [note, dead] = editable().querySelectorAll("a");
    await click(note.firstChild!.parentElement!);
    expect(props.onNoteLinkOpen).toHaveBeenCalledWith(7);
    // Refused by the address filter: plain text, nothing to open.
    expect(dead).toBeUndefined();
    expect(host.requests).toEqual([]);
  });

  test("a failed opening shows the fixed text", async () => {
    hostAnswer = () => {
      throw "No such file";
    };
    await render(`<p><a href="${FILE_HREF}" data-link-kind="file">f</a></p>`);
    vi.spyOn(console, "error").mockImplementation(() => {});
    await click(editable().querySelector("a")!);
    expect(props.onError).toHaveBeenCalledWith("打开链接失败。");
  });
});

describe("the context menu", () => {
  test("entries for a blank place, a selection and a link", async () => {
    await render(`<p>ab <a href="https://e.org" ${WEB}>link</a></p>`);
    const blank = await rightClick(editable().querySelector("p")!);
    expect(blank.defaultPrevented).toBe(true);
    expect(entries()).toEqual(["粘贴"]);

    await rightClick(editable().querySelector("a")!);
    expect(entries()).toEqual([
      "粘贴",
      "插入网页链接",
      "插入文件链接",
      "打开当前链接",
      "设为文本",
    ]);

    selectAll();
    await rightClick(editable().querySelector("p")!);
    expect(entries()).toEqual([
      "复制",
      "粘贴",
      "设为网页链接",
      "设为文件链接",
      "打开当前链接",
      "设为文本",
    ]);
  });

  test("stays 12 px inside the window and closes on a press outside or Escape", async () => {
    vi.spyOn(HTMLElement.prototype, "offsetWidth", "get").mockReturnValue(168);
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(40);
    await render("<p>a</p>");
    await rightClick(editable().querySelector("p")!, window.innerWidth - 5, 30);
    expect(menu()!.style.left).toBe(`${window.innerWidth - 168 - 12}px`);
    expect(menu()!.style.top).toBe("30px");

    const press = new MouseEvent("mousedown", {
      bubbles: true,
      cancelable: true,
    });
    menu()!.dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
    await act(async () =>
      menu()!.dispatchEvent(new Event("pointerdown", { bubbles: true })),
    );
    expect(menu()).not.toBeNull();
    await act(async () =>
      document.body.dispatchEvent(new Event("pointerdown", { bubbles: true })),
    );
    expect(menu()).toBeNull();

    await rightClick(editable().querySelector("p")!);
    await pressEscape();
    expect(menu()).toBeNull();
  });

  test("设为网页链接 links the selected text to its completed address, with no prompt", async () => {
    const prompt = vi.spyOn(window, "prompt");
    await render("<p>example.org</p>");
    selectAll();
    await rightClick(editable().querySelector("p")!);
    await choose("设为网页链接");
    expect(prompt).not.toHaveBeenCalled();
    expect(lastChange()).toBe(
      `<p><a href="https://example.org" ${WEB}>example.org</a></p>`,
    );
    expect(menu()).toBeNull();
  });

  test("插入文件链接 on a file link prompts with its path and inserts a second link", async () => {
    const prompt = vi
      .spyOn(window, "prompt")
      .mockReturnValue("  /home/me/notes  ");
    await render(
      `<p><a href="${FILE_HREF}" data-link-kind="file">plan.docx</a></p>`,
    );
    await rightClick(editable().querySelector("a")!);
    await choose("插入文件链接");
    expect(prompt).toHaveBeenCalledWith(
      "输入文件或文件夹路径",
      "D:\\work\\plan.docx",
    );
    expect(lastChange()).toBe(
      `<p><a href="frostpad-file://%2Fhome%2Fme%2Fnotes" class="editor-link" data-link-kind="file">notes</a><a href="${FILE_HREF}" ${REL} class="editor-link" data-link-kind="file">plan.docx</a></p>`,
    );
  });

  test("插入网页链接 prefills a web address from the clipboard; cancelling makes nothing", async () => {
    setClipboard({ readText: async () => " example.org/docs \n" });
    const prompt = vi.spyOn(window, "prompt").mockReturnValue(null);
    await render(`<p><a href="${FILE_HREF}" data-link-kind="file">f</a></p>`);
    await rightClick(editable().querySelector("a")!);
    await choose("插入网页链接");
    expect(prompt).toHaveBeenCalledWith(
      "输入网页地址",
      "https://example.org/docs",
    );
    expect(props.onChange).not.toHaveBeenCalled();
    expect(menu()).toBeNull();
  });

  test("设为文本 and 打开当前链接 act on the link under the pointer", async () => {
    await render(`<p>x <a href="https://e.org" ${WEB}>link</a></p>`);
    await rightClick(editable().querySelector("a")!);
    await choose("打开当前链接");
    expect(host.find("opener.openUrl").map((r) => r.args)).toEqual([
      { url: "https://e.org" },
    ]);
    expect(menu()).toBeNull();

    selectAll();
    await rightClick(editable().querySelector("a")!);
    await choose("设为文本");
    expect(lastChange()).toBe("<p>x link</p>");
  });

  test("设为文本 unlinks the link under the pointer when the caret is elsewhere", async () => {
    // The state's caret stays at the start during the press, away from the link.
    await render(`<p>x <a href="https://e.org" ${WEB}>link</a> y</p>`);
    await rightClick(editable().querySelector("a")!);
    await choose("设为文本");
    expect(lastChange()).toBe("<p>x link y</p>");
  });
});

describe("pictures", () => {
  function pasteEvent(text: string, file: File | null) {
    const event = new Event("paste", { bubbles: true, cancelable: true });
    const items = file ? [{ type: file.type, getAsFile: () => file }] : [];
    Object.defineProperty(event, "clipboardData", {
      value: {
        getData: (type: string) => (type === "text/plain" ? text : ""),
        items,
      },
    });
    return event;
  }

  test("a keyboard paste of a picture stores it through the host and names it in the note", async () => {
    await render("<p></p>");
    const file = new File([new Uint8Array([1, 2, 255])], "x.jpeg", {
      type: "image/jpeg",
    });
    const event = pasteEvent("", file);
    await act(async () => editable().querySelector("p")!.dispatchEvent(event));
    await flush();
    expect(event.defaultPrevented).toBe(true);
    expect(host.find("save_pasted_image").map((r) => r.args)).toEqual([
      { bytes: [1, 2, 255], extension: "jpg" },
    ]);
    expect(host.find("resolve_pasted_image")[0].args).toEqual({
      filename: "img-2.jpg",
    });
    expect(lastChange()).toBe(
      `<img src="frostpad-image://img-2.jpg" alt="img-2.jpg" class="editor-image" data-image-name="img-2.jpg">`,
    );
    expect(editable().querySelector("img")!.getAttribute("src")).toBe(DATA);
  });

  describe("a picture whose storing ends after the note left the editor", () => {
    let answerSave: (name: string) => void;
    const file = () =>
      new File([new Uint8Array([9])], "x.png", { type: "image/png" });

    beforeEach(() => {
      hostAnswer = (request) => {
        if (request.name === "save_pasted_image")
          return new Promise((resolve) => (answerSave = resolve));
        if (request.name === "resolve_pasted_image") return DATA;
        return null;
      };
    });

    async function pasteInto(value: string, documentKey: number) {
      props = { ...props, value, documentKey };
      await act(async () => root.render(<NoteEditor {...props} />));
      await act(async () =>
        editable().querySelector("p")!.dispatchEvent(pasteEvent("", file())),
      );
      await flush();
      expect(host.find("save_pasted_image")).toHaveLength(1);
    }

    test("is never put into the note opened meanwhile, and the user is told", async () => {
      await pasteInto("<p>first</p>", 1);
      props = { ...props, value: "<p>second</p>", documentKey: 2 };
      await act(async () => root.render(<NoteEditor {...props} />));
      await flush();
      vi.mocked(props.onChange).mockClear();
      await act(async () => answerSave("img-9.png"));
      await flush();
      expect(editable().querySelector("img")).toBeNull();
      expect(props.onChange).not.toHaveBeenCalled();
      expect(props.onError).toHaveBeenLastCalledWith(
        "粘贴完成前笔记已切换，这次粘贴没有写入。",
      );
    });

    test("settling the editor waits for it, so it lands in the note it was pasted into", async () => {
      const ref = createRef<NoteEditorHandle>();
      props = { ...props, ref };
      await pasteInto("<p>first</p>", 1);
      let settled = false;
      const settling = ref.current!.settle().then(() => (settled = true));
      await flush();
      expect(settled).toBe(false);
      await act(async () => answerSave("img-9.png"));
      await act(async () => settling);
      expect(lastChange()).toBe(
        `<img src="frostpad-image://img-9.png" alt="img-9.png" class="editor-image" data-image-name="img-9.png"><p>first</p>`,
      );
      expect(vi.mocked(props.onChange).mock.lastCall?.[1]).toBe(1);
    });
  });

  test("a paste event that shows no data reads the clipboard itself", async () => {
    const blob = new Blob([new Uint8Array([7])], { type: "image/png" });
    setClipboard({
      readText: async () => "",
      read: async () => [
        {
          types: ["image/png"],
          getType: async () => blob,
        } as unknown as ClipboardItem,
      ],
    });
    await render("<p></p>");
    const event = pasteEvent("", null);
    await act(async () => editable().querySelector("p")!.dispatchEvent(event));
    await flush();
    expect(event.defaultPrevented).toBe(true);
    expect(host.find("save_pasted_image")[0].args).toEqual({
      bytes: [7],
      extension: "png",
    });
    expect(lastChange()).toContain('data-image-name="img-2.jpg"');
  });

  test("a failed store shows the fixed text and changes nothing", async () => {
    hostAnswer = () => {
      throw "disk full";
    };
    vi.spyOn(console, "error").mockImplementation(() => {});
    await render("<p>a</p>");
    const file = new File([new Uint8Array([1])], "x", { type: "image/png" });
    await act(async () =>
      editable().querySelector("p")!.dispatchEvent(pasteEvent(" ", file)),
    );
    await flush();
    expect(props.onError).toHaveBeenCalledWith("粘贴图片失败。");
    expect(props.onChange).not.toHaveBeenCalled();
  });

  test("the menu's 粘贴 prefers the picture; an empty clipboard keeps the menu open", async () => {
    const blob = new Blob([new Uint8Array([9])], { type: "image/png" });
    setClipboard({
      readText: async () => "some text",
      read: async () => [
        {
          types: ["text/plain", "image/png"],
          getType: async () => blob,
        } as unknown as ClipboardItem,
      ],
    });
    await render(`<p>ab</p>${PICTURE}`);
    await rightClick(editable().querySelector("img")!);
    expect(entries()).toEqual(["复制", "粘贴", "另存为"]);
    await choose("粘贴");
    expect(host.find("save_pasted_image")[0].args).toEqual({
      bytes: [9],
      extension: "png",
    });
    // The picture under the pointer is replaced.
    expect(lastChange()).toBe(
      `<p>ab</p><img src="frostpad-image://img-2.jpg" alt="img-2.jpg" class="editor-image" data-image-name="img-2.jpg">`,
    );

    setClipboard({ readText: async () => " \n", read: async () => [] });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await rightClick(editable().querySelector("p")!);
    await choose("粘贴");
    expect(props.onError).toHaveBeenLastCalledWith(
      "剪贴板里没有可粘贴的文本或图片。",
    );
    expect(menu()).not.toBeNull();
  });

  test("copying a picture where the web view cannot write items says so", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await render(PICTURE);
    await rightClick(editable().querySelector("img")!);
    await choose("复制");
    expect(props.onError).toHaveBeenCalledWith("当前环境不支持复制图片。");
    expect(menu()).toBeNull();
  });

  test("a single click selects, a double click opens the viewer, Escape closes it", async () => {
    // Text before it: jsdom reads a lone node's selection back from the page as a gap cursor.
    await render(`<p>a</p>${PICTURE}`);
    const img = editable().querySelector("img")!;
    await click(img);
    expect(img.classList.contains("ProseMirror-selectednode")).toBe(true);
    expect(document.querySelector(".image-lightbox")).toBeNull();

    await click(img, 2);
    const viewer = document.querySelector(".image-lightbox")!;
    expect(viewer.querySelector("strong")!.textContent).toBe("img-1.png");
    expect(viewer.querySelector("span")!.textContent).toBe(
      "双击图片可预览，按 Esc 可关闭",
    );
    expect(
      viewer.querySelector(".image-lightbox-body img")!.getAttribute("src"),
    ).toBe(DATA);
    await act(async () =>
      viewer.querySelector<HTMLElement>(".image-lightbox-panel")!.click(),
    );
    expect(document.querySelector(".image-lightbox")).not.toBeNull();
    await pressEscape();
    expect(document.querySelector(".image-lightbox")).toBeNull();
  });

  test("另存为 asks the save dialog, then exports; the viewer stays open", async () => {
    let chosen: string | null = "/tmp/out/cat.png";
    hostAnswer = (request) => (request.name === "dialog.save" ? chosen : null);
    await render(PICTURE);
    await click(editable().querySelector("img")!, 2);
    const saveAs = () =>
      Array.from(document.querySelectorAll(".image-lightbox button")).find(
        (b) => b.textContent === "另存为",
      ) as HTMLButtonElement;
    await act(async () => saveAs().click());
    await flush();
    expect(host.find("dialog.save")[0].args).toEqual({
      defaultPath: "img-1.png",
      filters: [{ name: "图片", extensions: ["png"] }],
    });
    expect(host.find("export_pasted_image").map((r) => r.args)).toEqual([
      { filename: "img-1.png", targetPath: "/tmp/out/cat.png" },
    ]);
    expect(document.querySelector(".image-lightbox")).not.toBeNull();

    chosen = null;
    await act(async () => saveAs().click());
    await flush();
    expect(host.find("export_pasted_image")).toHaveLength(1);
    expect(props.onError).not.toHaveBeenCalled();
  });
});

describe("copy and cut", () => {
  function clipboardEvent(type: "copy" | "cut") {
    const store = new Map<string, string>();
    const event = new Event(type, { bubbles: true, cancelable: true });
    Object.defineProperty(event, "clipboardData", {
      value: {
        setData: (t: string, v: string) => store.set(t, v),
        getData: (t: string) => store.get(t) ?? "",
        clearData: () => store.clear(),
      },
    });
    return { event, store };
  }

  test.each(["copy", "cut"] as const)(
    "the plain text of a %s follows the page's selection",
    async (type) => {
      await render(`<p>a</p>${PICTURE}<p>b</p>`);
      selectAll();
      document.getSelection()!.selectAllChildren(editable());
      const { event, store } = clipboardEvent(type);
      editable().querySelector("p")!.dispatchEvent(event);
      expect(store.get("text/plain")).toBe("a\n[图片]b");
      expect(store.get("text/html")).toContain("data-image-name");
      expect(lastChange()).toBe(type === "cut" ? "<p></p>" : undefined);
    },
  );

  test("cutting a picture deletes it only once its data is on the clipboard", async () => {
    const written: ClipboardItem[][] = [];
    let fail = true;
    setClipboard({
      write: async (items: ClipboardItem[]) => {
        if (fail) throw new Error("");
        written.push(items);
      },
    });
    vi.stubGlobal(
      "ClipboardItem",
      class {
        types: string[];
        constructor(data: Record<string, unknown>) {
          this.types = Object.keys(data);
        }
      },
    );
    vi.spyOn(console, "error").mockImplementation(() => {});
    await render(`<p>a</p>${PICTURE}`);
    const cut = async () => {
      await click(editable().querySelector("img")!);
      const { event } = clipboardEvent("cut");
      editable().querySelector("img")!.dispatchEvent(event);
      await flush();
      return event;
    };

    expect((await cut()).defaultPrevented).toBe(true);
    expect(props.onError).toHaveBeenCalledWith("剪切图片失败。");
    expect(editable().querySelector("img")).not.toBeNull();

    fail = false;
    await cut();
    expect(written.map((items) => items[0].types)).toEqual([["image/png"]]);
    expect(lastChange()).toBe("<p>a</p>");
  });
});
