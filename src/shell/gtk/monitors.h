// Monitors as the host sees them: physical pixels and a scale factor.
#pragma once

#include <gdk/gdk.h>

#include "shell.h"

namespace frostpad::shell::gtk {

Monitor monitor_from_gdk(GdkMonitor* monitor);

}  // namespace frostpad::shell::gtk
