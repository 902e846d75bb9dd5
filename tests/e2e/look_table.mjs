// The computed styles that make Frostpad's look, as tables: which element, which property,
// the value in the light theme and (when it differs) in the dark theme. Values are written
// as the stylesheet writes them (8-digit hex colours, rgba(), px); `canon` brings them and
// the browser's computed text to one form. Read through WebDriver by `readStyles`.

/**
 * How a value is compared:
 * - plain: colours to one form, spaces collapsed, then equal;
 * - shadow: each comma-separated layer as a set of its non-zero parts (the browser puts the
 *   colour first and writes the spread out);
 * - colours: only the colours, in order (gradients, whose other parts the browser rewrites).
 */
const HEX = /#([0-9a-f]{3,8})\b/gi;
const RGB =
  /rgba?\(\s*([\d.]+)[,\s]+([\d.]+)[,\s]+([\d.]+)(?:[,\s/]+([\d.]+%?))?\s*\)/gi;

function rgba(r, g, b, a) {
  const alpha = Math.round(Number(a) * 100) / 100;
  return `rgba(${Number(r)},${Number(g)},${Number(b)},${alpha})`;
}

function hexToRgba(hex) {
  let h = hex;
  if (h.length <= 4) h = [...h].map((c) => c + c).join("");
  const n = (i) => parseInt(h.slice(i, i + 2), 16);
  return rgba(n(0), n(2), n(4), h.length === 8 ? n(6) / 255 : 1);
}

function coloursToOneForm(value) {
  return String(value)
    .replace(HEX, (_, hex) => hexToRgba(hex))
    .replace(RGB, (_, r, g, b, a = "1") =>
      rgba(r, g, b, a.endsWith("%") ? Number(a.slice(0, -1)) / 100 : a),
    )
    .replace(/\btransparent\b/g, "rgba(0,0,0,0)")
    .replace(/\bwhite\b/g, "rgba(255,255,255,1)");
}

/** Splits at commas outside parentheses. */
function topLevel(value, separator) {
  const parts = [];
  let depth = 0;
  let current = "";
  for (const c of value) {
    if (c === "(") depth++;
    if (c === ")") depth--;
    if (depth === 0 && separator.test(c)) {
      parts.push(current);
      current = "";
    } else current += c;
  }
  parts.push(current);
  return parts.map((p) => p.trim()).filter(Boolean);
}

export function canon(value, mode = "plain") {
  const text = coloursToOneForm(value).replace(/\s+/g, " ").trim();
  if (mode === "colours") return (text.match(/rgba\([^)]*\)/g) ?? []).join(" ");
  if (mode === "shadow") {
    if (text === "none") return text;
    return topLevel(text, /,/)
      .map((layer) =>
        topLevel(layer, /\s/)
          .map((t) => t.replace(/^(-?)0?\.(\d)/, "$10.$2"))
          .filter((t) => !/^-?0(px)?$/.test(t))
          .sort()
          .join(" "),
      )
      .join(" | ");
  }
  return text;
}

