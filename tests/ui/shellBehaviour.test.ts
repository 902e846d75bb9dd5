import {
  afterEach,
  beforeAll,
  beforeEach,
  describe,
  expect,
  it,
  vi,
} from "vitest";
import { installFakeHost, settle, type FakeHost } from "./fakeHost";

let host: FakeHost;
let shell: typeof import("../../ui/shell");

beforeAll(async () => {
  host = installFakeHost();
  // Importing the shell installs its behaviour, as in a page.
  shell = await import("../../ui/shell");
  await settle();
});

beforeEach(() => {
  host.requests.length = 0;
  document.body.innerHTML = "";
});

describe("installation", () => {
  it("defines the event receiver and announced the page once", async () => {
    expect(typeof window.__frostpadShellReceive).toBe("function");
    await import("../../ui/shell");
    await settle();
    // Counted before this file's requests were cleared: check the posted texts.
    const ready = host.posted.filter(
      (p) => JSON.parse(p).name === "event.ready",
    );
    expect(ready).toHaveLength(1);
  });
});

describe("drag regions", () => {
  function press(target: Element, init: MouseEventInit) {
    const event = new MouseEvent("mousedown", {
      bubbles: true,
      cancelable: true,
      ...init,
    });
    target.dispatchEvent(event);
    return event;
  }

  it.each<
    [string, string | null, "self" | "child", MouseEventInit, string | null]
  >([
    [
      "a press on the marked element",
      "",
      "self",
      { button: 0, detail: 1 },
      "window.startDragging",
    ],
    [
      "a marker value of true",
      "true",
      "self",
      { button: 0, detail: 1 },
      "window.startDragging",
    ],
    [
      "the second press of a double click",
      "true",
      "self",
      { button: 0, detail: 2 },
      "window.toggleMaximize",
    ],
    [
      "a third press",
      "true",
      "self",
      { button: 0, detail: 3 },
      "window.startDragging",
    ],
    [
      "a marker value of false",
      "false",
      "self",
      { button: 0, detail: 1 },
      null,
    ],
    ["a press on a child", "true", "child", { button: 0, detail: 1 }, null],
    ["the secondary button", "true", "self", { button: 2, detail: 1 }, null],
    ["an unmarked element", null, "self", { button: 0, detail: 1 }, null],
  ])("%s", async (_case, marker, where, init, expected) => {
    const region = document.createElement("div");
    if (marker !== null)
      region.setAttribute(shell.DRAG_REGION_ATTRIBUTE, marker);
    const child = region.appendChild(document.createElement("span"));
    document.body.append(region);
    const pageHandler = vi.fn();
    region.addEventListener("mousedown", pageHandler);

    const event = press(where === "self" ? region : child, init);
    await settle();

    const windowOps = host.names().filter((n) => n.startsWith("window."));
    if (expected === null) {
      expect(windowOps).toEqual([]);
      expect(pageHandler).toHaveBeenCalledTimes(1);
      expect(event.defaultPrevented).toBe(false);
    } else {
      expect(windowOps).toEqual([expected]);
      expect(host.find(expected)[0].args).toEqual({ label: "main" });
      expect(pageHandler).not.toHaveBeenCalled();
      expect(event.defaultPrevented).toBe(true);
    }
  });
});

describe("link interception", () => {
  let seenPrevented: boolean[];
  const afterPage = (event: Event) => {
    seenPrevented.push(event.defaultPrevented);
    event.preventDefault(); // jsdom cannot navigate
  };

  beforeEach(() => {
    seenPrevented = [];
    window.addEventListener("click", afterPage);
  });
  afterEach(() => window.removeEventListener("click", afterPage));

  interface LinkCase {
    href: string;
    target?: string;
    init?: MouseEventInit;
    pageCancels?: boolean;
    clickChild?: boolean;
    opens: string | null;
  }

  it.each<[string, LinkCase]>([
    [
      "_blank https",
      {
        href: "https://example.com/a?b=1",
        target: "_blank",
        opens: "https://example.com/a?b=1",
      },
    ],
    [
      "_BLANK in capitals",
      {
        href: "https://example.com/",
        target: "_BLANK",
        opens: "https://example.com/",
      },
    ],
    [
      "Ctrl with http",
      {
        href: "http://example.com/",
        init: { ctrlKey: true },
        opens: "http://example.com/",
      },
    ],
    [
      "Shift with mailto",
      {
        href: "mailto:a@example.com",
        init: { shiftKey: true },
        opens: "mailto:a@example.com",
      },
    ],
    ["_blank tel", { href: "tel:+123", target: "_blank", opens: "tel:+123" }],
    [
      "a click on a child of the link",
      {
        href: "https://example.com/",
        target: "_blank",
        clickChild: true,
        opens: "https://example.com/",
      },
    ],
    ["a plain click", { href: "https://example.com/", opens: null }],
    [
      "a file link",
      { href: "file:///tmp/a.txt", target: "_blank", opens: null },
    ],
    [
      "Meta held",
      {
        href: "https://example.com/",
        target: "_blank",
        init: { metaKey: true },
        opens: null,
      },
    ],
    [
      "Alt held",
      {
        href: "https://example.com/",
        target: "_blank",
        init: { altKey: true },
        opens: null,
      },
    ],
    [
      "the middle button",
      {
        href: "https://example.com/",
        target: "_blank",
        init: { button: 1 },
        opens: null,
      },
    ],
    [
      "a page handler cancelled it",
      {
        href: "https://example.com/",
        target: "_blank",
        pageCancels: true,
        opens: null,
      },
    ],
  ])("%s", async (_case, c) => {
    const anchor = document.createElement("a");
    anchor.href = c.href;
    if (c.target) anchor.target = c.target;
    const child = anchor.appendChild(document.createElement("span"));
    document.body.append(anchor);
    if (c.pageCancels)
      anchor.addEventListener("click", (e) => e.preventDefault());

    (c.clickChild ? child : anchor).dispatchEvent(
      new MouseEvent("click", {
        bubbles: true,
        cancelable: true,
        button: 0,
        ...c.init,
      }),
    );
    await settle();

    const opened = host.find("opener.openUrl").map((r) => r.args.url);
    expect(opened).toEqual(c.opens === null ? [] : [c.opens]);
    // The shell cancels exactly the clicks it hands to the system.
    expect(seenPrevented).toEqual([c.opens !== null || Boolean(c.pageCancels)]);
  });

  it("ignores an anchor without an address", async () => {
    const anchor = document.createElement("a");
    anchor.target = "_blank";
    document.body.append(anchor);
    anchor.dispatchEvent(
      new MouseEvent("click", { bubbles: true, cancelable: true }),
    );
    await settle();
    expect(host.find("opener.openUrl")).toEqual([]);
  });
});

