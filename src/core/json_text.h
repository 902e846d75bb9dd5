// JSON text of command answers, written straight into a string without building a document:
// list_notes answers with every note's full content, so this sits on the hot path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db.h"

namespace frostpad {

// Appends `text` as a JSON string literal, quotes included. Escapes the quote, the backslash and
// the control characters (short forms where JSON has them, else \u00XX), and writes every
// non-ASCII character as a \u escape (a surrogate pair above U+FFFF); every ill-formed UTF-8
// sequence becomes U+FFFD, so the result is always valid JSON. The answers are pure ASCII on
// purpose: the page's script engine holds ASCII text in one byte a character and carries it
// across the channel far faster than text with Chinese in it, which it must hold in two.
void append_json_string(std::string& out, std::string_view text);

// {"id":…,"title":…,"content":…,"createdAt":…,"updatedAt":…}, keys in exactly that order.
void append_note_json(std::string& out, const NoteView& note);
void append_note_json(std::string& out, const Note& note);
std::string note_json(const Note& note);
// A JSON array of notes in the given order.
std::string notes_json(const std::vector<Note>& notes);

}  // namespace frostpad