// [selector (may end in ::before / ::after), property, light, dark = light, mode]
// Every row holds at every width unless a breakpoint row below overrides it.
export const LOOK_TABLE = [
  // The window surface and its two light layers. The surface is opaque: the main window is
  // painted through the web view's software backing store, which lays every repaint over
  // the old pixels, and its compositing path costs a core (ui/styles/shell.css).
  [".shell", "background-color", "#ececee", "#1c1c1e"],
  [".shell", "border-top-color", "rgba(255,255,255,.58)", "#ffffff29"],
  [".shell", "border-top-width", "1px"],
  [".shell", "border-top-left-radius", "28px"],
  [".shell", "color", "#2e3137", "#eceef1"],
  [".shell", "isolation", "isolate"],
  [".shell", "overflow", "hidden"],
  [
    ".shell",
    "box-shadow",
    "inset 0 1px 0 #ffffffe6, inset 1px 0 0 #ffffff7a, inset -1px 0 0 #ffffff3d, inset 0 -1px 0 #68686c1f",
    "inset 0 1px 0 #ffffff38, inset 1px 0 0 #ffffff1a, inset -1px 0 0 #ffffff0f, inset 0 -1px 0 #0003",
    "shadow",
  ],
  [".shell::before", "opacity", "0.86"],
  [".shell::before", "mix-blend-mode", "screen"],
  [".shell::before", "top", "1px"],
  [".shell::before", "border-top-left-radius", "27px"],
  [".shell::before", "pointer-events", "none"],
  [
    ".shell::before",
    "background-image",
    "rgba(255,255,255,.68) transparent rgba(255,255,255,.2) transparent",
    "rgba(255,255,255,.08) transparent rgba(255,255,255,.04) transparent rgba(255,255,255,.06) transparent #ffffff08 #ffffff03",
    "colours",
  ],
  [".shell::after", "border-top-color", "rgba(255,255,255,.32)", "#ffffff1a"],
  [
    ".shell::after",
    "background-image",
    "rgba(255,255,255,.18) transparent rgba(255,255,255,.14) transparent transparent rgba(255,255,255,.08)",
    "rgba(255,255,255,.05) transparent",
    "colours",
  ],
  // The orbs.
  [".orb-left", "width", "220px"],
  [".orb-left", "top", "38px"],
  [".orb-left", "left", "-58px"],
  [".orb-right", "width", "240px"],
  [".orb-right", "bottom", "-68px"],
  [".background-orb", "opacity", "0.52"],
  [".background-orb", "mix-blend-mode", "soft-light"],
  // No blur filter: the gradients are soft already, and re-blurring them at every step of
  // the drift cost a third of its CPU (ui/styles/shell.css).
  [".background-orb", "filter", "none"],
  [".background-orb", "pointer-events", "none"],
  [
    ".orb-left",
    "background-image",
    "rgba(255,255,255,.68) rgba(255,255,255,.06) transparent",
    "rgba(255,255,255,.12) rgba(255,255,255,.01) transparent",
    "colours",
  ],
  // Title bar and its buttons.
  [".titlebar", "min-height", "48px"],
  [".titlebar", "column-gap", "12px"],
  [".titlebar", "padding-top", "8px"],
  [".titlebar", "padding-left", "14px"],
  [".window-button", "width", "32px"],
  [".window-button", "height", "32px"],
  [".window-button", "border-top-left-radius", "11px"],
  [
    ".window-button",
    "background-color",
    "rgba(255,255,255,.74)",
    "rgba(255,255,255,.08)",
  ],
  [
    ".window-button",
    "border-top-color",
    "rgba(26,28,31,.08)",
    "rgba(255,255,255,.08)",
  ],
  [
    ".window-button",
    "box-shadow",
    "inset 0 1px 0 #fff3, 0 8px 18px rgba(15,18,24,.06)",
    "inset 0 1px 0 #fff3, 0 10px 24px rgba(0,0,0,.18)",
    "shadow",
  ],
  [".hotkey-hint", "padding-left", "11px"],
  [
    ".hotkey-hint",
    "background-color",
    "rgba(255,255,255,.74)",
    "rgba(255,255,255,.08)",
  ],
  [".brand-mark", "width", "36px"],
  [".brand-mark", "border-top-left-radius", "13px"],
  [".brand-copy strong", "font-size", "15px"],
  // Panels.
  [
    ".panel.editor",
    "border-top-color",
    "rgba(255,255,255,.48)",
    "rgba(255,255,255,.14)",
  ],
  [".panel.editor", "border-top-left-radius", "24px"],
  [
    ".panel.editor",
    "background-image",
    "rgba(248,248,249,.8) rgba(248,248,249,.8) rgba(255,255,255,.3) rgba(255,255,255,.3)",
    "rgba(43,43,46,.84) rgba(43,43,46,.84) rgba(18,18,20,.32) rgba(18,18,20,.32)",
    "colours",
  ],
  [
    ".panel.editor",
    "box-shadow",
    "inset 0 1px 0 #ffffff9e, inset 1px 0 0 #ffffff3d, inset 0 -1px 0 #68686c14, 0 18px 42px rgba(40,40,42,.1)",
    "inset 0 1px 0 #ffffff9e, inset 1px 0 0 #ffffff3d, inset 0 -1px 0 #68686c14, 0 18px 36px rgba(0,0,0,.24)",
    "shadow",
  ],
  // Cards: the open note's card is active, the others plain.
  [".note-card:not(.active)", "border-top-color", "rgba(255,255,255,.24)"],
  [".note-card:not(.active)", "border-top-left-radius", "18px"],
  [
    ".note-card:not(.active)",
    "background-image",
    "rgba(247,247,248,.76) rgba(247,247,248,.76) rgba(255,255,255,.28) rgba(255,255,255,.28)",
    "rgba(50,50,53,.78) rgba(50,50,53,.78) rgba(18,18,20,.3) rgba(18,18,20,.3)",
    "colours",
  ],
  [".note-card.active", "border-top-color", "#48484c4d", "#bebec252"],
  [
    ".note-card.active",
    "background-image",
    "#fffffffa #f2f2f3eb #fffc #fffc",
    "#48484cf0 #262629e6 #19191b9e #19191b9e",
    "colours",
  ],
  [
    ".note-card.active",
    "box-shadow",
    "0 18px 34px #1c1c1e24, 0 0 0 1px #5c5c601f, inset 0 1px 0 #ffffffb8",
    "0 18px 34px #05050647, 0 0 0 1px #aaaaae29, inset 0 1px 0 #ffffff14",
    "shadow",
  ],
  [".note-card-delete", "width", "26px"],
  [".note-card-delete", "background-color", "#ffffff57", "#ffffff14"],
  // Text fields.
  [".search-field input", "border-top-left-radius", "15px"],
  [
    ".search-field input",
    "background-color",
    "rgba(255,255,255,.68)",
    "rgba(255,255,255,.12)",
  ],
  [
    ".search-field input",
    "border-top-color",
    "rgba(255,255,255,.5)",
    "rgba(255,255,255,.14)",
  ],
  [
    ".search-field input",
    "box-shadow",
    "inset 0 1px 0 rgba(255,255,255,.74)",
    "inset 0 1px 0 rgba(255,255,255,.1)",
    "shadow",
  ],
  [".title-input", "border-top-left-radius", "16px"],
  [".title-input", "font-weight", "700"],
  [".title-input", "margin-bottom", "8px"],
  [".rich-editor", "border-top-left-radius", "20px"],
  [
    ".rich-editor",
    "background-color",
    "rgba(255,255,255,.68)",
    "rgba(255,255,255,.12)",
  ],
  [".rich-editor-prosemirror", "line-height", "28.48px"],
  // Buttons and pills.
  [".new-note-button", "min-height", "38px"],
  [".new-note-button", "min-width", "68px"],
  [".new-note-button", "border-top-left-radius", "15px"],
  [
    ".new-note-button",
    "background-image",
    "#68b1f7f5 #4284e9fa",
    "#68b1f7f5 #4284e9fa",
    "colours",
  ],
  [".compact-button", "min-height", "36px"],
  [".save-pill", "width", "92px"],
  [".save-pill", "min-height", "34px"],
  [".save-pill", "border-top-left-radius", "14px"],
  [".save-pill", "font-weight", "600"],
  [".save-pill.good", "color", "#0f6c53", "#a7efd4"],
  [
    ".save-pill.good",
    "background-color",
    "rgba(219,246,237,.82)",
    "rgba(29,84,62,.62)",
  ],
  [".character-count", "width", "66px"],
  [".note-sequence-badge", "background-color", "#ffffff57"],
  [".note-sequence-badge", "border-top-left-radius", "999px"],
  [".editor-note-badge.footer", "min-height", "34px"],
  [".sort-toggle-button", "border-top-left-radius", "10px"],
  [".sort-toggle-button", "min-height", "28px"],
];

