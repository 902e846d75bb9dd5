import { pictureNameFromSrc } from "./uris";
import { trimWhitespace } from "./whitespace";

function imageNameAttributes(img: Element): Attr[] {
  // Older markup wrote imageName; HTML parsing lower-cases it, setAttributeNS may not.
  return Array.from(img.attributes).filter(
    (attr) => attr.name.toLowerCase() === "imagename",
  );
}

/** The picture name a stored `img` refers to, or null for a foreign picture. */
export function pictureNameOf(img: Element): string | null {
  const candidates = [
    img.getAttribute("data-image-name"),
    ...imageNameAttributes(img).map((attr) => attr.value),
    pictureNameFromSrc(img.getAttribute("src")),
  ];
  for (const candidate of candidates) {
    if (candidate === null) continue;
    const name = trimWhitespace(candidate);
    if (name !== "") return name;
  }
  return null;
}

export function setPictureName(img: Element, name: string): void {
  img.setAttribute("data-image-name", name);
  for (const attr of imageNameAttributes(img)) img.removeAttributeNode(attr);
}

/** Set on a picture that could not be shown; its `alt` then is a label for the screen only. */
export const LOAD_FAILED_ATTRIBUTE = "data-load-failed";
/** The picture's own `alt` while the label stands in for it; absent when it had none. */
export const OWN_ALT_ATTRIBUTE = "data-own-alt";
/** Follows the picture name in the `alt` of a picture that could not be shown. */
export const PICTURE_LOAD_FAILED_SUFFIX = "（加载失败）";

/** Labels a picture that could not be shown, keeping its own `alt` aside. */
export function markPictureLoadFailed(img: Element, name: string): void {
  if (img.hasAttribute(LOAD_FAILED_ATTRIBUTE)) return;
  const own = img.getAttribute("alt");
  if (own !== null) img.setAttribute(OWN_ALT_ATTRIBUTE, own);
  img.setAttribute(LOAD_FAILED_ATTRIBUTE, "");
  img.setAttribute("alt", name + PICTURE_LOAD_FAILED_SUFFIX);
}

/** Takes the screen-only label off a picture: its own `alt` (or none) comes back. */
export function clearPictureLoadFailed(img: Element): void {
  if (!img.hasAttribute(LOAD_FAILED_ATTRIBUTE)) return;
  const own = img.getAttribute(OWN_ALT_ATTRIBUTE);
  if (own === null) img.removeAttribute("alt");
  else img.setAttribute("alt", own);
  img.removeAttribute(LOAD_FAILED_ATTRIBUTE);
  img.removeAttribute(OWN_ALT_ATTRIBUTE);
}
