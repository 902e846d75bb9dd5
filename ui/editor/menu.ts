import { Plugin, type EditorState } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import {
  readClipboard,
  copyPicture,
  selectionClipboardText,
} from "./clipboard";
import { linkRunAt, type DocRange } from "./commands";
import type { EditorApi } from "./editorApi";
import { linkElement } from "./links";
import { reportFailure, type EditorContextMenu } from "./overlays";
import {
  pastePictureFile,
  pictureElement,
  selectPictureElement,
} from "./pictures";
import { linkMarkOf } from "./schema";
import { pathDisplayName } from "./uris";
import { isBlank } from "./whitespace";

export const NOTHING_TO_PASTE = "剪贴板里没有可粘贴的文本或图片。";
export const CLIPBOARD_READ_FAILED = "读取剪贴板失败。";
export const MENU_COPY_FAILED = "复制失败。";

/** The menu's "粘贴": a picture first, else the text; nothing to paste keeps the menu open. */
export async function pasteFromMenu(
  api: EditorApi,
  menu: EditorContextMenu,
): Promise<void> {
  try {
    api.onClearError();
    await api.editLater(readClipboard, async ({ imageFile, text }) => {
      const { doc } = api.view.state;
      let range: DocRange | null = null;
      if (menu.kind === "image" && menu.imagePos !== null) {
        const node = doc.nodeAt(menu.imagePos);
        range = {
          from: menu.imagePos,
          to: menu.imagePos + (node?.nodeSize ?? 1),
        };
      } else if (menu.kind === "blank" || menu.hasSelection) {
        range = menu.range;
      }
      if (imageFile) {
        api.overlays.closeMenu();
        await pastePictureFile(api, imageFile, range);
      } else if (!isBlank(text)) {
        api.insertPlainText(text, range ?? api.lastSelection());
        api.overlays.closeMenu();
      } else {
        reportFailure(api.onError, NOTHING_TO_PASTE, NOTHING_TO_PASTE);
      }
    });
  } catch (error) {
    reportFailure(api.onError, error, CLIPBOARD_READ_FAILED);
  }
}

/** The menu's "复制". The menu closes whatever happens. */
export async function copyFromMenu(
  api: EditorApi,
  menu: EditorContextMenu,
): Promise<void> {
  try {
    if (menu.kind === "image") {
      await copyPicture(menu.imageFilename, menu.imageSrc);
    } else if (menu.kind === "text" && menu.hasSelection) {
      const text = selectionClipboardText(api.view, menu.range);
      if (text !== "") await navigator.clipboard.writeText(text);
    }
  } catch (error) {
    reportFailure(api.onError, error, MENU_COPY_FAILED);
  } finally {
    api.overlays.closeMenu();
  }
}

/** The link at a caret, or the first link inside a selected range. */
function linkMarkAt(state: EditorState, range: DocRange) {
  const { doc } = state;
  if (range.from === range.to) return linkRunAt(doc, range.from)?.mark ?? null;
  let found: ReturnType<typeof linkMarkOf> = null;
  doc.nodesBetween(range.from, range.to, (node) => {
    found ??= node.isText ? linkMarkOf(node) : null;
    return found === null;
  });
  return found;
}

/** Opens the menu for a right click: on a picture, a link, a selection or a blank place. */
function openContextMenu(
  api: EditorApi,
  view: EditorView,
  event: MouseEvent,
): void {
  const { overlays } = api;
  const img = pictureElement(view, event.target);
  if (img) {
    event.preventDefault();
    const pos = selectPictureElement(view, img);
    const name = img.getAttribute("data-image-name") || null;
    overlays.openMenu({
      x: event.clientX,
      y: event.clientY,
      kind: "image",
      range: pos !== null ? { from: pos, to: pos + 1 } : api.lastSelection(),
      hasSelection: true,
      href: null,
      linkKind: null,
      imagePos: pos,
      imageFilename: name,
      imageLabel: name ? pathDisplayName(name) : null,
      imageSrc: img.currentSrc || img.getAttribute("src"),
    });
    return;
  }
  const anchor = linkElement(view, event.target);
  const { selection } = view.state;
  let range: DocRange = { from: selection.from, to: selection.to };
  const last = api.lastSelection();
  if (range.from === range.to && last.from !== last.to) range = last;
  // The right-button press puts the caret under the pointer, but the editor's state hears of
  // it only after this event: a link under the pointer that the range does not reach is the
  // one the menu is for, so its entries act there and not at the earlier caret.
  if (anchor) {
    const at = view.posAtDOM(anchor, 0);
    const run = linkRunAt(view.state.doc, at, "after");
    if (run && (range.to < run.from || range.from > run.to))
      range = { from: at, to: at };
  }
  const hasSelection = range.from !== range.to;
  const mark = linkMarkAt(view.state, range);
  const href =
    anchor?.getAttribute("href") || (mark?.attrs.href as string) || null;
  const linkKind =
    anchor?.getAttribute("data-link-kind") ??
    (mark?.attrs.linkKind as string | null | undefined) ??
    null;
  event.preventDefault();
  overlays.openMenu({
    x: event.clientX,
    y: event.clientY,
    kind: !hasSelection && !anchor ? "blank" : "text",
    range,
    hasSelection,
    href,
    linkKind,
    imagePos: null,
    imageFilename: null,
    imageLabel: null,
    imageSrc: null,
  });
}

/** A right click in the editor opens its own context menu at the pointer. */
export function contextMenuPlugin(api: EditorApi): Plugin {
  return new Plugin({
    props: {
      handleDOMEvents: {
        contextmenu(view, event) {
          openContextMenu(api, view, event);
          return true;
        },
      },
    },
  });
}
