import { Plugin, TextSelection, type Command } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import { openLocalPath } from "../shell/commands";
import { openUrl } from "../shell/opener";
import { documentRangeText } from "./clipboardRules";
import { clampRange, linkRunAt, type DocRange } from "./commands";
import type { EditorApi } from "./editorApi";
import { reportFailure, type EditorContextMenu } from "./overlays";
import { newLinkAttrs, noteSchema, type LinkKind } from "./schema";
import {
  filePathFromHref,
  noteIdFromHref,
  pathDisplayName,
  toFileHref,
} from "./uris";
import { completeWebUrl, looksLikeWebUrl } from "./webUrl";
import { trimWhitespace } from "./whitespace";

export type MadeLinkKind = Exclude<LinkKind, "note">;

export const OPEN_LINK_FAILED = "打开链接失败。";
export const WEB_PROMPT = "输入网页地址";
export const FILE_PROMPT = "输入文件或文件夹路径";

/** The menu entry that makes a link of `kind`: "设为…" on a selection, "插入…" without one. */
export function linkEntryText(
  kind: MadeLinkKind,
  hasSelection: boolean,
): string {
  const verb = hasSelection ? "设为" : "插入";
  return verb + (kind === "web" ? "网页链接" : "文件链接");
}

/**
 * Opens a link by its address and kind: a note reference through `onNoteLinkOpen`, a file
 * link through the host, anything else through the system's handler for web addresses.
 */
export function openLinkAddress(
  api: EditorApi,
  href: string,
  linkKind: string | null,
): void {
  if (trimWhitespace(href) === "") return;
  try {
    if (linkKind === "note") {
      const id = noteIdFromHref(href);
      if (id !== null) api.onNoteLinkOpen(id);
      return;
    }
    const opening =
      linkKind === "file"
        ? openLocalPath(filePathFromHref(href))
        : openUrl(href);
    opening.catch((error: unknown) =>
      reportFailure(api.onError, error, OPEN_LINK_FAILED),
    );
  } catch (error) {
    reportFailure(api.onError, error, OPEN_LINK_FAILED);
  }
}

/** The editor's link element at `target`, or null. */
export function linkElement(
  view: EditorView,
  target: EventTarget | null,
): Element | null {
  const element =
    target instanceof Element
      ? target
      : ((target as Node | null)?.parentElement ?? null);
  const anchor = element?.closest("a[href]");
  return anchor && view.dom.contains(anchor) ? anchor : null;
}

/** What the address prompt starts with. */
export function linkPromptDefault(
  kind: MadeLinkKind,
  currentHref: string | null,
  clipboardText: string,
): string {
  if (currentHref !== null) {
    return kind === "web" ? currentHref : filePathFromHref(currentHref);
  }
  if (kind === "file") return clipboardText;
  return looksLikeWebUrl(clipboardText) ? completeWebUrl(clipboardText) : "";
}

async function clipboardTextOrEmpty(): Promise<string> {
  try {
    return trimWhitespace((await navigator.clipboard.readText()) ?? "");
  } catch {
    return "";
  }
}

/** Asks for an address or path, prefilled from the current link or the clipboard; "" when cancelled. */
export async function promptLinkTarget(
  kind: MadeLinkKind,
  currentHref: string | null,
): Promise<string> {
  const clipboardText = await clipboardTextOrEmpty();
  const entered = window.prompt(
    kind === "web" ? WEB_PROMPT : FILE_PROMPT,
    linkPromptDefault(kind, currentHref, clipboardText),
  );
  return entered === null ? "" : trimWhitespace(entered);
}

/** The address a link of `kind` made from `source` points at; "" when there is none. */
export function linkAddressFor(kind: MadeLinkKind, source: string): string {
  return kind === "web" ? completeWebUrl(source) : toFileHref(source);
}

/**
 * Links the text of `range` to `href`, or, without a range, puts in a new text carrying only
 * that link at the selection (the address itself, or a file's last path piece).
 */
