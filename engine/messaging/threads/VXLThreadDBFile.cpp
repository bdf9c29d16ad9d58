// The database's bytes: written for a save, read at a load.
#include "engine/messaging/threads/VXLThreadDB.h"

#include "engine/core/base/VXLByteStream.h"
#include "engine/core/base/VXLLog.h"

#include <algorithm>
#include <cstring>
#include <new>

struct CVXLThreadDB::LoadedMessage {
    std::uintptr_t notAGuard = 0;
    CVXLThreadMessageEntry entry;
};

namespace {

// The smallest encodings, to check counts against the bytes left before
// anything is allocated: a string is at least its length word.
constexpr std::uint32_t kMinThreadRecord = 4 + 4 + 1 + 4;
constexpr std::uint32_t kMinMessageRecord = 4 + 1 + 1 + 4 + 4 + 4 + 1 + 1;
constexpr std::uint32_t kMinString = 4;

void writeThread(CVXLByteStream& out, const CVXLThreadEntry* thread)
{
    out.writeString(thread->address);
    out.writeString(thread->displayAddress);
    out.writeBool(thread->hidden);
    out.writeUInt32(thread->newCount);
}

} // namespace

void CVXLThreadDB::serialise(CVXLByteBuffer& out) const
{
    CVXLByteStream stream;
    stream.writeUInt32(kVersion);
    stream.writeUInt32(hidden_.count());
    for (std::uint32_t i = 0; i < hidden_.count(); ++i)
        writeThread(stream, hiddenAt(static_cast<int>(i)));
    stream.writeUInt32(shown_.count());
    for (std::uint32_t i = 0; i < shown_.count(); ++i)
        writeThread(stream, shownAt(static_cast<int>(i)));
    stream.writeUInt32(messages_.count());
    for (std::uint32_t i = 0; i < messages_.count(); ++i) {
        const CVXLThreadMessageEntry* message = messages_.at(static_cast<int>(i));
        stream.writeString(message->messageId);
        stream.writeBool(message->queued);
        stream.writeBool(message->sent);
        stream.writeUInt32(message->sentTime);
        stream.writeString(message->primaryThread ? message->primaryThread->address : CVXLString());
        stream.writeUInt32(message->threads.count());
        for (std::uint32_t t = 0; t < message->threads.count(); ++t)
            stream.writeString(message->threadAt(static_cast<int>(t))->address);
        stream.writeBool(message->read);
        stream.writeBool(message->seen);
    }
    out = stream;
}

std::uint32_t CVXLThreadDB::versionOf(const CVXLByteBuffer& bytes)
{
    CVXLByteStream stream(bytes);
    const std::uint32_t version = stream.readUInt32();
    return stream.isBad() ? 0 : version;
}

namespace {

// What a load's blocks must hold for count message records, from a first
// walk over them: their ids laid out as views (CVXLString::viewText), their
// counted lengths taken whole, and the thread keys they list. False when the
// records run past the end.
struct RecordSizes {
    std::uint64_t idBytes = 0;
    std::uint64_t keys = 0;
};

bool measureRecords(const std::uint8_t* at, const std::uint8_t* end, std::uint32_t count, RecordSizes& sizes)
{
    auto word = [&at, end](std::uint32_t& value) {
        if (end - at < 4)
            return false;
        value = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8
            | static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
        at += 4;
        return true;
    };
    auto skip = [&at, end](std::uint32_t n) {
        if (static_cast<std::uint64_t>(end - at) < n)
            return false;
        at += n;
        return true;
    };
    std::uint32_t n;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!word(n) || !skip(n))
            return false;
        const std::uint32_t size = CVXLString::textViewSize(n);
        if (!size)
            return false;
        sizes.idBytes += size;
        std::uint32_t threads;
        if (!skip(2 + 4) || !word(n) || !skip(n) || !word(threads))
            return false;
        sizes.keys += threads;
        for (std::uint32_t t = 0; t < threads; ++t) {
            if (!word(n) || !skip(n))
                return false;
        }
        if (!skip(2))
            return false;
    }
    return true;
}

