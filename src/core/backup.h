// Backups of the notes: verified copies of the store in the "backups" folder of the data
// folder, each with the pictures it names (hard links into "backups/images", copies where
// the file system has none). Taken on any thread: each uses a connection of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backup_rules.h"
#include "result.h"

namespace frostpad {

inline constexpr std::string_view kBackupsFolderName = "backups";

// A backup that passed its checks.
struct BackupCopy {
    std::string path;
    int64_t time = 0;  // the UTC second it was taken (its name)
    int64_t notes = 0;
    int64_t highest_id = 0;
};

// What a store holds at the moment of reading: its note count, highest id and the pictures
// its notes name (sorted, each once).
struct StoreContents {
    int64_t notes = 0;
    int64_t highest_id = 0;
    std::vector<std::string> pictures;
};

// Reads a backup (or any notes file) without changing it; with `check`, SQLite's integrity
// check must say "ok" first.
Result<StoreContents> read_backup(const std::string& path, bool check);

// Writes what the file (or, with O_DIRECTORY, the folder) at `path` holds to the disk;
// `flags` open it (O_RDONLY at least).
Status sync_path(const std::string& path, int flags);

// How many notes a backup (or any notes file) holds, read without changing it.
Result<int64_t> count_notes(const std::string& path);

// A picture file at `target`, the same as `source`: a hard link (pictures never change once
// written), a copy where links cannot be made. Nothing is done when `target` exists already
// or there is no `source`.
Status link_or_copy_picture(const std::string& source, const std::string& target);

// Copies the store at `store_path` (the data folder's, whose "images" hold its pictures) into
// `data_folder`/backups as it stands at one moment, then checks the copy before it gets its
// name: read back on its own, SQLite's integrity check says "ok", it holds as many notes and
// the same highest id as the store had at that moment, and every picture it names that the
// data folder has is in backups/images. A copy that fails is removed. Refused, with nothing
// written, when the copy would leave less than `keep_free_bytes` free on the disk.
Result<BackupCopy> take_backup(const std::string& store_path, const std::string& data_folder,
                               int64_t now, uint64_t keep_free_bytes);

// Whether opening the store at `store_path` would run a layout step on notes it holds (a file
// from an earlier Frostpad): such a file is backed up first. False for a missing or new file.
Result<bool> schema_steps_pending(const std::string& store_path);

// The backups in the folder, newest first, as their names say (not opened).
std::vector<int64_t> backup_times(const std::string& data_folder);

// Removes the backups the retention rules do not keep, unfinished copies a stopped backup
// left, and pictures in backups/images that no kept backup names (only when every kept one
// could be read). Best effort: what cannot be removed stays.
void prune_backups(const std::string& data_folder, const BackupRetention& retention = {});

}  // namespace frostpad
