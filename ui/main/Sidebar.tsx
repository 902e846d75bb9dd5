import { memo, useEffect, useRef, useState } from "react";
import { countText } from "./noteList";
import { NoteCardList } from "./NoteCardList";
import { useComposedInput } from "./useComposedInput";
import type { NoteListView } from "./useMainPage";
import type { NoteActions } from "./useNoteActions";

// The view's parts are props of their own, each compared on its own.
interface SidebarProps extends NoteListView {
  selectedNoteId: number | null;
  actions: NoteActions;
  onCreate: () => void;
}

export const LIST_PAINTED_MARK = "frostpad:list-painted";

// Marks, once per page load, the first frame that shows loaded cards: the
// benchmarks read it (two animation frames: the first one's paint has happened).
function useListPaintedMark(hasCards: boolean) {
  const marked = useRef(false);
  useEffect(() => {
    if (!hasCards || marked.current) return;
    if (typeof requestAnimationFrame !== "function") return;
    marked.current = true;
    requestAnimationFrame(() =>
      requestAnimationFrame(() => performance.mark(LIST_PAINTED_MARK)),
    );
  }, [hasCards]);
}

/** How long the search's count stays the same before a screen reader is told it. */
export const SEARCH_COUNT_SETTLE_MS = 700;

/**
 * The count to announce politely: the shown one, once the user has searched and the
 * shown results answer the search typed and have stayed so a moment (read once when
 * typing pauses, not at every key); empty until then.
 */
function useSettledSearchCount(
  count: string,
  searchText: string,
  shownSearchText: string,
): string {
  const [announced, setAnnounced] = useState("");
  const searched = useRef(false);
  if (searchText !== "") searched.current = true;
  const settled = searched.current && shownSearchText === searchText;
  useEffect(() => {
    if (!settled || count === "") return;
    const timer = setTimeout(() => setAnnounced(count), SEARCH_COUNT_SETTLE_MS);
    return () => clearTimeout(timer);
  }, [settled, count, searchText]);
  return announced;
}

// The page re-renders on every change of its banner, panels or selection; the
// sidebar only when its own props change.
export const Sidebar = memo(function Sidebar({
  selectedNoteId,
  actions,
  onCreate,
  ...view
}: SidebarProps) {
  const { visibleNotes, sortMode } = view;
  useListPaintedMark(visibleNotes.length > 0);
  // The search runs on committed text, not on each state of a preedit.
  const search = useComposedInput(view.searchText, actions.setSearchText);
  const count = view.isFirstPart
    ? ""
    : countText(visibleNotes.length, view.shownSearchText);
  const announcedCount = useSettledSearchCount(
    count,
    view.searchText,
    view.shownSearchText,
  );
  return (
    <aside className="panel sidebar">
      <div className="sidebar-header">
        <p className="section-kicker">全部笔记</p>
        <button
          type="button"
          className="primary-button new-note-button"
          aria-label="新建"
          onClick={onCreate}
        >
          新建
        </button>
      </div>
      <label className="search-field">
        <span id="search-field-caption">搜索标题或正文</span>
        <input
          type="text"
          aria-labelledby="search-field-caption"
          {...search}
          placeholder="例如：会议、灵感、待办"
          onFocus={actions.prepareSearch}
        />
      </label>
      <div className="sidebar-meta">
        <span>{count}</span>
        <span className="visually-hidden" role="status">
          {announcedCount}
        </span>
        <button
          type="button"
          className="sort-toggle-button sort-toggle-inline"
          onClick={actions.toggleSortMode}
        >
          排序: {sortMode === "created" ? "创建时间" : "更新时间"}
        </button>
      </div>
      <NoteCardList
        visibleNotes={visibleNotes}
        selectedNoteId={selectedNoteId}
        noteSequenceNumbers={view.sequenceNumbers}
        sortMode={sortMode}
        isLoading={view.isLoading}
        onOpen={actions.openNote}
        onInsertReference={actions.insertReferenceToNote}
        onDelete={actions.deleteNoteWithConfirm}
      />
    </aside>
  );
});
