/*
 * Turns page requests from text into a ShellRequest, and answers and events back into text for the
 * page. A request that comes in a query string is first percent-decoded to JSON text;
 * parse_request then tries a strict prefix match and falls back to nlohmann's parser. Arguments
 * stay JSON text throughout, so a long array can be split by scanning its characters without
 * building a tree. The functions share no state, and malformed requests come back as error
 * results.
 */
#include "protocol.h"

#include <nlohmann/json.hpp>

namespace frostpad::shell {
namespace {

// None of these characters needs escaping in JSON, which lets read_plain_string copy a word
// verbatim. A name with any other character, such as a space or a backslash, takes the full
// parser.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

// Reads `"word"` at pos made only of name characters; moves pos past it.
bool read_plain_string(std::string_view text, size_t& pos, std::string& out) {
    if (pos >= text.size() || text[pos] != '"') return false;
    size_t end = pos + 1;
    while (end < text.size() && is_name_char(text[end])) ++end;
    if (end >= text.size() || text[end] != '"') return false;
    out.assign(text.substr(pos + 1, end - pos - 1));
    pos = end + 1;
    return true;
}

// Whitespace counts, so a request with a space after a colon fails here and takes the slower
// route. On a mismatch pos stays put; on a match it is at most text.size(), which keeps the next
// substr in range.
bool expect(std::string_view text, size_t& pos, std::string_view literal) {
    if (text.substr(pos, literal.size()) != literal) return false;
    pos += literal.size();
    return true;
}

// The page script always sends exactly {"kind":"…","name":"…","args":…}. Taking the
// arguments as a slice avoids parsing a large picture twice; the command's own decoder
// validates them. Anything else goes through the full parser.
bool parse_fast(std::string_view text, ShellRequest& request) {
    // A field between "name" and "args", such as "firstPart", breaks the literal match and sends
    // the request to the full parser, which reads it.
    size_t pos = 0;
    if (!expect(text, pos, "{\"kind\":") || !read_plain_string(text, pos, request.kind)) {
        return false;
    }
    if (!expect(text, pos, ",\"name\":") || !read_plain_string(text, pos, request.name)) {
        return false;
    }
    if (!expect(text, pos, ",\"args\":")) return false;
    // Needs at least one character of arguments besides the closing brace.
    if (text.size() < pos + 2 || text.back() != '}') return false;
    // Drops the object's own closing brace: args of [1] arrive as "[1]}" and are stored as "[1]".
    request.args_json.assign(text.substr(pos, text.size() - pos - 1));
    if (request.args_json == "null") request.args_json = "{}";
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// An empty query is a success that holds no text, which callers must tell apart from an error.
// Otherwise the query must start with "request=", without a question mark, and its value is
// form-decoded: "request=%41+b" gives "A b".
Result<std::optional<std::string>> request_text_from_query(std::string_view query) {
    if (query.empty()) return std::optional<std::string>();
    constexpr std::string_view kKey = "request=";
    if (query.substr(0, kKey.size()) != kKey) {
        return make_error("malformed request address: expected ?request=…");
    }
    std::string text;
    text.reserve(query.size() - kKey.size());
    for (size_t i = kKey.size(); i < query.size(); ++i) {
        const char c = query[i];
        if (c == '&' || c == '#')
            return make_error("malformed request address: one parameter only");
        if (c != '%') {
            text.push_back(c == '+' ? ' ' : c);
            continue;
        }
        // The bound check covers both digits, and low is read only once high is valid, so an
        // escape cut off at the end, like "%4", is an error and not a read past the view.
        const int high = i + 2 < query.size() ? hex_value(query[i + 1]) : -1;
        const int low = high >= 0 ? hex_value(query[i + 2]) : -1;
        if (low < 0) return make_error("malformed request address: bad percent escape");
        text.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return std::optional<std::string>(std::move(text));
}

Result<ShellRequest> parse_request(std::string_view text) {
    ShellRequest request;
    // A failed fast attempt may already have filled kind or name; both are overwritten below
    // before the request is returned.
    if (parse_fast(text, request)) return request;
    // With exceptions turned off, bad JSON yields a discarded value, which the next check turns
    // into an error result.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return make_error("malformed request: expected a JSON object");
    }
    auto kind = parsed.find("kind");
    auto name = parsed.find("name");
    if (kind == parsed.end() || !kind->is_string() || name == parsed.end() || !name->is_string()) {
        return make_error("malformed request: \"kind\" and \"name\" must be strings");
    }
    request.kind = kind->get<std::string>();
    request.name = name->get<std::string>();
    auto args = parsed.find("args");
    request.args_json = (args == parsed.end() || args->is_null()) ? "{}" : args->dump();
    auto first_part = parsed.find("firstPart");
    if (first_part != parsed.end()) {
        // Refuses negative numbers, fractions and strings, so the conversion to size_t below
        // starts from a non-negative integer.
        if (!first_part->is_number_unsigned()) {
            return make_error("malformed request: \"firstPart\" must be a count");
        }
        request.first_part = first_part->get<size_t>();
    }
    return request;
}

// Cuts the first count elements off the array text and leaves the rest in place as an array of its
// own: "[1,[2,3],4]" with count 2 returns "[1,[2,3]]" and leaves "[4]". Returns nothing, with the
// text unchanged, when count is 0 or no comma follows the count-th element, so the remainder is
// never an empty array made by the cut. Elements are not validated.
std::optional<std::string> take_first_json_elements(std::string& array, size_t count) {
    size_t pos = 0;
    const auto skip_space = [&] {
        while (pos < array.size() && (array[pos] == ' ' || array[pos] == '\n' ||
                                      array[pos] == '\r' || array[pos] == '\t')) {
            ++pos;
        }
    };
    skip_space();
    if (pos >= array.size() || array[pos] != '[') return std::nullopt;
    const size_t open = ++pos;
    size_t elements = 0;
    int depth = 0;
    bool in_string = false;
    // Walks element by element; a comma at depth 0 ends one.
    for (; pos < array.size(); ++pos) {
        const char c = array[pos];
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped character, so the quote in \" does not end the string. This
                // may step past the end, which the check after the loop catches.
                ++pos;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return std::nullopt;  // the array ends within the first part
            --depth;
        } else if (c == ',' && depth == 0) {
            if (++elements == count) break;
        }
    }
    if (pos >= array.size() || count == 0) return std::nullopt;
    std::string first = "[";
    first.append(std::string_view(array).substr(open, pos - open));
    first.push_back(']');
    // The comma after the first part opens the rest.
    array[pos] = '[';
    array.erase(0, pos);
    return first;
}

// The middle piece is a view into value, so the string must outlive the returned array. The value
// is inserted as it is and must already be JSON text; an empty one becomes null.
std::array<std::string_view, 3> ok_envelope_pieces(const std::string& value) {
    return {"{\"ok\":", value.empty() ? std::string_view("null") : std::string_view(value), "}"};
}

std::string reply_envelope(const CommandAnswer& answer) {
    if (answer.ok()) {
        std::string envelope;
        const auto pieces = ok_envelope_pieces(answer.value());
        envelope.reserve(pieces[0].size() + pieces[1].size() + pieces[2].size());
        for (std::string_view piece : pieces) envelope += piece;
        return envelope;
    }
    // Error text may hold invalid UTF-8, on which dump throws by default; replace substitutes the
    // bad bytes so the page still gets an answer.
    const auto replace = nlohmann::json::error_handler_t::replace;
    nlohmann::json error = answer.error();
    std::string envelope = "{\"error\":" + error.dump(-1, ' ', false, replace);
    if (const std::string& kind = answer.failure().kind; !kind.empty()) {
        envelope += ",\"kind\":" + nlohmann::json(kind).dump(-1, ' ', false, replace);
    }
    return envelope + "}";
}

// The payload is encoded as a JavaScript string, not an object literal, so the receiver gets JSON
// text to parse: {"a":1} is passed as "{\"a\":1}". The && guard makes the script do nothing in a
// page that has not defined the receiver.
std::string event_script(std::string_view event, std::string_view payload_json) {
    nlohmann::json name = std::string(event);
    nlohmann::json payload = std::string(payload_json.empty() ? "null" : payload_json);
    auto replace = nlohmann::json::error_handler_t::replace;
    return "window.__frostpadShellReceive&&window.__frostpadShellReceive(" +
           name.dump(-1, ' ', false, replace) + "," + payload.dump(-1, ' ', false, replace) + ");";
}

}  // namespace frostpad::shell
