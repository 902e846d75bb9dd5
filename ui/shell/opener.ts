import { invokeShell } from "./bridge";

/** Hands a web address to the system's default handler. */
export function openUrl(url: string): Promise<null> {
  return invokeShell("opener.openUrl", { url });
}

export function revealItemInDir(path: string): Promise<null> {
  return invokeShell("opener.revealItemInDir", { path });
}
