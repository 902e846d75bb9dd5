// The frosted look on the real display: a window whose repainted parts look like its first
// paint after use (over a plain and a busy desktop), a surface that lets through as much of
// the desktop as its alpha says (over a dark and a light one), and the computed styles of the
// stylesheet and of the preview window in both themes, at every breakpoint.
// The display is 1280 × 800 with a 40 px panel, xcompmgr compositing.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  ROOT,
  SHOTS,
  centreOf,
  differingPixels,
  launchApp,
  makeProfile,
  pointerClick,
  screenshot,
  seedNotes,
  sleep,
  sqliteRows,
  startHelperScript,
  waitFor,
  windowGeometry,
  xdotool,
} from "./harness.mjs";
import {
  REFERENCE_SIZES,
  compareWithReference,
  referenceName,
} from "./look_reference.mjs";
import {
  LOOK_TABLE,
  OVERLAY_TABLE,
  PREVIEW_TABLE,
  breakpointRows,
  checkTable,
} from "./look_table.mjs";

const EDITOR = ".rich-editor-prosemirror";

/** A desktop window under everything else ("plain" near-black, "light" or "busy" stripes). */
const desktop = (kind) =>
  startHelperScript(
    "dark_desktop.py",
    ["1280", "800", ...(kind === "plain" ? [] : [kind])],
    (stdout) => stdout.includes("shown"),
    `the ${kind} desktop`,
  );

async function resize(app, win, width, height) {
  xdotool(["windowsize", win, String(width), String(height)]);
  await waitFor(
    () =>
      app.run(
        (w, h) => window.innerWidth === w && window.innerHeight === h,
        width,
        height,
      ),
    { what: `a ${width} × ${height} page` },
  );
}

/** Notes put in through the host, the page reloaded to list them, the first one open. */
async function seedAndOpen(app, win, notes) {
  await seedNotes(app, notes);
  await app.browser.refresh();
  await waitFor(
    () =>
      app
        .run(() => document.querySelectorAll(".note-card").length)
        .then((n) => n === notes.length),
    { what: `${notes.length} cards` },
  );
  await pointerClick(app, win, ".note-card");
  await centreOf(app, EDITOR);
}

const NOTES = [
  {
    title: "Reading list",
    content: "<p>Designing Data-Intensive Applications</p>",
  },
  { title: "", content: "<p>没有标题的笔记，用正文当标题。</p>" },
  { title: "周会纪要", content: "<p>讨论了发布计划，周五前完成测试。</p>" },
];

/** A note holding a small picture stored through the host, as a paste stores it. */
async function pictureNote(app) {
  const png = execFileSync("convert", [
    "-size",
    "120x80",
    "gradient:#7ac0ff-#f2c14e",
    "png:-",
  ]);
  const saved = await app.command("save_pasted_image", {
    bytes: [...png],
    extension: "png",
  });
  assert.ok(!("error" in saved), JSON.stringify(saved));
  const name = saved.ok;
  return {
    title: "带图片的笔记",
    content: `<p>图片：</p><img src="frostpad-image://${name}" alt="${name}" class="editor-image" data-image-name="${name}"><p>结束</p>`,
  };
}

async function setTheme(app, win, theme) {
  await pointerClick(app, win, "button[aria-label='设置']");
  await centreOf(app, ".settings-popover");
  const label = theme === "dark" ? "深色" : "浅色";
  const { x, y } = await app.run((text) => {
    const b = [...document.querySelectorAll(".settings-choice")].find(
      (c) => c.textContent === text,
    );
    const r = b.getBoundingClientRect();
    return {
      x: Math.round(r.left + r.width / 2),
      y: Math.round(r.top + r.height / 2),
    };
  }, label);
  xdotool(["mousemove", "--window", win, String(x), String(y), "click", "1"]);
  await waitFor(
    () =>
      app.run(
        (t) =>
          document.querySelector(".shell").classList.contains(`theme-${t}`),
        theme,
      ),
    { what: `the ${theme} theme` },
  );
  xdotool(["key", "Escape"]);
  await waitFor(
    () => app.run(() => !document.querySelector(".settings-popover")),
    { what: "the settings popover closed" },
  );
}

/**
 * An hour's use, compressed: hover over every title-bar button and note card, typing in the
 * editor and taking it back, switching notes, the dark theme and back, and the glows drifting
 * while the window is active.
 */
