import { useCallback, useMemo, useState } from "react";
import { isReferenceMessage } from "./noteList";

interface Shown {
  text: string;
  /** Stays until taken down by its text: a failure that still holds (a save). */
  lasting: boolean;
}

/**
 * The error banner under the editor: one message at a time. A lasting message (why
 * the note is not saved) stays through a paste or a new list order; only the one who
 * showed it takes it down, when the failure is over.
 */
export function useErrorBanner() {
  const [shown, setShown] = useState<Shown | null>(null);
  const show = useCallback(
    (text: string) => setShown({ text, lasting: false }),
    [],
  );
  const showLasting = useCallback(
    (text: string) => setShown({ text, lasting: true }),
    [],
  );
  const clear = useCallback(
    () => setShown((current) => (current?.lasting ? current : null)),
    [],
  );
  /** Takes the banner down if it still shows `text`. */
  const clearText = useCallback((text: string) => {
    setShown((current) => (current?.text === text ? null : current));
  }, []);
  const clearReferenceError = useCallback(() => {
    setShown((current) =>
      current !== null && isReferenceMessage(current.text) ? null : current,
    );
  }, []);
  const message = shown?.text ?? null;
  return useMemo(
    () => ({
      message,
      show,
      showLasting,
      clear,
      clearText,
      clearReferenceError,
    }),
    [message, show, showLasting, clear, clearText, clearReferenceError],
  );
}

export type ErrorBanner = ReturnType<typeof useErrorBanner>;
