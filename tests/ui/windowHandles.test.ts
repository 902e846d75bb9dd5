import { beforeEach, describe, expect, it } from "vitest";
import { AppWindow, getCurrentWindow } from "../../ui/shell/window";
import { WebviewWindow } from "../../ui/shell/webview";
import { installFakeHost, type FakeHost } from "./fakeHost";

let host: FakeHost;

beforeEach(() => {
  host = installFakeHost((request) => {
    switch (request.name) {
      case "window.current":
        return { label: "note-preview" };
      case "window.list":
        return [{ label: "main" }];
      case "webview.list":
        return ["main", "note-preview"];
      default:
        return null;
    }
  });
});

describe("window handles", () => {
  it("address the current window by the label the host reports, asking once", async () => {
    const win = await getCurrentWindow();
    await win.setTitle("笔记2");
    await (await getCurrentWindow()).show();
    expect(host.requests.map((r) => [r.name, r.args])).toEqual([
      ["window.current", {}],
      ["window.setTitle", { label: "note-preview", title: "笔记2" }],
      ["window.show", { label: "note-preview" }],
    ]);
  });

  it("find windows and web views by label", async () => {
    expect((await AppWindow.getByLabel("main"))?.label).toBe("main");
    expect(await AppWindow.getByLabel("note-preview")).toBeNull();
    const preview = await WebviewWindow.getByLabel("note-preview");
    expect(preview).toBeInstanceOf(WebviewWindow);
    expect(await WebviewWindow.getByLabel("other")).toBeNull();
  });

  it("creates a web-view window with its options and the label", async () => {
    const created = await WebviewWindow.create("note-preview", {
      page: "preview-note.html",
      title: "笔记1",
      width: 356,
      height: 600,
      x: 10,
      y: 20,
      visible: true,
      focus: true,
      decorations: false,
      transparent: true,
      resizable: true,
      alwaysOnTop: false,
      skipTaskbar: true,
      shadow: false,
    });
    await created.setAlwaysOnTop(false);
    await created.destroy();
    expect(host.names()).toEqual([
      "webview.create",
      "window.setAlwaysOnTop",
      "window.destroy",
    ]);
    expect(host.requests[0].args).toMatchObject({
      label: "note-preview",
      page: "preview-note.html",
      x: 10,
    });
    expect(host.requests[1].args).toEqual({
      label: "note-preview",
      alwaysOnTop: false,
    });
  });

  it("offers no hide, minimize, focus, move or resize", () => {
    const win = new WebviewWindow("main") as unknown as Record<string, unknown>;
    for (const name of [
      "hide",
      "minimize",
      "setFocus",
      "setPosition",
      "setSize",
      "maximize",
      "close",
    ]) {
      expect(win[name]).toBeUndefined();
    }
  });
});
