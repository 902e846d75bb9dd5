/*
 * A backup is written under a hidden, unfinished name, read back and compared with the store,
 * given its pictures and only then renamed, so a final name stands for a copy that passed. Pruning
 * works from the names in the folder: it deletes what the retention rules drop, then opens the
 * kept copies to learn which pictures are still needed. The functions share no memory, only the
 * backups folder, and open their own connections. Because pruning removes unfinished files and
 * unnamed pictures, it must not overlap a backup in progress.
 */
#include "backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "db.h"
#include "schema.h"

namespace frostpad {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kImagesFolderName = "images";
// With a leading dot this marks a copy in progress. prune_backups knows leftovers by the same two
// marks, so they have to change together.
constexpr std::string_view kUnfinishedSuffix = ".part";

// close_v2 accepts null, and it puts off the real close while a statement is still open, so the
// order in which the two are released does no harm.
struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

// SQLite's message describes the latest call on the connection, so this has to run before another
// call on it.
Error sqlite_error(sqlite3* db, std::string_view what) {
    return make_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

Result<Connection> open_connection(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // SQLite usually hands out a handle even when opening fails. Owning it before the result is
    // tested gets it closed on that path too, after the error text has been built from it.
    Connection db(raw);
    if (rc != SQLITE_OK) return sqlite_error(raw, "opening " + path);
    // Waits for a lock held by another connection instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(raw, kBusyWaitMs);
    return db;
}

Status run(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return ok_status();
    // Copied into a string before the free. The message comes from SQLite's allocator, so
    // sqlite3_free releases it; null is accepted.
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return make_error(text);
}

using Contents = StoreContents;

// Runs on the store and again on its copy, which is what makes their counts comparable. An empty
// table gives 0 notes and highest id 0.
Result<Contents> read_contents(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id, content FROM notes", -1, &raw, nullptr) != SQLITE_OK) {
        return sqlite_error(db, "reading the notes");
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    Contents contents;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        contents.notes++;
        contents.highest_id = std::max<int64_t>(contents.highest_id, sqlite3_column_int64(raw, 0));
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
        // A note whose content is NULL has no text to search but has already been counted.
        if (text) {
            // The length is asked for after the text, since the text call may convert the value
            // and sqlite3_column_bytes then gives the size of that UTF-8 form.
            add_picture_names({text, static_cast<size_t>(sqlite3_column_bytes(raw, 1))},
                              contents.pictures);
        }
    }
    // The loop also ends on an error or a busy store. Only SQLITE_DONE proves that the rows were
    // all seen, and a partial count must not pass as a full one.
    if (rc != SQLITE_DONE) return sqlite_error(db, "reading the notes");
    // std::unique drops only equal neighbours, so the sort has to come first: b, a, b becomes a,
    // b, b and then a, b.
    std::sort(contents.pictures.begin(), contents.pictures.end());
    contents.pictures.erase(std::unique(contents.pictures.begin(), contents.pictures.end()),
                            contents.pictures.end());
    return contents;
}

// Copies the source connection's database, as its open read transaction sees it, into a new
// file in rollback-journal form (a copy stands alone, with no -wal or -shm beside it).
Status copy_store(sqlite3* source, const std::string& target_path) {
    auto target = open_connection(target_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!target) return target.failure();
    sqlite3* dest = target->get();
    sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source, "main");
    // The backup API records its errors on the destination connection, so the message is read from
    // there.
    if (!backup) return sqlite_error(dest, "starting the copy");
    // -1 copies the remaining pages in one step, so anything other than SQLITE_DONE means the copy
    // is incomplete.
    const int step = sqlite3_backup_step(backup, -1);
    // Called whatever the step returned, because it also frees the backup object.
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE || finish != SQLITE_OK) return sqlite_error(dest, "copying the notes");
    // The copied header carries the source's WAL setting along; this switches the new file out of
    // it while the connection is still open.
    if (Status mode = run(dest, "PRAGMA journal_mode=DELETE"); !mode) return mode;
    // Closed before the sync, so that SQLite has finished with the file when it is flushed.
    target->reset();
    // On the disk before it gets its name.
    return sync_path(target_path, O_RDONLY);
}

