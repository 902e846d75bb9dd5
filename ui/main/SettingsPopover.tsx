import type { Dispatch, Ref, SetStateAction } from "react";
import type { BackupSummary } from "../shell/commands";
import {
  backupLine,
  backupTimeText,
  TEXT_BACKUPS_NOTE,
  TEXT_NO_BACKUPS,
  type BackupsState,
} from "./backups";
import type { PopoverPosition } from "./placePopover";
import { exportStatusText, type ExportState } from "./noteExport";
import { PopoverFrame } from "./PopoverFrame";
import { FONT_SIZE_CHOICES, THEME_CHOICES, type UiSettings } from "./settings";

interface SettingsPopoverProps {
  panelRef: Ref<HTMLDivElement>;
  position: PopoverPosition;
  uiSettings: UiSettings;
  onUiSettingsChange: Dispatch<SetStateAction<UiSettings>>;
  autostartEnabled: boolean;
  autostartLoading: boolean;
  autostartUpdating: boolean;
  settingsError: string | null;
  onSetAutostart: (enabled: boolean) => void;
  onRestoreDefaultWindow: () => void;
  exportState: ExportState;
  onExportNotes: () => void;
  backups: BackupsState;
  onBackUpNow: () => void;
  onRestoreBackup: (backup: BackupSummary) => void;
}

function Heading({ title, line }: { title: string; line: string }) {
  return (
    <div className="settings-heading">
      <strong>{title}</strong>
      <span>{line}</span>
    </div>
  );
}

function ChoiceGroup<T>({
  choices,
  current,
  onChoose,
}: {
  choices: ReadonlyArray<{ label: string; value: T }>;
  current: T;
  onChoose: (value: T) => void;
}) {
  return (
    <div className="settings-choice-group">
      {choices.map((choice) => (
        <button
          key={choice.label}
          type="button"
          className={
            choice.value === current
              ? "settings-choice active"
              : "settings-choice"
          }
          onClick={() => onChoose(choice.value)}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}

function BackupList({
  backups: { list, task },
  onRestore,
}: {
  backups: BackupsState;
  onRestore: (backup: BackupSummary) => void;
}) {
  if (list === null) return null;
  if (list.length === 0) {
    return <p className="settings-note">{TEXT_NO_BACKUPS}</p>;
  }
  return (
    <ul className="backup-list" aria-label="备份列表">
      {list.map((backup) => (
        <li key={backup.time}>
          <span>{backupLine(backup)}</span>
          <button
            type="button"
            className="secondary-button"
            aria-label={`恢复 ${backupTimeText(backup.time)} 的备份`}
            disabled={task !== null}
            onClick={() => onRestore(backup)}
          >
            恢复
          </button>
        </li>
      ))}
    </ul>
  );
}

function autostartNote(loading: boolean, updating: boolean): string {
  if (loading) return "正在读取系统设置…";
  if (updating) return "正在更新开机自启动…";
  return "此项只影响本机，不依赖联网。";
}

export function SettingsPopover({
  panelRef,
  position,
  uiSettings,
  onUiSettingsChange,
  autostartEnabled,
  autostartLoading,
  autostartUpdating,
  settingsError,
  onSetAutostart,
  onRestoreDefaultWindow,
  exportState,
  onExportNotes,
  backups,
  onBackUpNow,
  onRestoreBackup,
}: SettingsPopoverProps) {
  return (
    <PopoverFrame
      panelRef={panelRef}
      className="settings-popover"
      position={position}
      label="设置"
    >
      <div className="settings-section">
        <Heading title="主题颜色" line="切换界面明暗风格" />
        <ChoiceGroup
          choices={THEME_CHOICES}
          current={uiSettings.theme}
          onChoose={(theme) =>
            onUiSettingsChange((settings) => ({ ...settings, theme }))
          }
        />
      </div>
      <div className="settings-section">
        <Heading title="正文字号" line="仅影响主文本编辑区" />
        <ChoiceGroup
          choices={FONT_SIZE_CHOICES}
          current={uiSettings.fontSize}
          onChoose={(fontSize) =>
            onUiSettingsChange((settings) => ({ ...settings, fontSize }))
          }
        />
      </div>
      <div className="settings-section">
        <div className="settings-row">
          <Heading title="开机自启动" line="登录系统后自动运行" />
          <label className="settings-switch">
            <input
              type="checkbox"
              aria-label="开机自启动"
              checked={autostartEnabled}
              disabled={autostartLoading || autostartUpdating}
              onChange={(event) => onSetAutostart(event.target.checked)}
            />
            <span className="settings-switch-track">
              <span className="settings-switch-thumb" />
            </span>
          </label>
        </div>
        <p className="settings-note">
          {autostartNote(autostartLoading, autostartUpdating)}
        </p>
        {settingsError !== null && (
          <p className="settings-error">{settingsError}</p>
        )}
      </div>
      <div className="settings-section">
        <Heading title="恢复默认窗口" line="恢复到当前屏幕下更合适的默认尺寸" />
        <button
          type="button"
          className="secondary-button"
          onClick={onRestoreDefaultWindow}
        >
          恢复默认窗口
        </button>
      </div>
      <div className="settings-section">
        <Heading title="备份" line="每天自动备份，也可导出为普通文件" />
        <div className="settings-buttons">
          <button
            type="button"
            className="secondary-button"
            disabled={backups.task !== null}
            onClick={onBackUpNow}
          >
            立即备份
          </button>
          <button
            type="button"
            className="secondary-button"
            disabled={exportState.kind === "running"}
            onClick={onExportNotes}
          >
            导出全部笔记…
          </button>
        </div>
        <p
          className={
            backups.status?.failed ? "settings-error" : "settings-note"
          }
          role="status"
          data-status="backup"
        >
          {backups.status?.text ?? TEXT_BACKUPS_NOTE}
        </p>
        <BackupList backups={backups} onRestore={onRestoreBackup} />
        <p
          className={
            exportState.kind === "failed" ? "settings-error" : "settings-note"
          }
          role="status"
          data-status="export"
        >
          {exportStatusText(exportState)}
        </p>
      </div>
    </PopoverFrame>
  );
}
