import type { Node as PMNode } from "prosemirror-model";
import {
  NodeSelection,
  Selection,
  type Command,
  type EditorState,
} from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import {
  exportPastedImage,
  resolvePastedImage,
  savePastedImage,
} from "../shell/commands";
import { save } from "../shell/dialog";
import {
  documentRangeText,
  fileExtensionOf,
  fragmentClipboardText,
  imageExtensionForMime,
  PICTURE_PLACEHOLDER,
  tidyClipboardText,
} from "./clipboardRules";
import { clampRange, linkRunAt, type DocRange } from "./commands";
import type { EditorApi, EditorExtension } from "./extensions";
import { reportFailure, type EditorContextMenu } from "./overlays";
import { linkMarkOf, noteSchema } from "./schema";
import { pathDisplayName } from "./uris";
import { isBlank } from "./whitespace";

export const PASTE_PICTURE_FAILED = "粘贴图片失败。";
export const NOTHING_TO_PASTE = "剪贴板里没有可粘贴的文本或图片。";
export const CLIPBOARD_READ_FAILED = "读取剪贴板失败。";
export const PICTURE_COPY_UNSUPPORTED = "当前环境不支持复制图片。";
export const PICTURE_COPY_FAILED = "复制图片失败。";
export const PICTURE_CUT_FAILED = "剪切图片失败。";
export const VIEWER_OPEN_FAILED = "打开图片失败。";
export const MENU_COPY_FAILED = "复制失败。";
export const SAVE_AS_FAILED = "另存图片失败。";
export const SAVE_FILTER_NAME = "图片";

/**
 * A picture in place of `range`; without one, the picture and a new empty paragraph at the
 * selection. Inside a paragraph the paragraph is split around them, in front of a non-empty
 * paragraph's start they go before it, and an empty paragraph is replaced.
 */
export function insertPictureCommand(
  picture: PMNode,
  range: DocRange | null,
): Command {
  return (state, dispatch) => {
    if (!dispatch) return true;
    const tr = state.tr;
    const { from, to } = range
      ? clampRange(tr.doc, range)
      : { from: state.selection.from, to: state.selection.to };
    const nodes = range
      ? [picture]
      : [picture, noteSchema.nodes.paragraph.create()];
    if (from !== to) tr.delete(from, to);
    let $at = tr.doc.resolve(tr.mapping.map(from, -1));
    // Deleting the only block leaves the empty paragraph the engine fills in.
    const only = tr.doc.childCount === 1 ? tr.doc.firstChild! : null;
    if ($at.depth === 0 && only?.isTextblock && only.content.size === 0) {
      $at = tr.doc.resolve(1);
    }
    let index: number;
    if ($at.depth === 0) {
      index = $at.index(0);
      tr.insert($at.pos, nodes);
    } else if ($at.parent.content.size === 0) {
      index = $at.index(0);
      tr.replaceWith($at.before(), $at.after(), nodes);
    } else if ($at.parentOffset === 0) {
      index = $at.index(0);
      tr.insert($at.before(), nodes);
    } else {
      index = $at.index(0) + 1;
      tr.replaceWith($at.pos, $at.pos, nodes);
    }
    let afterPicture = 0;
    for (let i = 0; i <= index; i++) afterPicture += tr.doc.child(i).nodeSize;
    tr.setSelection(Selection.near(tr.doc.resolve(afterPicture), 1));
    dispatch(tr.scrollIntoView());
    return true;
  };
}

/** Stores a pasted picture file through the host and puts it in the note. */
export async function pastePictureFile(
  api: EditorApi,
  file: Blob,
  range: DocRange | null = null,
): Promise<void> {
  api.onClearError();
  try {
    await api.editLater(
      async () => {
        const bytes = new Uint8Array(await file.arrayBuffer());
        const name = await savePastedImage(
          bytes,
          imageExtensionForMime(file.type),
        );
        return { name, src: await resolvePastedImage(name) };
      },
      ({ name, src }) => {
        const { view } = api;
        const picture = noteSchema.nodes.image.create({
          src,
          alt: pathDisplayName(name),
          imageName: name,
        });
        view.focus();
        insertPictureCommand(picture, range)(view.state, view.dispatch);
      },
    );
  } catch (error) {
    reportFailure(api.onError, error, PASTE_PICTURE_FAILED);
  }
}

export interface ClipboardContent {
  imageFile: File | null;
  text: string;
}

