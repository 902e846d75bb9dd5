import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { editorViewOf } from "../../ui/editor/NoteEditor";
import { hotkeyText } from "../../ui/main/hotkey";
import { pageKeyArrivals } from "../../ui/main/keyArrivals";
import { keepTypingFocusOnPress } from "../../ui/main/typingFocus";
import type { Note } from "../../ui/shell/commands";
import { settle, type HostRequest } from "./fakeHost";
import {
  $,
  button,
  click,
  container,
  host,
  mountMainPage,
  renderMainPage,
  text,
  setUpMainPageHarness,
  typeInto,
} from "./mainPageHarness";

setUpMainPageHarness();

/** An in-memory note store answering the note commands like the host. */
function noteStore(initial: Note[] = []) {
  const notes = initial.map((n) => ({ ...n }));
  let nextId = Math.max(0, ...notes.map((n) => n.id)) + 1;
  let clock = Date.UTC(2025, 5, 1, 8, 0);
  return (request: HostRequest): unknown => {
    switch (request.name) {
      case "list_notes":
        return [...notes].sort((a, b) =>
          b.updatedAt.localeCompare(a.updatedAt),
        );
      case "create_note": {
        clock += 60_000;
        const at = new Date(clock).toISOString().replace("Z", "+00:00");
        const created = {
          id: nextId++,
          title: "",
          content: "<p></p>",
          createdAt: at,
          updatedAt: at,
        };
        notes.push(created);
        return created;
      }
      case "delete_note": {
        const index = notes.findIndex((n) => n.id === request.args.id);
        if (index >= 0) notes.splice(index, 1);
        return null;
      }
      case "save_note": {
        const stored = notes.find((n) => n.id === request.args.id);
        if (!stored) throw "Query returned no rows";
        clock += 60_000;
        Object.assign(stored, {
          title: request.args.title,
          content: request.args.content,
          updatedAt: new Date(clock).toISOString().replace("Z", "+00:00"),
        });
        return { ...stored };
      }
      case "window.current":
        return { label: "main" };
      default:
        return null;
    }
  };
}

const stamp = (day: number) =>
  `2025-03-${String(day).padStart(2, "0")}T01:00:00.000000+00:00`;
const SAMPLE: Note[] = [
  {
    id: 1,
    title: "周报",
    content: "<p></p>",
    createdAt: stamp(1),
    updatedAt: stamp(9),
  },
  {
    id: 2,
    title: "Meeting ABC",
    content: "<p></p>",
    createdAt: stamp(2),
    updatedAt: stamp(5),
  },
  {
    id: 3,
    title: "   ",
    content: "<p></p>",
    createdAt: stamp(3),
    updatedAt: stamp(7),
  },
];

const render = (store = noteStore()) => renderMainPage(store);

async function typeSearch(text: string) {
  const input = $(
    "input[placeholder='例如：会议、灵感、待办']",
  ) as HTMLInputElement;
  await act(async () => {
    Object.getOwnPropertyDescriptor(
      HTMLInputElement.prototype,
      "value",
    )!.set!.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
    await settle();
  });
}

const cardTitles = () =>
  [...container.querySelectorAll(".note-card h2")].map((h) => h.textContent);
const activeCard = () => $(".note-card.active h2")?.textContent ?? null;

