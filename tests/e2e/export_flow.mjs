// 导出全部笔记… as a person does it: the settings panel, the button, and the folder chooser
// answered with keys (it opens on the home folder here: the folder's name picks its row,
// Return goes into it, Return again chooses it).
import fs from "node:fs";
import path from "node:path";
import { pointerClick, sleep, waitFor, xdotool } from "./harness.mjs";

/** Exports into a new folder `name` in the profile's home; resolves with its path. */
export async function exportThroughChooser(app, win, profile, name) {
  const parent = path.join(profile.home, name);
  fs.mkdirSync(parent);
  await pointerClick(app, win, "button[aria-label='设置']");
  await waitFor(
    () =>
      app.run(() => {
        const button = [...document.querySelectorAll("button")].find(
          (b) => b.textContent === "导出全部笔记…",
        );
        button?.setAttribute("data-test", "export");
        return !!button;
      }),
    { timeout: 30000, what: "the settings panel" },
  );
  await pointerClick(app, win, "button[data-test='export']");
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
