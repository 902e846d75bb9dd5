/*
 * Turns the argument text of a pasted-picture request into bytes and an optional extension, in a
 * single pass when its form allows. One Scanner moves left to right over the text; each reader
 * consumes what it recognises, and the first refusal ends the scan without a result. A refusal is
 * not an error: the same text then goes to the DOM path, which alone produces messages. The scan
 * must therefore accept only text that the general decoders would read to the same values.
 */
#include "picture_args.h"

#include "commands.h"
#include "pictures.h"

namespace frostpad {

namespace {

// A cursor over the argument text; every reader answers false where the fast reading gives up.
class Scanner {
public:
    // Holds pointers into the caller's text, which must outlive the scanner and the views it hands
    // out.
    explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool at_end() const { return p_ == end_; }

    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    bool take(char c) {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    bool take_literal(std::string_view literal) {
        // The length test keeps the view inside the text. On a mismatch the cursor stays put, so
        // another reader can be tried at the same place.
        if (static_cast<size_t>(end_ - p_) < literal.size() ||
            std::string_view(p_, literal.size()) != literal) {
            return false;
        }
        p_ += literal.size();
        return true;
    }

    // A string of printable ASCII with no escapes, quotes included.
    bool plain_string(std::string_view& out) {
        if (!take('"')) return false;
        const char* start = p_;
        while (p_ != end_ && *p_ != '"') {
            const auto c = static_cast<unsigned char>(*p_);
            if (c < 0x20 || c >= 0x80 || c == '\\') return false;
            ++p_;
        }
        if (p_ == end_) return false;
        out = std::string_view(start, static_cast<size_t>(p_ - start));
        ++p_;
        return true;
    }

    // [n, n, ...] with each n a plain decimal from 0 to 255 (no sign, fraction, exponent or
    // leading zero).
    bool byte_array(std::vector<uint8_t>& out) {
        if (!take('[')) return false;
        // Every element takes at least two characters ("0,").
        out.reserve(static_cast<size_t>(end_ - p_) / 2 + 1);
        // The capacity just reserved covers the longest possible array, so push_back never
        // reallocates and the advised buffer is the one that gets filled.
        advise_huge_pages(out.data(), out.capacity());
        skip_space();
        if (take(']')) return true;
        for (;;) {
            if (p_ == end_) return false;
            // A character below '0' wraps to a huge unsigned value, so the one test against 9
            // refuses both sides of the digit range, including the ']' after a trailing comma.
            unsigned value = static_cast<unsigned char>(*p_) - '0';
            if (value > 9) return false;
            ++p_;
            // After a leading 0 no further digit is read, so the 7 of "07" stands where a
            // separator is due and the scan refuses. Otherwise up to two digits follow: "255"
            // grows 2, 25, 255, while "256" fails the range test.
            if (value != 0) {
                for (int more = 0; more < 2 && p_ != end_; ++more) {
                    const unsigned digit = static_cast<unsigned char>(*p_) - '0';
                    if (digit > 9) break;
                    value = value * 10 + digit;
                    ++p_;
                }
                if (value > 255) return false;
            }
            out.push_back(static_cast<uint8_t>(value));
            // The usual separator first; anything else (space, a fourth digit, a point) is judged
            // below.
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                if (p_ != end_ && *p_ <= ' ') skip_space();
                continue;
            }
            skip_space();
            if (take(',')) {
                skip_space();
                continue;
            }
            return take(']');
        }
    }

private:
    const char* p_;
    const char* end_;
};

}  // namespace

std::optional<SavePastedImageArgs> scan_save_pasted_image_args(std::string_view args_json) {
    Scanner in(args_json);
    SavePastedImageArgs args;
    bool have_bytes = false;
    bool have_extension = false;
    in.skip_space();
    if (!in.take('{')) return std::nullopt;
    in.skip_space();
    for (;;) {
        std::string_view key;
        if (!in.plain_string(key)) return std::nullopt;
        in.skip_space();
        if (!in.take(':')) return std::nullopt;
        in.skip_space();
        if (key == "bytes" && !have_bytes) {
            if (!in.byte_array(args.bytes)) return std::nullopt;
            have_bytes = true;
        } else if (key == "extension" && !have_extension) {
            std::string_view text;
            if (in.take_literal("null")) {
                args.extension.reset();
            } else if (in.plain_string(text)) {
                args.extension = std::string(text);
            } else {
                return std::nullopt;
            }
            have_extension = true;
        } else {
            // Other keys and repeated keys: the general reading knows what they mean.
            return std::nullopt;
        }
        in.skip_space();
        if (in.take(',')) {
            in.skip_space();
            continue;
        }
        if (!in.take('}')) return std::nullopt;
        break;
    }
    in.skip_space();
    // Only "bytes" is required; without "extension" the field stays empty, the same result as
    // null.
    if (!in.at_end() || !have_bytes) return std::nullopt;
    return args;
}

Result<SavePastedImageArgs> decode_save_pasted_image_args_dom(std::string_view args_json) {
    auto args = CommandArgs::parse(kSavePastedImageCommand, args_json);
    if (!args) return make_error(args.error());
    // The order decides which message is reported: when both arguments are wrong, the one about
    // bytes wins.
    auto bytes = decode_bytes(*args, "bytes");
    if (!bytes) return make_error(bytes.error());
    auto extension = decode_optional_string(*args, "extension");
    if (!extension) return make_error(extension.error());
    return SavePastedImageArgs{std::move(*bytes), std::move(*extension)};
}

Result<SavePastedImageArgs> decode_save_pasted_image_args(std::string_view args_json) {
    if (auto fast = scan_save_pasted_image_args(args_json)) return std::move(*fast);
    return decode_save_pasted_image_args_dom(args_json);
}

}  // namespace frostpad
