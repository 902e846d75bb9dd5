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

// A desktop entry's Exec value for an absolute program path, quoted as the
// desktop entry format requires when the path has spaces or reserved characters.
std::string desktop_exec_for(const std::string& program_path);

}  // namespace frostpad::shell::gtk
