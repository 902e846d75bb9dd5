// The channel of the pages' web-process extension (src/pages_extension): a page's request
// arrives as a user message holding the same JSON text as on the message handler, and the
// reply envelope goes back in a sealed shared-memory file, so a large answer crosses between
// the processes once, as bytes.
#pragma once

#include <webkit2/webkit2.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "result.h"

namespace frostpad::shell::gtk {

class GtkShell;

// A memory-only file holding exactly `pieces`, one after another, sealed so that nothing can
// write, grow or shrink it any more: its descriptor, which the caller owns, and its size.
Result<std::pair<int, size_t>> sealed_file_with(std::span<const std::string_view> pieces);

// Where the extension sits beside the program at `program_dir`: in the build tree, or in the
// installed tree's lib/frostpad. Empty when it is in neither.
std::string pages_extension_directory(const std::string& program_dir);

// Loads the extension into the web processes of `context`, when it is installed; without it
// the pages use the other ways. Must run before the first web view is made.
void load_pages_extension(WebKitWebContext* context);

// Answers the extension's requests from `view`'s page; refused unless it is the page of one
// of the shell's own windows.
void serve_shared_requests(GtkShell& shell, WebKitWebView* view);

}  // namespace frostpad::shell::gtk
