import { useCallback, useMemo, useState } from "react";
import { isReferenceMessage } from "./noteList";

/** The error banner under the editor: one message at a time. */
export function useErrorBanner() {
  const [message, setMessage] = useState<string | null>(null);
  const clear = useCallback(() => setMessage(null), []);
  /** Takes the banner down if it still shows `text`. */
  const clearText = useCallback((text: string) => {
    setMessage((current) => (current === text ? null : current));
  }, []);
  const clearReferenceError = useCallback(() => {
    setMessage((current) =>
      current !== null && isReferenceMessage(current) ? null : current,
    );
  }, []);
  return useMemo(
    () => ({
      message,
      show: setMessage,
      clear,
      clearText,
      clearReferenceError,
    }),
    [message, clear, clearText, clearReferenceError],
  );
}

export type ErrorBanner = ReturnType<typeof useErrorBanner>;
