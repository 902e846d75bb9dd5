// The React side of a `Store`: zustand's useStore, over useSyncExternalStore.
import { useSyncExternalStore } from "react";
import type { Store } from "./store";

/**
 * A store's state, or the part `select` picks from it, re-rendering the
 * component only when that part changes (by identity).
 */
export function useStore<S>(store: Store<S>): S;
export function useStore<S, T>(store: Store<S>, select: (state: S) => T): T;
export function useStore<S, T>(
  store: Store<S>,
  select: (state: S) => T = (state) => state as unknown as T,
): T {
  const read = () => select(store.getState());
  return useSyncExternalStore(store.subscribe, read);
}
