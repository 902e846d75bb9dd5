// The only code that talks to the host's message handler. Requests and replies
// travel as JSON text: structured values are orders of magnitude slower for
// large arguments such as picture bytes.

export type RequestKind = "command" | "shell";

// The host's script message handler (kMessageHandlerName in src/core/product.h).
const MESSAGE_HANDLER = "frostpad";

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: {
      messageHandlers?: Partial<Record<typeof MESSAGE_HANDLER, MessageHandler>>;
    };
    __frostpadShellReceive?: (event: string, payloadJson: string) => void;
    __frostpadBeforeExit?: () => Promise<void>;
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
  const handler = window.webkit?.messageHandlers?.[MESSAGE_HANDLER];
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

// JSON.stringify writes a lone surrogate (half of an emoji, say, cut by an edit) as an
// escape that strict JSON readers refuse, and the host would then refuse the whole
// save. Such a half-character carries no text, so it travels as U+FFFD instead.
// Only escapes preceded by an even run of backslashes are escapes at all.
const LONE_SURROGATE_ESCAPE = /(^|[^\\])((?:\\\\)*)\\ud[89a-f][0-9a-f]{2}/gi;

export function wellFormedJson(json: string): string {
  if (!json.includes("\\u")) return json;
  // Two passes: one match consumes the character before it, so adjacent escapes need a second.
  const once = json.replace(LONE_SURROGATE_ESCAPE, "$1$2\\ufffd");
  return once.replace(LONE_SURROGATE_ESCAPE, "$1$2\\ufffd");
}

export async function invoke<T>(
  kind: RequestKind,
  name: string,
  args: object = {},
): Promise<T> {
  let argsJson: string;
  try {
    argsJson = wellFormedJson(JSON.stringify(args));
  } catch (error) {
    throw messageOf(error);
  }
  return invokeJson<T>(kind, name, argsJson);
}

export function invokeShell<T>(name: string, args: object = {}): Promise<T> {
  return invoke<T>("shell", name, args);
}
