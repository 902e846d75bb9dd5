import type { Note } from "../shell/commands";

const EMPTY_EDITOR_TEXT =
  "新建一条笔记后，内容会自动保存到本地 SQLite 数据库。关闭窗口只会隐藏到托盘。";

interface EditorPanelProps {
  selectedNote: Note | null;
  errorMessage: string | null;
  onCreate: () => void;
}

export function EditorPanel({
  selectedNote,
  errorMessage,
  onCreate,
}: EditorPanelProps) {
  return (
    <section className="panel editor">
      {selectedNote ? (
        <div className="editor-note-layout">
          <div className="editor-main-pane" />
        </div>
      ) : (
        <div className="editor-empty">
          <div className="empty-illustration">✓</div>
          <h3>还没有笔记</h3>
          <p>{EMPTY_EDITOR_TEXT}</p>
          <button
            type="button"
            className="primary-button large"
            onClick={onCreate}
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
