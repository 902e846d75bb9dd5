import type { ReactNode, Ref, SyntheticEvent } from "react";
import type { PopoverPosition } from "./placePopover";

// Presses and clicks in a popover stay there: nothing behind it reacts.
const keepInside = (event: SyntheticEvent) => event.stopPropagation();

/** A title-bar popover's frame, placed by `placePopover`. */
export function PopoverFrame(props: {
  panelRef: Ref<HTMLDivElement>;
  className: string;
  position: PopoverPosition;
  children: ReactNode;
}) {
  return (
    <div
      ref={props.panelRef}
      className={props.className}
      style={{ top: props.position.top, left: props.position.left }}
      onPointerDown={keepInside}
      onMouseDown={keepInside}
      onClick={keepInside}
    >
      {props.children}
    </div>
  );
}