/** The clipboard's text (trailing whitespace removed) and its first picture, for the menu. */
export async function readClipboard(): Promise<ClipboardContent> {
  const clipboard = navigator.clipboard;
  let text = "";
  try {
    text = (await clipboard.readText()) ?? "";
  } catch {
    text = "";
  }
  let imageFile: File | null = null;
  if (typeof clipboard?.read === "function") {
    try {
      for (const item of await clipboard.read()) {
        const type = item.types.find((t) => t.startsWith("image/"));
        if (type === undefined) continue;
        const data = await item.getType(type);
        imageFile = new File(
          [data],
          `clipboard.${imageExtensionForMime(type)}`,
          {
            type,
          },
        );
        break;
      }
    } catch {
      imageFile = null;
    }
  }
  return { imageFile, text: text.trimEnd() };
}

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

/** The MIME type written in a data address, or null for other addresses. */
function dataAddressType(address: string): string | null {
  const match = /^data:([^;,]+)[;,]/i.exec(address);
  return match ? match[1].toLowerCase() : null;
}

/** Puts the picture at `address` on the clipboard as picture data under its own type. */
export async function writePictureToClipboard(address: string): Promise<void> {
  const clipboard = navigator.clipboard;
  if (
    typeof clipboard?.write !== "function" ||
    typeof ClipboardItem === "undefined"
  ) {
    throw new Error(PICTURE_COPY_UNSUPPORTED);
  }
  const data = fetch(address).then((response) => {
    if (!response.ok)
      throw new Error(`${response.status} ${response.statusText}`);
    return response.blob();
  });
  // The item is made at once, inside the user's gesture, with the data still on its way.
  const type = dataAddressType(address) ?? (await data).type;
  await clipboard.write([new ClipboardItem({ [type]: data })]);
}

/** Copies a stored picture as picture data; nothing without a picture name. */
export async function copyPicture(
  filename: string | null,
  src: string | null,
): Promise<void> {
  if (!filename) return;
  const address = src || (await resolvePastedImage(filename));
  await writePictureToClipboard(address);
}

/** The selected picture, when the selection is a node selection of one. */
export function selectedPicture(state: EditorState) {
  const { selection } = state;
  if (!(selection instanceof NodeSelection)) return null;
  const node = selection.node;
  if (node.type !== noteSchema.nodes.image) return null;
  const filename = (node.attrs.imageName as string | null) || null;
  const alt = node.attrs.alt as string | null;
  return {
    from: selection.from,
    to: selection.to,
    pos: selection.from,
    filename,
    label: filename ? pathDisplayName(filename) : alt || PICTURE_PLACEHOLDER,
    src: (node.attrs.src as string | null) || null,
  };
}

