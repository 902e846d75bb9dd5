/*
 * Collects what the screen and the DRM render nodes offer for a translucent window. graphics_facts
 * passes the drivers found by render_node_drivers, together with LIBGL_ALWAYS_SOFTWARE, to
 * hardware_gl for the verdict. Nothing is cached.
 */
#include "graphics.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "gobject_ptr.h"

namespace frostpad::shell::gtk {

std::vector<std::string> render_node_drivers(const std::string& drm_class,
                                             const std::string& dev_dri) {
    std::vector<std::string> drivers;
    GDir* dir = g_dir_open(drm_class.c_str(), 0, nullptr);
    if (!dir) return drivers;
    while (const char* name = g_dir_read_name(dir)) {
        if (!g_str_has_prefix(name, "renderD")) continue;
        std::string node = dev_dri + "/" + name;
        if (access(node.c_str(), R_OK | W_OK) != 0) continue;
        // The driver's name is the last part of this link's target: one ending in "/drivers/i915"
        // gives "i915".
        std::string link = drm_class + "/" + name + "/device/driver";
        GCharPtr target(g_file_read_link(link.c_str(), nullptr));
        GCharPtr driver(target ? g_path_get_basename(target.get()) : nullptr);
        drivers.emplace_back(driver ? driver.get() : "");
    }
    g_dir_close(dir);
    return drivers;
}

GraphicsFacts graphics_facts(GdkScreen* screen) {
    GraphicsFacts facts;
    // A null screen makes both screen facts false without calling GDK; the GL fact does not depend
    // on it.
    facts.compositing_manager = screen && gdk_screen_is_composited(screen);
    facts.rgba_visual = screen && gdk_screen_get_rgba_visual(screen) != nullptr;
    facts.hardware_gl = hardware_gl(g_getenv("LIBGL_ALWAYS_SOFTWARE"), render_node_drivers());
    return facts;
}

}  // namespace frostpad::shell::gtk