// The popovers, the editor's menu and the picture viewer, each read while it is open.
export const OVERLAY_TABLE = [
  [".settings-popover", "width", "292px"],
  [".settings-popover", "z-index", "30"],
  [".settings-popover", "padding-top", "16px"],
  [".settings-popover", "border-top-left-radius", "20px"],
  [".settings-popover", "background-color", "#fafafbf7", "#222429f5"],
  [
    ".settings-popover",
    "border-top-color",
    "rgba(255,255,255,.48)",
    "rgba(255,255,255,.14)",
  ],
  [
    ".settings-popover",
    "box-shadow",
    "inset 0 1px 0 #ffffffb8, 0 24px 40px rgba(15,18,24,.16)",
    "inset 0 1px 0 #ffffffb8, 0 26px 48px rgba(0,0,0,.36)",
    "shadow",
  ],
  [".settings-choice", "min-height", "34px"],
  [".settings-choice", "border-top-left-radius", "12px"],
  [
    ".settings-choice.active",
    "background-color",
    "rgba(46,49,55,.05)",
    "rgba(255,255,255,.08)",
  ],
  [".settings-choice.active", "border-top-color", "#2e313724"],
  [".settings-switch-track", "width", "46px"],
  [".settings-switch-track", "height", "28px"],
  [".settings-switch-thumb", "background-color", "#fffffff0", "#e4e4e5"],
  [".info-popover", "width", "340px"],
  [".info-popover", "background-color", "#fafafbf7", "#222429f5"],
  [".support-qr-image", "width", "160px"],
  [".support-qr-image", "background-color", "white"],
  [".editor-context-menu", "min-width", "168px"],
  [".editor-context-menu", "z-index", "40"],
  [".editor-context-menu", "padding-top", "8px"],
  [".editor-context-menu", "border-top-left-radius", "14px"],
  [".editor-context-menu", "background-color", "#fafafbfa", "#222429fa"],
  [".editor-context-menu button", "min-height", "34px"],
  [".editor-context-menu button", "border-top-left-radius", "10px"],
  [".editor-context-menu button", "color", "#2e3137", "#eceef1"],
  [".image-lightbox", "z-index", "45"],
  [".image-lightbox", "padding-top", "24px"],
  [".image-lightbox", "background-color", "#0a0c1057"],
  [".image-lightbox-panel", "border-top-left-radius", "22px"],
  [".image-lightbox-panel", "padding-top", "16px"],
  [
    ".image-lightbox-panel",
    "border-top-color",
    "rgba(255,255,255,.48)",
    "rgba(255,255,255,.14)",
  ],
  [".image-lightbox-body", "border-top-left-radius", "18px"],
  [".image-lightbox-body", "background-color", "#ffffff29", "#ffffff0a"],
];

