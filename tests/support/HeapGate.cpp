/*
 * Replaces malloc, calloc and realloc for the whole program; each asks the calling thread's gate,
 * if any, and answers null on refusal without reaching the C library's own allocator, to which
 * passed requests go.
 */
#include "tests/support/HeapGate.h"

namespace {
// Per thread, so allocations on other threads never reach a gate.
thread_local HeapGate* tHeapGate = nullptr;
} // namespace

HeapGate::HeapGate(std::uint64_t from, std::size_t size)
    : refuseFrom(from)
    , refuseSize(size)
{
    tHeapGate = this;
}

HeapGate::~HeapGate()
{
    tHeapGate = nullptr;
}

#if !defined(TESSEL_ASAN)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

void* malloc(std::size_t size)
{
    return tHeapGate && !tHeapGate->pass(size) ? nullptr : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    return tHeapGate && !tHeapGate->pass(count * size) ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size)
{
    return tHeapGate && !tHeapGate->pass(size) ? nullptr : __libc_realloc(block, size);
}
}
#endif
