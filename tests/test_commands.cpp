/*
 * Runs the program's commands by name and JSON text against a real store in a scratch folder and
 * checks their answers and failure messages. CommandsTest keeps the store in a DatabaseState and
 * lends it to a CommandContext; call() hands a name and its arguments to dispatch_command, and
 * ok() and failure() unwrap the side of the result a test expects. Work that can be written piece
 * by piece goes through command_in_parts instead, whose job fills a CollectedParts. Literal ids
 * such as 1 and 2 rely on a fresh store numbering its notes from 1. The decoder tests at the end
 * need only CommandArgs and no store.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>

#include "allocation_failures.h"
#include "commands.h"
#include "recovery.h"
#include "temp_dir.h"

namespace frostpad {
namespace {

using frostpad::testing::TempDir;
using nlohmann::json;

// googletest builds a new fixture for each test, so every test starts with its own folder and an
// empty database, and nothing one test stores can reach another.
class CommandsTest : public ::testing::Test {
protected:
    // Only the database is put in the context. A test that needs backups or recovery folders sets
    // those pointers itself, which lets the same fixture check what a command does without them.
    CommandsTest() : state_(NoteStore::open(dir_.file("frostpad.db")).value()) {
        ctx_.db = &state_;
    }

    // dispatch_command answers in two layers: the outer one is empty when the name is not a
    // command, and the inner one holds the command's own success or failure. This peels off the
    // outer layer and reports an unknown name as a test failure, so callers deal only with the
    // inner one.
    shell::CommandAnswer call(std::string_view name, std::string_view args) {
        auto answer = dispatch_command(ctx_, name, args);
        if (!answer) {
            ADD_FAILURE() << name << " was not answered";
            return make_error("not answered");
        }
        return *answer;
    }

    // The answer's JSON, failing the test if the command failed.
    json ok(std::string_view name, std::string_view args) {
        auto answer = call(name, args);
        if (!answer) {
            ADD_FAILURE() << name << " " << args << " failed: " << answer.error();
            return json();
        }
        // Text that is not valid JSON makes parse throw, which googletest reports as a failure of
        // the running test.
        return json::parse(*answer);
    }

    // The failure message, failing the test if the command succeeded.
    std::string failure(std::string_view name, std::string_view args) {
        auto answer = call(name, args);
        if (answer) {
            ADD_FAILURE() << name << " " << args << " succeeded: " << *answer;
            return "";
        }
        return answer.error();
    }

    // The raw connection, for tests that trace statements or plant a bad row. The pointer outlives
    // the with_store call that yields it and is good only while state_ keeps the store open.
    sqlite3* handle() {
        return state_
            .with_store([](NoteStore& store) -> Result<sqlite3*> { return store.handle(); })
            .value();
    }

    // The order is needed: state_ opens a file inside dir_, so dir_ is built first and removed
    // last, after the database is closed. ctx_ comes last because it points at state_.
    TempDir dir_;
    DatabaseState state_;
    CommandContext ctx_;
};

// Names match exactly, with no trimming and no folding of case, so "list_notes " and "List_notes"
// are both unknown. is_program_command has to agree with dispatch_command on each of these.
TEST_F(CommandsTest, NamesOutsideTheTableAreNotAnswered) {
    for (std::string_view name :
         {"", "List_notes", "list_notes ", "listNotes", "Save_pasted_image", "open_local_path "}) {
        EXPECT_FALSE(dispatch_command(ctx_, name, "{}")) << name;
        EXPECT_FALSE(is_program_command(name)) << name;
    }
    for (std::string_view name : {"list_notes", "create_note", "save_note", "delete_note"}) {
        EXPECT_TRUE(is_program_command(name)) << name;
    }
}

TEST_F(CommandsTest, CreateNoteTakesNoArgumentObjectOrAnyObject) {
    // Counts up once per call. The six argument texts must give ids 1 to 6, which shows that each
    // call made a new note, blank text and unknown keys included.
    int64_t expected_id = 1;
    for (std::string_view args : {"", "null", "{}", "  ", " null ", R"({"unknown": [1, 2]})"}) {
        const json note = ok("create_note", args);
        EXPECT_EQ(note["id"], expected_id++) << args;
        EXPECT_EQ(note["title"], "");
        EXPECT_EQ(note["content"], "");
        EXPECT_EQ(note["createdAt"], note["updatedAt"]);
    }
}

TEST_F(CommandsTest, ArgumentsThatAreNotAnObjectAreRefusedNamingTheCommand) {
    EXPECT_EQ(failure("create_note", "[]"),
              "invalid args for command `create_note`: invalid type: sequence, expected a map of "
              "named arguments");
    EXPECT_EQ(failure("save_note", "5"),
              "invalid args for command `save_note`: invalid type: integer `5`, expected a map of "
              "named arguments");
    EXPECT_EQ(failure("list_notes", "\"abc\""),
              "invalid args for command `list_notes`: invalid type: string, expected a map of "
              "named arguments");
    // The end of the message is the JSON parser's own wording, so only the beginning is compared.
    // rfind with position 0 can match nowhere but at the start, which makes it a test for a
    // prefix.
    const std::string not_json = failure("delete_note", "{id: 1}");
    EXPECT_EQ(not_json.rfind("invalid args for command `delete_note`: parse error", 0), 0u)
        << not_json;
    EXPECT_EQ(failure("create_note", "{").rfind("invalid args for command `create_note`: ", 0), 0u);
    // A number beyond a double's range is the parser's out-of-range error, not a parse error.
    const std::string overflow =
        failure("save_note", R"({"id": 1e400, "title": "", "content": ""})");
    EXPECT_EQ(overflow.rfind("invalid args for command `save_note`: number overflow", 0), 0u)
        << overflow;
}

TEST_F(CommandsTest, CreateNoteAnswersTheNoteAsStored) {
    const std::string text = *call("create_note", "{}");
    // The plain json type sorts its keys and would hide the order they were written in;
    // ordered_json keeps the order of the text.
    const auto object = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "content", "createdAt", "updatedAt"}));
}

TEST_F(CommandsTest, ListNotesAnswersEveryNoteNewestFirst) {
    EXPECT_EQ(ok("list_notes", "{}"), json::array());
    const json a = ok("create_note", "{}");
    const json b = ok("create_note", "{}");
    // Saving note 1 after note 2 was made brings it to the front of the list despite its lower id,
    // so the order follows the last change and not the id.
    const json saved = ok("save_note", R"({"id": 1, "title": "ABC", "content": "<p>x</p>"})");
    const json all = ok("list_notes", "{}");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], saved);
    EXPECT_EQ(all[1], b);
    EXPECT_EQ(a["id"], 1);
}

TEST_F(CommandsTest, ListNotesQueryAbsentNullOrEmptyGivesEverything) {
    ok("create_note", "{}");
    ok("save_note", R"({"id": 1, "title": "ABC", "content": ""})");
    ok("create_note", "{}");

    // Watch which statements run: only a query text goes through the search statement.
    std::vector<std::string> statements;
    // The callback must convert to a C function pointer, so it captures nothing and gets the
    // vector through the context argument. For this event SQLite passes the prepared statement as
    // the third argument, and sqlite3_sql gives its text with the parameters unfilled.
    sqlite3_trace_v2(
        handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* stmt, void*) {
            static_cast<std::vector<std::string>*>(context)->push_back(
                sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
            return 0;
        },
        &statements);
    // Both notes come back whichever way the list is read, so the size cannot show which statement
    // ran. The trace can: exactly one statement, with LIKE in its text.
    const auto used_search = [&](std::string_view args) {
        statements.clear();
        EXPECT_EQ(ok("list_notes", args).size(), 2u) << args;
        return statements.size() == 1 && statements[0].find("LIKE") != std::string::npos;
    };
    EXPECT_FALSE(used_search("{}"));
    EXPECT_FALSE(used_search(""));
    EXPECT_FALSE(used_search(R"({"query": null})"));
    // An empty query is still a query: it takes the search path and matches everything, unlike
    // null or an absent key.
    EXPECT_TRUE(used_search(R"({"query": ""})"));
    // Tracing stops here because the connection outlives the vector the callback writes to.
    sqlite3_trace_v2(handle(), 0, nullptr, nullptr);

    // Lower case finds the title "ABC", since LIKE ignores case for ASCII letters.
    const json found = ok("list_notes", R"({"query": "abc"})");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["title"], "ABC");
    EXPECT_EQ(ok("list_notes", R"({"query": "xyz"})"), json::array());
}

// Collects what a job writes in parts into one array text.
class CollectedParts final : public shell::ArrayParts {
public:
    // Hands out the text itself for the job to append to. The comma goes in front of each element
    // but the first, so three elements come out as A,B,C with no comma at the end.
    std::string& next_element() override {
        if (elements > 0) text.push_back(',');
        return text;
    }
    // The count must rise after each element, because next_element() reads it to decide on the
    // comma.
    void element_done() override { ++elements; }
    // Never asks the job to stop early, so it runs to its end.
    bool abandoned() const override { return false; }
    std::string text;
    size_t elements = 0;
};

TEST_F(CommandsTest, TheWholeListInPartsIsTheListWholeByteForByte) {
    for (int i = 0; i < 3; ++i) ok("create_note", "{}");
    // Quotes, characters of several bytes and a "},{" inside the content. Anything that escaped
    // differently in the two forms, or looked for element borders in the text, would show up in
    // the comparison.
    ok("save_note", R"({"id": 2, "title": "标题 \"引号\" 😀", "content": "<p>},{</p>"})");
    // The same list through dispatch_command, as the text to match.
    const std::string whole = call("list_notes", R"({"query":null})").value();

    for (std::string_view args : {"{}", "", R"({"query":null})"}) {
        auto job = command_in_parts(ctx_, "list_notes", args);
        ASSERT_TRUE(job) << args;
        CollectedParts parts;
        ASSERT_TRUE((*job)(parts)) << args;
        // The parts carry the elements and their commas but not the brackets, so those are added
        // before comparing.
        EXPECT_EQ("[" + parts.text + "]", whole) << args;
        EXPECT_EQ(parts.elements, 3u);
    }
    // A search, arguments it refuses and every other command are answered at once.
    for (auto [name, args] : {std::pair{"list_notes", R"({"query":""})"},
                              {"list_notes", R"({"query":"abc"})"},
                              {"list_notes", R"({"query":5})"},
                              {"list_notes", "[1]"},
                              {"create_note", "{}"}}) {
        EXPECT_FALSE(command_in_parts(ctx_, name, args)) << name << " " << args;
    }
}

TEST_F(CommandsTest, BackupCommandsRunAsAJobAnsweringOneElement) {
    ok("create_note", "{}");
    // No backups in the context: a plain failure, in parts or not.
    EXPECT_EQ(failure("backup_now", "{}"), "备份不可用");
    Backups backups(state_, dir_.path().string());
    // ctx_ outlives this local and keeps the pointer, so no command may run through it once the
    // test body has ended.
    ctx_.backups = &backups;

    auto job = command_in_parts(ctx_, "backup_now", "{}");
    ASSERT_TRUE(job);
    CollectedParts taken;
    ASSERT_TRUE((*job)(taken));
    EXPECT_EQ(taken.elements, 1u);
    // One element means no comma and no brackets, so the collected text parses as the backup's own
    // object.
    const json copy = json::parse(taken.text);
    EXPECT_EQ(copy["notes"], 1);

    const json listed = ok("list_backups", "{}");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], copy);

    // A second note makes the store differ from the backup. The restore must then report 2 notes
    // as the state before it and leave 1 in the list.
    ok("create_note", "{}");
    const json restored = ok("restore_backup", R"({"time":)" + copy["time"].dump() + "}");
    EXPECT_EQ(restored["restored"], copy);
    EXPECT_EQ(restored["before"]["notes"], 2);
    EXPECT_EQ(ok("list_notes", "{}").size(), 1u);

    EXPECT_EQ(failure("restore_backup", R"({"time":"x"})"),
              "invalid args `time` for command `restore_backup`: invalid type: string, expected "
              "a 64-bit integer");
    CollectedParts refused;
    // 1 is a valid integer, so decoding passes and a job is handed out. That no backup has this
    // time comes to light only when the job runs, and it must fail without having written an
    // element.
    auto missing = command_in_parts(ctx_, "restore_backup", R"({"time":1})");
    ASSERT_TRUE(missing);
    EXPECT_FALSE((*missing)(refused));
    EXPECT_EQ(refused.elements, 0u);
}

TEST_F(CommandsTest, ListNotesRefusesAQueryOfAnotherType) {
    EXPECT_EQ(failure("list_notes", R"({"query": 5})"),
              "invalid args `query` for command `list_notes`: invalid type: integer `5`, expected "
              "a string or null");
    EXPECT_EQ(failure("list_notes", R"({"query": ["a"]})"),
              "invalid args `query` for command `list_notes`: invalid type: sequence, expected a "
              "string or null");
}

TEST_F(CommandsTest, SaveNoteStoresAndAnswersTheReReadNote) {
    const json created = ok("create_note", "");
    // The keys are in another order than the command's own and one is unknown: arguments are found
    // by name, and extra ones are ignored.
    const json saved = ok("save_note", R"({"content": "<p>正文 \"q\"</p>", "title": "标题",
                                           "id": 1, "extra": {"ignored": true}})");
    EXPECT_EQ(saved["id"], 1);
    EXPECT_EQ(saved["title"], "标题");
    EXPECT_EQ(saved["content"], "<p>正文 \"q\"</p>");
    EXPECT_EQ(saved["createdAt"], created["createdAt"]);
    // Compared as text, with equality allowed because the note may be made and saved in the same
    // instant.
    EXPECT_GE(saved["updatedAt"].get<std::string>(), created["updatedAt"].get<std::string>());
    EXPECT_EQ(ok("list_notes", "{}")[0], saved);

    // Empty strings are values to store, not missing fields.
    const json empty = ok("save_note", R"({"id": 1, "title": "", "content": ""})");
    EXPECT_EQ(empty["title"], "");
    EXPECT_EQ(empty["content"], "");
}

TEST_F(CommandsTest, SaveAndDeleteOfADeletedNote) {
    ok("create_note", "{}");
    EXPECT_EQ(*call("delete_note", R"({"id": 1})"), "null");
    EXPECT_EQ(failure("save_note", R"({"id": 1, "title": "t", "content": "c"})"),
              "Query returned no rows");
    // Deleting a note that is already gone succeeds with the same answer, while saving to it fails
    // because there is no row to read back.
    EXPECT_EQ(*call("delete_note", R"({"id": 1})"), "null");
    EXPECT_EQ(ok("list_notes", "{}"), json::array());
}

// Quitting was declined after the working copy went to a recovery file; the store came back
// and later saves landed. The next start must not put the older copy back over them.
TEST_F(CommandsTest, ASaveThatLandsRetiresTheNotesRecoveryFile) {
    const std::vector<std::string> folders = recovery_folders(dir_.file("data"), "", "");
    // The context holds only a pointer, so the list has to last as long as commands are run
    // through it.
    ctx_.recovery_folders = &folders;
    ok("create_note", "{}");
    ok("create_note", "{}");
    // save_recovery answers the path of the file it wrote, as a JSON string.
    const std::string kept =
        ok("save_recovery", R"({"id": 1, "title": "t", "content": "<p>older</p>"})");
    const std::string other =
        ok("save_recovery", R"({"id": 2, "title": "", "content": "<p>other</p>"})");
    // Without this check, the file's absence after the save would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(kept));

    ok("save_note", R"({"id": 1, "title": "t", "content": "<p>older and newer</p>"})");
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_TRUE(std::filesystem::exists(other)) << "another note's file stays";

    // Does what the next start would do with the files left in the folders. Only note 2 still has
    // one, so note 1 must keep its newer text.
    auto restored = state_.with_store([&](NoteStore& store) -> Result<std::vector<Note>> {
        return restore_recoveries(folders, store);
    });
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->size(), 1u);
    EXPECT_EQ(restored->at(0).id, 2);
    auto first = state_.with_store([](NoteStore& store) { return store.get(1); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->content, "<p>older and newer</p>");
}

// One argument text for save_note and the message it must give. Every case runs against an empty
// store, so even arguments that decode well end in a failure.
struct DecodeCase {
    const char* args;
    const char* message;  // nullptr: decoding succeeds (the id then has no row)
};

// 9223372036854775807 is the largest id that passes. One more is still an integer to the parser
// and is refused for its value, while 100000000000000000000 no longer fits 64 unsigned bits,
// arrives as the floating point 1e+20 and is refused for its type. 1.0 is refused too, although it
// is whole.
TEST_F(CommandsTest, SaveNoteDecodingTable) {
    const DecodeCase cases[] = {
        {R"({"id": 1.5, "title": "", "content": ""})",
         "invalid args `id` for command `save_note`: invalid type: floating point `1.5`, expected "
         "a 64-bit integer"},
        {R"({"id": 1.0, "title": "", "content": ""})",
         "invalid args `id` for command `save_note`: invalid type: floating point `1.0`, expected "
         "a 64-bit integer"},
        {R"({"id": "1", "title": "", "content": ""})",
         "invalid args `id` for command `save_note`: invalid type: string, expected a 64-bit "
         "integer"},
        {R"({"id": 9223372036854775808, "title": "", "content": ""})",
         "invalid args `id` for command `save_note`: invalid value: integer "
         "`9223372036854775808`, expected a 64-bit integer"},
        {R"({"id": 18446744073709551615, "title": "", "content": ""})",
         "invalid args `id` for command `save_note`: invalid value: integer "
         "`18446744073709551615`, expected a 64-bit integer"},
        {R"({"id": 100000000000000000000, "title": "", "content": ""})",
         "invalid args `id` for command `save_note`: invalid type: floating point `1e+20`, "
         "expected a 64-bit integer"},
        {R"({"id": null, "title": "", "content": ""})",
         "invalid args `id` for command `save_note`: invalid type: null, expected a 64-bit "
         "integer"},
        {R"({"id": true, "title": "", "content": ""})",
         "invalid args `id` for command `save_note`: invalid type: boolean `true`, expected a "
         "64-bit integer"},
        {R"({"id": [1], "title": "", "content": ""})",
         "invalid args `id` for command `save_note`: invalid type: sequence, expected a 64-bit "
         "integer"},
        {R"({"title": "", "content": ""})",
         "invalid args `id` for command `save_note`: missing field `id`"},
        {R"({"id": 1, "content": ""})",
         "invalid args `title` for command `save_note`: missing field `title`"},
        {R"({"id": 1, "title": null, "content": ""})",
         "invalid args `title` for command `save_note`: invalid type: null, expected a string"},
        {R"({"id": 1, "title": 3, "content": ""})",
         "invalid args `title` for command `save_note`: invalid type: integer `3`, expected a "
         "string"},
        {R"({"id": 1, "title": ""})",
         "invalid args `content` for command `save_note`: missing field `content`"},
        {R"({"id": 1, "title": "", "content": {}})",
         "invalid args `content` for command `save_note`: invalid type: map, expected a string"},
        // The first failing key in the table's order decides.
        {R"({"content": 1, "title": 2, "id": "x"})",
         "invalid args `id` for command `save_note`: invalid type: string, expected a 64-bit "
         "integer"},
        {"", "invalid args `id` for command `save_note`: missing field `id`"},
        {"null", "invalid args `id` for command `save_note`: missing field `id`"},
        {"{}", "invalid args `id` for command `save_note`: missing field `id`"},
        {R"({"ID": 1, "Title": "", "content": ""})",
         "invalid args `id` for command `save_note`: missing field `id`"},
        // Accepted: these reach the store, which has no such row.
        {R"({"id": -5, "title": "", "content": ""})", nullptr},
        {R"({"id": 0, "title": "", "content": "", "unknown": 1})", nullptr},
        {R"({"id": 9223372036854775807, "title": "", "content": ""})", nullptr},
        {R"({"id": -9223372036854775808, "title": "", "content": ""})", nullptr},
    };
    for (const DecodeCase& c : cases) {
        const std::string message = failure("save_note", c.args);
        // "Query returned no rows" comes from the store, so seeing it proves that decoding let the
        // arguments through.
        EXPECT_EQ(message, c.message ? c.message : "Query returned no rows") << c.args;
    }
}

TEST_F(CommandsTest, ARefusedSaveNeverTouchesTheStore) {
    const json created = ok("create_note", "{}");
    // failure() fails the test by itself if a save goes through, so its message is not needed
    // here. The third call has a good id and title and only its last field is wrong, which shows
    // that nothing is written before all fields are decoded.
    failure("save_note", R"({"id": "1", "title": "new", "content": "new"})");
    failure("save_note", R"({"id": 1.0, "title": "new", "content": "new"})");
    failure("save_note", R"({"id": 1, "title": "new", "content": null})");
    EXPECT_EQ(ok("list_notes", "{}")[0], created);
}

TEST_F(CommandsTest, DeleteNoteDecodesItsId) {
    EXPECT_EQ(failure("delete_note", R"({"id": 2.5})"),
              "invalid args `id` for command `delete_note`: invalid type: floating point `2.5`, "
              "expected a 64-bit integer");
    EXPECT_EQ(failure("delete_note", "{}"),
              "invalid args `id` for command `delete_note`: missing field `id`");
    // A negative id is a valid integer that no row has, so this is an ordinary delete of nothing.
    EXPECT_EQ(*call("delete_note", R"({"id": -1})"), "null");
}

TEST_F(CommandsTest, StoreFailuresPassTheirMessageOn) {
    // with_store turns the exception into a failed status with the same message, and the state
    // counts as poisoned from then on.
    Status thrown =
        state_.with_store([](NoteStore&) -> Status { throw std::runtime_error("boom"); });
    EXPECT_EQ(thrown.error(), "boom");
    for (auto [name, args] : {std::pair{"list_notes", "{}"}, std::pair{"create_note", "{}"},
                              std::pair{"save_note", R"({"id":1,"title":"","content":""})"},
                              std::pair{"delete_note", R"({"id":1})"}}) {
        // The arguments here all decode, so the failure comes from the poisoned state, and the
        // same text must reach the caller from all four commands.
        EXPECT_EQ(failure(name, args), "poisoned lock: another task failed inside") << name;
    }
    // Decoding still comes first.
    EXPECT_EQ(failure("delete_note", "{}"),
              "invalid args `id` for command `delete_note`: missing field `id`");
}

TEST_F(CommandsTest, RunningOutOfMemoryForAListAnswerFailsOnlyThatAnswer) {
    // One note of 4 MB: its answer cannot be written while allocations of 1 MB fail.
    ok("create_note", "{}");
    // 4 << 20 is 4194304 bytes, four times the limit of 1 << 20 set below, so a text that holds
    // this content cannot be allocated under the guard.
    const std::string big(4 << 20, 'x');
    ok("save_note", json{{"id", 1}, {"title", "big"}, {"content", big}}.dump());
    {
        // The guard acts on the whole test program, so it gets a block of its own and is lifted
        // before the checks that follow. Both the full list and the search are tried under it.
        testing::FailLargeAllocations out_of_memory(1 << 20);
        for (std::string_view args : {"{}", R"({"query": "x"})"}) {
            EXPECT_EQ(failure("list_notes", args), "std::bad_alloc") << args;
        }
    }
    // Unlike an exception that escapes into with_store, running out of memory while answering must
    // not poison the state, or the save and list below would fail.
    ASSERT_FALSE(state_.is_poisoned());
    const json saved = ok("save_note", R"({"id": 1, "title": "small", "content": "<p>ok</p>"})");
    EXPECT_EQ(saved["content"], "<p>ok</p>");
    const json list = ok("list_notes", "{}");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["title"], "small");
}

TEST_F(CommandsTest, ABadRowFailsTheWholeListWithNoPartialAnswer) {
    ok("create_note", "{}");
    ok("create_note", "{}");
    // The newest row is fine, the older one holds a blob.
    ASSERT_EQ(sqlite3_exec(handle(), "UPDATE notes SET title = X'00' WHERE id = 1", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // Columns count from 0 with id first, so title is index 1. The absent query and the empty one
    // go through different statements, and both must refuse the row instead of leaving it out.
    EXPECT_EQ(failure("list_notes", "{}"), "Invalid column type Blob at index: 1, name: title");
    EXPECT_EQ(failure("list_notes", R"({"query": ""})"),
              "Invalid column type Blob at index: 1, name: title");
}

TEST_F(CommandsTest, ListAnswersStayExactAcrossCalls) {
    // The full list reserves from the previous answer's size; answers of every size must still
    // be exact.
    for (int i = 0; i < 5; ++i) ok("create_note", "{}");
    const size_t big = call("list_notes", "{}")->size();
    ok("delete_note", R"({"id": 1})");
    ok("delete_note", R"({"id": 2})");
    // Three notes after an answer of five: room reserved for the longer text must not show up as
    // extra bytes in the shorter one.
    const std::string smaller = *call("list_notes", "{}");
    EXPECT_LT(smaller.size(), big);
    EXPECT_EQ(json::parse(smaller).size(), 3u);
    EXPECT_EQ(*call("list_notes", R"({"query": "no such text"})"), "[]");
}

TEST(Commands, WithoutAStoreTheNoteCommandsFail) {
    CommandContext ctx;
    auto answer = dispatch_command(ctx, "list_notes", "{}");
    // The outer layer is filled because the command is known. The missing database shows up as the
    // command's own failure, not as an unknown name.
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

// The decoders on their own, as later commands use them.
Result<CommandArgs> args_of(std::string_view text) { return CommandArgs::parse("cmd", text); }

// For a required string an absent key is an error. For an optional one absent and null both give
// no value, while an empty string stays a string in either case.
TEST(Decoders, StringAndOptionalString) {
    auto args = args_of(R"({"filename": "img-1.png", "extension": null, "path": ""})");
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(*decode_string(*args, "filename"), "img-1.png");
    EXPECT_EQ(*decode_string(*args, "path"), "");
    EXPECT_EQ(decode_string(*args, "targetPath").error(),
              "invalid args `targetPath` for command `cmd`: missing field `targetPath`");
    EXPECT_EQ(*decode_optional_string(*args, "extension"), std::nullopt);
    EXPECT_EQ(*decode_optional_string(*args, "absent"), std::nullopt);
    EXPECT_EQ(*decode_optional_string(*args, "filename"), "img-1.png");
    EXPECT_EQ(*decode_optional_string(*args, "path"), "");
}

TEST(Decoders, BytesAcceptsIntegersFrom0To255) {
    auto args = args_of(R"({"bytes": [0, 1, 127, 128, 255], "empty": []})");
    ASSERT_TRUE(args);
    // Covers both ends of the range and the step from 127 to 128, where a signed byte would turn
    // negative.
    EXPECT_EQ(*decode_bytes(*args, "bytes"), (std::vector<uint8_t>{0, 1, 127, 128, 255}));
    EXPECT_EQ(*decode_bytes(*args, "empty"), std::vector<uint8_t>{});
}

TEST(Decoders, BytesRefusesAnythingElse) {
    // Values that a plain cast to a byte would let through, such as 256 as 0 or -1 as 255, must be
    // refused. An error in an element names its index, counted from 0; an error about the whole
    // value has none. A string is refused as it is, with no attempt to decode it.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"bytes": [1, 256]})",
         "invalid args `bytes` for command `cmd`: invalid value: integer `256` at index 1, "
         "expected an integer from 0 to 255"},
        {R"({"bytes": [-1]})",
         "invalid args `bytes` for command `cmd`: invalid value: integer `-1` at index 0, "
         "expected an integer from 0 to 255"},
        {R"({"bytes": [18446744073709551615]})",
         "invalid args `bytes` for command `cmd`: invalid value: integer `18446744073709551615` "
         "at index 0, expected an integer from 0 to 255"},
        {R"({"bytes": [0, 1.5]})",
         "invalid args `bytes` for command `cmd`: invalid type: floating point `1.5` at index 1, "
         "expected an integer from 0 to 255"},
        {R"({"bytes": [1.0]})",
         "invalid args `bytes` for command `cmd`: invalid type: floating point `1.0` at index 0, "
         "expected an integer from 0 to 255"},
        {R"({"bytes": ["a"]})",
         "invalid args `bytes` for command `cmd`: invalid type: string at index 0, expected an "
         "integer from 0 to 255"},
        {R"({"bytes": [null]})",
         "invalid args `bytes` for command `cmd`: invalid type: null at index 0, expected an "
         "integer from 0 to 255"},
        {R"({"bytes": "AAEC"})",
         "invalid args `bytes` for command `cmd`: invalid type: string, expected a sequence of "
         "integers from 0 to 255"},
        {R"({"bytes": {"0": 1}})",
         "invalid args `bytes` for command `cmd`: invalid type: map, expected a sequence of "
         "integers from 0 to 255"},
        {R"({"bytes": null})",
         "invalid args `bytes` for command `cmd`: invalid type: null, expected a sequence of "
         "integers from 0 to 255"},
        {R"({})", "invalid args `bytes` for command `cmd`: missing field `bytes`"},
        {"", "invalid args `bytes` for command `cmd`: missing field `bytes`"},
    };
    for (const auto& [text, message] : cases) {
        auto args = args_of(text);
        // Each text is valid JSON or empty, so parsing has to succeed and the error must come from
        // decode_bytes.
        ASSERT_TRUE(args) << text;
        auto bytes = decode_bytes(*args, "bytes");
        ASSERT_FALSE(bytes) << text;
        EXPECT_EQ(bytes.error(), message) << text;
    }
}

TEST(Decoders, ParseErrorsAreShortEvenForHugeTokens) {
    // A raw control character is not allowed inside a JSON string. Placed after 100000 letters, it
    // makes the parser fail with a huge token in hand, and a message quoting that token in full
    // would run far past the 400 bytes allowed below.
    const std::string text = "{\"title\": \"" + std::string(100000, 'x') + "\x01\"}";
    auto args = args_of(text);
    ASSERT_FALSE(args);
    EXPECT_LT(args.error().size(), 400u);
    EXPECT_EQ(args.error().rfind("invalid args for command `cmd`: parse error", 0), 0u)
        << args.error();
}

}  // namespace
}  // namespace frostpad
