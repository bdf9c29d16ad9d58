/*
 * Stores fixed-size elements back to back in the inherited byte buffer. Every indexed operation
 * first turns the index into a byte offset with offsetOf. Reads and removals refuse an element
 * that lies past the length. set and fillAt go through write and fill, which grow the length and
 * zero any gap. swap trades blocks through buffer assignment, which shares a block rather than
 * copying its bytes.
 */
#include "engine/core/base/VXLFixedArray.h"

#include <utility>

namespace {

std::uint32_t reserveBytes(std::uint32_t elementSize, std::uint32_t reserveCount)
{
    // The product is taken in 64 bits so a large size times count, such as 0x10000 by 0x10000,
    // cannot wrap to a small reservation.
    const std::uint64_t bytes = static_cast<std::uint64_t>(elementSize) * reserveCount;
    // An impossible reservation just leaves the buffer to grow when used.
    return bytes > CVXLByteBuffer::kMaxLength ? 0 : static_cast<std::uint32_t>(bytes);
}

} // namespace

CVXLFixedArray::CVXLFixedArray(std::uint32_t elementSize, std::uint32_t reserveCount)
    : CVXLByteBuffer(reserveBytes(elementSize, reserveCount))
    , elementSize_(elementSize)
{
}

std::uint32_t CVXLFixedArray::count() const
{
    // Rounds down: a length of 10 with element size 4 counts 2.
    return elementSize_ ? length() / elementSize_ : 0;
}

bool CVXLFixedArray::offsetOf(int index, std::uint32_t& offset) const
{
    if (index < 0 || elementSize_ == 0)
        return false;
    // Checking the element's end keeps offset + elementSize_ from overflowing in callers; index 2
    // with size 12 gives end 36 and offset 24.
    const std::uint64_t end = (static_cast<std::uint64_t>(index) + 1) * elementSize_;
    if (end > kMaxLength)
        return false;
    offset = static_cast<std::uint32_t>(end) - elementSize_;
    return true;
}

void* CVXLFixedArray::at(int index)
{
    std::uint32_t offset;
    if (!offsetOf(index, offset) || offset + elementSize_ > length())
        return nullptr;
    return data() + offset;
}

const void* CVXLFixedArray::at(int index) const
{
    std::uint32_t offset;
    if (!offsetOf(index, offset) || offset + elementSize_ > length())
        return nullptr;
    return data() + offset;
}

bool CVXLFixedArray::append(const void* element)
{
    // With size 0 nothing would be stored and count would stay 0, so it is refused.
    return elementSize_ > 0 && CVXLByteBuffer::append(element, elementSize_);
}

bool CVXLFixedArray::set(int index, const void* element)
{
    std::uint32_t offset;
    return offsetOf(index, offset) && write(offset, element, elementSize_);
}

bool CVXLFixedArray::fillAt(int index, std::uint8_t value)
{
    std::uint32_t offset;
    return offsetOf(index, offset) && fill(offset, value, elementSize_);
}

bool CVXLFixedArray::removeAt(int index)
{
    std::uint32_t offset;
    if (!offsetOf(index, offset) || offset + elementSize_ > length())
        return false;
    return remove(offset, elementSize_);
}

void CVXLFixedArray::swap(CVXLFixedArray& other)
{
    if (this == &other)
        return;
    // Copies share their block, so this moves two blocks between holders.
    const CVXLByteBuffer held(*this);
    // held keeps this array's old block alive while this holder takes the other's block. The other
    // then shares the old block from held, and when held is released the other is left as its
    // holder.
    CVXLByteBuffer::operator=(other);
    static_cast<CVXLByteBuffer&>(other) = held;
    std::swap(elementSize_, other.elementSize_);
}
