// Memory failures on demand: while a FailLargeAllocations lives, every operator new of at least
// its limit throws std::bad_alloc, as it would on a machine out of memory. Small allocations and
// SQLite's own (malloc) are untouched. The replaced operators live in
// test_allocation_failures.cpp.
#pragma once

#include <cstddef>

namespace frostpad::testing {

class FailLargeAllocations {
public:
    explicit FailLargeAllocations(size_t limit);
    ~FailLargeAllocations();
    FailLargeAllocations(const FailLargeAllocations&) = delete;
    FailLargeAllocations& operator=(const FailLargeAllocations&) = delete;

private:
    size_t previous_;
};

}  // namespace frostpad::testing
