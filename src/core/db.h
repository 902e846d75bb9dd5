// The notes store: the data folder, the one SQLite connection (NoteStore) and the lock that
// guards it (DatabaseState). Nothing else in the host touches the database file.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "result.h"

struct sqlite3;

namespace frostpad {

struct Note {
    int64_t id = 0;
    std::string title;
    std::string content;
    std::string created_at;
    std::string updated_at;

    bool operator==(const Note&) const = default;
};

// One row as SQLite holds it while a statement sits on it: the texts point into SQLite's own
// buffers and are valid only until the next row.
struct NoteView {
    int64_t id = 0;
    std::string_view title;
    std::string_view content;
    std::string_view created_at;
    std::string_view updated_at;
};

// The message of NoteStore::get (and so of update) when no row has the id.
inline constexpr std::string_view kNoRowsMessage = "Query returned no rows";

// How long an operation waits for another program's lock on the file, where it may wait.
inline constexpr int kBusyWaitMs = 5000;

// Owns one open connection. Not thread-safe by itself (the connection is opened without SQLite's
// own mutex): DatabaseState serialises every use.
//
// The thread that opened the store (the UI thread) never waits for another program's lock once
// the store is open: its operations fail at once with SQLITE_BUSY ("database is locked", kind
// kStoreBusy) and the page retries later, so the window never freezes. Other threads (the list
// written in parts) wait up to kBusyWaitMs, as the opening itself does.
class NoteStore {
public:
    // Opens or creates the database file, sets up the connection (WAL) and brings the file's
    // layout up to date (schema.h).
    static Result<NoteStore> open(const std::string& path);

    NoteStore(NoteStore&&) noexcept = default;
    NoteStore& operator=(NoteStore&&) noexcept = default;
    NoteStore(const NoteStore&) = delete;
    NoteStore& operator=(const NoteStore&) = delete;
    ~NoteStore() = default;

    // No query: every note. A query (even ""): notes whose title or content is LIKE %query%.
    // Newest updated_at first, ties by id descending.
    Result<std::vector<Note>> list(const std::optional<std::string>& query);
    // The same rows in the same order, handed to `each` one by one without copying them out of
    // SQLite (list_notes writes its answer straight from them). A failing row ends the walk with
    // its message after `each` has seen the rows before it.
    Status list_each(const std::optional<std::string>& query,
                     const std::function<void(const NoteView&)>& each);
    Result<Note> create();
    Result<Note> update(int64_t id, const std::string& title, const std::string& content);
    // Succeeds whether or not a row had the id.
    Status remove(int64_t id);
    Result<Note> get(int64_t id);
    // The database's size in bytes, all its pages: a bound on the notes' stored text.
    Result<uint64_t> stored_bytes();

    // The raw connection, for benchmarks and tests that set up rows directly.
    sqlite3* handle() const { return db_.get(); }

    // The thread whose operations never wait for a lock (the opening one by default).
    void set_no_wait_thread(std::thread::id thread) { busy_->no_wait_thread = thread; }

    // Where the store's notes are now: the file it opened, or the copy it wrote beside a
    // file that replaced it (see update).
    const std::string& file_path() const { return file_.path; }

    // Puts another file in the store's place: the connection closes, `swap` changes what lies
    // at `path` (it must leave a notes file there, the old one when it fails; it is told where
    // the notes were until then, see file_path), and the store opens what is there, brought up
    // to date. Answers the swap's failure, or the reopening's. A store that could not open
    // again has no connection left (is_open() is false).
    using FileSwap = std::function<Status(const std::string& closed_path)>;
    Status replace_file(const std::string& path, const FileSwap& swap);
    bool is_open() const { return db_ != nullptr; }

private:
    // The file the connection writes, as the file system knew it when it was opened: a sync
    // tool or a clean-up script may remove it or put another in its place meanwhile.
    struct FileIdentity {
        std::string path;  // empty: not a file we can watch (an in-memory store)
        uint64_t device = 0;
        uint64_t inode = 0;
        // Another file took the path: the notes live on in a copy beside it, and every save
        // says so rather than "saved".
        bool replaced = false;
    };
    // Before a write: the connection's file is still the one at its path. A removed file is
    // written back whole at the path (folder and all) and the connection moves to it; a file
    // replaced by another is left alone, a copy of the notes goes beside it and the
    // connection moves to the copy. Fails only when neither can be written.
    static FileIdentity identity_of(sqlite3* db);
    Status keep_file_in_place();
    Status reopen_at(const std::string& path);
    // Marks a write that landed in the copy beside a replacing file as not reachable there.
    Status landed_where_reachable();

    struct Closer {
        void operator()(sqlite3* db) const;
    };
    // Where the connection's busy handler looks; its address stays put when the store moves.
    struct BusyPolicy {
        std::thread::id no_wait_thread;
    };
    static int on_busy(void* policy, int attempts);
    explicit NoteStore(sqlite3* db)
        : busy_(std::make_unique<BusyPolicy>(BusyPolicy{std::this_thread::get_id()})), db_(db) {}

    std::unique_ptr<BusyPolicy> busy_;
    std::unique_ptr<sqlite3, Closer> db_;
    FileIdentity file_;
};

inline constexpr std::string_view kPoisonedLockMessage =
    "poisoned lock: another task failed inside";

// The one store behind one lock. An operation that throws while holding the lock leaves it
// poisoned: every later with_store fails with kPoisonedLockMessage without touching the store,
// because the connection may be in a state nobody planned for.
class DatabaseState {
public:
    explicit DatabaseState(NoteStore store) : store_(std::move(store)) {}
    DatabaseState(const DatabaseState&) = delete;
    DatabaseState& operator=(const DatabaseState&) = delete;

    // Runs f(NoteStore&) under the lock and returns its Result (or Status).
    template <class F>
    auto with_store(F&& f) -> std::invoke_result_t<F, NoteStore&> {
        using R = std::invoke_result_t<F, NoteStore&>;
        std::lock_guard<std::mutex> lock(mutex_);
        if (poisoned_) return R(make_error(std::string(kPoisonedLockMessage)));
        try {
            return std::forward<F>(f)(store_);
        } catch (const std::exception& e) {
            poisoned_ = true;
            return R(make_error(e.what()));
        } catch (...) {
            poisoned_ = true;
            return R(make_error("unknown exception inside the store lock"));
        }
    }

    // NoteStore::replace_file under the lock. A store left without a connection poisons the
    // lock: no later operation reaches it.
    Status replace_file(const std::string& path, const NoteStore::FileSwap& swap) {
        return with_store([&](NoteStore& store) {
            Status done = store.replace_file(path, swap);
            if (!store.is_open()) throw std::runtime_error(done ? "" : done.error());
            return done;
        });
    }

    bool is_poisoned() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return poisoned_;
    }

private:
    mutable std::mutex mutex_;
    bool poisoned_ = false;
    NoteStore store_;
};

// Creates (again, on every call) the folder named by the application id (kIdentifier, e.g.
// "com.frostpad.app") under the per-user data folder `user_data_dir`, with every missing parent,
// and returns its path; or the system's description of the failure.
Result<std::string> ensure_data_folder(const std::string& user_data_dir);

}  // namespace frostpad
