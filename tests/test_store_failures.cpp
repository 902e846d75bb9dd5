// The store when the machine misbehaves: a full disk, a failing disk, another program's lock.
// Faults come from a test VFS (fault_vfs.h) or from a real second connection.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include "commands.h"
#include "db.h"
#include "fault_vfs.h"
#include "protocol.h"
#include "sqlite_exec.h"
#include "startup_failure.h"
#include "store_failure.h"
#include "temp_dir.h"

namespace frostpad {
namespace {

using frostpad::testing::exec;
using frostpad::testing::FaultVfs;
using frostpad::testing::TempDir;

// Gives each test a store on the fault VFS with one saved note. The faults are set later, in the
// tests, so this preparation runs undisturbed. A failed ASSERT in SetUp keeps the test body from
// running.
class StoreFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the open, which needs the VFS to be registered already.
        FaultVfs::install();
        auto opened = NoteStore::open(FaultVfs::uri(dir_.file("frostpad.db")));
        ASSERT_TRUE(opened) << opened.error();
        store_.emplace(std::move(opened).value());
        auto note = store_->create();
        ASSERT_TRUE(note) << note.error();
        auto saved = store_->update(note->id, "title", "<p>stored</p>");
        ASSERT_TRUE(saved) << saved.error();
        id_ = note->id;
    }

    TempDir dir_;
    FaultVfs::Reset reset_;
    // Filled in SetUp, because opening can fail. It is declared after dir_, so it is destroyed
    // first and the database closes before its folder's object goes.
    std::optional<NoteStore> store_;
    int64_t id_ = 0;
};

// One fault with the answer it must produce. SQLITE_OK in write_fault means that writes work,
// which leaves lock_busy as the only fault.
struct FaultCase {
    const char* name;
    int write_fault;
    bool lock_busy;
    const char* message;
    const char* kind;
};

class StoreFaultCases : public StoreFaultTest, public ::testing::WithParamInterface<FaultCase> {};

// A failed save names its cause, leaves the stored note as it was, and the next save after the
// fault has gone lands on the same connection.
TEST_P(StoreFaultCases, AFailedSaveNamesItsCauseKeepsTheRowAndTheNextOneLands) {
    // The sequence is save with the fault, clear it, read, and save again, all through the same
    // store_. A transaction left open by the failed save would show up in the later steps.
    const FaultCase& fault = GetParam();
    FaultVfs::write_fault = fault.write_fault;
    FaultVfs::lock_busy = fault.lock_busy;
    auto failed = store_->update(id_, "title", "<p>typed</p>");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), fault.message);
    EXPECT_EQ(failed.failure().kind, fault.kind);

    // Both switches are cleared whichever was set, so the read and the second save run without
    // faults.
    FaultVfs::write_fault = SQLITE_OK;
    FaultVfs::lock_busy = false;
    auto before = store_->get(id_);
    ASSERT_TRUE(before) << before.error();
    EXPECT_EQ(before->content, "<p>stored</p>");
    auto landed = store_->update(id_, "title", "<p>typed</p>");
    ASSERT_TRUE(landed) << landed.error();
    EXPECT_EQ(landed->content, "<p>typed</p>");
}

// The last argument turns each case's name into the end of the test's name, so names must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Faults, StoreFaultCases,
                         ::testing::Values(FaultCase{"DiskFull", SQLITE_FULL, false,
                                                     "database or disk is full", kStoreFull},
                                           FaultCase{"WriteError", SQLITE_IOERR_WRITE, false,
                                                     "disk I/O error", kStoreUnreachable},
                                           FaultCase{"Locked", SQLITE_OK, true,
                                                     "database is locked", kStoreBusy}),
                         [](const auto& test) { return std::string(test.param.name); });

// The cause travels to the page beside SQLite's message.
TEST_F(StoreFaultTest, SaveNoteAnswersTheMessageAndItsCause) {
    // The store moves into the state here, so store_ must not be used in the rest of this test.
    DatabaseState state(std::move(*store_));
    CommandContext ctx{&state, nullptr, nullptr};
    FaultVfs::write_fault = SQLITE_FULL;
    auto answer = dispatch_command(
        ctx, "save_note",
        R"({"id":)" + std::to_string(id_) + R"(,"title":"t","content":"<p>x</p>"})");
    // There are two layers: the outer value says that there is an answer at all, the inner one
    // whether the command succeeded. A failed save is therefore an answer that holds an error.
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    EXPECT_EQ(shell::reply_envelope(*answer),
              R"({"error":"database or disk is full","kind":"full"})");
    // Failures without a cause keep the old form.
    FaultVfs::write_fault = SQLITE_OK;
    // The store holds a single note, so id 999 matches no row. That error has no kind, and the
    // reply leaves the field out instead of sending an empty one.
    auto missing = dispatch_command(ctx, "save_note", R"({"id":999,"title":"","content":""})");
    ASSERT_TRUE(missing);
    EXPECT_EQ(shell::reply_envelope(*missing), R"({"error":"Query returned no rows"})");
}