describe("files dragged in from outside", () => {
  function drag(type: string, types: string[]) {
    const event = new Event(type, { bubbles: true, cancelable: true });
    Object.defineProperty(event, "dataTransfer", {
      value: { types, dropEffect: "copy" },
    });
    const seen = vi.fn();
    document.body.addEventListener(type, seen);
    document.body.dispatchEvent(event);
    document.body.removeEventListener(type, seen);
    return { event, seen };
  }

  it.each(["dragenter", "dragover", "drop"])(
    "a %s carrying files never reaches the page",
    (type) => {
      const { event, seen } = drag(type, ["Files", "text/uri-list"]);
      expect(event.defaultPrevented).toBe(true);
      expect(seen).not.toHaveBeenCalled();
    },
  );

  it("a drag of text inside the page is left to the page", () => {
    const { event, seen } = drag("drop", ["text/plain"]);
    expect(event.defaultPrevented).toBe(false);
    expect(seen).toHaveBeenCalledTimes(1);
  });
});

describe("the engine's context menu", () => {
  function rightClick(html: string, selector: string, handled = false) {
    document.body.innerHTML = html;
    const target = document.querySelector(selector)!;
    if (handled) {
      target.addEventListener("contextmenu", (e) => e.preventDefault(), {
        once: true,
      });
    }
    const event = new MouseEvent("contextmenu", {
      bubbles: true,
      cancelable: true,
      button: 2,
    });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  }

  it.each([
    ["plain text", true, "<p>x<span>y</span></p>", "span"],
    ["a button", true, "<button>b</button>", "button"],
    ["a check box", true, '<input type="checkbox">', "input"],
    ["a picture", true, '<img src="data:,">', "img"],
    ["a text field", false, '<input type="text">', "input"],
    ["a search field", false, '<input type="search">', "input"],
    ["a field without a type", false, "<input>", "input"],
    ["a text area", false, "<textarea></textarea>", "textarea"],
    ["editable text", false, '<div contenteditable="true"><b>x</b></div>', "b"],
  ])("on %s, refused: %s", (_name, refused, html, selector) => {
    expect(rightClick(html, selector)).toBe(refused);
  });

  it("a page's own menu is left to the page", () => {
    expect(rightClick("<p>x</p>", "p", true)).toBe(true);
  });
});

describe("event channel", () => {
  it("delivers host events to the listeners of that event until they unlisten", async () => {
    const first = vi.fn();
    const other = vi.fn();
    const unlisten = await shell.event.listen(
      "note-preview-close-request",
      first,
    );
    const unlistenOther = await shell.event.listen("something-else", other);

    window.__frostpadShellReceive!("note-preview-close-request", '{"id":3}');
    expect(first).toHaveBeenCalledWith({
      event: "note-preview-close-request",
      payload: { id: 3 },
    });
    expect(other).not.toHaveBeenCalled();

    unlisten();
    window.__frostpadShellReceive!("note-preview-close-request", "null");
    expect(first).toHaveBeenCalledTimes(1);
    unlistenOther();
  });

  it("keeps delivering when one listener throws or a payload is not JSON", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const failing = await shell.event.listen("e", () => {
      throw new Error("listener bug");
    });
    const handler = vi.fn();
    const unlisten = await shell.event.listen("e", handler);

    window.__frostpadShellReceive!("e", "{not json");
    expect(handler).not.toHaveBeenCalled();
    window.__frostpadShellReceive!("e", "[1]");
    expect(handler).toHaveBeenCalledWith({ event: "e", payload: [1] });
    failing();
    unlisten();
  });

  it("sends emit and emitTo through the host", async () => {
    await shell.event.emit("note-preview-close-request");
    await shell.event.emitTo("main", "ping", { n: 1 });
    expect(host.requests).toEqual([
      {
        kind: "shell",
        name: "event.emit",
        args: { event: "note-preview-close-request", payload: null },
      },
      {
        kind: "shell",
        name: "event.emitTo",
        args: { target: "main", event: "ping", payload: { n: 1 } },
      },
    ]);
  });
});
