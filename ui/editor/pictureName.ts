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
