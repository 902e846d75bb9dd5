// The message channel's wire format, page ↔ host. Everything travels as JSON text:
// structured values are orders of magnitude slower to cross for large arguments.
//
//   request  {"kind":"command"|"shell","name":"…","args":{…}}
//   answer   {"ok":<value>}  or  {"error":"<message>"}
#pragma once

#include <string>
#include <string_view>

#include "shell.h"

namespace frostpad::shell {

struct ShellRequest {
    std::string kind;
    std::string name;
    std::string args_json;  // "{}" when the page sent none
};

Result<ShellRequest> parse_request(std::string_view text);

std::string reply_envelope(const CommandAnswer& answer);

// The script that hands one event to a page's listeners.
std::string event_script(std::string_view event, std::string_view payload_json);

}  // namespace frostpad::shell
