// The host's share of pasting an 8 MB picture: the page sends the bytes as a JSON array of
// numbers (about 28 MB of text), the host decodes and writes them, then reads the file back as a
// base64 data address for display.
//
//   decode (fast)   the save_pasted_image argument text read by the dedicated scanner
//   decode (DOM)    the same text through the JSON document and the per-key decoders
//   write           save_pasted_image: temporary file, fsync, link under a free name
//   resolve         resolve_pasted_image: read, base64, and the answer's JSON string
//   host part       decode (fast) + write + resolve, back to back
//   peak RSS        getrusage after the fast path, then after the DOM decode too
//
// Usage: bench_pictures [megabytes] [runs]
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "picture_args.h"
#include "pictures.h"

using namespace frostpad;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2.0;
}

double peak_rss_mb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_pictures: %s\n", what.c_str());
    std::exit(1);
}

void print(const char* what, const std::vector<double>& samples) {
    std::printf("  %-16s median %8.1f ms   (min %.1f, max %.1f, %zu runs)\n", what, median(samples),
                *std::min_element(samples.begin(), samples.end()),
                *std::max_element(samples.begin(), samples.end()), samples.size());
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;

    // Compressed picture data looks random: every byte value, about 3.6 characters per byte.
    std::vector<uint8_t> picture(megabytes * 1000 * 1000);
    std::mt19937_64 rng(42);
    for (auto& b : picture) b = static_cast<uint8_t>(rng());
    std::string args = "{\"bytes\":[";
    args.reserve(picture.size() * 4 + 64);
    for (size_t i = 0; i < picture.size(); ++i) {
        if (i) args.push_back(',');
        args += std::to_string(picture[i]);
    }
    args += "],\"extension\":\"png\"}";

    std::string root = "/tmp/frostpad-bench-pictures-XXXXXX";
    if (mkdtemp(root.data()) == nullptr) die("mkdtemp failed");

    std::printf("picture: %zu bytes, argument text %.1f MB, data folder under %s\n", picture.size(),
                static_cast<double>(args.size()) / 1e6, root.c_str());
    const double baseline = peak_rss_mb();

    std::vector<double> decode_fast, write, resolve, host;
    for (int run = 0; run < runs; ++run) {
        const auto started = Clock::now();
        auto start = Clock::now();
        auto decoded = decode_save_pasted_image_args(args);
        decode_fast.push_back(ms_since(start));
        if (!decoded || decoded->bytes != picture) die("the fast decode lost the picture");

        start = Clock::now();
        auto name = save_pasted_image(root, decoded->bytes, decoded->extension);
        write.push_back(ms_since(start));
        if (!name) die("save: " + name.error());

        start = Clock::now();
        std::string answer = "\"";  // as the command answers it
        Status resolved = append_pasted_image_address(answer, root, *name);
        if (!resolved) die("resolve: " + resolved.error());
        answer.push_back('"');
        resolve.push_back(ms_since(start));
        host.push_back(ms_since(started));
        if (answer.size() != 2 + 22 + (picture.size() + 2) / 3 * 4) die("short data address");
    }
    const double peak_fast = peak_rss_mb();

    std::vector<double> encode;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        const std::string address = data_address("image/png", picture);
        encode.push_back(ms_since(start));
        if (address.empty()) die("empty address");
    }

    std::vector<double> decode_dom;
    for (int run = 0; run < std::min(runs, 3); ++run) {
        const auto start = Clock::now();
        auto decoded = decode_save_pasted_image_args_dom(args);
        decode_dom.push_back(ms_since(start));
        if (!decoded || decoded->bytes != picture) die("the DOM decode lost the picture");
    }
    const double peak_dom = peak_rss_mb();

    std::printf("host, %zu MB picture:\n", megabytes);
    print("decode (fast)", decode_fast);
    print("decode (DOM)", decode_dom);
    print("write", write);
    print("resolve", resolve);
    print("  of it base64", encode);
    print("host part", host);
    std::printf(
        "  peak RSS         %.0f MB before, %.0f MB after the fast path (+%.0f MB), "
        "%.0f MB after the DOM decode\n",
        baseline, peak_fast, peak_fast - baseline, peak_dom);

    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
