import { invokeShell } from "./bridge";

export type BaseDirectory =
  | "appData"
  | "appConfig"
  | "appLocalData"
  | "appCache"
  | "home"
  | "temp"
  | "data"
  | "config"
  | "cache";

export function resolve(...paths: string[]): Promise<string> {
  return invokeShell("path.resolve", { paths });
}

export function baseDirectory(directory: BaseDirectory): Promise<string> {
  return invokeShell("path.baseDirectory", { directory });
}

export function join(...paths: string[]): Promise<string> {
  return invokeShell("path.join", { paths });
}

export function normalize(path: string): Promise<string> {
  return invokeShell("path.normalize", { path });
}

export function dirname(path: string): Promise<string> {
  return invokeShell("path.dirname", { path });
}

export function basename(path: string, ext?: string): Promise<string> {
  return invokeShell("path.basename", { path, ext });
}

export function extname(path: string): Promise<string> {
  return invokeShell("path.extname", { path });
}

export function isAbsolute(path: string): Promise<boolean> {
  return invokeShell("path.isAbsolute", { path });
}
