#include "db.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "product.h"
#include "schema.h"
#include "store_failure.h"
#include "timestamp.h"

namespace frostpad {

namespace {

// How this connection works with the file; the layout itself is schema.cpp's.
constexpr const char* kConnectionSettings =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA synchronous = NORMAL;"
    "PRAGMA foreign_keys = ON;";

constexpr std::string_view kListAll =
    "SELECT id, title, content, created_at, updated_at FROM notes "
    "ORDER BY updated_at DESC, id DESC";
constexpr std::string_view kListSearch =
    "SELECT id, title, content, created_at, updated_at FROM notes "
    "WHERE title LIKE '%' || ?1 || '%' OR content LIKE '%' || ?1 || '%' "
    "ORDER BY updated_at DESC, id DESC";
constexpr std::string_view kInsert =
    "INSERT INTO notes (title, content, created_at, updated_at) VALUES (?1, ?2, ?3, ?3)";
constexpr std::string_view kUpdate =
    "UPDATE notes SET title = ?1, content = ?2, updated_at = ?3 WHERE id = ?4";
constexpr std::string_view kDelete = "DELETE FROM notes WHERE id = ?1";
constexpr std::string_view kGet =
    "SELECT id, title, content, created_at, updated_at FROM notes WHERE id = ?1";

// SQLite's message, with the cause named where the user can be told it in plain words.
Error sqlite_error(sqlite3* db) {
    Error error = make_error(sqlite3_errmsg(db));
    error.kind = store_failure_kind(sqlite3_extended_errcode(db), sqlite3_system_errno(db));
    return error;
}

// A prepared statement, finalized when it goes out of scope. Statements are prepared afresh for
// every call: the store keeps no cache.
class Statement {
public:
    static Result<Statement> prepare(sqlite3* db, std::string_view sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
            SQLITE_OK) {
            sqlite3_finalize(stmt);
            return sqlite_error(db);
        }
        return Statement(db, stmt);
    }

    // The text must outlive the statement (it is bound without a copy).
    Status bind_text(int index, std::string_view text) {
        // A null pointer would bind SQL NULL, not the empty text.
        const char* data = text.data() ? text.data() : "";
        return check(
            sqlite3_bind_text64(stmt_.get(), index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8));
    }
    Status bind_int64(int index, int64_t value) {
        return check(sqlite3_bind_int64(stmt_.get(), index, value));
    }

    // Runs a statement that answers no rows.
    Status execute() {
        const int rc = sqlite3_step(stmt_.get());
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) return sqlite_error(db_);
        return ok_status();
    }

    sqlite3_stmt* get() const { return stmt_.get(); }
    sqlite3* db() const { return db_; }

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
    };
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Status check(int rc) const {
        if (rc != SQLITE_OK) return sqlite_error(db_);
        return ok_status();
    }

    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

Error unreachable_error(std::string message) {
    Error error = make_error(std::move(message));
    error.kind = kStoreUnreachable;
    return error;
}

// A UTC time for a file name: 20261218T043000Z.
std::string utc_file_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Copies the whole open store to a new file at `target` with SQLite's online backup. The copy
// is written under a temporary name and renamed into place, so the path never holds half of it.
Status write_copy(sqlite3* source, const std::string& target) {
    const std::string part = target + ".part";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code ignored;
        std::filesystem::remove(part + suffix, ignored);
    }
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(part.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Closer> dest(raw);
    if (rc != SQLITE_OK) return sqlite_error(raw);
    sqlite3_backup* backup = sqlite3_backup_init(raw, "main", source, "main");
    if (backup == nullptr) return sqlite_error(raw);
    const int stepped = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE) return sqlite_error(raw);
    dest.reset();
    std::error_code ec;
    std::filesystem::rename(part, target, ec);
    if (ec) return unreachable_error(ec.message());
    return ok_status();
}

const char* storage_type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "Integer";
        case SQLITE_FLOAT:
            return "Real";
        case SQLITE_TEXT:
            return "Text";
        case SQLITE_BLOB:
            return "Blob";
        default:
            return "Null";
    }
}

Error column_type_error(sqlite3_stmt* stmt, int index, int type) {
    const char* name = sqlite3_column_name(stmt, index);
    return make_error(std::string("Invalid column type ") + storage_type_name(type) +
                      " at index: " + std::to_string(index) + ", name: " + (name ? name : "?"));
}

// Reads a TEXT column without conversion: any other stored type is a mismatch. The view stays
// valid until the statement moves on.
Status read_text(sqlite3_stmt* stmt, int index, std::string_view& out) {
    const int type = sqlite3_column_type(stmt, index);
    if (type != SQLITE_TEXT) return column_type_error(stmt, index, type);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    const int size = sqlite3_column_bytes(stmt, index);
    if (text == nullptr) {
        if (sqlite3_errcode(sqlite3_db_handle(stmt)) == SQLITE_NOMEM) {
            return sqlite_error(sqlite3_db_handle(stmt));
        }
        out = {};
        return ok_status();
    }
    out = std::string_view(text, static_cast<size_t>(size));
    return ok_status();
}

