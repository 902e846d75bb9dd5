// A plain state holder the page subscribes to: the state is replaced, never
// changed in place, so a reader can compare snapshots by identity. No React
// here: `useStore` subscribes a component.

export class Store<S> {
  private readonly listeners = new Set<() => void>();

  constructor(protected state: S) {}

  /** The current state; a new object after every change. */
  getState = (): S => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  protected update(patch: Partial<S>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of this.listeners) listener();
  }

  protected unsubscribeAll(): void {
    this.listeners.clear();
  }
}
