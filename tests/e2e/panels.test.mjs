// The settings and about popovers on the real app: the start-at-login switch
// writes and removes the XDG autostart entry, Escape and an outside press close
// the popovers, the about card shows the version and opens the web site, and a
// screenshot of each popover.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  makeProfile,
  openMainPage,
  openedUrls,
  screenshotNotBlank,
  sleep,
  waitFor,
  xdotool,
} from "./harness.mjs";

const SWITCH = ".settings-popover .settings-switch input";

const open = (profile) =>
  openMainPage(profile, { loaded: ".empty-list, .note-card" });

const exists = (app, selector) =>
  app.run((s) => document.querySelector(s) !== null, selector);

async function waitForPanel(app, selector, shown) {
  await waitFor(async () => (await exists(app, selector)) === shown, {
    what: `${selector} ${shown ? "shown" : "closed"}`,
  });
}

/** Clicks the title-bar button with this aria-label. */
async function clickButton(app, label) {
  await (await app.browser.$(`button[aria-label="${label}"]`)).click();
}

const switchState = (app) =>
  app.run((s) => {
    const input = document.querySelector(s);
    return input && { checked: input.checked, disabled: input.disabled };
  }, SWITCH);

async function waitForSwitch(app, checked) {
  let last;
  await waitFor(
    async () => {
      last = await switchState(app);
      return last?.checked === checked && last.disabled === false;
    },
    { what: `the switch ${checked ? "on" : "off"} (${JSON.stringify(last)})` },
  );
}

/**
 * A real mouse press on the page's lower left, once the page confirms that
 * spot is outside both popovers and both anchors.
 */
async function pressOutside(app, win) {
  const spot = await app.run(() => {
    const x = 24;
    const y = window.innerHeight - 40;
    const target = document.elementFromPoint(x, y);
    const kept = ".settings-popover, .info-popover, .settings-anchor";
    return target && !target.closest(kept) ? { x, y } : null;
  });
  assert.ok(spot, "a free spot outside the popovers");
  xdotool(["mousemove", "--window", win, String(spot.x), String(spot.y)]);
  xdotool(["click", "1"]);
}

export const tests = [
  [
    "the start-at-login switch creates and removes the autostart entry",
    async () => {
      const profile = makeProfile("panels-autostart");
      const entry = path.join(profile.config, "autostart", "frostpad.desktop");
      const { app, win } = await open(profile);
      try {
        await clickButton(app, "设置");
        await waitForPanel(app, ".settings-popover", true);
        await waitForSwitch(app, false);
        assert.equal(fs.existsSync(entry), false);

        // The check box is hidden under the track: the label takes the click.
        await (await app.browser.$(".settings-switch")).click();
        await waitFor(() => fs.existsSync(entry), { what: entry });
        await waitForSwitch(app, true);
        assert.match(fs.readFileSync(entry, "utf8"), /\[Desktop Entry\]/);
        await sleep(300); // the thumb's slide
        screenshotNotBlank("panels-settings.png", win);

        // A new page load reads the state back from the host.
        await app.browser.refresh();
        await waitFor(() => exists(app, ".titlebar"), { what: "the reload" });
        await clickButton(app, "设置");
        await waitForSwitch(app, true);

        await (await app.browser.$(".settings-switch")).click();
        await waitFor(() => !fs.existsSync(entry), {
          what: `${entry} removed`,
        });
        await waitForSwitch(app, false);
        assert.equal(
          await exists(app, ".settings-popover .settings-error"),
          false,
        );
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "popovers close on Escape and on an outside press, not on a press inside",
    async () => {
      const profile = makeProfile("panels-close");
      const { app, win } = await open(profile);
      try {
        await clickButton(app, "设置");
        await waitForPanel(app, ".settings-popover", true);
        xdotool(["key", "Escape"]);
        await waitForPanel(app, ".settings-popover", false);

        await clickButton(app, "设置");
        await waitForPanel(app, ".settings-popover", true);
        await (
          await app.browser.$(".settings-popover .settings-heading")
        ).click();
        await sleep(200);
        assert.equal(await exists(app, ".settings-popover"), true);
        await pressOutside(app, win);
        await waitForPanel(app, ".settings-popover", false);

        await clickButton(app, "信息");
        await waitForPanel(app, ".info-popover", true);
        await pressOutside(app, win);
        await waitForPanel(app, ".info-popover", false);

        await clickButton(app, "信息");
        await waitForPanel(app, ".info-popover", true);
        xdotool(["key", "Escape"]);
        await waitForPanel(app, ".info-popover", false);
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "the about popover shows the version and picture and opens the web site",
    async () => {
      const profile = makeProfile("panels-about");
      const { app, win } = await open(profile);
      try {
        await clickButton(app, "信息");
        await waitForPanel(app, ".info-popover", true);
        const shown = await waitFor(
          () =>
            app.run(() => {
              const image = document.querySelector(".support-qr-image");
              if (!image?.complete || image.naturalWidth === 0) return null;
              return {
                values: [...document.querySelectorAll(".support-value")].map(
                  (v) => v.textContent,
                ),
                size: [image.naturalWidth, image.naturalHeight],
              };
            }),
          { what: "the donation picture loaded" },
        );
        assert.deepEqual(shown, {
          values: ["v1.0", "https://frostpad.app"],
          size: [597, 597],
        });
        await sleep(200);
        screenshotNotBlank("panels-about.png", win);

        await (await app.browser.$(".support-link-button")).click();
        await waitFor(() => openedUrls(profile).length > 0, {
          what: "the web site handed to the system",
        });
        assert.deepEqual(openedUrls(profile), ["https://frostpad.app"]);
        assert.equal(await exists(app, ".info-popover .settings-error"), false);
      } finally {
        await app.stop();
      }
    },
  ],
];
