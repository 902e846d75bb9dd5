import { beforeEach, describe, expect, it } from "vitest";
import * as commands from "../../ui/shell/commands";
import { installFakeHost, type FakeHost } from "./fakeHost";

let host: FakeHost;

beforeEach(() => {
  host = installFakeHost();
});

describe("command wrappers", () => {
  it.each<[string, () => Promise<unknown>, Record<string, unknown>]>([
    ["list_notes", () => commands.listNotes("x"), { query: "x" }],
    ["create_note", () => commands.createNote(), {}],
    [
      "save_note",
      () => commands.saveNote(5, " T ", "<p>a</p>"),
      { id: 5, title: " T ", content: "<p>a</p>" },
    ],
    ["delete_note", () => commands.deleteNote(5), { id: 5 }],
    [
      "save_pasted_image",
      () => commands.savePastedImage(new Uint8Array([0, 7, 255]), "png"),
      { bytes: [0, 7, 255], extension: "png" },
    ],
    [
      "resolve_pasted_image",
      () => commands.resolvePastedImage("img-1.png"),
      { filename: "img-1.png" },
    ],
    [
      "resolve_pasted_image_path",
      () => commands.resolvePastedImagePath("img-1.png"),
      { filename: "img-1.png" },
    ],
    [
      "export_pasted_image",
      () => commands.exportPastedImage("img-1.png", "/tmp/a.png"),
      { filename: "img-1.png", targetPath: "/tmp/a.png" },
    ],
    ["open_local_path", () => commands.openLocalPath("/tmp"), { path: "/tmp" }],
    [
      "dismiss_note_preview_window",
      () => commands.dismissNotePreviewWindow(),
      {},
    ],
    ["hide_main_window", () => commands.hideMainWindow(), {}],
    ["minimize_main_window", () => commands.minimizeMainWindow(), {}],
    [
      "toggle_maximize_main_window",
      () => commands.toggleMaximizeMainWindow(),
      {},
    ],
    ["restore_default_window", () => commands.restoreDefaultWindow(), {}],
    [
      "apply_current_window_effects",
      () => commands.applyCurrentWindowEffects(),
      {},
    ],
  ])("%s sends its name and argument keys", async (name, call, args) => {
    await call();
    expect(host.requests).toEqual([{ kind: "command", name, args }]);
  });

  it.each<[string | null, string | null]>([
    [null, null],
    ["", null],
    ["   ", null],
    ["\t\n ", null],
    ["  会议 ", "会议"],
    ["abc", "abc"],
  ])("listNotes(%j) sends query %j", async (query, sent) => {
    await commands.listNotes(query);
    expect(host.requests[0].args).toEqual({ query: sent });
  });

  it("sends picture bytes from a plain array as valid JSON", async () => {
    await commands.savePastedImage([1, Number.NaN], null);
    expect(host.requests[0].args).toEqual({
      bytes: [1, null],
      extension: null,
    });
  });

  it("passes the host's failure message on unchanged", async () => {
    host.respond = () => {
      throw "Query returned no rows";
    };
    await expect(commands.saveNote(99, "", "")).rejects.toBe(
      "Query returned no rows",
    );
  });
});

describe("picture bytes as JSON text", () => {
  it("equals joining the numbers, for every byte value and sizes around them", () => {
    const every = Uint8Array.from({ length: 256 }, (_, i) => i);
    const random = Uint8Array.from({ length: 10007 }, () =>
      Math.floor(Math.random() * 256),
    );
    for (const bytes of [
      new Uint8Array(0),
      Uint8Array.of(0),
      Uint8Array.of(255, 9, 10, 99, 100),
      every,
      random,
    ]) {
      expect(commands.bytesJsonText(bytes)).toBe(`[${bytes.join(",")}]`);
      expect(JSON.parse(commands.bytesJsonText(bytes))).toEqual([...bytes]);
    }
  });
});
