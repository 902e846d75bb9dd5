import type { DocRange } from "./commands";

export type ContextMenuKind = "blank" | "text" | "image";

/** The editor's context menu: where it is drawn and what its entries act on. */
export interface EditorContextMenu {
  x: number;
  y: number;
  kind: ContextMenuKind;
  range: DocRange;
  hasSelection: boolean;
  href: string | null;
  linkKind: string | null;
  imagePos: number | null;
  imageFilename: string | null;
  imageLabel: string | null;
  imageSrc: string | null;
}

export interface PictureViewer {
  src: string;
  name: string;
  filename: string;
}

export interface OverlayState {
  menu: EditorContextMenu | null;
  viewer: PictureViewer | null;
}

/** The menu and the viewer of one editor, readable from handlers outside React. */
export class OverlayStore {
  private state: OverlayState = { menu: null, viewer: null };
  private readonly listeners = new Set<() => void>();

  get = (): OverlayState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(change: Partial<OverlayState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener();
  }

  openMenu(menu: EditorContextMenu): void {
    this.set({ menu });
  }

  moveMenu(x: number, y: number): void {
    const { menu } = this.state;
    if (menu && (menu.x !== x || menu.y !== y))
      this.set({ menu: { ...menu, x, y } });
  }

  closeMenu(): void {
    if (this.state.menu) this.set({ menu: null });
  }

  openViewer(viewer: PictureViewer): void {
    this.set({ viewer });
  }

  closeViewer(): void {
    if (this.state.viewer) this.set({ viewer: null });
  }
}

/**
 * Logs a failure and reports it: a script error's own message when it has one, otherwise the
 * operation's fixed text (host commands fail with bare strings, so theirs never shows).
 */
export function reportFailure(
  onError: (message: string) => void,
  error: unknown,
  fixedText: string,
): void {
  console.error(error);
  onError(
    error instanceof Error && error.message !== "" ? error.message : fixedText,
  );
}
