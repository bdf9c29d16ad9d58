#include "engine/transport/mms/VXLMmsFieldTable.h"

#include <atomic>
#include <functional>
#include <new>
#include <string_view>

namespace {
// The first block of a pool that outgrows the table, and of the parameters.
constexpr std::uint32_t kFirstPool = 512;
constexpr std::uint32_t kFirstParameters = 4;
const CVXLString kEmpty;

// Room for the digits of any 64-bit number and a sign.
constexpr std::uint32_t kMaxDigits = 24;

// The decimal text of a number, written at the end of digits.
std::string_view writeDigits(char (&digits)[kMaxDigits], std::uint64_t magnitude, bool negative)
{
    char* const end = digits + kMaxDigits;
    char* at = end;
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative)
        *--at = '-';
    return std::string_view(at, static_cast<std::size_t>(end - at));
}

// A bigger block of raw slots for objects linked to their sharers by
// address: the built ones are copied over (never moved as bytes) and the
// old ones destroyed, their block freed unless it is the owner's own. Null,
// with the old block as it was, when the heap refuses.
template <typename T, typename Built>
T* regrown(T* old, std::uint32_t count, std::uint32_t capacity, Built built, bool oldOnHeap = true)
{
    auto* grown = static_cast<T*>(vxlAllocUnfilled(static_cast<std::uint32_t>(capacity * sizeof(T))));
    if (!grown)
        return nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (built(i)) {
            new (&grown[i]) T(old[i]);
            old[i].~T();
        }
    }
    if (old && oldOnHeap)
        vxlFree(old);
    return grown;
}

// Whether p lies in the size bytes from begin.
bool within(const void* p, const void* begin, std::size_t size)
{
    if (!begin)
        return false;
    const auto* at = static_cast<const unsigned char*>(p);
    const auto* from = static_cast<const unsigned char*>(begin);
    return std::less_equal<const unsigned char*>()(from, at)
        && std::less<const unsigned char*>()(at, from + size);
}

std::uint32_t doubledPast(std::uint32_t capacity, std::uint32_t first, std::uint32_t count)
{
    std::uint32_t grown = capacity ? capacity * 2 : first;
    while (grown < count)
        grown *= 2;
    return grown;
}

} // namespace

CVXLMmsFieldTable::CVXLMmsFieldTable()
    : entries_(inlineEntries_)
    , capacity_(kInlineEntries)
{
    // A new table has nothing to release; last_ and values_ count only for
    // codes that have a first value.
    vxlMemSet(first_, 0xFF, sizeof first_);
}

CVXLMmsFieldTable::CVXLMmsFieldTable(const CVXLMmsFieldTable& other)
    : CVXLObject()
{
    clear();
    *this = other;
}

CVXLMmsFieldTable& CVXLMmsFieldTable::operator=(const CVXLMmsFieldTable& other)
{
    if (this == &other)
        return *this;
    clear();
    if (!reserve(other.count_) || (other.texts_ && other.count_ && !haveTexts()))
        return *this;
    if (other.parameterCount_) {
        parameters_ = static_cast<Parameters*>(
            vxlAllocUnfilled(static_cast<std::uint32_t>(other.parameterCount_ * sizeof(Parameters))));
        if (!parameters_)
            return *this;
        parameterCapacity_ = other.parameterCount_;
        for (; parameterCount_ < other.parameterCount_; ++parameterCount_)
            new (&parameters_[parameterCount_]) Parameters(other.parameters_[parameterCount_]);
    }
    vxlMemCopy(entries_, other.entries_, other.count_ * sizeof(Entry));
    for (std::uint32_t i = 0; i < other.count_; ++i) {
        if (entries_[i].held == Held::kString)
            new (&texts_[i]) CVXLString(other.texts_[i]);
        // The copy views its own pool once it reads the text.
        else if (entries_[i].held == Held::kViewed)
            entries_[i].held = Held::kPooled;
    }
    count_ = other.count_;
    pool_ = other.pool_;
    vxlMemCopy(inlinePool_, other.inlinePool_, other.inlinePoolUsed_);
    inlinePoolUsed_ = other.inlinePoolUsed_;
    vxlMemCopy(first_, other.first_, sizeof first_);
    vxlMemCopy(last_, other.last_, sizeof last_);
    vxlMemCopy(values_, other.values_, sizeof values_);
    vxlMemCopy(order_, other.order_, sizeof order_);
    codeCount_ = other.codeCount_;
    return *this;
}

