import { useEffect, useRef } from "react";
import { useStore } from "../state/useStore";
import { createPortal } from "react-dom";
import { ContextMenu } from "./ContextMenu";
import type { EditorApi } from "./editorApi";
import { ImageViewer } from "./ImageViewer";
import { savePictureAs } from "./pictures";

/**
 * The editor's context menu and picture viewer, drawn at the end of the page above
 * everything. While either is open, a press outside the menu closes the menu and Escape
 * closes both.
 */
export function EditorOverlays({ api }: { api: EditorApi }) {
  const { overlays } = api;
  const { menu, viewer } = useStore(overlays);
  const menuElement = useRef<HTMLDivElement | null>(null);
  const open = menu !== null || viewer !== null;

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (!menuElement.current?.contains(target)) overlays.closeMenu();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      overlays.closeMenu();
      overlays.closeViewer();
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("keydown", onKeyDown, true);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("keydown", onKeyDown, true);
    };
  }, [open, overlays]);

  // Both go away with the editor.
  useEffect(
    () => () => {
      overlays.closeMenu();
      overlays.closeViewer();
    },
    [overlays],
  );

  if (!open) return null;
  return createPortal(
    <>
      {viewer && (
        <ImageViewer
          viewer={viewer}
          onSaveAs={() => void savePictureAs(api)}
          onClose={() => overlays.closeViewer()}
        />
      )}
      {menu && <ContextMenu api={api} menu={menu} elementRef={menuElement} />}
    </>,
    document.body,
  );
}
