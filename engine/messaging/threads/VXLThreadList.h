#pragma once

#include <cstdint>

class CVXLThreadEntry;

// The threads one message is listed in, in the order it joined them. Most
// messages are in one or two, which the list holds in place; past that it
// keeps them in a block of its own. It owns no thread.
class CVXLThreadList {
public:
    CVXLThreadList() = default;
    CVXLThreadList(const CVXLThreadList&) = delete;
    CVXLThreadList& operator=(const CVXLThreadList&) = delete;
    ~CVXLThreadList();

    std::uint32_t count() const { return count_; }
    // Null out of range.
    CVXLThreadEntry* at(std::uint32_t index) const { return index < count_ ? items()[index] : nullptr; }
    bool contains(const CVXLThreadEntry* thread) const;
    // Room for n threads. False when the heap refuses.
    bool reserve(std::uint32_t n);
    // False, with the list as it was, when the heap refuses.
    bool append(CVXLThreadEntry* thread);
    // The first time it is listed; false when it is not.
    bool remove(const CVXLThreadEntry* thread);

private:
    static constexpr std::uint32_t kInPlace = 2;

    bool inBlock() const { return capacity_ > kInPlace; }
    CVXLThreadEntry** items() { return inBlock() ? block_ : inPlace_; }
    CVXLThreadEntry* const* items() const { return inBlock() ? block_ : inPlace_; }

    std::uint32_t count_ = 0;
    std::uint32_t capacity_ = kInPlace;
    // The block takes the place of the threads held in place.
    union {
        CVXLThreadEntry* inPlace_[kInPlace] = {};
        CVXLThreadEntry** block_;
    };
};
