// The shell operations that page scripts may ask for. The page-side script offers
// only these, and the host checks every request against this table as well: a page
// cannot hide, minimise, focus, move or resize a window through the shell.
#pragma once

#include <string_view>

namespace frostpad::shell::gtk {

bool is_granted_shell_operation(std::string_view name);

}  // namespace frostpad::shell::gtk
