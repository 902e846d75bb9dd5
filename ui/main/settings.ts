// The UI settings record: theme and editor font size, kept in web storage and
// applied to the page's root element.

export type Theme = "light" | "dark";
export type FontSize = 14 | 16 | 18;

export interface UiSettings {
  theme: Theme;
  fontSize: FontSize;
}

export const SETTINGS_KEY = "frostpad.settings.v1";

export const DEFAULT_UI_SETTINGS: Readonly<UiSettings> = Object.freeze({
  theme: "light",
  fontSize: 16,
});

export const THEME_CHOICES: ReadonlyArray<{ label: string; value: Theme }> = [
  { label: "浅色", value: "light" },
  { label: "深色", value: "dark" },
];

export const FONT_SIZE_CHOICES: ReadonlyArray<{
  label: string;
  value: FontSize;
}> = [
  { label: "小", value: 14 },
  { label: "中", value: 16 },
  { label: "大", value: 18 },
];

const FONT_SIZES: readonly unknown[] = FONT_SIZE_CHOICES.map((c) => c.value);

/**
 * The settings a stored text stands for. Each field falls back on its own, so a
 * bad font size keeps a good theme; anything unreadable gives the defaults.
 */
export function parseUiSettings(text: string | null | undefined): UiSettings {
  if (!text) return { ...DEFAULT_UI_SETTINGS };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ...DEFAULT_UI_SETTINGS };
  }
  if (typeof value !== "object" || value === null) {
    return { ...DEFAULT_UI_SETTINGS };
  }
  const record = value as Record<string, unknown>;
  return {
    theme: record.theme === "dark" ? "dark" : "light",
    // Only the numbers themselves: "16" as text is not a size.
    fontSize: FONT_SIZES.includes(record.fontSize)
      ? (record.fontSize as FontSize)
      : DEFAULT_UI_SETTINGS.fontSize,
  };
}

/** Both fields, theme first, font size as a number; nothing else. */
export function serializeUiSettings(settings: UiSettings): string {
  return JSON.stringify({
    theme: settings.theme,
    fontSize: settings.fontSize,
  });
}

export function readUiSettings(storage: Storage | null): UiSettings {
  try {
    return parseUiSettings(storage?.getItem(SETTINGS_KEY));
  } catch {
    return { ...DEFAULT_UI_SETTINGS };
  }
}

/**
 * Stores the record; false when the storage refuses (the page keeps its choice in
 * memory all the same).
 */
export function writeUiSettings(
  storage: Storage | null,
  settings: UiSettings,
): boolean {
  try {
    if (!storage) return false;
    storage.setItem(SETTINGS_KEY, serializeUiSettings(settings));
    return true;
  } catch {
    return false;
  }
}

/**
 * Gives the whole document the page's theme: its colour scheme and theme class. The
 * editor's context menu and picture viewer sit outside the page's root element and take
 * their colours from here, so they follow the theme whether or not the storage kept it.
 */
export function applyDocumentTheme(
  documentElement: HTMLElement,
  theme: Theme,
): void {
  documentElement.style.setProperty("color-scheme", theme);
  setThemeClass(documentElement, theme);
}

function setThemeClass(element: HTMLElement, theme: Theme): void {
  const wanted = themeClass(theme);
  element.classList.remove(
    wanted === "theme-dark" ? "theme-light" : "theme-dark",
  );
  element.classList.add(wanted);
}

export function themeClass(theme: Theme): "theme-light" | "theme-dark" {
  return theme === "dark" ? "theme-dark" : "theme-light";
}

/** The value of `--editor-font-size`: 16 gives "16px". */
export function editorFontSizeValue(fontSize: FontSize): string {
  return `${fontSize}px`;
}

/**
 * Puts the theme class and the editor font size on an element: the page's root
 * element (class `shell`), or the editor's own box, which takes the size too.
 */
export function applyUiSettings(root: HTMLElement, settings: UiSettings): void {
  setThemeClass(root, settings.theme);
  root.style.setProperty(
    "--editor-font-size",
    editorFontSizeValue(settings.fontSize),
  );
}
