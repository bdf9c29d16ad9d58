#pragma once

#include <cstddef>
#include <cstdint>

// The calling thread's heap requests while a HeapGate stands: counted, with
// their bytes, and refused from a given one on or from a given size up. The C library's malloc and
// calloc are wrapped for the whole program; other threads pass untouched.
// Not under the sanitizer, whose allocator these would replace.
struct HeapGate {
    std::uint64_t requests = 0;
    std::uint64_t bytes = 0;
    std::uint64_t refuseFrom;
    std::size_t refuseSize;
    bool refused = false;

    explicit HeapGate(std::uint64_t refuseFrom = ~0ull, std::size_t refuseSize = ~std::size_t {0});
    ~HeapGate();
    HeapGate(const HeapGate&) = delete;
    HeapGate& operator=(const HeapGate&) = delete;

    bool pass(std::size_t size)
    {
        if (requests++ >= refuseFrom || size >= refuseSize) {
            refused = true;
            return false;
        }
        bytes += size;
        return true;
    }
};

// What `call` answers with the heap refusing from its `refused`-th request
// on, and whether the heap refused any: one step of a walk over every
// request a load makes, until a run that the heap refused nothing.
template <class Call> auto testRefusingFrom(std::uint64_t refused, Call call)
{
    struct Outcome {
        decltype(call()) result;
        bool anyRefused;
    };
    HeapGate gate(refused);
    auto result = call();
    return Outcome {result, gate.refused};
}

#if !defined(TESSEL_ASAN)
constexpr bool kHeapGated = true;
#else
constexpr bool kHeapGated = false;
#endif
