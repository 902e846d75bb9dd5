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
