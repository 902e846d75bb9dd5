/*
 * Checks the JSON writer in two ways: against exact expected text, and by having nlohmann::json
 * read the output back and comparing it with the input. The exact checks pin down the escape
 * forms, while the parser checks cover ill-formed UTF-8, eight-byte boundaries and random text.
 * json_quoted produces the text for both ways and parsed reads it back. The note tests rest on the
 * same escaping, through note_json for one record and notes_json for a list, with sample_note as
 * their shared record.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "json_text.h"

namespace frostpad {
namespace {

using namespace std::string_literals;

// Starts from an empty string, so the result is exactly what append_json_string adds, both quotes
// included.
std::string json_quoted(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

// What a JSON parser reads back from our text.
std::string parsed(std::string_view text) { return nlohmann::json::parse(json_quoted(text)); }

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(AppendJsonString, PlainTextIsCopiedBetweenQuotes) {
    EXPECT_EQ(json_quoted(""), R"("")");
    EXPECT_EQ(json_quoted("hello"), R"("hello")");
    // JSON requires escapes only for the quote, the backslash and characters below 0x20, so
    // slashes, angle brackets and DEL (0x7f) stay as they are.
    EXPECT_EQ(json_quoted("<p>a/b</p> ~ \x7f"), "\"<p>a/b</p> ~ \x7f\"");
}

TEST(AppendJsonString, AppendsToWhatIsAlreadyThere) {
    std::string out = "[";
    append_json_string(out, "a");
    EXPECT_EQ(out, R"(["a")");
}

TEST(AppendJsonString, EscapesQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(json_quoted(R"(say "hi")"), R"("say \"hi\"")");
    EXPECT_EQ(json_quoted(R"(C:\dir\file)"), R"("C:\\dir\\file")");
    EXPECT_EQ(json_quoted("\b\f\n\r\t"), R"("\b\f\n\r\t")");
    EXPECT_EQ(json_quoted("\x01\x1f"s), R"("\u0001\u001f")");
    // The s suffix keeps the length of three. As a plain literal the text would end at the NUL and
    // only "a" would be tested.
    EXPECT_EQ(json_quoted("a\0b"s), R"("a\u0000b")");
    EXPECT_EQ(json_quoted(R"(<p class="x">)"), R"("<p class=\"x\">")");
}

TEST(AppendJsonString, WritesNonAsciiAsUnicodeEscapes) {
    EXPECT_EQ(json_quoted("中文笔记"), R"("\u4e2d\u6587\u7b14\u8bb0")");
    // A character above U+FFFF takes two escapes. For U+1F600, subtracting 0x10000 leaves 0xF600,
    // whose upper ten bits 0x3D give d83d and whose lower ten bits 0x200 give de00. U+FFFF is the
    // last character with a single escape and U+10000 the first with a pair.
    EXPECT_EQ(json_quoted("😀 é ß ￿ 𐀀"),
              R"("\ud83d\ude00 \u00e9 \u00df \uffff \ud800\udc00")");
    for (const char* text : {"笔记 😀", "é", "\U0010FFFF", "a中b"}) {
        EXPECT_EQ(parsed(text), text) << text;
        // The cast matters where char is signed: a byte from 0x80 up would be negative there and
        // pass the comparison unnoticed.
        for (char c : json_quoted(text)) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << text;
    }
}

TEST(AppendJsonString, EscapesLineAndParagraphSeparators) {
    EXPECT_EQ(json_quoted("a\u2028b\u2029c"), R"("a\u2028b\u2029c")");
    EXPECT_EQ(parsed("a\u2028b"), "a\u2028b");
}

TEST(AppendJsonString, IllFormedUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::string R = kReplacement;
    // The number of replacements follows the longest start of a valid sequence. e4 b8 could still
    // become a character, so it yields one; 80 cannot follow e0, so e0 80 80 yields three.
    const Case cases[] = {
        {"\xff", R},
        {"a\x80z", "a" + R + "z"},
        {"\xc0\x80", R + R},                  // overlong NUL
        {"\xe0\x80\x80", R + R + R},          // overlong
        {"\xed\xa0\x80", R + R + R},          // a surrogate
        {"\xf4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
        {"\xf5\x80", R + R},                  // not a lead byte
        {"\xe4\xb8", R},                      // truncated at the end: one maximal subpart
        {"\xe4\xb8x", R + "x"},               // truncated before ASCII
        {"\xf0\x9f\x98"
         "A",
         R + "A"},                           // truncated emoji
        {"\xe4\xb8\xe4\xb8\xad", R + "中"},  // truncated, then well-formed
        {"\"\xff\\", "\"" + R + "\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parsed(c.input), c.expected) << json_quoted(c.input);
    }
}

// Every position relative to the eight-byte fast path, with every kind of special piece.
TEST(AppendJsonString, RoundTripsAroundWordBoundaries) {
    // The pieces are one to four bytes long. A prefix of 7 puts the three bytes of 中 at positions
    // 7 to 9, across the first word boundary, and prefixes up to 19 repeat each offset within a
    // word at least twice.
    const std::vector<std::string> pieces = {"\"", "\\", "\n", "\x01", "中", "😀", "\u2028", "é"};
    for (size_t prefix = 0; prefix < 20; ++prefix) {
        for (const std::string& piece : pieces) {
            for (size_t suffix = 0; suffix < 10; ++suffix) {
                const std::string text =
                    std::string(prefix, 'a') + piece + std::string(suffix, 'b');
                ASSERT_EQ(parsed(text), text) << json_quoted(text);
            }
        }
    }
}

TEST(AppendJsonString, RandomWellFormedTextRoundTrips) {
    // The "\0"s piece needs its suffix, since without it the piece would be an empty string.
    const std::vector<std::string> pieces = {"a",  "bc",   "<p>", "</p>",     "\"", "\\",
                                             "\t", "\x1f", "\0"s, "中文",     "😀",  "\u2028",
                                             "é",  "\x7f", " ",   "abcdefgh", "'",  "/"};
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(20261214);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int count = static_cast<int>(rng() % 40);
        for (int i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
        ASSERT_EQ(parsed(text), text) << json_quoted(text);
    }
}

TEST(AppendJsonString, RandomBytesAlwaysGiveValidJson) {
    std::mt19937 rng(7);
    for (int round = 0; round < 5000; ++round) {
        // From 0 to 47 arbitrary bytes, mostly ill-formed as UTF-8. Such input does not come back
        // unchanged, so only the validity of the output is checked.
        std::string text(rng() % 48, '\0');
        for (char& c : text) c = static_cast<char>(rng() & 0xFF);
        const std::string json = json_quoted(text);
        ASSERT_TRUE(nlohmann::json::accept(json)) << json;
    }
}

Note sample_note() {
    return Note{7, "Title \"one\"", "<p>a\\b</p>\n<p>中文</p>", "2026-12-14T14:28:32+00:00",
                "2026-12-14T14:28:32.250+00:00"};
}

TEST(NoteJson, HasTheFiveKeysInOrder) {
    EXPECT_EQ(note_json(sample_note()),
              R"({"id":7,"title":"Title \"one\"","content":"<p>a\\b</p>\n<p>\u4e2d\u6587</p>",)"
              R"("createdAt":"2026-12-14T14:28:32+00:00",)"
              R"("updatedAt":"2026-12-14T14:28:32.250+00:00"})");

    // ordered_json keeps the keys in the order of the text. Plain json sorts them by name and
    // could not show that order.
    const auto object = nlohmann::ordered_json::parse(note_json(sample_note()));
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "content", "createdAt", "updatedAt"}));
    EXPECT_EQ(object["content"], sample_note().content);
}

TEST(NoteJson, EmptyTextsStillCarryEveryKey) {
    EXPECT_EQ(note_json(Note{1, "", "", "t", "t"}),
              R"({"id":1,"title":"","content":"","createdAt":"t","updatedAt":"t"})");
}

TEST(NoteJson, IdsCoverTheWholeSignedRange) {
    Note note = sample_note();
    // This id lies far above 2^53, so writing it by way of a double would change its digits.
    note.id = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(nlohmann::json::parse(note_json(note))["id"].get<int64_t>(), note.id);
    note.id = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(nlohmann::json::parse(note_json(note))["id"].get<int64_t>(), note.id);
}

TEST(NotesJson, IsAnArrayInTheGivenOrder) {
    EXPECT_EQ(notes_json({}), "[]");
    Note first = sample_note();
    Note second = sample_note();
    second.id = 3;
    // A title that is not valid UTF-8 must not spoil the array: it comes back as one replacement
    // character.
    second.title = "\xff";
    const std::string text = notes_json({first, second});
    EXPECT_EQ(text, "[" + note_json(first) + "," + note_json(second) + "]");
    const auto array = nlohmann::json::parse(text);
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[0]["id"], 7);
    EXPECT_EQ(array[1]["id"], 3);
    EXPECT_EQ(array[1]["title"], kReplacement);
}

}  // namespace
}  // namespace frostpad
