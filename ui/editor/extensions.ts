import type { Plugin } from "prosemirror-state";
import { clipboardPlugin } from "./clipboard";
import type { EditorApi } from "./editorApi";
import { linkPlugin } from "./links";
import { contextMenuPlugin } from "./menu";
import { picturePlugin } from "./pictures";

/**
 * The handling every editor view mounts on top of its editing state: opening links,
 * the picture viewer, paste, copy and cut, and the context menu. Each is a plugin of
 * event props only, so it lives with the view and survives every loaded document.
 */
export function editorExtensions(api: EditorApi): Plugin[] {
  return [
    picturePlugin(api),
    linkPlugin(api),
    clipboardPlugin(api),
    contextMenuPlugin(api),
  ];
}
