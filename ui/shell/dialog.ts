// Native dialogs. The pages' own window.confirm/alert are native boxes too;
// these are for the file choosers and titled message boxes.
import { invokeShell } from "./bridge";

export type MessageKind = "info" | "warning" | "error";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
}

export function message(
  title: string,
  message: string,
  kind?: MessageKind,
): Promise<null> {
  return invokeShell("dialog.message", { title, message, kind });
}

export function confirm(title: string, message: string): Promise<boolean> {
  return invokeShell("dialog.confirm", { title, message });
}

/** Resolves with the chosen path, or null when the user cancels. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invokeShell("dialog.save", options);
}

/** One path, several with `multiple`, or null when the user cancels. */
export function open(
  options: OpenDialogOptions = {},
): Promise<string | string[] | null> {
  return invokeShell("dialog.open", options);
}
