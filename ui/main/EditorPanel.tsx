import {
  useDeferredValue,
  useEffect,
  useMemo,
  useRef,
  type KeyboardEvent,
  type RefObject,
} from "react";
import { NoteEditor, type NoteEditorHandle } from "../editor/NoteEditor";
import type { Note } from "../shell/commands";
import { formatNoteTime, noteLabel } from "./noteList";
import {
  characterCount,
  characterCountText,
  savePill,
  type SaveStatus,
} from "./session";

const EMPTY_EDITOR_TEXT =
  "新建一条笔记后，内容会自动保存到本地 SQLite 数据库。关闭窗口只会隐藏到托盘。";
export const EDITOR_PLACEHOLDER =
  "从这里开始记录。支持自动保存、粘贴图片、右键设置网页/文件链接，并可直接点击打开。";

interface EditorPanelProps {
  selectedNote: Note | null;
  sequenceNumber: number | null;
  workingTitle: string;
  workingContent: string;
  /** Which load of the selected note the editor shows. */
  loadKey: number;
  saveStatus: SaveStatus;
  isDirty: boolean;
  fontSize: number;
  referenceLabels: ReadonlyMap<number, string>;
  editorRef: RefObject<NoteEditorHandle | null>;
  errorMessage: string | null;
  onTitleChange: (title: string, noteId: number) => void;
  onContentChange: (content: string, loadKey: number) => void;
  onFieldBlur: () => void;
  onError: (text: string) => void;
  onClearError: () => void;
  onNoteLinkOpen: (noteId: number) => void;
  onCreate: () => void;
  onDelete: (note: Note) => void;
  /** The note whose title field takes the keyboard focus once it shows (a new note). */
  focusTitleOf: number | null;
  onTitleFocused: () => void;
}

export function EditorPanel(props: EditorPanelProps) {
  const { selectedNote, errorMessage } = props;
  return (
    <section className="panel editor">
      {selectedNote ? (
        <EditingLayout {...props} selectedNote={selectedNote} />
      ) : (
        <div className="editor-empty">
          <div className="empty-illustration">✓</div>
          <h3>还没有笔记</h3>
          <p>{EMPTY_EDITOR_TEXT}</p>
          <button
            type="button"
            className="primary-button large"
            onClick={props.onCreate}
          >
            创建第一条笔记
          </button>
        </div>
      )}
      {errorMessage !== null && (
        <div className="error-banner">{errorMessage}</div>
      )}
    </section>
  );
}

function EditingLayout(props: EditorPanelProps & { selectedNote: Note }) {
  const { selectedNote, workingTitle } = props;
  // The count parses the body; a deferred copy keeps long notes responsive.
  const countedContent = useDeferredValue(props.workingContent);
  const count = useMemo(
    () => characterCount(workingTitle, countedContent),
    [workingTitle, countedContent],
  );
  const pill = savePill(props.saveStatus, props.isDirty);
  const titleRef = useRef<HTMLInputElement>(null);
  const { focusTitleOf, onTitleFocused, editorRef } = props;
  useEffect(() => {
    if (focusTitleOf !== selectedNote.id) return;
    titleRef.current?.focus();
    onTitleFocused();
  }, [focusTitleOf, selectedNote.id, onTitleFocused]);
  // Return goes on to the body, as from a title to its text; while an input method
  // composes, Return is the input method's.
  const onTitleKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    if (event.keyCode === 229) return;
    event.preventDefault();
    editorRef.current?.focusStart();
  };
  return (
    <div className="editor-note-layout">
      <div className="editor-main-pane">
        <input
          type="text"
          ref={titleRef}
          className="title-input"
          value={workingTitle}
          placeholder="输入标题"
          onChange={(event) =>
            props.onTitleChange(event.target.value, selectedNote.id)
          }
          onKeyDown={onTitleKeyDown}
          onBlur={props.onFieldBlur}
        />
        <NoteEditor
          ref={props.editorRef}
          value={props.workingContent}
          documentKey={props.loadKey}
          fontSize={props.fontSize}
          placeholder={EDITOR_PLACEHOLDER}
          noteReferenceLabels={props.referenceLabels}
          onChange={props.onContentChange}
          onBlur={props.onFieldBlur}
          onError={props.onError}
          onClearError={props.onClearError}
          onNoteLinkOpen={props.onNoteLinkOpen}
        />
        <footer className="editor-footer">
          <div className="editor-time-meta">
            <span>创建于 {formatNoteTime(selectedNote.createdAt)}</span>
            <span>更新于 {formatNoteTime(selectedNote.updatedAt)}</span>
          </div>
          <div className="editor-footer-meta">
            <span className="editor-note-badge footer">
              {noteLabel(props.sequenceNumber ?? selectedNote.id)}
            </span>
            <button
              type="button"
              className="secondary-button compact-button"
              onClick={() => props.onDelete(selectedNote)}
            >
              删除笔记
            </button>
            <span className="character-count">{characterCountText(count)}</span>
            <span className={`save-pill ${pill.tone}`}>{pill.text}</span>
          </div>
        </footer>
      </div>
    </div>
  );
}
