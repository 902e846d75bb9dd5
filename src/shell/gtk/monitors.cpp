/*
 * Builds the host's Monitor from a GDK monitor, with its bounds and work area converted to device
 * pixels.
 */
#include "monitors.h"

namespace frostpad::shell::gtk {
namespace {

// Position is scaled along with size: at scale 2, a 1920x1080 rectangle at x 1920 becomes
// 3840x2160 at x 3840.
PhysicalRect scaled(const GdkRectangle& r, int scale) {
    return PhysicalRect{PhysicalPosition{r.x * scale, r.y * scale},
                        PhysicalSize{static_cast<uint32_t>(r.width * scale),
                                     static_cast<uint32_t>(r.height * scale)}};
}

}  // namespace

Monitor monitor_from_gdk(GdkMonitor* monitor) {
    // GDK reports application pixels; the host's rules work in device pixels.
    int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle geometry;
    GdkRectangle work_area;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work_area);
    Monitor result;
    const char* model = gdk_monitor_get_model(monitor);
    // GDK returns null for an unknown model; the name is then empty.
    result.name = model ? model : "";
    PhysicalRect bounds = scaled(geometry, scale);
    result.position = bounds.position;
    result.size = bounds.size;
    result.work_area = scaled(work_area, scale);
    result.scale_factor = scale;
    return result;
}

}  // namespace frostpad::shell::gtk
