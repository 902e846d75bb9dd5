import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import {
  afterEach,
  beforeAll,
  beforeEach,
  describe,
  expect,
  it,
  vi,
} from "vitest";
import {
  installFakeHost,
  settle,
  type FakeHost,
  type HostRequest,
  writeFromOtherPage,
} from "../../tests/ui/fakeHost";
import { PreviewPage } from "./PreviewPage";
import {
  PREVIEW_OPEN_KEY,
  PREVIEW_PAYLOAD_KEY,
  type NotePreviewPayload,
} from "./previewRules";

beforeAll(() => {
  Object.assign(globalThis, { IS_REACT_ACT_ENVIRONMENT: true });
});

const payload: NotePreviewPayload = {
  noteId: 4,
  noteLabel: "笔记2",
  title: "Plan",
  content: "  <b>not markup</b>  ",
  createdAt: "2025/06/01  08:00",
  updatedAt: "2025/06/02  09:30",
  theme: "dark",
};

let root: Root;
let container: HTMLElement;
let host: FakeHost;

const text = (selector: string) =>
  container.querySelector(selector)?.textContent ?? null;

async function mount(respond?: (request: HostRequest) => unknown) {
  host = installFakeHost(
    respond ??
      ((request) =>
        request.name === "window.current" ? { label: "note-preview" } : null),
  );
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
  await act(async () => {
    root.render(<PreviewPage />);
    await settle();
  });
}

async function storageChange(key: string, newValue: string) {
  await act(async () => {
    writeFromOtherPage(key, newValue);
    await settle();
  });
}

beforeEach(() => {
  localStorage.clear();
  document.documentElement.className = "";
  document.title = "笔记引用预览";
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.useRealTimers();
});

describe("PreviewPage", () => {
  it("shows its placeholder texts until a payload is stored", async () => {
    await mount();
    expect(text("#preview-badge")).toBe("笔记");
    expect(text("#preview-title")).toBe("笔记预览");
    expect(text("#preview-content")).toBe(
      "点击正文里的笔记引用后，这里会显示对应内容。",
    );
    expect(container.querySelector("#preview-content")!.className).toBe(
      "preview-empty",
    );
    expect(text("#preview-meta")).toBe("创建于 --更新于 --");
    expect(host.names()).toContain("apply_current_window_effects");
  });

  it("renders the stored payload as text, in its theme", async () => {
    localStorage.setItem(PREVIEW_PAYLOAD_KEY, JSON.stringify(payload));
    await mount();
    expect(text("#preview-badge")).toBe("笔记2");
    expect(text("#preview-title")).toBe("Plan");
    expect(text("#preview-content")).toBe("<b>not markup</b>");
    expect(container.querySelector("#preview-content b")).toBeNull();
    expect(container.querySelector("#preview-content")!.className).toBe("");
    expect(text("#preview-meta")).toBe(
      "创建于 2025/06/01  08:00更新于 2025/06/02  09:30",
    );
    expect(document.title).toBe("笔记2");
    expect(document.documentElement.classList.contains("theme-dark")).toBe(
      true,
    );
  });

  it("follows payload changes and ignores unreadable ones", async () => {
    await mount();
    await storageChange(
      PREVIEW_PAYLOAD_KEY,
      JSON.stringify({ ...payload, title: " ", content: "", theme: "light" }),
    );
    expect(text("#preview-title")).toBe("笔记2");
    expect(text("#preview-content")).toBe("这条笔记还没有正文内容。");
    expect(container.querySelector("#preview-content")!.className).toBe(
      "preview-empty",
    );
    expect(document.documentElement.className).toBe("theme-light");

    await storageChange(PREVIEW_PAYLOAD_KEY, "{broken");
    expect(text("#preview-title")).toBe("笔记2");
  });

  it("destroys its own window when the main page closes the preview", async () => {
    await mount();
    await storageChange(PREVIEW_OPEN_KEY, "0");
    expect(host.find("window.destroy")[0]?.args.label).toBe("note-preview");
  });

  it("closes on Escape through the host", async () => {
    localStorage.setItem(PREVIEW_OPEN_KEY, "1");
    await mount();
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
      await settle();
    });
    expect(localStorage.getItem(PREVIEW_OPEN_KEY)).toBe("0");
    expect(host.names()).toContain("dismiss_note_preview_window");
    expect(host.names()).not.toContain("event.emit");
  });

  it("asks the main page to close it when the host cannot", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mount((request) => {
      if (request.name === "dismiss_note_preview_window") throw "no";
      return null;
    });
    await act(async () => {
      container
        .querySelector<HTMLButtonElement>("#preview-close-button")!
        .click();
      await settle();
    });
    expect(host.find("event.emit")[0]?.args.event).toBe(
      "note-preview-close-request",
    );
  });

  it.each([
    ["succeeds", () => Promise.resolve(), "已复制"],
    ["fails", () => Promise.reject(new Error("denied")), "复制失败"],
  ])("shows for 1400 ms that copying %s", async (_name, writeText, label) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const write = vi.fn(writeText);
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: write },
    });
    localStorage.setItem(PREVIEW_PAYLOAD_KEY, JSON.stringify(payload));
    await mount();
    vi.useFakeTimers();
    const button = container.querySelector<HTMLButtonElement>(
      "#preview-copy-button",
    )!;
    await act(async () => {
      button.click();
    });
    expect(write).toHaveBeenCalledWith(payload.content);
    expect(button.textContent).toBe(label);
    act(() => {
      vi.advanceTimersByTime(1399);
    });
    expect(button.textContent).toBe(label);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(button.textContent).toBe("复制");
  });

  it("copies nothing before a payload arrives", async () => {
    const write = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: write },
    });
    await mount();
    await act(async () => {
      container
        .querySelector<HTMLButtonElement>("#preview-copy-button")!
        .click();
    });
    expect(write).not.toHaveBeenCalled();
    expect(text("#preview-copy-button")).toBe("复制");
  });
});
