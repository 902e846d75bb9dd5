import {
  useLayoutEffect,
  useRef,
  type ReactNode,
  type Ref,
  type SyntheticEvent,
} from "react";
import type { PopoverPosition } from "./placePopover";

// Presses and clicks in a popover stay there: nothing behind it reacts.
const keepInside = (event: SyntheticEvent) => event.stopPropagation();

const FOCUSABLE =
  "button:not(:disabled), input:not(:disabled), a[href], [tabindex]:not([tabindex='-1'])";

/**
 * Opened from its title-bar button with the keyboard (the button has the focus), the
 * popover takes the focus, on its first control; closed with the focus inside it
 * (Escape), it gives the focus back to that button. A popover opened while the user
 * types leaves the focus where it is.
 */
function useFocusFromOpener(panel: { current: HTMLDivElement | null }) {
  useLayoutEffect(() => {
    const active = document.activeElement;
    const opener =
      active instanceof HTMLElement && active.closest(".settings-anchor")
        ? active
        : null;
    if (opener) panel.current?.querySelector<HTMLElement>(FOCUSABLE)?.focus();
    const element = panel.current;
    return () => {
      if (opener?.isConnected && element?.contains(document.activeElement)) {
        opener.focus();
      }
    };
  }, [panel]);
}

/** A title-bar popover's frame, placed by `placePopover`. */
export function PopoverFrame(props: {
  panelRef: Ref<HTMLDivElement>;
  className: string;
  position: PopoverPosition;
  /** What a screen reader calls the popover. */
  label: string;
  children: ReactNode;
}) {
  const own = useRef<HTMLDivElement | null>(null);
  const { panelRef } = props;
  useFocusFromOpener(own);
  const ref = (element: HTMLDivElement | null) => {
    own.current = element;
    if (typeof panelRef === "function") panelRef(element);
    else if (panelRef) panelRef.current = element;
  };
  return (
    <div
      ref={ref}
      className={props.className}
      role="dialog"
      aria-label={props.label}
      style={{ top: props.position.top, left: props.position.left }}
      onPointerDown={keepInside}
      onMouseDown={keepInside}
      onClick={keepInside}
    >
      {props.children}
    </div>
  );
}
