#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <optional>
#include <vector>

// Makes the next block of any size fail: new mappings are refused and the
// heap's free blocks are taken into held, whose capacity bounds how many.
// Only for a child process that ends without returning, and not under the
// sanitizer, whose allocator maps its own memory. A heap that still gives a
// block ends the child with kHeapNotExhausted, so a test can never pass
// without the refusal it is about.
constexpr int kHeapNotExhausted = 86;

inline void testExhaustTheHeap(std::vector<void*>& held)
{
    rlimit cap {};
    getrlimit(RLIMIT_AS, &cap);
    cap.rlim_cur = 0;
    setrlimit(RLIMIT_AS, &cap);
    // Largest first, one size at a time: the C library keeps freed blocks
    // by exact size as well.
    for (std::size_t size = 1024; size >= 16; size -= 16) {
        while (held.size() < held.capacity()) {
            void* block = std::malloc(size);
            if (!block)
                break;
            held.push_back(block);
        }
    }
    if (void* block = std::malloc(16)) {
        std::free(block);
        std::_Exit(kHeapNotExhausted);
    }
}

// A copy of original, made by copy construction or by assignment to an empty
// handle with the heap exhausted, then let go of: what is left of the
// object it shared is the caller's to check.
template <typename Handle> void testCopyWithTheHeapExhausted(const Handle& original, bool assigned)
{
    std::vector<void*> held;
    held.reserve(1u << 20);
    testExhaustTheHeap(held);
    std::optional<Handle> copy;
    if (assigned)
        copy.emplace() = original;
    else
        copy.emplace(original);
}
