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

/**
 * Registers what the page must finish before the program ends (quitting from the tray,
 * logging out). The host waits for it a few seconds at most. One handler per page;
 * registering again replaces it. Returns a function that removes it.
 */
export function onBeforeExit(
  handler: () => Promise<boolean | void>,
): () => void {
  // False: something could not be saved (the host then asks before a quit from the tray).
  const wrapped = async () => (await handler()) !== false;
  window.__frostpadBeforeExit = wrapped;
  return () => {
    if (window.__frostpadBeforeExit === wrapped)
      delete window.__frostpadBeforeExit;
  };
}