std::uint64_t roundUp8(std::uint64_t n)
{
    return (n + 7) & ~std::uint64_t {7};
}

// The threads as a load looks them up, numbered hidden first, then shown:
// their keys one after another in one block, found through a table of hash
// and number, where the thread map would read a key string of its own for
// each. Laid out in scratch the load gives back at its end.
class LoadThreads {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    LoadThreads(const CVXLPtrArray& hidden, const CVXLPtrArray& shown)
        : hidden_(hidden)
        , shown_(shown)
        , count_(hidden.count() + shown.count())
    {
        while (slotCount_ < 2 * static_cast<std::uint64_t>(count_))
            slotCount_ *= 2;
        for (std::uint32_t i = 0; i < count_; ++i)
            keyBytes_ += at(i)->address.length();
    }

    std::uint32_t count() const { return count_; }
    CVXLThreadEntry* at(std::uint32_t number) const
    {
        const auto index = static_cast<int>(number < hidden_.count() ? number : number - hidden_.count());
        return static_cast<CVXLThreadEntry*>((number < hidden_.count() ? hidden_ : shown_).at(index));
    }
    bool hidden(std::uint32_t number) const { return number < hidden_.count(); }

    std::uint64_t bytes() const { return slotCount_ * sizeof(Slot) + count_ * sizeof(Key) + keyBytes_; }
    // Lays the table and the keys out in bytes() bytes at place, 8-aligned.
    void layOut(std::uint8_t* place)
    {
        slots_ = reinterpret_cast<Slot*>(place);
        keys_ = reinterpret_cast<Key*>(slots_ + slotCount_);
        text_ = reinterpret_cast<std::uint8_t*>(keys_ + count_);
        vxlMemSet(slots_, 0, slotCount_ * sizeof(Slot));
        std::uint32_t offset = 0;
        const auto mask = static_cast<std::uint32_t>(slotCount_ - 1);
        for (std::uint32_t i = 0; i < count_; ++i) {
            const CVXLString& key = at(i)->address;
            vxlMemCopy(text_ + offset, key.c_str(), key.length());
            keys_[i] = {offset, key.length()};
            offset += key.length();
            const std::uint32_t hash = CVXLThreadMessageIndex::hashOf(text_ + keys_[i].offset, key.length());
            std::uint32_t slot = hash & mask;
            while (slots_[slot].number)
                slot = (slot + 1) & mask;
            slots_[slot] = {hash, i + 1};
        }
    }

    // The number of the thread whose key is these bytes, or kNone.
    std::uint32_t find(const std::uint8_t* key, std::uint32_t length) const
    {
        const std::uint32_t hash = CVXLThreadMessageIndex::hashOf(key, length);
        const auto mask = static_cast<std::uint32_t>(slotCount_ - 1);
        for (std::uint32_t slot = hash & mask; slots_[slot].number; slot = (slot + 1) & mask) {
            const Key& stored = keys_[slots_[slot].number - 1];
            if (slots_[slot].hash == hash && stored.length == length
                && (length == 0 || std::memcmp(text_ + stored.offset, key, length) == 0))
                return slots_[slot].number - 1;
        }
        return kNone;
    }

private:
    struct Slot {
        std::uint32_t hash;
        std::uint32_t number; // + 1; 0 when free
    };
    struct Key {
        std::uint32_t offset;
        std::uint32_t length;
    };
    static_assert(sizeof(Slot) == 8 && sizeof(Key) == 8);

    const CVXLPtrArray& hidden_;
    const CVXLPtrArray& shown_;
    std::uint32_t count_;
    std::uint64_t slotCount_ = 16;
    std::uint64_t keyBytes_ = 0;
    Slot* slots_ = nullptr;
    Key* keys_ = nullptr;
    std::uint8_t* text_ = nullptr;
};

// A thread key a message record lists, and the message's place in the
// thread's order, in file order: received before queued, then by sent time,
// equal ones in file order. The file's count of records leaves the record's
// number 31 bits; the top one tells a queued message.
struct Link {
    std::uint32_t thread;
    std::uint32_t sentTime;
    std::uint32_t number;
};

