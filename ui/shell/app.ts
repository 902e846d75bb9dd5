import { invokeShell } from "./bridge";

export function getVersion(): Promise<string> {
  return invokeShell("app.version");
}

export function getIdentifier(): Promise<string> {
  return invokeShell("app.identifier");
}

export function getShellVersion(): Promise<string> {
  return invokeShell("app.shellVersion");
}

export function getBundleType(): Promise<string> {
  return invokeShell("app.bundleType");
}
