// Where a frameless window resizes from: a thin band along its outline stands in for a
// frame's borders. The band follows the window's rounded corners, so a press in the cut-away
// part of a corner, or well inside its curve, is not a resize.
//
// Positions and sizes are in the window's own units (logical pixels). A position names the
// pixel whose top-left corner it is; distances are measured to that pixel's centre, so the band
// is equally wide on all four sides.
#pragma once

#include <vector>

namespace frostpad::shell {

enum class WindowEdge {
    None,
    North,
    NorthEast,
    East,
    SouthEast,
    South,
    SouthWest,
    West,
    NorthWest
};

struct ResizeFrame {
    double width = 0;
    double height = 0;
    // The radius of the window's rounded corners; 0 for square ones.
    double corner_radius = 0;
    bool resizable = true;
    // A maximized or full-screen window has no edges to drag.
    bool maximized = false;
    bool fullscreen = false;
    // How far in from the outline a press resizes.
    double band = 6;
    // How far a corner's grip reaches along each edge past the end of its curve.
    double corner = 16;
};

// The edge a primary press at (x, y) would drag, or None.
WindowEdge resize_edge(double x, double y, const ResizeFrame& frame);

// Whole pixels of the window.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The band as rectangles that cover exactly the pixels resize_edge gives an edge for, of a
// window frame.width × frame.height pixels (whole pixels, fractions dropped); none while the
// window has no band. Rows alike are merged, so the straight edges are one rectangle each.
std::vector<PixelRect> resize_band_rects(const ResizeFrame& frame);

}  // namespace frostpad::shell
