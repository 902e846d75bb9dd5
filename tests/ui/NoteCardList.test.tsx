import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { NoteCardList } from "../../ui/main/NoteCardList";
import type { Note } from "../../ui/shell/commands";

// jsdom lays nothing out: the list is given a 300 px viewport, every card a
// height, and scrollTop a real value.
let cardHeight = 110;
const scrollTops = new WeakMap<Element, number>();
const layout: [string, PropertyDescriptor][] = [
  [
    "clientHeight",
    {
      get(this: HTMLElement) {
        return this.classList.contains("note-list") ? 300 : 0;
      },
    },
  ],
  [
    "clientWidth",
    {
      get(this: HTMLElement) {
        return this.classList.contains("note-list") ? 280 : 0;
      },
    },
  ],
  [
    "offsetHeight",
    {
      get(this: HTMLElement) {
        return this.classList.contains("note-card") ? cardHeight : 0;
      },
    },
  ],
  [
    "scrollTop",
    {
      get(this: HTMLElement) {
        return scrollTops.get(this) ?? 0;
      },
      set(this: HTMLElement, value: number) {
        scrollTops.set(this, value);
      },
    },
  ],
];
const saved = layout.map(
  ([name]) =>
    [
      name,
      Object.getOwnPropertyDescriptor(HTMLElement.prototype, name),
    ] as const,
);

beforeAll(() => {
  Object.assign(globalThis, { IS_REACT_ACT_ENVIRONMENT: true });
});

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  for (const [name, descriptor] of layout) {
    Object.defineProperty(HTMLElement.prototype, name, {
      ...descriptor,
      configurable: true,
    });
  }
  cardHeight = 110;
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  for (const [name, descriptor] of saved) {
    if (descriptor)
      Object.defineProperty(HTMLElement.prototype, name, descriptor);
    else
      delete (HTMLElement.prototype as unknown as Record<string, unknown>)[
        name
      ];
  }
});

const stamp = "2025-03-01T01:00:00.000000+00:00";
const notes = (count: number): Note[] =>
  Array.from({ length: count }, (_, i) => ({
    id: i + 1,
    title: `Note ${i}`,
    content: "<p>body</p>",
    createdAt: stamp,
    updatedAt: stamp,
  }));

function render(list: readonly Note[], selectedNoteId: number | null = null) {
  act(() =>
    root.render(
      <NoteCardList
        visibleNotes={list}
        selectedNoteId={selectedNoteId}
        noteSequenceNumbers={new Map()}
        sortMode="updated"
        isLoading={false}
        onOpen={() => {}}
        onInsertReference={() => {}}
        onDelete={() => {}}
      />,
    ),
  );
}

const list = () => container.querySelector(".note-list") as HTMLElement;
const titles = () =>
  [...container.querySelectorAll(".note-card h2")].map((h) => h.textContent);
const indexes = () => titles().map((t) => Number(t!.slice("Note ".length)));

function scrollTo(top: number) {
  act(() => {
    list().scrollTop = top;
    list().dispatchEvent(new Event("scroll"));
  });
}

/** Consecutive indexes from `first`. */
function expectRun(first: number) {
  const got = indexes();
  expect(got).toEqual(got.map((_, i) => first + i));
}

