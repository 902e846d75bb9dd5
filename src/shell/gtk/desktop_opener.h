// Hands web addresses and local paths to the desktop's default handlers.
#pragma once

#include <gio/gio.h>

#include <string>
#include <string_view>

#include "result.h"

namespace frostpad::shell::gtk {

// The schemes the opener hands to the system. Anything else (a custom protocol
// handler named by pasted markup, "javascript:", "file:") is refused.
bool is_openable_web_url(std::string_view url);

// Sets an environment variable meant for WebKit's own processes, unless the user has set
// it already. Programs opened for the user start without it.
void set_webkit_environment(const char* name, const char* value);
// What a program opened for the user is started with.
GAppLaunchContext* new_launch_context();

Status open_web_url(const std::string& url);
Status open_local_path(const std::string& path);
Status reveal_in_file_manager(const std::string& path);

}  // namespace frostpad::shell::gtk
