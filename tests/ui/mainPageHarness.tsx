// The main page mounted on the fake host, for the test files that drive the whole page.
// Each test starts from cleared local storage and an empty body holding one container;
// whatever it rendered is unmounted afterwards. `host` and `container` are live bindings:
// they always name the current test's.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, vi } from "vitest";
import { MainPage } from "../../ui/main/MainPage";
import {
  installFakeHost,
  settle,
  type FakeHost,
  type Responder,
} from "./fakeHost";

export let host: FakeHost;
export let container: HTMLDivElement;
let root: Root | null = null;

/** Registers the per-test set-up and clean-up; call once at the top of a test file. */
export function setUpMainPageHarness(): void {
  beforeAll(() => {
    Object.assign(globalThis, { IS_REACT_ACT_ENVIRONMENT: true });
  });

  beforeEach(() => {
    localStorage.clear();
    document.body.innerHTML = "";
    container = document.createElement("div");
    document.body.append(container);
    root = null;
    vi.spyOn(console, "error").mockImplementation(() => {});
  });

  afterEach(() => {
    act(() => root?.unmount());
  });
}

/** Installs a fake host answering with `respond` and renders the page, without waiting for its answers. */
export async function mountMainPage(respond: Responder): Promise<void> {
  host = installFakeHost(respond);
  const page = createRoot(container);
  root = page;
  await act(async () => page.render(<MainPage />));
}

/** Mounts the page and lets its first host answers land. */
export async function renderMainPage(respond: Responder): Promise<void> {
  await mountMainPage(respond);
  await act(settle);
}

export const $ = (selector: string) => container.querySelector(selector);
export const text = (selector: string) => $(selector)?.textContent ?? null;
/** The button named `label`, by its accessible label or its text. */
export const button = (label: string, scope: ParentNode = container) =>
  [...scope.querySelectorAll("button")].find(
    (b) => b.getAttribute("aria-label") === label || b.textContent === label,
  ) ?? null;

export async function click(element: Element | null) {
  if (!element) throw new Error("nothing to click");
  await act(async () => {
    (element as HTMLElement).click();
    await settle();
  });
}

/** Types `value` into the input as the browser reports it: the value set, then an input event. */
export async function typeInto(input: HTMLInputElement, value: string) {
  await act(async () => {
    input.focus();
    Object.getOwnPropertyDescriptor(
      HTMLInputElement.prototype,
      "value",
    )!.set!.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
    await settle();
  });
}
