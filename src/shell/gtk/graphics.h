// What the display and the GL stack here offer a translucent window (src/shell/surface.h).
#pragma once

#include <gtk/gtk.h>

#include "surface.h"

namespace frostpad::shell::gtk {

// Read once per call: the screen's compositing manager and alpha visual, and whether a render
// node this user may open has a driver that draws on a device.
GraphicsFacts graphics_facts(GdkScreen* screen);

}  // namespace frostpad::shell::gtk
