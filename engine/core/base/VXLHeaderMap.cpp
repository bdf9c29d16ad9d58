#include "engine/core/base/VXLHeaderMap.h"

#include "engine/core/base/VXLStringMap.h"

#include <new>

namespace {

// The largest block the C library (64-bit glibc) keeps in its per-thread
// cache; a larger one is freed through its bins, coalesced with its
// neighbours, and costs a body about three times as much to free and make.
constexpr std::size_t kCachedBlock = 1032;

} // namespace

// One value of a name. The values of a name are chained from the first,
// which the name map holds and which keeps the chain's tail and count, and
// for a long chain every value by position.
class CVXLHeaderMap::Entry : public CVXLObject {
public:
    explicit Entry(const CVXLString& text)
        : text(text)
    {
    }
    explicit Entry(CVXLString::View view)
        : text(view)
    {
    }
    Entry() = default;
    ~Entry() override
    {
        delete parameters;
        // Only a long chain's first value has positions.
        if (byPosition)
            vxlFree(byPosition);
    }

    VXL_NEW_WITHOUT_ZERO_FILL(Entry)

    CVXLString text;
    CVXLHeaderMap* parameters = nullptr;
    Entry* next = nullptr;
    Entry* last = this;
    std::uint32_t count = 1;
    // Null while the chain is short, or when the heap refused the slots:
    // then the chain is walked.
    Entry** byPosition = nullptr;
    std::uint32_t positionSlots = 0;
};

class CVXLHeaderMap::Body : public CVXLObject {
public:
    // Every member is set by the constructor (the entry slots are written
    // before they are read), so a body skips the zero fill.
    VXL_NEW_WITHOUT_ZERO_FILL(Body)

    // The names go with the body's string map, or from their slots; the
    // kept texts once no value views them.
    ~Body() override
    {
        static_assert(sizeof(Body) + kVxlBlockHeader <= kCachedBlock);
        removeValues();
        delete map_;
        dropInlineNames();
        dropKeptTexts();
    }

    std::uint32_t nameCount() const { return map_ ? map_->count() : inlineNames_; }

    // Null when out of range.
    const CVXLString* nameAt(int index) const
    {
        if (map_)
            return map_->keyAt(index);
        return index >= 0 && static_cast<std::uint32_t>(index) < inlineNames_
            ? &inlineName(static_cast<std::uint32_t>(index))
            : nullptr;
    }

    Entry* firstAt(int index) const
    {
        if (map_)
            return static_cast<Entry*>(map_->valueAt(index));
        return index >= 0 && static_cast<std::uint32_t>(index) < inlineNames_ ? firsts_[index] : nullptr;
    }

    // The first name that matches, exactly unless asked.
    Entry* values(const CVXLString& name, bool ignoreCase = false) const
    {
        if (map_) {
            map_->setCaseInsensitive(ignoreCase);
            auto* first = static_cast<Entry*>(map_->find(name));
            map_->setCaseInsensitive(false);
            return first;
        }
        const int at = inlineIndexOf(name, ignoreCase);
        return at < 0 ? nullptr : firsts_[at];
    }

    Entry* entry(const CVXLString& name, int index, bool ignoreCase = false) const
    {
        Entry* at = index < 0 ? nullptr : values(name, ignoreCase);
        if (!at || static_cast<std::uint32_t>(index) >= at->count)
            return nullptr;
        if (at->byPosition)
            return at->byPosition[index];
        for (int i = 0; at && i < index; ++i)
            at = at->next;
        return at;
    }

    Entry* add(const CVXLString& name, const CVXLString& text, Name kept = Name::kCopied)
    {
        auto* entry = newEntry(text);
        return entry ? chain(name, entry, kept) : nullptr;
    }

    // A value that views length bytes of text kept in the body.
    Entry* addText(const CVXLString& name, const char* bytes, std::uint32_t length, Name kept = Name::kCopied)
    {
        const std::uint8_t* text = length ? keepText(bytes, length) : nullptr;
        if (length && !text)
            return nullptr;
        auto* entry = text ? newEntry(CVXLString::View {text}) : newEntry();
        if (!entry)
            return nullptr;
        return chain(name, entry, kept);
    }

    // Puts a new value last among those of the name.
    Entry* chain(const CVXLString& name, Entry* entry, Name kept)
    {
        Entry* first = values(name);
        if (!first) {
            if (!appendName(name, entry, kept)) {
                deleteEntry(entry);
                return nullptr;
            }
            return entry;
        }
        first->last->next = entry;
        first->last = entry;
        ++first->count;
        indexLast(first);
        return entry;
    }

