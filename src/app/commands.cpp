#include "commands.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <limits>

#include "json_text.h"
#include "note_export.h"
#include "opener.h"
#include "picture_args.h"
#include "pictures.h"
#include "product.h"
#include "recovery.h"
#include "window_effects.h"

namespace frostpad {

using nlohmann::json;

namespace {

// Parser messages quote the token they stopped at, which can be a whole picture's worth of text.
std::string shortened(std::string text) {
    constexpr size_t kLimit = 240;
    if (text.size() > kLimit) {
        text.resize(kLimit);
        text += "…";
    }
    return text;
}

// What a JSON value is, in the words of the decoder's messages.
std::string describe(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case json::value_t::string:
            return "string";
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

std::string invalid_type(const json& value, std::string_view expected) {
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

Error args_error(const CommandArgs& args, std::string_view key, std::string_view description) {
    return make_error(invalid_args_message(key, args.command(), description));
}

Error missing(const CommandArgs& args, std::string_view key) {
    return args_error(args, key, "missing field `" + std::string(key) + "`");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Argument decoding

std::string invalid_args_message(std::string_view key, std::string_view command,
                                 std::string_view description) {
    std::string text = "invalid args `";
    text.append(key);
    text.append("` for command `");
    text.append(command);
    text.append("`: ");
    text.append(description);
    return text;
}

Result<CommandArgs> CommandArgs::parse(std::string_view command, std::string_view args_json) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    if (std::all_of(args_json.begin(), args_json.end(), is_space)) {
        return CommandArgs(std::string(command), json());
    }
    const auto reject = [&](std::string_view description) {
        return make_error("invalid args for command `" + std::string(command) +
                          "`: " + std::string(description));
    };
    json value;
    try {
        value = json::parse(args_json.begin(), args_json.end());
    } catch (const json::exception& e) {
        // A parse_error, or an out_of_range for a number beyond what a double holds.
        // "[json.exception.parse_error.101] parse error at ...": keep only the description.
        std::string what = e.what();
        if (const size_t bracket = what.find("] "); bracket != std::string::npos) {
            what.erase(0, bracket + 2);
        }
        return reject(shortened(std::move(what)));
    }
    if (!value.is_object() && !value.is_null()) {
        return reject(invalid_type(value, "a map of named arguments"));
    }
    return CommandArgs(std::string(command), std::move(value));
}

const json* CommandArgs::find(std::string_view key) const {
    if (!object_.is_object()) return nullptr;
    const auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

Result<int64_t> decode_id(const CommandArgs& args, std::string_view key) {
    constexpr std::string_view kExpected = "a 64-bit integer";
    const json* value = args.find(key);
    if (!value) return missing(args, key);
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return value->get<int64_t>();
    }
    if (value->is_number_unsigned()) {
        const auto number = value->get<uint64_t>();
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return args_error(args, key,
                              "invalid value: integer `" + value->dump() + "`, expected " +
                                  std::string(kExpected));
        }
        return static_cast<int64_t>(number);
    }
    return args_error(args, key, invalid_type(*value, kExpected));
}

Result<std::string> decode_string(const CommandArgs& args, std::string_view key) {
    const json* value = args.find(key);
    if (!value) return missing(args, key);
    if (!value->is_string()) return args_error(args, key, invalid_type(*value, "a string"));
    return value->get_ref<const std::string&>();
}

Result<std::optional<std::string>> decode_optional_string(const CommandArgs& args,
                                                          std::string_view key) {
    const json* value = args.find(key);
    if (!value || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) {
        return args_error(args, key, invalid_type(*value, "a string or null"));
    }
    return std::optional<std::string>(value->get_ref<const std::string&>());
}

Result<std::vector<uint8_t>> decode_bytes(const CommandArgs& args, std::string_view key) {
    constexpr std::string_view kExpectedElement = "an integer from 0 to 255";
    const json* value = args.find(key);
    if (!value) return missing(args, key);
    if (!value->is_array()) {
        return args_error(args, key, invalid_type(*value, "a sequence of integers from 0 to 255"));
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(value->size());
    size_t index = 0;
    for (const json& element : *value) {
        // Messages are built only on failure: a picture can be millions of elements.
        uint64_t byte = 256;
        if (element.is_number_unsigned()) {
            byte = element.get<uint64_t>();
        } else if (element.is_number_integer()) {
            const auto number = element.get<int64_t>();
            if (number >= 0) byte = static_cast<uint64_t>(number);
        } else {
            return args_error(args, key,
                              "invalid type: " + describe(element) + " at index " +
                                  std::to_string(index) + ", expected " +
                                  std::string(kExpectedElement));
        }
        if (byte > 255) {
            return args_error(args, key,
                              "invalid value: integer `" + element.dump() + "` at index " +
                                  std::to_string(index) + ", expected " +
                                  std::string(kExpectedElement));
        }
        bytes.push_back(static_cast<uint8_t>(byte));
        ++index;
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// The commands

namespace {

using shell::CommandAnswer;

// Runs one store operation under the database lock.
template <class F>
auto with_store(CommandContext& ctx, F&& f) -> std::invoke_result_t<F, NoteStore&> {
    using R = std::invoke_result_t<F, NoteStore&>;
    if (ctx.db == nullptr) return R(make_error("笔记数据库尚未打开"));
    return ctx.db->with_store(std::forward<F>(f));
}

// Writes the notes `query` selects, in the store's order, straight from SQLite's rows into
// `parts`: with thousands of notes, copying every row into a Note first costs as much again as
// the SELECT. `before_walk` runs under the store's lock first. Writing the answer can fail (a
// huge answer may find no memory) while the store is fine: that failure stays out of the
// store's lock, which would otherwise be marked broken, and is thrown again once the lock is
// released, as this answer's alone.
Status write_note_list(CommandContext& ctx, const std::optional<std::string>& query,
                       shell::ArrayParts& parts,
                       const std::function<void(NoteStore&)>& before_walk = {}) {
    std::exception_ptr answer_failure;
    Status done = with_store(ctx, [&](NoteStore& store) {
        try {
            if (before_walk) before_walk(store);
        } catch (...) {
            answer_failure = std::current_exception();
            return ok_status();
        }
        return store.list_each(query, [&](const NoteView& note) {
            if (answer_failure || parts.abandoned()) return;
            try {
                append_note_json(parts.next_element(), note);
                parts.element_done();
            } catch (...) {
                answer_failure = std::current_exception();
            }
        });
    });
    if (answer_failure) std::rethrow_exception(answer_failure);
    return done;
}

// The whole answer in one string, for a page that takes it at once.
class WholeArray final : public shell::ArrayParts {
public:
    std::string& next_element() override {
        if (text.size() > 1) text.push_back(',');
        return text;
    }
    void element_done() override {}
    bool abandoned() const override { return false; }

    std::string text = "[";
};

CommandAnswer list_notes(CommandContext& ctx, const CommandArgs& args) {
    auto query = decode_optional_string(args, "query");
    if (!query) return make_error(query.error());

    // Room for the whole answer is taken at once, which saves growing (and copying) a string of
    // many megabytes step by step: the last full answer's size, or before the first one twice
    // the database's (a note's JSON is about twice its stored text at most, Chinese being
    // written as \u escapes). Room that is never written costs no memory. (Searches are rare,
    // as the page filters the full list itself, and start small.)
    static std::atomic<size_t> last_size{0};
    WholeArray out;
    Status done = write_note_list(ctx, *query, out, [&](NoteStore& store) {
        if (*query) return;
        size_t room = last_size.load(std::memory_order_relaxed);
        if (room == 0) {
            auto stored = store.stored_bytes();
            if (stored) room = 2 * static_cast<size_t>(*stored);
        }
        out.text.reserve(room + 4096);
    });
    if (!done) return done.failure();
    out.text.push_back(']');
    if (!*query) last_size.store(out.text.size(), std::memory_order_relaxed);
    return std::move(out.text);
}

// The whole list for a page that takes it in parts: the rows go out as they are read, on a
// worker thread, so the first screenful leaves before the last row is read and the event loop
// never waits for the walk. Every row comes from one statement under the store's lock, so the
// parts together are one consistent list, whatever is saved meanwhile (a save waits for the
// walk to end).
shell::PartsJob list_all_notes_in_parts(CommandContext ctx) {
    return [ctx](shell::ArrayParts& parts) mutable {
        return write_note_list(ctx, std::nullopt, parts);
    };
}

CommandAnswer create_note(CommandContext& ctx, const CommandArgs&) {
    auto note = with_store(ctx, [](NoteStore& store) { return store.create(); });
    if (!note) return note.failure();
    return note_json(*note);
}

// A note's "id", "title" and "content", as save_note and save_recovery take them.
Result<RecoveredNote> decode_note_text(const CommandArgs& args) {
    auto id = decode_id(args, "id");
    if (!id) return make_error(id.error());
    auto title = decode_string(args, "title");
    if (!title) return make_error(title.error());
    auto content = decode_string(args, "content");
    if (!content) return make_error(content.error());
    return RecoveredNote{*id, std::move(*title), std::move(*content)};
}

CommandAnswer save_note(CommandContext& ctx, const CommandArgs& args) {
    auto text = decode_note_text(args);
    if (!text) return make_error(text.error());
    auto note = with_store(
        ctx, [&](NoteStore& store) { return store.update(text->id, text->title, text->content); });
    if (!note) return note.failure();
    if (ctx.recovery_folders != nullptr) discard_recovery(*ctx.recovery_folders, note->id);
    return note_json(*note);
}

// The working copy of a note whose saves keep failing, kept in a recovery file for the next
// start (the page asks at quit); answers the file's path.
CommandAnswer save_recovery(CommandContext& ctx, const CommandArgs& args) {
    auto text = decode_note_text(args);
    if (!text) return make_error(text.error());
    if (ctx.recovery_folders == nullptr) return make_error("没有可以写入恢复文件的位置");
    auto path = write_recovery(*ctx.recovery_folders, *text);
    if (!path) return path.failure();
    std::string out;
    append_json_string(out, *path);
    return out;
}

// "null", or the failure's message.
CommandAnswer null_answer(const Status& done) {
    if (!done) return done.failure();
    return std::string("null");
}

CommandAnswer delete_note(CommandContext& ctx, const CommandArgs& args) {
    auto id = decode_id(args, "id");
    if (!id) return make_error(id.error());
    return null_answer(with_store(ctx, [&](NoteStore& store) { return store.remove(*id); }));
}

// The window commands act on the window whose page called.
Error no_calling_window() { return make_error(kNoMainWindowMessage); }

CommandAnswer hide_main_window_command(CommandContext& ctx, const CommandArgs&) {
    if (!ctx.shell || !ctx.caller) return no_calling_window();
    return null_answer(hide_main_window(*ctx.shell, *ctx.caller));
}

CommandAnswer minimize_main_window_command(CommandContext& ctx, const CommandArgs&) {
    if (!ctx.caller) return no_calling_window();
    return null_answer(minimize_main_window(*ctx.caller));
}

CommandAnswer toggle_maximize_main_window_command(CommandContext& ctx, const CommandArgs&) {
    if (!ctx.caller) return no_calling_window();
    return null_answer(toggle_maximize_main_window(*ctx.caller));
}

CommandAnswer restore_default_window_command(CommandContext& ctx, const CommandArgs&) {
    if (!ctx.shell || !ctx.caller) return no_calling_window();
    return null_answer(restore_default_window(*ctx.shell, *ctx.caller));
}

// Never fails: the effects are a best effort.
CommandAnswer apply_current_window_effects_command(CommandContext& ctx, const CommandArgs&) {
    if (ctx.caller) (void)apply_window_effects(*ctx.caller);
    return std::string("null");
}

// Acts on the preview window, whoever calls; never fails.
CommandAnswer dismiss_note_preview_window_command(CommandContext& ctx, const CommandArgs&) {
    if (ctx.shell) destroy_preview_window(*ctx.shell);
    return std::string("null");
}

Error no_shell() { return make_error("找不到应用程序。"); }

// The picture commands work in the data folder under the shell's per-user data root.
Result<std::string> user_data_dir(CommandContext& ctx) {
    if (!ctx.shell) return no_shell();
    return ctx.shell->user_data_dir();
}

CommandAnswer json_string_answer(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

// Stores a pasted picture's bytes in the data folder and answers its name.
CommandAnswer store_pasted_image(CommandContext& ctx, std::span<const uint8_t> bytes,
                                 const std::optional<std::string>& extension) {
    auto root = user_data_dir(ctx);
    if (!root) return make_error(root.error());
    std::optional<std::string_view> extension_text;
    if (extension) extension_text = *extension;
    auto name = save_pasted_image(*root, bytes, extension_text);
    if (!name) return make_error(name.error());
    return json_string_answer(*name);
}

// Takes the argument text itself: its decoder reads a picture's bytes without a JSON document.
CommandAnswer save_pasted_image_command(CommandContext& ctx, std::string_view args_json) {
    auto args = decode_save_pasted_image_args(args_json);
    if (!args) return make_error(args.error());
    return store_pasted_image(ctx, args->bytes, args->extension);
}

// The same command with the picture sent as itself: the arguments hold only the extension.
CommandAnswer save_pasted_image_raw_command(CommandContext& ctx, const CommandArgs& args,
                                            std::span<const uint8_t> bytes) {
    if (args.find("bytes")) {
        return make_error(invalid_args_message("bytes", args.command(),
                                               "given both as raw bytes and in the arguments"));
    }
    auto extension = decode_optional_string(args, "extension");
    if (!extension) return make_error(extension.error());
    return store_pasted_image(ctx, bytes, *extension);
}

CommandAnswer resolve_pasted_image_command(CommandContext& ctx, const CommandArgs& args) {
    auto filename = decode_string(args, "filename");
    if (!filename) return make_error(filename.error());
    auto root = user_data_dir(ctx);
    if (!root) return make_error(root.error());
    // Nothing in a data address needs escaping.
    std::string out = "\"";
    Status done = append_pasted_image_address(out, *root, *filename);
    if (!done) return make_error(done.error());
    out.push_back('"');
    return out;
}

CommandAnswer resolve_pasted_image_path_command(CommandContext& ctx, const CommandArgs& args) {
    auto filename = decode_string(args, "filename");
    if (!filename) return make_error(filename.error());
    auto root = user_data_dir(ctx);
    if (!root) return make_error(root.error());
    auto path = resolve_pasted_image_path(*root, *filename);
    if (!path) return make_error(path.error());
    // Bytes of the path that are not UTF-8 become U+FFFD here.
    return json_string_answer(*path);
}

CommandAnswer export_pasted_image_command(CommandContext& ctx, const CommandArgs& args) {
    auto filename = decode_string(args, "filename");
    if (!filename) return make_error(filename.error());
    auto target = decode_string(args, "targetPath");
    if (!target) return make_error(target.error());
    auto root = user_data_dir(ctx);
    if (!root) return make_error(root.error());
    return null_answer(export_pasted_image(*root, *filename, *target));
}

CommandAnswer open_local_path_command(CommandContext& ctx, const CommandArgs& args) {
    auto path = decode_string(args, "path");
    if (!path) return make_error(path.error());
    if (!ctx.shell) return no_shell();
    const auto open = [&](const std::string& local) { return ctx.shell->open_path(local); };
    return null_answer(open_local_path(*path, open));
}

// The files of one part of an export: [{"name", "text"}, …], and the pictures they link to.
Result<std::vector<ExportFile>> decode_export_files(const CommandArgs& args) {
    const json* value = args.find("files");
    if (!value || !value->is_array()) {
        return make_error(invalid_args_message("files", args.command(), "expected an array"));
    }
    std::vector<ExportFile> files;
    files.reserve(value->size());
    for (const json& item : *value) {
        const auto name = item.is_object() ? item.find("name") : item.end();
        const auto text = item.is_object() ? item.find("text") : item.end();
        if (!item.is_object() || name == item.end() || text == item.end() || !name->is_string() ||
            !text->is_string()) {
            return make_error(invalid_args_message("files", args.command(),
                                                   "expected objects with a name and a text"));
        }
        files.push_back({name->get<std::string>(), text->get<std::string>()});
    }
    return files;
}

Result<std::vector<std::string>> decode_string_list(const CommandArgs& args, std::string_view key) {
    const json* value = args.find(key);
    if (!value || !value->is_array()) {
        return make_error(invalid_args_message(key, args.command(), "expected an array"));
    }
    std::vector<std::string> out;
    out.reserve(value->size());
    for (const json& item : *value) {
        if (!item.is_string()) {
            return make_error(invalid_args_message(key, args.command(), "expected strings"));
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Writes one part of an export of the notes into the folder the user picked.
CommandAnswer export_notes_command(CommandContext& ctx, const CommandArgs& args) {
    auto folder = decode_string(args, "folder");
    if (!folder) return make_error(folder.error());
    auto files = decode_export_files(args);
    if (!files) return make_error(files.error());
    auto pictures = decode_string_list(args, "pictures");
    if (!pictures) return make_error(pictures.error());
    auto root = user_data_dir(ctx);
    if (!root) return make_error(root.error());
    auto data_folder = ensure_data_folder(*root);
    if (!data_folder) return make_error(data_folder.error());
    return null_answer(write_exported_notes(*folder, *files, *data_folder, *pictures));
}

// The backups: each copies or reads whole stores, so a page asks for them on a worker thread.
Error no_backups() { return make_error("备份不可用"); }

void append_backup_json(std::string& out, int64_t time, int64_t notes) {
    out += "{\"time\":" + std::to_string(time) + ",\"notes\":" + std::to_string(notes) + "}";
}

CommandAnswer list_backups_command(CommandContext& ctx, const CommandArgs&) {
    if (ctx.backups == nullptr) return no_backups();
    std::string out = "[";
    for (const BackupSummary& backup : ctx.backups->list()) {
        if (out.size() > 1) out += ",";
        append_backup_json(out, backup.time, backup.notes);
    }
    out += "]";
    return out;
}

CommandAnswer backup_now_command(CommandContext& ctx, const CommandArgs&) {
    if (ctx.backups == nullptr) return no_backups();
    auto copy = ctx.backups->take_now();
    if (!copy) return copy.failure();
    std::string out;
    append_backup_json(out, copy->time, copy->notes);
    return out;
}

CommandAnswer restore_backup_command(CommandContext& ctx, const CommandArgs& args) {
    auto time = decode_id(args, "time");
    if (!time) return make_error(time.error());
    if (ctx.backups == nullptr) return no_backups();
    auto outcome = ctx.backups->restore(*time);
    if (!outcome) return outcome.failure();
    std::string out = "{\"restored\":";
    append_backup_json(out, outcome->restored.time, outcome->restored.notes);
    out += ",\"before\":";
    append_backup_json(out, outcome->before.time, outcome->before.notes);
    out += "}";
    return out;
}

using CommandFn = CommandAnswer (*)(CommandContext&, const CommandArgs&);
using CommandTextFn = CommandAnswer (*)(CommandContext&, std::string_view args_json);
using CommandRawFn = CommandAnswer (*)(CommandContext&, const CommandArgs&,
                                       std::span<const uint8_t> bytes);

struct CommandEntry {
    std::string_view name;
    CommandFn run;
    // Set for a command that decodes its argument text itself (run is then unused).
    CommandTextFn run_text = nullptr;
    // Set for a command that also takes its "bytes" argument as raw bytes.
    CommandRawFn run_raw = nullptr;
    // Set for a command that a page asking for parts has run on a worker thread.
    bool on_worker = false;
};

// Every command the pages may call. Each decodes its own arguments, in the order of its keys.
constexpr CommandEntry kCommands[] = {
    {"list_notes", list_notes},
    {"create_note", create_note},
    {"save_note", save_note},
    {"delete_note", delete_note},
    {"save_recovery", save_recovery},
    {"dismiss_note_preview_window", dismiss_note_preview_window_command},
    {"hide_main_window", hide_main_window_command},
    {"minimize_main_window", minimize_main_window_command},
    {"toggle_maximize_main_window", toggle_maximize_main_window_command},
    {"restore_default_window", restore_default_window_command},
    {"apply_current_window_effects", apply_current_window_effects_command},
    {"save_pasted_image", nullptr, save_pasted_image_command, save_pasted_image_raw_command},
    {"resolve_pasted_image", resolve_pasted_image_command},
    {"resolve_pasted_image_path", resolve_pasted_image_path_command},
    {"export_pasted_image", export_pasted_image_command},
    {"open_local_path", open_local_path_command},
    {"export_notes", export_notes_command},
    {"list_backups", list_backups_command, nullptr, nullptr, true},
    {"backup_now", backup_now_command, nullptr, nullptr, true},
    {"restore_backup", restore_backup_command, nullptr, nullptr, true},
};

const CommandEntry* find_command(std::string_view name) {
    for (const CommandEntry& entry : kCommands) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

}  // namespace

bool is_program_command(std::string_view name) { return find_command(name) != nullptr; }

std::optional<shell::PartsJob> command_in_parts(const CommandContext& ctx, std::string_view name,
                                                std::string_view args_json) {
    if (const CommandEntry* entry = find_command(name); entry && entry->on_worker) {
        // Only the store and the backups travel to the worker: the caller's window may go.
        return [context = CommandContext{ctx.db, nullptr, nullptr, nullptr, ctx.backups},
                name = std::string(name),
                args = std::string(args_json)](shell::ArrayParts& parts) mutable -> Status {
            auto answer = dispatch_command(context, name, args);
            if (!answer || !*answer) return answer ? answer->failure() : make_error(name);
            parts.next_element() += answer->value();
            parts.element_done();
            return ok_status();
        };
    }
    if (name != "list_notes") return std::nullopt;
    try {
        // Anything but the whole list (a search, arguments it refuses) is answered at once.
        auto args = CommandArgs::parse(name, args_json);
        if (!args) return std::nullopt;
        auto query = decode_optional_string(*args, "query");
        if (!query || *query) return std::nullopt;
        // Only the store travels to the worker: the caller's window may go meanwhile.
        return list_all_notes_in_parts(CommandContext{ctx.db, nullptr, nullptr});
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<CommandAnswer> dispatch_command(CommandContext& ctx, std::string_view name,
                                              std::string_view args_json,
                                              shell::RawBytes raw_bytes) {
    const CommandEntry* entry = find_command(name);
    if (entry == nullptr) return std::nullopt;
    // Nothing may be thrown across the command boundary; an allocation failure is the likely
    // candidate.
    try {
        if (raw_bytes) {
            if (!entry->run_raw) {
                return CommandAnswer(make_error(
                    invalid_args_message("bytes", entry->name, "this command takes no raw bytes")));
            }
            auto args = CommandArgs::parse(entry->name, args_json);
            if (!args) return CommandAnswer(make_error(args.error()));
            return entry->run_raw(ctx, *args, *raw_bytes);
        }
        if (entry->run_text) return entry->run_text(ctx, args_json);
        auto args = CommandArgs::parse(entry->name, args_json);
        if (!args) return CommandAnswer(make_error(args.error()));
        return entry->run(ctx, *args);
    } catch (const std::exception& e) {
        return CommandAnswer(make_error(e.what()));
    }
}

}  // namespace frostpad