Status check_integrity(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &raw, nullptr) != SQLITE_OK) {
        return sqlite_error(db, "checking the copy");
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    // A sound database answers with the single row "ok". Otherwise the first row names the first
    // problem, which is enough for the message.
    if (sqlite3_step(raw) != SQLITE_ROW) return sqlite_error(db, "checking the copy");
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    if (!verdict || std::string_view(verdict) != "ok") {
        return make_error(std::string("the copy failed its integrity check: ") +
                          (verdict ? verdict : "no answer"));
    }
    return ok_status();
}

Status check_copy(const std::string& path, const Contents& source) {
    // Opens the file afresh by its path, so the check sees what was stored and not the state of
    // the connection that wrote it.
    auto contents = read_backup(path, true);
    if (!contents) return contents.failure();
    // Both values must match: 12 notes up to id 40 against 12 up to id 39 fails although the
    // counts agree.
    if (contents->notes != source.notes || contents->highest_id != source.highest_id) {
        return make_error("the copy holds " + std::to_string(contents->notes) + " notes up to id " +
                          std::to_string(contents->highest_id) + ", the store held " +
                          std::to_string(source.notes) + " up to id " +
                          std::to_string(source.highest_id));
    }
    return ok_status();
}

// Each picture the copy names, kept in backups/images: a hard link to the data folder's file
// (pictures never change once written), a copy where links cannot be made. A picture the data
// folder no longer has is not the copy's to keep.
Status keep_pictures(const std::string& data_folder, const std::vector<std::string>& names) {
    const fs::path images = fs::path(data_folder) / kImagesFolderName;
    const fs::path kept = fs::path(data_folder) / kBackupsFolderName / kImagesFolderName;
    std::error_code error;
    fs::create_directories(kept, error);
    if (error) return make_error("making " + kept.string() + ": " + error.message());
    // Stops at the first failure. Pictures linked by then stay, and prune_backups removes them
    // later if no kept backup names them.
    for (const std::string& name : names) {
        const fs::path source = images / name;
        const fs::path target = kept / name;
        if (Status linked = link_or_copy_picture(source.string(), target.string()); !linked) {
            return make_error("keeping the picture " + name + ": " + linked.error());
        }
    }
    return ok_status();
}

uint64_t store_bytes(const std::string& store_path) {
    uint64_t bytes = 0;
    // Committed pages may still sit in the -wal file, so its size counts as well. A file whose
    // size cannot be read adds nothing.
    for (const char* suffix : {"", "-wal"}) {
        std::error_code error;
        const auto size = fs::file_size(store_path + suffix, error);
        if (!error) bytes += size;
    }
    return bytes;
}

Status check_free_space(const std::string& folder, uint64_t needed, uint64_t keep_free) {
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) != 0) return errno_error(errno);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. It is widened
    // before the multiplication so that a large disk does not overflow.
    const uint64_t free_bytes = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    // With 500 MB free, a copy of 100 MB and 450 MB to keep free, 550 is asked for and the backup
    // is refused.
    if (free_bytes < needed + keep_free) {
        return make_error("not enough free space for a backup (" + std::to_string(free_bytes) +
                          " bytes free, the copy needs " + std::to_string(needed) + ")");
    }
    return ok_status();
}

}  // namespace

Result<StoreContents> read_backup(const std::string& path, bool check) {
    auto copy = open_connection(path, SQLITE_OPEN_READONLY);
    if (!copy) return copy.failure();
    if (check) {
        if (Status sound = check_integrity(copy->get()); !sound) return sound.failure();
    }
    return read_contents(copy->get());
}