// One row of (id, title, content, created_at, updated_at), each column of the type the record
// needs.
Result<NoteView> read_row(sqlite3_stmt* stmt) {
    NoteView row;
    const int id_type = sqlite3_column_type(stmt, 0);
    if (id_type != SQLITE_INTEGER) return column_type_error(stmt, 0, id_type);
    row.id = sqlite3_column_int64(stmt, 0);
    for (auto [index, field] : {std::pair{1, &row.title}, std::pair{2, &row.content},
                                std::pair{3, &row.created_at}, std::pair{4, &row.updated_at}}) {
        if (Status s = read_text(stmt, index, *field); !s) return s.failure();
    }
    return row;
}

Note to_note(const NoteView& row) {
    return Note{row.id, std::string(row.title), std::string(row.content),
                std::string(row.created_at), std::string(row.updated_at)};
}

}  // namespace

void NoteStore::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

// SQLite calls this when another connection holds a lock it needs: a nonzero answer tries
// again. The no-wait thread gives up at once; others sleep a little longer each time, for
// kBusyWaitMs in all.
int NoteStore::on_busy(void* policy, int attempts) {
    if (std::this_thread::get_id() == static_cast<BusyPolicy*>(policy)->no_wait_thread) return 0;
    constexpr int kPausesMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kCount = static_cast<int>(std::size(kPausesMs));
    int waited = 0;
    for (int i = 0; i < attempts && i < kCount; ++i) waited += kPausesMs[i];
    if (attempts >= kCount) waited += (attempts - kCount) * kPausesMs[kCount - 1];
    if (waited >= kBusyWaitMs) return 0;
    const int pause = attempts < kCount ? kPausesMs[attempts] : kPausesMs[kCount - 1];
    sqlite3_sleep(std::min(pause, kBusyWaitMs - waited));
    return 1;
}

