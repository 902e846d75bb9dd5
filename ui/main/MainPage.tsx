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
import { useMainPage } from "./useMainPage";
import { useNewNoteFocus } from "./useNewNoteFocus";

export function MainPage() {
  const page = useMainPage();
  const { panels } = page;
  const newNote = useNewNoteFocus(page.createAndSelectNote);
  const { theme, fontSize } = page.uiSettings;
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
        onMinimize={page.minimizeWindow}
        onToggleMaximize={page.toggleMaximizeWindow}
        onHide={page.hideToTray}
        aboutOpen={panels.aboutOpen}
        settingsOpen={panels.settingsOpen}
        aboutAnchorRef={panels.aboutAnchorRef}
        settingsAnchorRef={panels.settingsAnchorRef}
        onToggleAbout={panels.toggleAbout}
        onToggleSettings={panels.toggleSettings}
      />
      <main className="workspace">
        <Sidebar
          visibleNotes={page.visibleNotes}
          selectedNoteId={page.selectedNote?.id ?? null}
          noteSequenceNumbers={page.noteSequenceNumbers}
          searchText={page.searchText}
          deferredSearchText={page.deferredSearchText}
          sortMode={page.sortMode}
          isLoading={page.isLoading}
          onSearchChange={page.setSearchText}
          onToggleSort={page.toggleSortMode}
          onCreate={newNote.createNote}
          onOpen={page.openNote}
          onInsertReference={page.insertReferenceToNote}
          onDelete={page.deleteNoteWithConfirm}
        />
        <EditorPanel
          selectedNote={page.selectedNote}
          sequenceNumber={page.selectedSequenceNumber}
          workingTitle={page.workingTitle}
          workingContent={page.workingContent}
          loadKey={page.loadKey}
          saveStatus={page.saveStatus}
          isDirty={page.isDirty}
          fontSize={fontSize}
          referenceLabels={page.referenceLabels}
          editorRef={page.editorRef}
          errorMessage={page.errorMessage}
          onTitleChange={page.editTitle}
          onContentChange={page.editContent}
          onFieldBlur={page.saveNow}
          onError={page.setErrorMessage}
          onClearError={page.clearErrorMessage}
          onNoteLinkOpen={page.openNotePreview}
          onCreate={newNote.createNote}
          onDelete={page.deleteNoteWithConfirm}
          focusTitleOf={newNote.focusTitleOf}
          onTitleFocused={newNote.titleFocused}
        />
      </main>
      {panels.settingsOpen && panels.settingsPosition && (
        <SettingsPopover
          panelRef={panels.settingsPanelRef}
          position={panels.settingsPosition}
          uiSettings={page.uiSettings}
          onUiSettingsChange={page.setUiSettings}
          autostartEnabled={panels.autostartEnabled}
          autostartLoading={panels.autostartLoading}
          autostartUpdating={panels.autostartUpdating}
          settingsError={panels.settingsError}
          onSetAutostart={panels.setAutostart}
          onRestoreDefaultWindow={panels.restoreDefaultWindow}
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
