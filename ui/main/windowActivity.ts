// Marks the document while the window is in the background, while the user is typing and
// once the user has left the window alone for a while, and drives the drifting orbs only
// outside those times. A window that sits open on the desktop all day should cost nothing,
// and between keys the drift's work would delay the next key's text on screen.
export const INACTIVE_CLASS = "window-inactive";
export const TYPING_CLASS = "window-typing";
export const STILL_CLASS = "window-still";
/** How long after the last key the orbs stay at rest. */
export const TYPING_REST_MS = 1500;
/** How long the orbs drift on after the pointer or the keyboard was last used. */
export const DRIFT_AFTER_USE_MS = 20000;
/**
 * How often the drift moves on. The page moves the orbs itself, by a custom property on each
 * orb (its place between the ends of its drift, 0 to 1), rather than by a CSS animation:
 * an animation ticks the page's style sixty times a second while the orbs move about a
 * pixel a second, and every visible step repaints the orbs in the web view's software
 * renderer. A step every two seconds moves an orb 4 px at most (and grows it by 2 px at
 * its edge), too little to see in their soft, faint gradients (a grey level or two), for
 * half the CPU of a step a second.
 */
export const DRIFT_STEP_MS = 2000;
/** One way across: 14 s, then back, ease-in-out, the right orb 6 s ahead of the left. */
export const DRIFT_MS = 14000;
export const DRIFT_RIGHT_AHEAD_MS = 6000;
/**
 * Each orb's place is set on the orb alone. Set on the document element, where every element
 * inherits it, each step restyled the whole page, and the web view repainted the sidebar, its
 * cards and blurred shadows along with the right orb: the drift took 8 to 10 % of a core in
 * the default window on a 1920 × 1080 screen, and 2 % with the places on the orbs
 * (bench/look.mjs measures both).
 */
export const DRIFT = "--drift";
/** The orbs, and how far ahead of the left one each runs. */
export const ORBS: readonly [selector: string, aheadMs: number][] = [
  [".orb-left", 0],
  [".orb-right", DRIFT_RIGHT_AHEAD_MS],
];

/** CSS's ease-in-out, cubic-bezier(.42, 0, .58, 1), at x in [0, 1]. */
export function easeInOut(x: number): number {
  // Solve bx(t) = x for t by bisection (monotonic), then answer by(t).
  const bezier = (t: number, p1: number, p2: number) =>
    3 * (1 - t) * (1 - t) * t * p1 + 3 * (1 - t) * t * t * p2 + t * t * t;
  let low = 0;
  let high = 1;
  for (let i = 0; i < 30; i++) {
    const mid = (low + high) / 2;
    if (bezier(mid, 0.42, 0.58) < x) low = mid;
    else high = mid;
  }
  return bezier((low + high) / 2, 0, 1);
}

/** Where an orb is after `ms` of drift: there and back, each way eased in and out. */
export function driftAt(ms: number): number {
  const cycle = ((ms % (2 * DRIFT_MS)) + 2 * DRIFT_MS) % (2 * DRIFT_MS);
  const x = cycle < DRIFT_MS ? cycle / DRIFT_MS : 2 - cycle / DRIFT_MS;
  return easeInOut(x);
}

export function trackWindowActivity(win: Window = window): () => void {
  const root = win.document.documentElement;

  // The drift's own clock: it runs only while the orbs may move, and goes on from where it
  // stopped.
  let drifted = 0;
  let lastStep = 0;
  let drift: ReturnType<typeof setInterval> | null = null;
  const place = () => {
    let found = false;
    for (const [selector, ahead] of ORBS) {
      const orb = win.document.querySelector<HTMLElement>(selector);
      if (!orb) continue;
      orb.style.setProperty(DRIFT, driftAt(drifted + ahead).toFixed(3));
      found = true;
    }
    return found;
  };
  // The page draws the orbs after the first list has arrived: they take their place as soon
  // as they are there, not at the next step.
  let awaitOrbs: MutationObserver | null = null;
  const placeWhenShown = () => {
    if (place()) return;
    awaitOrbs = new MutationObserver(() => {
      if (place()) {
        awaitOrbs?.disconnect();
        awaitOrbs = null;
      }
    });
    awaitOrbs.observe(win.document, { childList: true, subtree: true });
  };
  const step = () => {
    const now = Date.now();
    drifted += now - lastStep;
    lastStep = now;
    place();
  };
  const syncDrift = () => {
    const moving =
      !win.document.hidden &&
      !root.classList.contains(INACTIVE_CLASS) &&
      !root.classList.contains(TYPING_CLASS) &&
      !root.classList.contains(STILL_CLASS);
    if (moving && drift === null) {
      lastStep = Date.now();
      drift = setInterval(step, DRIFT_STEP_MS);
    } else if (!moving && drift !== null) {
      clearInterval(drift);
      drift = null;
    }
  };
  const mark = (name: string, on: boolean) => {
    root.classList.toggle(name, on);
    syncDrift();
  };

  // One timer at a time however often the pointer moves: it looks at the time of the last
  // use when it fires and waits again for what is left.
  let lastUse = Date.now();
  let still: ReturnType<typeof setTimeout> | null = null;
  const checkStill = () => {
    const idle = Date.now() - lastUse;
    if (idle >= DRIFT_AFTER_USE_MS) {
      still = null;
      mark(STILL_CLASS, true);
    } else {
      still = setTimeout(checkStill, DRIFT_AFTER_USE_MS - idle);
    }
  };
  const onUse = () => {
    lastUse = Date.now();
    if (still === null) {
      still = setTimeout(checkStill, DRIFT_AFTER_USE_MS);
      mark(STILL_CLASS, false);
    }
  };

  let rest: ReturnType<typeof setTimeout> | null = null;
  const onKey = () => {
    onUse();
    if (rest === null) mark(TYPING_CLASS, true);
    else clearTimeout(rest);
    rest = setTimeout(() => {
      rest = null;
      mark(TYPING_CLASS, false);
    }, TYPING_REST_MS);
  };
  const onBlur = () => mark(INACTIVE_CLASS, true);
  const onFocus = () => {
    mark(INACTIVE_CLASS, false);
    onUse();
  };

  win.addEventListener("blur", onBlur);
  win.addEventListener("focus", onFocus);
  win.document.addEventListener("visibilitychange", syncDrift);
  win.addEventListener("pointermove", onUse, { passive: true });
  win.addEventListener("pointerdown", onUse, { passive: true });
  // Capture: the editor stops some keys before they would bubble up here.
  win.addEventListener("keydown", onKey, true);
  root.classList.toggle(INACTIVE_CLASS, !win.document.hasFocus());
  onUse();
  placeWhenShown();
  syncDrift();
  return () => {
    win.removeEventListener("blur", onBlur);
    win.removeEventListener("focus", onFocus);
    win.document.removeEventListener("visibilitychange", syncDrift);
    win.removeEventListener("pointermove", onUse);
    win.removeEventListener("pointerdown", onUse);
    win.removeEventListener("keydown", onKey, true);
    for (const timer of [rest, still]) if (timer !== null) clearTimeout(timer);
    if (drift !== null) clearInterval(drift);
    awaitOrbs?.disconnect();
    rest = still = drift = awaitOrbs = null;
    root.classList.remove(INACTIVE_CLASS, TYPING_CLASS, STILL_CLASS);
  };
}