async function use(app, win) {
  const targets = await app.run(() =>
    [...document.querySelectorAll(".titlebar .window-button, .note-card")].map(
      (b) => {
        const r = b.getBoundingClientRect();
        return [
          Math.round(r.left + r.width / 2),
          Math.round(r.top + r.height / 2),
        ];
      },
    ),
  );
  for (let round = 0; round < 3; round++) {
    for (const [bx, by] of targets) {
      xdotool(["mousemove", "--window", win, String(bx), String(by)]);
      await sleep(100);
    }
  }
  const { x: ex, y: ey } = await centreOf(app, EDITOR);
  xdotool(["mousemove", "--window", win, String(ex), String(ey), "click", "1"]);
  await sleep(200);
  xdotool(["key", "End"]);
  xdotool(["type", "--delay", "60", "repaint me"]);
  for (let i = 0; i < "repaint me".length; i++) xdotool(["key", "BackSpace"]);
  await sleep(300);
  const cards = await app.run(
    () => document.querySelectorAll(".note-card").length,
  );
  for (let i = 1; i <= cards; i++) {
    await pointerClick(app, win, `.note-card:nth-child(${(i % cards) + 1})`);
    await sleep(250);
  }
  await setTheme(app, win, "dark");
  await sleep(400);
  await setTheme(app, win, "light");
  // The glows drift while the window is active and the keyboard rests.
  xdotool(["mousemove", "--window", win, "300", "20"]);
  await sleep(9000);
}

/** A picture of where two screenshots differ, into the screenshot folder, for a person. */
function saveDiff(a, b, name) {
  try {
    execFileSync("compare", ["-fuzz", "6%", a, b, path.join(SHOTS, name)], {
      stdio: "ignore",
    });
  } catch {
    // compare exits with 1 when the pictures differ; the picture is written all the same.
  }
}

/**
 * The window over a dark and then a light desktop, without repainting it: the difference of
 * the two pictures is how much of the desktop each pixel lets through (nothing where the
 * surface is opaque, all of it outside the rounded corners).
 */
async function seeThrough(win, name) {
  const dark = screenshot(`${name}-dark.png`, win);
  const stopLight = await desktop("light");
  await sleep(600); // the compositing manager draws the new desktop
  const light = screenshot(`${name}-light.png`, win);
  const stopDark = await desktop("plain");
  stopLight();
  await sleep(600);
  const through = path.join(SHOTS, `${name}-through.png`);
  execFileSync("convert", [
    light,
    dark,
    "-compose",
    "difference",
    "-composite",
    through,
  ]);
  return { through, stopDark };
}

/** A grey level (0 to 255) of a picture at (x, y). */
function greyAt(file, x, y) {
  return Number(
    execFileSync(
      "convert",
      [file, "-format", `%[fx:255*p{${x},${y}}.r]`, "info:"],
      {
        encoding: "utf8",
      },
    ),
  );
}

/**
 * Where only the surface lies between the desktop and the eye (the gap between the two
 * panels, away from the glows and the edge highlights): the share of the desktop that
 * comes through, against the share the surface's own alpha lets through. The window's
 * corner, outside its rounded outline, lets all of it through.
 */
async function surfaceShares(app, through) {
  const { alpha, points } = await app.run(() => {
    const shell = document.querySelector(".shell");
    const rgba = getComputedStyle(shell).backgroundColor.match(/[\d.]+/g);
    const left = document.querySelector(".sidebar").getBoundingClientRect();
    const right = document.querySelector(".editor").getBoundingClientRect();
    const x = Math.round((left.right + right.left) / 2);
    return {
      alpha: rgba.length > 3 ? Number(rgba[3]) : 1,
      points: [0.4, 0.5, 0.6].map((f) => [
        x,
        Math.round(right.top + f * right.height),
      ]),
    };
  });
  const whole = greyAt(through, 0, 0);
  return {
    alpha,
    points: points.map(([x, y]) => ({
      x,
      y,
      seen: greyAt(through, x, y),
      expected: (1 - alpha) * whole,
    })),
  };
}

// The window at its place and size for the repaint checks, the seeded notes open.
async function placeAndSeed(app, win) {
  xdotool(["windowmove", win, "120", "40"]);
  await resize(app, win, 900, 640);
  await seedAndOpen(app, win, NOTES);
}

