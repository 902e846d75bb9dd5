#pragma once

#include "shell.h"

namespace frostpad {

// The 128 × 128 RGBA application icon compiled into the program: the main window's
// icon and the tray icon.
const shell::Icon& application_icon();

}  // namespace frostpad
