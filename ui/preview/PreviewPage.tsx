// The note-preview window's page: the referenced note, read-only, as the main
// page last handed it over through local storage.
import { useCallback, useEffect, useRef, useState } from "react";
import { applyCurrentWindowEffects } from "../shell/commands";
import { getCurrentWindow } from "../shell/window";
import previewCss from "./preview.css?inline";
import {
  parsePreviewPayload,
  PREVIEW_OPEN_KEY,
  PREVIEW_PAYLOAD_KEY,
  type NotePreviewPayload,
} from "./previewRules";
import {
  dismissNotePreview,
  readStored,
  requestNotePreviewClose,
  writeStored,
} from "./previewWindow";

export const PAGE_TITLE = "笔记引用预览";
export const EMPTY_CONTENT_TEXT = "这条笔记还没有正文内容。";
export const COPY_FEEDBACK_MS = 1400;

type CopyLabel = "复制" | "已复制" | "复制失败";

function applyTheme(payload: NotePreviewPayload, root: HTMLElement): void {
  const dark = payload.theme === "dark";
  root.classList.toggle("theme-dark", dark);
  root.classList.toggle("theme-light", !dark);
}

/** Closes from this side; when the host cannot, the main page is asked to. */
export async function closePreview(): Promise<void> {
  writeStored(PREVIEW_OPEN_KEY, "0");
  try {
    await dismissNotePreview();
  } catch (error) {
    console.error("Closing the preview window failed:", error);
    await requestNotePreviewClose().catch(() => undefined);
  }
}

export function PreviewPage() {
  const [payload, setPayload] = useState<NotePreviewPayload | null>(() =>
    parsePreviewPayload(readStored(PREVIEW_PAYLOAD_KEY)),
  );
  const [copyLabel, setCopyLabel] = useState<CopyLabel>("复制");
  const copyTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    applyCurrentWindowEffects().catch((error: unknown) =>
      console.error("Failed to apply preview window effects", error),
    );
  }, []);

  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === PREVIEW_PAYLOAD_KEY) {
        const next = parsePreviewPayload(event.newValue);
        if (next) setPayload(next);
      } else if (event.key === PREVIEW_OPEN_KEY && event.newValue === "0") {
        getCurrentWindow()
          .then((win) => win.destroy())
          .catch((error: unknown) =>
            console.error("Closing the preview window failed:", error),
          );
      }
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") void closePreview();
    };
    window.addEventListener("storage", onStorage);
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("storage", onStorage);
      window.removeEventListener("keydown", onKeyDown);
    };
  }, []);

  useEffect(() => {
    if (!payload) return;
    applyTheme(payload, document.documentElement);
    document.title = payload.noteLabel;
  }, [payload]);

  useEffect(
    () => () => {
      if (copyTimer.current !== null) clearTimeout(copyTimer.current);
    },
    [],
  );

  const copy = useCallback(async () => {
    if (!payload) return;
    let label: CopyLabel;
    try {
      await navigator.clipboard.writeText(payload.content);
      label = "已复制";
    } catch (error) {
      console.error("Copying the preview failed:", error);
      label = "复制失败";
    }
    setCopyLabel(label);
    if (copyTimer.current !== null) clearTimeout(copyTimer.current);
    copyTimer.current = setTimeout(() => {
      copyTimer.current = null;
      setCopyLabel("复制");
    }, COPY_FEEDBACK_MS);
  }, [payload]);

  const content = payload?.content.trim() ?? "";
  const isEmpty = payload !== null && content === "";
  return (
    <>
      <style>{previewCss}</style>
      <div className="preview-shell">
        <div className="preview-panel">
          <div className="preview-header">
            <div className="preview-copy">
              <span className="preview-badge" id="preview-badge">
                {payload ? payload.noteLabel : "笔记"}
              </span>
              <strong className="preview-title" id="preview-title">
                {payload
                  ? payload.title.trim() || payload.noteLabel
                  : "笔记预览"}
              </strong>
              <span className="preview-subtitle">
                只读预览，可选择、复制，不可编辑
              </span>
            </div>
            <div className="preview-actions">
              <button
                type="button"
                className="preview-button"
                id="preview-copy-button"
                onClick={() => void copy()}
              >
                {copyLabel}
              </button>
              <button
                type="button"
                className="preview-button"
                id="preview-close-button"
                onClick={() => void closePreview()}
              >
                关闭
              </button>
            </div>
          </div>
          <div className="preview-body">
            <pre
              id="preview-content"
              className={payload === null || isEmpty ? "preview-empty" : ""}
            >
              {payload === null
                ? "点击正文里的笔记引用后，这里会显示对应内容。"
                : content || EMPTY_CONTENT_TEXT}
            </pre>
          </div>
          <div className="preview-meta" id="preview-meta">
            <div>创建于 {payload ? payload.createdAt : "--"}</div>
            <div>更新于 {payload ? payload.updatedAt : "--"}</div>
          </div>
        </div>
      </div>
    </>
  );
}
