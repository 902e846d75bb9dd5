#include "shell/window_edges.h"

#include <algorithm>
#include <cmath>

namespace frostpad::shell {

WindowEdge resize_edge(double x, double y, const ResizeFrame& frame) {
    if (!frame.resizable || frame.maximized || frame.fullscreen) return WindowEdge::None;
    const double w = frame.width;
    const double h = frame.height;
    if (!(w > 0 && h > 0 && frame.band > 0)) return WindowEdge::None;
    if (!(x >= 0 && y >= 0 && x < w && y < h)) return WindowEdge::None;

    // The pixel's centre.
    const double cx = std::floor(x) + 0.5;
    const double cy = std::floor(y) + 0.5;
    const bool west = cx < w / 2;
    const bool north = cy < h / 2;
    // Distances to the nearer vertical and horizontal sides.
    const double dx = west ? cx : w - cx;
    const double dy = north ? cy : h - cy;
    const double r = std::clamp(frame.corner_radius, 0.0, std::min(w, h) / 2);

    const WindowEdge corner = north ? (west ? WindowEdge::NorthWest : WindowEdge::NorthEast)
                                    : (west ? WindowEdge::SouthWest : WindowEdge::SouthEast);
    if (dx < r && dy < r) {
        // Within the square of a rounded corner: only the strip along its curve.
        const double from_centre = std::hypot(r - dx, r - dy);
        if (from_centre > r) return WindowEdge::None;  // cut away by the rounding
        return from_centre >= r - frame.band ? corner : WindowEdge::None;
    }
    const double grip = r + std::max(frame.corner, 0.0);
    if ((dx < frame.band && dy < grip) || (dy < frame.band && dx < grip)) return corner;
    if (dx < frame.band) return west ? WindowEdge::West : WindowEdge::East;
    if (dy < frame.band) return north ? WindowEdge::North : WindowEdge::South;
    return WindowEdge::None;
}

}  // namespace frostpad::shell
