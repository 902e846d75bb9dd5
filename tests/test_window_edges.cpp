/*
 * Checks which resize edge a point of a window belongs to, and the list of pixel rectangles that
 * covers the same band. The first group feeds points to resize_edge through expect_edges, for
 * rounded, square, small and non-resizable frames. The second group takes resize_edge as the
 * reference and compares resize_band_rects with it pixel by pixel. A change to the rule therefore
 * has to reach both functions, or the second group fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "window_edges.h"

namespace frostpad::shell {
namespace {

// Turns an edge into text, so a failed check prints "NE" rather than the bytes or number of an
// enum value.
const char* name(WindowEdge edge) {
    switch (edge) {
        case WindowEdge::None:
            return "none";
        case WindowEdge::North:
            return "N";
        case WindowEdge::NorthEast:
            return "NE";
        case WindowEdge::East:
            return "E";
        case WindowEdge::SouthEast:
            return "SE";
        case WindowEdge::South:
            return "S";
        case WindowEdge::SouthWest:
            return "SW";
        case WindowEdge::West:
            return "W";
        case WindowEdge::NorthWest:
            return "NW";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new edge is not handled.
    return "?";
}

struct Case {
    double x;
    double y;
    WindowEdge edge;
};

// Compares names with EXPECT_STREQ, which looks at the characters and not the pointers, and adds
// the point and the frame to the message because one call checks many points.
void expect_edges(const ResizeFrame& frame, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        EXPECT_STREQ(name(resize_edge(c.x, c.y, frame)), name(c.edge))
            << "at (" << c.x << ", " << c.y << ") of " << frame.width << " × " << frame.height
            << ", radius " << frame.corner_radius;
    }
}

using enum WindowEdge;

// The main window: 540 × 720 with 28 px rounded corners, a 6 px band, 16 px corner grips.
TEST(ResizeEdge, TheBandRunsSixPixelsInAlongEachStraightEdge) {
    // The band is six whole pixels deep: x = 0 to 5 is West and x = 534 to 539 is East. A fraction
    // belongs to the pixel it falls in, so 5.9 still counts and 6.1 does not. Points outside, such
    // as -1 or 540, have no edge.
    const ResizeFrame frame{.width = 540, .height = 720, .corner_radius = 28};
    expect_edges(frame,
                 {
                     {0, 360, West},   {5, 360, West},    {6, 360, None},    {539, 360, East},
                     {534, 360, East}, {533, 360, None},  {270, 0, North},   {270, 5, North},
                     {270, 6, None},   {270, 719, South}, {270, 714, South}, {270, 713, None},
                     {270, 360, None}, {5.9, 360, West},  {6.1, 360, None},  {-1, 360, None},
                     {540, 360, None}, {270, -0.5, None}, {270, 720, None},
                 });
}

TEST(ResizeEdge, CornersFollowTheRoundedOutline) {
    const ResizeFrame frame{.width = 540, .height = 720, .corner_radius = 28};
    expect_edges(frame, {
                            // Cut away by the rounding: not the window at all.
                            {0, 0, None},
                            {539, 0, None},
                            {0, 719, None},
                            {539, 719, None},
                            {3, 3, None},
                            // Along the curve, up to 6 px inside it.
                            {10, 10, NorthWest},
                            {11, 11, NorthWest},
                            {529, 10, NorthEast},
                            {10, 709, SouthWest},
                            {529, 709, SouthEast},
                            {0, 27, NorthWest},
                            {27, 0, NorthWest},
                            {4, 14, NorthWest},
                            // Inside the rounded corner but away from its curve.
                            {12, 12, None},
                            {15, 15, None},
                            {20, 8, None},
                            {524, 706, None},
                            // The grip runs on 16 px past the curve along both edges.
                            {0, 43, NorthWest},
                            {0, 44, West},
                            {43, 0, NorthWest},
                            {44, 0, North},
                            {496, 2, NorthEast},
                            {495, 2, North},
                            {539, 676, SouthEast},
                            {539, 675, East},
                            {5, 690, SouthWest},
                            {6, 690, None},
                        });
}

// Without rounding the grip is 16 px long from the very corner but still only 6 px deep, so (15,
// 0) is a corner while (6, 6) is nothing.
TEST(ResizeEdge, SquareCornersHaveSixteenPixelGrips) {
    const ResizeFrame frame{.width = 540, .height = 720, .corner_radius = 0};
    expect_edges(frame, {
                            {0, 0, NorthWest},
                            {15, 0, NorthWest},
                            {16, 0, North},
                            {0, 15, NorthWest},
                            {539, 719, SouthEast},
                            {5, 5, NorthWest},
                            {6, 6, None},
                        });
}

// At 60 px a grip would reach 28 + 16 = 44, past the middle, so the split is at 30. At 40 px the
// radius of 100 counts as 20: pixel (6, 6) is 13.5 × √2 ≈ 19.1 from the centre of the rounding,
// just inside the curve. With a radius of 28 it would be cut away.
TEST(ResizeEdge, ASmallWindowSplitsAtItsMiddleAndItsRoundingIsAtMostHalfItsSide) {
    // Every corner's grip overlaps its neighbours': the nearer corner wins.
    expect_edges({.width = 60, .height = 60, .corner_radius = 28},
                 {{29, 0, NorthWest}, {30, 0, NorthEast}, {0, 29, NorthWest}, {0, 30, SouthWest}});
    // A radius larger than half the window rounds it like half its side.
    expect_edges({.width = 40, .height = 40, .corner_radius = 100},
                 {{0, 0, None}, {6, 6, NorthWest}, {20, 0, NorthEast}, {20, 20, None}});
}

TEST(ResizeEdge, NothingResizesWhileMaximizedFullScreenOrFixedInSize) {
    // Each copy differs from this frame in one field, and the same points are checked on the
    // unchanged frame at the end, so a None can only come from that field.
    const ResizeFrame base{.width = 540, .height = 720, .corner_radius = 28};
    ResizeFrame maximized = base;
    maximized.maximized = true;
    ResizeFrame fullscreen = base;
    fullscreen.fullscreen = true;
    ResizeFrame fixed = base;
    fixed.resizable = false;
    ResizeFrame empty = base;
    empty.width = 0;
    for (const ResizeFrame& frame : {maximized, fullscreen, fixed, empty}) {
        expect_edges(frame, {{0, 360, None}, {10, 10, None}, {270, 719, None}, {0, 0, None}});
    }
    // The same places resize a normal window.
    expect_edges(base, {{0, 360, West}, {10, 10, NorthWest}, {270, 719, South}});
}

// The band as the window system's input region: the rectangles hold exactly the pixels the
// rule gives an edge for, each once.
TEST(ResizeBandRects, CoverExactlyThePixelsOfTheBand) {
    // Besides the plain sizes: a fractional size, a height of 9 where the top and bottom bands of
    // 6 px overlap, and a frame with its own band and corner lengths.
    const ResizeFrame frames[] = {
        {.width = 540, .height = 720, .corner_radius = 28},
        {.width = 420, .height = 420, .corner_radius = 28},
        {.width = 300, .height = 200, .corner_radius = 0},
        {.width = 60, .height = 60, .corner_radius = 28},
        {.width = 40.7, .height = 33.2, .corner_radius = 100},
        {.width = 20, .height = 9, .corner_radius = 28},
        {.width = 641, .height = 480, .corner_radius = 22, .band = 4, .corner = 10},
    };
    for (const ResizeFrame& frame : frames) {
        const int w = static_cast<int>(frame.width);
        const int h = static_cast<int>(frame.height);
        // One counter per pixel rather than a flag, so a pixel covered by two rectangles shows up
        // as 2 and fails as much as a missing one.
        std::vector<int> covered(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        for (const PixelRect& rect : resize_band_rects(frame)) {
            ASSERT_GT(rect.width, 0);
            ASSERT_GT(rect.height, 0);
            for (int y = rect.y; y < rect.y + rect.height; ++y) {
                for (int x = rect.x; x < rect.x + rect.width; ++x) {
                    ASSERT_TRUE(x >= 0 && y >= 0 && x < w && y < h) << x << ", " << y;
                    ++covered[static_cast<size_t>(y) * static_cast<size_t>(w) +
                              static_cast<size_t>(x)];
                }
            }
        }
        // The rectangles are in whole pixels, so the reference frame is cut down to whole pixels
        // too: 40.7 × 33.2 is compared as 40 × 33.
        ResizeFrame whole = frame;
        whole.width = w;
        whole.height = h;
        int mismatches = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int want = resize_edge(x, y, whole) == WindowEdge::None ? 0 : 1;
                const int got = covered[static_cast<size_t>(y) * static_cast<size_t>(w) +
                                        static_cast<size_t>(x)];
                // The increment sits in the condition on purpose: every mismatch is counted, but
                // only the first five of a frame are printed.
                if (got != want && ++mismatches <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") of " << w << " × " << h
                                  << " covered " << got << " times, wanted " << want;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << w << " × " << h;
    }
}

TEST(ResizeBandRects, StraightEdgesAreOneRectangleEachAndAMaximizedWindowHasNone) {
    const ResizeFrame frame{.width = 540, .height = 720, .corner_radius = 28};
    const auto rects = resize_band_rects(frame);
    // The left edge, 6 wide, runs in one piece between the corners' curves.
    EXPECT_NE(std::find_if(rects.begin(), rects.end(),
                           [](const PixelRect& r) {
                               // The piece has to start at or above row 28 and reach at least row
                               // 692, which spans the whole straight part between the two 28 px
                               // corners.
                               return r.x == 0 && r.width == 6 && r.y <= 28 &&
                                      r.y + r.height >= 720 - 28;
                           }),
              rects.end());
    // Rows alike are merged: a few rectangles per corner row, not one per pixel.
    EXPECT_LT(rects.size(), 4u * 28u);

    ResizeFrame maximized = frame;
    maximized.maximized = true;
    EXPECT_TRUE(resize_band_rects(maximized).empty());
    // A frame without width has no pixels, so the list is empty rather than holding rectangles of
    // zero size.
    EXPECT_TRUE(resize_band_rects({.width = 0, .height = 720}).empty());
}

}  // namespace
}  // namespace frostpad::shell
