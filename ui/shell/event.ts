// The event channel. The host delivers every event to every page by calling
// window.__frostpadShellReceive; listeners live only in the page.
import { invokeShell } from "./bridge";

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

export type EventHandler<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

const listeners = new Map<string, Set<EventHandler<unknown>>>();

function deliver(event: string, payloadJson: string): void {
  const handlers = listeners.get(event);
  if (!handlers || handlers.size === 0) return;
  let payload: unknown;
  try {
    payload = JSON.parse(payloadJson);
  } catch (error) {
    console.error(`Dropped event "${event}": its payload is not JSON.`, error);
    return;
  }
  // A copy, so a handler that unlistens does not disturb this delivery.
  for (const handler of [...handlers]) {
    try {
      handler({ event, payload });
    } catch (error) {
      console.error(`A listener of "${event}" failed.`, error);
    }
  }
}

/** Installs the page's receiving end. Called once by the shell's set-up. */
export function installEventReceiver(): void {
  window.__frostpadShellReceive = deliver;
}

export function listen<T>(
  event: string,
  handler: EventHandler<T>,
): Promise<UnlistenFn> {
  // Its own wrapper, so listening twice with one handler gives two independent
  // registrations.
  const entry: EventHandler<unknown> = (e) => handler(e as ShellEvent<T>);
  let handlers = listeners.get(event);
  if (!handlers) {
    handlers = new Set();
    listeners.set(event, handlers);
  }
  handlers.add(entry);
  return Promise.resolve(() => {
    const current = listeners.get(event);
    current?.delete(entry);
    if (current?.size === 0) listeners.delete(event);
  });
}

/** Sends an event to every page, this one included. */
export function emit(event: string, payload: unknown = null): Promise<null> {
  return invokeShell("event.emit", { event, payload });
}

/** Sends an event to the page of the window with the given label. */
export function emitTo(
  target: string,
  event: string,
  payload: unknown = null,
): Promise<null> {
  return invokeShell("event.emitTo", { target, event, payload });
}

/** Tells the host this page can receive events, so it flushes what it queued. */
export function announceReady(): Promise<null> {
  return invokeShell("event.ready");
}
