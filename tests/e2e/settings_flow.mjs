// The settings panel as a person uses it: its buttons clicked, and 导出全部笔记… with the
// folder chooser answered with keys (it opens on the home folder here: the folder's name picks its row,
// Return goes into it, Return again chooses it).
import fs from "node:fs";
import path from "node:path";
import { pointerClick, sleep, waitFor, xdotool } from "./harness.mjs";

/**
 * The settings panel opened with a real click (when it is not open), and the button
 * `label` in it (its text or its accessible name) ready: its selector, for a real click.
 */
export async function settingsButton(app, win, label) {
  const open = () =>
    app.run(() => document.querySelector(".settings-popover") !== null);
  if (!(await open())) {
    await pointerClick(app, win, "button[aria-label='设置']");
  }
  await waitFor(
    () =>
      app.run((wanted) => {
        const buttons = document.querySelectorAll(".settings-popover button");
        for (const b of buttons) b.removeAttribute("data-test");
        const button = [...buttons].find(
          (b) =>
            b.textContent === wanted || b.getAttribute("aria-label") === wanted,
        );
        button?.setAttribute("data-test", "wanted");
        return !!button && !button.disabled;
      }, label),
    { timeout: 30000, what: `${label} in the settings panel` },
  );
  return "button[data-test='wanted']";
}

/** Exports into a new folder `name` in the profile's home; resolves with its path. */
export async function exportThroughChooser(app, win, profile, name) {
  const parent = path.join(profile.home, name);
  fs.mkdirSync(parent);
  await pointerClick(app, win, await settingsButton(app, win, "导出全部笔记…"));
  const chooser = await waitFor(
    () => app.visibleWindows().find((id) => id !== win),
    { what: "the folder chooser" },
  );
  xdotool(["windowactivate", "--sync", chooser]);
  await sleep(500);
  xdotool(["type", "--delay", "60", name]);
  await sleep(500);
  xdotool(["key", "Return"]);
  await sleep(800);
  xdotool(["key", "Return"]);
  await waitFor(() => !app.visibleWindows().includes(chooser), {
    what: "the folder chooser to close",
  });
  return parent;
}

/** The export's status line in the settings panel. */
export const exportStatus = (app) =>
  app.run(
    () =>
      document.querySelector(".settings-popover [data-status='export']")
        ?.textContent ?? "",
  );

/** The backups' status line in the settings panel. */
export const backupStatus = (app) =>
  app.run(
    () =>
      document.querySelector(".settings-popover [data-status='backup']")
        ?.textContent ?? "",
  );
