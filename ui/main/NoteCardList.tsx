import {
  useCallback,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type FocusEvent,
  type KeyboardEvent,
  type UIEvent,
} from "react";
import type { Note } from "../shell/commands";
import { listKeyAction, tabStopIndex } from "./listKeys";
import { cardOffset, computeListWindow } from "./listWindow";
import { NoteCard } from "./NoteCard";
import { sequenceNumberOf, type SortMode } from "./noteList";
import { cardTextLimit } from "./noteText";

// Cards are about this tall before one has been measured.
const ESTIMATED_CARD_HEIGHT = 110;
// Rendered beyond the visible part, so a scroll step or Tab finds the next card there.
const OVERSCAN_PX = 600;
// The focused card stays rendered while this near; one scrolled further away
// with the mouse goes, or the window would grow to the whole list.
const KEEP_FOCUSED_CARDS = 50;
// Without a layout (a hidden list) the first screenful is rendered.
const FALLBACK_VIEWPORT_HEIGHT = 1000;
// The stylesheet's top padding of the note list, kept under the skipped cards' space.
const LIST_PADDING_TOP = 2;
/** The list's name, read by assistive technology: the sidebar's heading. */
export const NOTE_LIST_NAME = "全部笔记";

interface NoteCardListProps {
  visibleNotes: readonly Note[];
  selectedNoteId: number | null;
  noteSequenceNumbers: ReadonlyMap<number, number>;
  sortMode: SortMode;
  isLoading: boolean;
  onOpen: (note: Note) => void;
  onInsertReference: (note: Note) => void;
  onDelete: (note: Note) => void;
}

interface Viewport {
  width: number;
  height: number;
  gap: number;
}

/**
 * The `note-list` element: one card per visible note, but only the cards in and
 * near the visible part are in the document; the others' space is padding, so
 * scrolling, the scroll bar and the order of the rendered cards are those of the
 * whole list. The card holding the keyboard focus stays rendered while it is
 * near the visible part (Tab scrolls it into view, so keyboard use never
 * leaves it behind).
 *
 * For the keyboard the list is a grid of one card a row (the cards hold buttons of
 * their own, which a listbox's options cannot): one card is in the Tab order, the
 * open note's (or the first) until another takes the focus; the arrow keys, Home,
 * End and the page keys move between cards, bringing far ones into the rendered
 * part first; Enter and Space open the card's note as a click does; Left and Right
 * step to the card's buttons and back.
 */