CVXLMmsFieldTable::~CVXLMmsFieldTable()
{
    freeHeld();
}

void CVXLMmsFieldTable::freeHeld()
{
    if (texts_) {
        for (std::uint32_t i = 0; i < count_; ++i) {
            if (holdsString(i))
                texts_[i].~CVXLString();
        }
        if (!textsInline())
            vxlFree(texts_);
    }
    for (std::uint32_t i = 0; i < parameterCount_; ++i)
        parameters_[i].~Parameters();
    if (parameters_)
        vxlFree(parameters_);
    if (entries_ && entries_ != inlineEntries_)
        vxlFree(entries_);
}

void CVXLMmsFieldTable::release()
{
    freeHeld();
    texts_ = nullptr;
    parameters_ = nullptr;
    parameterCount_ = parameterCapacity_ = 0;
    entries_ = inlineEntries_;
    count_ = 0;
    capacity_ = kInlineEntries;
    pool_.clear();
    inlinePoolUsed_ = 0;
}

void CVXLMmsFieldTable::clear()
{
    release();
    // last_ and values_ count only for codes that have a first value.
    vxlMemSet(first_, 0xFF, sizeof first_);
    codeCount_ = 0;
}

bool CVXLMmsFieldTable::reserve(std::uint32_t count)
{
    if (count <= capacity_)
        return true;
    const std::uint32_t capacity = doubledPast(capacity_, kInlineEntries, count);
    if (texts_) {
        // A view is made again by the next read rather than copied.
        for (std::uint32_t i = 0; i < count_; ++i) {
            if (entries_[i].held == Held::kViewed) {
                texts_[i].~CVXLString();
                entries_[i].held = Held::kPooled;
            }
        }
        CVXLString* texts = regrown(
            texts_, count_, capacity, [this](std::uint32_t i) { return entries_[i].held == Held::kString; },
            !textsInline());
        if (!texts)
            return false;
        texts_ = texts;
    }
    // Entries are plain data.
    auto* grown = static_cast<Entry*>(vxlAllocUnfilled(static_cast<std::uint32_t>(capacity * sizeof(Entry))));
    if (!grown) {
        // The texts grew already; they keep the room.
        return false;
    }
    if (count_)
        vxlMemCopy(grown, entries_, count_ * sizeof(Entry));
    if (entries_ != inlineEntries_)
        vxlFree(entries_);
    entries_ = grown;
    capacity_ = capacity;
    return true;
}

bool CVXLMmsFieldTable::haveTexts() const
{
    if (!texts_ && entries_ == inlineEntries_)
        texts_ = reinterpret_cast<CVXLString*>(inlineTexts_);
    else if (!texts_ && capacity_)
        texts_ = static_cast<CVXLString*>(
            vxlAllocUnfilled(static_cast<std::uint32_t>(capacity_ * sizeof(CVXLString))));
    return texts_ != nullptr;
}

CVXLMmsFieldTable::Entry* CVXLMmsFieldTable::added(std::int32_t code)
{
    if (!isCode(code) || (count_ == capacity_ && !reserve(count_ + 1)))
        return nullptr;
    return &newEntry(code);
}

