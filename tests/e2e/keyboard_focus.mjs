// Keys only: what has the page's keyboard focus, and Tab or Shift+Tab until a control does.
import { waitFor, xdotool } from "./harness.mjs";

export const key = (...keys) => xdotool(["key", "--clearmodifiers", ...keys]);
export const type = (text) => xdotool(["type", "--delay", "40", text]);

/** What has the page's keyboard focus: a short description to compare. */
export const focused = (app) =>
  app.run(() => {
    const e = document.activeElement;
    if (!e || e === document.body) return "body";
    const card = e.closest(".note-card");
    const title = card?.querySelector("h2")?.textContent;
    if (e === card) return `card ${title}`;
    if (card) return `card ${title} ${e.getAttribute("aria-label")}`;
    return (
      e.getAttribute("aria-label") ||
      e.getAttribute("placeholder") ||
      e.textContent.trim()
    );
  });

/**
 * Presses `step` (Tab or shift+Tab) until `want` has the focus; 30 presses at most. Each press
 * waits for the focus to move before the next: a press still queued on a busy machine would
 * carry the focus past `want`.
 */
export async function tabTo(app, want, step = "Tab") {
  let at = await focused(app);
  for (let i = 0; i < 30 && at !== want; i++) {
    const before = at;
    key(step);
    at = await waitFor(
      async () => {
        const now = await focused(app);
        return now !== before ? now : null;
      },
      { timeout: 5000, what: `the focus to leave ${before}` },
    ).catch(() => focused(app));
  }
  if (at !== want) throw new Error(`${step} never reached ${want} (at ${at})`);
}

export async function expectFocus(app, want) {
  await waitFor(async () => (await focused(app)) === want, {
    what: `the focus on ${want} (at ${await focused(app).catch(() => "?")})`,
  });
}