// What changes at each breakpoint: [width, selector, property, value]. 1280 is above all of
// them and shows the rows above as they are.
export const BREAKPOINT_TABLE = [
  [1280, ".hotkey-hint", "display", "block"],
  [1280, ".panel.sidebar", "display", "flex"],
  [1280, ".workspace", "column-gap", "14px"],
  [1280, ".search-field input", "height", "44px"],
  [1280, ".title-input", "font-size", "22px"],
  [1120, ".titlebar", "column-gap", "10px"],
  [1120, ".titlebar", "padding-top", "7px"],
  [1120, ".titlebar", "padding-left", "12px"],
  [1120, ".brand-copy strong", "font-size", "14px"],
  [1120, ".hotkey-hint", "display", "block"],
  [1120, ".workspace", "column-gap", "14px"],
  [1120, ".title-input", "font-size", "20.16px"],
  [1040, ".hotkey-hint", "display", "none"],
  [1040, ".window-button", "display", "inline-flex"],
  [1040, ".panel.sidebar", "display", "flex"],
  [1040, ".workspace", "column-gap", "13.52px"],
  [1040, ".search-field input", "height", "43.671875px"],
  [760, ".panel.sidebar", "display", "none"],
  [760, ".panel.editor", "display", "flex"],
  [760, ".workspace", "padding-left", "12px"],
  [760, ".title-input", "font-size", "20px"],
  [760, ".save-pill", "width", "92px"],
  [539, ".panel.sidebar", "display", "none"],
  [539, ".titlebar", "min-height", "46px"],
  [539, ".brand-copy span", "display", "none"],
  [539, ".workspace", "row-gap", "12px"],
  [539, ".workspace", "padding-left", "12px"],
  [539, ".title-input", "margin-bottom", "7px"],
  [539, ".title-input", "padding-top", "10px"],
  [539, ".rich-editor-prosemirror", "padding-top", "12px"],
  [539, ".save-pill", "width", "84px"],
  [539, ".character-count", "width", "62px"],
  [539, ".editor-note-badge.footer", "min-height", "30px"],
  [539, ".compact-button", "min-height", "32px"],
];

