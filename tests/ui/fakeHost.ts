// A stand-in for the host's message handler: records every posted request text
// and answers in the host's reply format.
export interface HostRequest {
  kind: "command" | "shell";
  name: string;
  args: Record<string, unknown>;
}

/**
 * Returns the result, or throws a string that becomes the failure message (or a
 * `HostError`, a failure whose cause the host names).
 */
export type Responder = (request: HostRequest) => unknown;

export interface FakeHost {
  posted: string[];
  requests: HostRequest[];
  respond: Responder;
  names(): string[];
  find(name: string): HostRequest[];
}

/** A failure the host answers with its cause beside the message ("full", "busy" …). */
export class HostError {
  constructor(
    readonly message: string,
    readonly kind: string,
  ) {}
}

function defaultResponse(request: HostRequest): unknown {
  if (request.name === "window.current") return { label: "main" };
  return null;
}

export function installFakeHost(
  respond: Responder = defaultResponse,
): FakeHost {
  const host: FakeHost = {
    posted: [],
    requests: [],
    respond,
    names: () => host.requests.map((r) => r.name),
    find: (name) => host.requests.filter((r) => r.name === name),
  };
  window.webkit = {
    messageHandlers: {
      frostpad: {
        async postMessage(message: string) {
          host.posted.push(message);
          const request = JSON.parse(message) as HostRequest;
          host.requests.push(request);
          try {
            const result = await host.respond(request);
            return JSON.stringify({ ok: result ?? null });
          } catch (error) {
            if (error instanceof HostError) {
              return JSON.stringify({ error: error.message, kind: error.kind });
            }
            return JSON.stringify({ error: String(error) });
          }
        },
      },
    },
  };
  return host;
}

/** Lets pending promise callbacks and timers of zero delay run. */
export function settle(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/**
 * Writes `key` as the other page would and delivers the `storage` event that write
 * raises in this page (jsdom, like a browser, does not raise it in the writing page).
 */
export function writeFromOtherPage(key: string, newValue: string): void {
  localStorage.setItem(key, newValue);
  window.dispatchEvent(new StorageEvent("storage", { key, newValue }));
}
