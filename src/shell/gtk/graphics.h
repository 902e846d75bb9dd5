// What the display and the GL stack here offer a translucent window (src/shell/surface.h).
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "surface.h"

namespace frostpad::shell::gtk {

// Read once per call: the screen's compositing manager and alpha visual, and whether a render
// node this user may open has a driver that draws on a device.
GraphicsFacts graphics_facts(GdkScreen* screen);

// The driver of each DRM render node (renderD* under `drm_class`) whose device file under
// `dev_dri` this user may read and write; "" where the driver cannot be read.
std::vector<std::string> render_node_drivers(const std::string& drm_class = "/sys/class/drm",
                                             const std::string& dev_dri = "/dev/dri");

}  // namespace frostpad::shell::gtk
