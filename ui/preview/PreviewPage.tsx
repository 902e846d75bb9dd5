// The note-preview window's page, showing its texts from before a note arrives.
export function PreviewPage() {
  return (
    <div className="preview-shell">
      <div className="preview-panel">
        <div className="preview-header">
          <div className="preview-copy">
            <span className="preview-badge" id="preview-badge">
              笔记
            </span>
            <strong className="preview-title" id="preview-title">
              笔记预览
            </strong>
            <span className="preview-subtitle">
              只读预览，可选择、复制，不可编辑
            </span>
          </div>
        </div>
        <div className="preview-body">
          <pre id="preview-content" className="preview-empty">
            点击正文里的笔记引用后，这里会显示对应内容。
          </pre>
        </div>
        <div className="preview-meta" id="preview-meta">
          <div>创建于 --</div>
          <div>更新于 --</div>
        </div>
      </div>
    </div>
  );
}