describe("first load", () => {
  it("shows the empty states for an empty database once loading ends", async () => {
    let answer: (notes: Note[]) => void = () => {};
    await mountMainPage((request) =>
      request.name === "list_notes"
        ? new Promise<Note[]>((resolve) => (answer = resolve))
        : null,
    );
    expect($(".empty-list")).toBeNull(); // held back while loading

    await act(async () => {
      answer([]);
      await settle();
    });
    expect(text(".empty-list")).toBe(
      "没有找到匹配的笔记试试更短的关键词，或者直接新建一条。",
    );
    expect(text(".sidebar-meta span")).toBe("0 条笔记");
    expect(text(".editor-empty h3")).toBe("还没有笔记");
    expect(button("创建第一条笔记")?.className).toBe("primary-button large");
    expect(host.find("list_notes")[0].args).toEqual({ query: null });
  });

  it("lists, numbers and dates the notes and selects the first in sort order", async () => {
    await render(noteStore(SAMPLE));
    expect(cardTitles()).toEqual(["周报", "未命名笔记", "Meeting ABC"]);
    expect(activeCard()).toBe("周报");
    expect(text(".sidebar-meta span")).toBe("3 条笔记");
    const badges = [...container.querySelectorAll(".note-sequence-badge")].map(
      (b) => b.textContent,
    );
    expect(badges).toEqual(["笔记1", "笔记3", "笔记2"]);
    expect(button("Insert reference to note 3")).not.toBeNull();
    const firstTime = text(".note-card-time-current");
    expect(firstTime).toMatch(/^2025\/03\/(09|10|08) {2}\d\d:00$/);
    expect($(".editor-note-layout .editor-main-pane")).not.toBeNull();
  });

  it("shows the load failure in the banner and still ends loading", async () => {
    await render(() => {
      throw "database is locked";
    });
    expect(text(".error-banner")).toBe("笔记加载失败。");
    expect($(".empty-list")).not.toBeNull();
    await typeSearch("x"); // not a reference message: it stays
    expect(text(".error-banner")).toBe("笔记加载失败。");
  });

  it("applies only the answer of the latest load", async () => {
    const answers: ((notes: Note[]) => void)[] = [];
    await mountMainPage((request) =>
      request.name === "list_notes"
        ? new Promise<Note[]>((resolve) => answers.push(resolve))
        : null,
    );
    await click(button("排序: 更新时间"));
    expect(answers).toHaveLength(2);
    await act(async () => {
      answers[1]([SAMPLE[1]]);
      await settle();
      answers[0](SAMPLE);
      await settle();
    });
    expect(cardTitles()).toEqual(["Meeting ABC"]);
    expect(activeCard()).toBe("Meeting ABC");
  });
});

describe("title bar", () => {
  it("renders the brand, the drag regions and the controls", async () => {
    await render();
    expect(
      $(".brand-cluster")?.getAttribute("data-frostpad-drag-region"),
    ).not.toBeNull();
    expect(
      $(".titlebar-drag-spacer")?.getAttribute("data-frostpad-drag-region"),
    ).not.toBeNull();
    expect($(".titlebar-drag-spacer")?.getAttribute("aria-hidden")).toBe(
      "true",
    );
    expect(
      $(".brand-mark-button")?.hasAttribute("data-frostpad-drag-region"),
    ).toBe(false);
    expect(text(".brand-mark-button")).toBe("F");
    expect(text(".hotkey-hint")).toBe("全局呼出: Ctrl + Alt + G");
    const labels = [
      ...container.querySelectorAll(".titlebar-actions button"),
    ].map((b) => b.getAttribute("aria-label"));
    expect(labels).toEqual(["信息", "设置", "最小化", "最大化", "隐藏"]);
    expect(
      [...container.querySelectorAll("button")].every(
        (b) => b.type === "button",
      ),
    ).toBe(true);
  });

  it("sends the window commands and reports nothing when they fail", async () => {
    await render((request) => {
      if (request.name.endsWith("_main_window")) throw "no window manager";
      return noteStore()(request);
    });
    await click(button("最小化"));
    await click(button("最大化"));
    await click(button("隐藏"));
    expect(host.names().filter((n) => n.endsWith("_main_window"))).toEqual([
      "minimize_main_window",
      "toggle_maximize_main_window",
      "hide_main_window",
    ]);
    expect($(".error-banner")).toBeNull();
  });

  it("toggles maximize on a double click except on a drag region, which the shell handles", async () => {
    await render();
    const dblclick = async (target: Element | null) =>
      act(async () => {
        target!.dispatchEvent(new MouseEvent("dblclick", { bubbles: true }));
        await settle();
      });
    await dblclick($(".brand-copy strong"));
    await dblclick($(".titlebar-drag-spacer"));
    expect(host.find("toggle_maximize_main_window")).toHaveLength(1);
  });

  it("restores the default window from the brand mark", async () => {
    await render();
    await click(button("恢复默认窗口"));
    expect(host.find("restore_default_window")).toHaveLength(1);
  });

  it("names the shortcut after the platform", () => {
    expect(hotkeyText("MacIntel")).toBe("Command + Option + G");
    expect(hotkeyText("Linux x86_64")).toBe("Ctrl + Alt + G");
  });
});

