#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "commands.h"
#include "opener.h"
#include "temp_dir.h"
#include "window_fakes.h"

namespace frostpad {
namespace {

namespace fs = std::filesystem;
using frostpad::testing::TempDir;

// The system opener, as seen by the command: records what it is asked to open.
struct RecordingOpener {
    // In the order of the calls, so that a second try with another form of the path shows up as a
    // second entry.
    std::vector<std::string> opened;
    // Succeeds unless a test replaces it to play a failing opener.
    std::function<Status(const std::string&)> answer = [](const std::string&) {
        return ok_status();
    };
    std::function<Status(const std::string&)> as_function() {
        // The function holds a pointer to this object, which must therefore outlive it. The path
        // is recorded before the answer is asked for, so failed tries are listed too.
        return [this](const std::string& path) {
            opened.push_back(path);
            return answer(path);
        };
    }
};

class OpenerTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so both paths are already set here.
    OpenerTest() {
        std::ofstream(file_) << "text";
        fs::create_directory(folder_);
    }

    // Must stay the first member: the initialisers of file_ and folder_ call it, and members are
    // initialised in the order of declaration.
    TempDir dir_;
    const std::string file_ = dir_.file("notes file.txt");
    const std::string folder_ = dir_.file("a folder");
};

TEST_F(OpenerTest, OpensTheTrimmedPathOfAFileOrFolder) {
    // Trimming takes ASCII white space and the ideographic space U+3000 off both ends. The space
    // inside "notes file.txt" and the slash after the folder stay.
    const std::pair<std::string, std::string> cases[] = {
        {file_, file_},
        {"  " + file_ + " \n", file_},
        {"\r\n\t" + folder_ + "\u3000", folder_},
        {folder_ + "/", folder_ + "/"},
    };
    for (const auto& [argument, expected] : cases) {
        RecordingOpener opener;
        Status done = open_local_path(argument, opener.as_function());
        ASSERT_TRUE(done) << argument << ": " << done.error();
        EXPECT_EQ(opener.opened, std::vector<std::string>{expected}) << argument;
    }
}

TEST_F(OpenerTest, RefusesBlankAndMissingPathsWithoutAskingTheSystem) {
    fs::path deleted = dir_.path() / "deleted.txt";
    std::ofstream(deleted) << "soon gone";
    fs::remove(deleted);
    const std::pair<std::string, std::string_view> cases[] = {
        {"", "文件路径无效"},
        {"   ", "文件路径无效"},
        {"\n\u3000\t", "文件路径无效"},
        {"\"" + file_ + "\"", "文件或文件夹不存在。"},
        {"file://" + file_, "文件或文件夹不存在。"},
        {"$HOME", "文件或文件夹不存在。"},
        {deleted.string(), "文件或文件夹不存在。"},
        {file_ + std::string(1, '\0') + "junk", "文件或文件夹不存在。"},
    };
    for (const auto& [argument, message] : cases) {
        RecordingOpener opener;
        Status done = open_local_path(argument, opener.as_function());
        ASSERT_FALSE(done) << argument;
        EXPECT_EQ(done.error(), message) << argument;
        EXPECT_TRUE(opener.opened.empty()) << argument;
    }
}

TEST_F(OpenerTest, TheOpenersFailureIsPassedOn) {
    RecordingOpener opener;
    opener.answer = [](const std::string&) -> Status {
        return make_error("No application is registered as handling this file");
    };
    Status done = open_local_path(file_, opener.as_function());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "No application is registered as handling this file");
    EXPECT_EQ(opener.opened.size(), 1u) << "an absolute path is not tried twice";
}

TEST_F(OpenerTest, ARelativePathCountsFromTheWorkingFolder) {
    // The working folder belongs to the whole process, hence the saved copy that the last line
    // puts back.
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir_.path());
    const std::string absolute = (dir_.path() / "notes file.txt").string();

    // An opener that takes only absolute paths is asked again with the absolute form.
    RecordingOpener picky;
    picky.answer = [](const std::string& path) -> Status {
        if (path.front() == '/') return ok_status();
        return make_error("The pathname is not an absolute path");
    };
    Status done = open_local_path(" notes file.txt ", picky.as_function());
    EXPECT_TRUE(done);
    // The path is trimmed before the first try, and the absolute form is built from the trimmed
    // text.
    EXPECT_EQ(picky.opened, (std::vector<std::string>{"notes file.txt", absolute}));

    // When both fail, the first failure is the one reported.
    RecordingOpener refusing;
    int calls = 0;
    refusing.answer = [&](const std::string&) -> Status {
        // A relative path leads to two calls, which fail with different messages so that the
        // reported one can be told apart.
        return make_error(++calls == 1 ? "first failure" : "second failure");
    };
    done = open_local_path("notes file.txt", refusing.as_function());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "first failure");

    EXPECT_EQ(open_local_path("not here.txt", picky.as_function()).error(), "文件或文件夹不存在。");
    fs::current_path(old_cwd);
}

TEST_F(OpenerTest, TheCommandDecodesItsPathAndAnswersNull) {
    frostpad::testing::FakeShell shell;
    CommandContext ctx;
    ctx.shell = &shell;
    const auto call = [&](std::string_view args) {
        // The outer dereference relies on the command being known. What remains is the command's
        // own result, either a JSON text or an error message.
        return *dispatch_command(ctx, "open_local_path", args);
    };
    // dump() escapes the path for JSON. Success carries no value, so the answer is the JSON text
    // null.
    EXPECT_EQ(*call(nlohmann::json{{"path", file_}}.dump()), "null");
    EXPECT_EQ(call(R"({"path": "   "})").error(), "文件路径无效");
    EXPECT_EQ(call(R"({"path": 5})").error(),
              "invalid args `path` for command `open_local_path`: invalid type: integer `5`, "
              "expected a string");
    EXPECT_EQ(call("{}").error(),
              "invalid args `path` for command `open_local_path`: missing field `path`");
}

}  // namespace
}  // namespace frostpad
