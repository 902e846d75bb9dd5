// Timestamp texts: UTC, RFC 3339, offset +00:00, with the fewest of 0, 3, 6 or 9 fraction digits
// that represent the nanoseconds exactly. Texts of this form sort in time order, which the note
// list relies on.
#pragma once

#include <cstdint>
#include <string>

namespace frostpad {

// The timestamp text of a point in time given as seconds since the Unix epoch plus nanoseconds
// (0 to 999,999,999; more carries into the seconds). Pure; valid for the years 0000 to 9999.
std::string timestamp_text(int64_t unix_seconds, uint32_t nanoseconds);

// The timestamp text of the system clock's current time.
std::string now_timestamp_text();

}  // namespace frostpad
