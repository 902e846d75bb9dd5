import { invokeShell } from "./bridge";

export function enable(): Promise<null> {
  return invokeShell("autostart.enable");
}

export function disable(): Promise<null> {
  return invokeShell("autostart.disable");
}

export function isEnabled(): Promise<boolean> {
  return invokeShell("autostart.isEnabled");
}