Status sync_path(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno_error(errno);
    const bool synced = ::fsync(fd) == 0;
    // Taken before close(), which may change errno; it is used only if fsync failed.
    const int error_number = errno;
    ::close(fd);
    if (!synced) return errno_error(error_number);
    return ok_status();
}

Result<int64_t> count_notes(const std::string& path) {
    auto copy = open_connection(path, SQLITE_OPEN_READONLY);
    if (!copy) return copy.failure();
    sqlite3_stmt* raw = nullptr;
    // SQLite does the counting, so no note text is read or searched for pictures, unlike in
    // read_contents.
    if (sqlite3_prepare_v2(copy->get(), "SELECT count(*) FROM notes", -1, &raw, nullptr) !=
        SQLITE_OK) {
        return sqlite_error(copy->get(), "counting the notes");
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    if (sqlite3_step(raw) != SQLITE_ROW) return sqlite_error(copy->get(), "counting the notes");
    return sqlite3_column_int64(raw, 0);
}

Status link_or_copy_picture(const std::string& source, const std::string& target) {
    std::error_code error;
    // Later backups that name the same picture share the file already there.
    if (fs::exists(target, error)) return ok_status();
    // A picture missing at the source counts as success, so a note that names a deleted picture
    // does not fail the whole backup.
    if (!fs::is_regular_file(source, error)) return ok_status();
    // Hard links cannot cross file systems and some do not offer them. Any failure here falls back
    // to a full copy, whose own result then decides.
    fs::create_hard_link(source, target, error);
    if (error) {
        error.clear();
        fs::copy_file(source, target, error);
    }
    if (error || !fs::is_regular_file(target, error)) return make_error(error.message());
    return ok_status();
}

Result<BackupCopy> take_backup(const std::string& store_path, const std::string& data_folder,
                               int64_t now, uint64_t keep_free_bytes) {
    const fs::path folder = fs::path(data_folder) / kBackupsFolderName;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return make_error("making " + folder.string() + ": " + error.message());
    const std::string name = backup_file_name(now);
    const std::string final_path = (folder / name).string();
    // In the same folder as the final name, so that the rename stays within one file system and
    // copies no data.
    const std::string part_path = (folder / ("." + name + std::string(kUnfinishedSuffix))).string();
    // The name comes from `now`, so a second backup with the same name is refused here; the rename
    // below would silently replace the first.
    if (fs::exists(final_path, error)) return make_error(final_path + " exists already");
    if (Status space = check_free_space(folder.string(), store_bytes(store_path), keep_free_bytes);
        !space) {
        return space.failure();
    }

    // Read-write, so that a file with no -wal and -shm beside it (nobody has it open) opens
    // as well; nothing is written through it.
    auto source = open_connection(store_path, SQLITE_OPEN_READWRITE);
    if (!source) return source.failure();
    sqlite3* db = source->get();
    // One read transaction: the counts and the copy see the same moment of the store.
    if (Status begin = run(db, "BEGIN"); !begin) return begin.failure();
    // BEGIN alone fixes no moment. The first SELECT, in here, does, and the copy below reads
    // within the same transaction.
    auto contents = read_contents(db);
    // A failed read skips the copy but still passes through the COMMIT and the close below.
    Status copied = contents ? copy_store(db, part_path) : Status(contents.failure());
    (void)run(db, "COMMIT");
    // The store is let go before the checks, which need only the copy and the pictures.
    source->reset();

    // Each step runs only if the one before succeeded. `copied` being good implies that `contents`
    // holds a value, so it can be dereferenced here and below.
    Status checked = copied ? check_copy(part_path, *contents) : copied;
    if (checked) checked = keep_pictures(data_folder, contents->pictures);
    if (checked) {
        // Last of all, so the final name appears on a complete file with its pictures already in
        // place.
        fs::rename(part_path, final_path, error);
        if (error) checked = make_error("naming the copy: " + error.message());
    }
    if (!checked) {
        // The journal is one SQLite may have left beside the unfinished file. Failures are
        // ignored, as prune_backups looks for both names later.
        fs::remove(part_path, error);
        fs::remove(part_path + "-journal", error);
        return checked.failure();
    }
    return BackupCopy{final_path, now, contents->notes, contents->highest_id};
}

Result<bool> schema_steps_pending(const std::string& store_path) {
    std::error_code error;
    if (!fs::exists(store_path, error)) return false;
    auto store = open_connection(store_path, SQLITE_OPEN_READWRITE);
    if (!store) return store.failure();
    auto version = schema_version(store->get());
    if (!version) return version.failure();
    // Covers a file with a newer layout as well: if the current version were 5, then 5 and 6 give
    // false and 3 gives true.
    if (*version >= current_schema_version()) return false;
    if (*version > 0) return true;
    // Version 0: a new file, or one from the releases that kept no version.
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(store->get(),
                           "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'notes'",
                           -1, &raw, nullptr) != SQLITE_OK) {
        return sqlite_error(store->get(), "reading the layout");
    }
    // Any row means the table exists. An empty `notes` table still counts, since only the layout
    // is looked at.
    const bool has_notes = sqlite3_step(raw) == SQLITE_ROW;
    sqlite3_finalize(raw);
    return has_notes;
}