describe("the note list with many notes", () => {
  it("renders only the cards near the visible part, keeping the whole list's height", () => {
    render(notes(1000), 2);
    const n = titles().length;
    expect(n).toBeGreaterThanOrEqual(3); // 300 px of 110 px cards
    expect(n).toBeLessThan(20);
    expectRun(0);
    expect(list().children[0].className).toBe("note-card");
    expect(list().children[1].className).toBe("note-card active");
    expect(list().children[1].children[0].className).toBe("note-card-heading");
    expect(list().style.paddingTop).toBe("");
    expect(list().style.paddingBottom).toBe(`${(1000 - n) * 110}px`);
  });

  it("follows the scroll position with the cards there, in order", () => {
    render(notes(1000));
    scrollTo(500 * 110); // card 500 at the top of the view
    const got = indexes();
    expectRun(got[0]);
    expect(got[0]).toBeLessThanOrEqual(500);
    expect(got.at(-1)).toBeGreaterThanOrEqual(503);
    expect(list().style.paddingTop).toBe(`${2 + got[0] * 110}px`);
    expect(list().style.paddingBottom).toBe(
      `${(1000 - 1 - got.at(-1)!) * 110}px`,
    );

    scrollTo(999 * 110);
    expect(indexes().at(-1)).toBe(999);
    expect(list().style.paddingBottom).toBe("");
  });

  it("keeps the card holding the keyboard focus while it is near", () => {
    render(notes(300));
    const button =
      container.querySelectorAll<HTMLButtonElement>(".note-card-delete")[1];
    act(() => button.focus());
    scrollTo(40 * 110);
    expect(button.isConnected).toBe(true);
    expect(document.activeElement).toBe(button);
    expectRun(1);
    expect(indexes()).toContain(42);

    // Scrolled far away, it goes, so the window never grows to the whole list.
    scrollTo(250 * 110);
    expect(button.isConnected).toBe(false);
    expect(indexes()[0]).toBeGreaterThan(200);
  });

  it("lays out again with the measured card heights", () => {
    cardHeight = 50;
    render(notes(1000));
    const n = titles().length;
    expect(n * 50).toBeGreaterThanOrEqual(300 + 600);
    expect(list().style.paddingBottom).toBe(`${(1000 - n) * 50}px`);
  });

  it("renders a short list whole, with no extra style, and the empty message", () => {
    render(notes(3));
    expect(indexes()).toEqual([0, 1, 2]);
    expect(list().getAttribute("style")).toBeNull();
    expect(container.querySelector(".empty-list")).toBeNull();
    render([]);
    expect(list().children).toHaveLength(1);
    expect(container.querySelector(".empty-list strong")?.textContent).toBe(
      "没有找到匹配的笔记",
    );
  });
});

describe("a long note's card", () => {
  it("holds no more of the title and body than its lines can show at this width", () => {
    const long = "天气晴 and more words ".repeat(400);
    render([
      { ...notes(1)[0], title: "", content: `<p>${long}</p>` },
      { ...notes(2)[1], title: long, content: `<p>${long}</p>` },
    ]);
    const cards = [...container.querySelectorAll(".note-card")];
    expect(cards).toHaveLength(2);
    for (const card of cards) {
      // 280 px: 140 two-pixel glyphs on one line, 280 on two, in steps of 128.
      expect(card.querySelector("h2")!.textContent).toBe(long.slice(0, 256));
      expect(card.querySelector("p")!.textContent).toBe(long.slice(0, 384));
    }
  });
});