Result<NoteStore> NoteStore::open(const std::string& path) {
    sqlite3* raw = nullptr;
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // Own the handle at once: SQLite hands one back even when the open fails.
    NoteStore store(raw);
    // SQLite's message, with the cause named for the dialog that tells the user.
    const auto failed = [&](std::string message) {
        Error error = make_error(std::move(message));
        std::error_code ec;
        const bool is_folder = std::filesystem::is_directory(path, ec);
        error.kind = raw ? store_open_failure_kind(sqlite3_extended_errcode(raw),
                                                   sqlite3_system_errno(raw), is_folder)
                         : store_open_failure_kind(rc, 0, is_folder);
        return error;
    };
    if (rc != SQLITE_OK) return failed(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    // Opening may wait for a lock: no window is shown yet.
    sqlite3_busy_timeout(raw, kBusyWaitMs);

    char* message = nullptr;
    if (sqlite3_exec(raw, kConnectionSettings, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(raw);
        sqlite3_free(message);
        return failed(std::move(text));
    }
    if (Status migrated = migrate_schema(raw); !migrated) return failed(migrated.error());
    sqlite3_busy_handler(raw, &NoteStore::on_busy, store.busy_.get());
    store.file_ = identity_of(raw);
    return store;
}

NoteStore::FileIdentity NoteStore::identity_of(sqlite3* db) {
    FileIdentity identity;
    const char* name = sqlite3_db_filename(db, "main");
    if (name == nullptr || *name == '\0') return identity;
    struct stat info {};
    if (::stat(name, &info) != 0) return identity;
    identity.path = name;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
}

Status NoteStore::replace_file(const std::string& path, const FileSwap& swap) {
    const std::string closed_path = file_.path.empty() ? path : file_.path;
    // Closing the last connection folds the -wal file into the file and removes it.
    db_.reset();
    file_ = FileIdentity{};
    Status swapped = swap(closed_path);
    auto reopened = NoteStore::open(path);
    if (!reopened) return swapped ? reopened.failure() : swapped;
    db_ = std::move(reopened->db_);
    file_ = reopened->file_;
    // The busy policy stays this store's: the thread that may not wait is still the same.
    sqlite3_busy_handler(db_.get(), &NoteStore::on_busy, busy_.get());
    return swapped;
}

Status NoteStore::reopen_at(const std::string& path) {
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    std::unique_ptr<sqlite3, Closer> opened(raw);
    if (rc != SQLITE_OK) return sqlite_error(raw);
    if (sqlite3_exec(raw, kConnectionSettings, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return sqlite_error(raw);
    }
    sqlite3_busy_handler(raw, &NoteStore::on_busy, busy_.get());
    const bool replaced = file_.replaced;
    db_ = std::move(opened);
    file_ = identity_of(raw);
    file_.replaced = replaced;
    return ok_status();
}

Status NoteStore::keep_file_in_place() {
    if (file_.path.empty()) return ok_status();
    struct stat now {};
    const bool present = ::stat(file_.path.c_str(), &now) == 0;
    if (present && now.st_dev == file_.device && now.st_ino == file_.inode) return ok_status();
    const int gone_errno = errno;
    if (!present && gone_errno != ENOENT && gone_errno != ENOTDIR) {
        return unreachable_error(std::generic_category().message(gone_errno));
    }
    if (!present) {
        // Removed (the file or its folder): everything is still in the open connection.
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(file_.path).parent_path(), ec);
        if (ec) return unreachable_error(ec.message());
        if (Status copied = write_copy(db_.get(), file_.path); !copied) return copied;
        return reopen_at(file_.path);
    }
    // Another file stands at the path now: it is not ours to write into, nor ours to lose.
    const std::string copy = file_.path + ".conflict-" + utc_file_stamp();
    if (Status copied = write_copy(db_.get(), copy); !copied) return copied;
    file_.replaced = true;
    return reopen_at(copy);
}

Status NoteStore::landed_where_reachable() {
    if (!file_.replaced) return ok_status();
    Error error = make_error("笔记文件已被另一个文件替换。你的笔记已另存到 " + file_.path +
                             "，不会写入新的笔记文件。");
    error.kind = kStoreReplaced;
    return error;
}

Status NoteStore::list_each(const std::optional<std::string>& query,
                            const std::function<void(const NoteView&)>& each) {
    auto stmt = Statement::prepare(db_.get(), query ? kListSearch : kListAll);
    if (!stmt) return stmt.failure();
    if (query) {
        if (Status s = stmt->bind_text(1, *query); !s) return s;
    }
    int rc;
    while ((rc = sqlite3_step(stmt->get())) == SQLITE_ROW) {
        Result<NoteView> row = read_row(stmt->get());
        if (!row) return row.failure();
        each(*row);
    }
    if (rc != SQLITE_DONE) return sqlite_error(db_.get());
    return ok_status();
}

Result<std::vector<Note>> NoteStore::list(const std::optional<std::string>& query) {
    std::vector<Note> notes;
    Status done = list_each(query, [&](const NoteView& row) { notes.push_back(to_note(row)); });
    if (!done) return done.failure();
    return notes;
}

Result<Note> NoteStore::create() {
    if (Status kept = keep_file_in_place(); !kept) return kept.failure();
    const std::string now = now_timestamp_text();
    {
        auto stmt = Statement::prepare(db_.get(), kInsert);
        if (!stmt) return stmt.failure();
        Status s = stmt->bind_text(1, "");
        if (s) s = stmt->bind_text(2, "");
        if (s) s = stmt->bind_text(3, now);
        if (s) s = stmt->execute();
        if (!s) return s.failure();
    }
    auto note = get(sqlite3_last_insert_rowid(db_.get()));
    if (Status reachable = landed_where_reachable(); note && !reachable) {
        return reachable.failure();
    }
    return note;
}

Result<Note> NoteStore::update(int64_t id, const std::string& title, const std::string& content) {
    if (Status kept = keep_file_in_place(); !kept) return kept.failure();
    const std::string now = now_timestamp_text();
    {
        auto stmt = Statement::prepare(db_.get(), kUpdate);
        if (!stmt) return stmt.failure();
        Status s = stmt->bind_text(1, title);
        if (s) s = stmt->bind_text(2, content);
        if (s) s = stmt->bind_text(3, now);
        if (s) s = stmt->bind_int64(4, id);
        if (s) s = stmt->execute();
        if (!s) return s.failure();
    }
    auto note = get(id);
    if (Status reachable = landed_where_reachable(); note && !reachable) {
        return reachable.failure();
    }
    return note;
}

Status NoteStore::remove(int64_t id) {
    if (Status kept = keep_file_in_place(); !kept) return kept;
    auto stmt = Statement::prepare(db_.get(), kDelete);
    if (!stmt) return stmt.failure();
    if (Status s = stmt->bind_int64(1, id); !s) return s;
    if (Status done = stmt->execute(); !done) return done;
    return landed_where_reachable();
}

Result<Note> NoteStore::get(int64_t id) {
    auto stmt = Statement::prepare(db_.get(), kGet);
    if (!stmt) return stmt.failure();
    if (Status s = stmt->bind_int64(1, id); !s) return s.failure();
    const int rc = sqlite3_step(stmt->get());
    if (rc == SQLITE_ROW) {
        Result<NoteView> row = read_row(stmt->get());
        if (!row) return row.failure();
        return to_note(*row);
    }
    if (rc == SQLITE_DONE) return make_error(std::string(kNoRowsMessage));
    return sqlite_error(db_.get());
}

Result<uint64_t> NoteStore::stored_bytes() {
    auto stmt = Statement::prepare(
        db_.get(), "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
    if (!stmt) return stmt.failure();
    if (sqlite3_step(stmt->get()) != SQLITE_ROW) return sqlite_error(db_.get());
    return static_cast<uint64_t>(sqlite3_column_int64(stmt->get(), 0));
}

Result<std::string> ensure_data_folder(const std::string& user_data_dir) {
    if (user_data_dir.empty()) return make_error("用户数据文件夹路径为空");
    const std::filesystem::path folder = std::filesystem::path(user_data_dir) / kIdentifier;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return make_error(ec.message());
    // Some library versions report success when the path exists but is not a folder.
    if (!std::filesystem::is_directory(folder, ec)) {
        return make_error(ec ? ec.message() : std::generic_category().message(ENOTDIR));
    }
    return folder.string();
}

}  // namespace frostpad
