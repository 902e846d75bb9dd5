#include "startup_restore.h"

#include <ctime>
#include <filesystem>

#include "backup_rules.h"
#include "restore.h"
#include "startup_failure.h"

namespace frostpad {

namespace {

// Puts the backup in place of the file that would not open, which goes aside first.
Result<OpenedAtStart> restore_in_place(const std::string& data_folder,
                                       const std::string& store_path, const BackupCopy& backup,
                                       int64_t now) {
    auto aside = move_damaged_store(store_path, now);
    if (!aside) return make_error("无法把笔记文件移开：" + aside.error());
    if (Status pictures = put_back_pictures(data_folder, backup.path); !pictures) {
        return make_error("无法放回备份中的图片：" + pictures.error());
    }
    if (Status placed = place_backup(backup.path, store_path); !placed) {
        // The file goes back where it was: a start with no file at all would show no notes.
        std::error_code error;
        for (const char* suffix : {"", "-wal", "-shm"}) {
            if (std::filesystem::exists(*aside + suffix, error)) {
                std::filesystem::rename(*aside + suffix, store_path + suffix, error);
            }
        }
        return make_error("无法放回备份：" + placed.error());
    }
    auto store = NoteStore::open(store_path);
    if (!store) return make_error("恢复的笔记文件无法打开：" + store.error());
    return OpenedAtStart{std::move(store).value(),
                         restored_at_start_notice(backup.time, backup.notes, *aside)};
}

}  // namespace

Result<OpenedAtStart> open_store_at_start(shell::Shell& shell, const std::string& data_folder,
                                          const std::string& store_path) {
    auto store = NoteStore::open(store_path);
    if (store) return OpenedAtStart{std::move(store).value(), {}};
    const Error& failure = store.failure();

    // The newest backup that passes its check again.
    std::optional<BackupCopy> backup;
    if (restore_may_help(failure)) {
        for (const BackupSummary& listed : list_backups(data_folder)) {
            if (auto checked = check_backup(data_folder, listed.time)) {
                backup = *checked;
                break;
            }
        }
    }
    // Started from a menu, stderr is seen by nobody: the user gets a box first.
    if (!backup) {
        shell.show_error_and_wait(kStoreOpenFailureTitle,
                                  store_open_failure_message(store_path, failure));
        return failure;
    }
    const int64_t now = std::time(nullptr);
    const std::string aside_name =
        damaged_file_name(std::filesystem::path(store_path).filename().string(), now);
    const int answer = shell.show_choice_and_wait(
        kStoreOpenFailureTitle,
        store_restore_offer_message(store_path, failure, backup->time, backup->notes, aside_name),
        {kRestoreOfferQuit, kRestoreOfferRestore}, 1);
    if (answer != 1) return failure;
    auto restored = restore_in_place(data_folder, store_path, *backup, now);
    if (!restored) {
        shell.show_error_and_wait(kStoreOpenFailureTitle, restored.error());
        return restored.failure();
    }
    return restored;
}

}  // namespace frostpad
