import type { CSSProperties } from "react";
import { EditorPanel } from "./EditorPanel";
import { hotkeyText } from "./hotkey";
import { editorFontSizeValue, themeClass } from "./settings";
import { Sidebar } from "./Sidebar";
import { TitleBar } from "./TitleBar";
import { useMainPage } from "./useMainPage";

export function MainPage() {
  const page = useMainPage();
  const { theme, fontSize } = page.uiSettings;
  const rootStyle = {
    "--editor-font-size": editorFontSizeValue(fontSize),
  } as CSSProperties;
  return (
    <div className={`shell ${themeClass(theme)}`} style={rootStyle}>
      <div className="background-orb orb-left" aria-hidden="true" />
      <div className="background-orb orb-right" aria-hidden="true" />
      <TitleBar
        hotkey={hotkeyText(navigator.platform)}
        onRestoreDefaultWindow={page.restoreDefaultWindow}
        onMinimize={page.minimizeWindow}
        onToggleMaximize={page.toggleMaximizeWindow}
        onHide={page.hideToTray}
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
          onCreate={page.createAndSelectNote}
          onOpen={page.openNote}
          onInsertReference={page.insertReferenceToNote}
          onDelete={page.deleteNoteWithConfirm}
        />
        <EditorPanel
          selectedNote={page.selectedNote}
          sequenceNumber={page.selectedSequenceNumber}
          workingTitle={page.workingTitle}
          workingContent={page.workingContent}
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
          onCreate={page.createAndSelectNote}
          onDelete={page.deleteNoteWithConfirm}
        />
      </main>
    </div>
  );
}
