// Feeds arbitrary bytes as the argument text of every note command, of the byte-array decoder, of
// the picture command's fast argument reading and of the JSON string writer, against a real
// (in-memory) store.
//
// Besides "no crash, no leak" it checks the decoding contract against an independent reading of
// the same JSON: every rejection of an argument object names the key and the command, it names
// the first key (in the command's order) that a correct decoder must refuse, and arguments that
// decode never come back as a decoding rejection. Every success answer must be valid JSON. The
// fast reading of save_pasted_image's arguments must agree with the general one on everything it
// takes, and the command must answer exactly as the general reading would.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "db.h"
#include "json_text.h"
#include "picture_args.h"

using frostpad::CommandArgs;
using frostpad::CommandContext;
using frostpad::DatabaseState;
using frostpad::NoteStore;
using nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& what, std::string_view input) {
    std::fprintf(stderr, "contract broken: %s\ninput (%zu bytes): %.*s\n", what.c_str(),
                 input.size(), static_cast<int>(input.size()), input.data());
    std::abort();
}

void require(bool condition, const std::string& what, std::string_view input) {
    if (!condition) fail(what, input);
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

DatabaseState& state() {
    static DatabaseState db = [] {
        auto store = NoteStore::open(":memory:");
        if (!store) {
            std::fprintf(stderr, "open: %s\n", store.error().c_str());
            std::abort();
        }
        return DatabaseState(std::move(store).value());
    }();
    return db;
}

// Three notes with ids 1 to 3, whatever the previous input did to the table.
void reset_store() {
    const auto status = state().with_store([](NoteStore& store) -> frostpad::Status {
        char* message = nullptr;
        const int rc = sqlite3_exec(store.handle(),
                                    "DELETE FROM notes; DELETE FROM sqlite_sequence;"
                                    "INSERT INTO notes (title, content, created_at, updated_at) "
                                    "VALUES ('a', '<p>A</p>', 't', 't'), ('', '', 't', 't'), "
                                    "('中文', '<p>中文</p>', 't', 't');",
                                    nullptr, nullptr, &message);
        sqlite3_free(message);
        if (rc != SQLITE_OK) return frostpad::make_error("reset failed");
        return frostpad::ok_status();
    });
    if (!status) std::abort();
}

// The oracle: what a correct decoder makes of one key.
bool good_id(const json* v) {
    if (!v || !v->is_number_integer()) return false;
    return !v->is_number_unsigned() ||
           v->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
}
bool good_string(const json* v) { return v && v->is_string(); }
bool good_optional_string(const json* v) { return !v || v->is_null() || v->is_string(); }
bool good_bytes(const json* v) {
    if (!v || !v->is_array()) return false;
    for (const json& e : *v) {
        if (!e.is_number_integer()) return false;
        if (e.is_number_unsigned() ? e.get<uint64_t>() > 255
                                   : (e.get<int64_t>() < 0 || e.get<int64_t>() > 255)) {
            return false;
        }
    }
    return true;
}

struct Key {
    const char* name;
    bool (*good)(const json*);
};
struct Command {
    const char* name;
    std::vector<Key> keys;
};

const Command kCommands[] = {
    {"list_notes", {{"query", good_optional_string}}},
    {"create_note", {}},
    {"save_note", {{"id", good_id}, {"title", good_string}, {"content", good_string}}},
    {"delete_note", {{"id", good_id}}},
};

const json* lookup(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A second, deliberately plain UTF-8 check for the string writer's round trip.
bool is_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t n;
        if (c < 0x80) {
            cp = c, n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, n = 4;
        } else {
            return false;
        }
        if (i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    reset_store();

    // How the text reads as JSON, independently of the dispatcher.
    const bool blank = input.find_first_not_of(" \t\r\n") == std::string_view::npos;
    const json parsed = blank ? json() : json::parse(input.begin(), input.end(), nullptr, false);
    const bool is_json = blank || !parsed.is_discarded();
    const bool is_args = is_json && (parsed.is_object() || parsed.is_null());

    CommandContext ctx;
    ctx.db = &state();
    for (const Command& command : kCommands) {
        const std::string name = command.name;
        auto answer = frostpad::dispatch_command(ctx, name, input);
        require(answer.has_value(), name + " not answered", input);
        if (answer->ok()) {
            require(json::accept(answer->value()), name + " answered invalid JSON", input);
        }

        if (!is_args) {
            require(!answer->ok(), name + " accepted arguments that are not an object", input);
            require(starts_with(answer->error(), "invalid args for command `" + name + "`: "),
                    name + " rejection does not name the command: " + answer->error(), input);
            continue;
        }

        const Key* first_bad = nullptr;
        for (const Key& key : command.keys) {
            if (!key.good(lookup(parsed, key.name))) {
                first_bad = &key;
                break;
            }
        }
        const std::string error = answer->ok() ? "" : answer->error();
        if (first_bad) {
            const std::string prefix =
                "invalid args `" + std::string(first_bad->name) + "` for command `" + name + "`: ";
            require(starts_with(error, prefix) && error.size() > prefix.size(),
                    name + " should refuse `" + first_bad->name +
                        "`, answered: " + (answer->ok() ? answer->value() : error),
                    input);
        } else {
            require(!starts_with(error, "invalid args"),
                    name + " refused arguments that decode: " + error, input);
        }
        if (!error.empty() && starts_with(error, "invalid args")) {
            require(error.find("` for command `" + name + "`") != std::string::npos,
                    "rejection does not name the command: " + error, input);
        }
    }

    // The byte-array decoder of the picture command.
    auto args = CommandArgs::parse("save_pasted_image", input);
    require(args.ok() == is_args, "CommandArgs::parse disagrees with the JSON reading", input);
    if (args) {
        auto bytes = frostpad::decode_bytes(*args, "bytes");
        const json* value = lookup(parsed, "bytes");
        require(bytes.ok() == good_bytes(value), "decode_bytes disagrees with the oracle", input);
        if (bytes) {
            require(bytes->size() == value->size(), "decode_bytes lost elements", input);
        } else {
            require(starts_with(bytes.error(),
                                "invalid args `bytes` for command `save_pasted_image`: "),
                    "bytes rejection does not name key and command: " + bytes.error(), input);
        }
    }

    // The picture command's two readings of its arguments.
    const auto fast = frostpad::scan_save_pasted_image_args(input);
    const auto dom = frostpad::decode_save_pasted_image_args_dom(input);
    const auto chosen = frostpad::decode_save_pasted_image_args(input);
    require(chosen.ok() == dom.ok(), "save_pasted_image readings disagree on acceptance", input);
    if (dom) {
        require(chosen->bytes == dom->bytes && chosen->extension == dom->extension,
                "save_pasted_image readings disagree on the values", input);
    } else {
        require(chosen.error() == dom.error(),
                "save_pasted_image messages differ: " + chosen.error() + " / " + dom.error(),
                input);
    }
    if (fast) {
        require(dom.ok(), "the fast reading took arguments the general one refuses", input);
        require(fast->bytes == dom->bytes && fast->extension == dom->extension,
                "the fast reading disagrees with the general one", input);
    }
    {
        // Without a shell the command stops right after decoding: a rejection must be the general
        // reading's own message.
        CommandContext no_shell;
        auto answer = frostpad::dispatch_command(no_shell, "save_pasted_image", input);
        require(answer.has_value() && !answer->ok(), "save_pasted_image without a shell", input);
        const std::string expected = dom ? "找不到应用程序。" : dom.error();
        require(answer->error() == expected, "save_pasted_image answered: " + answer->error(),
                input);
    }

    // The string writer: always valid JSON; a lossless round trip for well-formed UTF-8.
    std::string quoted;
    frostpad::append_json_string(quoted, input);
    const json back = json::parse(quoted, nullptr, false);
    require(!back.is_discarded() && back.is_string(), "append_json_string wrote invalid JSON",
            input);
    if (is_utf8(input)) {
        require(back.get_ref<const std::string&>() == input, "string round trip changed the text",
                input);
    }
    return 0;
}
