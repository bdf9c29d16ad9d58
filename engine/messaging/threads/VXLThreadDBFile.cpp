// The database's bytes: written for a save, read at a load.
#include "engine/messaging/threads/VXLThreadDB.h"

#include "engine/core/base/VXLByteStream.h"
#include "engine/core/base/VXLLog.h"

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

// The messages a thread's new count may hold: those reading would take from it.
std::uint32_t countNotSeen(const CVXLThreadEntry* thread)
{
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < thread->messages.count(); ++i) {
        const CVXLThreadMessageEntry* message = thread->messageAt(static_cast<int>(i));
        if (!message->read && !message->seen && message->primaryThread == thread)
            ++count;
    }
    return count;
}

// The bytes count message records' ids take as views (CVXLString::viewText),
// their counted lengths taken whole; 0 when the records run past the end.
std::uint64_t idViewBytes(const std::uint8_t* at, const std::uint8_t* end, std::uint32_t count)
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
    std::uint64_t total = 0;
    std::uint32_t n;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!word(n) || !skip(n))
            return 0;
        const std::uint32_t size = CVXLString::textViewSize(n);
        if (!size)
            return 0;
        total += size;
        std::uint32_t threads;
        if (!skip(2 + 4) || !word(n) || !skip(n) || !word(threads))
            return 0;
        for (std::uint32_t t = 0; t < threads; ++t) {
            if (!word(n) || !skip(n))
                return 0;
        }
        if (!skip(2))
            return 0;
    }
    return total;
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
    std::uint8_t* idsAt = nullptr;
    // Nothing read is kept unless the whole file is; a refused heap is told
    // apart from damage, which the caller would replace with the other file.
    bool noMemory = false;
    auto discard = [&]() {
        messages.removeAll(true);
        vxlFree(loaded);
        byAddress.removeAll(false);
        deleteThreadList(hidden);
        deleteThreadList(shown);
        return noMemory ? Parsed::NoMemory : Parsed::Damaged;
    };
    if (!readThreads(in, hidden, byAddress, true, noMemory)
        || !readThreads(in, shown, byAddress, false, noMemory))
        return discard();
    const std::uint32_t count = in.readUInt32();
    if (in.isBad() || count > in.remaining() / kMinMessageRecord
        || count > CVXLByteBuffer::kMaxLength / sizeof(LoadedMessage))
        return discard();
    // The entries and the index's table share one block, behind the entries
    // a zero word: one block, made and given back once, in place of two.
    // The ids follow the table, laid out as views.
    const std::uint32_t entryBytes = count * static_cast<std::uint32_t>(sizeof(LoadedMessage));
    const std::uint32_t tableBytes = CVXLThreadMessageIndex::tableBytes(count);
    const std::uint64_t idBytes
        = idViewBytes(bytes.data() + in.position(), bytes.data() + bytes.length(), count);
    if (count > 0
        && (tableBytes == 0 || idBytes == 0
            || std::uint64_t {entryBytes} + sizeof(std::uintptr_t) + tableBytes + idBytes
                > CVXLByteBuffer::kMaxLength))
        return discard();
    noMemory = true;
    if (count == 0 && !messages.reserve(count))
        return discard();
    if (count > 0) {
        auto* block = static_cast<std::uint8_t*>(vxlAllocUnfilled(
            entryBytes + static_cast<std::uint32_t>(sizeof(std::uintptr_t) + tableBytes + idBytes)));
        if (!block)
            return discard();
        loaded = reinterpret_cast<LoadedMessage*>(block);
        std::uint8_t* table = block + entryBytes + sizeof(std::uintptr_t);
        vxlMemSet(table - sizeof(std::uintptr_t), 0, sizeof(std::uintptr_t) + tableBytes);
        if (!messages.reserveIn(count, table))
            return discard();
        idsAt = table + tableBytes;
    }
    noMemory = false;
    // Read over and over, each into one block.
    CVXLString primary;
    CVXLString address;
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
        const bool primaryRead = readInto(in, primary, noMemory);
        const std::uint32_t threads = in.readUInt32();
        // Most messages name one or two threads, which their list holds in
        // place; a longer list is made to measure.
        if (!primaryRead || in.isBad() || threads > in.remaining() / kMinString
            || !message->threads.reserve(threads)) {
            delete message;
            noMemory = noMemory || (!in.isBad() && threads <= in.remaining() / kMinString);
            return discard();
        }
        // Only a thread that lists the message may be its primary one, or the
        // pointer would outlive the thread: it is one of those just found.
        CVXLThreadEntry* primaryThread = nullptr;
        for (std::uint32_t t = 0; t < threads; ++t) {
            if (!readInto(in, address, noMemory)) {
                delete message;
                return discard();
            }
            auto* thread = static_cast<CVXLThreadEntry*>(byAddress.find(address));
            if (thread && !thread->holds(message)) {
                // Listed in the thread first: the message names no thread
                // that does not list it.
                if (!thread->messages.reserveMore(1)) {
                    delete message;
                    noMemory = true;
                    return discard();
                }
                thread->messages.insertAt(message, static_cast<int>(thread->messages.count()));
                message->threads.append(thread);
            }
            if (thread && !primaryThread && primary.length() && address == primary)
                primaryThread = thread;
            // The empty key is written as no primary. A received message links
            // its sender's thread first, and a primary thread is shown: listed
            // first in the empty key's shown thread, it took that one.
            if (t == 0 && thread && !address.length() && !primary.length() && !thread->hidden
                && !message->queued && !message->sent)
                primaryThread = thread;
        }
        message->primaryThread = primaryThread;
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
        const bool listed = !in.isBad() && message->threads.count() > 0;
        if (!listed || !messages.append(message, hash)) {
            delete message;
            noMemory = listed && !in.isBad();
            if (listed || in.isBad())
                return discard();
            ++unthreaded;
        }
    }
    if (in.remaining() != 0)
        return discard();
    // A count above the unread, unseen messages the file itself gives the
    // thread is damage; a lower one is a count the user cleared.
    std::uint32_t lowered = 0;
    for (CVXLPtrArray* list : {&hidden, &shown}) {
        for (std::uint32_t i = 0; i < list->count(); ++i) {
            auto* thread = static_cast<CVXLThreadEntry*>(list->at(static_cast<int>(i)));
            if (!thread->sortMessages()) {
                noMemory = true;
                return discard();
            }
            const std::uint32_t unread = countNotSeen(thread);
            if (thread->newCount > unread) {
                thread->newCount = unread;
                ++lowered;
            }
        }
    }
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
