#pragma once

#include "engine/core/base/VXLByteBuffer.h"
#include "engine/core/base/VXLObject.h"
#include "engine/core/base/VXLString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

// The MMS header fields of a PDU keyed by their field code: every value in
// the order it was added, each with its optional token and charset. Codes
// keep the order of their first value; the values of one code are chained,
// so a lookup by code never compares text. Copies are deep.
//
// A value is kept as it was given until it is first read: texts added as
// bytes (addText) lie together in one pool, as do the decimal texts of
// numbers (addNumber) past the shared ones, and a long-lived text
// (addShared, and the shared numbers) is pointed at. A pooled text
// reads as a string that views it in the pool (a copy of that string has a
// block of its own), so a decoded PDU costs no block per value, read or
// not; a read may build a string, so like every engine string a table is
// used by one thread at a time.
class CVXLMmsFieldTable : public CVXLObject {
public:
    // Field codes are the wire byte less 0x80.
    static constexpr std::int32_t kMaxCode = 0x7F;
    // Parameters a value can carry, in the names they travel under.
    enum Parameter : std::int32_t { kToken = 0, kCharset = 1 };

    CVXLMmsFieldTable();
    CVXLMmsFieldTable(const CVXLMmsFieldTable& other);
    CVXLMmsFieldTable& operator=(const CVXLMmsFieldTable& other);
    ~CVXLMmsFieldTable() override;

    // False for a code outside 0..kMaxCode or when the heap refuses.
    bool add(std::int32_t code, const CVXLString& value);
    // The same for length bytes of text (no NUL among them); for a number,
    // which reads as its decimal text; and for a text that outlives the
    // table and all its copies (one of the process's shared texts).
    // A decoder adds every field through these, so the common case (an
    // entry and the text's room free in the table itself) is one step here.
    bool addText(std::int32_t code, const char* bytes, std::uint32_t length)
    {
        const std::uint32_t size = CVXLString::textViewSize(length);
        // Not a text of this table's own, which lies in the room.
        if (isCode(code) && length && size && count_ < capacity_ && !pool_.length()
            && size <= kInlinePool - inlinePoolUsed_ && !inInlinePool(bytes)) {
            Entry& entry = newEntry(code);
            CVXLString::layText(inlinePool_ + inlinePoolUsed_, bytes, length);
            entry.pooled.at = inlinePoolUsed_;
            entry.pooled.length = length;
            entry.held = Held::kPooled;
            inlinePoolUsed_ += size;
            return true;
        }
        return addTextSlowly(code, bytes, length);
    }
    bool addNumber(std::int32_t code, std::uint64_t magnitude, bool negative = false)
    {
        if (const CVXLString* shared = sharedDecimal(magnitude, negative))
            return addShared(code, *shared);
        return addDigits(code, magnitude, negative);
    }
    bool addShared(std::int32_t code, const CVXLString& lasting)
    {
        Entry* entry = isCode(code) && count_ < capacity_ ? &newEntry(code) : added(code);
        if (!entry)
            return false;
        entry->shared = &lasting;
        entry->held = Held::kShared;
        return true;
    }
    // Sets a parameter on value n of a code; false when the value is absent.
    bool setParameter(std::int32_t code, int n, Parameter which, const CVXLString& value);
    // The same for a text that outlives the table and all its copies, which
    // the value points at.
    bool setParameterShared(std::int32_t code, int n, Parameter which, const CVXLString& lasting);
    void clear();

