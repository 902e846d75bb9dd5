#include "json_text.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace frostpad {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

// True when any of the 8 bytes is a control character, '"', '\\' or not ASCII. Borrows can only
// add false positives above a byte that is a true positive, which is fine for an "any" test.
inline bool needs_attention(uint64_t w) {
    const uint64_t quote = w ^ (kOnes * '"');
    const uint64_t backslash = w ^ (kOnes * '\\');
    return (((w - kOnes * 0x20) | (quote - kOnes) | (backslash - kOnes) | w) & kHighs) != 0;
}

void append_escape(std::string& out, unsigned char c) {
    switch (c) {
        case '"':
            out.append("\\\"", 2);
            return;
        case '\\':
            out.append("\\\\", 2);
            return;
        case '\b':
            out.append("\\b", 2);
            return;
        case '\f':
            out.append("\\f", 2);
            return;
        case '\n':
            out.append("\\n", 2);
            return;
        case '\r':
            out.append("\\r", 2);
            return;
        case '\t':
            out.append("\\t", 2);
            return;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, 6);
        }
    }
}

// Length of the well-formed UTF-8 sequence starting at p (a byte >= 0x80), as a positive number;
// or, when ill-formed, the negated length of its maximal subpart (the bytes that one U+FFFD
// replaces, as browsers' TextDecoder does).
int utf8_sequence(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    int length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;   // no overlong forms
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;   // no overlong forms
        if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return -1;  // a stray continuation byte, C0, C1 or F5..FF
    }
    for (int i = 1; i < length; ++i) {
        if (p + i >= end) return -i;
        const unsigned char b = p[i];
        if (b < low || b > high) return -i;
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

uint32_t decode_utf8(const unsigned char* p, int length) {
    uint32_t code = length == 2 ? p[0] & 0x1F : length == 3 ? p[0] & 0x0F : p[0] & 0x07;
    for (int i = 1; i < length; ++i) code = (code << 6) | (p[i] & 0x3F);
    return code;
}

void append_unit(std::string& out, uint32_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[6] = {'\\',
                            'u',
                            kHex[(unit >> 12) & 0xF],
                            kHex[(unit >> 8) & 0xF],
                            kHex[(unit >> 4) & 0xF],
                            kHex[unit & 0xF]};
    out.append(escape, 6);
}

void append_code_point(std::string& out, uint32_t code) {
    if (code < 0x10000) {
        append_unit(out, code);
        return;
    }
    code -= 0x10000;
    append_unit(out, 0xD800 + (code >> 10));
    append_unit(out, 0xDC00 + (code & 0x3FF));
}

void append_id(std::string& out, int64_t id) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, id);
    (void)ec;
    out.append(digits, end);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    const unsigned char* run = p;  // start of the bytes not yet copied to out
    out.push_back('"');
    while (p < end) {
        // Plain ASCII goes through eight bytes at a time and is copied in bulk later.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (needs_attention(word)) break;
            p += 8;
        }
        if (p >= end) break;
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                ++p;
                continue;
            }
            out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
            append_escape(out, c);
            run = ++p;
            continue;
        }
        const int length = utf8_sequence(p, end);
        out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        if (length > 0) {
            append_code_point(out, decode_utf8(p, length));
            run = p += length;
            continue;
        }
        append_unit(out, 0xFFFD);
        run = p += -length;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    out.push_back('"');
}

void append_note_json(std::string& out, const NoteView& note) {
    out.append("{\"id\":", 6);
    append_id(out, note.id);
    out.append(",\"title\":", 9);
    append_json_string(out, note.title);
    out.append(",\"content\":", 11);
    append_json_string(out, note.content);
    out.append(",\"createdAt\":", 13);
    append_json_string(out, note.created_at);
    out.append(",\"updatedAt\":", 13);
    append_json_string(out, note.updated_at);
    out.push_back('}');
}

void append_note_json(std::string& out, const Note& note) {
    append_note_json(out,
                     NoteView{note.id, note.title, note.content, note.created_at, note.updated_at});
}

namespace {

// Room for a note's texts, its keys and a few escapes, so the answer is built in one allocation
// in the usual case.
size_t estimated_size(const Note& note) {
    const size_t texts =
        note.title.size() + note.content.size() + note.created_at.size() + note.updated_at.size();
    return texts + texts / 16 + 96;
}

}  // namespace

std::string note_json(const Note& note) {
    std::string out;
    out.reserve(estimated_size(note));
    append_note_json(out, note);
    return out;
}

std::string notes_json(const std::vector<Note>& notes) {
    size_t size = 2;
    for (const Note& note : notes) size += estimated_size(note);
    std::string out;
    out.reserve(size);
    out.push_back('[');
    for (size_t i = 0; i < notes.size(); ++i) {
        if (i != 0) out.push_back(',');
        append_note_json(out, notes[i]);
    }
    out.push_back(']');
    return out;
}

}  // namespace frostpad