describe("creating", () => {
  it.each(["新建", "创建第一条笔记"])(
    "the %s button creates a note and selects it",
    async (label) => {
      await render();
      await typeSearch("zzz");
      await click(button(label));
      expect(host.find("create_note")).toHaveLength(1);
      expect(activeCard()).toBe("未命名笔记");
      expect(text(".sidebar-meta span")).toBe("1 条笔记");
      expect(
        ($("input[placeholder='例如：会议、灵感、待办']") as HTMLInputElement)
          .value,
      ).toBe("");
      expect($(".editor-empty")).toBeNull();
      expect($(".editor-note-layout")).not.toBeNull();
      expect(document.activeElement).toBe($(".title-input"));
    },
  );

  it("Return in the title puts the caret at the start of the body, and types nothing", async () => {
    await render(noteStore(SAMPLE));
    await click(button("新建"));
    const title = $(".title-input") as HTMLInputElement;
    const editor = $(".rich-editor-prosemirror") as HTMLElement;
    const returnKey = (init: KeyboardEventInit = {}) => {
      const event = new KeyboardEvent("keydown", {
        key: "Enter",
        bubbles: true,
        cancelable: true,
        ...init,
      });
      act(() => void title.dispatchEvent(event));
      return event.defaultPrevented;
    };
    // Return that ends an input method's composition stays with the title.
    expect(returnKey({ isComposing: true })).toBe(false);
    expect(document.activeElement).toBe(title);
    expect(returnKey()).toBe(true);
    expect(document.activeElement).toBe(editor);
    const caret = document.getSelection()!;
    expect(caret.isCollapsed).toBe(true);
    expect(editor.firstElementChild!.contains(caret.anchorNode)).toBe(true);
    expect(caret.anchorOffset).toBe(0);
    expect(title.value).toBe("");
  });

  it("puts a new note first and keeps the others", async () => {
    await render(noteStore(SAMPLE));
    await click(button("新建"));
    expect(cardTitles()).toEqual([
      "未命名笔记",
      "周报",
      "未命名笔记",
      "Meeting ABC",
    ]);
    expect($(".note-card")?.classList.contains("active")).toBe(true);
    expect(text(".note-card .note-sequence-badge")).toBe("笔记4");
  });

  it("shows the fixed failure text", async () => {
    await render((request) => {
      if (request.name === "create_note") throw "disk full";
      return noteStore()(request);
    });
    await click(button("新建"));
    expect(text(".error-banner")).toBe("新建笔记失败。");
    expect($(".editor-empty")).not.toBeNull();
  });
});

