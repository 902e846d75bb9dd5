/*
 * Turns stored backups into a list to choose from and swaps one in for the notes store. A backup
 * is known by its UTC second, from which its path under the data folder is built; check_backup
 * turns that second into a path, which put_back_pictures and place_backup take. place_backup
 * copies its file without inspecting it, so check_backup has to come first. No SQLite connection
 * may hold the store open while place_backup or move_damaged_store works on it and its companions.
 * Nothing is kept between calls except the counts in the caller's map.
 */
#include "restore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "backup_rules.h"

namespace frostpad {

namespace fs = std::filesystem;

namespace {

// Used at two levels: directly under the data folder for the pictures in use, and under the
// backups folder for the kept ones.
constexpr std::string_view kImagesFolderName = "images";
// The backup's file on its way into the store's place, beside it.
constexpr std::string_view kPlacingSuffix = ".restoring";
// SQLite finds these files by appending the suffix to the database's full file name.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm"};

fs::path backup_path_of(const std::string& data_folder, int64_t time) {
    return fs::path(data_folder) / kBackupsFolderName / backup_file_name(time);
}

Error file_error(const std::string& what, const std::error_code& error) {
    return make_error(what + ": " + error.message());
}

}  // namespace

std::vector<BackupSummary> list_backups(const std::string& data_folder,
                                        std::map<int64_t, int64_t>& known) {
    std::vector<BackupSummary> backups;
    for (int64_t time : backup_times(data_folder)) {
        if (auto found = known.find(time); found != known.end()) {
            backups.push_back(BackupSummary{time, found->second});
            continue;
        }
        auto notes = count_notes(backup_path_of(data_folder, time).string());
        // An unreadable backup is left out of the list and not recorded in `known`, so the next
        // call tries it again.
        if (!notes) continue;
        known[time] = *notes;
        backups.push_back(BackupSummary{time, *notes});
    }
    return backups;
}

std::vector<BackupSummary> list_backups(const std::string& data_folder) {
    std::map<int64_t, int64_t> known;
    return list_backups(data_folder, known);
}

Result<BackupCopy> check_backup(const std::string& data_folder, int64_t time) {
    const fs::path path = backup_path_of(data_folder, time);
    std::error_code error;
    // With an error code passed in, a missing or unreadable path gives false instead of throwing.
    if (!fs::is_regular_file(path, error)) return make_error("没有这个备份：" + path.string());
    auto contents = read_backup(path.string(), true);
    if (!contents) return make_error("备份已损坏：" + contents.error());
    const fs::path kept = fs::path(data_folder) / kBackupsFolderName / kImagesFolderName;
    for (const std::string& name : contents->pictures) {
        // A picture missing from the kept folder never fails the check; it is logged only when the
        // data folder lacks it too.
        if (!fs::is_regular_file(kept / name, error)) {
            // Pictures the data folder had lost before the backup was taken are not its own.
            const fs::path current = fs::path(data_folder) / kImagesFolderName / name;
            if (fs::is_regular_file(current, error)) continue;
            std::fprintf(stderr, "frostpad: the backup %s names a picture it lacks: %s\n",
                         path.c_str(), name.c_str());
        }
    }
    return BackupCopy{path.string(), time, contents->notes, contents->highest_id};
}

Status put_back_pictures(const std::string& data_folder, const std::string& backup_path) {
    auto contents = read_backup(backup_path, false);
    // Hands on the whole failure, so its kind survives; the make_error below keeps only the text.
    if (!contents) return contents.failure();
    const fs::path images = fs::path(data_folder) / kImagesFolderName;
    const fs::path kept = fs::path(data_folder) / kBackupsFolderName / kImagesFolderName;
    std::error_code error;
    fs::create_directories(images, error);
    if (error) return file_error("making " + images.string(), error);
    for (const std::string& name : contents->pictures) {
        // The first failure ends the loop, and pictures put back before it stay.
        Status put = link_or_copy_picture((kept / name).string(), (images / name).string());
        if (!put) return make_error("putting back the picture " + name + ": " + put.error());
    }
    return ok_status();
}

Status place_backup(const std::string& backup_path, const std::string& store_path) {
    const std::string placing = store_path + std::string(kPlacingSuffix);
    std::error_code error;
    // copy_file refuses an existing target, so a leftover from an interrupted run has to go first.
    fs::remove(placing, error);
    fs::copy_file(backup_path, placing, error);
    Status placed = error ? Status(file_error("copying the backup", error)) : ok_status();
    // Synced before the rename, so that after a crash the store's name cannot lead to half-written
    // contents.
    if (placed) placed = sync_path(placing, O_RDONLY);
    if (placed) {
        for (const char* suffix : kCompanionSuffixes) {
            // Removing a file that does not exist sets no error, so a store without companions
            // passes.
            fs::remove(store_path + suffix, error);
            if (error) {
                placed = file_error("removing " + store_path + suffix, error);
                break;
            }
        }
    }
    if (placed) {
        // Both names share a folder, so the rename replaces the old store in one step.
        fs::rename(placing, store_path, error);
        if (error) placed = file_error("putting the backup in place", error);
    }
    if (!placed) {
        fs::remove(placing, error);
        return placed;
    }
    (void)sync_path(fs::path(store_path).parent_path().string(), O_RDONLY | O_DIRECTORY);
    return ok_status();
}

Result<std::string> move_damaged_store(const std::string& store_path, int64_t now) {
    const fs::path store(store_path);
    const fs::path aside = store.parent_path() / damaged_file_name(store.filename().string(), now);
    std::error_code error;
    // A rename would silently replace an earlier damaged file of the same name.
    if (fs::exists(aside, error)) return make_error(aside.string() + " exists already");
    // The companions first: a -wal file left beside a new file would be read into it.
    for (const char* suffix : kCompanionSuffixes) {
        const std::string companion = store_path + suffix;
        if (!fs::exists(companion, error)) continue;
        // The suffix follows the new name, so "x-wal" stays paired with its database.
        fs::rename(companion, aside.string() + suffix, error);
        if (error) return file_error("moving " + companion + " aside", error);
    }
    fs::rename(store, aside, error);
    if (error) return file_error("moving " + store_path + " aside", error);
    (void)sync_path(store.parent_path().string(), O_RDONLY | O_DIRECTORY);
    return aside.string();
}

}  // namespace frostpad
