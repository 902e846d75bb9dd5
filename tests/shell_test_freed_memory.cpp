// Freed memory goes back to the system after a large request, not before the main loop idles,
// and not for small ones.
#include <glib.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "freed_memory.h"

using namespace frostpad::shell::gtk;

namespace {

size_t resident_bytes() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void run_until_idle() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace

TEST(FreedMemory, ALargeRequestHandsFreedBlocksBackOnceIdle) {
    // Blocks of a megabyte from the heap, as a picture's copies are once the C library has
    // raised its threshold for mapping them separately.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    constexpr size_t kBlocks = 96;
    std::vector<char*> blocks;
    for (size_t i = 0; i < kBlocks; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(1 << 20)));
        std::memset(blocks.back(), 1, 1 << 20);
    }
    // All but the last are freed: the heap's top stays in use, so nothing shrinks by itself.
    for (size_t i = 0; i + 1 < kBlocks; ++i) std::free(blocks[i]);
    const size_t before = resident_bytes();

    trim_freed_memory_after(kTrimAfterBytes - 1);
    run_until_idle();
    EXPECT_GT(resident_bytes() + (16 << 20), before) << "a small request trimmed";

    trim_freed_memory_after(kTrimAfterBytes);
    trim_freed_memory_after(50 << 20);
    EXPECT_GT(resident_bytes() + (16 << 20), before) << "trimmed before the loop was idle";
    run_until_idle();
    EXPECT_LT(resident_bytes() + (64 << 20), before) << "the freed blocks stayed";
    std::free(blocks.back());
}