describe("list controls", () => {
  it("filters by the search text without changing the selection", async () => {
    await render(noteStore(SAMPLE));
    await typeSearch("abc");
    expect(cardTitles()).toEqual(["Meeting ABC"]);
    expect(text(".sidebar-meta span")).toBe("1 条搜索结果");
    expect(activeCard()).toBeNull(); // 周报 is hidden but still selected
    await typeSearch("   ");
    expect(text(".sidebar-meta span")).toBe("3 条笔记");
    expect(activeCard()).toBe("周报");
    await typeSearch("没有");
    expect(text(".empty-list strong")).toBe("没有找到匹配的笔记");
  });

  it("searches a long list in slices, showing the list before until every text is made", async () => {
    const many = Array.from({ length: 250 }, (_, i) => ({
      id: i + 1,
      title: `笔记 ${i + 1}`,
      content: `<p>正文 ${i % 10 === 3 ? "灵感" : "待办"}</p>`,
      createdAt: stamp(1),
      updatedAt: stamp(1),
    }));
    await render(noteStore(many));
    // Every reading of the clock is 10 ms later: only the render's first
    // hundred texts and one per slice fit.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 10));
    await typeSearch("灵感");
    expect(text(".sidebar-meta span")).toBe("250 条笔记");
    for (
      let i = 0;
      i < 500 && text(".sidebar-meta span") === "250 条笔记";
      i++
    ) {
      await act(settle);
    }
    expect(text(".sidebar-meta span")).toBe("25 条搜索结果");
    expect(cardTitles().slice(0, 2)).toEqual(["笔记 244", "笔记 234"]);
    // The texts are made: the next key shows its results at once.
    await typeSearch("待办");
    expect(text(".sidebar-meta span")).toBe("225 条搜索结果");
  });

  it("switches the sort mode, stores it and reloads, keeping the selection", async () => {
    await render(noteStore(SAMPLE));
    await click($(".note-card:nth-child(3)"));
    expect(activeCard()).toBe("Meeting ABC");
    await click(button("排序: 更新时间"));
    expect(localStorage.getItem("frostpad.sort-mode.v1")).toBe("created");
    expect(host.find("list_notes")).toHaveLength(2);
    expect(cardTitles()).toEqual(["未命名笔记", "Meeting ABC", "周报"]);
    expect(activeCard()).toBe("Meeting ABC");
    expect(button("排序: 创建时间")).not.toBeNull();
  });

  it.each([
    ["Created", "排序: 更新时间"],
    ["created", "排序: 创建时间"],
  ])("starts from the stored sort mode %s", async (stored, label) => {
    localStorage.setItem("frostpad.sort-mode.v1", stored);
    await render(noteStore(SAMPLE));
    expect(button(label)).not.toBeNull();
  });
});

describe("card buttons", () => {
  it("deletes after confirmation and selects the next note, never selecting through the button", async () => {
    const confirm = vi
      .spyOn(window, "confirm")
      .mockReturnValueOnce(false)
      .mockReturnValueOnce(true);
    await render(noteStore(SAMPLE));
    const deleteFirst = () => $(".note-card .note-card-delete");

    await click(deleteFirst());
    expect(confirm).toHaveBeenLastCalledWith(
      "确定删除“周报”吗？此操作不可撤销。",
    );
    expect(host.find("delete_note")).toHaveLength(0);

    await click(deleteFirst());
    expect(host.find("delete_note")[0].args).toEqual({ id: 1 });
    expect(cardTitles()).toEqual(["未命名笔记", "Meeting ABC"]);
    expect(activeCard()).toBe("未命名笔记");
    // Renumbered: the former 笔记2 and 笔记3 become 笔记1 and 笔记2.
    expect(button("Insert reference to note 2")).not.toBeNull();
  });

  it("asks for an open note before inserting a reference; searching clears only that message", async () => {
    let answer: (notes: Note[]) => void = () => {};
    const store = noteStore(SAMPLE);
    await mountMainPage((request) =>
      request.name === "list_notes"
        ? new Promise<Note[]>((resolve) => (answer = resolve))
        : store(request),
    );
    await typeSearch("zzz"); // nothing matches when the list arrives
    await act(async () => {
      answer(
        store({ kind: "command", name: "list_notes", args: {} }) as Note[],
      );
      await settle();
    });
    await typeSearch("");
    expect($(".editor-empty")).not.toBeNull();
    await click($(".note-card:nth-child(2) .note-card-reference"));
    expect(text(".error-banner")).toBe("请先打开一条笔记，再插入引用。");
    expect(activeCard()).toBeNull();
    await typeSearch("a");
    expect($(".error-banner")).toBeNull();
  });

  it("inserts a reference with the note's label into the open note, an ordinary change", async () => {
    await render(noteStore(SAMPLE));
    await click($(".note-card:nth-child(2) .note-card-reference"));
    const link = $(".rich-editor-prosemirror a");
    expect(link?.textContent).toBe("笔记3");
    expect(link?.getAttribute("href")).toBe("frostpad-note://3");
    expect(activeCard()).toBe("周报");
    expect(text(".save-pill")).toBe("等待保存");
    expect($(".error-banner")).toBeNull();
  });
});

