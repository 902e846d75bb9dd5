// The message channel's wire format, page ↔ host. Everything travels as JSON text:
// structured values are orders of magnitude slower to cross for large arguments.
//
//   request  {"kind":"command"|"shell","name":"…","args":{…}}
//   answer   {"ok":<value>}  or  {"error":"<message>"}
#pragma once

#include <string>
#include <string_view>

#include "shell/shell.h"

namespace frostpad::shell::gtk {

struct ShellRequest {
    std::string kind;
    std::string name;
    std::string args_json;  // "{}" when the page sent none
};

Result<ShellRequest> parse_request(std::string_view text);

std::string reply_envelope(const CommandAnswer& answer);

// The same JSON text with every non-ASCII character written as a \u escape. Outside
// strings JSON is ASCII already, so this works byte by byte. The page's engine keeps
// an ASCII string in one byte a character, and copies it across far faster than text
// holding Chinese, which it must keep in two.
std::string ascii_json(std::string_view json);

// The script that hands one event to a page's listeners.
std::string event_script(std::string_view event, std::string_view payload_json);

}  // namespace frostpad::shell::gtk
