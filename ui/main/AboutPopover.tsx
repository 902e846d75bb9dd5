import type { Ref } from "react";
import { aboutInfo } from "./aboutInfo";
import type { PopoverPosition } from "./placePopover";
import { PopoverFrame } from "./PopoverFrame";

interface AboutPopoverProps {
  panelRef: Ref<HTMLDivElement>;
  position: PopoverPosition;
  error: string | null;
  onOpenWebsite: () => void;
}

export function AboutPopover({
  panelRef,
  position,
  error,
  onOpenWebsite,
}: AboutPopoverProps) {
  return (
    <PopoverFrame
      panelRef={panelRef}
      className="info-popover"
      position={position}
      label={aboutInfo.aboutTitle}
    >
      <div className="info-header">
        <strong>{aboutInfo.aboutTitle}</strong>
        <span>{aboutInfo.donationTitle}</span>
      </div>
      <p className="info-description">{aboutInfo.aboutDescription}</p>
      <div className="support-card">
        <div className="support-row">
          <div>
            <span className="support-label">版本</span>
            <span className="support-value">{aboutInfo.versionLabel}</span>
          </div>
        </div>
        <div className="support-row">
          <div>
            <span className="support-label">软件官网</span>
            <span className="support-value">{aboutInfo.websiteLabel}</span>
          </div>
          <button
            type="button"
            className="secondary-button support-link-button"
            onClick={onOpenWebsite}
          >
            打开官网
          </button>
        </div>
        {error !== null && <p className="settings-error">{error}</p>}
        <div className="support-qr-card">
          <img
            className="support-qr-image"
            src={aboutInfo.donationQrSrc}
            alt={aboutInfo.donationQrAlt}
          />
        </div>
        <p className="settings-note support-note">{aboutInfo.donationNote}</p>
      </div>
    </PopoverFrame>
  );
}