    // Removes the name (its first exact match) and its values; false when
    // it is absent or the heap refuses.
    bool remove(const CVXLString& name)
    {
        Entry* first = values(name);
        if (!first)
            return false;
        if (map_) {
            // Taking a pair out of the string map takes a new block: when
            // the heap refuses it, the pair still leads to these values.
            if (!map_->remove(name))
                return false;
        } else {
            const auto at = static_cast<std::uint32_t>(inlineIndexOf(name, false));
            for (std::uint32_t i = at; i + 1 < inlineNames_; ++i) {
                inlineName(i) = inlineName(i + 1);
                firsts_[i] = firsts_[i + 1];
            }
            inlineName(--inlineNames_).~CVXLString();
        }
        removeChain(first);
        return true;
    }

    // Last name first; the names go all at once, not one search each.
    void removeAll()
    {
        removeValues();
        if (map_)
            map_->removeAll(false);
        dropInlineNames();
        // Every entry is gone, those kept in place too, and with them every
        // view of a kept text.
        inlineUsed_ = 0;
        dropKeptTexts();
    }

    // The values of every name, the names left as they are.
    void removeValues()
    {
        for (std::uint32_t i = nameCount(); i > 0; --i)
            removeChain(firstAt(static_cast<int>(i - 1)));
    }

    CVXLString empty;

private:
    // Most maps hold no more names or values than this: they live in the
    // body itself. A map of more names keeps them all in a string map. Five
    // values, not six, keep the body's block within the C library's
    // per-thread cache (see kCachedBlock below).
    static constexpr std::uint32_t kInlineNames = 6;
    static constexpr std::uint32_t kInlineEntries = 5;
    // A name with this many values reaches them by position.
    static constexpr std::uint32_t kIndexedFrom = 8;

    CVXLString& inlineName(std::uint32_t i)
    {
        return *std::launder(reinterpret_cast<CVXLString*>(nameSlots_ + i * sizeof(CVXLString)));
    }
    const CVXLString& inlineName(std::uint32_t i) const
    {
        return *std::launder(reinterpret_cast<const CVXLString*>(nameSlots_ + i * sizeof(CVXLString)));
    }

    void dropInlineNames()
    {
        for (std::uint32_t i = 0; i < inlineNames_; ++i)
            inlineName(i).~CVXLString();
        inlineNames_ = 0;
    }

    int inlineIndexOf(const CVXLString& name, bool ignoreCase) const
    {
        for (std::uint32_t i = 0; i < inlineNames_; ++i) {
            // Most lookups pass the very text the name was kept as.
            if (inlineName(i).c_str() == name.c_str())
                return static_cast<int>(i);
            if (ignoreCase ? inlineName(i).compare(name, false) == 0 : inlineName(i) == name)
                return static_cast<int>(i);
        }
        return -1;
    }

    // A borrowed name that moves to the string map, or to another body, is
    // copied there as any name is.
    bool appendName(const CVXLString& name, Entry* first, Name kept)
    {
        if (!map_ && inlineNames_ < kInlineNames) {
            void* slot = nameSlots_ + inlineNames_ * sizeof(CVXLString);
            if (kept == Name::kLasting)
                new (slot) CVXLString(CVXLString::borrowing(name));
            else
                new (slot) CVXLString(name);
            firsts_[inlineNames_++] = first;
            return true;
        }
        if (!map_) {
            auto* map = new CVXLStringMap(2 * kInlineNames);
            if (!map)
                return false;
            for (std::uint32_t i = 0; i < inlineNames_; ++i) {
                if (!map->append(inlineName(i), firsts_[i])) {
                    delete map;
                    return false;
                }
            }
            map_ = map;
            dropInlineNames();
        }
        return map_->append(name, first);
    }

    // Keeps the positions of a chain of kIndexedFrom values or more, the
    // newest value just chained.
    static void indexLast(Entry* first)
    {
        if (first->count < kIndexedFrom)
            return;
        if (first->count > first->positionSlots) {
            // After a refused index the chain has outgrown the doubling.
            std::uint64_t slots = first->positionSlots ? 2ull * first->positionSlots : 2ull * kIndexedFrom;
            while (slots < first->count)
                slots *= 2;
            auto** grown = slots <= 0xFFFFFFFFu / sizeof(Entry*)
                ? static_cast<Entry**>(vxlAllocUnfilled(slots * static_cast<std::uint32_t>(sizeof(Entry*))))
                : nullptr;
            if (grown && first->byPosition) {
                for (std::uint32_t i = 0; i + 1 < first->count; ++i)
                    grown[i] = first->byPosition[i];
            } else if (grown) {
                Entry* at = first;
                for (std::uint32_t i = 0; i + 1 < first->count; ++i, at = at->next)
                    grown[i] = at;
            }
            vxlFree(first->byPosition);
            first->byPosition = grown;
            first->positionSlots = grown ? static_cast<std::uint32_t>(slots) : 0;
            if (!grown)
                return;
        }
        first->byPosition[first->count - 1] = first->last;
    }