describe("editing session", () => {
  const titleInput = () => $(".title-input") as HTMLInputElement;

  const typeTitle = (value: string) => typeInto(titleInput(), value);

  async function blurTitle() {
    await act(async () => {
      titleInput().blur();
      await settle();
    });
  }

  /** The in-memory store, with saves that fail while `failing.on` is set. */
  function storeWithFailingSaves(initial: Note[]) {
    const failing = { on: false };
    const store = noteStore(initial);
    return {
      failing,
      store: (request: HostRequest) => {
        if (request.name === "save_note" && failing.on) {
          throw "database is locked";
        }
        return store(request);
      },
    };
  }

  it("shows the working copy with its pill and count, and a blur saves it at once", async () => {
    await render(noteStore(SAMPLE));
    expect(titleInput().value).toBe("周报");
    expect(text(".save-pill")).toBe("已保存");
    expect(text(".character-count")).toBe("2字符");
    expect(text(".editor-note-badge.footer")).toBe("笔记1");
    expect(text(".editor-time-meta")).toMatch(
      /^创建于 2025\/03\/0[12] {2}\d\d:00更新于 2025\/03\/(09|10|08) {2}\d\d:00$/,
    );

    await typeTitle("  周报 v2 ");
    expect(text(".save-pill")).toBe("等待保存");
    expect($(".save-pill")?.className).toBe("save-pill good");
    expect(text(".character-count")).toBe("5字符");
    expect(cardTitles()[0]).toBe("周报"); // the list shows what is stored
    expect(host.find("save_note")).toHaveLength(0);

    await blurTitle();
    expect(host.find("save_note").map((r) => r.args)).toEqual([
      { id: 1, title: "  周报 v2 ", content: "<p></p>" },
    ]);
    expect(text(".save-pill")).toBe("已保存");
    expect(cardTitles()[0]).toBe("周报 v2");
    expect(text(".editor-time-meta")).toContain("更新于 2025/06/01");
  });

  it("a blur without a change still saves, and the note moves to the top", async () => {
    await render(noteStore(SAMPLE));
    await click($(".note-card:nth-child(3)"));
    expect(activeCard()).toBe("Meeting ABC");
    await act(async () => titleInput().focus());
    await blurTitle();
    expect(host.find("save_note")).toHaveLength(1);
    expect(cardTitles()[0]).toBe("Meeting ABC");
  });

  it("opening the card of the open note does nothing", async () => {
    await render(noteStore(SAMPLE));
    await typeTitle("changed");
    await click($(".note-card.active"));
    expect(host.find("save_note")).toHaveLength(0);
    expect(titleInput().value).toBe("changed");
  });

  it("saves the typed text before switching to another card", async () => {
    await render(noteStore(SAMPLE));
    await typeTitle("周报 final");
    await click($(".note-card:nth-child(3)"));
    expect(host.find("save_note")[0].args.title).toBe("周报 final");
    expect(activeCard()).toBe("Meeting ABC");
    expect(titleInput().value).toBe("Meeting ABC");
    expect(cardTitles()).toContain("周报 final");
  });

  it("stays on the note with its unsaved text when the flush before a switch or a create fails", async () => {
    const { store, failing } = storeWithFailingSaves(SAMPLE);
    await render(store);
    await typeTitle("不能丢");
    failing.on = true;

    await click($(".note-card:nth-child(3)"));
    expect(activeCard()).toBe("周报");
    expect(titleInput().value).toBe("不能丢");
    expect(text(".error-banner")).toBe("自动保存失败。");
    expect(text(".save-pill")).toBe("保存失败");
    expect($(".save-pill")?.className).toBe("save-pill danger");

    await typeSearch("周");
    await click(button("新建"));
    expect(host.find("create_note")).toHaveLength(0);
    expect(titleInput().value).toBe("不能丢");
    expect(text(".error-banner")).toBe("自动保存失败。");
    expect(
      ($("input[placeholder='例如：会议、灵感、待办']") as HTMLInputElement)
        .value,
    ).toBe("周");

    failing.on = false;
    await typeSearch("");
    await click($(".note-card:nth-child(3)"));
    expect(activeCard()).toBe("Meeting ABC");
    expect(cardTitles()).toContain("不能丢");
    expect(text(".error-banner")).toBeNull(); // the save that landed takes it down
  });

  it("hides the window even when the flush fails, keeping the text", async () => {
    const { store, failing } = storeWithFailingSaves(SAMPLE);
    await render(store);
    await typeTitle("hidden");
    failing.on = true;
    await click(button("隐藏"));
    expect(host.names().slice(-2)).toEqual(["save_note", "hide_main_window"]);
    expect(titleInput().value).toBe("hidden");
    expect(text(".save-pill")).toBe("保存失败");
  });

  it("deleting another note leaves the open note and its working copy alone", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await render(noteStore(SAMPLE));
    await typeTitle("still typing");
    await click($(".note-card:nth-child(3) .note-card-delete"));
    expect(host.find("delete_note")[0].args).toEqual({ id: 2 });
    expect(activeCard()).toBe("周报");
    expect(titleInput().value).toBe("still typing");
    expect(text(".save-pill")).toBe("等待保存");
  });

  it("deleting the open note from the footer picks the first match of the search, else the first note", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await render(noteStore(SAMPLE));
    await typeSearch("meeting");
    await click(button("删除笔记"));
    expect(window.confirm).toHaveBeenCalledWith(
      "确定删除“周报”吗？此操作不可撤销。",
    );
    expect(titleInput().value).toBe("Meeting ABC");

    await typeSearch("nothing matches");
    await click(button("删除笔记"));
    expect(titleInput().value).toBe("   "); // hidden by the search, still opened
    await click(button("删除笔记"));
    expect(text(".editor-empty h3")).toBe("还没有笔记");
  });
});

