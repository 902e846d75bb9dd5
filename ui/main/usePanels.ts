// The settings and about popovers of the title bar: which is open and where,
// the start-at-login switch, and the actions the panels call.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type RefObject,
} from "react";
import * as autostart from "../shell/autostart";
import { restoreDefaultWindow as restoreDefaultWindowCommand } from "../shell/commands";
import { openUrl } from "../shell/opener";
import { aboutInfo } from "./aboutInfo";
import { failureText, logFailure } from "./failure";
import {
  ABOUT_POPOVER_WIDTH,
  placePopover,
  SETTINGS_POPOVER_WIDTH,
  type PopoverPosition,
} from "./placePopover";

export const TEXT_AUTOSTART_READ_FAILED = "读取开机自启动状态失败。";
export const TEXT_AUTOSTART_UPDATE_FAILED = "更新开机自启动失败。";
export const TEXT_RESTORE_FAILED = "恢复默认窗口失败。";
export const TEXT_WEBSITE_FAILED = "打开软件官网失败，请手动访问页面。";

/**
 * The panel's position while it is open, recomputed on every window resize;
 * none while closed, so a reopened panel is drawn only once placed anew.
 */
function usePopoverPosition(
  open: boolean,
  rootRef: RefObject<HTMLElement | null>,
  anchorRef: RefObject<HTMLElement | null>,
  width: number,
): PopoverPosition | null {
  const [position, setPosition] = useState<PopoverPosition | null>(null);
  useLayoutEffect(() => {
    if (!open) {
      setPosition(null);
      return;
    }
    const place = () => {
      const root = rootRef.current;
      const anchor = anchorRef.current;
      if (!root || !anchor) return;
      setPosition(
        placePopover(
          root.getBoundingClientRect(),
          anchor.getBoundingClientRect(),
          width,
        ),
      );
    };
    place();
    window.addEventListener("resize", place);
    return () => window.removeEventListener("resize", place);
  }, [open, rootRef, anchorRef, width]);
  return position;
}

export function usePanels() {
  const rootRef = useRef<HTMLDivElement | null>(null);
  const settingsAnchorRef = useRef<HTMLDivElement | null>(null);
  const aboutAnchorRef = useRef<HTMLDivElement | null>(null);
  const settingsPanelRef = useRef<HTMLDivElement | null>(null);
  const aboutPanelRef = useRef<HTMLDivElement | null>(null);

  const [settingsOpen, setSettingsOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const [autostartEnabled, setAutostartEnabled] = useState(false);
  const [autostartLoading, setAutostartLoading] = useState(true);
  const [autostartUpdating, setAutostartUpdating] = useState(false);
  const [settingsError, setSettingsError] = useState<string | null>(null);
  // The settings panel is closed while the about panel is open, so the about
  // panel shows its own web-site failure.
  const [aboutError, setAboutError] = useState<string | null>(null);

  const settingsPosition = usePopoverPosition(
    settingsOpen,
    rootRef,
    settingsAnchorRef,
    SETTINGS_POPOVER_WIDTH,
  );
  const aboutPosition = usePopoverPosition(
    aboutOpen,
    rootRef,
    aboutAnchorRef,
    ABOUT_POPOVER_WIDTH,
  );

  // Once per page load; an answer after the page went away is dropped.
  useEffect(() => {
    let gone = false;
    autostart.isEnabled().then(
      (enabled) => {
        if (gone) return;
        setAutostartEnabled(enabled === true);
        setAutostartLoading(false);
      },
      (error: unknown) => {
        if (gone) return;
        logFailure("Reading the start-at-login state failed", error);
        setSettingsError(failureText(error, TEXT_AUTOSTART_READ_FAILED));
        setAutostartLoading(false);
      },
    );
    return () => {
      gone = true;
    };
  }, []);

  const closePanels = useCallback(() => {
    setSettingsOpen(false);
    setAboutOpen(false);
  }, []);

  const anyOpen = settingsOpen || aboutOpen;
  useEffect(() => {
    if (!anyOpen) return;
    const keeps = [
      settingsAnchorRef,
      aboutAnchorRef,
      settingsPanelRef,
      aboutPanelRef,
    ];
    const onPress = (event: MouseEvent) => {
      const target = event.target;
      if (
        target instanceof Node &&
        keeps.some((r) => r.current?.contains(target))
      )
        return;
      closePanels();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") closePanels();
    };
    // Pointer, not mouse, presses: the shell swallows the mousedown on a drag
    // region, and dragging the window away is a press outside too. Capture: an
    // element that stops its own presses or keys still closes the panels.
    document.addEventListener("pointerdown", onPress, true);
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("keydown", onKey, true);
    };
  }, [anyOpen, closePanels]);

  const toggleSettings = useCallback(() => {
    setAboutOpen(false);
    setSettingsOpen((open) => !open);
    setSettingsError(null);
  }, []);

  const toggleAbout = useCallback(() => {
    setSettingsOpen(false);
    setAboutOpen((open) => !open);
    setAboutError(null);
  }, []);

  const setAutostart = useCallback(async (enabled: boolean) => {
    setAutostartUpdating(true);
    setSettingsError(null);
    try {
      await (enabled ? autostart.enable() : autostart.disable());
      setAutostartEnabled(enabled);
    } catch (error) {
      logFailure("Changing start at login failed", error);
      setSettingsError(failureText(error, TEXT_AUTOSTART_UPDATE_FAILED));
    } finally {
      setAutostartUpdating(false);
    }
  }, []);

  const restoreDefaultWindow = useCallback(async () => {
    setSettingsError(null);
    try {
      await restoreDefaultWindowCommand();
    } catch (error) {
      logFailure("Restoring the default window failed", error);
      setSettingsError(failureText(error, TEXT_RESTORE_FAILED));
    }
  }, []);

  const openWebsite = useCallback(async () => {
    setAboutError(null);
    try {
      await openUrl(aboutInfo.websiteUrl);
    } catch (error) {
      logFailure("Opening the web site failed", error);
      setSettingsError(TEXT_WEBSITE_FAILED);
      setAboutError(TEXT_WEBSITE_FAILED);
    }
  }, []);

  return {
    rootRef,
    settingsAnchorRef,
    aboutAnchorRef,
    settingsPanelRef,
    aboutPanelRef,
    settingsOpen,
    aboutOpen,
    settingsPosition,
    aboutPosition,
    autostartEnabled,
    autostartLoading,
    autostartUpdating,
    settingsError,
    aboutError,
    toggleSettings,
    toggleAbout,
    closePanels,
    setAutostart,
    restoreDefaultWindow,
    openWebsite,
  };
}

export type PanelsModel = ReturnType<typeof usePanels>;
