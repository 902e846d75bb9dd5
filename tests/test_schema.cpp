/*
 * Checks how a notes file is brought to the current layout version, and what happens when that
 * cannot be done. Raw SQLite connections set up files in a given state; then either
 * NoteStore::open upgrades them or migrate_schema runs a short list of steps made for the test.
 * The result is read back from the file through plain queries on its version, its layout and its
 * rows. Raw connections to a file are closed before NoteStore opens it, so the store meets the
 * file as a new start would.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db.h"
#include "schema.h"
#include "sqlite_exec.h"
#include "temp_dir.h"

namespace frostpad {
namespace {

using frostpad::testing::exec;
using frostpad::testing::TempDir;

// Lets unique_ptr close the connection on every way out of a test, including the early return of a
// failed ASSERT.
struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

// Creates the file if it is missing. The five-second busy timeout lets one connection wait for
// another's lock, which the test with two simultaneous starts needs.
Connection connect(const std::string& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    return Connection(db);
}

// Every row of a one-column query, as text.
std::vector<std::string> column(sqlite3* db, const std::string& sql) {
    // If the query does not compile, stmt stays null: the step then returns no row, finalize does
    // nothing, and the result is empty beside the recorded failure.
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    std::vector<std::string> out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // The text pointer is good only until the next step, so it is copied at once. A NULL
        // becomes "<null>", which keeps it apart from an empty string.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        out.emplace_back(text ? text : "<null>");
    }
    sqlite3_finalize(stmt);
    return out;
}

// Compares the SQL that created each table and index. SQLite's own objects are left out, such as
// the sqlite_sequence table that AUTOINCREMENT brings.
constexpr const char* kLayoutQuery =
    "SELECT type || ' ' || name || ': ' || sql FROM sqlite_master "
    "WHERE name NOT LIKE 'sqlite_%' ORDER BY name";
// Joins all five columns into one text, so a change in any of them changes the row's string.
constexpr const char* kRowsQuery =
    "SELECT id || '|' || title || '|' || content || '|' || created_at || '|' || updated_at "
    "FROM notes ORDER BY id";

// Files as each earlier Frostpad left them, with the notes they held.
struct OlderFile {
    // Used both as the trace label and as the file's name.
    const char* name;
    const char* sql;  // run on an empty file
};

// The second file inserts ids 1 and 2, deletes 1 and then inserts 3. It therefore holds notes 2
// and 3, with the id counter at 3.
const OlderFile kOlderFiles[] = {
    {"no file yet", ""},
    // The first releases kept no version: the layout is version 1's, user_version is 0.
    {"unversioned, with notes",
     "PRAGMA journal_mode = WAL;"
     "CREATE TABLE IF NOT EXISTS notes ("
     " id INTEGER PRIMARY KEY AUTOINCREMENT,"
     " title TEXT NOT NULL DEFAULT '',"
     " content TEXT NOT NULL DEFAULT '',"
     " created_at TEXT NOT NULL,"
     " updated_at TEXT NOT NULL"
     " );"
     "CREATE INDEX IF NOT EXISTS idx_notes_updated_at ON notes(updated_at DESC);"
     "INSERT INTO notes (title, content, created_at, updated_at) VALUES"
     " ('购物', '{\"type\":\"doc\"}', '2025-01-02T03:04:05.000+00:00',"
     "  '2025-01-02T03:04:06.000+00:00'),"
     " ('', '', '2025-02-01T00:00:00.000+00:00', '2025-02-01T00:00:00.000+00:00');"
     "DELETE FROM notes WHERE id = 1;"
     "INSERT INTO notes (title, content, created_at, updated_at) VALUES"
     " ('third', 'x', '2025-03-01T00:00:00.000+00:00', '2025-03-01T00:00:00.000+00:00');"},
};

TEST(Schema, EveryOlderFileOpensAtTheCurrentVersionWithItsNotesAndTheFreshLayout) {
    TempDir dir;
    std::vector<std::string> fresh_layout;
    {
        auto fresh = NoteStore::open(dir.file("fresh.db"));
        ASSERT_TRUE(fresh) << fresh.error();
        fresh_layout = column(fresh->handle(), kLayoutQuery);
        EXPECT_EQ(schema_version(fresh->handle()).value(), current_schema_version());
    }
    // The two are the notes table and its index on updated_at. The check also keeps the later
    // comparisons from passing on two empty lists.
    ASSERT_EQ(fresh_layout.size(), 2u);

    for (const OlderFile& older : kOlderFiles) {
        SCOPED_TRACE(older.name);
        const std::string path = dir.file(std::string(older.name) + ".db");
        std::vector<std::string> rows;
        {
            Connection db = connect(path);
            exec(db.get(), older.sql);
            // The empty file has no notes table yet, so the query would fail to compile; rows
            // stays empty, as expected after the upgrade.
            if (*older.sql) rows = column(db.get(), kRowsQuery);
        }
        // The first opening upgrades the file, and the second meets one that is already current
        // and must change nothing.
        for (int opening = 0; opening < 2; ++opening) {
            auto store = NoteStore::open(path);
            ASSERT_TRUE(store) << store.error();
            EXPECT_EQ(schema_version(store->handle()).value(), current_schema_version());
            EXPECT_EQ(column(store->handle(), kLayoutQuery), fresh_layout);
            EXPECT_EQ(column(store->handle(), kRowsQuery), rows);
        }
        // Ids keep counting from where the old file left them.
        auto store = NoteStore::open(path);
        auto created = store->create();
        ASSERT_TRUE(created) << created.error();
        // Three notes were ever inserted in the old file, so the next id is 4. In the file that
        // started empty it is 1.
        EXPECT_EQ(created->id, *older.sql ? 4 : 1);
    }
}

// A step and its version number stand or fall together. Step 2 manages to create its table before
// the insert fails, yet that table must not remain.
TEST(Schema, AFailingStepLeavesTheFileAtTheLastGoodVersion) {
    TempDir dir;
    Connection db = connect(dir.file("steps.db"));
    const SchemaStep steps[] = {
        {1, "CREATE TABLE first (a);"},
        {2, "CREATE TABLE second (b); INSERT INTO no_such_table VALUES (1);"},
    };
    Status failed = migrate_schema(db.get(), steps);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no such table: no_such_table");
    EXPECT_EQ(schema_version(db.get()).value(), 1);
    EXPECT_EQ(column(db.get(), "SELECT name FROM sqlite_master ORDER BY name"),
              std::vector<std::string>{"first"});

    // Mended, the same list carries on from version 1.
    const SchemaStep mended[] = {steps[0], {2, "CREATE TABLE second (b);"}};
    Status done = migrate_schema(db.get(), mended);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(schema_version(db.get()).value(), 2);
    EXPECT_EQ(column(db.get(), "SELECT name FROM sqlite_master ORDER BY name"),
              (std::vector<std::string>{"first", "second"}));
}

TEST(Schema, AFileFromANewerFrostpadIsRefusedUntouched) {
    TempDir dir;
    const std::string path = dir.file("newer.db");
    // One above the highest version this program knows, the smallest number that has to be
    // refused.
    const int newer = current_schema_version() + 1;
    {
        Connection db = connect(path);
        exec(db.get(),
             "CREATE TABLE notes (id INTEGER PRIMARY KEY, body BLOB);"
             "PRAGMA user_version = " +
                 std::to_string(newer));
    }
    auto store = NoteStore::open(path);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(), "the notes database was written by a newer Frostpad (layout version " +
                                 std::to_string(newer) + "; this one knows up to " +
                                 std::to_string(current_schema_version()) + ")");
    Connection db = connect(path);
    EXPECT_EQ(schema_version(db.get()).value(), newer);
    // This notes table has no index and other columns than the current layout, so an upgrade step
    // run by mistake would be likely to show here.
    EXPECT_EQ(column(db.get(), "SELECT name FROM sqlite_master"),
              std::vector<std::string>{"notes"});
}

TEST(Schema, TwoStartsOnOneFreshFileRunEachStepOnce) {
    TempDir dir;
    const std::string path = dir.file("race.db");
    // Steps 2 and 3 add a row each time they run, so a step run by both threads would appear
    // twice, as in "2", "2", "3".
    const SchemaStep steps[] = {
        {1, "CREATE TABLE IF NOT EXISTS log (step);"},
        {2, "INSERT INTO log VALUES (2);"},
        {3, "INSERT INTO log VALUES (3);"},
    };
    for (int round = 0; round < 20; ++round) {
        const std::string file = path + std::to_string(round);
        // Sized before the threads start, so each one writes its own element and the vector never
        // moves.
        std::vector<Status> results(2, ok_status());
        std::latch both_connected(2);
        std::vector<std::thread> starts;
        starts.reserve(2);
        for (int i = 0; i < 2; ++i) {
            starts.emplace_back([&, i] {
                Connection db = connect(file);
                // Both threads wait here until the other has its connection, so the two migrations
                // begin as close together as possible.
                both_connected.arrive_and_wait();
                results[static_cast<size_t>(i)] = migrate_schema(db.get(), steps);
            });
        }
        // The results may be read only once both threads have finished writing them.
        for (auto& start : starts) start.join();
        for (const Status& result : results) ASSERT_TRUE(result) << result.error();
        Connection db = connect(file);
        EXPECT_EQ(column(db.get(), "SELECT step FROM log ORDER BY step"),
                  (std::vector<std::string>{"2", "3"}))
            << "round " << round;
    }
}

}  // namespace
}  // namespace frostpad
