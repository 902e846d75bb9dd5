// The running program's backups: taken when due or when the user asks, listed for the
// settings panel, and put back in the store's place. One at a time: each operation waits for
// the one under way.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "backup.h"
#include "db.h"
#include "restore.h"
#include "result.h"

namespace frostpad {

// Left free on the disk after a backup: below it, the backup is skipped with a warning.
inline constexpr uint64_t kBackupKeepFreeBytes = 256ull * 1024 * 1024;
// After a backup that failed, the next attempt.
inline constexpr int64_t kBackupRetrySeconds = int64_t{60} * 60;

// What a restore did: the backup now in the store's place, and the backup of the notes as
// they were just before (a restore can be undone with it).
struct RestoreOutcome {
    BackupSummary restored;
    BackupSummary before;
};

class Backups {
public:
    Backups(DatabaseState& database, std::string data_folder);
    Backups(const Backups&) = delete;
    Backups& operator=(const Backups&) = delete;

    // A backup now, then the retention rules applied to the folder.
    Result<BackupCopy> take_now();
    // A backup when one is due (backup_due); answers the seconds until the next is due, or
    // until the next attempt after one that failed.
    int64_t take_when_due();
    std::vector<BackupSummary> list();
    // Puts the backup taken at `time` in the store's place, after a backup of the notes as
    // they are; the store opens it at once. Nothing changes when the backup fails its check
    // or the notes cannot be backed up first.
    Result<RestoreOutcome> restore(int64_t time);

    const std::string& data_folder() const { return data_folder_; }

private:
    Result<BackupCopy> take_locked(int64_t now);
    std::string store_path();

    std::mutex mutex_;
    DatabaseState& database_;
    std::string data_folder_;
    // The note count of each backup listed or taken so far, by its time.
    std::map<int64_t, int64_t> counts_;
};

}  // namespace frostpad
