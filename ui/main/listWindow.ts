// Which cards of a long list to render: those in or near the visible part of the
// scrolled list, with the space of the others kept as padding so the scroll height
// and position stay those of the whole list.

export interface ListWindow {
  /** First rendered index. */
  start: number;
  /** One past the last rendered index. */
  end: number;
  /** Space of the cards (and their gaps) before `start`, in px. */
  before: number;
  /** Space of the cards (and their gaps) from `end` on, in px. */
  after: number;
}

export interface ListWindowInput {
  count: number;
  /** Height of the card at an index (measured, or an estimate). */
  heightOf: (index: number) => number;
  /** The list's gap between cards. */
  gap: number;
  scrollTop: number;
  viewportHeight: number;
  /** Extra px rendered above and below the visible part. */
  overscan: number;
  /** A card that stays rendered (the one holding the focus)... */
  keepIndex?: number | null;
  /** ...while it is at most this many cards away from the others. */
  keepDistance?: number;
}

export function computeListWindow({
  count,
  heightOf,
  gap,
  scrollTop,
  viewportHeight,
  overscan,
  keepIndex = null,
  keepDistance = Infinity,
}: ListWindowInput): ListWindow {
  if (count <= 0) return { start: 0, end: 0, before: 0, after: 0 };
  const tops = new Float64Array(count + 1);
  for (let i = 0; i < count; i++) tops[i + 1] = tops[i] + heightOf(i) + gap;
  const total = tops[count] - gap;
  const from = Math.max(0, scrollTop - overscan);
  const to = scrollTop + Math.max(0, viewportHeight) + overscan;

  // The first card whose bottom reaches `from`, the first whose top passes `to`.
  let start = upperBound(tops, from, count) - 1;
  start = Math.min(Math.max(start, 0), count - 1);
  let end = Math.max(upperBound(tops, to, count), start + 1);
  end = Math.min(end, count);

  if (
    keepIndex !== null &&
    keepIndex >= Math.max(0, start - keepDistance) &&
    keepIndex < Math.min(count, end + keepDistance)
  ) {
    start = Math.min(start, keepIndex);
    end = Math.max(end, keepIndex + 1);
  }
  return {
    start,
    end,
    before: tops[start],
    after: end < count ? total - (tops[end] - gap) : 0,
  };
}

/** The number of `tops[0..count]` entries at or below `value`, at least 1. */
function upperBound(tops: Float64Array, value: number, count: number): number {
  let lo = 1;
  let hi = count + 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (tops[mid] <= value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** Where the card at `index` starts, from the top of the first card. */
export function cardOffset(
  index: number,
  heightOf: (index: number) => number,
  gap: number,
): number {
  let top = 0;
  for (let i = 0; i < index; i++) top += heightOf(i) + gap;
  return top;
}
