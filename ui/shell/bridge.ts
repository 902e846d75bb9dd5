// The only code that talks to the host's message handler. Requests and replies
// travel as JSON text: structured values are orders of magnitude slower for
// large arguments such as picture bytes.

export type RequestKind = "command" | "shell";

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { frostpad?: MessageHandler } };
    __frostpadShellReceive?: (event: string, payloadJson: string) => void;
  }
}

const NO_CHANNEL = "The Frostpad message channel is not available.";

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

function decodeReply(reply: unknown): unknown {
  if (typeof reply !== "string") {
    throw `Malformed reply from the host: expected JSON text, got ${typeof reply}.`;
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(reply);
  } catch (error) {
    throw `Malformed reply from the host: ${messageOf(error)}`;
  }
  if (parsed !== null && typeof parsed === "object") {
    if ("error" in parsed) throw messageOf(parsed.error);
    if ("ok" in parsed) return parsed.ok;
  }
  throw "Malformed reply from the host: neither ok nor error.";
}

/**
 * Sends a request whose arguments are already JSON text. Rejects with the bare
 * message string, never an Error, whatever failed.
 */
export async function invokeJson<T>(
  kind: RequestKind,
  name: string,
  argsJson: string,
): Promise<T> {
  const handler = window.webkit?.messageHandlers?.frostpad;
  if (!handler) throw NO_CHANNEL;
  const request = `{"kind":${JSON.stringify(kind)},"name":${JSON.stringify(name)},"args":${argsJson}}`;
  let reply: unknown;
  try {
    reply = await handler.postMessage(request);
  } catch (error) {
    throw messageOf(error);
  }
  return decodeReply(reply) as T;
}

export async function invoke<T>(
  kind: RequestKind,
  name: string,
  args: object = {},
): Promise<T> {
  let argsJson: string;
  try {
    argsJson = JSON.stringify(args);
  } catch (error) {
    throw messageOf(error);
  }
  return invokeJson<T>(kind, name, argsJson);
}

export function invokeShell<T>(name: string, args: object = {}): Promise<T> {
  return invoke<T>("shell", name, args);
}
