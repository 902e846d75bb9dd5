import { memo, useEffect, useRef } from "react";
import type { Note } from "../shell/commands";
import { countText, type SortMode } from "./noteList";
import { NoteCardList } from "./NoteCardList";

interface SidebarProps {
  visibleNotes: readonly Note[];
  selectedNoteId: number | null;
  noteSequenceNumbers: ReadonlyMap<number, number>;
  searchText: string;
  deferredSearchText: string;
  sortMode: SortMode;
  isLoading: boolean;
  onSearchChange: (text: string) => void;
  onToggleSort: () => void;
  onCreate: () => void;
  onOpen: (note: Note) => void;
  onInsertReference: (note: Note) => void;
  onDelete: (note: Note) => void;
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

// The page re-renders on every keystroke in the editor; the sidebar only when
// its own props change.
export const Sidebar = memo(function Sidebar(props: SidebarProps) {
  const { visibleNotes, sortMode } = props;
  useListPaintedMark(visibleNotes.length > 0);
  return (
    <aside className="panel sidebar">
      <div className="sidebar-header">
        <p className="section-kicker">全部笔记</p>
        <button
          type="button"
          className="primary-button new-note-button"
          aria-label="新建"
          onClick={props.onCreate}
        >
          新建
        </button>
      </div>
      <label className="search-field">
        <span>搜索标题或正文</span>
        <input
          type="text"
          value={props.searchText}
          placeholder="例如：会议、灵感、待办"
          onChange={(event) => props.onSearchChange(event.target.value)}
        />
      </label>
      <div className="sidebar-meta">
        <span>{countText(visibleNotes.length, props.deferredSearchText)}</span>
        <button
          type="button"
          className="sort-toggle-button sort-toggle-inline"
          onClick={props.onToggleSort}
        >
          排序: {sortMode === "created" ? "创建时间" : "更新时间"}
        </button>
      </div>
      <NoteCardList
        visibleNotes={visibleNotes}
        selectedNoteId={props.selectedNoteId}
        noteSequenceNumbers={props.noteSequenceNumbers}
        sortMode={sortMode}
        isLoading={props.isLoading}
        onOpen={props.onOpen}
        onInsertReference={props.onInsertReference}
        onDelete={props.onDelete}
      />
    </aside>
  );
});