// The window in the background, the pointer away, the glows at rest, and its picture no
// longer changing. WebKit's compositor with GL in software can take seconds for one frame
// (more on a busy machine), so the picture must hold still for a while, not between two
// shots only.
const STILL_SHOTS = 6;
async function leaveWindow(win) {
  xdotool(["mousemove", "5", "790", "click", "1"]);
  await sleep(1200);
  let shots = 0;
  let previous = screenshot("look-settling-0.png", win);
  let still = 0;
  await waitFor(
    async () => {
      await sleep(500);
      shots++;
      const now = screenshot(`look-settling-${shots % 2}.png`, win);
      still = differingPixels(previous, now, "3%") < 50 ? still + 1 : 0;
      previous = now;
      return still >= STILL_SHOTS;
    },
    { timeout: 60000, what: "the window's picture settled" },
  );
}

export const tests = [
  [
    "over a dark and a light desktop, the surface lets through what its alpha says, at first paint, after use and in the dark theme, opaque and translucent",
    async () => {
      // A surface that lays each repaint over its old pixels turns more opaque wherever the
      // page repainted; what the window shows of a dark and of a light desktop then differs
      // from its first paint there, though each picture alone looks fine. The translucent
      // surface is asked for here, as it would be chosen where GL renders on a device.
      for (const [surface, setting, alphas] of [
        ["opaque", "0", { light: 1, dark: 1 }],
        ["translucent", "1", { light: 0.84, dark: 0.9 }],
      ]) {
        let stopDesktop = await desktop("plain");
        const name = `look-see-through-${surface}`;
        const profile = makeProfile(name);
        const app = await launchApp(profile, {
          env: { FROSTPAD_TRANSLUCENT: setting },
        });
        // The page's load alone repaints the surface several times, so the first paint
        // is no reference for the surface's own share: its alpha is. (The panels'
        // shadows reach into the gap and take a little more.)
        const checkShares = async (when, pair, alpha) => {
          const shares = await surfaceShares(app, pair.through);
          assert.ok(
            Math.abs(shares.alpha - alpha) < 0.005,
            `${surface}, ${when}: the surface's alpha is ${shares.alpha}, not ${alpha}`,
          );
          for (const p of shares.points) {
            assert.ok(
              Math.abs(p.seen - p.expected) <= Math.max(4, 0.35 * p.expected),
              `${surface}, ${when}: the surface at (${p.x}, ${p.y}) lets ` +
                `${p.seen.toFixed(0)} of 255 through where its alpha lets ${p.expected.toFixed(0)}`,
            );
          }
        };
        try {
          const win = await app.mainWindow({ visibleOnly: true });
          await placeAndSeed(app, win);
          await leaveWindow(win);
          const first = await seeThrough(win, `${name}-first`);
          stopDesktop = first.stopDark;
          await checkShares("first paint", first, alphas.light);
          await use(app, win);
          await leaveWindow(win);
          const after = await seeThrough(win, `${name}-after`);
          stopDesktop = after.stopDark;
          // Anti-aliased text and the glows' new place change a few hundred pixels at most.
          const changed = differingPixels(first.through, after.through, "3%");
          if (changed >= 600)
            saveDiff(first.through, after.through, `${name}-diff.png`);
          assert.ok(
            changed < 600,
            `${surface}: ${changed} pixels let the desktop through differently after use`,
          );
          await checkShares("after use", after, alphas.light);
          await setTheme(app, win, "dark");
          await leaveWindow(win);
          const dark = await seeThrough(win, `${name}-dark-theme`);
          stopDesktop = dark.stopDark;
          await checkShares("dark theme", dark, alphas.dark);
        } finally {
          await app.stop();
          stopDesktop();
        }
      }
    },
  ],
  [
    "over a plain and a busy desktop, every repainted part of the window looks like its first paint",
    async () => {
      for (const kind of ["plain", "busy"]) {
        const stopDesktop = await desktop(kind);
        const profile = makeProfile(`look-repaint-${kind}`);
        const app = await launchApp(profile);
        try {
          const win = await app.mainWindow({ visibleOnly: true });
          await placeAndSeed(app, win);
          await leaveWindow(win);
          const first = screenshot(`look-repaint-${kind}-first.png`, win);
          await use(app, win);
          await leaveWindow(win);
          const after = screenshot(`look-repaint-${kind}-after.png`, win);
          // Hover rings, popovers, menus and the old theme must leave nothing behind, also
          // outside the rounded corners where the page is clear. The glows' new place and
          // anti-aliased text change a few hundred pixels at most at this fuzz. (A surface
          // that blends each repaint over its old pixels is caught by the dark and light
          // desktops above: the page's load already repaints it before any screenshot.)
          const changed = differingPixels(first, after, "6%");
          if (changed >= 600)
            saveDiff(first, after, `look-repaint-${kind}-diff.png`);
          assert.ok(
            changed < 600,
            `${kind}: ${changed} pixels changed by more than 6 %`,
          );
        } finally {
          await app.stop();
          stopDesktop();
        }
      }
    },
  ],
  [
    "the stylesheet's computed look, in both themes, at every breakpoint and in every overlay",
    async () => {
      const profile = makeProfile("look-styles");
      const app = await launchApp(profile);
      try {
        const win = await app.mainWindow({ visibleOnly: true });
        xdotool(["windowmove", win, "0", "0"]);
        await resize(app, win, 1280, 720);
        const picture = await pictureNote(app);
        await seedAndOpen(app, win, [...NOTES, picture]);
        // A save gives the pill its "good" tone.
        await pointerClick(app, win, ".title-input");
        xdotool(["type", "!"]);
        await waitFor(
          () => app.run(() => !!document.querySelector(".save-pill.good")),
          {
            timeout: 10000,
            what: "the saved pill",
          },
        );
        const run = (fn, ...args) => app.run(fn, ...args);
        const wrong = [];
        for (const theme of ["light", "dark"]) {
          await resize(app, win, 1280, 720);
          await setTheme(app, win, theme);
          await sleep(300); // transitions end
          const note = (rows) => (w) =>
            wrong.push(...w.map((x) => `${theme} ${rows}: ${x}`));
          note("1280")(
            await checkTable(
              run,
              [...LOOK_TABLE, ...breakpointRows(1280)],
              theme,
            ),
          );

          await pointerClick(app, win, "button[aria-label='设置']");
          await centreOf(app, ".settings-popover");
          await sleep(200);
          note("settings")(
            await checkTable(
              run,
              OVERLAY_TABLE.filter(([s]) => /settings/.test(s)),
              theme,
            ),
          );
          xdotool(["key", "Escape"]);
          await pointerClick(app, win, "button[aria-label='信息']");
          await centreOf(app, ".info-popover");
          await sleep(200);
          note("info")(
            await checkTable(
              run,
              OVERLAY_TABLE.filter(([s]) => /info|support/.test(s)),
              theme,
            ),
          );
          xdotool(["key", "Escape"]);
          await waitFor(
            () => app.run(() => !document.querySelector(".info-popover")),
            {
              what: "the info popover closed",
            },
          );

          await pointerClick(app, win, EDITOR, "3");
          await centreOf(app, ".editor-context-menu");
          note("menu")(
            await checkTable(
              run,
              OVERLAY_TABLE.filter(([s]) => /context-menu/.test(s)),
              theme,
            ),
          );
          xdotool(["key", "Escape"]);
          await waitFor(
            () =>
              app.run(() => !document.querySelector(".editor-context-menu")),
            {
              what: "the menu closed",
            },
          );

          // The picture's note is the first card; its picture opens the viewer.
          await pointerClick(app, win, ".note-card");
          const img = await centreOf(app, ".editor-image");
          xdotool(["mousemove", "--window", win, String(img.x), String(img.y)]);
          xdotool(["click", "--repeat", "2", "--delay", "80", "1"]);
          await centreOf(app, ".image-lightbox-panel");
          note("viewer")(
            await checkTable(
              run,
              OVERLAY_TABLE.filter(([s]) => /lightbox/.test(s)),
              theme,
            ),
          );
          xdotool(["key", "Escape"]);
          await waitFor(
            () => app.run(() => !document.querySelector(".image-lightbox")),
            {
              what: "the viewer closed",
            },
          );

          for (const width of [1120, 1040, 760, 539]) {
            await resize(app, win, width, 720);
            await sleep(200);
            note(String(width))(
              await checkTable(run, breakpointRows(width), theme),
            );
          }
        }
        assert.deepEqual(wrong, []);
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "the preview window's own look in both themes, after each payload update and theme switch",
    async () => {
      const profile = makeProfile("look-preview");
      const app = await launchApp(profile);
      try {
        const win = await app.mainWindow({ visibleOnly: true });
        xdotool(["windowmove", win, "20", "20"]);
        await resize(app, win, 800, 700);
        await seedAndOpen(app, win, [
          { title: "Alpha", content: "<p>Alpha body</p>" },
          { title: "Beta", content: "<p>Beta body</p>" },
        ]);
        const mainHandle = await app.browser.getWindowHandle();
        // The open note (Beta, the newest) gets a reference to Alpha, which opens the preview.
        const { x, y } = await centreOf(app, EDITOR);
        xdotool([
          "mousemove",
          "--window",
          win,
          String(x),
          String(y),
          "click",
          "1",
        ]);
        xdotool(["key", "ctrl+End"]);
        await app.run(() =>
          [...document.querySelectorAll(".note-card")]
            .find((c) => c.querySelector("h2")?.textContent === "Alpha")
            .querySelector(".note-card-reference")
            .click(),
        );
        const link = await waitFor(
          () =>
            app.browser
              .$(`${EDITOR} a[data-link-kind="note"]`)
              .then((l) => l.isExisting().then((e) => (e ? l : null))),
          { what: "the reference" },
        );
        await link.click();
        const inPreview = async (fn) => {
          const handle = await waitFor(
            async () =>
              (await app.browser.getWindowHandles()).find(
                (h) => h !== mainHandle,
              ),
            { what: "the preview page under WebDriver" },
          );
          await app.browser.switchToWindow(handle);
          try {
            return await fn();
          } finally {
            await app.browser.switchToWindow(mainHandle);
          }
        };
        const wrong = [];
        // Light as opened, then each theme switch rewrites the payload and the preview
        // restyles itself.
        for (const [step, theme] of ["light", "dark", "light"].entries()) {
          if (step > 0) {
            if (
              !(await app.run(
                () => !!document.querySelector(".settings-popover"),
              ))
            ) {
              await app.run(() =>
                document.querySelector("button[aria-label='设置']").click(),
              );
              await centreOf(app, ".settings-popover");
            }
            await app.run(
              (t) =>
                [...document.querySelectorAll(".settings-choice")]
                  .find((c) => c.textContent === t)
                  .click(),
              theme === "dark" ? "深色" : "浅色",
            );
          }
          await waitFor(
            () =>
              inPreview(() =>
                app.run(
                  (t) =>
                    document.querySelector("#preview-content")?.textContent ===
                      "Alpha body" &&
                    document.documentElement.classList.contains(`theme-${t}`),
                  theme,
                ),
              ),
            { what: `the preview in the ${theme} theme` },
          );
          await sleep(300);
          const got = await inPreview(() =>
            checkTable(
              (fn, ...args) => app.run(fn, ...args),
              PREVIEW_TABLE,
              theme,
            ),
          );
          wrong.push(...got.map((w) => `${theme}: ${w}`));
        }
        assert.deepEqual(wrong, []);
      } finally {
        await app.stop();
      }
    },
  ],
  [
    "reference screenshots of both themes at 540 × 720 and 1280 × 760, over a plain and a busy desktop",
    async () => {
      const profile = makeProfile("look-shots");
      const app = await launchApp(profile);
      const wrong = [];
      try {
        const win = await app.mainWindow({ visibleOnly: true });
        xdotool(["windowmove", win, "0", "0"]);
        await seedNotes(app, NOTES);
        // Fixed times, so the cards and the footer read the same in every run.
        sqliteRows(
          profile.db,
          "UPDATE notes SET created_at = '2026-03-0' || id || 'T08:30:00+00:00', updated_at = '2026-03-0' || id || 'T09:15:00+00:00'",
        );
        await app.browser.refresh();
        await waitFor(
          () =>
            app.run(() => document.querySelectorAll(".note-card").length === 3),
          { what: "the cards" },
        );
        await pointerClick(app, win, ".note-card");
        await centreOf(app, EDITOR);
        for (const kind of ["plain", "busy"]) {
          const stopDesktop = await desktop(kind);
          try {
            for (const theme of ["light", "dark"]) {
              await setTheme(app, win, theme);
              for (const [width, height] of REFERENCE_SIZES) {
                xdotool(["windowmove", win, "0", "0"]);
                await resize(app, win, width, height);
                // The pointer away from every hover, transitions over.
                xdotool(["mousemove", "1279", "799"]);
                await sleep(800);
                const name = referenceName(theme, width, height, kind);
                const result = compareWithReference(
                  screenshot(name, win),
                  name,
                );
                if (result) wrong.push(result);
              }
            }
          } finally {
            stopDesktop();
          }
        }
      } finally {
        await app.stop();
      }
      assert.deepEqual(wrong, []);
    },
  ],
];
