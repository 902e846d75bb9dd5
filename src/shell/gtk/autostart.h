// Start at login through the XDG autostart entry of the running executable.
#pragma once

#include <string>

#include "result.h"

namespace frostpad::shell::gtk {

class Autostart {
public:
    // entry_name: the .desktop file's name without extension; app_name: its Name=.
    Autostart(std::string entry_name, std::string app_name);

    Result<bool> is_enabled() const;
    Status enable() const;
    Status disable() const;

    std::string entry_path() const;

private:
    std::string entry_name_;
    std::string app_name_;
};

// Writes the autostart entry at `entry_path` (creating its folder): an application named
// `app_name` that starts `program_path` with no arguments.
Status write_autostart_entry(const std::string& entry_path, const std::string& app_name,
                             const std::string& program_path);

// A desktop entry's Exec value that starts the program at an absolute path with no arguments:
// quoted as the desktop entry format requires when the path has spaces or reserved characters,
// with every percent sign doubled. A path holding a percent sign is started through /bin/sh, as
// launchers check the first word before expanding "%%". The key file's own escaping of string
// values comes on top of this.
std::string desktop_exec_for(const std::string& program_path);

}  // namespace frostpad::shell::gtk