bool CVXLMmsFieldTable::add(std::int32_t code, const CVXLString& value)
{
    if (!value.length())
        return added(code) != nullptr;
    // A value read from this table lies in a slot that growing moves.
    if (within(&value, texts_, capacity_ * sizeof(CVXLString))) {
        const CVXLString kept(value);
        return add(code, kept);
    }
    // The room for its string first, so a refusal adds nothing.
    if (code < 0 || code > kMaxCode || !reserve(count_ + 1) || !haveTexts())
        return false;
    Entry* entry = added(code);
    new (&texts_[entry - entries_]) CVXLString(value);
    entry->held = Held::kString;
    return true;
}

bool CVXLMmsFieldTable::addTextSlowly(std::int32_t code, const char* bytes, std::uint32_t length)
{
    if (code < 0 || code > kMaxCode || length >= CVXLByteBuffer::kMaxLength)
        return false;
    // A text that fits the room left in the table itself (an empty one takes
    // none) is laid out there at once, unless it is a text of this table's own.
    const std::uint32_t size = length ? CVXLString::textViewSize(length) : 0;
    if (!pool_.length() && size <= kInlinePool - inlinePoolUsed_
        && !within(bytes, inlinePool_, kInlinePool)) {
        Entry* entry = added(code);
        if (!entry)
            return false;
        if (size) {
            CVXLString::layText(inlinePool_ + inlinePoolUsed_, bytes, length);
            entry->pooled.at = inlinePoolUsed_;
            entry->pooled.length = length;
            entry->held = Held::kPooled;
            inlinePoolUsed_ += size;
        }
        return true;
    }
    // Bytes of a text read from this table lie in the pool, which growing
    // moves: they are copied aside first.
    if (within(bytes, poolBase(), pool_.length() ? pool_.capacity() : kInlinePool)) {
        CVXLByteBuffer kept;
        return kept.append(bytes, length)
            && addText(code, reinterpret_cast<const char*>(kept.data()), length);
    }
    // The text and its NUL, laid out as a view.
    const std::uint8_t* const before = poolBase();
    const bool inPlace = !pool_.length();
    const std::uint32_t at = inPlace ? inlinePoolUsed_ : pool_.length();
    // The pool is grown first, so a refusal leaves the table as it was.
    std::uint8_t* into = nullptr;
    if (size && inPlace && size <= kInlinePool - inlinePoolUsed_) {
        into = inlinePool_ + at;
        inlinePoolUsed_ += size;
    } else if (size) {
        // The texts outgrow the table: they move to a block, where they
        // keep their places.
        const std::uint32_t wanted = at + size;
        if (!inPlace
            || (wanted > at && pool_.reserve(wanted > kFirstPool ? wanted : kFirstPool)
                && (!at || pool_.append(inlinePool_, at))))
            into = pool_.extend(size);
    }
    Entry* entry = size && !into ? nullptr : added(code);
    if (entry && size) {
        CVXLString::layText(into, bytes, length);
        entry->pooled.at = at;
        entry->pooled.length = length;
        entry->held = Held::kPooled;
    } else if (!entry) {
        if (pool_.length())
            pool_.truncate(at);
        else
            inlinePoolUsed_ = at;
    }
    // The texts read so far follow the pool when it moved.
    if (poolBase() != before)
        viewAgain();
    return entry != nullptr;
}

void CVXLMmsFieldTable::viewAgain() const
{
    const std::uint8_t* base = poolBase();
    for (std::uint32_t i = 0; i < count_; ++i) {
        if (entries_[i].held == Held::kViewed)
            texts_[i].viewText(base + entries_[i].pooled.at);
    }
}

bool CVXLMmsFieldTable::addDigits(std::int32_t code, std::uint64_t magnitude, bool negative)
{
    // Pooled as its text, so a read makes no block.
    char digits[kMaxDigits];
    const std::string_view text = writeDigits(digits, magnitude, negative);
    return addText(code, text.data(), static_cast<std::uint32_t>(text.size()));
}

// Every lookup after the first reads them from here.
std::atomic<const CVXLString*> CVXLMmsFieldTable::sharedNumbers_ {nullptr};