    // The first values live in the body itself; later ones on the heap. An
    // entry made without a text holds the empty one.
    template <typename... Text> Entry* newEntry(const Text&... text)
    {
        if (inlineUsed_ < kInlineEntries)
            return new (inlineEntries_ + inlineUsed_++ * sizeof(Entry)) Entry(text...);
        return new Entry(text...);
    }

    void removeChain(Entry* first)
    {
        while (first) {
            Entry* next = first->next;
            deleteEntry(first);
            first = next;
        }
    }

    void deleteEntry(Entry* entry)
    {
        const auto* at = reinterpret_cast<const unsigned char*>(entry);
        if (at >= inlineEntries_ && at < inlineEntries_ + sizeof inlineEntries_)
            entry->~Entry(); // its slot is reused only once the body is emptied
        else
            delete entry;
    }

    // Texts added as bytes, each with its NUL laid out as a view: in the
    // body's own room first, then in blocks chained from keptBlocks_ that
    // stay where they are until the body goes, so a view never moves.
    struct KeptBlock {
        KeptBlock* next;
        std::uint32_t used;
        std::uint32_t size;
        std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(this + 1); }
    };
    static constexpr std::uint32_t kKeptRoom = 128;
    static constexpr std::uint32_t kKeptBlock = 512;
    static_assert(sizeof(KeptBlock) % CVXLByteBuffer::kViewAlign == 0);

    // Where a view of the text and its NUL lies; null when the heap refuses.
    const std::uint8_t* keepText(const char* bytes, std::uint32_t length)
    {
        const std::uint32_t size = CVXLString::textViewSize(length);
        if (!size)
            return nullptr;
        std::uint8_t* at = nullptr;
        if (size <= kKeptRoom - keptUsed_) {
            at = keptRoom_ + keptUsed_;
            keptUsed_ += size;
        } else if (keptBlocks_ && size <= keptBlocks_->size - keptBlocks_->used) {
            at = keptBlocks_->bytes() + keptBlocks_->used;
            keptBlocks_->used += size;
        } else {
            const std::uint32_t room = size > kKeptBlock ? size : kKeptBlock;
            if (room > 0xFFFFFFFFu - sizeof(KeptBlock))
                return nullptr;
            auto* block = static_cast<KeptBlock*>(
                vxlAllocUnfilled(room + static_cast<std::uint32_t>(sizeof(KeptBlock))));
            if (!block)
                return nullptr;
            block->next = keptBlocks_;
            block->used = size;
            block->size = room;
            keptBlocks_ = block;
            at = block->bytes();
        }
        CVXLString::layText(at, bytes, length);
        return at;
    }

    void dropKeptTexts()
    {
        while (keptBlocks_) {
            KeptBlock* next = keptBlocks_->next;
            vxlFree(keptBlocks_);
            keptBlocks_ = next;
        }
        keptUsed_ = 0;
    }

    // Slots for the first names, each built when its name is added (a body
    // of few names builds no string for the rest).
    alignas(CVXLString) unsigned char nameSlots_[kInlineNames * sizeof(CVXLString)];
    Entry* firsts_[kInlineNames] = {};
    std::uint32_t inlineNames_ = 0;
    // Null until the names outgrow the body.
    CVXLStringMap* map_ = nullptr;
    alignas(Entry) unsigned char inlineEntries_[kInlineEntries * sizeof(Entry)];
    std::uint32_t inlineUsed_ = 0;
    alignas(CVXLByteBuffer::kViewAlign) std::uint8_t keptRoom_[kKeptRoom];
    std::uint32_t keptUsed_ = 0;
    KeptBlock* keptBlocks_ = nullptr;
};

namespace {

// Only when the heap refused a body does a reader need an empty string of
// its own; made on first use so that no string lives otherwise.
const CVXLString& fallbackEmpty()
{
    static const CVXLString empty;
    return empty;
}

} // namespace

CVXLHeaderMap::CVXLHeaderMap(const CVXLHeaderMap& other)
    : CVXLObject()
    , body_(other.body_)
{
    if (body_)
        shareBodyOf(other);
}

// Without a counter, which the heap may refuse, each handle would take the
// body for its own, change it in place and delete it: the copy stays empty.
void CVXLHeaderMap::shareBodyOf(const CVXLHeaderMap& other)
{
    count_ = other.count_;
    if (!count_.sharesWith(other.count_))
        body_ = nullptr;
}

