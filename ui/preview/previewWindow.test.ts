import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  installFakeHost,
  type FakeHost,
  type HostRequest,
} from "../../tests/ui/fakeHost";
import {
  PREVIEW_OPEN_KEY,
  PREVIEW_PAYLOAD_KEY,
  type NotePreviewPayload,
} from "./previewRules";

type WindowModule = typeof import("./previewWindow");

/** A shell holding the main window and, once created, the preview window. */
function shell(options: { createFails?: string } = {}) {
  const windows = new Map<string, { visible: boolean; title: string }>([
    ["main", { visible: true, title: "Frostpad" }],
  ]);
  const respond = (request: HostRequest): unknown => {
    const label = request.args.label as string;
    switch (request.name) {
      case "window.current":
        return { label: "main" };
      case "window.list":
        return [...windows.keys()].map((l) => ({ label: l }));
      case "window.outerPosition":
        return { x: 100, y: 50 };
      case "window.outerSize":
        return { width: 900, height: 700 };
      case "window.currentMonitor":
        return {
          name: "screen",
          position: { x: 0, y: 0 },
          size: { width: 1920, height: 1080 },
          workArea: {
            position: { x: 0, y: 0 },
            size: { width: 1920, height: 1040 },
          },
          scaleFactor: 1,
        };
      case "webview.create":
        if (options.createFails) throw options.createFails;
        windows.set(label, {
          visible: true,
          title: request.args.title as string,
        });
        return null;
      case "window.isVisible":
        return windows.get(label)?.visible ?? false;
      case "window.show":
        windows.get(label)!.visible = true;
        return null;
      case "window.setTitle":
        windows.get(label)!.title = request.args.title as string;
        return null;
      case "window.destroy":
        windows.delete(label);
        return null;
      default:
        return null;
    }
  };
  return { windows, respond };
}

const payload = (noteId: number, title = `title ${noteId}`) =>
  ({
    noteId,
    noteLabel: `笔记${noteId}`,
    title,
    content: "text",
    createdAt: "2025/06/01  08:00",
    updatedAt: "2025/06/01  08:00",
    theme: "light",
  }) satisfies NotePreviewPayload;

let preview: WindowModule;
let host: FakeHost;

beforeEach(async () => {
  localStorage.clear();
  vi.resetModules();
  preview = await import("./previewWindow");
});

describe("showNotePreviewWindow", () => {
  it("stores the payload, then creates the window beside the main one", async () => {
    const fake = shell();
    host = installFakeHost(fake.respond);
    await preview.showNotePreviewWindow(payload(1));

    expect(JSON.parse(localStorage.getItem(PREVIEW_PAYLOAD_KEY)!)).toEqual(
      payload(1),
    );
    expect(localStorage.getItem(PREVIEW_OPEN_KEY)).toBe("1");
    const [create] = host.find("webview.create");
    expect(create.args).toMatchObject({
      label: "note-preview",
      page: "preview-note.html",
      title: "笔记1",
      x: 1008,
      y: 118,
      width: 356,
      height: 604,
      minWidth: 300,
      minHeight: 320,
      focus: true,
      resizable: true,
      maximizable: false,
      minimizable: false,
      decorations: false,
      transparent: true,
      composited: true,
      shadow: false,
      skipTaskbar: true,
      alwaysOnTop: false,
      visible: true,
      parent: "main",
    });
    const afterCreate = host
      .names()
      .slice(host.names().indexOf("webview.create"));
    expect(afterCreate).toEqual([
      "webview.create",
      "window.setAlwaysOnTop",
      "window.show",
    ]);
  });

  it("only shows the window again for the payload it already shows", async () => {
    const fake = shell();
    host = installFakeHost(fake.respond);
    await preview.showNotePreviewWindow(payload(1));
    fake.windows.get("note-preview")!.visible = false;
    host.requests.length = 0;

    await preview.showNotePreviewWindow(payload(1));
    expect(host.names()).toEqual([
      "window.list",
      "window.isVisible",
      "window.show",
    ]);
  });

  it("retitles an open window for another note without moving it", async () => {
    const fake = shell();
    host = installFakeHost(fake.respond);
    await preview.showNotePreviewWindow(payload(1));
    host.requests.length = 0;

    await preview.showNotePreviewWindow(payload(2));
    expect(fake.windows.get("note-preview")!.title).toBe("笔记2");
    expect(host.names()).not.toContain("webview.create");
    expect(host.names()).not.toContain("window.outerPosition");
    expect(localStorage.getItem(PREVIEW_PAYLOAD_KEY)).toBe(
      JSON.stringify(payload(2)),
    );
  });

  it("rejects with the shell's reason when the window cannot be made", async () => {
    host = installFakeHost(shell({ createFails: "no display" }).respond);
    const shown = preview.showNotePreviewWindow(payload(1));
    await expect(shown).rejects.toThrow(Error);
    await expect(shown).rejects.toThrow("no display");
  });

  it("creates the window anew after it was closed", async () => {
    const fake = shell();
    host = installFakeHost(fake.respond);
    await preview.showNotePreviewWindow(payload(1));
    await preview.closeNotePreviewWindow();
    expect(fake.windows.has("note-preview")).toBe(false);
    expect(localStorage.getItem(PREVIEW_OPEN_KEY)).toBe("0");

    await preview.showNotePreviewWindow(payload(1));
    expect(host.find("webview.create")).toHaveLength(2);
    expect(localStorage.getItem(PREVIEW_OPEN_KEY)).toBe("1");
  });
});

describe("closing", () => {
  it("lets a close finish before a later show looks for the window", async () => {
    const fake = shell();
    host = installFakeHost(fake.respond);
    await preview.showNotePreviewWindow(payload(1));
    const closed = preview.closeNotePreviewWindow();
    const shown = preview.showNotePreviewWindow(payload(2));
    await Promise.all([closed, shown]);
    expect(fake.windows.get("note-preview")?.title).toBe("笔记2");
  });

  it("ignores a window that is already gone", async () => {
    host = installFakeHost((request) => {
      if (request.name === "window.list") throw "the window no longer exists";
      return null;
    });
    await expect(preview.closeNotePreviewWindow()).resolves.toBeUndefined();
    expect(localStorage.getItem(PREVIEW_OPEN_KEY)).toBe("0");
  });

  it("dismisses from the preview side through the host", async () => {
    host = installFakeHost();
    localStorage.setItem(PREVIEW_OPEN_KEY, "1");
    await preview.dismissNotePreview();
    expect(localStorage.getItem(PREVIEW_OPEN_KEY)).toBe("0");
    expect(host.names()).toEqual(["dismiss_note_preview_window"]);
  });
});
