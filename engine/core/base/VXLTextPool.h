#pragma once

#include "engine/core/base/VXLObject.h"

#include <cstdint>

// Texts kept one after another, each with its NUL laid out as a view
// (CVXLString::viewText), in blocks that never move: a string may view its
// text for as long as the pool lives. Each new block is twice the last, up
// to kLargestBlock; all go at once with the pool.
class CVXLTextPool {
public:
    static constexpr std::uint32_t kFirstBlock = 256;
    static constexpr std::uint32_t kLargestBlock = 64 * 1024;

    CVXLTextPool() = default;
    CVXLTextPool(const CVXLTextPool&) = delete;
    CVXLTextPool& operator=(const CVXLTextPool&) = delete;
    ~CVXLTextPool() { clear(); }

    // Where the view of the text lies; null when the heap refuses or the text
    // is too long for a view.
    const std::uint8_t* keep(const void* bytes, std::uint32_t length);
    // Every string viewing a text of the pool must be gone or view elsewhere.
    void clear();
    void swap(CVXLTextPool& other);

private:
    struct Block {
        Block* next;
        std::uint32_t used;
        std::uint32_t size;
        std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(this + 1); }
    };

    static_assert(sizeof(Block) % alignof(std::uint32_t) == 0, "views start aligned");

    Block* blocks_ = nullptr;
};
