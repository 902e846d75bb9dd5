// The shared script of both pages. Importing it installs the shell's page-side
// behaviour once.
import { installShell } from "./install";

installShell();

export { DRAG_REGION_ATTRIBUTE, isDragRegion } from "./install";
export { invoke } from "./bridge";
export * from "./commands";
export * as app from "./app";
export * as autostart from "./autostart";
export * as dialog from "./dialog";
export * as event from "./event";
export * as opener from "./opener";
export * as path from "./path";
export * from "./window";
export * from "./webview";