// Another program holds the write lock for a moment. The thread that opened the store (the UI
// thread) does not wait for it; any other thread does.
TEST(StoreLock, TheOpeningThreadFailsAtOnceWhileOthersWaitForTheLock) {
    TempDir dir;
    auto opened = NoteStore::open(dir.file("frostpad.db"));
    ASSERT_TRUE(opened) << opened.error();
    NoteStore store = std::move(opened).value();
    auto note = store.create();
    ASSERT_TRUE(note) << note.error();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("frostpad.db").c_str(), &other), SQLITE_OK);
    // BEGIN EXCLUSIVE runs on the calling thread, so the lock is already held when the lambda
    // returns. Only the release, 300 ms later, happens on the new thread.
    const auto hold_lock_briefly = [&] {
        exec(other, "BEGIN EXCLUSIVE");
        return std::thread([other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        });
    };

    std::thread releaser = hold_lock_briefly();
    auto here = store.update(note->id, "", "<p>from the UI thread</p>");
    // Joined before the first ASSERT, because a failed ASSERT returns from the test and destroying
    // a thread that can still be joined ends the program.
    releaser.join();
    ASSERT_FALSE(here);
    EXPECT_EQ(here.error(), "database is locked");
    EXPECT_EQ(here.failure().kind, kStoreBusy);

    // A thread object may be assigned to only after it has been joined, as it was above.
    releaser = hold_lock_briefly();
    // A starting value that is an error: if the worker never stored its result, the test would
    // fail with "not run".
    Result<Note> there = make_error("not run");
    // The same store is used from a second thread, so this save has to wait out the 300 ms and
    // then succeed.
    std::thread worker([&] { there = store.update(note->id, "", "<p>from a worker</p>"); });
    worker.join();
    releaser.join();
    ASSERT_TRUE(there) << there.error();
    EXPECT_EQ(there->content, "<p>from a worker</p>");
    sqlite3_close(other);
}

// Every (title, content) the file at `path` holds, read by a connection of its own.
std::vector<std::pair<std::string, std::string>> rows_in(const std::string& path) {
    // A separate connection sees what has been committed to the file, not what the store under
    // test believes it wrote. Opened read-only, it does not create a missing file: the open fails
    // the expectation and the list comes back empty.
    std::vector<std::pair<std::string, std::string>> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT title, content FROM notes ORDER BY id", -1, &stmt,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Both columns must hold text, since a NULL would come back as a null pointer, from
            // which no string can be made.
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                              reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// A sync tool or a clean-up script takes the data folder away while Frostpad runs.
TEST(StoreFileGone, ARemovedFolderIsWrittenBackWholeAndSavesGoOnThere) {
    TempDir dir;
    const std::string folder = dir.file("com.frostpad.app");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/frostpad.db";
    auto opened = NoteStore::open(path);
    ASSERT_TRUE(opened) << opened.error();
    NoteStore store = std::move(opened).value();
    auto first = store.create();
    ASSERT_TRUE(first && store.update(first->id, "一", "<p>before</p>"));

    std::filesystem::remove_all(folder);
    auto saved = store.update(first->id, "一", "<p>after the folder went</p>");
    ASSERT_TRUE(saved) << saved.error();
    // The store keeps its usual place; it does not move to a copy, as it does when another file
    // has taken the path.
    EXPECT_EQ(store.file_path(), path);
    EXPECT_EQ(rows_in(path), (Rows{{"一", "<p>after the folder went</p>"}}));

    // Once back, the file is the store's again: later saves land in it, not in the orphan.
    auto second = store.create();
    ASSERT_TRUE(second) << second.error();
    ASSERT_TRUE(store.update(second->id, "二", "<p>later</p>"));
    EXPECT_EQ(rows_in(path),
              (Rows{{"一", "<p>after the folder went</p>"}, {"二", "<p>later</p>"}}));
}

// A restored copy of the folder (an older frostpad.db) takes the path: it is left alone, the
// running program's notes go to a copy beside it, and no save counts as landed.
TEST(StoreFileGone, AReplacedFileIsLeftAloneAndTheNotesGoToACopyBesideIt) {
    TempDir dir;
    const std::string folder = dir.file("com.frostpad.app");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/frostpad.db";
    auto opened = NoteStore::open(path);
    ASSERT_TRUE(opened) << opened.error();
    NoteStore store = std::move(opened).value();
    auto note = store.create();
    ASSERT_TRUE(note && store.update(note->id, "mine", "<p>typed here</p>"));

    const std::string elsewhere = dir.file("restored.db");
    {
        // The scope closes this store before the rename. SQLite then folds the -wal into the
        // database, so moving the one file carries the whole note.
        auto other = NoteStore::open(elsewhere);
        ASSERT_TRUE(other) << other.error();
        auto old = other->create();
        ASSERT_TRUE(old && other->update(old->id, "theirs", "<p>older</p>"));
    }
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    std::filesystem::rename(elsewhere, path);

    // The first save meets the replaced file; the second shows that the state lasts. Both must
    // report failure, although the text does reach the copy each time.
    for (const char* text : {"<p>typed after</p>", "<p>and more</p>"}) {
        auto saved = store.update(note->id, "mine", text);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.failure().kind, kStoreReplaced);
        // After the failed save, file_path() names the copy, and the error text has to contain
        // that same path so that the user can find it.
        const std::string copy = store.file_path();
        EXPECT_EQ(std::filesystem::path(copy).parent_path(), folder);
        // rfind with position 0 can match only at the start, so a result of 0 means that the name
        // has this prefix.
        EXPECT_EQ(std::filesystem::path(copy).filename().string().rfind("frostpad.db.conflict-", 0),
                  0u)
            << copy;
        EXPECT_NE(saved.error().find(copy), std::string::npos) << saved.error();
        // The copy holds the latest text in its single row, so the second save updates the note
        // there and does not add another.
        EXPECT_EQ(rows_in(copy), (Rows{{"mine", text}}));
        EXPECT_EQ(rows_in(path), (Rows{{"theirs", "<p>older</p>"}}));
    }
}

