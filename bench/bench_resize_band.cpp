// What the resize band costs on each resize event: the window's input region is rebuilt from
// the band rule (resize_band_rects) at every size the window passes through while it is
// dragged. Prints the median, fastest and slowest of many rebuilds for a few window sizes.
//
// Usage: bench_resize_band [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "window_edges.h"

using frostpad::shell::resize_band_rects;
using frostpad::shell::ResizeFrame;

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const struct {
        double width, height;
    } sizes[] = {{420, 420}, {540, 720}, {1280, 760}, {3840, 2160}};
    std::printf("%-12s %8s %10s %10s %10s\n", "window", "rects", "median ms", "min ms", "max ms");
    for (const auto& size : sizes) {
        const ResizeFrame frame{.width = size.width, .height = size.height, .corner_radius = 28};
        std::vector<double> samples;
        size_t rects = 0;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            rects = resize_band_rects(frame).size();
            samples.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        std::sort(samples.begin(), samples.end());
        char label[32];
        std::snprintf(label, sizeof label, "%.0f × %.0f", size.width, size.height);
        std::printf("%-13s %8zu %10.3f %10.3f %10.3f\n", label, rects, samples[samples.size() / 2],
                    samples.front(), samples.back());
    }
    return 0;
}