    std::uint32_t codeCount() const { return codeCount_; }
    std::int32_t codeAt(std::uint32_t position) const { return order_[position]; }
    // A reader asks the counts for every value it reads, so they are read in
    // place.
    std::uint32_t valueCount(std::int32_t code) const
    {
        return code < 0 || code > kMaxCode || first_[code] < 0 ? 0 : values_[code];
    }
    // "" when absent.
    const CVXLString& value(std::int32_t code, int n = 0) const;
    // The same read where the table holds it, with no string made: good
    // until the table changes.
    std::string_view text(std::int32_t code, int n = 0) const
    {
        const std::int32_t at = indexOf(code, n);
        return at < 0 ? std::string_view() : textAt(at);
    }
    // The values of a code one after another, each read in place as text
    // reads it: the first one's place (-1 for none), the place after one
    // (-1 past the last), and its parameters in the order they were set
    // (null past them).
    std::int32_t firstValue(std::int32_t code) const
    {
        return code < 0 || code > kMaxCode ? -1 : first_[code];
    }
    std::int32_t nextValue(std::int32_t at) const { return entries_[at].next; }
    std::string_view textAt(std::int32_t at) const
    {
        const Entry& found = entries_[at];
        switch (found.held) {
        case Held::kEmpty:
            return {};
        case Held::kString:
            return textOf(texts_[at]);
        case Held::kShared:
            return textOf(*found.shared);
        case Held::kPooled:
        case Held::kViewed:
            return {reinterpret_cast<const char*>(CVXLByteBuffer::viewedBytes(poolBase() + found.pooled.at)),
                found.pooled.length};
        }
        return {};
    }
    const CVXLString* valueParameter(std::int32_t at, std::uint32_t k) const
    {
        const Entry& found = entries_[at];
        return k < 2 && found.set[k] ? parameterOf(found, static_cast<Parameter>(found.set[k] - 1)) : nullptr;
    }
    // Null when the value or its parameter is absent.
    const CVXLString* parameter(std::int32_t code, int n, Parameter which) const;
    // The parameters of a value in the order they were set.
    std::uint32_t parameterCount(std::int32_t code, int n) const
    {
        const std::int32_t at = indexOf(code, n);
        return at < 0 ? 0 : (entries_[at].set[0] ? 1u : 0u) + (entries_[at].set[1] ? 1u : 0u);
    }
    bool parameterAt(std::int32_t code, int n, std::uint32_t k, Parameter& which) const;

    // A header name that is a field code in decimal ("12"), as the message
    // interface names fields.
    // Every header call of a PDU asks this first, so it reads at most three
    // digits in place.
    static bool codeOfName(const CVXLString& name, std::int32_t& code)
    {
        // The names headerName answers are the shared texts of the codes
        // themselves, known by where they lie.
        const CVXLString* shared = sharedNumbers_.load(std::memory_order_acquire);
        if (shared && std::less_equal<const CVXLString*>()(shared, &name)
            && std::less_equal<const CVXLString*>()(&name, shared + kMaxCode)) {
            code = static_cast<std::int32_t>(&name - shared);
            return true;
        }
        const std::uint32_t length = name.length();
        if (length == 0 || length > 3)
            return false;
        const char* text = name.c_str();
        std::uint32_t n = static_cast<std::uint8_t>(text[0] - '0');
        // "07" is a name of its own, not field 7.
        if (n > 9 || (n == 0 && length > 1))
            return false;
        for (std::uint32_t i = 1; i < length; ++i) {
            const auto digit = static_cast<std::uint8_t>(text[i] - '0');
            if (digit > 9)
                return false;
            n = n * 10 + digit;
        }
        if (n > static_cast<std::uint32_t>(kMaxCode))
            return false;
        code = static_cast<std::int32_t>(n);
        return true;
    }
    // The decimal text of a number; those below 256 share one text each.
    static CVXLString decimal(std::uint64_t magnitude, bool negative = false);
    // The process's shared text of a number below 256, or null. Every
    // field name read and small number added asks, so it reads in place.
    static const CVXLString* sharedDecimal(std::uint64_t magnitude, bool negative = false)
    {
        if (magnitude >= kSharedNumbers || (negative && magnitude != 0))
            return nullptr;
        const CVXLString* numbers = sharedNumbers_.load(std::memory_order_acquire);
        return (numbers ? numbers : makeSharedNumbers()) + magnitude;
    }

private:
    static constexpr std::uint64_t kSharedNumbers = 256;
    // The shared texts of the numbers below 256 once made, in order.
    static std::atomic<const CVXLString*> sharedNumbers_;
    // Makes them on first use.
    [[gnu::noinline]] static const CVXLString* makeSharedNumbers();
    // A number past the shared ones, pooled as its text.
    bool addDigits(std::int32_t code, std::uint64_t magnitude, bool negative);

    // How an entry holds its value.
    enum class Held : std::uint8_t { kEmpty, kString, kShared, kPooled, kViewed };

    struct Parameters {
        CVXLString values[2];
    };

    // Plain data: the strings an entry has lie in texts_ and parameters_.
    struct Entry {
        union {
            struct {
                std::uint32_t at;
                std::uint32_t length;
            } pooled;
            const CVXLString* shared;
        };
        std::int32_t next;
        // Index in parameters_, or -1.
        std::int32_t parameters;
        // A parameter set as a lasting text, or null for one in parameters_.
        const CVXLString* lasting[2];
        // Parameters set, in order: 0 none, else 1 + first, 1 + second.
        std::uint8_t set[2];
        // kString: texts_ holds the value at the entry's index; kViewed:
        // it holds a string that views the pooled text.
        mutable Held held;
    };

