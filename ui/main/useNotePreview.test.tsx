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
import {
  PREVIEW_OPEN_KEY,
  PREVIEW_PAYLOAD_KEY,
  type PreviewTheme,
} from "../preview/previewRules";
import type { Note } from "../shell/commands";
import { installEventReceiver } from "../shell/event";
import { computeSequenceNumbers } from "./noteList";
import { TEXT_REFERENCED_NOTE_MISSING, useNotePreview } from "./useNotePreview";

beforeAll(() => {
  Object.assign(globalThis, { IS_REACT_ACT_ENVIRONMENT: true });
  installEventReceiver();
});

const note = (id: number, title: string, minute = id): Note => {
  const at = `2025-06-01T08:${String(minute).padStart(2, "0")}:00+00:00`;
  return {
    id,
    title,
    content: `<p>body ${id}</p>`,
    createdAt: at,
    updatedAt: at,
  };
};

/** The preview window as a set of labels, as the shell keeps it. */
function windowShell() {
  const open = new Set<string>();
  return (request: HostRequest): unknown => {
    const label = request.args.label as string;
    switch (request.name) {
      case "window.current":
        return { label: "main" };
      case "window.list":
        return [...open].map((l) => ({ label: l }));
      case "webview.create":
        open.add(label);
        return null;
      case "window.destroy":
        open.delete(label);
        return null;
      case "window.outerSize":
        return { width: 540, height: 720 };
      case "window.outerPosition":
        return { x: 0, y: 0 };
      case "window.isVisible":
        return true;
      default:
        return null;
    }
  };
}

type Model = ReturnType<typeof useNotePreview>;
let model: Model;
let root: Root;
let host: FakeHost;
const errors: string[] = [];
const latest: { notes: readonly Note[] } = { notes: [] };

function Probe({ notes, theme }: { notes: Note[]; theme: PreviewTheme }) {
  latest.notes = notes;
  model = useNotePreview({
    notes,
    latest,
    noteSequenceNumbers: computeSequenceNumbers(notes),
    theme,
    setErrorMessage: (message) => errors.push(message),
    clearReferenceError: () => {},
  });
  return null;
}

async function render(notes: Note[], theme: PreviewTheme = "light") {
  await act(async () => {
    root.render(<Probe notes={notes} theme={theme} />);
  });
  await waitForShell();
}

// The window functions wait 120 ms after creating a window.
async function waitForShell() {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 160));
    await settle();
  });
}

const stored = () => JSON.parse(localStorage.getItem(PREVIEW_PAYLOAD_KEY)!);
const previewOpen = () =>
  host.find("webview.create").length - host.find("window.destroy").length;

beforeEach(() => {
  localStorage.clear();
  errors.length = 0;
  host = installFakeHost(windowShell());
  root = createRoot(document.createElement("div"));
});

afterEach(() => {
  act(() => root.unmount());
});

describe("useNotePreview", () => {
  const notes = [note(1, "Alpha"), note(2, "")];

  it("opens the referenced note and follows its saves and the theme", async () => {
    await render(notes);
    await act(async () => model.openNotePreview(2));
    await waitForShell();
    expect(previewOpen()).toBe(1);
    expect(stored()).toMatchObject({ noteId: 2, noteLabel: "笔记2" });

    const saved = {
      ...notes[1],
      title: "Renamed",
      updatedAt: "2025-06-01T09:00:00+00:00",
    };
    await render([saved, notes[0]]);
    expect(stored()).toMatchObject({ title: "Renamed", theme: "light" });

    await render([saved, notes[0]], "dark");
    expect(stored().theme).toBe("dark");
    expect(host.find("webview.create")).toHaveLength(1);

    const calls = host.requests.length;
    await act(async () => model.openNotePreview(2));
    await waitForShell();
    expect(host.requests.length).toBe(calls);
  });

  it("reports a reference to a missing note and closes the preview", async () => {
    await render(notes);
    await act(async () => model.openNotePreview(1));
    await waitForShell();
    await act(async () => model.openNotePreview(99));
    await waitForShell();
    expect(errors).toEqual([TEXT_REFERENCED_NOTE_MISSING]);
    expect(previewOpen()).toBe(0);
    expect(localStorage.getItem(PREVIEW_OPEN_KEY)).toBe("0");
  });

  it("closes when the previewed note leaves the list", async () => {
    await render(notes);
    await act(async () => model.openNotePreview(1));
    await waitForShell();
    await render([notes[1]]);
    expect(previewOpen()).toBe(0);
  });

  it("forgets the preview when the preview page closes it, so it can open again", async () => {
    await render(notes);
    await act(async () => model.openNotePreview(1));
    await waitForShell();
    await act(async () => writeFromOtherPage(PREVIEW_OPEN_KEY, "0"));
    await waitForShell();
    expect(model.previewNoteId).toBeNull();

    host.requests.length = 0;
    await act(async () => model.openNotePreview(1));
    await waitForShell();
    expect(host.find("webview.create")).toHaveLength(1);
  });

  it("closes the window on the preview page's close request", async () => {
    await render(notes);
    await act(async () => model.openNotePreview(1));
    await waitForShell();
    await act(async () => {
      window.__frostpadShellReceive!("note-preview-close-request", "null");
    });
    await waitForShell();
    expect(model.previewNoteId).toBeNull();
    expect(previewOpen()).toBe(0);
  });

  it("retries a failed creation at the next change", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const shell = windowShell();
    let fail = true;
    host = installFakeHost((request) => {
      if (request.name === "webview.create" && fail) throw "no display";
      return shell(request);
    });
    await render(notes);
    await act(async () => model.openNotePreview(1));
    await waitForShell();
    expect(host.find("webview.create")).toHaveLength(1);

    fail = false;
    await render(notes, "dark");
    expect(host.find("webview.create")).toHaveLength(2);
  });
});
