import type { PictureViewer } from "./overlays";

export const VIEWER_HINT = "双击图片可预览，按 Esc 可关闭";

/** The full-window picture viewer; a click outside its panel closes it. */
export function ImageViewer({
  viewer,
  onSaveAs,
  onClose,
}: {
  viewer: PictureViewer;
  onSaveAs: () => void;
  onClose: () => void;
}) {
  return (
    <div
      className="image-lightbox"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="image-lightbox-panel">
        <div className="image-lightbox-header">
          <div className="image-lightbox-copy">
            <strong>{viewer.name}</strong>
            <span>{VIEWER_HINT}</span>
          </div>
          <div className="image-lightbox-actions">
            <button
              type="button"
              className="secondary-button compact-button"
              onClick={onSaveAs}
            >
              另存为
            </button>
            <button
              type="button"
              className="ghost-button compact-button"
              onClick={onClose}
            >
              关闭
            </button>
          </div>
        </div>
        <div className="image-lightbox-body">
          <img src={viewer.src} alt={viewer.name} />
        </div>
      </div>
    </div>
  );
}
