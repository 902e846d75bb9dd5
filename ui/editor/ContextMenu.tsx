import { useLayoutEffect, type RefObject } from "react";
import { clampMenuPosition } from "./clipboardRules";
import type { EditorApi } from "./editorApi";
import { applyLink, linkEntryText, openCurrentLink, removeLink } from "./links";
import type { EditorContextMenu } from "./overlays";
import { copyFromMenu, pasteFromMenu } from "./menu";
import { savePictureAs } from "./pictures";

interface Entry {
  text: string;
  run: () => void;
}

function menuEntries(api: EditorApi, menu: EditorContextMenu): Entry[] {
  const paste = { text: "粘贴", run: () => void pasteFromMenu(api, menu) };
  const copy = { text: "复制", run: () => void copyFromMenu(api, menu) };
  if (menu.kind === "blank") return [paste];
  if (menu.kind === "image") {
    return [
      copy,
      paste,
      {
        text: "另存为",
        run: () => void savePictureAs(api, menu.imageFilename, menu.imageLabel),
      },
    ];
  }
  const entries: Entry[] = menu.hasSelection ? [copy, paste] : [paste];
  for (const kind of ["web", "file"] as const) {
    entries.push({
      text: linkEntryText(kind, menu.hasSelection),
      run: () => {
        applyLink(api, kind, menu).catch((error: unknown) =>
          console.error(error),
        );
      },
    });
  }
  if (menu.href !== null) {
    entries.push(
      { text: "打开当前链接", run: () => openCurrentLink(api, menu) },
      { text: "设为文本", run: () => removeLink(api, menu) },
    );
  }
  return entries;
}

/** The editor's own context menu, kept 12 pixels inside the window once drawn. */
export function ContextMenu({
  api,
  menu,
  elementRef,
}: {
  api: EditorApi;
  menu: EditorContextMenu;
  elementRef: RefObject<HTMLDivElement | null>;
}) {
  const { x, y } = menu;
  useLayoutEffect(() => {
    const element = elementRef.current;
    if (!element) return;
    const placed = clampMenuPosition(
      { x, y },
      { width: element.offsetWidth, height: element.offsetHeight },
      { width: window.innerWidth, height: window.innerHeight },
    );
    if (placed.x !== x || placed.y !== y)
      api.overlays.moveMenu(placed.x, placed.y);
  }, [api, x, y, elementRef]);

  return (
    <div
      ref={elementRef}
      className="editor-context-menu"
      style={{ left: `${x}px`, top: `${y}px` }}
      onMouseDown={(event) => event.preventDefault()}
      onContextMenu={(event) => event.preventDefault()}
    >
      {menuEntries(api, menu).map((entry) => (
        <button key={entry.text} type="button" onClick={entry.run}>
          {entry.text}
        </button>
      ))}
    </div>
  );
}