const CVXLString* CVXLMmsFieldTable::makeSharedNumbers()
{
    static const struct Numbers {
        Numbers()
        {
            for (std::uint32_t i = 0; i < kSharedNumbers; ++i)
                texts[i].setUnsigned(i);
        }
        CVXLString texts[kSharedNumbers];
    } numbers;
    sharedNumbers_.store(numbers.texts, std::memory_order_release);
    return numbers.texts;
}

CVXLString CVXLMmsFieldTable::decimal(std::uint64_t magnitude, bool negative)
{
    if (const CVXLString* shared = sharedDecimal(magnitude, negative))
        return CVXLString::borrowing(*shared);
    char digits[kMaxDigits];
    const std::string_view text = writeDigits(digits, magnitude, negative);
    CVXLString result;
    result.assign(text.data(), static_cast<std::uint32_t>(text.size()));
    return result;
}

bool CVXLMmsFieldTable::setParameter(std::int32_t code, int n, Parameter which, const CVXLString& value)
{
    const std::int32_t at = indexOf(code, n);
    if (at < 0)
        return false;
    Entry& found = entries_[at];
    if (found.parameters < 0) {
        if (parameterCount_ == parameterCapacity_) {
            const std::uint32_t capacity
                = doubledPast(parameterCapacity_, kFirstParameters, parameterCount_ + 1);
            Parameters* grown
                = regrown(parameters_, parameterCount_, capacity, [](std::uint32_t) { return true; });
            if (!grown)
                return false;
            parameters_ = grown;
            parameterCapacity_ = capacity;
        }
        new (&parameters_[parameterCount_]) Parameters();
        found.parameters = static_cast<std::int32_t>(parameterCount_++);
    }
    parameters_[found.parameters].values[which] = value;
    found.lasting[which] = nullptr;
    markSet(found, which);
    return true;
}

bool CVXLMmsFieldTable::setParameterShared(
    std::int32_t code, int n, Parameter which, const CVXLString& lasting)
{
    const std::int32_t at = indexOf(code, n);
    if (at < 0)
        return false;
    entries_[at].lasting[which] = &lasting;
    markSet(entries_[at], which);
    return true;
}

void CVXLMmsFieldTable::markSet(Entry& entry, Parameter which)
{
    const auto mark = static_cast<std::uint8_t>(1 + which);
    if (entry.set[0] != mark && entry.set[1] != mark)
        entry.set[entry.set[0] ? 1 : 0] = mark;
}

const CVXLString& CVXLMmsFieldTable::value(std::int32_t code, int n) const
{
    const std::int32_t at = indexOf(code, n);
    if (at < 0)
        return kEmpty;
    const Entry& found = entries_[at];
    switch (found.held) {
    case Held::kEmpty:
        return kEmpty;
    case Held::kString:
    case Held::kViewed:
        return texts_[at];
    case Held::kShared:
        return *found.shared;
    case Held::kPooled: {
        // Made on first read; a refused block leaves it to the next read.
        if (!haveTexts())
            return kEmpty;
        // The text stays in the pool, where the string reads it.
        CVXLString* made = new (&texts_[at]) CVXLString(CVXLString::View {poolBase() + found.pooled.at});
        found.held = Held::kViewed;
        return *made;
    }
    }
    return kEmpty;
}

const CVXLString* CVXLMmsFieldTable::parameter(std::int32_t code, int n, Parameter which) const
{
    const std::int32_t at = indexOf(code, n);
    const auto mark = static_cast<std::uint8_t>(1 + which);
    if (at < 0 || (entries_[at].set[0] != mark && entries_[at].set[1] != mark))
        return nullptr;
    return parameterOf(entries_[at], which);
}

bool CVXLMmsFieldTable::parameterAt(std::int32_t code, int n, std::uint32_t k, Parameter& which) const
{
    const std::int32_t at = indexOf(code, n);
    if (at < 0 || k > 1 || !entries_[at].set[k])
        return false;
    which = static_cast<Parameter>(entries_[at].set[k] - 1);
    return true;
}