describe("the note list from the keyboard", () => {
  const opened: number[] = [];
  function renderWith(list: readonly Note[], selectedNoteId: number | null) {
    opened.length = 0;
    act(() =>
      root.render(
        <NoteCardList
          visibleNotes={list}
          selectedNoteId={selectedNoteId}
          noteSequenceNumbers={new Map()}
          sortMode="updated"
          isLoading={false}
          onOpen={(note) => opened.push(note.id)}
          onInsertReference={() => {}}
          onDelete={() => {}}
        />,
      ),
    );
  }
  const tabStops = () =>
    [...container.querySelectorAll<HTMLElement>("[tabindex='0']")].map(
      (e) => e.querySelector("h2")?.textContent ?? e.className,
    );
  const focusedTitle = () =>
    (document.activeElement as HTMLElement | null)
      ?.closest(".note-card")
      ?.querySelector("h2")?.textContent;
  function press(key: string, target = document.activeElement as HTMLElement) {
    act(() => {
      target.dispatchEvent(
        new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }),
      );
    });
  }
  const card = (title: string) =>
    [...container.querySelectorAll<HTMLElement>(".note-card")].find(
      (c) => c.querySelector("h2")?.textContent === title,
    )!;

  it("is one stop in the focus order: the open note's card, else the first", () => {
    renderWith(notes(5), 3);
    expect(tabStops()).toEqual(["Note 2"]);
    expect(list().getAttribute("role")).toBe("grid");
    expect(list().getAttribute("aria-label")).toBe("全部笔记");
    for (const b of container.querySelectorAll("button"))
      expect(b.tabIndex).toBe(-1);
    renderWith(notes(5), null);
    expect(tabStops()).toEqual(["Note 0"]);
    // The focused card keeps the stop once the focus leaves a button of it.
    act(() => card("Note 3").focus());
    expect(tabStops()).toEqual(["Note 3"]);
  });

  it("moves between cards with the arrows, Home, End and the page keys", () => {
    renderWith(notes(20), 1);
    act(() => card("Note 0").focus());
    // 300 px of 110 px cards: a page is two cards.
    for (const [key, title] of [
      ["ArrowDown", "Note 1"],
      ["ArrowDown", "Note 2"],
      ["ArrowUp", "Note 1"],
      ["PageDown", "Note 3"],
      ["End", "Note 19"],
      ["ArrowDown", "Note 19"],
      ["PageUp", "Note 17"],
      ["Home", "Note 0"],
      ["ArrowUp", "Note 0"],
    ]) {
      press(key);
      expect([key, focusedTitle()]).toEqual([key, title]);
      expect(tabStops()).toEqual([title]);
    }
  });

  it("opens the card's note with Enter and Space, and steps to its buttons with Right and Left", () => {
    renderWith(notes(3), 1);
    act(() => card("Note 1").focus());
    press("Enter");
    press(" ");
    expect(opened).toEqual([2, 2]);
    press("ArrowRight");
    expect(document.activeElement?.getAttribute("aria-label")).toBe(
      "Insert reference to note 2",
    );
    press("ArrowRight");
    expect(document.activeElement?.getAttribute("aria-label")).toBe(
      "Delete note",
    );
    // Enter on a button is the button's own: the note does not open.
    press("Enter");
    expect(opened).toEqual([2, 2]);
    // Down keeps the part: the next card's delete button.
    press("ArrowDown");
    expect(document.activeElement?.className).toContain("note-card-delete");
    expect(focusedTitle()).toBe("Note 2");
    press("ArrowLeft");
    press("ArrowLeft");
    press("ArrowLeft");
    expect(document.activeElement).toBe(card("Note 2"));
  });

  it("reaches a card far outside the rendered part at 1,000 notes", () => {
    renderWith(notes(1000), 801);
    expect(card("Note 800")).toBeUndefined();
    // The list itself holds the stop, and hands it to the open note's card.
    expect(list().tabIndex).toBe(0);
    act(() => list().focus());
    expect(focusedTitle()).toBe("Note 800");
    expect(list().scrollTop).toBeGreaterThan(700 * 110);
    expect(tabStops()).toEqual(["Note 800"]);
    press("End");
    expect(focusedTitle()).toBe("Note 999");
    press("Home");
    expect(focusedTitle()).toBe("Note 0");
    expect(indexes()[0]).toBe(0);
  });

  it("gives the focus to the next card when the focused one's note goes", () => {
    const list5 = notes(5);
    renderWith(list5, 1);
    act(() =>
      card("Note 2").querySelector<HTMLElement>(".note-card-delete")!.focus(),
    );
    renderWith(
      list5.filter((n) => n.id !== 3),
      1,
    );
    expect(document.activeElement).toBe(card("Note 3"));
    // The last card going leaves the focus on the one before it.
    act(() => card("Note 4").focus());
    renderWith(
      list5.filter((n) => n.id !== 3 && n.id !== 5),
      1,
    );
    expect(document.activeElement).toBe(card("Note 3"));
  });
});
