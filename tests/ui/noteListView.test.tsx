import { act } from "react";
import { createRoot } from "react-dom/client";
import { beforeAll, expect, it } from "vitest";
import { NoteListStore } from "../../ui/main/noteListStore";
import { useNoteListView } from "../../ui/main/useMainPage";
import type { Note } from "../../ui/shell/commands";

beforeAll(() => {
  Object.assign(globalThis, { IS_REACT_ACT_ENVIRONMENT: true });
});

// Note `id` was created `id` minutes past nine and changed `changed` minutes past ten.
const note = (id: number, changed: number): Note => ({
  id,
  title: "",
  content: "",
  createdAt: `2025-03-05T09:${String(id).padStart(2, "0")}:00+00:00`,
  updatedAt: `2025-03-05T10:${String(changed).padStart(2, "0")}:00+00:00`,
});

it("neither numbers nor counts notes from a first part", async () => {
  let first: (notes: Note[]) => void = () => {};
  let whole: (notes: Note[]) => void = () => {};
  const list = new NoteListStore(
    {
      listNotes: (onFirstPart) => {
        first = onFirstPart!;
        return new Promise((resolve) => (whole = resolve));
      },
      showError() {},
      logFailure() {},
    },
    null,
  );
  const seen: {
    numbers: ReadonlyMap<number, number> | null;
    firstPart: boolean | null;
  } = { numbers: null, firstPart: null };
  function Probe() {
    const view = useNoteListView(list);
    seen.numbers = view.sequenceNumbers;
    seen.firstPart = view.isFirstPart;
    return null;
  }
  const root = createRoot(document.createElement("div"));
  act(() => root.render(<Probe />));
  const loaded = list.load();
  // Notes 7 and 9 changed last; among all notes they were made 2nd and 3rd.
  await act(async () => first([note(9, 50), note(7, 40)]));
  expect(list.isFirstPart(list.notes)).toBe(true);
  expect(seen.numbers!.size).toBe(0);
  expect(seen.firstPart).toBe(true);
  await act(async () => {
    whole([note(9, 50), note(7, 40), note(3, 30)]);
    await loaded;
  });
  expect(list.isFirstPart(list.notes)).toBe(false);
  expect(seen.firstPart).toBe(false);
  expect([...seen.numbers!]).toEqual([
    [3, 1],
    [7, 2],
    [9, 3],
  ]);
  act(() => root.unmount());
});
