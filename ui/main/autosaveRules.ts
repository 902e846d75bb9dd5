// When the editing session sends its next save, and what the user is told when one
// fails. Pure rules: the session keeps the clock readings and the timer.

/** A save follows this long after the last change. */
export const AUTOSAVE_DELAY_MS = 2000;
/**
 * ...and never later than this after the first change it would carry: steady
 * typing with short pauses must not postpone it for ever, or a crash takes it all.
 */
export const AUTOSAVE_CEILING_MS = 5000;

/** The pause before the first retry of a failed save; it doubles with each failure. */
export const RETRY_FIRST_MS = 1000;
export const RETRY_LONGEST_MS = 30_000;

export interface AutosaveClock {
  now: number;
  /** When the working copy last changed. */
  lastChangeAt: number;
  /** When the oldest change not yet in a landed or running save was made. */
  firstUnsavedAt: number;
  /** Failed saves in a row since the last one that landed. */
  failures: number;
  /** When the last failure was answered (meaningful only with failures > 0). */
  failedAt: number;
  /** Whether the working copy changed after the last failure. */
  changedSinceFailure: boolean;
}

/** The pause after the `failures`-th failure in a row: 1 s, 2 s, 4 s … 30 s at most. */
export function retryDelay(failures: number): number {
  if (failures <= 0) return 0;
  // 2 ** 5 s is past the ceiling already; stop doubling before the number grows.
  const doubled = RETRY_FIRST_MS * 2 ** Math.min(failures - 1, 5);
  return Math.min(doubled, RETRY_LONGEST_MS);
}

/**
 * Milliseconds from `now` until the next save of a dirty working copy. Without a
 * failure: 2 s after the last change, but at most 5 s after the first unsaved one.
 * After a failure: at once when the user has typed since (the store may be back,
 * and the newest text should be the one that lands), else when the growing pause
 * is over.
 */
export function nextSaveDelay(clock: AutosaveClock): number {
  const due =
    clock.failures > 0
      ? clock.changedSinceFailure
        ? clock.now
        : clock.failedAt + retryDelay(clock.failures)
      : Math.min(
          clock.lastChangeAt + AUTOSAVE_DELAY_MS,
          clock.firstUnsavedAt + AUTOSAVE_CEILING_MS,
        );
  return Math.max(0, due - clock.now);
}

/** Why a save did not land, as the host names it (the failure's `kind`). */
export type SaveFailureKind = "full" | "busy" | "unreachable";

export const TEXT_SAVE_FAILED = "自动保存失败。";

const FAILURE_TEXTS: Record<SaveFailureKind, string> = {
  full: "自动保存失败：磁盘已满，腾出空间后会自动保存。",
  busy: "自动保存失败：笔记文件正被其他程序使用，稍后会自动重试。",
  unreachable: "自动保存失败：笔记文件已不存在或无法写入。",
};

function isSaveFailureKind(kind: unknown): kind is SaveFailureKind {
  return typeof kind === "string" && Object.hasOwn(FAILURE_TEXTS, kind);
}

/**
 * The banner's text for a failed save: why, in the user's words, when the host said.
 * A notes file that another took the place of is told in the host's own words, which
 * name the copy the notes went to.
 */
export function saveFailureText(kind: unknown, hostMessage = ""): string {
  if (kind === "replaced" && hostMessage !== "") return hostMessage;
  return isSaveFailureKind(kind) ? FAILURE_TEXTS[kind] : TEXT_SAVE_FAILED;
}