CVXLHeaderMap& CVXLHeaderMap::operator=(const CVXLHeaderMap& other)
{
    // A handle of the same body (itself included) must not delete it; a
    // handle that never shared its body, or left the sharers, has no counter
    // to tell it is itself.
    if (this == &other || (body_ == other.body_ && (!body_ || count_.sharesWith(other.count_))))
        return *this;
    releaseBody();
    body_ = other.body_;
    if (body_)
        shareBodyOf(other);
    else
        count_.detach();
    return *this;
}

void CVXLHeaderMap::releaseBody()
{
    if (count_.useCount() == 0)
        delete body_;
    body_ = nullptr;
}

bool CVXLHeaderMap::makePrivate()
{
    if (body_ && count_.useCount() == 0)
        return true;
    auto* copy = new Body;
    if (!copy)
        return false;
    if (body_) {
        for (std::uint32_t i = 0, n = body_->nameCount(); i < n; ++i) {
            const CVXLString& name = *body_->nameAt(static_cast<int>(i));
            const Entry* first = body_->firstAt(static_cast<int>(i));
            for (const Entry* from = first; from; from = from->next) {
                // A viewed text is kept again by the copy.
                Entry* to = from->text.buffer().isView()
                    ? copy->addText(name, from->text.c_str(), from->text.length())
                    : copy->add(name, from->text);
                // Parameters are shared with the old body, not copied; a
                // handle the heap refused its share counter is left empty.
                if (to && from->parameters)
                    to->parameters = new CVXLHeaderMap(*from->parameters);
                const bool parametersLost = from->parameters
                    && (!to || !to->parameters
                        || (from->parameters->nameCount() > 0
                            && !to->parameters->sharesBodyWith(*from->parameters)));
                if (!to || parametersLost) {
                    delete copy;
                    return false;
                }
            }
        }
    }
    count_.detach();
    body_ = copy;
    return true;
}

std::uint32_t CVXLHeaderMap::nameCount() const
{
    return body_ ? body_->nameCount() : 0;
}

CVXLString CVXLHeaderMap::nameAt(int index) const
{
    const CVXLString* name = body_ ? body_->nameAt(index) : nullptr;
    return name ? *name : CVXLString();
}

CVXLHeaderMap::NameAndValue CVXLHeaderMap::entryAt(int index) const
{
    const CVXLString* name = body_ ? body_->nameAt(index) : nullptr;
    const Entry* first = name ? body_->firstAt(index) : nullptr;
    return first ? NameAndValue {name, &first->text} : NameAndValue {nullptr, nullptr};
}

std::uint32_t CVXLHeaderMap::valueCount(const CVXLString& name) const
{
    const Entry* first = body_ ? body_->values(name) : nullptr;
    return first ? first->count : 0;
}

bool CVXLHeaderMap::contains(const CVXLString& name, bool ignoreCase) const
{
    return body_ && body_->values(name, ignoreCase) != nullptr;
}

const CVXLString& CVXLHeaderMap::value(const CVXLString& name, int index, bool ignoreCase) const
{
    // The empty answer lives in the body; a map without one makes it.
    if (!body_)
        body_ = new Body;
    if (!body_)
        return fallbackEmpty();
    const Entry* entry = body_->entry(name, index, ignoreCase);
    return entry ? entry->text : body_->empty;
}

CVXLHeaderMap* CVXLHeaderMap::valueObject(const CVXLString& name, int index) const
{
    const Entry* entry = body_ ? body_->entry(name, index) : nullptr;
    return entry ? entry->parameters : nullptr;
}

bool CVXLHeaderMap::add(const CVXLString& name, const CVXLString& text, Name kept)
{
    return makePrivate() && body_->add(name, text, kept) != nullptr;
}

bool CVXLHeaderMap::addText(const CVXLString& name, const char* bytes, std::uint32_t length, Name kept)
{
    return makePrivate() && body_->addText(name, bytes, length, kept) != nullptr;
}

bool CVXLHeaderMap::remove(const CVXLString& name)
{
    return makePrivate() && body_->remove(name);
}

bool CVXLHeaderMap::setValueObject(const CVXLString& name, int index, CVXLHeaderMap* object)
{
    if (!makePrivate())
        return false;
    Entry* entry = body_->entry(name, index);
    if (!entry)
        return false;
    // Attaching the object it already holds must not delete it.
    if (entry->parameters != object) {
        delete entry->parameters;
        entry->parameters = object;
    }
    return true;
}

void CVXLHeaderMap::clear()
{
    if (body_)
        body_->removeAll();
}
