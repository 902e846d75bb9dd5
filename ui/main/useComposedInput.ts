import { useState, type ChangeEvent, type CompositionEvent } from "react";

/**
 * A text field's value and handlers for a field an input method composes in. While a
 * composition is open the field shows the input method's preedit and nothing goes on;
 * `onText` gets the text when it is typed outright and when a composition ends (its
 * commit, or the text as it was when the composition is dropped). `owner` names what the
 * field edits (a note): a preedit shown for one is never shown for another.
 */
export function useComposedInput(
  value: string,
  onText: (text: string) => void,
  owner: unknown = null,
) {
  const [draft, setDraft] = useState<{ owner: unknown; text: string } | null>(
    null,
  );
  const shown = draft !== null && draft.owner === owner ? draft.text : value;
  return {
    value: shown,
    onChange(event: ChangeEvent<HTMLInputElement>) {
      const text = event.target.value;
      if ((event.nativeEvent as InputEvent).isComposing) {
        setDraft({ owner, text });
        return;
      }
      setDraft(null);
      onText(text);
    },
    onCompositionEnd(event: CompositionEvent<HTMLInputElement>) {
      setDraft(null);
      onText(event.currentTarget.value);
    },
  };
}