std::vector<int64_t> backup_times(const std::string& data_folder) {
    std::vector<int64_t> times;
    std::error_code error;
    // With an error code, a missing folder gives an empty range instead of an exception, so the
    // result is an empty list.
    for (const auto& entry :
         fs::directory_iterator(fs::path(data_folder) / kBackupsFolderName, error)) {
        if (auto time = backup_file_time(entry.path().filename().string())) times.push_back(*time);
    }
    // Directory order is unspecified, so newest first has to be made here.
    std::sort(times.begin(), times.end(), std::greater<>());
    return times;
}

void prune_backups(const std::string& data_folder, const BackupRetention& retention) {
    const fs::path folder = fs::path(data_folder) / kBackupsFolderName;
    const std::vector<int64_t> keep = backups_to_keep(backup_times(data_folder), retention);
    std::error_code error;
    // Collected first and removed after the walk, because deleting entries during a directory
    // iteration leaves it unspecified what the iterator still visits.
    std::vector<fs::path> gone;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const auto time = backup_file_time(name);
        // The second ending matches the journal of an unfinished copy, whose name starts with the
        // same dot.
        const bool unfinished = name.starts_with(".") &&
                                (name.ends_with(kUnfinishedSuffix) || name.ends_with("-journal"));
        // An entry that is neither unfinished nor readable as a backup time is left alone.
        if (unfinished || (time && std::find(keep.begin(), keep.end(), *time) == keep.end())) {
            gone.push_back(entry.path());
        }
    }
    for (const fs::path& path : gone) fs::remove(path, error);

    // Pictures no kept backup names; none go when a kept backup cannot be read.
    std::set<std::string> named;
    for (int64_t time : keep) {
        // Only the picture names are wanted, so the integrity check is skipped.
        auto contents = read_backup((folder / backup_file_name(time)).string(), false);
        // With one backup unread, `named` would be incomplete and pictures that backup needs would
        // look unused.
        if (!contents) return;
        named.insert(contents->pictures.begin(), contents->pictures.end());
    }
    std::vector<fs::path> unnamed;
    for (const auto& entry : fs::directory_iterator(folder / kImagesFolderName, error)) {
        // If no backup is kept, `named` is empty and everything in the images folder goes.
        if (!named.contains(entry.path().filename().string())) unnamed.push_back(entry.path());
    }
    // Removes only the entry in the backups folder; where it is a hard link, the data folder's own
    // picture keeps its content.
    for (const fs::path& path : unnamed) fs::remove(path, error);
}

}  // namespace frostpad