describe("quitting", () => {
  it("the page's before-exit handler saves the pending working copy", async () => {
    await render(noteStore(SAMPLE));
    const input = $(".title-input") as HTMLInputElement;
    await act(async () => {
      Object.getOwnPropertyDescriptor(
        HTMLInputElement.prototype,
        "value",
      )!.set!.call(input, "typed just before quitting");
      input.dispatchEvent(new Event("input", { bubbles: true }));
      await settle();
    });
    expect(host.find("save_note")).toHaveLength(0);
    let answer: boolean | undefined;
    await act(async () => {
      answer = await window.__frostpadBeforeExit!();
    });
    expect(answer).toBe(true);
    expect(host.find("save_note")[0].args.title).toBe(
      "typed just before quitting",
    );
    expect(text(".save-pill")).toBe("已保存");
  });

  it("a working copy the store will not take goes to a recovery file, and the answer says so", async () => {
    const store = noteStore(SAMPLE);
    await render((request: HostRequest) => {
      if (request.name === "save_note") throw "database or disk is full";
      if (request.name === "save_recovery")
        return "/data/frostpad-recovery-1.json";
      return store(request);
    });
    const input = $(".title-input") as HTMLInputElement;
    await act(async () => {
      Object.getOwnPropertyDescriptor(
        HTMLInputElement.prototype,
        "value",
      )!.set!.call(input, "没存上");
      input.dispatchEvent(new Event("input", { bubbles: true }));
      await settle();
    });
    let answer: boolean | undefined;
    await act(async () => {
      answer = await window.__frostpadBeforeExit!();
    });
    expect(answer).toBe(false);
    const kept = host.find("save_recovery");
    expect(kept).toHaveLength(1);
    expect(kept[0].args).toMatchObject({
      id: host.find("save_note")[0].args.id,
      title: "没存上",
    });
  });

  it("a page going away sends the pending working copy before it is gone", async () => {
    await render(noteStore(SAMPLE));
    const input = $(".title-input") as HTMLInputElement;
    await act(async () => {
      Object.getOwnPropertyDescriptor(
        HTMLInputElement.prototype,
        "value",
      )!.set!.call(input, "typed just before a reload");
      input.dispatchEvent(new Event("input", { bubbles: true }));
      await settle();
    });
    // Nothing after the event runs on a page being unloaded: the request leaves inside it.
    window.dispatchEvent(new PageTransitionEvent("pagehide"));
    expect(host.find("save_note").map((r) => r.args.title)).toEqual([
      "typed just before a reload",
    ]);
    await act(settle);
  });
});

