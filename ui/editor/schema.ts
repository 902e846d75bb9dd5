import {
  Schema,
  type DOMOutputSpec,
  type Mark,
  type Node as PMNode,
} from "prosemirror-model";
import { LOAD_FAILED_ATTRIBUTE, OWN_ALT_ATTRIBUTE } from "./pictureName";
import { linkHrefPasses } from "./uris";

export type LinkKind = "web" | "file" | "note";

export const LINK_CLASS = "editor-link";
export const IMAGE_CLASS = "editor-image";
export const WEB_LINK_TARGET = "_blank";
export const WEB_LINK_REL = "noopener noreferrer nofollow";

export interface LinkAttrs {
  href: string;
  target: string | null;
  rel: string | null;
  class: string | null;
  title: string | null;
  linkKind: string | null;
}

export interface ImageAttrs {
  src: string | null;
  alt: string | null;
  title: string | null;
  width: string | null;
  height: string | null;
  imageName: string | null;
  /** The picture could not be shown: `alt` is the screen's label, `ownAlt` the picture's. */
  loadFailed: boolean;
  ownAlt: string | null;
}

/** Only attributes that have a value are written. */
function present(
  attrs: Record<string, string | null | undefined>,
): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(attrs)) {
    if (value !== null && value !== undefined) out[name] = value;
  }
  return out;
}

/** A missing attribute leaves the mark's default in place. */
function attrOrDefault(el: HTMLElement, name: string): string | undefined {
  return el.getAttribute(name) ?? undefined;
}

export const noteSchema = new Schema({
  nodes: {
    doc: { content: "block+" },
    paragraph: {
      group: "block",
      content: "inline*",
      parseDOM: [{ tag: "p" }],
      toDOM: (): DOMOutputSpec => ["p", 0],
    },
    text: { group: "inline" },
    image: {
      group: "block",
      draggable: true,
      attrs: {
        src: { default: null },
        alt: { default: null },
        title: { default: null },
        width: { default: null },
        height: { default: null },
        imageName: { default: null },
        loadFailed: { default: false },
        ownAlt: { default: null },
      },
      parseDOM: [
        {
          tag: "img[src]",
          getAttrs: (el: HTMLElement): ImageAttrs => ({
            src: el.getAttribute("src"),
            alt: el.getAttribute("alt"),
            title: el.getAttribute("title"),
            width: el.getAttribute("width"),
            height: el.getAttribute("height"),
            imageName: el.getAttribute("data-image-name"),
            loadFailed: el.hasAttribute(LOAD_FAILED_ATTRIBUTE),
            ownAlt: el.getAttribute(OWN_ALT_ATTRIBUTE),
          }),
        },
      ],
      toDOM(node: PMNode): DOMOutputSpec {
        const a = node.attrs as ImageAttrs;
        return [
          "img",
          present({
            src: a.src,
            alt: a.alt,
            title: a.title,
            width: a.width,
            height: a.height,
            class: IMAGE_CLASS,
            "data-image-name": a.imageName,
            [LOAD_FAILED_ATTRIBUTE]: a.loadFailed ? "" : null,
            [OWN_ALT_ATTRIBUTE]: a.loadFailed ? a.ownAlt : null,
          }),
        ];
      },
    },
  },
  marks: {
    link: {
      // Text typed at a link's end stays plain.
      inclusive: false,
      attrs: {
        href: {},
        target: { default: WEB_LINK_TARGET },
        rel: { default: WEB_LINK_REL },
        class: { default: LINK_CLASS },
        title: { default: null },
        linkKind: { default: "web" },
      },
      parseDOM: [
        {
          tag: "a[href]",
          getAttrs(el: HTMLElement) {
            const href = el.getAttribute("href") ?? "";
            if (href === "" || !linkHrefPasses(href)) return false;
            return {
              href,
              target: attrOrDefault(el, "target"),
              rel: attrOrDefault(el, "rel"),
              title: el.getAttribute("title"),
              linkKind: attrOrDefault(el, "data-link-kind"),
            };
          },
        },
      ],
      toDOM(mark: Mark): DOMOutputSpec {
        const a = mark.attrs as LinkAttrs;
        return [
          "a",
          present({
            href: linkHrefPasses(a.href) ? a.href : "",
            target: a.target,
            rel: a.rel,
            class: LINK_CLASS,
            title: a.title,
            "data-link-kind": a.linkKind,
          }),
          0,
        ];
      },
    },
  },
});

/** The attributes of a link the app makes: web links open in a new context, the others carry none. */
export function newLinkAttrs(href: string, linkKind: LinkKind): LinkAttrs {
  const web = linkKind === "web";
  return {
    href,
    target: web ? WEB_LINK_TARGET : null,
    rel: web ? WEB_LINK_REL : null,
    class: LINK_CLASS,
    title: null,
    linkKind,
  };
}

export function linkMarkOf(node: PMNode | null | undefined): Mark | null {
  if (!node) return null;
  return noteSchema.marks.link.isInSet(node.marks) ?? null;
}