    // Index of value n of a code, or -1.
    std::int32_t indexOf(std::int32_t code, int n) const
    {
        if (code < 0 || code > kMaxCode || n < 0)
            return -1;
        std::int32_t at = first_[code];
        // The last value, which every parameter of a value being added asks for.
        if (at >= 0 && static_cast<std::uint32_t>(n) + 1 == values_[code])
            return last_[code];
        while (at >= 0 && n--)
            at = entries_[at].next;
        return at;
    }
    const CVXLString* parameterOf(const Entry& entry, Parameter which) const
    {
        return entry.lasting[which] ? entry.lasting[which] : &parameters_[entry.parameters].values[which];
    }
    // Records that a parameter of an entry is set.
    static void markSet(Entry& entry, Parameter which);
    static bool isCode(std::int32_t code) { return static_cast<std::uint32_t>(code) <= kMaxCode; }
    bool inInlinePool(const char* bytes) const
    {
        const auto* at = reinterpret_cast<const std::uint8_t*>(bytes);
        return std::less_equal<const std::uint8_t*>()(inlinePool_, at)
            && std::less<const std::uint8_t*>()(at, inlinePool_ + kInlinePool);
    }
    // A new entry for a code, in room the table has, holding no value yet.
    Entry& newEntry(std::int32_t code)
    {
        const auto index = static_cast<std::int32_t>(count_);
        Entry& entry = entries_[count_++];
        // The rest is read only once set: a value by what held says, a
        // parameter's text once set marks it.
        entry.next = -1;
        entry.parameters = -1;
        entry.set[0] = entry.set[1] = 0;
        entry.held = Held::kEmpty;
        if (first_[code] < 0) {
            first_[code] = index;
            values_[code] = 0;
            order_[codeCount_++] = static_cast<std::uint8_t>(code);
        } else {
            entries_[last_[code]].next = index;
        }
        last_[code] = index;
        ++values_[code];
        return entry;
    }
    // The same after making room; null for a code outside 0..kMaxCode or
    // when the heap refuses.
    Entry* added(std::int32_t code);
    bool addTextSlowly(std::int32_t code, const char* bytes, std::uint32_t length);
    bool reserve(std::uint32_t count);
    // Room for a string at every entry (built only where one is held).
    bool haveTexts() const;
    bool textsInline() const { return texts_ == reinterpret_cast<CVXLString*>(inlineTexts_); }
    // Whether entry i holds a string in its slot.
    bool holdsString(std::uint32_t i) const
    {
        return entries_[i].held == Held::kString || entries_[i].held == Held::kViewed;
    }
    static std::string_view textOf(const CVXLString& text) { return {text.c_str(), text.length()}; }
    const std::uint8_t* poolBase() const { return pool_.length() ? pool_.data() : inlinePool_; }
    // Views every pooled text read so far again, at the pool's current place.
    void viewAgain() const;
    // Frees the strings and blocks; the table is left for the destructor or
    // for release, which empties it for reuse.
    void freeHeld();
    void release();

    // Most PDUs' fields and texts fit in the table itself.
    static constexpr std::uint32_t kInlineEntries = 16;
    static constexpr std::uint32_t kInlinePool = 256;

    // The pooled texts, each with its NUL laid out as a view, one after
    // another: in inlinePool_ until they outgrow it, then all of them in
    // pool_.
    alignas(CVXLByteBuffer::kViewAlign) std::uint8_t inlinePool_[kInlinePool];
    std::uint32_t inlinePoolUsed_ = 0;
    CVXLByteBuffer pool_;
    Entry inlineEntries_[kInlineEntries];
    Entry* entries_ = nullptr;
    std::uint32_t count_ = 0;
    std::uint32_t capacity_ = 0;
    // capacity_ slots once a string is held; slot i is built while entry i
    // holds kString or kViewed. The slots of the inline entries lie in
    // inlineTexts_.
    mutable CVXLString* texts_ = nullptr;
    alignas(CVXLString) mutable unsigned char inlineTexts_[kInlineEntries * sizeof(CVXLString)];
    Parameters* parameters_ = nullptr;
    std::uint32_t parameterCount_ = 0;
    std::uint32_t parameterCapacity_ = 0;
    // By code: the first and last value's entry (-1 for none) and the count;
    // last_ and values_ count only for codes that have a first value.
    std::int32_t first_[kMaxCode + 1];
    std::int32_t last_[kMaxCode + 1];
    std::uint32_t values_[kMaxCode + 1];
    std::uint8_t order_[kMaxCode + 1];
    std::uint32_t codeCount_ = 0;
};