/** The plain text a copy of `range` puts on the clipboard, read from the page's selection first. */
export function selectionClipboardText(
  view: EditorView,
  range: DocRange,
): string {
  const selection = view.dom.ownerDocument.getSelection();
  if (selection && !selection.isCollapsed && selection.rangeCount > 0) {
    let text = "";
    for (let i = 0; i < selection.rangeCount; i++) {
      text += fragmentClipboardText(selection.getRangeAt(i).cloneContents());
    }
    const tidy = tidyClipboardText(text);
    if (tidy !== "") return tidy;
  }
  return documentRangeText(view.state.doc, range.from, range.to);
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

/** Saves a stored picture elsewhere through the save dialog; the viewer's picture by default. */
export async function savePictureAs(
  api: EditorApi,
  filename?: string | null,
  label?: string | null,
): Promise<void> {
  const viewer = api.overlays.get().viewer;
  const name = filename ?? viewer?.filename;
  const shown = label ?? viewer?.name;
  if (!name || !shown) return;
  try {
    const extension = fileExtensionOf(shown);
    const path = await save({
      defaultPath: shown,
      ...(extension
        ? { filters: [{ name: SAVE_FILTER_NAME, extensions: [extension] }] }
        : {}),
    });
    if (path === null || path === undefined) return;
    await exportPastedImage(name, path);
    api.overlays.closeMenu();
  } catch (error) {
    reportFailure(api.onError, error, SAVE_AS_FAILED);
  }
}

/** A stored picture element of this editor, or null. */
function pictureElement(
  view: EditorView,
  target: EventTarget | null,
): HTMLImageElement | null {
  if (!(target instanceof Element) || target.localName !== "img") return null;
  if (!target.hasAttribute("data-image-name") || !view.dom.contains(target))
    return null;
  return target as HTMLImageElement;
}

/** Node-selects the picture drawn by `img` and focuses the editor; its position, or null. */
export function selectPictureElement(
  view: EditorView,
  img: Element,
): number | null {
  const { doc } = view.state;
  let pos: number | null = null;
  for (const candidate of [view.posAtDOM(img, 0), view.posAtDOM(img, 0) - 1]) {
    if (
      candidate >= 0 &&
      doc.nodeAt(candidate)?.type === noteSchema.nodes.image
    ) {
      pos = candidate;
      break;
    }
  }
  if (pos === null) return null;
  view.dispatch(view.state.tr.setSelection(NodeSelection.create(doc, pos)));
  view.focus();
  return pos;
}

function handlePictureClick(api: EditorApi, event: Event): void {
  const img = pictureElement(api.view, event.target);
  if (!img) return;
  event.preventDefault();
  try {
    selectPictureElement(api.view, img);
    if ((event as MouseEvent).detail >= 2) {
      const filename = img.getAttribute("data-image-name") ?? "";
      api.overlays.openViewer({
        src: img.currentSrc || (img.getAttribute("src") ?? ""),
        name: pathDisplayName(filename),
        filename,
      });
    }
  } catch (error) {
    reportFailure(api.onError, error, VIEWER_OPEN_FAILED);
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

function handleContextMenu(api: EditorApi, event: Event): void {
  const { view, overlays } = api;
  const pointer = event as MouseEvent;
  const img = pictureElement(view, event.target);
  if (img) {
    event.preventDefault();
    const pos = selectPictureElement(view, img);
    const name = img.getAttribute("data-image-name") || null;
    overlays.openMenu({
      x: pointer.clientX,
      y: pointer.clientY,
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
  const target = event.target;
  const element =
    target instanceof Element
      ? target
      : ((target as Node | null)?.parentElement ?? null);
  const found = element?.closest("a[href]");
  const anchor = found && view.dom.contains(found) ? found : null;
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
    x: pointer.clientX,
    y: pointer.clientY,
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

function handleCopy(api: EditorApi, event: Event): void {
  const { view } = api;
  const picture = selectedPicture(view.state);
  if (picture?.filename) {
    event.preventDefault();
    const { filename, src } = picture;
    setTimeout(() => {
      copyPicture(filename, src).catch((error: unknown) =>
        reportFailure(api.onError, error, PICTURE_COPY_FAILED),
      );
    }, 0);
    return;
  }
  const { from, to } = view.state.selection;
  if (from === to) return;
  const text = selectionClipboardText(view, { from, to });
  const data = (event as ClipboardEvent).clipboardData;
  if (text !== "" && data) {
    event.preventDefault();
    data.setData("text/plain", text);
  }
}

// The text a cut is about to take away, read before the engine deletes the selection.
const pendingCutText = new WeakMap<EditorView, string>();

function handleCutCapture(api: EditorApi, event: Event): void {
  const { view } = api;
  pendingCutText.delete(view);
  const picture = selectedPicture(view.state);
  if (picture?.filename) {
    // The engine would delete the picture now; it goes only once its data is on the clipboard.
    event.preventDefault();
    event.stopImmediatePropagation();
    const { pos, filename, src } = picture;
    setTimeout(() => {
      void cutPicture(api, pos, filename, src);
    }, 0);
    return;
  }
  const { from, to } = view.state.selection;
  if (from !== to)
    pendingCutText.set(view, selectionClipboardText(view, { from, to }));
}

async function cutPicture(
  api: EditorApi,
  pos: number,
  filename: string,
  src: string | null,
): Promise<void> {
  try {
    await api.editLater(
      () => copyPicture(filename, src),
      () => {
        const { view } = api;
        // Only the picture that was cut, should the document have moved on meanwhile.
        const node = view.state.doc.nodeAt(pos);
        if (
          node?.type !== noteSchema.nodes.image ||
          node.attrs.imageName !== filename
        )
          return;
        view.focus();
        view.dispatch(
          view.state.tr.delete(pos, pos + node.nodeSize).scrollIntoView(),
        );
      },
    );
  } catch (error) {
    reportFailure(api.onError, error, PICTURE_CUT_FAILED);
  }
}

function handleCut(api: EditorApi, event: Event): void {
  const text = pendingCutText.get(api.view);
  pendingCutText.delete(api.view);
  const data = (event as ClipboardEvent).clipboardData;
  if (text && data) {
    event.preventDefault();
    data.setData("text/plain", text);
  }
}

/** The keyboard paste when the event showed nothing: text first, then a picture. */
export async function pasteFromAsyncClipboard(
  api: EditorApi,
  range: DocRange,
): Promise<void> {
  try {
    await api.editLater(readClipboard, async ({ imageFile, text }) => {
      if (!isBlank(text)) {
        api.onClearError();
        api.insertPlainText(text, range);
      } else if (imageFile) {
        await pastePictureFile(api, imageFile, range);
      }
    });
  } catch (error) {
    reportFailure(api.onError, error, PASTE_PICTURE_FAILED);
  }
}

export const pictureExtension: EditorExtension = {
  pastePicture(api, file, range) {
    void pastePictureFile(api, file, range);
  },
  pasteFromClipboard(api, range) {
    void pasteFromAsyncClipboard(api, range);
  },
  domEvents: {
    click: handlePictureClick,
    contextmenu: handleContextMenu,
    copy: handleCopy,
    cut: handleCut,
  },
  captureEvents: { cut: handleCutCapture },
};
