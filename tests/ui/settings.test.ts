import { describe, expect, it, vi } from "vitest";
import {
  applyUiSettings,
  parseUiSettings,
  readUiSettings,
  SETTINGS_KEY,
  serializeUiSettings,
  writeUiSettings,
  type UiSettings,
} from "../../ui/main/settings";

const DEFAULTS: UiSettings = { theme: "light", fontSize: 16 };

function memoryStorage(initial: Record<string, string> = {}): Storage {
  const data = new Map(Object.entries(initial));
  return {
    get length() {
      return data.size;
    },
    clear: () => data.clear(),
    getItem: (key) => data.get(key) ?? null,
    key: (index) => [...data.keys()][index] ?? null,
    removeItem: (key) => void data.delete(key),
    setItem: (key, value) => void data.set(key, String(value)),
  };
}

describe("parseUiSettings", () => {
  it.each<[string, string | null, UiSettings]>([
    ["missing", null, DEFAULTS],
    ["empty", "", DEFAULTS],
    ["not JSON", "{theme: dark", DEFAULTS],
    ["JSON null", "null", DEFAULTS],
    ["a number", "16", DEFAULTS],
    ["a text", '"dark"', DEFAULTS],
    ["a boolean", "true", DEFAULTS],
    ["an array", "[]", DEFAULTS],
    ["an empty object", "{}", DEFAULTS],
    [
      "a full record",
      '{"theme":"dark","fontSize":18}',
      { theme: "dark", fontSize: 18 },
    ],
    [
      "small",
      '{"theme":"light","fontSize":14}',
      { theme: "light", fontSize: 14 },
    ],
    [
      "size as text falls back alone",
      '{"theme":"dark","fontSize":"18"}',
      { theme: "dark", fontSize: 16 },
    ],
    [
      "theme with a capital falls back alone",
      '{"theme":"Dark","fontSize":14}',
      { theme: "light", fontSize: 14 },
    ],
    [
      "size off the choices",
      '{"theme":"dark","fontSize":15}',
      { theme: "dark", fontSize: 16 },
    ],
    ["size 18.0 is 18", '{"fontSize":18.0}', { theme: "light", fontSize: 18 }],
    [
      "other keys dropped",
      '{"fontSize":14,"theme":"dark","extra":1}',
      { theme: "dark", fontSize: 14 },
    ],
  ])("%s", (_name, text, expected) => {
    const parsed = parseUiSettings(text);
    expect(parsed).toEqual(expected);
    expect(Object.keys(parsed)).toEqual(["theme", "fontSize"]);
  });
});

describe("storage", () => {
  it("writes both fields in order, size as a number, and round-trips", () => {
    const storage = memoryStorage();
    const settings: UiSettings = { theme: "dark", fontSize: 14 };
    expect(writeUiSettings(storage, settings)).toBe(true);
    expect(storage.getItem(SETTINGS_KEY)).toBe(
      '{"theme":"dark","fontSize":14}',
    );
    expect(readUiSettings(storage)).toEqual(settings);
  });

  it("serialises a record carrying extra fields as the two fields only", () => {
    const record = { fontSize: 18, theme: "light", stray: true } as UiSettings;
    expect(serializeUiSettings(record)).toBe('{"theme":"light","fontSize":18}');
  });

  it("a refused write reports false", () => {
    const storage = memoryStorage();
    vi.spyOn(storage, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(writeUiSettings(storage, { theme: "dark", fontSize: 16 })).toBe(
      false,
    );
    expect(writeUiSettings(null, { theme: "dark", fontSize: 16 })).toBe(false);
  });

  it("an unreadable or absent storage gives the defaults", () => {
    const storage = memoryStorage();
    vi.spyOn(storage, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(readUiSettings(storage)).toEqual(DEFAULTS);
    expect(readUiSettings(null)).toEqual(DEFAULTS);
  });
});

describe("applyUiSettings", () => {
  it("switches the theme class both ways and sets the editor size", () => {
    const root = document.createElement("div");
    root.className = "shell theme-light";
    applyUiSettings(root, { theme: "dark", fontSize: 18 });
    expect([...root.classList]).toEqual(["shell", "theme-dark"]);
    expect(root.style.getPropertyValue("--editor-font-size")).toBe("18px");

    applyUiSettings(root, { theme: "light", fontSize: 14 });
    expect([...root.classList]).toEqual(["shell", "theme-light"]);
    expect(root.style.getPropertyValue("--editor-font-size")).toBe("14px");
  });
});