// Binary, so the comparison before and after is byte for byte. A file that cannot be opened gives
// an empty string.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What stands where the notes file should, and what the start-up box then says of it. The
// file is left as it was.
TEST(StoreOpenFailure, TheBoxNamesTheFileAndWhatIsWrongAndTheFileStaysAsItWas) {
    // make puts the obstacle at the given path, and reason is the sentence that the box must
    // contain for it.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"garbage",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary) << std::string(4096, '\x5a') << "not notes";
         },
         "这个文件不是 Frostpad 的笔记文件，或者已经损坏。"},
        {"half a database",
         [](const std::string& path) {
             {
                 // An ASSERT inside this lambda leaves only the lambda, not the test around it.
                 auto whole = NoteStore::open(path);
                 ASSERT_TRUE(whole) << whole.error();
                 // 200 notes of 2000 characters come to about 400,000 bytes, so cutting the file
                 // in half removes pages that are in use.
                 for (int i = 0; i < 200; ++i) {
                     auto note = whole->create();
                     ASSERT_TRUE(note);
                     ASSERT_TRUE(whole->update(note->id, "t", std::string(2000, 'x')));
                 }
                 // Moves everything from the -wal into the main file. Without it much of the data
                 // could still be in the -wal, and halving the main file would not cut what the
                 // case is about.
                 exec(whole->handle(), "PRAGMA wal_checkpoint(TRUNCATE)");
             }
             // With its companions gone, SQLite has nothing from which to complete the shortened
             // file. Removing a file that is not there is no error.
             std::filesystem::remove(path + "-wal");
             std::filesystem::remove(path + "-shm");
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         },
         "这个文件不是 Frostpad 的笔记文件，或者已经损坏。"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         "这个位置是一个文件夹，不是笔记文件。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("frostpad.db");
        c.make(path);
        // A folder has no bytes to read, so the comparison before and after is made for the two
        // file cases alone.
        const bool folder = std::filesystem::is_directory(path);
        const std::string before = folder ? "" : file_bytes(path);

        auto opened = NoteStore::open(path);
        ASSERT_FALSE(opened);
        const std::string text = store_open_failure_message(path, opened.failure());
        // The box has to carry three things: where the file is, the reason in the user's language,
        // and SQLite's own message for anyone who has to look further.
        EXPECT_NE(text.find(path), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_NE(text.find(opened.error()), std::string::npos) << text;
        if (!folder) {
            EXPECT_EQ(file_bytes(path), before);
        }
    }
}

// The SQLite code alone does not settle the kind: the system's errno can refine it. Codes that
// match no named cause give an empty kind.
TEST(StoreFailureKind, NamesTheCausesAUserCanActOn) {
    struct Case {
        int code;
        int system_errno;
        // A std::string, so the comparison below is by text and not by pointer.
        std::string kind;
    };
    // The errno decides between the write errors: SQLITE_IOERR_WRITE with ENOSPC means a full
    // disk, while the same code with EIO means an unreachable one. Extended codes have to be
    // recognised too, so SQLITE_BUSY_SNAPSHOT counts as busy just as SQLITE_BUSY does.
    const Case cases[] = {
        {SQLITE_FULL, 0, kStoreFull},
        {SQLITE_IOERR_WRITE, ENOSPC, kStoreFull},
        {SQLITE_IOERR_FSYNC, EDQUOT, kStoreFull},
        {SQLITE_IOERR_WRITE, EIO, kStoreUnreachable},
        {SQLITE_BUSY, 0, kStoreBusy},
        {SQLITE_BUSY_SNAPSHOT, 0, kStoreBusy},
        {SQLITE_LOCKED, 0, kStoreBusy},
        {SQLITE_CANTOPEN, ENOENT, kStoreUnreachable},
        {SQLITE_READONLY_DBMOVED, 0, kStoreUnreachable},
        {SQLITE_CORRUPT, 0, ""},
        {SQLITE_NOMEM, 0, ""},
        {SQLITE_ERROR, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store_failure_kind(c.code, c.system_errno), c.kind) << c.code;
    }
}

}  // namespace
}  // namespace frostpad
