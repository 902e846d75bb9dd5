// The page–host protocol's dispatch, shared by every backend: a page's request is parsed
// (protocol.h), looked up in the table of granted operations, checked, run against the
// Shell/Window primitives and answered in the reply envelope. The table is in operations.cpp.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell.h"

namespace frostpad::shell {

// Where the answer to one request goes, now or later (a dialog answers when it closes).
using Reply = std::function<void(const CommandAnswer&)>;

// A request from the page in `caller`, as the page sent it (JSON text, and maybe raw bytes
// beside it): a program command goes to on_command, a shell operation to the table. A command
// asked for in parts goes to on_command_in_parts first, which may take it on a worker thread.
void handle_request(Shell& shell, Window& caller, std::string_view text,
                    const CommandHandler& on_command, const Reply& reply,
                    RawBytes raw_bytes = std::nullopt,
                    const PartedCommandHandler& on_command_in_parts = {});

// Runs the shell operation `name`, if pages are granted it, with its arguments (JSON text).
void run_shell_operation(Shell& shell, Window& caller, const std::string& name,
                         std::string_view args_json, const Reply& reply);

// Whether the table grants pages the operation.
bool is_granted_shell_operation(std::string_view name);

}  // namespace frostpad::shell
