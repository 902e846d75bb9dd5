// Window handles. Only the operations the host grants exist here: no hide,
// minimize, focus, move or resize (the main window's controls are commands).
import { invokeShell } from "./bridge";

/** Physical pixels. */
export interface PhysicalPosition {
  x: number;
  y: number;
}

/** Physical pixels. */
export interface PhysicalSize {
  width: number;
  height: number;
}

export interface Monitor {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
}

export type Theme = "light" | "dark";

let currentLabel: Promise<string> | null = null;

/** The label of this page's window, asked once and then remembered. */
export function currentWindowLabel(): Promise<string> {
  if (!currentLabel) {
    const lookup = invokeShell<{ label: string }>("window.current").then(
      (reply) => reply.label,
    );
    currentLabel = lookup;
    // A failed lookup is not remembered, so the next call asks again.
    lookup.catch(() => {
      if (currentLabel === lookup) currentLabel = null;
    });
  }
  return currentLabel;
}

export class AppWindow {
  constructor(readonly label: string) {}

  static async getAll(): Promise<AppWindow[]> {
    const windows = await invokeShell<{ label: string }[]>("window.list");
    return windows.map((w) => new AppWindow(w.label));
  }

  static async getByLabel(label: string): Promise<AppWindow | null> {
    const windows = await invokeShell<{ label: string }[]>("window.list");
    return windows.some((w) => w.label === label) ? new AppWindow(label) : null;
  }

  protected call<T>(operation: string, args: object = {}): Promise<T> {
    return invokeShell<T>(`window.${operation}`, {
      label: this.label,
      ...args,
    });
  }

  innerPosition(): Promise<PhysicalPosition> {
    return this.call("innerPosition");
  }
  outerPosition(): Promise<PhysicalPosition> {
    return this.call("outerPosition");
  }
  innerSize(): Promise<PhysicalSize> {
    return this.call("innerSize");
  }
  outerSize(): Promise<PhysicalSize> {
    return this.call("outerSize");
  }
  scaleFactor(): Promise<number> {
    return this.call("scaleFactor");
  }
  title(): Promise<string> {
    return this.call("title");
  }
  theme(): Promise<Theme | null> {
    return this.call("theme");
  }
  currentMonitor(): Promise<Monitor | null> {
    return this.call("currentMonitor");
  }
  isFullscreen(): Promise<boolean> {
    return this.call("isFullscreen");
  }
  isMinimized(): Promise<boolean> {
    return this.call("isMinimized");
  }
  isMaximized(): Promise<boolean> {
    return this.call("isMaximized");
  }
  isFocused(): Promise<boolean> {
    return this.call("isFocused");
  }
  isDecorated(): Promise<boolean> {
    return this.call("isDecorated");
  }
  isResizable(): Promise<boolean> {
    return this.call("isResizable");
  }
  isMaximizable(): Promise<boolean> {
    return this.call("isMaximizable");
  }
  isMinimizable(): Promise<boolean> {
    return this.call("isMinimizable");
  }
  isClosable(): Promise<boolean> {
    return this.call("isClosable");
  }
  isVisible(): Promise<boolean> {
    return this.call("isVisible");
  }
  isEnabled(): Promise<boolean> {
    return this.call("isEnabled");
  }
  isAlwaysOnTop(): Promise<boolean> {
    return this.call("isAlwaysOnTop");
  }

  show(): Promise<null> {
    return this.call("show");
  }
  setTitle(title: string): Promise<null> {
    return this.call("setTitle", { title });
  }
  /** Only taking a window off the top is granted. */
  setAlwaysOnTop(alwaysOnTop: false): Promise<null> {
    return this.call("setAlwaysOnTop", { alwaysOnTop });
  }
  destroy(): Promise<null> {
    return this.call("destroy");
  }
  startDragging(): Promise<null> {
    return this.call("startDragging");
  }
  /** Reserved for the drag region's double press. */
  toggleMaximize(): Promise<null> {
    return this.call("toggleMaximize");
  }
}

export async function getCurrentWindow(): Promise<AppWindow> {
  return new AppWindow(await currentWindowLabel());
}

export function primaryMonitor(): Promise<Monitor | null> {
  return invokeShell("window.primaryMonitor");
}

export function availableMonitors(): Promise<Monitor[]> {
  return invokeShell("window.availableMonitors");
}

export function monitorFromPoint(
  x: number,
  y: number,
): Promise<Monitor | null> {
  return invokeShell("window.monitorFromPoint", { x, y });
}

export function cursorPosition(): Promise<PhysicalPosition> {
  return invokeShell("window.cursorPosition");
}
