/*
 * Tests the picture store from its pure rules up to whole commands on real files. PicturesTest
 * points a FakeShell at a data folder inside a temporary one and sends commands through
 * dispatch_command; ok and failure unpack the answers. A save returns a file name, and that name
 * is what the resolve and export commands take. Later parts cover the clean-up at start-up, the
 * two ways of reading the save arguments, and the export of notes. Some tests change state of the
 * whole process, such as the time zone or the file-size limit, and put it back afterwards.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <thread>

#include "allocation_failures.h"
#include "app.h"
#include "commands.h"
#include "picture_args.h"
#include "pictures.h"
#include "temp_dir.h"
#include "window_fakes.h"

namespace frostpad {
namespace {

namespace fs = std::filesystem;
using frostpad::testing::FakeShell;
using frostpad::testing::TempDir;
using nlohmann::json;

// A file that cannot be opened gives an empty vector, so a comparison with non-empty content also
// shows that the file exists.
std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces earlier content but does not create missing parent folders.
void write_file(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Sorted because directory_iterator promises no order. Names with a leading dot are listed too, so
// a temporary file left behind would show up.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A byte-array argument text as the page writes it.
std::string bytes_json(const std::vector<uint8_t>& bytes) {
    std::string text = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) text += ',';
        text += std::to_string(bytes[i]);
    }
    return text + "]";
}

// Each test gets a new instance, and with it its own folder, shell and context.
class PicturesTest : public ::testing::Test {
protected:
    PicturesTest() {
        shell_.data_dir = root().string();
        ctx_.shell = &shell_;
    }

    // The fixture does not create this folder, so a test can show that a refused command left the
    // disk untouched by checking that it is still absent.
    fs::path root() const { return dir_.path() / "data"; }
    fs::path images() const { return root() / "com.frostpad.app" / "images"; }
    std::string data_dir() const { return root().string(); }

    shell::CommandAnswer call(std::string_view name, const json& args) {
        return call_text(name, args.dump());
    }
    shell::CommandAnswer call_text(std::string_view name, std::string_view args) {
        // Two levels of result: the outer one is empty when no command of that name answered, the
        // inner one holds the command's own success or error. An empty outer one is recorded as a
        // test failure and turned into an error, so callers need to look at only one level.
        auto answer = dispatch_command(ctx_, name, args);
        if (!answer) {
            ADD_FAILURE() << name << " was not answered";
            return make_error("not answered");
        }
        return *answer;
    }
    // For commands expected to succeed. An unexpected error is recorded with its arguments and
    // gives a null value, so the test runs on.
    json ok(std::string_view name, const json& args) {
        auto answer = call(name, args);
        if (!answer) {
            ADD_FAILURE() << name << " " << args.dump() << " failed: " << answer.error();
            return json();
        }
        return json::parse(*answer);
    }
    // The counterpart of ok: returns the error message, and records a test failure if the command
    // succeeded.
    std::string failure(std::string_view name, const json& args) {
        auto answer = call(name, args);
        if (answer) {
            ADD_FAILURE() << name << " " << args.dump() << " succeeded: " << *answer;
            return "";
        }
        return answer.error();
    }

    // A picture file put into the folder by hand.
    void put_picture(const std::string& name, std::string_view content) {
        // The store may not have created its folder yet, and write_file would then silently write
        // nothing.
        fs::create_directories(images());
        write_file(images() / name, content);
    }

    TempDir dir_;
    FakeShell shell_;
    // Holds a pointer to shell_. Being declared after it, it is destroyed first.
    CommandContext ctx_;
};

// ---------------------------------------------------------------------------------------------
// The tables and rules

TEST(PictureRules, StoredExtensionTable) {
    // The extension is trimmed, U+3000 included, and compared without regard to case; jpeg is
    // shortened to jpg. Whatever the table does not know becomes png, even ".jpg", because the dot
    // is not stripped.
    const std::pair<std::optional<std::string_view>, std::string_view> cases[] = {
        {"jpeg", "jpg"},    {"JPEG", "jpg"},        {"jpg", "jpg"},
        {" webp ", "webp"}, {"\u3000Gif\n", "gif"}, {"bmp", "bmp"},
        {"png", "png"},     {std::nullopt, "png"},  {"", "png"},
        {".jpg", "png"},    {"image/jpeg", "png"},  {"tiff", "png"},
        {"j peg", "png"},
    };
    for (const auto& [extension, stored] : cases) {
        EXPECT_EQ(stored_extension(extension), stored) << extension.value_or("(null)");
    }
}

TEST(PictureRules, PictureTypeTable) {
    // The text after the last dot decides, so a.tar.gif is a GIF. A dot at the very start does not
    // begin an extension, which leaves ".jpg" with the default of image/png. The extension is
    // trimmed as well, here of a space and a no-break space.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"img-1.jpg", "image/jpeg"},    {"img-1.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},       {"a.webp", "image/webp"},
        {"a.GIF", "image/gif"},         {"a.bmp", "image/bmp"},
        {"a.png", "image/png"},         {"noextension", "image/png"},
        {".jpg", "image/png"},          {"a.", "image/png"},
        {"a.tar.gif", "image/gif"},     {"a.gif.png", "image/png"},
        {"a. jpg\u00a0", "image/jpeg"}, {"a.tiff", "image/png"},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(picture_type(name), type) << name;
}

TEST(PictureRules, NameCheckTable) {
    // The answer is the trimmed name, not the one passed in. Three dots are an ordinary file name,
    // and "ab:c.png" passes because two letters before a colon are no drive letter.
    const std::pair<std::string_view, std::string_view> valid[] = {
        {"img-1.png", "img-1.png"},
        {"  img-1.png\n", "img-1.png"},
        {"\u3000img-1.png\u2029", "img-1.png"},
        {"photo", "photo"},
        {"...", "..."},
        {".hidden.png", ".hidden.png"},
        {"ab:c.png", "ab:c.png"},
        {"图片.png", "图片.png"},
    };
    for (const auto& [name, checked] : valid) {
        auto result = check_picture_name(name);
        ASSERT_TRUE(result) << name;
        EXPECT_EQ(*result, checked);
    }
    // Refused are blank names, either kind of slash anywhere, the two special folder names even
    // with spaces around them, and a single letter followed by a colon.
    for (std::string_view name :
         {"", "   ", "\t\u3000", "images\\img-1.png", "../x.png", "a/b.png", "/img-1.png",
          "img-1.png/", ".", "..", " .. ", "C:x.png", "c:", "\\\\server\\share"}) {
        auto result = check_picture_name(name);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), "图片标记无效") << name;
    }
}

TEST(PictureRules, NamingRuleIsUtcWithNineDigitNanoseconds) {
    // The nanoseconds are padded with zeros to nine digits, so names of the same second sort by
    // time.
    EXPECT_EQ(picture_name_at(0, 5, "png"), "img-19700101-000000-000000005.png");
    EXPECT_EQ(picture_name_at(1797258512, 123456700, "jpg"), "img-20261214-142832-123456700.jpg");
    // Nanoseconds past a second carry into the seconds.
    EXPECT_EQ(picture_name_at(59, 1000000000, "gif"), "img-19700101-000100-000000000.gif");
}

TEST(PictureRules, Base64FollowsRfc4648) {
    // One byte left over gives two characters and "==", two bytes give three characters and "=",
    // and full groups of three take no padding.
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        std::string out;
        append_base64(out, bytes_of(plain));
        EXPECT_EQ(out, encoded) << plain;
    }
    // Against a bit-by-bit reference, over every byte value in every position.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(7);
    for (size_t length = 0; length < 300; ++length) {
        std::vector<uint8_t> bytes(length);
        for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(rng());
        // At this length the bytes run through 0 to 255 in order, so each value is sure to occur
        // once.
        if (length == 256) {
            for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i);
        }
        std::string reference;
        uint32_t bits = 0;
        int count = 0;
        for (uint8_t b : bytes) {
            bits = (bits << 8) | b;
            count += 8;
            // Between bytes at most four bits wait here, so count does not go beyond 12. Bits
            // already used stay in the upper part of the word and are masked off by 63.
            while (count >= 6) {
                reference += alphabet[(bits >> (count - 6)) & 63];
                count -= 6;
            }
        }
        // The last two or four bits are filled up with zeros on the right. For "f" (01100110) the
        // first six bits are 25, Z, and the remaining 10 becomes 100000, which is 32, g.
        if (count > 0) reference += alphabet[(bits << (6 - count)) & 63];
        while (reference.size() % 4) reference += '=';
        // The prefix must survive. Its length of six is no multiple of four, so padding worked out
        // from the whole string instead of the new part would come out wrong.
        std::string out = "prefix";
        append_base64(out, bytes);
        EXPECT_EQ(out, "prefix" + reference) << length;
    }
    EXPECT_EQ(data_address("image/gif", bytes_of("foo")), "data:image/gif;base64,Zm9v");
}

// ---------------------------------------------------------------------------------------------
// save_pasted_image

TEST_F(PicturesTest, SaveStoresTheBytesUnchangedUnderTheStoredExtension) {
    // Holds a zero, a 255 and both line-end characters, so that a cut at NUL or a line-end
    // conversion on the way to disk would be noticed.
    const std::vector<uint8_t> picture = {137, 80, 78, 71, 0, 255, 10, 13};
    const std::pair<json, std::string> cases[] = {
        {"JPEG", ".jpg"}, {" webp ", ".webp"}, {nullptr, ".png"},
        {"png", ".png"},  {".jpg", ".png"},    {"image/jpeg", ".png"},
    };
    for (const auto& [extension, ending] : cases) {
        const json name = ok("save_pasted_image", {{"bytes", picture}, {"extension", extension}});
        ASSERT_TRUE(name.is_string());
        const std::string text = name.get<std::string>();
        EXPECT_TRUE(text.ends_with(ending)) << text;
        EXPECT_EQ(text.find('/'), std::string::npos);
        EXPECT_EQ(read_file(images() / text), picture);
    }
    // An absent extension counts as null.
    const json name = ok("save_pasted_image", {{"bytes", picture}});
    EXPECT_TRUE(name.get<std::string>().ends_with(".png"));
    // Six pictures from the loop and this one. The count also shows that no save overwrote another
    // and that no temporary file stayed.
    EXPECT_EQ(entries(images()).size(), 7u);
}

TEST_F(PicturesTest, SaveNamesThePictureByTheUtcClock) {
    // A zone far from UTC, so that a local-time name could not pass.
    const char* old_tz = getenv("TZ");
    // Copied now, because setenv may invalidate the pointer that getenv returned.
    const std::string saved_tz = old_tz ? old_tz : "";
    // In this notation the sign is reversed: -14 means fourteen hours ahead of UTC.
    setenv("TZ", "XST-14", 1);
    tzset();
    const auto stamp = [](time_t t) {
        struct tm utc {};
        gmtime_r(&t, &utc);
        char text[32];
        strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
        return std::string(text);
    };
    // The save is bracketed by two stamps, which holds even when the second changes in between.
    // Digits of fixed width compare as text in the order of time.
    const std::string before = stamp(time(nullptr));
    const std::string name = ok("save_pasted_image", {{"bytes", {1}}}).get<std::string>();
    const std::string after = stamp(time(nullptr));
    // An unset variable and an empty one are different states, so the pointer, not the copied
    // text, decides which one is restored.
    if (old_tz) {
        setenv("TZ", saved_tz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();

    ASSERT_TRUE(std::regex_match(name, std::regex(R"(img-\d{8}-\d{6}-\d{9}\.png)"))) << name;
    // Skips "img-" and takes the 15 characters of date, dash and time, the same form as stamp
    // gives. The nanoseconds are left out.
    const std::string taken = name.substr(4, 15);
    EXPECT_LE(before, taken);
    EXPECT_LE(taken, after);
}

TEST_F(PicturesTest, EmptyBytesFailBeforeAnythingIsCreated) {
    EXPECT_EQ(failure("save_pasted_image", {{"bytes", json::array()}, {"extension", "png"}}),
              "图片数据为空");
    // Not even the data folder exists, so the check for empty data comes before the folder is
    // created.
    EXPECT_FALSE(fs::exists(root()));
}

TEST_F(PicturesTest, RefusedBytesNameKeyAndCommandAndCreateNothing) {
    // 256 is the first value that does not fit a byte, and the index in the message counts from
    // zero.
    EXPECT_EQ(failure("save_pasted_image", {{"bytes", {1, 256}}}),
              "invalid args `bytes` for command `save_pasted_image`: invalid value: integer "
              "`256` at index 1, expected an integer from 0 to 255");
    EXPECT_EQ(failure("save_pasted_image", {{"bytes", {1}}, {"extension", 5}}),
              "invalid args `extension` for command `save_pasted_image`: invalid type: integer "
              "`5`, expected a string or null");
    EXPECT_FALSE(fs::exists(root()));
}

// A picture sent as raw bytes beside its arguments ends up exactly like one sent as numbers.
TEST_F(PicturesTest, RawBytesStandForTheBytesArgument) {
    const std::vector<uint8_t> picture = {0, 255, 10, 13, 34, 92};
    auto raw = [&](std::string_view name, const json& args, const std::vector<uint8_t>& bytes) {
        // The bytes travel as a fourth argument beside the JSON text. The dereference relies on
        // the command name being known.
        return *dispatch_command(ctx_, name, args.dump(), std::span<const uint8_t>(bytes));
    };
    auto saved = raw("save_pasted_image", {{"extension", " JPEG "}}, picture);
    ASSERT_TRUE(saved.ok()) << saved.error();
    const std::string name = json::parse(*saved).get<std::string>();
    EXPECT_TRUE(name.ends_with(".jpg")) << name;
    EXPECT_EQ(read_file(images() / name), picture);

    // All four calls run while this table is built. Empty raw bytes get the same message as an
    // empty array; bytes given in both ways, and raw bytes for a command without use for them, are
    // refused rather than ignored.
    const std::pair<shell::CommandAnswer, std::string> refused[] = {
        {raw("save_pasted_image", json::object(), {}), "图片数据为空"},
        {raw("save_pasted_image", {{"extension", 5}}, picture),
         "invalid args `extension` for command `save_pasted_image`: invalid type: integer `5`, "
         "expected a string or null"},
        {raw("save_pasted_image", {{"bytes", {1}}}, picture),
         "invalid args `bytes` for command `save_pasted_image`: given both as raw bytes and in "
         "the arguments"},
        {raw("resolve_pasted_image", {{"filename", name}}, picture),
         "invalid args `bytes` for command `resolve_pasted_image`: this command takes no raw "
         "bytes"},
    };
    for (const auto& [answer, message] : refused) {
        ASSERT_FALSE(answer.ok()) << message;
        EXPECT_EQ(answer.error(), message);
    }
    // Only the accepted save at the top has left a file.
    EXPECT_EQ(entries(images()).size(), 1u);
}

TEST_F(PicturesTest, TwoSavesInOneClockTickBothSurvive) {
    // A fixed time in place of the clock makes each save start from the same name, which cannot be
    // arranged reliably with the real clock.
    const PictureTime tick{1797258512, 123456700};
    auto first = save_pasted_image(data_dir(), bytes_of("first"), "png", tick);
    auto second = save_pasted_image(data_dir(), bytes_of("second"), "png", tick);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*first, "img-20261214-142832-123456700.png");
    // The next free nanosecond: still a name of the naming rule.
    EXPECT_EQ(*second, "img-20261214-142832-123456701.png");
    EXPECT_EQ(read_file(images() / *first), bytes_of("first"));
    EXPECT_EQ(read_file(images() / *second), bytes_of("second"));

    // A file put there by hand under the next name is not replaced either.
    write_file(images() / "img-20261214-142832-123456702.png", "by hand");
    // Starts again from ...700. The two saves hold 700 and 701 and the file above holds 702, so
    // 703 is the first free name.
    auto third = save_pasted_image(data_dir(), bytes_of("third"), "png", tick);
    ASSERT_TRUE(third) << third.error();
    EXPECT_EQ(*third, "img-20261214-142832-123456703.png");
    EXPECT_EQ(read_file(images() / "img-20261214-142832-123456702.png"), bytes_of("by hand"));
    EXPECT_EQ(entries(images()).size(), 4u) << "no temporary file is left";
}

TEST_F(PicturesTest, AWriteThatFailsPartWayLeavesNoFileBehind) {
    ASSERT_TRUE(ensure_images_folder(data_dir()));
    // The system itself stops the write after 4 KB: a file-size limit on this process.
    struct rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct sigaction ignore {
    }, old_action{};
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Once the signal is
    // ignored, the write fails with an ordinary error instead.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old_action), 0);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    // Well above 4096 bytes, so the limit is reached in the middle of the picture.
    const std::vector<uint8_t> picture(100000, 7);
    auto saved = save_pasted_image(data_dir(), picture, "png");

    // Both settings are put back before the first assertion, since a failing ASSERT leaves the
    // test at once and would carry the limit into later ones.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    sigaction(SIGXFSZ, &old_action, nullptr);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "File too large");
    // Neither a shortened picture nor a temporary file remains.
    EXPECT_TRUE(entries(images()).empty());

    // And the store works again once the system lets it.
    auto again = save_pasted_image(data_dir(), picture, "png");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(read_file(images() / *again), picture);
}

TEST_F(PicturesTest, APictureFolderThatCannotBeCreatedFailsWithTheSystemsMessage) {
    fs::create_directories(images().parent_path());
    write_file(images(), "a file where the folder should be");
    for (const auto& [name, args] : std::initializer_list<std::pair<const char*, json>>{
             {"save_pasted_image", {{"bytes", {1}}}},
             {"resolve_pasted_image", {{"filename", "img-1.png"}}},
             {"resolve_pasted_image_path", {{"filename", "img-1.png"}}},
             {"export_pasted_image", {{"filename", "img-1.png"}, {"targetPath", "/tmp/x"}}},
         }) {
        const std::string message = failure(name, args);
        // The exact wording is the system's, so it is only checked that there is a message and
        // that it is not one of the store's own, which contain 图片.
        EXPECT_FALSE(message.empty()) << name;
        EXPECT_EQ(message.find("图片"), std::string::npos) << name << ": " << message;
    }
    FakeShell no_root;
    ctx_.shell = &no_root;
    // The message comes from the shell, which shows that its error is passed on unchanged.
    EXPECT_EQ(failure("save_pasted_image", {{"bytes", {1}}}), "no data folder in this test");
}

// ---------------------------------------------------------------------------------------------
// The read commands and the order of the checks

TEST_F(PicturesTest, ResolveAnswersADataAddressOfTheWholeFile) {
    // Contents of 6, 5, 4 and 1 bytes cover each form of base64 padding.
    put_picture("img-1.png", "foobar");
    put_picture("photo.JPG", "fooba");
    put_picture("noextension", "foob");
    put_picture("copied by hand.gif", "f");
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"img-1.png", "data:image/png;base64,Zm9vYmFy"},
        {"  img-1.png\n", "data:image/png;base64,Zm9vYmFy"},
        {"photo.JPG", "data:image/jpeg;base64,Zm9vYmE="},
        {"noextension", "data:image/png;base64,Zm9vYg=="},
        {"copied by hand.gif", "data:image/gif;base64,Zg=="},
    };
    for (const auto& [name, address] : cases) {
        EXPECT_EQ(ok("resolve_pasted_image", {{"filename", name}}), address) << name;
    }
    // A saved picture comes back byte for byte.
    std::vector<uint8_t> picture(100003);
    std::mt19937 rng(3);
    for (auto& b : picture) b = static_cast<uint8_t>(rng());
    const std::string name =
        ok("save_pasted_image", {{"bytes", picture}, {"extension", "gif"}}).get<std::string>();
    EXPECT_EQ(ok("resolve_pasted_image", {{"filename", name}}), data_address("image/gif", picture));
}

TEST_F(PicturesTest, ResolvePathAnswersTheFullPath) {
    put_picture("img-1.png", "x");
    EXPECT_EQ(ok("resolve_pasted_image_path", {{"filename", " img-1.png "}}),
              (images() / "img-1.png").string());
    EXPECT_EQ(failure("resolve_pasted_image_path", {{"filename", "img-2.png"}}), "图片文件不存在");
}

TEST_F(PicturesTest, TheNameCheckComesFirstAndCreatesNothing) {
    for (const char* command :
         {"resolve_pasted_image", "resolve_pasted_image_path", "export_pasted_image"}) {
        // The empty target would be an error of its own for the export, yet the message about the
        // name must win.
        for (const char* name : {"", "  ", "images\\img-1.png", "../x.png", ".", ".."}) {
            EXPECT_EQ(failure(command, {{"filename", name}, {"targetPath", ""}}), "图片标记无效")
                << command << " " << name;
        }
    }
    EXPECT_FALSE(fs::exists(root()));
}

TEST_F(PicturesTest, TheFolderIsCreatedAgainAfterItWasRemoved) {
    const std::string name = ok("save_pasted_image", {{"bytes", {1, 2}}}).get<std::string>();
    for (const char* command :
         {"resolve_pasted_image", "resolve_pasted_image_path", "export_pasted_image"}) {
        // Removed before each command, so that each has to create the folder itself. The picture
        // is gone with it, hence the message about a missing file.
        fs::remove_all(images());
        EXPECT_EQ(failure(command, {{"filename", name}, {"targetPath", ""}}), "图片文件不存在")
            << command;
        EXPECT_TRUE(fs::is_directory(images())) << command;
    }
    // Now the levels above are gone too, and a save has to bring back the whole path.
    fs::remove_all(root());
    EXPECT_TRUE(ok("save_pasted_image", {{"bytes", {1}}}).is_string());
}

TEST_F(PicturesTest, ExportChecksInOrder) {
    // A missing picture decides before an empty target.
    EXPECT_EQ(failure("export_pasted_image", {{"filename", "img-1.png"}, {"targetPath", ""}}),
              "图片文件不存在");
    put_picture("img-1.png", "x");
    for (const char* target : {"", "   ", "\u3000\n"}) {
        EXPECT_EQ(
            failure("export_pasted_image", {{"filename", "img-1.png"}, {"targetPath", target}}),
            "保存路径无效");
    }
    // Both keys are decoded before any check.
    EXPECT_EQ(failure("export_pasted_image", {{"filename", "../x"}}),
              "invalid args `targetPath` for command `export_pasted_image`: missing field "
              "`targetPath`");
}

TEST_F(PicturesTest, ExportCreatesTheFoldersAndReplacesAFile) {
    put_picture("img-1.png", "the picture");
    // Neither "out" nor "deeper" exists yet. The spaces and the line end put around the path below
    // must not become part of the file name.
    const fs::path nested = dir_.path() / "out" / "deeper" / "copy.png";
    EXPECT_TRUE(ok("export_pasted_image",
                   {{"filename", "img-1.png"}, {"targetPath", "  " + nested.string() + "\n"}})
                    .is_null());
    EXPECT_EQ(read_file(nested), bytes_of("the picture"));

    // Longer than the picture, so a copy that did not cut the old file would leave its tail
    // behind.
    write_file(nested, "an older and much longer file that is in the way");
    EXPECT_TRUE(
        ok("export_pasted_image", {{"filename", "img-1.png"}, {"targetPath", nested.string()}})
            .is_null());
    EXPECT_EQ(read_file(nested), bytes_of("the picture"));
    // The export copies: the stored picture is still in place.
    EXPECT_EQ(read_file(images() / "img-1.png"), bytes_of("the picture"));

    // A parent that is a file: the system's message.
    const std::string message = failure(
        "export_pasted_image",
        {{"filename", "img-1.png"}, {"targetPath", (nested / "below-a-file.png").string()}});
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find("图片"), std::string::npos) << message;
}

TEST_F(PicturesTest, AFolderNamedLikeAPictureExistsButCannotBeRead) {
    // Asking for the path only tests that the name exists, so a folder passes. Reading and copying
    // need a file and fail.
    fs::create_directories(images() / "img-dir.png");
    EXPECT_EQ(ok("resolve_pasted_image_path", {{"filename", "img-dir.png"}}),
              (images() / "img-dir.png").string());
    EXPECT_EQ(failure("resolve_pasted_image", {{"filename", "img-dir.png"}}), "Is a directory");
    const std::string message =
        failure("export_pasted_image",
                {{"filename", "img-dir.png"}, {"targetPath", (dir_.path() / "copy.png").string()}});
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find("图片"), std::string::npos) << message;
}

// The listing itself holds a descriptor open and counts it. That happens in each call alike, so
// two results can be compared.
size_t open_descriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST_F(PicturesTest, AReadThatFailsClosesThePictureFile) {
    // A sparse file of 1 TiB: its data address can never be held in memory.
    put_picture("img-huge.png", "");
    // truncate sets the length without writing data, so the file takes hardly any disk space. The
    // shift is done in off_t because 40 places are too many for an int.
    ASSERT_EQ(::truncate((images() / "img-huge.png").c_str(), off_t{1} << 40), 0);
    // A system that overcommits memory might grant a huge request, so large allocations are made
    // to fail while this object lives.
    testing::FailLargeAllocations out_of_memory(size_t{1} << 30);
    const size_t before = open_descriptors();
    // Repeated so that a descriptor lost on each attempt would add up. The exception must arrive
    // as an ordinary error message and must not escape the command.
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(failure("resolve_pasted_image", {{"filename", "img-huge.png"}}),
                  "std::bad_alloc");
    }
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(PicturesTest, OnlyRegularFilesAreReadAsPictures) {
    fs::create_directories(images());
    const std::string fifo = (images() / "img-pipe.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The name passes the name check and the link lies in the folder, but it leads to a device
    // that has no end. The kind of file has to be judged by what the link points to.
    fs::create_symlink("/dev/zero", images() / "img-zero.png");
    // Opening a pipe for reading waits for a writer. Should a read still wait after a while, a
    // writer comes and goes at once, so that the read ends with what it got instead of hanging
    // the test.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread rescue([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers both a wake-up without cause and a test that finished before the
        // wait began. In either of these the thread does not touch the pipe too early or wait in
        // vain.
        if (finished.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) return;
        // With O_NONBLOCK, opening the write end fails at once when nobody is reading, so this
        // thread cannot get stuck itself.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    });
    const size_t before = open_descriptors();
    std::vector<std::string> messages;
    {
        // An endless device must not fill the memory before it is refused.
        testing::FailLargeAllocations out_of_memory(size_t{64} << 20);
        for (const char* name : {"img-pipe.png", "img-zero.png"}) {
            // Only collected here and compared after the join: leaving the test with the thread
            // still joinable would end the whole program.
            messages.push_back(failure("resolve_pasted_image", {{"filename", name}}));
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock, so the change cannot fall between the other thread's check and its
        // wait, where the notification would be lost.
        done = true;
    }
    finished.notify_one();
    rescue.join();
    EXPECT_EQ(messages, std::vector<std::string>(2, std::string(kNotAPictureFileMessage)));
    EXPECT_EQ(open_descriptors(), before);
}

// ---------------------------------------------------------------------------------------------
// Temporary files left behind by a crash

TEST_F(PicturesTest, StartUpRemovesOnlyTheTemporariesOfProgramsNoLongerRunning) {
    // A process that has ended: its number is free.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips the exit handlers and does not flush output buffers copied from the parent,
    // which would otherwise be printed twice.
    if (child == 0) ::_exit(0);
    // Until it is waited for, an ended child still occupies its process number and would look as
    // if it were running.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    const std::string self = std::to_string(::getpid());
    // A running process other than this one. Keeping its file shows that a temporary is spared for
    // any live owner, not just for this program.
    const std::string parent = std::to_string(::getppid());

    const std::vector<std::string> removed = {".img-" + dead + "-0.part",
                                              ".img-" + dead + "-17.part"};
    // The first two are well formed but their owners are running. The rest miss the pattern by a
    // little: no leading dot, text after ".part", a counter that is missing or not a number, a
    // missing process number, a plus sign, process number 0, or leading zeros.
    const std::vector<std::string> kept = {
        ".img-" + self + "-0.part",
        ".img-" + parent + "-3.part",
        "img-20261214-142832-123456700.png",
        "img-" + dead + "-0.part",
        ".img-" + dead + "-0.part.png",
        ".img-" + dead + "-0.partial",
        ".img-" + dead + "-.part",
        ".img-" + dead + "-x.part",
        ".img--0.part",
        ".img-+" + dead + "-0.part",
        ".img-0-0.part",
        ".img-0" + dead + "-0.part",
        ".img-" + dead + "-00.part",
    };
    for (const auto& name : removed) put_picture(name, "half a picture");
    for (const auto& name : kept) put_picture(name, "keep me");
    // Named like one but not a file: a folder, and a link to a picture.
    fs::create_directory(images() / (".img-" + dead + "-5.part"));
    fs::create_symlink("img-20261214-142832-123456700.png",
                       images() / (".img-" + dead + "-6.part"));
    // The two special entries join the kept names, and the list is sorted again to match what
    // entries returns.
    const std::vector<std::string> expected = [&] {
        std::vector<std::string> names = kept;
        names.push_back(".img-" + dead + "-5.part");
        names.push_back(".img-" + dead + "-6.part");
        std::sort(names.begin(), names.end());
        return names;
    }();

    testing::FakeWindow main(kMainWindowLabel);
    shell_.window_list = {&main};
    AppState state;
    // The clean-up is not called directly: it has to happen as part of the normal start-up.
    ASSERT_TRUE(run_setup(shell_, state));
    EXPECT_EQ(entries(images()), expected);
}

// ---------------------------------------------------------------------------------------------
// The fast reading of save_pasted_image's arguments

TEST(SavePastedImageArgs, TheFastReadingAgreesWithTheGeneralOne) {
    struct Case {
        std::string text;
        bool fast;  // whether the fast reading takes it
    };
    // The fast reading takes whole numbers from 0 to 255 without sign, fraction or leading zero,
    // and an extension that is null or a string without escapes. White space between the parts is
    // allowed and the keys may come in either order. An empty array is accepted too, because
    // refusing empty data is left to the save itself.
    const Case cases[] = {
        {R"({"bytes":[137,80,78,71,0,255],"extension":"png"})", true},
        {R"({"bytes":[0,9,10,99,100,255]})", true},
        {R"( { "extension" : null , "bytes" : [ 1 , 2 ,3 ] } )", true},
        {"{\"bytes\":[1,\n2,\t3],\r\n\"extension\":\" JPEG \"}", true},
        {R"({"bytes":[]})", true},
        {R"({"bytes":[ ]})", true},
        {R"({"bytes":[1],"extension":""})", true},
        // Everything below goes to the general reading, success or failure.
        {R"({"bytes":[256]})", false},
        {R"({"bytes":[1000]})", false},
        {R"({"bytes":[-1]})", false},
        {R"({"bytes":[-0]})", false},
        {R"({"bytes":[1.5]})", false},
        {R"({"bytes":[1.0]})", false},
        {R"({"bytes":[1e2]})", false},
        {R"({"bytes":[01]})", false},
        {R"({"bytes":[00]})", false},
        {R"({"bytes":[1 2]})", false},
        {R"({"bytes":[1,]})", false},
        {R"({"bytes":[,1]})", false},
        {R"({"bytes":[1,2)", false},
        {R"({"bytes":[1],})", false},
        {R"({"bytes":["1"]})", false},
        {R"({"bytes":[null]})", false},
        {R"({"bytes":[[1]]})", false},
        {R"({"bytes":"AAEC"})", false},
        {R"({"bytes":null})", false},
        {R"({"bytes":[1],"bytes":[2]})", false},
        {R"({"bytes":[1],"extension":"a","extension":"b"})", false},
        {R"({"bytes":[1],"other":{"x":[1]}})", false},
        {R"({"extension":"png"})", false},
        {R"({"bytes":[1],"extension":"\u0070ng"})", false},
        {R"({"bytes":[1],"extension":"ｐｎｇ"})", false},
        {R"({"bytes":[1],"extension":7})", false},
        {R"({"bytes":[1],"extension":nul})", false},
        {R"({"bytes":[1],"extension":nullx})", false},
        {R"({"by\u0074es":[1]})", false},
        {R"({"bytes":[1]} x)", false},
        {R"({"bytes":[1]}{})", false},
        {R"([{"bytes":[1]}])", false},
        {"", false},
        {"null", false},
        {"{}", false},
        {"{", false},
        {"\xEF\xBB\xBF{\"bytes\":[1]}", false},
    };
    for (const Case& c : cases) {
        const auto fast = scan_save_pasted_image_args(c.text);
        // No value means only that the fast reading declines the text, not that the text is wrong.
        // The general reading then decides.
        EXPECT_EQ(fast.has_value(), c.fast) << c.text;
        const auto dom = decode_save_pasted_image_args_dom(c.text);
        const auto both = decode_save_pasted_image_args(c.text);
        // The combined reading must match the general one in each case, down to the wording of the
        // error, so a caller cannot tell which path was taken.
        ASSERT_EQ(both.ok(), dom.ok()) << c.text;
        if (dom) {
            EXPECT_EQ(both->bytes, dom->bytes) << c.text;
            EXPECT_EQ(both->extension, dom->extension) << c.text;
        } else {
            EXPECT_EQ(both.error(), dom.error()) << c.text;
        }
        if (fast) {
            // The fast reading may take less than the general one but must not take more: a text
            // accepted here and refused there stops the test.
            ASSERT_TRUE(dom) << c.text;
            EXPECT_EQ(fast->bytes, dom->bytes) << c.text;
            EXPECT_EQ(fast->extension, dom->extension) << c.text;
        }
    }
}

TEST(SavePastedImageArgs, ALargePictureTakesTheFastReading) {
    // 1 << 20 is 1048576 bytes. The scan is called directly, because the combined reading would
    // hide a fall-back to the general one behind an equal result.
    std::vector<uint8_t> picture(1 << 20);
    std::mt19937 rng(11);
    for (auto& b : picture) b = static_cast<uint8_t>(rng());
    const std::string text = "{\"bytes\":" + bytes_json(picture) + ",\"extension\":\"png\"}";
    const auto fast = scan_save_pasted_image_args(text);
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->bytes, picture);
    EXPECT_EQ(fast->extension, "png");
}

// ---------------------------------------------------------------------------------------------
// Exported notes

// A file's bytes as text.
std::string text_of(const fs::path& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

TEST_F(PicturesTest, AnExportWritesTheNotesFilesAndCopiesTheirPictures) {
    put_picture("img-1.png", "picture one");
    // Neither "picked" nor the folder below it exists yet, so the export has to create both.
    const fs::path out = dir_.path() / "picked" / "Frostpad 导出";
    ok("export_notes", {{"folder", out.string()},
                        {"files", json::array({{{"name", "周报.md"}, {"text", "# 一\n"}},
                                               {{"name", "a (2).md"}, {"text", ""}}})},
                        {"pictures", {"img-1.png", "img-gone.png"}}});
    EXPECT_EQ(text_of(out / "周报.md"), "# 一\n");
    EXPECT_EQ(text_of(out / "a (2).md"), "");
    EXPECT_EQ(text_of(out / "images" / "img-1.png"), "picture one");
    // A picture that is no longer in the store is left out without failing the export.
    EXPECT_FALSE(fs::exists(out / "images" / "img-gone.png"));

    // A second part into the same folder never replaces a file there.
    const std::string clash =
        failure("export_notes", {{"folder", out.string()},
                                 {"files", json::array({{{"name", "周报.md"}, {"text", "new"}}})},
                                 {"pictures", json::array()}});
    // Only the file name is looked for, so the rest of the message may change.
    EXPECT_NE(clash.find("周报.md"), std::string::npos) << clash;
    EXPECT_EQ(text_of(out / "周报.md"), "# 一\n");
}

TEST_F(PicturesTest, AnExportWithABadNameOrFolderWritesNothing) {
    const std::string folder = (dir_.path() / "out").string();
    const json good = json::array({{{"name", "a.md"}, {"text", "x"}}});
    // Everything but the name is valid here. The name is taken as json so that a number can be put
    // in its place.
    const auto with_file = [&](const json& name) {
        return json{{"folder", folder},
                    {"files", json::array({{{"name", name}, {"text", "x"}}})},
                    {"pictures", json::array()}};
    };
    // Each case has one thing wrong: a name that climbs out or goes into a subfolder, another
    // ending, nothing before the ending, a wrong type, a relative folder, a bad picture name, or
    // files that are no array.
    const std::vector<std::pair<json, std::string>> cases = {
        {with_file("../a.md"), "导出文件名无效"},
        {with_file("sub/a.md"), "导出文件名无效"},
        {with_file("a.txt"), "导出文件名无效"},
        {with_file(".md"), "导出文件名无效"},
        {with_file(7),
         "invalid args `files` for command `export_notes`: expected objects with a name and a "
         "text"},
        {json{{"folder", "relative/out"}, {"files", good}, {"pictures", json::array()}},
         "导出位置无效"},
        {json{{"folder", folder}, {"files", good}, {"pictures", {"../secret"}}}, "图片标记无效"},
        {json{{"folder", folder}, {"files", "a.md"}, {"pictures", json::array()}},
         "invalid args `files` for command `export_notes`: expected an array"},
    };
    for (const auto& [args, message] : cases) {
        EXPECT_EQ(failure("export_notes", args), message) << args.dump();
    }
    // The case with the bad picture name comes with a good file, so the names of pictures must be
    // checked before the first file is written.
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace frostpad
