import type { Ref } from "react";
import { DRAG_REGION_ATTRIBUTE, isDragRegion } from "../shell/install";
import { GearIcon, InfoIcon } from "./icons";

const PRODUCT_NAME = "Frostpad";
const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "true" };

interface TitleBarProps {
  hotkey: string;
  onRestoreDefaultWindow: () => void;
  onMinimize: () => void;
  onToggleMaximize: () => void;
  onHide: () => void;
  aboutOpen: boolean;
  settingsOpen: boolean;
  aboutAnchorRef: Ref<HTMLDivElement>;
  settingsAnchorRef: Ref<HTMLDivElement>;
  onToggleAbout: () => void;
  onToggleSettings: () => void;
}

export function TitleBar({
  hotkey,
  onRestoreDefaultWindow,
  onMinimize,
  onToggleMaximize,
  onHide,
  aboutOpen,
  settingsOpen,
  aboutAnchorRef,
  settingsAnchorRef,
  onToggleAbout,
  onToggleSettings,
}: TitleBarProps) {
  return (
    <header
      className="titlebar"
      onDoubleClick={(event) => {
        // A double press on a drag region is the shell's own toggle already.
        if (!isDragRegion(event.target)) onToggleMaximize();
      }}
    >
      <div className="brand-cluster" {...dragRegion}>
        <button
          type="button"
          className="brand-mark brand-mark-button"
          aria-label="恢复默认窗口"
          onClick={onRestoreDefaultWindow}
        >
          {PRODUCT_NAME.charAt(0).toUpperCase()}
        </button>
        <div className="brand-copy">
          <strong>{PRODUCT_NAME}</strong>
          <span>轻量级本地桌面笔记</span>
        </div>
      </div>
      <div
        className="titlebar-drag-spacer"
        aria-hidden="true"
        {...dragRegion}
      />
      <div className="titlebar-actions">
        <span className="hotkey-hint">全局呼出: {hotkey}</span>
        <div className="settings-anchor info-anchor" ref={aboutAnchorRef}>
          <button
            type="button"
            className={`window-button info-button${aboutOpen ? " active" : ""}`}
            aria-label="信息"
            onClick={onToggleAbout}
          >
            <InfoIcon />
          </button>
        </div>
        <div className="settings-anchor" ref={settingsAnchorRef}>
          <button
            type="button"
            className={`window-button gear-button${settingsOpen ? " active" : ""}`}
            aria-label="设置"
            onClick={onToggleSettings}
          >
            <GearIcon />
          </button>
        </div>
        <button
          type="button"
          className="window-button"
          aria-label="最小化"
          onClick={onMinimize}
        >
          —
        </button>
        <button
          type="button"
          className="window-button"
          aria-label="最大化"
          onClick={onToggleMaximize}
        >
          □
        </button>
        <button
          type="button"
          className="window-button close"
          aria-label="隐藏"
          onClick={onHide}
        >
          ×
        </button>
      </div>
    </header>
  );
}
