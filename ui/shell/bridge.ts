// The only code that talks to the host's command channel. Requests and replies
// travel as JSON text: structured values are orders of magnitude slower for
// large arguments such as picture bytes.
//
// Two ways carry the same text. Most requests go through the web view's message
// handler. Large requests (pictures, long notes) are POSTed to the request address
// on the pages' own origin: the host reads the body, so the page builds no script
// string for the message handler to copy, and a picture's bytes go as the body
// itself instead of as 28 MB of numbers for 8 MB. Answers come back either way as
// the same envelope text. Large answers (the whole note list) take a third way where
// the host has loaded the pages' extension into the web process: the extension gives the
// page a function that sends the request to the host and hands back the reply, which
// the host sends as a sealed shared-memory file, so its bytes are not built into a
// script string, serialized and copied on the way (bench/channel.mjs measures the three).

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
    /** Given by the pages' extension (kSharedRequestFunction in src/core/product.h). */
    __frostpadRequestShared?: (
      request: string,
      onReply: (reply: string | null, error?: string) => void,
    ) => void;
    /** Answers false when something could not be saved. */
    __frostpadBeforeExit?: () => Promise<boolean>;
  }
}

const NO_CHANNEL = "The Frostpad message channel is not available.";

/**
 * A failure whose cause the host named beside its message (a store that is full,
 * locked or out of reach), so the page can say why in the user's words. Other
 * failures stay bare message strings.
 */
export class HostFailure {
  constructor(
    readonly message: string,
    readonly kind: string,
  ) {}

  toString(): string {
    return this.message;
  }
}

function messageOf(error: unknown): string {
  if (error instanceof Error || error instanceof HostFailure) {
    return error.message;
  }
  if (typeof error === "string") return error;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

function decodeReply(reply: unknown): unknown {
  return decodeEnvelope(reply).ok;
}

interface Envelope {
  ok: unknown;
  /** Set when the answer comes in two parts: the id of the second. */
  more?: number;
}

function decodeEnvelope(reply: unknown): Envelope {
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
    if ("error" in parsed) {
      const message = messageOf(parsed.error);
      if ("kind" in parsed && typeof parsed.kind === "string") {
        throw new HostFailure(message, parsed.kind);
      }
      throw message;
    }
    if ("ok" in parsed) return parsed as Envelope;
  }
  throw "Malformed reply from the host: neither ok nor error.";
}

// The host's request address (kRequestPath in src/shell/protocol.h).
const REQUEST_ADDRESS = "/__frostpad/request";

// Requests at least this long go to the request address; below it the message
// handler's round trip is the shorter one.
export const LARGE_REQUEST = 64 * 1024;

/** Which way a request goes: the message handler, the request address, or the extension. */
export type Transport = "message" | "address" | "shared";

// Requests whose answers can be megabytes (the note list, a picture as a data URL): they
// take the extension's way when it is there.
const LARGE_ANSWERS = new Set([
  "list_notes",
  "answer.rest",
  "resolve_pasted_image",
]);

export const sharedRequests = {
  /** Whether the pages' extension is loaded into this page. */
  available(): boolean {
    return typeof window.__frostpadRequestShared === "function";
  },
};

export const requestAddress = {
  /** The request address exists only where the host serves the page. */
  served(): boolean {
    return window.location.protocol === "app:" && typeof fetch === "function";
  },
};

function requestText(
  kind: RequestKind,
  name: string,
  argsJson: string,
): string {
  return `{"kind":${JSON.stringify(kind)},"name":${JSON.stringify(name)},"args":${argsJson}}`;
}

// The host handles requests in the order they reach it, but the two ways do not keep
// order between them. Requests go in runs: those in a row on one way go at once, and
// the first on the other way waits until every request of the run before it has
// been answered (a save must never overtake an earlier save of the same note).
interface Run {
  way: Transport;
  /** Settles when the run before this one has been answered in full. */
  started: Promise<void>;
  /** Whether a request joining the run may go at once: none is waiting any more. */
  open: boolean;
  waiting: number;
  pending: number;
  closed: boolean;
  answered: Promise<void>;
  settle(): void;
}

let currentRun: Run | null = null;

