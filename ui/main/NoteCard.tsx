import { memo, useCallback, type MouseEvent } from "react";
import type { Note } from "../shell/commands";
import { formatNoteTime, noteLabel, type SortMode } from "./noteList";
import { cardPreview, cardTitle, shownStart } from "./noteText";
import { PinIcon, TrashIcon } from "./icons";

interface NoteCardProps {
  note: Note;
  active: boolean;
  sequenceNumber: number;
  sortMode: SortMode;
  /** The most characters the title and the preview can show (`cardTextLimit`). */
  titleLimit: number;
  previewLimit: number;
  /** The card is the list's one stop in the focus order. */
  tabStop: boolean;
  /** The card's place in the whole list, from 1 (only some cards are rendered). */
  rowIndex: number;
  /** Receives the card's element (and null when it goes), by note id. */
  cardRef?: (id: number, element: HTMLElement | null) => void;
  onOpen: (note: Note) => void;
  onInsertReference: (note: Note) => void;
  onDelete: (note: Note) => void;
}

// Cards re-render only when their own props change: a long list re-renders
// on every scroll step and every keystroke of the page.
export const NoteCard = memo(function NoteCard({
  note,
  active,
  sequenceNumber,
  sortMode,
  titleLimit,
  previewLimit,
  tabStop,
  rowIndex,
  cardRef,
  onOpen,
  onInsertReference,
  onDelete,
}: NoteCardProps) {
  // The card's own buttons must not select the card.
  const buttonAction =
    (action: (note: Note) => void) => (event: MouseEvent) => {
      event.stopPropagation();
      action(note);
    };
  const id = note.id;
  const ref = useCallback(
    (element: HTMLElement | null) => cardRef?.(id, element),
    [cardRef, id],
  );
  // A row of the list's grid, read as its note: title, time and label; the preview
  // as its description. Its buttons are reached with the arrow keys from the card.
  const part = (name: string) => `note-card-${id}-${name}`;
  return (
    <article
      ref={ref}
      className={active ? "note-card active" : "note-card"}
      role="row"
      aria-rowindex={rowIndex}
      aria-selected={active}
      aria-labelledby={`${part("title")} ${part("time")} ${part("label")}`}
      aria-describedby={part("preview")}
      tabIndex={tabStop ? 0 : -1}
      onClick={() => onOpen(note)}
    >
      <div className="note-card-heading" role="gridcell">
        <h2 id={part("title")}>{shownStart(cardTitle(note), titleLimit)}</h2>
      </div>
      <div className="note-card-action-row" role="gridcell">
        <button
          type="button"
          className="ghost-button note-card-reference"
          aria-label={`Insert reference to note ${sequenceNumber}`}
          tabIndex={-1}
          onClick={buttonAction(onInsertReference)}
        >
          <PinIcon />
        </button>
        <button
          type="button"
          className="ghost-button note-card-delete"
          aria-label="Delete note"
          tabIndex={-1}
          onClick={buttonAction(onDelete)}
        >
          <TrashIcon />
        </button>
      </div>
      <p id={part("preview")} role="gridcell">
        {shownStart(cardPreview(note), previewLimit)}
      </p>
      <div id={part("time")} className="note-card-time-current" role="gridcell">
        {formatNoteTime(
          sortMode === "created" ? note.createdAt : note.updatedAt,
        )}
      </div>
      <span
        id={part("label")}
        className="note-sequence-badge compact note-sequence-badge-corner"
        role="gridcell"
      >
        {noteLabel(sequenceNumber)}
      </span>
    </article>
  );
});
