import {
  memo,
  useEffect,
  useMemo,
  useRef,
  type KeyboardEvent,
  type RefObject,
} from "react";
import { storedBodyCharacterCount } from "../editor/documentHtml";
import { NoteEditor, type NoteEditorHandle } from "../editor/NoteEditor";
import type { Note } from "../shell/commands";
import { formatNoteTime, noteLabel, sequenceNumberOf } from "./noteList";
import {
  characterCountText,
  isDirtyState,
  savePill,
  type EditingSession,
  titleCharacterCount,
  type SessionState,
} from "./session";
import { useComposedInput } from "./useComposedInput";
import type { ErrorBanner } from "./useErrorBanner";
import type { NoteActions } from "./useNoteActions";
import { useStore } from "../state/useStore";

const EMPTY_EDITOR_TEXT =
  "新建一条笔记后，内容会自动保存到本地 SQLite 数据库。关闭窗口只会隐藏到托盘。";
export const EDITOR_PLACEHOLDER =
  "从这里开始记录。支持自动保存、粘贴图片、右键设置网页/文件链接，并可直接点击打开。";

interface EditorPanelProps {
  session: EditingSession;
  sequenceNumbers: ReadonlyMap<number, number>;
  fontSize: number;
  referenceLabels: ReadonlyMap<number, string>;
  editorRef: RefObject<NoteEditorHandle | null>;
  banner: ErrorBanner;
  actions: NoteActions;
  onNoteLinkOpen: (noteId: number) => void;
  onCreate: () => void;
  /** The note whose title field takes the keyboard focus once it shows (a new note). */
  focusTitleOf: number | null;
  onTitleFocused: () => void;
}

// Renders on every change of the working copy; the rest of the page does not, nor
// does a search key or another change of the list that leaves its props as they were.
export const EditorPanel = memo(function EditorPanel(props: EditorPanelProps) {
  const state = useStore(props.session);
  const { selectedNote } = state;
  const errorMessage = props.banner.message;
  return (
    <section className="panel editor">
      {selectedNote ? (
        <EditingLayout {...props} state={state} selectedNote={selectedNote} />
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
        <div className="error-banner" role="alert">
          {errorMessage}
        </div>
      )}
    </section>
  );
});

function EditingLayout(
  props: EditorPanelProps & { state: SessionState; selectedNote: Note },
) {
  const { state, selectedNote, actions, banner } = props;
  const { workingTitle } = state;
  // A body the editor reported is counted from its document's blocks, so a key
  // in a long note counts the edited paragraph only; a body fresh from the list
  // (a note just opened) is parsed once.
  const bodyCount = useMemo(
    () => storedBodyCharacterCount(state.workingContent),
    [state.workingContent],
  );
  const count = titleCharacterCount(workingTitle) + bodyCount;
  const pill = savePill(state.saveStatus, isDirtyState(state));
  const titleRef = useRef<HTMLInputElement>(null);
  const title = useComposedInput(
    workingTitle,
    (text) => actions.editTitle(text, selectedNote.id),
    selectedNote.id,
  );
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
          {...title}
          placeholder="输入标题"
          aria-label="标题"
          onKeyDown={onTitleKeyDown}
          onBlur={actions.saveNow}
        />
        <NoteEditor
          ref={editorRef}
          value={state.workingContent}
          documentKey={state.loadKey}
          fontSize={props.fontSize}
          placeholder={EDITOR_PLACEHOLDER}
          noteReferenceLabels={props.referenceLabels}
          onChange={actions.editContent}
          onBlur={actions.saveNow}
          onError={banner.show}
          onClearError={banner.clear}
          onNoteLinkOpen={props.onNoteLinkOpen}
        />
        <footer className="editor-footer">
          <div className="editor-time-meta">
            <span>创建于 {formatNoteTime(selectedNote.createdAt)}</span>
            <span>更新于 {formatNoteTime(selectedNote.updatedAt)}</span>
          </div>
          <div className="editor-footer-meta">
            <span className="editor-note-badge footer">
              {noteLabel(sequenceNumberOf(props.sequenceNumbers, selectedNote))}
            </span>
            <button
              type="button"
              className="secondary-button compact-button"
              onClick={() => actions.deleteNoteWithConfirm(selectedNote)}
            >
              删除笔记
            </button>
            <span className="character-count">{characterCountText(count)}</span>
            <span className={`save-pill ${pill.tone}`} role="status">
              {pill.text}
            </span>
          </div>
        </footer>
      </div>
    </div>
  );
}