Link linkOf(std::uint32_t thread, const CVXLThreadMessageEntry* message, std::uint32_t number)
{
    return {thread, message->sentTime, number | (message->queued ? 0x80000000u : 0)};
}

// The link's place as one number, its record's number in the low 31 bits.
std::uint64_t orderKey(const Link& link)
{
    return (std::uint64_t {link.number >> 31} << 63) | (std::uint64_t {link.sentTime} << 31)
        | (link.number & 0x7FFFFFFFu);
}

// A counted string into text: false when the bytes are damaged or, noMemory
// set, when the heap refuses the text.
bool readInto(CVXLByteStream& in, CVXLString& text, bool& noMemory)
{
    std::uint32_t length;
    const std::uint8_t* bytes = in.readText(length);
    if (in.isBad())
        return false;
    noMemory = !text.assign(bytes, length);
    return !noMemory;
}

// Refuses a key already read, hidden or shown; noMemory tells a refused heap
// from damage.
bool readThreads(
    CVXLByteStream& in, CVXLPtrArray& list, CVXLStringMap& byAddress, bool hidden, bool& noMemory)
{
    const std::uint32_t count = in.readUInt32();
    if (in.isBad() || count > in.remaining() / kMinThreadRecord)
        return false;
    noMemory = !list.reserveMore(count) || !byAddress.reserve(byAddress.count() + count);
    for (std::uint32_t i = 0; i < count && !noMemory; ++i) {
        auto* thread = new CVXLThreadEntry();
        noMemory = !thread;
        if (noMemory)
            break;
        list.insertAt(thread, static_cast<int>(list.count()));
        if (!readInto(in, thread->address, noMemory) || !readInto(in, thread->displayAddress, noMemory))
            return false;
        in.readBool();
        thread->hidden = hidden;
        thread->newCount = in.readUInt32();
        if (in.isBad() || byAddress.contains(thread->address))
            return false;
        noMemory = !byAddress.append(thread->address, thread);
    }
    return !noMemory;
}

} // namespace

bool CVXLThreadDB::parse(const CVXLByteBuffer& bytes)
{
    return readDatabase(bytes) == Parsed::Whole;
}

