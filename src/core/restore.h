// Putting a backup back: the list of backups a user can choose from, the copy checked again
// before it is used, its pictures returned to the data folder, and its file written in the
// store's place. A notes file that would not open is moved aside, never deleted.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "backup.h"
#include "result.h"

namespace frostpad {

// A backup as the list shows it.
struct BackupSummary {
    int64_t time = 0;  // the UTC second it was taken
    int64_t notes = 0;
};

// The backups in the data folder that can be read, newest first. `known` holds note counts
// already read, by time (a named backup never changes): those files are not opened again, and
// the counts read now are added to it.
std::vector<BackupSummary> list_backups(const std::string& data_folder,
                                        std::map<int64_t, int64_t>& known);
std::vector<BackupSummary> list_backups(const std::string& data_folder);

// The backup taken at `time`, checked again before a restore uses it (a disk may have damaged
// it since): SQLite's integrity check says "ok", and every picture it names is kept.
Result<BackupCopy> check_backup(const std::string& data_folder, int64_t time);

// The pictures the backup names that the data folder's "images" lacks, put back from
// backups/images (linked, else copied). Pictures already there stay as they are.
Status put_back_pictures(const std::string& data_folder, const std::string& backup_path);

// Writes the backup's file in place of the notes file at `store_path`: copied beside it,
// synced, and renamed over it. Whatever -wal and -shm files lay beside the old file go first,
// so that nothing of them is read into the new one. On failure the old file stays.
Status place_backup(const std::string& backup_path, const std::string& store_path);

// Moves the notes file at `store_path` (with its -wal and -shm files) aside as
// "<file>.damaged-<UTC time>"; answers the new path.
Result<std::string> move_damaged_store(const std::string& store_path, int64_t now);

}  // namespace frostpad
