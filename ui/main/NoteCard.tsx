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
  return (
    <article
      ref={ref}
      className={active ? "note-card active" : "note-card"}
      onClick={() => onOpen(note)}
    >
      <div className="note-card-heading">
        <h2>{shownStart(cardTitle(note), titleLimit)}</h2>
      </div>
      <div className="note-card-action-row">
        <button
          type="button"
          className="ghost-button note-card-reference"
          aria-label={`Insert reference to note ${sequenceNumber}`}
          onClick={buttonAction(onInsertReference)}
        >
          <PinIcon />
        </button>
        <button
          type="button"
          className="ghost-button note-card-delete"
          aria-label="Delete note"
          onClick={buttonAction(onDelete)}
        >
          <TrashIcon />
        </button>
      </div>
      <p>{shownStart(cardPreview(note), previewLimit)}</p>
      <div className="note-card-time-current">
        {formatNoteTime(
          sortMode === "created" ? note.createdAt : note.updatedAt,
        )}
      </div>
      <span className="note-sequence-badge compact note-sequence-badge-corner">
        {noteLabel(sequenceNumber)}
      </span>
    </article>
  );
});
