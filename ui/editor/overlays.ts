import { Store } from "../state/store";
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
export class OverlayStore extends Store<OverlayState> {
  constructor() {
    super({ menu: null, viewer: null });
  }

  openMenu(menu: EditorContextMenu): void {
    this.update({ menu });
  }

  moveMenu(x: number, y: number): void {
    const { menu } = this.state;
    if (menu && (menu.x !== x || menu.y !== y))
      this.update({ menu: { ...menu, x, y } });
  }

  closeMenu(): void {
    if (this.state.menu) this.update({ menu: null });
  }

  openViewer(viewer: PictureViewer): void {
    this.update({ viewer });
  }

  closeViewer(): void {
    if (this.state.viewer) this.update({ viewer: null });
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
