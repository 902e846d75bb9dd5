import { Plugin } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import { resolvePastedImage } from "../shell/commands";
import {
  documentRangeText,
  fragmentClipboardText,
  imageExtensionForMime,
  PICTURE_PLACEHOLDER,
  tidyClipboardText,
} from "./clipboardRules";
import { normalizePastedText, type DocRange } from "./commands";
import type { EditorApi } from "./editorApi";
import { reportFailure } from "./overlays";
import {
  PASTE_PICTURE_FAILED,
  pastePictureFile,
  selectedPicture,
} from "./pictures";
import { noteSchema } from "./schema";
import { isBlank } from "./whitespace";

export const PICTURE_COPY_UNSUPPORTED = "当前环境不支持复制图片。";
export const PICTURE_COPY_FAILED = "复制图片失败。";
export const PICTURE_CUT_FAILED = "剪切图片失败。";

export interface ClipboardContent {
  imageFile: File | null;
  text: string;
}

/** The clipboard's text (trailing whitespace removed) and its first picture. */
export async function readClipboard(): Promise<ClipboardContent> {
  const clipboard = navigator.clipboard;
  let text = "";
  try {
    text = (await clipboard.readText()) ?? "";
  } catch {
    // No text on the clipboard, or no leave to read it: the text stays empty.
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
          { type },
        );
        break;
      }
    } catch {
      imageFile = null;
    }
  }
  return { imageFile, text: text.trimEnd() };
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

/** The tidied text of the page's own selection; "" when it has none. */
function pageSelectionText(view: EditorView): string {
  const selection = view.dom.ownerDocument.getSelection();
  if (!selection || selection.isCollapsed || selection.rangeCount === 0)
    return "";
  let text = "";
  for (let i = 0; i < selection.rangeCount; i++) {
    text += fragmentClipboardText(selection.getRangeAt(i).cloneContents());
  }
  return tidyClipboardText(text);
}

/** The plain text a copy of `range` puts on the clipboard, read from the page's selection first. */
export function selectionClipboardText(
  view: EditorView,
  range: DocRange,
): string {
  return (
    pageSelectionText(view) ||
    documentRangeText(view.state.doc, range.from, range.to)
  );
}

/** Deletes the picture `filename` at `pos` once its data is on the clipboard. */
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

/**
 * The keyboard paste: plain text goes in as text, a lone picture is stored through the
 * host; true when handled. Anything else (blank text with other data) is the engine's.
 */
function pasteFromEvent(
  api: EditorApi,
  view: EditorView,
  event: ClipboardEvent,
): boolean {
  const data = event.clipboardData;
  if (!data) return false;
  const range = {
    from: view.state.selection.from,
    to: view.state.selection.to,
  };
  const text = normalizePastedText(data.getData("text/plain"));
  if (!isBlank(text)) {
    event.preventDefault();
    api.onClearError();
    api.insertPlainText(text, range);
    return true;
  }
  const item = Array.from(data.items ?? []).find((entry) =>
    entry.type.startsWith("image/"),
  );
  const file = item?.getAsFile();
  if (file) {
    event.preventDefault();
    void pastePictureFile(api, file, range);
    return true;
  }
  // WebKitGTK hands a paste of a lone picture over with no data at all and then inserts the
  // picture itself, unnamed, so it would be gone at the next load: read the clipboard instead.
  const empty =
    (data.types?.length ?? 0) === 0 && (data.items?.length ?? 0) === 0;
  if (!empty) return false;
  event.preventDefault();
  void pasteFromAsyncClipboard(api, range);
  return true;
}

/**
 * Paste, copy and cut. A copy or cut of text carries the text as the page shows it
 * (line per block, "[图片]" per picture); a selected stored picture goes to the clipboard
 * as picture data, and a cut one leaves the note only once it is there.
 */
export function clipboardPlugin(api: EditorApi): Plugin {
  return new Plugin({
    props: {
      clipboardTextSerializer(slice, view) {
        return (
          pageSelectionText(view) ||
          slice.content.textBetween(
            0,
            slice.content.size,
            "\n",
            PICTURE_PLACEHOLDER,
          )
        );
      },
      handleDOMEvents: {
        // Ahead of the engine's own paste, which would parse the clipboard's HTML first and
        // stands aside while an input method is composing.
        paste(view, event) {
          return pasteFromEvent(api, view, event);
        },
        copy(view) {
          const picture = selectedPicture(view.state);
          if (picture?.filename) {
            const { filename, src } = picture;
            // After the engine's own copy of the selection, which this replaces.
            setTimeout(() => {
              copyPicture(filename, src).catch((error: unknown) =>
                reportFailure(api.onError, error, PICTURE_COPY_FAILED),
              );
            }, 0);
          }
          return false;
        },
        cut(view, event) {
          const picture = selectedPicture(view.state);
          if (!picture?.filename) return false;
          // The engine would delete the picture now; it goes only once its data is on the
          // clipboard.
          event.preventDefault();
          const { pos, filename, src } = picture;
          setTimeout(() => {
            void cutPicture(api, pos, filename, src);
          }, 0);
          return true;
        },
      },
    },
  });
}
