#include "backups.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "backup_rules.h"
#include "product.h"

namespace frostpad {

namespace {

// A second no backup is named by yet: two backups within one second (one the user asked
// for right after another) would otherwise want the same name.
int64_t free_time(const std::string& data_folder, int64_t now) {
    const std::vector<int64_t> times = backup_times(data_folder);
    if (!times.empty() && times.front() >= now) return times.front() + 1;
    return now;
}

}  // namespace

Backups::Backups(DatabaseState& database, std::string data_folder)
    : database_(database), data_folder_(std::move(data_folder)) {}

std::string Backups::store_path() {
    std::string path;
    (void)database_.with_store([&](NoteStore& notes) {
        path = notes.file_path();
        return ok_status();
    });
    return path;
}

Result<BackupCopy> Backups::take_locked(int64_t now) {
    auto copy =
        take_backup(store_path(), data_folder_, free_time(data_folder_, now), kBackupKeepFreeBytes);
    if (copy) {
        counts_[copy->time] = copy->notes;
        std::fprintf(stderr, "frostpad: backed up %lld notes to %s\n",
                     static_cast<long long>(copy->notes), copy->path.c_str());
    } else {
        std::fprintf(stderr, "frostpad: no backup of the notes this time: %s\n",
                     copy.error().c_str());
    }
    prune_backups(data_folder_);
    return copy;
}

Result<BackupCopy> Backups::take_now() {
    std::lock_guard lock(mutex_);
    return take_locked(std::time(nullptr));
}

int64_t Backups::take_when_due() {
    std::lock_guard lock(mutex_);
    const int64_t now = std::time(nullptr);
    const std::vector<int64_t> times = backup_times(data_folder_);
    const std::optional<int64_t> newest =
        times.empty() ? std::nullopt : std::optional<int64_t>(times.front());
    if (!backup_due(newest, now)) return *newest + kBackupIntervalSeconds - now;
    return take_locked(now) ? kBackupIntervalSeconds : kBackupRetrySeconds;
}

std::vector<BackupSummary> Backups::list() {
    std::lock_guard lock(mutex_);
    return list_backups(data_folder_, counts_);
}

Result<RestoreOutcome> Backups::restore(int64_t time) {
    std::lock_guard lock(mutex_);
    auto chosen = check_backup(data_folder_, time);
    if (!chosen) return chosen.failure();
    if (Status pictures = put_back_pictures(data_folder_, chosen->path); !pictures) {
        return make_error("无法放回备份中的图片：" + pictures.error());
    }
    const std::string target = data_folder_ + "/" + kDatabaseFileName;
    std::optional<BackupCopy> before;
    // Under the store's lock with its connection closed: nothing is saved between the backup
    // of the notes as they are and the swap, and no save of before lands after it.
    Status swapped = database_.replace_file(target, [&](const std::string& current) -> Status {
        auto copy = take_backup(current, data_folder_, free_time(data_folder_, std::time(nullptr)),
                                kBackupKeepFreeBytes);
        if (!copy) return make_error("恢复前无法备份现在的笔记：" + copy.error());
        before = *copy;
        counts_[copy->time] = copy->notes;
        return place_backup(chosen->path, target);
    });
    if (!swapped) return swapped.failure();
    // No pruning here: the backup just restored stays in the list beside the one before it,
    // even where both are of the same day.
    return RestoreOutcome{BackupSummary{chosen->time, chosen->notes},
                          BackupSummary{before->time, before->notes}};
}

}  // namespace frostpad
