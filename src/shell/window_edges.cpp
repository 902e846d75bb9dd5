#include "window_edges.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

std::vector<PixelRect> resize_band_rects(const ResizeFrame& frame) {
    std::vector<PixelRect> rects;
    if (!(frame.width >= 1 && frame.height >= 1)) return rects;
    const int w = static_cast<int>(std::min(frame.width, 1e6));
    const int h = static_cast<int>(std::min(frame.height, 1e6));
    ResizeFrame whole = frame;
    whole.width = w;
    whole.height = h;
    // Away from the top and bottom bands only the pixels this close to a side can be on the
    // band: the band itself, or a corner's curve.
    const double radius = frame.corner_radius >= 0 ? std::min(frame.corner_radius, 1e6) : 0.0;
    const int reach = static_cast<int>(std::ceil(std::max(radius, std::min(frame.band, 1e6)))) + 1;

    using Spans = std::vector<std::pair<int, int>>;  // [start, end) along a row
    auto row_spans = [&](int y) {
        Spans spans;
        auto scan = [&](int from, int to) {
            for (int x = std::max(from, 0); x < std::min(to, w); ++x) {
                if (resize_edge(x, y, whole) == WindowEdge::None) continue;
                if (!spans.empty() && spans.back().second == x) {
                    spans.back().second = x + 1;
                } else {
                    spans.emplace_back(x, x + 1);
                }
            }
        };
        if (2 * reach >= w) {
            scan(0, w);
        } else {
            scan(0, reach);
            scan(w - reach, w);
        }
        return spans;
    };
    auto whole_row = [&](int y) {
        // The top and bottom bands run the full width between the corners: scan the corners
        // only and join across the middle.
        if (2 * reach >= w) return row_spans(y);
        Spans spans = row_spans(y);
        if (resize_edge(reach, y, whole) == WindowEdge::None) return spans;
        Spans joined;
        for (const auto& span : spans) {
            if (!joined.empty() && joined.back().second == reach && span.first == w - reach) {
                joined.back().second = span.second;
            } else {
                joined.push_back(span);
            }
        }
        return joined;
    };

    // Rows this far from the top and bottom are past the corners' grips: all alike.
    const double grip = frame.corner > 0 ? std::min(frame.corner, 1e6) : 0.0;
    const int steady = reach + static_cast<int>(std::ceil(grip)) + 1;

    Spans previous;
    std::vector<std::size_t> open;  // the rectangles of the previous row's spans
    for (int y = 0; y < h; ++y) {
        if (y > steady && y < h - steady) {
            for (std::size_t index : open) ++rects[index].height;
            continue;
        }
        const bool across = y + 0.5 < frame.band || h - (y + 0.5) < frame.band;
        Spans spans = across ? whole_row(y) : row_spans(y);
        if (spans == previous) {
            for (std::size_t index : open) ++rects[index].height;
            continue;
        }
        open.clear();
        for (const auto& [start, end] : spans) {
            open.push_back(rects.size());
            rects.push_back(PixelRect{start, y, end - start, 1});
        }
        previous = std::move(spans);
    }
    return rects;
}

}  // namespace frostpad::shell
