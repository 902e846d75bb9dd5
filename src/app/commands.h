// The command table: the named commands the pages call, their argument decoding and their
// answers as JSON text.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backups.h"
#include "db.h"
#include "result.h"
#include "shell.h"

namespace frostpad {

// What the host supplies to a command by itself; none of it travels from the page.
struct CommandContext {
    DatabaseState* db = nullptr;
    shell::Shell* shell = nullptr;
    shell::Window* caller = nullptr;
    // Where save_recovery may write (recovery.h); none: it fails.
    const std::vector<std::string>* recovery_folders = nullptr;
    // The backups the backup commands take, list and restore; none: they fail.
    Backups* backups = nullptr;
};

// Answers a request: std::nullopt when `name` is not in the table (exact, case-sensitive);
// otherwise the JSON text of the result or the failure message. Never throws. `raw_bytes`, when
// the request carried them, stand for the "bytes" argument (only save_pasted_image has one).
std::optional<shell::CommandAnswer> dispatch_command(CommandContext& ctx, std::string_view name,
                                                     std::string_view args_json,
                                                     shell::RawBytes raw_bytes = std::nullopt);

// The work for a command whose answer is written in parts for a page that asks for it so (the
// whole note list), or that runs on a worker thread (the backup commands, whose answer is then
// an array of one element); std::nullopt for any other command, or arguments it answers at
// once.
std::optional<shell::PartsJob> command_in_parts(const CommandContext& ctx, std::string_view name,
                                                std::string_view args_json);

bool is_program_command(std::string_view name);

// The arguments of one request as the decoders see them: a JSON object, or no object at all
// when the page sent empty text or null (every key then counts as absent).
class CommandArgs {
public:
    // Rejects text that is not JSON, and JSON that is neither an object nor null, with a message
    // naming the command.
    static Result<CommandArgs> parse(std::string_view command, std::string_view args_json);

    const std::string& command() const { return command_; }
    // The value under `key`, or nullptr when it is absent.
    const nlohmann::json* find(std::string_view key) const;

private:
    CommandArgs(std::string command, nlohmann::json object)
        : command_(std::move(command)), object_(std::move(object)) {}

    std::string command_;
    nlohmann::json object_;  // an object, or null for "no argument object"
};

// "invalid args `key` for command `command`: description"
std::string invalid_args_message(std::string_view key, std::string_view command,
                                 std::string_view description);

// Per-key decoders; each failure is an invalid_args_message naming the key and the command.
// A JSON integer that fits a signed 64-bit integer; fractions (even 1.0), strings, larger numbers,
// null and absence are refused.
Result<int64_t> decode_id(const CommandArgs& args, std::string_view key = "id");
// A JSON string that must be present ("" accepted).
Result<std::string> decode_string(const CommandArgs& args, std::string_view key);
// A JSON string, null or absent (both of which give std::nullopt).
Result<std::optional<std::string>> decode_optional_string(const CommandArgs& args,
                                                          std::string_view key);
// A JSON array of integers from 0 to 255, one per byte.
Result<std::vector<uint8_t>> decode_bytes(const CommandArgs& args, std::string_view key);

}  // namespace frostpad