export function NoteCardList(props: NoteCardListProps) {
  const { visibleNotes } = props;
  const listRef = useRef<HTMLDivElement | null>(null);
  const cards = useRef(new Map<number, HTMLElement>());
  const heights = useRef(new Map<number, number>());
  const [scrollTop, setScrollTop] = useState(0);
  const [viewport, setViewport] = useState<Viewport | null>(null);
  const [focusedId, setFocusedId] = useState<number | null>(null);
  // Bumped when a measurement changed, to lay the window out again.
  const [measured, setMeasured] = useState(0);
  // A card (and which of its parts) to take the focus once it is rendered.
  const pendingFocus = useRef<{ id: number; part: number } | null>(null);
  // Where the focused card was, for its neighbour to take the focus when it goes.
  const lastFocusedIndex = useRef(-1);

  const readViewport = useCallback(() => {
    const list = listRef.current;
    if (!list) return;
    const next = {
      width: list.clientWidth,
      height: list.clientHeight,
      gap: parseFloat(getComputedStyle(list).rowGap) || 0,
    };
    setViewport((current) => {
      if (
        current &&
        current.width === next.width &&
        current.height === next.height &&
        current.gap === next.gap
      ) {
        return current;
      }
      // Another width wraps the previews differently: measure again.
      if (current && current.width !== next.width) heights.current.clear();
      return next;
    });
    setScrollTop(list.scrollTop);
  }, []);

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    readViewport();
    if (typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(readViewport);
    observer.observe(list);
    return () => observer.disconnect();
  }, [readViewport]);

  const estimate = useMemo(() => {
    void measured;
    const known = heights.current;
    if (known.size === 0) return ESTIMATED_CARD_HEIGHT;
    let sum = 0;
    for (const h of known.values()) sum += h;
    return sum / known.size;
  }, [measured]);

  const focusedIndex =
    focusedId === null
      ? null
      : visibleNotes.findIndex((note) => note.id === focusedId);

  const win = useMemo(() => {
    void measured;
    // No more of the list than the window can be visible, whatever a stale
    // reading says.
    const viewportHeight = Math.min(
      viewport && viewport.height > 0
        ? viewport.height
        : FALLBACK_VIEWPORT_HEIGHT,
      window.innerHeight || Infinity,
    );
    return computeListWindow({
      count: visibleNotes.length,
      heightOf: (i) => heights.current.get(visibleNotes[i].id) ?? estimate,
      gap: viewport?.gap ?? 0,
      scrollTop,
      viewportHeight,
      overscan: OVERSCAN_PX,
      keepIndex: focusedIndex,
      keepDistance: KEEP_FOCUSED_CARDS,
    });
  }, [visibleNotes, viewport, scrollTop, estimate, focusedIndex, measured]);

  // Measures the rendered cards. A card above the visible part that turns out
  // taller or shorter than assumed would push the visible cards; the scroll
  // position moves with it so they stay where they are. It runs after every
  // render, as a card's height also changes with what no dependency shows (the
  // font size, the window's width); it stops once no height changes.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- measures every render
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    // A resize the observer did not report (or no observer) shows up here.
    if (list.clientHeight !== viewport?.height) readViewport();
    if (!viewport || viewport.height <= 0) return;
    let changed = false;
    let shift = 0;
    const top = list.scrollTop;
    const listTop = list.getBoundingClientRect().top;
    for (let i = win.start; i < win.end; i++) {
      const id = visibleNotes[i].id;
      const element = cards.current.get(id);
      const height = element?.offsetHeight ?? 0;
      if (!element || height <= 0) continue;
      const before = heights.current.get(id) ?? estimate;
      if (Math.abs(height - before) < 0.5) continue;
      heights.current.set(id, height);
      changed = true;
      if (element.getBoundingClientRect().bottom <= listTop) {
        shift += height - before;
      }
    }
    if (!changed) return;
    if (shift !== 0 && top > 0) list.scrollTop = top + shift;
    setMeasured((n) => n + 1);
  });

  const focusPart = useCallback((card: HTMLElement, part: number) => {
    const target =
      part === 0
        ? card
        : (card.querySelectorAll<HTMLElement>("button")[part - 1] ?? card);
    target.focus({ preventScroll: true });
    card.scrollIntoView?.({ block: "nearest" });
  }, []);

  /** Moves the focus to the card at `index`, scrolling it into the rendered part first. */
  const focusCard = useCallback(
    (index: number, part = 0) => {
      const note = visibleNotes[index];
      const list = listRef.current;
      if (!note || !list) return;
      const card = cards.current.get(note.id);
      if (card) {
        focusPart(card, part);
        return;
      }
      pendingFocus.current = { id: note.id, part };
      const top = cardOffset(
        index,
        (i) => heights.current.get(visibleNotes[i].id) ?? estimate,
        viewport?.gap ?? 0,
      );
      list.scrollTop = Math.max(0, top - list.clientHeight / 2);
      setScrollTop(list.scrollTop);
    },
    [visibleNotes, estimate, viewport, focusPart],
  );

  // A card asked for while it was not rendered takes the focus once it is; a focused
  // card that went (its note deleted) hands the focus to the card now in its place.
  useLayoutEffect(() => {
    const pending = pendingFocus.current;
    if (pending) {
      const card = cards.current.get(pending.id);
      if (card) {
        pendingFocus.current = null;
        focusPart(card, pending.part);
      } else if (!visibleNotes.some((note) => note.id === pending.id)) {
        pendingFocus.current = null;
      }
      return;
    }
    if (focusedIndex === null || focusedIndex >= 0) return;
    const active = document.activeElement;
    if (active !== null && active !== document.body) return;
    if (visibleNotes.length === 0) return;
    focusCard(Math.min(lastFocusedIndex.current, visibleNotes.length - 1));
  });
  if (focusedIndex !== null && focusedIndex >= 0) {
    lastFocusedIndex.current = focusedIndex;
  }

  const stop = tabStopIndex(visibleNotes, focusedId, props.selectedNoteId);
  const stopRendered = stop >= win.start && stop < win.end;

  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLDivElement>) => {
      if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey)
        return;
      const list = listRef.current;
      // The list itself holds the Tab stop while its card is not rendered.
      if (event.target === list) {
        if (event.key === "Enter" || event.key === " ") event.preventDefault();
        return;
      }
      const id = cardOf(event.target);
      if (id === null || !list) return;
      const card = cards.current.get(id)!;
      const parts = [card, ...card.querySelectorAll<HTMLElement>("button")];
      const index = visibleNotes.findIndex((note) => note.id === id);
      if (index < 0) return;
      const part = Math.max(0, parts.indexOf(event.target as HTMLElement));
      const action = listKeyAction({
        key: event.key,
        index,
        count: visibleNotes.length,
        part,
        parts: parts.length,
        pageSize: list.clientHeight / (estimate + (viewport?.gap ?? 0)),
      });
      if (action === null) return;
      event.preventDefault();
      if (action.kind === "open") props.onOpen(visibleNotes[index]);
      else if (action.kind === "part") focusPart(card, action.part);
      else focusCard(action.index, part);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps -- props.onOpen only
    [visibleNotes, estimate, viewport, focusCard, focusPart, props.onOpen],
  );

  const onScroll = useCallback((event: UIEvent<HTMLDivElement>) => {
    setScrollTop(event.currentTarget.scrollTop);
  }, []);

  const cardOf = useCallback((target: EventTarget | null): number | null => {
    if (!(target instanceof Node)) return null;
    for (const [id, element] of cards.current) {
      if (element.contains(target)) return id;
    }
    return null;
  }, []);

  const onFocus = useCallback(
    (event: FocusEvent) => {
      // The list took the Tab stop for a card not rendered: the card takes it over.
      if (event.target === listRef.current) {
        if (stop >= 0) focusCard(stop);
        return;
      }
      setFocusedId(cardOf(event.target));
    },
    [cardOf, focusCard, stop],
  );
  const onBlur = useCallback(
    (event: FocusEvent) => {
      if (cardOf(event.relatedTarget) === null) setFocusedId(null);
    },
    [cardOf],
  );

  const cardRef = useCallback((id: number, element: HTMLElement | null) => {
    if (element) cards.current.set(id, element);
    else cards.current.delete(id);
  }, []);

  // Before the list is measured, the window's width is an upper bound of its own.
  const listWidth = viewport?.width || window.innerWidth;
  const titleLimit = cardTextLimit(listWidth, 1);
  const previewLimit = cardTextLimit(listWidth, 2);

  // Only the sides with skipped cards get an inline padding.
  const style: CSSProperties = {};
  if (win.before > 0) style.paddingTop = `${LIST_PADDING_TOP + win.before}px`;
  if (win.after > 0) style.paddingBottom = `${win.after}px`;

  return (
    <div
      className="note-list"
      ref={listRef}
      style={win.before > 0 || win.after > 0 ? style : undefined}
      role={visibleNotes.length > 0 ? "grid" : undefined}
      aria-label={visibleNotes.length > 0 ? NOTE_LIST_NAME : undefined}
      aria-rowcount={visibleNotes.length > 0 ? visibleNotes.length : undefined}
      tabIndex={stop >= 0 && !stopRendered ? 0 : undefined}
      onScroll={onScroll}
      onFocus={onFocus}
      onBlur={onBlur}
      onKeyDown={onKeyDown}
    >
      {visibleNotes.slice(win.start, win.end).map((note, i) => (
        <NoteCard
          key={note.id}
          note={note}
          active={note.id === props.selectedNoteId}
          sequenceNumber={sequenceNumberOf(props.noteSequenceNumbers, note)}
          sortMode={props.sortMode}
          titleLimit={titleLimit}
          previewLimit={previewLimit}
          tabStop={win.start + i === stop}
          rowIndex={win.start + i + 1}
          cardRef={cardRef}
          onOpen={props.onOpen}
          onInsertReference={props.onInsertReference}
          onDelete={props.onDelete}
        />
      ))}
      {!props.isLoading && visibleNotes.length === 0 && (
        <div className="empty-list">
          <strong>没有找到匹配的笔记</strong>
          <span>试试更短的关键词，或者直接新建一条。</span>
        </div>
      )}
    </div>
  );
}