// The preview window's page, after a payload is rendered.
export const PREVIEW_TABLE = [
  ["body", "color", "#2e3137", "#eceef1"],
  [".preview-shell", "border-top-left-radius", "22px"],
  [".preview-shell", "border-top-color", "rgba(255,255,255,.48)"],
  [".preview-panel", "border-top-left-radius", "21px"],
  [".preview-panel", "row-gap", "10px"],
  [".preview-panel", "padding-top", "14px"],
  [
    ".preview-panel",
    "border-top-color",
    "rgba(255,255,255,.42)",
    "rgba(255,255,255,.14)",
  ],
  [
    ".preview-panel",
    "background-image",
    "rgba(255,255,255,.58) rgba(246,249,253,.34)",
    "rgba(52,57,68,.66) rgba(20,23,29,.5)",
    "colours",
  ],
  [".preview-badge", "min-height", "21px"],
  [".preview-badge", "font-size", "11px"],
  [".preview-badge", "border-top-left-radius", "999px"],
  [".preview-badge", "color", "rgba(46,49,55,.72)", "rgba(236,238,241,.72)"],
  [
    ".preview-badge",
    "background-color",
    "rgba(255,255,255,.34)",
    "rgba(255,255,255,.08)",
  ],
  [".preview-title", "font-size", "14px"],
  [".preview-title", "font-weight", "700"],
  [".preview-subtitle", "color", "rgba(46,49,55,.68)", "rgba(236,238,241,.7)"],
  [".preview-meta", "font-size", "11px"],
  [".preview-button", "min-height", "34px"],
  [".preview-button", "border-top-left-radius", "12px"],
  [
    ".preview-button",
    "background-color",
    "rgba(255,255,255,.72)",
    "rgba(255,255,255,.08)",
  ],
  [".preview-body", "border-top-left-radius", "16px"],
  [".preview-body", "padding-top", "12px"],
  [
    ".preview-body",
    "border-top-color",
    "rgba(26,28,31,.08)",
    "rgba(255,255,255,.08)",
  ],
  ["#preview-content", "white-space", "pre-wrap"],
];

/**
 * Reads every row's property in the page (one script call) and answers the rows that do not
 * hold: "selector property: expected …, got …".
 */
export async function checkTable(run, rows, theme) {
  const wanted = rows.map(
    ([selector, property, light, dark = light, mode]) => ({
      selector,
      property,
      expected: theme === "dark" ? dark : light,
      mode,
    }),
  );
  const got = await run(
    (items) =>
      items.map(({ selector, property }) => {
        const pseudo = /::(before|after)$/.exec(selector);
        const element = document.querySelector(
          pseudo ? selector.slice(0, pseudo.index) : selector,
        );
        if (!element) return null;
        return getComputedStyle(
          element,
          pseudo ? pseudo[0] : null,
        ).getPropertyValue(property);
      }),
    wanted.map(({ selector, property }) => ({ selector, property })),
  );
  const wrong = [];
  wanted.forEach(({ selector, property, expected, mode }, i) => {
    if (got[i] === null) {
      wrong.push(`${selector}: no such element`);
    } else if (canon(got[i], mode) !== canon(expected, mode)) {
      wrong.push(
        `${selector} ${property}: expected ${canon(expected, mode)}, got ${canon(got[i], mode)}`,
      );
    }
  });
  return wrong;
}

export const breakpointRows = (width) =>
  BREAKPOINT_TABLE.filter(([w]) => w === width).map(([, s, p, v]) => [s, p, v]);
