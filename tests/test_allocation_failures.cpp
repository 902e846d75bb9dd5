#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "allocation_failures.h"

namespace {

// The smallest size that fails; the largest size_t means none does.
std::atomic<size_t> failing_size{std::numeric_limits<size_t>::max()};

}  // namespace

// The whole test program allocates through these.
void* operator new(size_t size) {
    if (size >= failing_size.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// GCC sees free() meet a pointer from the built-in operator new once these are inlined,
// not knowing that operator new above is malloc's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace frostpad::testing {

FailLargeAllocations::FailLargeAllocations(size_t limit)
    : previous_(failing_size.exchange(limit)) {}
FailLargeAllocations::~FailLargeAllocations() { failing_size.store(previous_); }

namespace {

TEST(FailLargeAllocations, FailsOnlyLargeAllocationsAndOnlyWhileItLives) {
    std::string text;
    {
        FailLargeAllocations guard(1 << 20);
        EXPECT_THROW(text.reserve(1 << 20), std::bad_alloc);
        text.reserve(1000);
        EXPECT_GE(text.capacity(), 1000u);
    }
    text.reserve(1 << 20);
    EXPECT_GE(text.capacity(), size_t{1} << 20);
}

}  // namespace
}  // namespace frostpad::testing
