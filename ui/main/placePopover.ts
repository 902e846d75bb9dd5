// Where a title-bar popover goes: under its anchor, right edges aligned, kept
// inside the page with a margin.

export const SETTINGS_POPOVER_WIDTH = 292;
export const ABOUT_POPOVER_WIDTH = 340;
const MARGIN = 12;
const GAP = 10;

/** The parts of a bounding rectangle the placement reads. */
export interface RectLike {
  top: number;
  left: number;
  right: number;
  bottom: number;
  width: number;
}

export interface PopoverPosition {
  top: number;
  left: number;
}

/**
 * Top and left of a panel of the given width, relative to the page's root
 * element `shell`. A page narrower than the panel and both margins gets the
 * panel at the left margin.
 */
export function placePopover(
  shell: RectLike,
  anchor: RectLike,
  width: number,
): PopoverPosition {
  const top = anchor.bottom - shell.top + GAP;
  const wanted = anchor.right - shell.left - width;
  const maxLeft = Math.max(MARGIN, shell.width - width - MARGIN);
  const left = Math.min(Math.max(wanted, MARGIN), maxLeft);
  // Math.round takes halves upward, as the position needs.
  return { top: Math.round(top), left: Math.round(left) };
}