describe("keys still on their way when a button is pressed", () => {
  /** The editor's view inside the page, and a key as the engine hands it to the page. */
  function editorKeys() {
    const view = editorViewOf($(".rich-editor-prosemirror")!)!;
    return {
      view,
      arrive(key: string) {
        view.dom.dispatchEvent(
          new KeyboardEvent("keydown", {
            key,
            bubbles: true,
            cancelable: true,
          }),
        );
        if (key === "Backspace") return;
        view.dispatch(view.state.tr.insertText(key));
      },
    };
  }

  it("lands them in the note they were typed in before 新建 opens a new one", async () => {
    let inFlight = 0;
    const store = noteStore([{ ...SAMPLE[0], title: "One" }]);
    await render((request) =>
      request.name === "input.keysAnswered"
        ? { passed: pageKeyArrivals.count + inFlight, answers: 0 }
        : store(request),
    );
    const keys = editorKeys();
    for (const key of "secre") keys.arrive(key);
    // "t text" is typed, and the engine still holds it when the click arrives.
    inFlight = 6;
    const newButton = button("新建")!;
    const press = new MouseEvent("mousedown", {
      bubbles: true,
      cancelable: true,
    });
    keys.view.focus();
    const removeGuard = keepTypingFocusOnPress();
    newButton.dispatchEvent(press);
    removeGuard();
    expect(press.defaultPrevented).toBe(true);
    await act(async () => {
      newButton.click();
      await settle();
    });
    expect(host.find("create_note")).toHaveLength(0);
    await act(async () => {
      for (const key of "t text") {
        inFlight -= 1;
        keys.arrive(key);
        await settle();
      }
      for (let i = 0; i < 4; i++) await settle();
    });
    const saves = host.find("save_note");
    expect(
      saves.filter((s) => s.args.id === 1).map((s) => s.args.content),
    ).toEqual(["<p>secret text</p>"]);
    // The new note's title takes the focus, and the editor's blur may save the new
    // note: empty.
    for (const save of saves.filter((s) => s.args.id !== 1)) {
      expect(save.args.content).toBe("<p></p>");
    }
    expect(host.find("create_note")).toHaveLength(1);
    expect(($(".title-input") as HTMLInputElement).value).toBe("");
    expect(
      editorViewOf($(".rich-editor-prosemirror")!)!.state.doc.textContent,
    ).toBe("");
  });
});

describe("an input method's answers still on their way when a button is pressed", () => {
  it("lands the commit in its note before 新建 opens a new one, and never saves the preedit", async () => {
    let hostAnswers = 0;
    const store = noteStore([
      { ...SAMPLE[0], title: "One", content: "<p></p>" },
    ]);
    await render((request) =>
      request.name === "input.keysAnswered"
        ? { passed: pageKeyArrivals.count, answers: hostAnswers }
        : store(request),
    );
    const view = editorViewOf($(".rich-editor-prosemirror")!)!;
    // Each answer reaches the page as a key event of its own, then the editor reads it.
    const answer = (text: string, end = false) => {
      view.dom.dispatchEvent(
        new KeyboardEvent("keydown", {
          key: "Process",
          keyCode: 229,
          bubbles: true,
        }),
      );
      view.dispatch(
        view.state.tr
          .insertText(text, 1, view.state.doc.content.size - 1)
          .setMeta("composition", 1),
      );
      if (end)
        view.dom.dispatchEvent(
          new CompositionEvent("compositionend", { data: text }),
        );
    };
    view.focus();
    await act(async () => {
      view.dom.dispatchEvent(new CompositionEvent("compositionstart"));
      for (const preedit of ["n", "ni", "ni h", "ni ha", "ni hao"]) {
        hostAnswers++;
        answer(preedit);
        await settle();
      }
    });
    // Space: the input method has committed, the host has the answer, the page not yet.
    hostAnswers++;
    const newButton = button("新建")!;
    const removeGuard = keepTypingFocusOnPress();
    newButton.dispatchEvent(
      new MouseEvent("mousedown", { bubbles: true, cancelable: true }),
    );
    removeGuard();
    await act(async () => {
      newButton.click();
      await settle();
    });
    expect(host.find("create_note")).toHaveLength(0);
    await act(async () => {
      answer("你好", true);
      for (let i = 0; i < 6; i++) await settle();
    });
    const contents = host
      .find("save_note")
      .filter((s) => s.args.id === 1)
      .map((s) => s.args.content);
    expect(contents).toContain("<p>你好</p>");
    expect(contents.filter((c) => c !== "<p>你好</p>")).toEqual([]);
    expect(host.find("create_note")).toHaveLength(1);
  });
});

