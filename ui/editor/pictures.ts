import { DOMSerializer, type Node as PMNode } from "prosemirror-model";
import {
  NodeSelection,
  Plugin,
  Selection,
  type Command,
  type EditorState,
} from "prosemirror-state";
import type { EditorView, NodeView } from "prosemirror-view";
import { GapCursor } from "prosemirror-gapcursor";
import {
  exportPastedImage,
  resolvePastedImage,
  savePastedImage,
} from "../shell/commands";
import { save } from "../shell/dialog";
import {
  fileExtensionOf,
  imageExtensionForMime,
  PICTURE_PLACEHOLDER,
} from "./clipboardRules";
import { clampRange, type DocRange } from "./commands";
import type { EditorApi } from "./editorApi";
import { reportFailure } from "./overlays";
import { shownPictureAddress } from "./pictureAddresses";
import { noteSchema } from "./schema";
import { pathDisplayName } from "./uris";

export const PASTE_PICTURE_FAILED = "粘贴图片失败。";
export const VIEWER_OPEN_FAILED = "打开图片失败。";
export const SAVE_AS_FAILED = "另存图片失败。";
export const SAVE_FILTER_NAME = "图片";

/**
 * A picture in place of `range`; without one, the picture and a new empty paragraph at the
 * selection. Inside a paragraph the paragraph is split around them, in front of a non-empty
 * paragraph's start they go before it, and an empty paragraph is replaced. The caret goes
 * on after the picture, at a gap cursor where no paragraph follows.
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
    // The caret goes on after the picture: in the paragraph there, or at the gap when the
    // note ends or another picture follows. Near a picture with no text after it would
    // select the picture, and the next key would replace it.
    const $after = tr.doc.resolve(afterPicture);
    tr.setSelection(
      $after.nodeAfter?.isTextblock
        ? Selection.near($after, 1)
        : new GapCursor($after),
    );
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

/** Saves a stored picture elsewhere through the save dialog; the viewer's picture by default. */
export async function savePictureAs(
  api: EditorApi,
  filename?: string | null,
  label?: string | null,
): Promise<void> {
  const viewer = api.overlays.getState().viewer;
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

/** The name of a stored picture node (one the host keeps in its picture store), or null. */
function storedPictureName(node: PMNode | null | undefined): string | null {
  if (node?.type !== noteSchema.nodes.image) return null;
  const name = node.attrs.imageName as string | null;
  return typeof name === "string" ? name : null;
}

/** A picture's element as the schema writes it, showing it at `shownPictureAddress`. */
function pictureView(node: PMNode): NodeView {
  const src = node.attrs.src as string | null;
  const address = shownPictureAddress(src);
  // The element never takes the data address itself: the engine would start reading it.
  const shown =
    address === src ? node : node.type.create({ ...node.attrs, src: address });
  const { dom } = DOMSerializer.renderSpec(
    document,
    noteSchema.nodes.image.spec.toDOM!(shown),
  );
  return { dom: dom as HTMLElement };
}

/** A stored picture element of this editor, or null. */
export function pictureElement(
  view: EditorView,
  target: EventTarget | null,
): HTMLImageElement | null {
  if (!(target instanceof Element) || target.localName !== "img") return null;
  if (!target.hasAttribute("data-image-name") || !view.dom.contains(target))
    return null;
  return target as HTMLImageElement;
}

/** Node-selects the picture at `pos` and focuses the editor. */
function selectPicture(view: EditorView, pos: number): void {
  view.dispatch(
    view.state.tr.setSelection(NodeSelection.create(view.state.doc, pos)),
  );
  view.focus();
}

/** Node-selects the picture drawn by `img` and focuses the editor; its position, or null. */
export function selectPictureElement(
  view: EditorView,
  img: Element,
): number | null {
  // A picture is a leaf drawn by its own element: the position at that element is its own.
  const pos = view.posAtDOM(img, 0);
  if (view.state.doc.nodeAt(pos)?.type !== noteSchema.nodes.image) return null;
  selectPicture(view, pos);
  return pos;
}

/** A double click on a stored picture selects it and opens it in the viewer. */
function openPictureViewer(
  api: EditorApi,
  view: EditorView,
  node: PMNode,
  pos: number,
): boolean {
  const filename = storedPictureName(node);
  if (filename === null) return false;
  try {
    selectPicture(view, pos);
    const img = view.nodeDOM(pos);
    const src =
      img instanceof HTMLImageElement
        ? img.currentSrc || img.getAttribute("src")
        : (node.attrs.src as string | null);
    api.overlays.openViewer({
      src: src ?? "",
      name: pathDisplayName(filename),
      filename,
    });
  } catch (error) {
    reportFailure(api.onError, error, VIEWER_OPEN_FAILED);
  }
  return true;
}

/**
 * Pictures: a single click selects one (the engine's own handling of a leaf), a double
 * click opens it in the viewer.
 */
export function picturePlugin(api: EditorApi): Plugin {
  return new Plugin({
    props: {
      nodeViews: { image: pictureView },
      handleDoubleClickOn(view, _pos, node, nodePos, _event, direct) {
        return direct && openPictureViewer(api, view, node, nodePos);
      },
    },
  });
}
