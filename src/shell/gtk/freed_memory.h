// Returning memory to the system after large requests. The C library keeps freed blocks of a
// few megabytes (a pasted picture, a note list) for reuse instead of unmapping them, so a
// picture pasted once would keep its copies' worth of memory for the rest of the session.
#pragma once

#include <cstddef>

namespace frostpad::shell::gtk {

// Requests or answers at least this large are followed by a trim.
inline constexpr size_t kTrimAfterBytes = size_t{1} << 20;

// Notes that a request or answer of `bytes` was handled: when it is large, the freed memory
// goes back to the system once the main loop is idle (one trim however many are noted).
void trim_freed_memory_after(size_t bytes);

}  // namespace frostpad::shell::gtk