describe("without a mouse", () => {
  const titleInput = () => $(".title-input") as HTMLInputElement;
  const card = (title: string) =>
    [...container.querySelectorAll<HTMLElement>(".note-card")].find(
      (c) => c.querySelector("h2")?.textContent === title,
    )!;
  async function key(target: Element, name: string) {
    await act(async () => {
      target.dispatchEvent(
        new KeyboardEvent("keydown", {
          key: name,
          bubbles: true,
          cancelable: true,
        }),
      );
      await settle();
    });
  }

  it("opens a card's note with Enter, the open one saved as it lost the focus, and keeps the focus on the card", async () => {
    await render(noteStore(SAMPLE));
    await act(async () => {
      const input = titleInput();
      input.focus();
      Object.getOwnPropertyDescriptor(
        HTMLInputElement.prototype,
        "value",
      )!.set!.call(input, "周报 final");
      input.dispatchEvent(new Event("input", { bubbles: true }));
      await settle();
    });
    // The open note's card holds the list's Tab stop.
    expect(
      [...container.querySelectorAll(".note-card[tabindex='0'] h2")].map(
        (h) => h.textContent,
      ),
    ).toEqual(["周报"]);
    // Leaving the title saves it: its card moves to the top in update order.
    await act(async () => card("周报").focus());
    expect(cardTitles()[0]).toBe("周报 final");
    await key(document.activeElement!, "ArrowDown");
    const target = document.activeElement!;
    expect(target.querySelector("h2")?.textContent).toBe("未命名笔记");
    await key(target, "Enter");
    expect(host.find("save_note")[0].args.title).toBe("周报 final");
    expect(activeCard()).toBe("未命名笔记");
    expect(titleInput().value).toBe("   ");
    expect(document.activeElement).toBe(card("未命名笔记"));
    expect(card("未命名笔记").getAttribute("aria-selected")).toBe("true");
  });

  it("names the note's fields and cards, and tells changes to a screen reader", async () => {
    await render(noteStore(SAMPLE));
    const body = $(".rich-editor-prosemirror")!;
    expect(
      ["role", "aria-multiline", "aria-label"].map((a) => body.getAttribute(a)),
    ).toEqual(["textbox", "true", "正文"]);
    expect(titleInput().getAttribute("aria-label")).toBe("标题");
    expect($(".save-pill")?.getAttribute("role")).toBe("status");
    const first = card("周报");
    const name = first
      .getAttribute("aria-labelledby")!
      .split(" ")
      .map((id) => document.getElementById(id)?.textContent);
    expect(name).toEqual([
      "周报",
      expect.stringMatching(/^2025\/03\/09 /),
      "笔记1",
    ]);
    expect(
      document.getElementById(first.getAttribute("aria-describedby")!)
        ?.textContent,
    ).toBe("开始记录你的想法、备忘或灵感。");

    // The count is told once the search has settled, not at each key.
    const announced = () => text(".sidebar-meta [role='status']");
    expect(announced()).toBe("");
    await typeSearch("a");
    await typeSearch("ab");
    expect(announced()).toBe("");
    await act(() => new Promise((r) => setTimeout(r, 800)));
    expect(announced()).toBe("1 条搜索结果");
  });

  it("shows a failure as an alert", async () => {
    await render(() => {
      throw "database is locked";
    });
    expect($(".error-banner")?.getAttribute("role")).toBe("alert");
  });
});
