import type { Note } from "../shell/commands";
import { NoteCard } from "./NoteCard";
import { countText, sequenceNumberOf, type SortMode } from "./noteList";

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

export function Sidebar(props: SidebarProps) {
  const { visibleNotes, sortMode } = props;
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
      <div className="note-list">
        {visibleNotes.map((note) => (
          <NoteCard
            key={note.id}
            note={note}
            active={note.id === props.selectedNoteId}
            sequenceNumber={sequenceNumberOf(props.noteSequenceNumbers, note)}
            sortMode={sortMode}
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
    </aside>
  );
}