function joinRun(way: Transport): Run {
  if (currentRun === null || currentRun.way !== way) {
    const before = currentRun;
    let settle = () => {};
    const answered = new Promise<void>((resolve) => (settle = resolve));
    const beforeAnswered = before === null || before.pending === 0;
    if (before !== null) {
      before.closed = true;
      if (before.pending === 0) before.settle();
    }
    currentRun = {
      way,
      started: before?.answered ?? Promise.resolve(),
      open: beforeAnswered,
      waiting: 0,
      pending: 0,
      closed: false,
      answered,
      settle,
    };
  }
  currentRun.pending++;
  return currentRun;
}

// A request that may go at once is sent before this returns: a page being unloaded
// runs nothing after its pagehide handler, and the last save must still leave.
async function inOrder<R>(way: Transport, send: () => Promise<R>): Promise<R> {
  const run = joinRun(way);
  try {
    if (!run.open) {
      // Waiters resume in the order they came; the run opens after the last of them.
      run.waiting++;
      await run.started;
      if (--run.waiting === 0) run.open = true;
    }
    return await send();
  } finally {
    run.pending--;
    if (run.closed && run.pending === 0) run.settle();
  }
}

function postToHandler(request: string): Promise<unknown> {
  return inOrder("message", async () => {
    const handler = window.webkit?.messageHandlers?.[MESSAGE_HANDLER];
    if (!handler) throw NO_CHANNEL;
    try {
      return await handler.postMessage(request);
    } catch (error) {
      throw messageOf(error);
    }
  });
}

function postToAddress(
  body: string | Uint8Array<ArrayBuffer>,
  query: string,
): Promise<string> {
  return inOrder("address", async () => {
    try {
      const response = await fetch(REQUEST_ADDRESS + query, {
        method: "POST",
        body,
        cache: "no-store",
      });
      return await response.text();
    } catch (error) {
      throw messageOf(error);
    }
  });
}

function postShared(request: string): Promise<string> {
  return inOrder(
    "shared",
    () =>
      new Promise<string>((resolve, reject) => {
        const send = window.__frostpadRequestShared;
        if (!send) {
          reject(NO_CHANNEL);
          return;
        }
        send(request, (reply, error) => {
          if (typeof reply === "string") resolve(reply);
          else reject(error ?? NO_CHANNEL);
        });
      }),
  );
}

function post(way: Transport, request: string): Promise<unknown> {
  if (way === "address") return postToAddress(request, "");
  if (way === "shared") return postShared(request);
  return postToHandler(request);
}

/**
 * Sends a request whose arguments are already JSON text. Rejects with the bare
 * message string, never an Error, whatever failed (a HostFailure, which carries
 * that string, when the host named the failure's cause). `transport` picks the way
 * (tests compare both); by default large requests take the address.
 */
export async function invokeJson<T>(
  kind: RequestKind,
  name: string,
  argsJson: string,
  transport?: Transport,
): Promise<T> {
  const request = requestText(kind, name, argsJson);
  const way = transport ?? wayFor(name, request);
  return decodeReply(await post(way, request)) as T;
}

function wayFor(name: string, request: string): Transport {
  if (requestAddress.served() && request.length >= LARGE_REQUEST)
    return "address";
  if (LARGE_ANSWERS.has(name) && sharedRequests.available()) return "shared";
  return "message";
}

// Two frames: the page renders what the first part changed in the first, and the
// second begins only once that one is painted.
function afterNextPaint(): Promise<void> {
  if (typeof requestAnimationFrame !== "function") return Promise.resolve();
  return new Promise((resolve) =>
    requestAnimationFrame(() =>
      requestAnimationFrame(() => setTimeout(resolve, 0)),
    ),
  );
}

// The id of the part after this reply's, read from the reply's end without parsing it
// all: {"ok":[…],"more":<id>}.
const MORE_AT_END = /,"more":(\d+)\}$/;

function moreAfter(reply: unknown): number | undefined {
  if (typeof reply !== "string") return undefined;
  const found = MORE_AT_END.exec(reply.slice(-40));
  return found ? Number(found[1]) : undefined;
}

/**
 * Sends a command whose answer is an array and asks for it in parts: `onFirst`
 * gets the first `firstPart` elements as soon as the host has sent them (only when
 * there are more), the promise resolves with the whole array, in the host's order.
 * The host writes the rest while the page takes in what came; each next part is
 * asked for before the one in hand is parsed.
 */
