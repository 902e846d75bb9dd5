/*
 * Exercises the SQLite note store against real database files, each test in its own TempDir. One
 * fixture opens a NoteStore per test and drives it through create, update, get, list and remove,
 * while a raw handle plants odd values or reads the tables without going through the store. A
 * second fixture wraps a store in DatabaseState, whose with_store runs a callback on it, turns
 * exceptions into errors and then refuses further use. The remaining tests cover opening difficult
 * files and preparing the data folder. Expected orders rely on the list rule: latest updated_at
 * first, then higher id.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

#include "db.h"
#include "sqlite_exec.h"
#include "temp_dir.h"

namespace frostpad {
namespace {

using frostpad::testing::exec;
using frostpad::testing::TempDir;
using namespace std::string_literals;

// Used with regex_match, so the whole string must fit. The fraction is either absent or exactly 3,
// 6 or 9 digits, and the offset is spelled +00:00: "14:28:32.123+00:00" fits after a date, while
// ".12" or a trailing Z does not.
const std::regex kTimestampForm(
    R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");

// Reads the first column of the first row. A query that yields no row gives -1, which cannot be
// mistaken for a real count of 0. The prepare check is an EXPECT because ASSERT macros return
// without a value and so cannot be used in a function that returns one.
int64_t count_rows(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    int64_t n = -1;
    if (sqlite3_step(stmt) == SQLITE_ROW) n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

// Keeps the order of the notes, so comparing the result with a literal vector checks sorting as
// well as membership.
std::vector<int64_t> ids(const std::vector<Note>& notes) {
    std::vector<int64_t> out;
    out.reserve(notes.size());
    for (const Note& note : notes) out.push_back(note.id);
    return out;
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own folder
// and an empty table, and ids start again at 1.
class NoteStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = NoteStore::open(path());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no body runs with
        // store_ still empty.
        ASSERT_TRUE(opened) << opened.error();
        store_.emplace(std::move(opened).value());
    }

    std::string path() const { return dir_.file("frostpad.db"); }
    NoteStore& store() { return *store_; }

    // A note with the given title and content, created and saved through the store.
    Note make(const std::string& title, const std::string& content) {
        // Saving takes two steps: create inserts an empty row and assigns the id, then update
        // fills in the texts and stamps the time. The returned note is the one from update, so its
        // updated_at is that of the save.
        auto note = store().create();
        EXPECT_TRUE(note) << note.error();
        auto saved = store().update(note->id, title, content);
        EXPECT_TRUE(saved) << saved.error();
        return *saved;
    }

    // A failed list is recorded as a test failure and yields an empty vector, because there is no
    // value to read ids from.
    std::vector<int64_t> search(const std::string& query) {
        auto found = store().list(query);
        EXPECT_TRUE(found) << found.error();
        return found ? ids(*found) : std::vector<int64_t>{};
    }

    // Declared before store_ and therefore destroyed after it, so the store is gone before the
    // directory object is.
    TempDir dir_;
    // Optional because the store can be built only once open has succeeded, and so that a test can
    // destroy it early with reset().
    std::optional<NoteStore> store_;
};

TEST_F(NoteStoreTest, FreshFolderGetsTheFileTableIndexAndAnEmptyList) {
    EXPECT_TRUE(std::filesystem::exists(path()));
    sqlite3* db = store().handle();
    EXPECT_EQ(count_rows(db,
                         "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                         "name = 'notes'"),
              1);
    EXPECT_EQ(count_rows(db,
                         "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                         "name = 'idx_notes_updated_at' AND tbl_name = 'notes'"),
              1);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // The text pointer belongs to the statement and is valid only until it is finalized, so the
    // comparison has to come first.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
    sqlite3_finalize(stmt);

    auto all = store().list(std::nullopt);
    ASSERT_TRUE(all) << all.error();
    EXPECT_TRUE(all->empty());
}

TEST_F(NoteStoreTest, ReopeningKeepsEveryRow) {
    const Note a = make("first", "<p>one</p>");
    const Note b = make("second", "<p>two</p>");
    // Destroys the first store before the second open, so the rows must come from the file and not
    // from a connection that is still alive.
    store_.reset();

    auto reopened = NoteStore::open(path());
    ASSERT_TRUE(reopened) << reopened.error();
    auto all = reopened->list(std::nullopt);
    ASSERT_TRUE(all) << all.error();
    ASSERT_EQ(all->size(), 2u);
    // No pause is needed between the two saves: if both got the same updated_at, the higher id
    // still puts b first.
    EXPECT_EQ((*all)[0], b);
    EXPECT_EQ((*all)[1], a);
}

TEST_F(NoteStoreTest, CreateOnAnEmptyTable) {
    auto note = store().create();
    ASSERT_TRUE(note) << note.error();
    EXPECT_EQ(note->id, 1);
    EXPECT_EQ(note->title, "");
    EXPECT_EQ(note->content, "");
    EXPECT_EQ(note->created_at, note->updated_at);
    EXPECT_TRUE(std::regex_match(note->created_at, kTimestampForm)) << note->created_at;

    auto stored = store().get(1);
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(*stored, *note);
}

// After removing 3 the highest remaining id is 2, so numbering from the current maximum would hand
// out 3 again. Expecting 4 requires the store to remember the highest id ever used.
TEST_F(NoteStoreTest, IdsAreNeverReusedAfterDeletingTheHighest) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(store().create());
    ASSERT_TRUE(store().remove(3));
    auto next = store().create();
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->id, 4);
}

TEST_F(NoteStoreTest, UpdateStoresTheTextsAndReturnsTheRowAsReRead) {
    auto created = store().create();
    ASSERT_TRUE(created);
    // The quotes and the DROP TABLE text would end or alter the statement if the title were pasted
    // into the SQL; it must come back unchanged as plain data.
    const std::string title = "It's \"quoted\"'; DROP TABLE notes; --";
    // The s suffix builds the string with its full length. Without it the conversion from a C
    // string would stop at the embedded NUL, leaving "<p>nul", and the test would no longer cover
    // length-aware storing and reading.
    const std::string content = "<p>nul\0inside</p><p>😀 中文</p>"s;
    auto saved = store().update(created->id, title, content);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->id, created->id);
    EXPECT_EQ(saved->title, title);
    EXPECT_EQ(saved->content, content);
    EXPECT_EQ(saved->created_at, created->created_at);

    auto stored = store().get(created->id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, *saved);
}

TEST_F(NoteStoreTest, UpdateWithUnchangedTextsStillStampsALaterTime) {
    auto created = store().create();
    ASSERT_TRUE(created);
    // Timestamps may have only millisecond digits, so a pause of 2 ms ensures that the next stamp
    // differs. EXPECT_GT then compares the strings character by character, which agrees with time
    // order for this format.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto first = store().update(created->id, "", "");
    ASSERT_TRUE(first) << first.error();
    EXPECT_GT(first->updated_at, created->updated_at);
    EXPECT_EQ(first->created_at, created->created_at);

    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto second = store().update(created->id, "", "");
    ASSERT_TRUE(second) << second.error();
    EXPECT_GT(second->updated_at, first->updated_at);
    EXPECT_EQ(second->created_at, created->created_at);
}

TEST_F(NoteStoreTest, UpdateOfAMissingIdFailsAndInsertsNothing) {
    make("kept", "<p>kept</p>");
    auto result = store().update(42, "ghost", "<p>ghost</p>");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Query returned no rows");
    EXPECT_EQ(count_rows(store().handle(), "SELECT count(*) FROM notes"), 1);
}

TEST_F(NoteStoreTest, GetOfAMissingIdFails) {
    auto result = store().get(7);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Query returned no rows");
}

// Removing is idempotent: a second removal, an id that was never assigned and a negative id all
// succeed, unlike get and update, which report a missing row as an error.
TEST_F(NoteStoreTest, DeleteRemovesTheRowAndSucceedsForMissingIds) {
    const Note note = make("x", "y");
    EXPECT_TRUE(store().remove(note.id));
    EXPECT_FALSE(store().get(note.id));
    EXPECT_TRUE(store().remove(note.id));
    EXPECT_TRUE(store().remove(999));
    EXPECT_TRUE(store().remove(-1));
}

// The note with neither title nor content must be found too, so an empty query has to match empty
// text. It comes last because it was made first.
TEST_F(NoteStoreTest, EmptyQueryMatchesEveryNoteIncludingEmptyOnes) {
    const Note empty = *store().create();
    const Note full = make("t", "<p>c</p>");
    EXPECT_EQ(search(""), (std::vector<int64_t>{full.id, empty.id}));
}

TEST_F(NoteStoreTest, QueryMatchesTitleOrContentAsASubstring) {
    const Note in_title = make("meeting notes", "<p>x</p>");
    const Note in_content = make("", "<p>the meeting</p>");
    make("other", "<p>nothing</p>");
    EXPECT_EQ(search("meeting"), (std::vector<int64_t>{in_content.id, in_title.id}));
}

// This is how SQLite's LIKE behaves by default: it folds case for ASCII letters only. The next
// test holds the other half of the rule, where "Ä" and "ä" stay distinct.
TEST_F(NoteStoreTest, AsciiLettersMatchWithoutRegardToCase) {
    const Note upper = make("ABC", "");
    const Note lower = make("xabcx", "");
    EXPECT_EQ(search("abc"), (std::vector<int64_t>{lower.id, upper.id}));
    EXPECT_EQ(search("ABC"), (std::vector<int64_t>{lower.id, upper.id}));
}

TEST_F(NoteStoreTest, OtherCharactersMatchOnlyThemselves) {
    const Note chinese = make("中文笔记", "<p>内容</p>");
    // Near misses for the query "中文": here the two characters are split between title and content,
    // and in the next note a space separates them. Only an unbroken run within one column counts.
    make("中国", "<p>文</p>");
    make("", "<p>中 文</p>");
    const Note umlaut_upper = make("Äpfel", "");
    const Note umlaut_lower = make("äpfel", "");
    EXPECT_EQ(search("中文"), (std::vector<int64_t>{chinese.id}));
    EXPECT_EQ(search("Ä"), (std::vector<int64_t>{umlaut_upper.id}));
    EXPECT_EQ(search("ä"), (std::vector<int64_t>{umlaut_lower.id}));
}

// An underscore in the query stands for exactly one character, so "a_c" finds "abc", "AXC" (case
// is ignored) and the literal "a_c", but not "ac", which has nothing between the letters. A lone
// percent sign matches all four notes.
TEST_F(NoteStoreTest, PercentAndUnderscoreActAsWildcards) {
    const Note abc = make("abc", "");
    const Note axc = make("", "<p>AXC</p>");
    const Note literal = make("a_c", "");
    make("ac", "");
    EXPECT_EQ(search("a_c"), (std::vector<int64_t>{literal.id, axc.id, abc.id}));
    EXPECT_EQ(search("%").size(), 4u);
}

// The search runs over the raw HTML, so "p" finds the paragraph tags even in a note with no
// visible text. The last two notes contain no letter p at all, neither in "hello" nor in the img
// tag.
TEST_F(NoteStoreTest, TagsInTheStoredHtmlMatchToo) {
    const Note paragraph = make("hello", "<p>hello</p>");
    const Note empty_body = make("", "<p></p>");
    make("hello", "");
    make("", "<img src=\"x.gif\">");
    EXPECT_EQ(search("p"), (std::vector<int64_t>{empty_body.id, paragraph.id}));
}

TEST_F(NoteStoreTest, EqualUpdateTimesListTheHigherIdFirst) {
    const Note a = make("a", "");
    const Note b = make("b", "");
    const Note c = make("c", "");
    // Times are written through the raw handle because update stamps its own. Notes a and c tie
    // and b is one second older, so the order c, a, b differs from plain descending ids, which
    // would give c, b, a.
    exec(store().handle(),
         "UPDATE notes SET updated_at = '2026-12-14T14:28:32.123+00:00' WHERE id IN (" +
             std::to_string(a.id) + ", " + std::to_string(c.id) + ")");
    exec(store().handle(), "UPDATE notes SET updated_at = '2026-12-14T14:28:31+00:00' WHERE id = " +
                               std::to_string(b.id));
    auto all = store().list(std::nullopt);
    ASSERT_TRUE(all);
    EXPECT_EQ(ids(*all), (std::vector<int64_t>{c.id, a.id, b.id}));
    EXPECT_EQ(search(""), (std::vector<int64_t>{c.id, a.id, b.id}));
}

// Times sort as text, and the two strings first differ right after "32": '.' in one, '+' in the
// other. '.' has the higher character code, so the fraction counts as later. The later note has
// the lower id, so falling back to id order would fail here.
TEST_F(NoteStoreTest, AWholeSecondSortsBeforeOneMillisecondLater) {
    const Note later = make("later", "");
    const Note whole = make("whole", "");
    exec(store().handle(),
         "UPDATE notes SET updated_at = '2026-12-14T14:28:32.001+00:00' "
         "WHERE id = " +
             std::to_string(later.id));
    exec(store().handle(),
         "UPDATE notes SET updated_at = '2026-12-14T14:28:32+00:00' "
         "WHERE id = " +
             std::to_string(whole.id));
    auto all = store().list(std::nullopt);
    ASSERT_TRUE(all);
    EXPECT_EQ(ids(*all), (std::vector<int64_t>{later.id, whole.id}));
}

TEST_F(NoteStoreTest, ListIsNewestSaveFirst) {
    const Note a = make("a", "");
    const Note b = make("b", "");
    // Without the pause the update of a could share its millisecond with the save of b, and the
    // tie would then list b first because of its higher id.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(store().update(a.id, "a2", ""));
    auto all = store().list(std::nullopt);
    ASSERT_TRUE(all);
    EXPECT_EQ(ids(*all), (std::vector<int64_t>{a.id, b.id}));
}

TEST_F(NoteStoreTest, AStoredBlobIsATypeMismatchNamingTheColumn) {
    const Note note = make("fine", "fine");
    make("also fine", "");
    // SQLite does not convert blobs to suit a column's declared type, so the value stays a blob.
    // The index in the message counts from zero: id is 0 and title is 1.
    exec(store().handle(),
         "UPDATE notes SET title = X'00FF' WHERE id = " + std::to_string(note.id));
    auto got = store().get(note.id);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "Invalid column type Blob at index: 1, name: title");
    // The first bad row ends the list: no partial answer.
    auto all = store().list(std::nullopt);
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error(), "Invalid column type Blob at index: 1, name: title");
}

TEST_F(NoteStoreTest, ListEachWalksTheRowsInListOrderWithoutCopies) {
    const Note a = make("a", "<p>A</p>");
    const Note b = make("b", "<p>B</p>");
    std::vector<Note> seen;
    Status done = store().list_each(std::nullopt, [&](const NoteView& row) {
        // Copies each field into an owning string, so the collected rows can be compared after the
        // walk has ended.
        seen.push_back(Note{row.id, std::string(row.title), std::string(row.content),
                            std::string(row.created_at), std::string(row.updated_at)});
    });
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(seen, (std::vector<Note>{b, a}));

    seen.clear();
    // Matches only note a: its title "a" and content "A" both fit regardless of case, while note b
    // contains no such letter.
    ASSERT_TRUE(store().list_each("A", [&](const NoteView& row) {
        seen.push_back(Note{row.id, std::string(row.title), std::string(row.content),
                            std::string(row.created_at), std::string(row.updated_at)});
    }));
    EXPECT_EQ(seen, (std::vector<Note>{a}));
}

TEST_F(NoteStoreTest, ListEachStopsAtTheFirstBadRow) {
    const Note good = make("good", "");
    const Note bad = make("bad", "");
    exec(store().handle(), "UPDATE notes SET content = X'01' WHERE id = " + std::to_string(bad.id));
    // As the later save, the bad note would be listed first and nothing would be seen. Moving it
    // back to 2000 sorts it last, so the good row reaches the callback before the error ends the
    // walk.
    exec(store().handle(), "UPDATE notes SET updated_at = '2000-01-01T00:00:00+00:00' WHERE id = " +
                               std::to_string(bad.id));
    std::vector<int64_t> seen;
    Status done =
        store().list_each(std::nullopt, [&](const NoteView& row) { seen.push_back(row.id); });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "Invalid column type Blob at index: 2, name: content");
    EXPECT_EQ(seen, (std::vector<int64_t>{good.id}));
}

// A file changed from outside: the set-up batch leaves an existing table as it is, so a looser
// schema lets values of other types in.
TEST(NoteStoreForeignFile, TypeMismatchesNameIndexColumnAndStoredType) {
    TempDir dir;
    const std::string path = dir.file("frostpad.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // Columns declared without a type have no affinity, so SQLite keeps 'two', 1.5 and 17 as
        // text, real and integer. Each of the first four rows breaks a different column; the fifth
        // is fine.
        exec(db,
             "CREATE TABLE notes (id, title TEXT, content TEXT, created_at, updated_at, "
             "extra TEXT);"
             "INSERT INTO notes VALUES (1, NULL, 'c', 't', 'u', 'kept');"
             "INSERT INTO notes VALUES ('two', 't', 'c', 't', 'u', NULL);"
             "INSERT INTO notes VALUES (3, 't', 'c', 1.5, 'u', NULL);"
             "INSERT INTO notes VALUES (4, 't', 'c', 't', 17, NULL);"
             "INSERT INTO notes VALUES (5, 't', 'c', 't', 'u', NULL);");
        sqlite3_close(db);
    }
    auto store = NoteStore::open(path);
    ASSERT_TRUE(store) << store.error();
    // The extra column and its value are still there after opening, so the table was neither
    // replaced nor rebuilt.
    EXPECT_EQ(count_rows(store->handle(), "SELECT count(*) FROM notes WHERE extra = 'kept'"), 1);

    EXPECT_EQ(store->get(1).error(), "Invalid column type Null at index: 1, name: title");
    EXPECT_EQ(store->get(3).error(), "Invalid column type Real at index: 3, name: created_at");
    EXPECT_EQ(store->get(4).error(), "Invalid column type Integer at index: 4, name: updated_at");
    auto fine = store->get(5);
    ASSERT_TRUE(fine) << fine.error();
    EXPECT_EQ(fine->created_at, "t");

    auto all = store->list(std::nullopt);
    ASSERT_FALSE(all);
    // Four of the five rows are bad in different ways, so just the common start of the message is
    // checked, whichever row is met first.
    EXPECT_NE(all.error().find("Invalid column type"), std::string::npos) << all.error();

    // Leaves the row whose id is the text 'two', so the next error must come from column 0.
    exec(store->handle(), "DELETE FROM notes WHERE id IN (1, 3, 4, 5)");
    EXPECT_EQ(store->list("").error(), "Invalid column type Text at index: 0, name: id");
}

TEST(NoteStoreOpen, AFileThatIsNotADatabaseFailsWithSqlitesMessage) {
    TempDir dir;
    const std::string path = dir.file("frostpad.db");
    {
        std::ofstream garbage(path, std::ios::binary);
        // Gives the same bytes on each run, beginning 0, 239, 222, which is not the header text of
        // a SQLite file. Leaving the block closes the stream, so the data is written out before
        // the store opens the file.
        for (int i = 0; i < 4096; ++i) garbage.put(static_cast<char>((i * 7919) & 0xFF));
    }
    auto store = NoteStore::open(path);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(), "file is not a database");
}

// SQLite creates a missing database file but not the folders above it, so opening fails here.
TEST(NoteStoreOpen, AMissingFolderFailsWithSqlitesMessage) {
    TempDir dir;
    auto store = NoteStore::open(dir.file("no/such/folder/frostpad.db"));
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(), "unable to open database file");
}

// SQLite treats a file of zero length as a new, empty database, so opening must succeed and set up
// the table.
TEST(NoteStoreOpen, AnEmptyExistingFileIsAValidDatabase) {
    TempDir dir;
    const std::string path = dir.file("frostpad.db");
    std::ofstream(path).close();
    auto store = NoteStore::open(path);
    ASSERT_TRUE(store) << store.error();
    EXPECT_TRUE(store->list(std::nullopt));
}

// Moves the store out of the result and then once more after a row has been written. The last
// owner must still reach that row, and the moved-from objects are destroyed at the end of the test
// as well.
TEST(NoteStoreOpen, MovedStoreKeepsWorking) {
    TempDir dir;
    auto opened = NoteStore::open(dir.file("frostpad.db"));
    ASSERT_TRUE(opened);
    NoteStore store = std::move(opened).value();
    ASSERT_TRUE(store.create());
    NoteStore other = std::move(store);
    auto all = other.list(std::nullopt);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 1u);
}

class DatabaseStateTest : public ::testing::Test {
protected:
    DatabaseStateTest() : state_(NoteStore::open(dir_.file("frostpad.db")).value()) {}

    // Must stay above state_: members are initialised in declaration order, and the initialiser of
    // state_ asks dir_ for the file path.
    TempDir dir_;
    DatabaseState state_;
};

// with_store returns whatever type the callback returns, a note result or a Status. An ordinary
// error, such as the missing id 9, passes through as a value and does not poison the state; only
// an exception does.
TEST_F(DatabaseStateTest, PassesTheOperationsResultThrough) {
    auto note = state_.with_store([](NoteStore& store) { return store.create(); });
    ASSERT_TRUE(note) << note.error();
    EXPECT_EQ(note->id, 1);
    auto missing = state_.with_store([](NoteStore& store) { return store.get(9); });
    EXPECT_EQ(missing.error(), "Query returned no rows");
    Status removed = state_.with_store([](NoteStore& store) { return store.remove(1); });
    EXPECT_TRUE(removed);
    EXPECT_FALSE(state_.is_poisoned());
}

TEST_F(DatabaseStateTest, AThrowingOperationPoisonsTheLock) {
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void, leaving no result type to carry the error.
    auto failed = state_.with_store(
        [](NoteStore&) -> Result<Note> { throw std::runtime_error("store exploded"); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "store exploded");
    EXPECT_TRUE(state_.is_poisoned());

    // Shows that the callback is not run at all once the state is poisoned; checking the returned
    // error alone would not prove that.
    bool called = false;
    auto after = state_.with_store([&](NoteStore& store) {
        called = true;
        return store.list(std::nullopt);
    });
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), "poisoned lock: another task failed inside");
    EXPECT_FALSE(called);

    Status status = state_.with_store([&](NoteStore& store) {
        called = true;
        return store.remove(1);
    });
    EXPECT_EQ(status.error(), "poisoned lock: another task failed inside");
    EXPECT_FALSE(called);
}

// An int has no what() text, so the test checks for failure and poisoning without expecting a
// particular message.
TEST_F(DatabaseStateTest, AnyThrownValuePoisonsTheLock) {
    auto failed = state_.with_store([](NoteStore&) -> Status { throw 42; });
    ASSERT_FALSE(failed);
    EXPECT_TRUE(state_.is_poisoned());
}

// Four threads create 25 notes each. The set drops duplicates and failed creates are not recorded,
// so a size of 100 means that every call succeeded with an id of its own.
TEST_F(DatabaseStateTest, SerialisesUseFromSeveralThreads) {
    std::vector<std::thread> threads;
    threads.reserve(4);
    // Sized before any thread starts and not resized later, so the references held by the threads
    // stay valid. Each thread appends to its own vector, which leaves state_ as the only thing
    // they share.
    std::vector<std::vector<int64_t>> created(4);
    for (std::vector<int64_t>& mine : created) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                auto note = state_.with_store([](NoteStore& store) { return store.create(); });
                if (note) mine.push_back(note->id);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<int64_t> all;
    for (const auto& list : created) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 100u);
}

TEST(EnsureDataFolder, CreatesTheFolderWithEveryMissingParent) {
    TempDir dir;
    const std::string base = dir.file("deep/er/share");
    auto folder = ensure_data_folder(base);
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, base + "/com.frostpad.app");
    EXPECT_TRUE(std::filesystem::is_directory(*folder));

    // Existing is fine, and a removed folder is created again on the next call.
    EXPECT_TRUE(ensure_data_folder(base));
    // Deletes the folder between calls, so the next call has to look at the disk again and cannot
    // rely on an earlier success.
    std::filesystem::remove_all(*folder);
    auto again = ensure_data_folder(base);
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(std::filesystem::is_directory(*again));
}

TEST(EnsureDataFolder, ReportsTheSystemsDescriptionOfTheFailure) {
    TempDir dir;
    const std::string file = dir.file("plain-file");
    std::ofstream(file).close();
    // A plain file stands where a parent folder is needed, and the expected text is the system's
    // own wording for that error.
    auto under_file = ensure_data_folder(file);
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error(), "Not a directory");

    // The identifier itself taken by a file.
    std::filesystem::create_directories(dir.file("base"));
    std::ofstream(dir.file("base/com.frostpad.app")).close();
    auto taken = ensure_data_folder(dir.file("base"));
    ASSERT_FALSE(taken);
    EXPECT_FALSE(taken.error().empty());
}

// Joined in the way the first folder test expects, an empty base would give "/com.frostpad.app", a
// folder at the root of the file system, so an error is required.
TEST(EnsureDataFolder, AnEmptyBaseIsRefused) {
    auto folder = ensure_data_folder("");
    ASSERT_FALSE(folder);
    EXPECT_FALSE(folder.error().empty());
}

}  // namespace
}  // namespace frostpad
