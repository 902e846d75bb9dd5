import { useLayoutEffect, type CSSProperties } from "react";
import { AboutPopover } from "./AboutPopover";
import { EditorPanel } from "./EditorPanel";
import { hotkeyText } from "./hotkey";
import {
  applyDocumentTheme,
  editorFontSizeValue,
  themeClass,
} from "./settings";
import { SettingsPopover } from "./SettingsPopover";
import { Sidebar } from "./Sidebar";
import { TitleBar } from "./TitleBar";
import { useMainPage, useNoteListLoading, useUiSettings } from "./useMainPage";
import { useNewNoteFocus } from "./useNewNoteFocus";
import { useBackups } from "./useBackups";
import { useNoteExport } from "./useNoteExport";
import { usePanels } from "./usePanels";

export function MainPage() {
  const [uiSettings, setUiSettings] = useUiSettings();
  const { theme, fontSize } = uiSettings;
  const page = useMainPage(theme);
  const panels = usePanels();
  useNoteListLoading(page);
  const { view, actions, windowActions } = page;
  const newNote = useNewNoteFocus(actions.createAndSelectNote);
  const noteExport = useNoteExport(page.list, page.session);
  const backups = useBackups(page, panels.settingsOpen);
  useLayoutEffect(
    () => applyDocumentTheme(document.documentElement, theme),
    [theme],
  );
  const rootStyle = {
    "--editor-font-size": editorFontSizeValue(fontSize),
  } as CSSProperties;
  return (
    <div
      ref={panels.rootRef}
      className={`shell ${themeClass(theme)}`}
      style={rootStyle}
    >
      <div className="background-orb orb-left" aria-hidden="true" />
      <div className="background-orb orb-right" aria-hidden="true" />
      <TitleBar
        hotkey={hotkeyText(navigator.platform)}
        onRestoreDefaultWindow={panels.restoreDefaultWindow}
        onMinimize={windowActions.minimize}
        onToggleMaximize={windowActions.toggleMaximize}
        onHide={windowActions.hideToTray}
        aboutOpen={panels.aboutOpen}
        settingsOpen={panels.settingsOpen}
        aboutAnchorRef={panels.aboutAnchorRef}
        settingsAnchorRef={panels.settingsAnchorRef}
        onToggleAbout={panels.toggleAbout}
        onToggleSettings={panels.toggleSettings}
      />
      <main className="workspace">
        <Sidebar
          {...view}
          selectedNoteId={page.selectedNoteId}
          actions={actions}
          onCreate={newNote.createNote}
        />
        <EditorPanel
          session={page.session}
          sequenceNumbers={view.sequenceNumbers}
          fontSize={fontSize}
          referenceLabels={view.referenceLabels}
          editorRef={page.editorRef}
          banner={page.banner}
          actions={actions}
          onNoteLinkOpen={page.openNotePreview}
          onCreate={newNote.createNote}
          focusTitleOf={newNote.focusTitleOf}
          onTitleFocused={newNote.titleFocused}
        />
      </main>
      {panels.settingsOpen && panels.settingsPosition && (
        <SettingsPopover
          panelRef={panels.settingsPanelRef}
          position={panels.settingsPosition}
          uiSettings={uiSettings}
          onUiSettingsChange={setUiSettings}
          autostartEnabled={panels.autostartEnabled}
          autostartLoading={panels.autostartLoading}
          autostartUpdating={panels.autostartUpdating}
          settingsError={panels.settingsError}
          onSetAutostart={panels.setAutostart}
          onRestoreDefaultWindow={panels.restoreDefaultWindow}
          exportState={noteExport.state}
          onExportNotes={noteExport.start}
          backups={backups.state}
          onBackUpNow={backups.backUpNow}
          onRestoreBackup={backups.restore}
        />
      )}
      {panels.aboutOpen && panels.aboutPosition && (
        <AboutPopover
          panelRef={panels.aboutPanelRef}
          position={panels.aboutPosition}
          error={panels.aboutError}
          onOpenWebsite={panels.openWebsite}
        />
      )}
    </div>
  );
}
