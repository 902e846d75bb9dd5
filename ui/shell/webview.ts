import { invokeShell } from "./bridge";
import { AppWindow, type PhysicalPosition, type PhysicalSize } from "./window";

export interface WebviewWindowOptions {
  /** A page of this origin, such as "preview-note.html". */
  page: string;
  title: string;
  width: number;
  height: number;
  x?: number;
  y?: number;
  visible: boolean;
  focus: boolean;
  decorations: boolean;
  transparent: boolean;
  resizable: boolean;
  alwaysOnTop: boolean;
  skipTaskbar: boolean;
  shadow: boolean;
  /**
   * Draws the page through WebKit's compositor. A transparent page that changes
   * while shown needs it: the software path lays each repaint over the old pixels.
   */
  composited?: boolean;
}

export function listWebviews(): Promise<string[]> {
  return invokeShell("webview.list");
}

/** A window together with its web view. */
export class WebviewWindow extends AppWindow {
  /** Resolves once the window exists; rejects with the host's reason otherwise. */
  static async create(
    label: string,
    options: WebviewWindowOptions,
  ): Promise<WebviewWindow> {
    await invokeShell("webview.create", { ...options, label });
    return new WebviewWindow(label);
  }

  static override async getByLabel(
    label: string,
  ): Promise<WebviewWindow | null> {
    const labels = await listWebviews();
    return labels.includes(label) ? new WebviewWindow(label) : null;
  }

  position(): Promise<PhysicalPosition> {
    return invokeShell("webview.position", { label: this.label });
  }

  size(): Promise<PhysicalSize> {
    return invokeShell("webview.size", { label: this.label });
  }
}