export function setLinkCommand(
  kind: MadeLinkKind,
  href: string,
  range: DocRange | null,
): Command {
  return (state, dispatch) => {
    if (href === "") return false;
    if (!dispatch) return true;
    const mark = noteSchema.marks.link.create(newLinkAttrs(href, kind));
    const tr = state.tr;
    if (range) {
      const { from, to } = clampRange(tr.doc, range);
      tr.setSelection(
        TextSelection.between(tr.doc.resolve(from), tr.doc.resolve(to)),
      );
      tr.removeMark(from, to, noteSchema.marks.link).addMark(from, to, mark);
    } else {
      const text = kind === "web" ? href : pathDisplayName(href);
      tr.replaceSelectionWith(noteSchema.text(text, [mark]), false);
    }
    dispatch(tr.scrollIntoView());
    return true;
  };
}

/** Removes the link around `range`, widened to the whole link, keeping its text. */
export function removeLinkCommand(range: DocRange): Command {
  return (state, dispatch) => {
    const { doc } = state;
    let { from, to } = clampRange(doc, range);
    const empty = from === to;
    const startRun = linkRunAt(doc, from, empty ? "both" : "after");
    const endRun = empty ? startRun : linkRunAt(doc, to, "before");
    if (startRun) from = Math.min(from, startRun.from);
    if (endRun) to = Math.max(to, endRun.to);
    if (dispatch) {
      const tr = state.tr
        .setSelection(TextSelection.between(doc.resolve(from), doc.resolve(to)))
        .removeMark(from, to, noteSchema.marks.link);
      dispatch(tr.scrollIntoView());
    }
    return true;
  };
}

/** The menu's "设为/插入网页链接" and "设为/插入文件链接". */
export async function applyLink(
  api: EditorApi,
  kind: MadeLinkKind,
  menu: EditorContextMenu,
): Promise<void> {
  const { view, overlays } = api;
  const link = (source: string) => {
    const href = source === "" ? "" : linkAddressFor(kind, source);
    if (href === "") return;
    view.focus();
    setLinkCommand(
      kind,
      href,
      menu.hasSelection ? menu.range : null,
    )(view.state, view.dispatch);
  };
  try {
    if (menu.hasSelection) {
      link(
        trimWhitespace(
          documentRangeText(view.state.doc, menu.range.from, menu.range.to),
        ),
      );
    } else {
      await api.editLater(
        () => promptLinkTarget(kind, menu.linkKind === kind ? menu.href : null),
        link,
      );
    }
  } finally {
    overlays.closeMenu();
  }
}

/** The menu's "设为文本". */
export function removeLink(api: EditorApi, menu: EditorContextMenu): void {
  api.view.focus();
  removeLinkCommand(menu.range)(api.view.state, api.view.dispatch);
  api.overlays.closeMenu();
}

/** The menu's "打开当前链接". */
export function openCurrentLink(api: EditorApi, menu: EditorContextMenu): void {
  api.overlays.closeMenu();
  if (menu.href !== null) openLinkAddress(api, menu.href, menu.linkKind);
}

/**
 * A click on a link opens it. The engine reports the click once the button comes up where it
 * went down (not at the end of a drag, not as a double click's second press).
 */
export function linkPlugin(api: EditorApi): Plugin {
  return new Plugin({
    props: {
      handleClick(view, _pos, event) {
        const anchor = linkElement(view, event.target);
        if (!anchor) return false;
        openLinkAddress(
          api,
          anchor.getAttribute("href") ?? "",
          anchor.getAttribute("data-link-kind") ?? "web",
        );
        return true;
      },
      handleDOMEvents: {
        // Neither the web view nor the page's handling of outside links follows a note's link.
        click(view, event) {
          if (linkElement(view, event.target)) event.preventDefault();
          return false;
        },
      },
    },
  });
}