CVXLThreadDB::Parsed CVXLThreadDB::readDatabase(const CVXLByteBuffer& bytes)
{
    CVXLByteStream in(bytes);
    if (in.readUInt32() != kVersion || in.isBad())
        return Parsed::Damaged;
    CVXLPtrArray hidden;
    CVXLPtrArray shown;
    CVXLStringMap byAddress;
    CVXLThreadMessageIndex messages;
    LoadedMessage* loaded = nullptr;
    std::uint8_t* scratch = nullptr;
    // Nothing read is kept unless the whole file is; a refused heap is told
    // apart from damage, which the caller would replace with the other file.
    bool noMemory = false;
    auto discard = [&]() {
        messages.removeAll(true);
        byAddress.removeAll(false);
        deleteThreadList(hidden);
        deleteThreadList(shown);
        vxlFree(loaded);
        vxlFree(scratch);
        return noMemory ? Parsed::NoMemory : Parsed::Damaged;
    };
    if (!readThreads(in, hidden, byAddress, true, noMemory)
        || !readThreads(in, shown, byAddress, false, noMemory))
        return discard();
    const std::uint32_t count = in.readUInt32();
    if (in.isBad() || count > in.remaining() / kMinMessageRecord
        || count > CVXLByteBuffer::kMaxLength / sizeof(LoadedMessage))
        return discard();
    if (count == 0) {
        noMemory = !messages.reserve(count);
        if (noMemory)
            return discard();
    }
    LoadThreads threads(hidden, shown);
    // One block holds what the load keeps: the entries, behind them a zero
    // word and the index's table, the ids laid out as views, and each
    // thread's messages behind a zero word of their own. The scratch holds
    // what only the load reads: the keys listed, each thread's counts and
    // the threads' keys.
    RecordSizes sizes;
    if (count > 0
        && !measureRecords(bytes.data() + in.position(), bytes.data() + bytes.length(), count, sizes))
        return discard();
    const std::uint64_t entryBytes = std::uint64_t {count} * sizeof(LoadedMessage);
    const std::uint32_t tableBytes = CVXLThreadMessageIndex::tableBytes(count);
    const std::uint64_t listsAt = roundUp8(entryBytes + sizeof(std::uintptr_t) + tableBytes + sizes.idBytes);
    const std::uint64_t blockBytes = listsAt + (std::uint64_t {threads.count()} + sizes.keys) * sizeof(void*);
    const std::uint64_t countsAt = sizes.keys * sizeof(Link);
    const std::uint64_t keysAt
        = roundUp8(countsAt + 2 * std::uint64_t {threads.count()} * sizeof(std::uint32_t));
    const std::uint64_t scratchBytes = keysAt + threads.bytes();
    if (count > 0
        && (tableBytes == 0 || blockBytes > CVXLByteBuffer::kMaxLength
            || scratchBytes > CVXLByteBuffer::kMaxLength))
        return discard();
    Link* links = nullptr;
    std::uint32_t* listed = nullptr;
    std::uint32_t* notSeen = nullptr;
    std::uint8_t* idsAt = nullptr;
    if (count > 0) {
        noMemory = true;
        auto* block = static_cast<std::uint8_t*>(vxlAllocUnfilled(static_cast<std::uint32_t>(blockBytes)));
        loaded = reinterpret_cast<LoadedMessage*>(block);
        scratch = static_cast<std::uint8_t*>(vxlAllocUnfilled(static_cast<std::uint32_t>(scratchBytes)));
        if (!block || !scratch)
            return discard();
        std::uint8_t* table = block + entryBytes + sizeof(std::uintptr_t);
        vxlMemSet(table - sizeof(std::uintptr_t), 0, sizeof(std::uintptr_t) + tableBytes);
        if (!messages.reserveIn(count, table))
            return discard();
        noMemory = false;
        idsAt = table + tableBytes;
        links = reinterpret_cast<Link*>(scratch);
        listed = reinterpret_cast<std::uint32_t*>(scratch + countsAt);
        notSeen = listed + threads.count();
        vxlMemSet(listed, 0, 2 * std::uint64_t {threads.count()} * sizeof(std::uint32_t));
        threads.layOut(scratch + keysAt);
    }
    std::uint32_t linkCount = 0;
    std::uint32_t unthreaded = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        CVXLThreadMessageEntry* message = &(new (&loaded[i]) LoadedMessage)->entry;
        std::uint32_t length;
        const std::uint8_t* text = in.readText(length);
        if (in.isBad()) {
            delete message;
            return discard();
        }
        CVXLString::layText(idsAt, text, length);
        message->messageId.viewText(idsAt);
        idsAt += CVXLString::textViewSize(length);
        // The id is looked for once the record is read: by then its slots are
        // in the cache.
        const std::uint32_t hash = CVXLThreadMessageIndex::hashOf(message->messageId);
        messages.prefetch(hash);
        message->queued = in.readBool();
        message->sent = in.readBool();
        message->sentTime = in.readUInt32();
        std::uint32_t primaryLength;
        const std::uint8_t* primary = in.readText(primaryLength);
        const std::uint32_t keys = in.readUInt32();
        // Most messages name one or two threads, which their list holds in
        // place; a longer list is made to measure.
        if (in.isBad() || keys > in.remaining() / kMinString || !message->threads.reserve(keys)) {
            delete message;
            noMemory = !in.isBad() && keys <= in.remaining() / kMinString;
            return discard();
        }
        // Only a thread that lists the message may be its primary one, or the
        // pointer would outlive the thread: it is one of those just found.
        std::uint32_t primaryThread = LoadThreads::kNone;
        for (std::uint32_t k = 0; k < keys; ++k) {
            std::uint32_t keyLength;
            const std::uint8_t* key = in.readText(keyLength);
            if (in.isBad()) {
                delete message;
                return discard();
            }
            const std::uint32_t number = threads.find(key, keyLength);
            if (number == LoadThreads::kNone)
                continue;
            CVXLThreadEntry* thread = threads.at(number);
            if (!message->threads.contains(thread)) {
                message->threads.append(thread);
                links[linkCount++] = linkOf(number, message, i);
                ++listed[number];
            }
            if (primaryThread == LoadThreads::kNone && primaryLength && keyLength == primaryLength
                && std::memcmp(key, primary, keyLength) == 0)
                primaryThread = number;
            // The empty key is written as no primary. A received message links
            // its sender's thread first, and a primary thread is shown: listed
            // first in the empty key's shown thread, it took that one.
            if (k == 0 && !keyLength && !primaryLength && !threads.hidden(number) && !message->queued
                && !message->sent)
                primaryThread = number;
        }
        message->primaryThread = primaryThread == LoadThreads::kNone ? nullptr : threads.at(primaryThread);
        message->read = message->queued || message->sent;
        message->seen = message->read;
        if (in.readBool())
            message->read = message->seen = true;
        if (in.readBool())
            message->seen = true;
        if (messages.find(message->messageId, hash)) {
            delete message;
            return discard();
        }
        // Listed nowhere, it would never show, and the reconcile would take it
        // as known: left out, the store adds it again from its summary.
        const bool listedAnywhere = !in.isBad() && message->threads.count() > 0;
        if (!listedAnywhere || !messages.append(message, hash)) {
            delete message;
            noMemory = listedAnywhere && !in.isBad();
            if (listedAnywhere || in.isBad())
                return discard();
            ++unthreaded;
            continue;
        }
        if (message->primaryThread && !message->seen)
            ++notSeen[primaryThread];
    }
    if (in.remaining() != 0)
        return discard();
    // Each thread's messages in their order, read from the links alone:
    // counted out into the thread's run, sorted there by their keys, which
    // then give way to the entries they number.
    auto* lists = count ? reinterpret_cast<std::uint64_t*>(reinterpret_cast<std::uint8_t*>(loaded) + listsAt)
                        : nullptr;
    std::uint32_t runAt = 0;
    for (std::uint32_t t = 0; lists && t < threads.count(); ++t) {
        lists[runAt] = 0;
        const std::uint32_t n = listed[t];
        listed[t] = runAt + 1;
        runAt += n + 1;
    }
    for (std::uint32_t l = 0; l < linkCount; ++l)
        lists[listed[links[l].thread]++] = orderKey(links[l]);
    // A count above the unread, unseen messages the file itself gives the
    // thread is damage; a lower one is a count the user cleared.
    std::uint32_t lowered = 0;
    std::uint32_t from = 1;
    for (std::uint32_t t = 0; t < threads.count(); ++t) {
        CVXLThreadEntry* thread = threads.at(t);
        // Without messages there are no lists: threads alone list nothing.
        const std::uint32_t end = lists ? listed[t] : from;
        if (end > from) {
            std::sort(lists + from, lists + end);
            for (std::uint32_t m = from; m < end; ++m) {
                CVXLObject* entry = &loaded[lists[m] & 0x7FFFFFFFu].entry;
                std::memcpy(&lists[m], &entry, sizeof entry);
            }
            thread->messages.adopt(reinterpret_cast<CVXLObject**>(lists + from), end - from);
        }
        from = end + 1;
        const std::uint32_t unread = lists ? notSeen[t] : 0;
        if (thread->newCount > unread) {
            thread->newCount = unread;
            ++lowered;
        }
    }
    vxlFree(scratch);
    clearAll();
    hidden_.swap(hidden);
    shown_.swap(shown);
    if (lowered)
        VXL_LOG_FAILURE("thread database: %u new counts above their unread messages, lowered", lowered);
    if (unthreaded)
        VXL_LOG_FAILURE("thread database: %u messages in no known thread left out", unthreaded);
    messages_.swap(messages);
    loadedMessages_ = loaded;
    byAddress_.swap(byAddress);
    return Parsed::Whole;
}