export async function invokeInParts<T>(
  name: string,
  args: object,
  firstPart: number,
  onFirst: (first: T[]) => void,
): Promise<T[]> {
  let argsJson: string;
  try {
    argsJson = wellFormedJson(JSON.stringify(args));
  } catch (error) {
    throw messageOf(error);
  }
  // "firstPart" goes before "args": the host reads the usual three keys the fast way.
  const request = `{"kind":"command","name":${JSON.stringify(name)},"firstPart":${firstPart},"args":${argsJson}}`;
  const envelope = decodeEnvelope(await postToHandler(request));
  if (envelope.more === undefined) return envelope.ok as T[];
  const first = envelope.ok as T[];
  onFirst(first);
  // Taking in a large answer holds the page's thread: the first part is painted before
  // the rest is asked for.
  await afterNextPaint();
  const askFor = (id: number) => {
    const request = requestText("shell", "answer.rest", `{"id":${id}}`);
    return post(wayFor("answer.rest", request), request);
  };
  const parts: T[][] = [first];
  let next: Promise<unknown> | null = askFor(envelope.more);
  while (next !== null) {
    const reply = await next;
    const more = moreAfter(reply);
    next = more === undefined ? null : askFor(more);
    const part = decodeEnvelope(reply);
    parts.push(part.ok as T[]);
    if (part.more !== more) {
      // The end of the reply said otherwise than the whole of it: never so from the host.
      throw "Malformed reply from the host: the parts of an answer do not follow on.";
    }
  }
  return ([] as T[]).concat(...parts);
}

/**
 * Sends a command whose work takes long (a copy of the whole notes file): asked for in
 * parts, the host runs it on a worker thread, so its window goes on meanwhile, and
 * answers an array of one element, the command's answer.
 */
export async function invokeOnWorker<T>(
  name: string,
  args: object,
): Promise<T> {
  const [answer] = await invokeInParts<T>(
    name,
    args,
    Number.MAX_SAFE_INTEGER,
    () => {},
  );
  if (answer === undefined)
    throw `Malformed reply from the host: no answer to ${name}.`;
  return answer;
}

/**
 * Sends a command whose "bytes" argument is `bytes`, the other arguments as JSON
 * text (an object without "bytes"). Where the request address is served the bytes
 * are its body as they are; elsewhere they go as a JSON array of numbers.
 */
export async function invokeWithBytes<T>(
  name: string,
  argsJson: string,
  bytes: Uint8Array<ArrayBuffer>,
  transport?: Transport,
): Promise<T> {
  const way = transport ?? (requestAddress.served() ? "address" : "message");
  if (way === "message") {
    const bytesJson = bytesJsonText(bytes);
    const rest = argsJson.slice(1).trim();
    const withBytes = `{"bytes":${bytesJson}${rest === "}" ? "" : ","}${rest}`;
    return invokeJson<T>("command", name, withBytes, "message");
  }
  const request = requestText("command", name, argsJson);
  const reply = await postToAddress(
    bytes,
    `?request=${encodeURIComponent(request)}`,
  );
  return decodeReply(reply) as T;
}

/**
 * The bytes as a JSON array of numbers, `[${bytes.join(",")}]`, written as ASCII
 * digits straight into a buffer (joining eight million numbers takes about a
 * second, this a few tens of milliseconds). The buffer is read as Latin-1, which
 * for ASCII gives the same text about twice as fast as UTF-8.
 */
const LATIN1 = new TextDecoder("latin1");

export function bytesJsonText(bytes: Uint8Array): string {
  const out = new Uint8Array(bytes.length * 4 + 2);
  let p = 0;
  out[p++] = 0x5b; // [
  for (let i = 0; i < bytes.length; i++) {
    const value = bytes[i];
    if (i > 0) out[p++] = 0x2c; // ,
    if (value >= 100) {
      out[p++] = 0x30 + ((value / 100) | 0);
      out[p++] = 0x30 + (((value / 10) | 0) % 10);
    } else if (value >= 10) {
      out[p++] = 0x30 + ((value / 10) | 0);
    }
    out[p++] = 0x30 + (value % 10);
  }
  out[p++] = 0x5d; // ]
  return LATIN1.decode(out.subarray(0, p));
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
  transport?: Transport,
): Promise<T> {
  let argsJson: string;
  try {
    argsJson = wellFormedJson(JSON.stringify(args));
  } catch (error) {
    throw messageOf(error);
  }
  return invokeJson<T>(kind, name, argsJson, transport);
}

export function invokeShell<T>(name: string, args: object = {}): Promise<T> {
  return invoke<T>("shell", name, args);
}
