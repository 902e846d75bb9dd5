// The message channel's wire format, page ↔ host. Everything travels as JSON text:
// structured values are orders of magnitude slower to cross for large arguments.
//
//   request  {"kind":"command"|"shell","name":"…","args":{…}}
//   answer   {"ok":<value>}  or  {"error":"<message>"}, with ,"kind":"<cause>" after the
//            message when the failure's cause has a name (a store that is full, locked, gone)
//
// Large requests and answers take the request address instead: a POST to kRequestPath on the
// pages' own origin. Its body is the request text and its response body the answer text, the
// same bytes as on the message channel, copied once between processes instead of being turned
// into script strings on both sides. A picture's bytes go as the body itself, with the request
// text (arguments without "bytes") percent-encoded in the address: kRequestPath?request=….
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell.h"

namespace frostpad::shell {

struct ShellRequest {
    std::string kind;
    std::string name;
    std::string args_json;  // "{}" when the page sent none
    // "firstPart": N (written before "args") asks for an array answer in two parts: its first
    // N elements at once, {"ok":[…],"more":<id>}, and the rest from the shell request
    // answer.rest {"id":<id>}. The page paints its first screenful without waiting for all.
    size_t first_part = 0;
};

Result<ShellRequest> parse_request(std::string_view text);

// Splits a JSON array's text after its first `count` elements: answers the first ones as an
// array of their own and leaves the rest, as a whole array, in `array` (rewritten in place, so a
// large answer is not copied). std::nullopt, with `array` untouched, when the text is not an
// array of more than `count` elements.
std::optional<std::string> take_first_json_elements(std::string& array, size_t count);

inline constexpr std::string_view kRequestPath = "/__frostpad/request";

// Where a POST to kRequestPath keeps its request text, from the address's query (without "?").
// std::nullopt when the query is empty: the request text is then the body. An error for a query
// that is not exactly request=<percent-encoded UTF-8 text>.
Result<std::optional<std::string>> request_text_from_query(std::string_view query);

std::string reply_envelope(const CommandAnswer& answer);
// A successful answer's envelope as three pieces, the middle one `value` itself: a large answer
// can be written out without being copied into an envelope first.
std::array<std::string_view, 3> ok_envelope_pieces(const std::string& value);

// The script that hands one event to a page's listeners.
std::string event_script(std::string_view event, std::string_view payload_json);

}  // namespace frostpad::shell
