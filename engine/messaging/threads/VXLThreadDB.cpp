#include "engine/messaging/threads/VXLThreadDB.h"

#include "engine/core/base/VXLByteStream.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/files/VXLFileStoreManager.h"

#include <new>

CVXLThreadDB* CVXLThreadDB::instance_ = nullptr;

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

const char* otherFile(const CVXLString& name)
{
    return name == CVXLThreadDB::kSecondFile ? CVXLThreadDB::kFirstFile : CVXLThreadDB::kSecondFile;
}

bool isOutboundId(const CVXLString& id)
{
    return id.length() > 0 && id.c_str()[0] == 'o';
}

void writeThread(CVXLByteStream& out, const CVXLThreadEntry* thread)
{
    out.writeString(thread->address);
    out.writeString(thread->displayAddress);
    out.writeBool(thread->hidden);
    out.writeUInt32(thread->newCount);
}

void deleteThreadList(CVXLPtrArray& list)
{
    for (std::uint32_t i = 0; i < list.count(); ++i)
        delete static_cast<CVXLThreadEntry*>(list.at(static_cast<int>(i)));
    list.clear();
}

} // namespace

CVXLThreadDB::CVXLThreadDB()
{
    email_.compile(kEmailPattern);
    saveTimer_.setReplyWanted(false);
    instance_ = this;
}

CVXLThreadDB::~CVXLThreadDB()
{
    clearAll();
    if (instance_ == this)
        instance_ = nullptr;
}

CVXLThreadDB* CVXLThreadDB::instance()
{
    return instance_;
}

void CVXLThreadDB::clearAll()
{
    messages_.removeAll(true);
    vxlFree(loadedMessages_);
    loadedMessages_ = nullptr;
    byAddress_.removeAll(false);
    deleteThreadList(hidden_);
    deleteThreadList(shown_);
}

void CVXLThreadDB::onEvent(CVXLEvent* event)
{
    if (event->kind() == kEventReply) {
        switch (event->replyCode()) {
        case kReplyRead:
            return onRead(event);
        case kReplyDatabaseWritten:
            return onDatabaseWritten(event);
        case kReplyPointerWritten:
            return onPointerWritten(event);
        case kReplyDeleted:
            return onDeleted(event);
        default:
            return finishEvent(event);
        }
    }
    switch (event->requestCode()) {
    case kEventStart:
        return onStart(event);
    case kEventStop:
        return onStop(event);
    case kThreadRequestReconcile:
        return reconcile(static_cast<CThreadReconcileRequest*>(event));
    case kThreadRequestAdd:
        return add(static_cast<CThreadAddRequest*>(event));
    case kThreadRequestRemove:
        return remove(static_cast<CThreadRemoveRequest*>(event));
    case kThreadRequestDeleteThread:
        return deleteThreads(static_cast<CThreadDeleteRequest*>(event));
    case kThreadRequestMarkRead:
        return markReadRequest(static_cast<CThreadMarkReadRequest*>(event));
    case kThreadRequestClearNewCounts:
        return clearNewCounts(static_cast<CThreadClearNewCountsRequest*>(event));
    case kSaveTimer: {
        finishEvent(event);
        auto* save = new CVXLEvent(kSaveNow, kSaveNow);
        if (!save)
            return;
        save->setReplyWanted(false);
        return post(this, save);
    }
    case kSaveNow:
        if (saving_ || stopPending_ || !files_ || savesHeld_) {
            saveAgain_ = saving_ && !stopPending_;
            return finishEvent(event);
        }
        savePending_ = event;
        return startSave();
    default:
        return finishEvent(event);
    }
}

// Loading: the pointer, then the file it names, then the other one when the
// named file is missing, damaged or of another version. A file that is there
// but cannot be read may hold the newer database: saves and the final delete
// are held for the run, or they would write over it or delete it.
void CVXLThreadDB::onStart(CVXLEvent* event)
{
    startPending_ = event;
    if (!files_)
        return finishLoad();
    readFile(kPointerFile, LoadStep::Pointer);
}

void CVXLThreadDB::readFile(const char* fileName, LoadStep step)
{
    loadStep_ = step;
    readRequest_.fileName = fileName;
    readRequest_.readStart = 0;
    readRequest_.readLength = 0;
    post(files_, &readRequest_);
}

void CVXLThreadDB::onRead(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    const bool ok = result == kResultSucceeded;
    const CVXLByteBuffer bytes = readRequest_.buffer;
    const CVXLString fileName = readRequest_.fileName;
    readRequest_.buffer.clear();
    finishEvent(reply);
    if (!ok && result != kResultNotFound && !savesHeld_) {
        savesHeld_ = true;
        VXL_LOG_FAILURE("%s: %s not read (result %d); saves held", name(), fileName.c_str(), result);
    }
    if (loadStep_ == LoadStep::Pointer) {
        const bool second = ok && bytes.length() > 0 && bytes.data()[0] >= 2;
        namedFile_ = second ? kSecondFile : kFirstFile;
        return readFile(namedFile_.c_str(), LoadStep::Named);
    }
    const Parsed parsed = ok ? readDatabase(bytes) : Parsed::Damaged;
    if (parsed == Parsed::Whole) {
        currentFile_ = fileName;
        return finishLoad();
    }
    // The file is sound as far as it was read: neither replaced by the other
    // nor written over for the run.
    if (parsed == Parsed::NoMemory) {
        savesHeld_ = true;
        VXL_LOG_FAILURE("thread database %s not loaded: no memory; saves held", fileName.c_str());
        currentFile_ = fileName;
        return finishLoad();
    }
    if (ok) {
        const std::uint32_t version = versionOf(bytes);
        if (bytes.length() >= 4 && version != kVersion) {
            VXL_LOG_INFO("thread database %s has version %u: deleted", fileName.c_str(), version);
            deleteRequest_.fileName = fileName;
            post(files_, &deleteRequest_);
        } else {
            VXL_LOG_FAILURE(
                "thread database %s is damaged (%u bytes): not loaded", fileName.c_str(), bytes.length());
        }
    }
    if (loadStep_ == LoadStep::Named)
        return readFile(otherFile(namedFile_), LoadStep::Other);
    currentFile_ = namedFile_;
    finishLoad();
}

void CVXLThreadDB::finishLoad()
{
    loadStep_ = LoadStep::None;
    publishNewCount();
    CVXLEvent* start = startPending_;
    startPending_ = nullptr;
    finishEvent(start);
    if (stopPending_ && !saving_) {
        if (savesHeld_)
            return endStop();
        finalSaveDone_ = true;
        startSave();
    }
}

void CVXLThreadDB::onStop(CVXLEvent* event)
{
    cancelEvent(&saveTimer_);
    stopPending_ = event;
    if (!files_)
        return finishEvent(event);
    // A load or a save under way ends first; the final save follows it.
    if (loadStep_ != LoadStep::None || saving_)
        return;
    if (savesHeld_)
        return endStop();
    finalSaveDone_ = true;
    startSave();
}

void CVXLThreadDB::startSave()
{
    saving_ = true;
    writtenFile_ = otherFile(currentFile_);
    databaseWrite_.fileName = writtenFile_;
    databaseWrite_.openMode = kFileModeWrite;
    databaseWrite_.buffer.clear();
    serialise(databaseWrite_.buffer);
    post(files_, &databaseWrite_);
}

void CVXLThreadDB::onDatabaseWritten(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    databaseWrite_.buffer.clear();
    finishEvent(reply);
    if (result != kResultSucceeded) {
        VXL_LOG_FAILURE(
            "thread database %s not written (%d): the pointer stays", writtenFile_.c_str(), result);
        return saveEnded();
    }
    const std::uint8_t pointer = writtenFile_ == kSecondFile ? 2 : 1;
    pointerWrite_.fileName = kPointerFile;
    pointerWrite_.openMode = kFileModeWrite;
    pointerWrite_.buffer.clear();
    pointerWrite_.buffer.append(&pointer, 1);
    post(files_, &pointerWrite_);
}

void CVXLThreadDB::onPointerWritten(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    finishEvent(reply);
    if (result == kResultSucceeded) {
        currentFile_ = writtenFile_;
        ++savesWritten_;
    } else {
        VXL_LOG_FAILURE(
            "thread database pointer not written (%d): it still names %s", result, currentFile_.c_str());
    }
    saveEnded();
}

void CVXLThreadDB::saveEnded()
{
    saving_ = false;
    if (savePending_) {
        CVXLEvent* save = savePending_;
        savePending_ = nullptr;
        finishEvent(save);
    }
    if (stopPending_) {
        if (savesHeld_)
            return endStop();
        if (!finalSaveDone_) {
            finalSaveDone_ = true;
            return startSave();
        }
        deleteRequest_.fileName = otherFile(currentFile_);
        return post(files_, &deleteRequest_);
    }
    if (saveAgain_ && !savesHeld_) {
        saveAgain_ = false;
        startSave();
    }
}

void CVXLThreadDB::onDeleted(CVXLEvent* reply)
{
    finishEvent(reply);
    if (stopPending_ && finalSaveDone_ && !saving_ && loadStep_ == LoadStep::None)
        endStop();
}

void CVXLThreadDB::endStop()
{
    CVXLEvent* stop = stopPending_;
    stopPending_ = nullptr;
    finishEvent(stop);
}

void CVXLThreadDB::scheduleSave()
{
    const std::uint32_t now = tickTime();
    if (saveTimer_.isBusy()) {
        if (now - firstArmedAt_ >= kSaveBurstLimitMs)
            return;
        cancelEvent(&saveTimer_);
    } else {
        firstArmedAt_ = now;
    }
    postDelayed(&saveTimer_, kSaveDelayMs);
}

CVXLString CVXLThreadDB::normalise(const CVXLString& address)
{
    if (email_.exec(address.c_str())) {
        CVXLString match = email_.group(0, address);
        match.toLower();
        return match;
    }
    const std::uint32_t length = address.length();
    for (std::uint32_t i = 0; i < length; ++i) {
        const char c = address.c_str()[i];
        if ((c < '0' || c > '9') && c != '-')
            return address;
    }
    const CVXLString own = services_ ? services_->ownNumber() : CVXLString();
    if (length == 10 || own.length() != 10)
        return address;
    if (length == 7) {
        CVXLString result = own.substr(0, 3);
        result += address;
        return result;
    }
    if (length == 11 && address.c_str()[0] == '1')
        return address.substr(1, 10);
    return address;
}

CVXLThreadEntry* CVXLThreadDB::findThread(const CVXLString& address) const
{
    return static_cast<CVXLThreadEntry*>(byAddress_.find(address));
}

CVXLThreadMessageEntry* CVXLThreadDB::findMessage(const CVXLString& messageId) const
{
    return messages_.find(messageId);
}

bool CVXLThreadDB::isMessageNew(const CVXLString& messageId) const
{
    const CVXLThreadMessageEntry* message = findMessage(messageId);
    if (!message)
        return true;
    return !message->queued && message->primaryThread && message->primaryThread->newCount != 0;
}

std::uint32_t CVXLThreadDB::totalNewCount() const
{
    std::uint32_t total = 0;
    for (std::uint32_t i = 0; i < shown_.count(); ++i)
        total += shownAt(static_cast<int>(i))->newCount;
    return total;
}

void CVXLThreadDB::publishNewCount()
{
    if (services_)
        services_->setNewMessageCount(totalNewCount());
}

void CVXLThreadDB::reconcile(CThreadReconcileRequest* request)
{
    for (std::uint32_t i = 0; i < request->ids.count(); ++i) {
        const CVXLString* id = request->ids.keyAt(static_cast<int>(i));
        if (id && !findMessage(*id)) {
            request->unknownIds.reserveMore(1);
            request->unknownIds.insertAt(*id, static_cast<int>(request->unknownIds.count()));
        }
    }
    const bool outbound = request->outboundFamily == 1;
    CVXLPtrArray gone;
    bool readSince = false;
    for (std::uint32_t i = 0; i < messages_.count(); ++i) {
        CVXLThreadMessageEntry* message = messages_.at(static_cast<int>(i));
        if (isOutboundId(message->messageId) != outbound)
            continue;
        if (!request->ids.contains(message->messageId)) {
            gone.reserveMore(1);
            gone.insertAt(message, static_cast<int>(gone.count()));
        } else if (!message->read && !outbound && !request->newIds.contains(message->messageId)) {
            // Read before the last run ended, and this file saved before.
            markRead(message);
            readSince = true;
        }
    }
    for (std::uint32_t i = 0; i < gone.count(); ++i)
        deleteEverywhere(static_cast<CVXLThreadMessageEntry*>(gone.at(static_cast<int>(i))));
    gone.clear();
    if (readSince || saveTimer_.isBusy())
        scheduleSave();
    publishNewCount();
    finishEvent(request);
}

void CVXLThreadDB::add(CThreadAddRequest* request)
{
    scheduleSave();
    // A known id is forgotten whole first, so no thread keeps the old entry.
    if (CVXLThreadMessageEntry* old = findMessage(request->messageId))
        deleteEverywhere(old);
    auto* message = new CVXLThreadMessageEntry();
    if (message)
        message->messageId = request->messageId;
    if (!message || !messages_.append(message)) {
        delete message;
        VXL_LOG_FAILURE("thread database: no memory for message %s", request->messageId.c_str());
        request->setResult(kResultFailed);
        return finishEvent(request);
    }
    message->queued = request->queued != 0;
    message->sentTime = request->sentTime;
    message->sent = request->sent != 0;
    message->read = message->queued || message->sent || request->alreadyRead != 0;
    message->seen = message->read;
    if (!message->queued && !message->sent)
        linkPrimary(message, request->sender);
    const bool outgoing = message->queued || message->sent;
    for (std::uint32_t i = 0; i < request->recipients.count(); ++i) {
        const CVXLString recipient = request->recipients.at(static_cast<int>(i));
        if (outgoing)
            linkPrimary(message, recipient);
        else
            linkSecondary(message, recipient);
    }
    if (message->threads.count() == 0) {
        messages_.remove(message);
        delete message;
    }
    publishNewCount();
    finishEvent(request);
}

CVXLThreadEntry* CVXLThreadDB::linkPrimary(CVXLThreadMessageEntry* message, const CVXLString& address)
{
    const CVXLString key = normalise(address);
    CVXLThreadEntry* thread = findThread(key);
    if (thread) {
        (thread->hidden ? hidden_ : shown_).remove(thread);
        thread->hidden = false;
    } else {
        thread = newThread(key);
        if (!thread)
            return nullptr;
    }
    shown_.insertAt(thread, 0);
    if (!message->queued && !message->sent && !message->read && !thread->holds(message))
        ++thread->newCount;
    thread->displayAddress = key;
    link(message, thread, true);
    return thread;
}

CVXLThreadEntry* CVXLThreadDB::linkSecondary(CVXLThreadMessageEntry* message, const CVXLString& address)
{
    const CVXLString key = normalise(address);
    CVXLThreadEntry* thread = findThread(key);
    if (!thread) {
        thread = newThread(key);
        if (!thread)
            return nullptr;
        thread->hidden = true;
        hidden_.insertAt(thread, static_cast<int>(hidden_.count()));
    }
    thread->displayAddress = key;
    link(message, thread, false);
    return thread;
}

void CVXLThreadDB::link(CVXLThreadMessageEntry* message, CVXLThreadEntry* thread, bool primary)
{
    if (thread->holds(message))
        return;
    message->threads.append(thread);
    if (primary && !message->queued && !message->sent)
        message->primaryThread = thread;
    thread->insertSorted(message);
}

void CVXLThreadDB::markRead(CVXLThreadMessageEntry* message)
{
    // A seen message no longer counts: its count was cleared.
    if (!message->read && !message->seen && message->primaryThread && message->primaryThread->newCount > 0)
        --message->primaryThread->newCount;
    message->read = true;
    message->seen = true;
}

void CVXLThreadDB::unlink(CVXLThreadMessageEntry* message, CVXLThreadEntry* thread)
{
    markRead(message);
    thread->messages.remove(message);
    message->threads.remove(thread);
    if (message->primaryThread == thread)
        message->primaryThread = nullptr;
    if (thread->messages.count() == 0)
        dropThread(thread);
}

CVXLThreadEntry* CVXLThreadDB::newThread(const CVXLString& key)
{
    auto* thread = new CVXLThreadEntry();
    if (!thread)
        return nullptr;
    thread->address = key;
    if (!byAddress_.append(key, thread)) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void CVXLThreadDB::dropThread(CVXLThreadEntry* thread)
{
    (thread->hidden ? hidden_ : shown_).remove(thread);
    byAddress_.remove(thread->address);
    delete thread;
}

void CVXLThreadDB::deleteEverywhere(CVXLThreadMessageEntry* message)
{
    markRead(message);
    while (message->threads.count() > 0)
        unlink(message, message->threadAt(0));
    messages_.remove(message);
    delete message;
}

void CVXLThreadDB::remove(CThreadRemoveRequest* request)
{
    request->entryDeleted = 0;
    CVXLThreadMessageEntry* message = findMessage(request->messageId);
    if (!message)
        return finishEvent(request);
    if (request->threadAddress.length() > 0) {
        CVXLThreadEntry* thread = findThread(request->threadAddress);
        // A thread that does not hold the message changes nothing, not even
        // the new count: the message stays unread and would count twice.
        if (!thread || !thread->holds(message))
            return finishEvent(request);
        scheduleSave();
        unlink(message, thread);
        if (!message->inShownThread()) {
            request->entryDeleted = 1;
            deleteEverywhere(message);
        }
    } else {
        scheduleSave();
        request->entryDeleted = 1;
        deleteEverywhere(message);
    }
    publishNewCount();
    finishEvent(request);
}

void CVXLThreadDB::deleteOneThread(CVXLThreadEntry* thread, CVXLStringArray& deletedIds)
{
    // One walk down the thread's list, let go of whole at the end; the
    // messages no shown thread keeps leave the index together. When the heap
    // refuses the list of those, each leaves on its own.
    CVXLPtrArray gone;
    const bool together = gone.reserveMore(thread->messages.count());
    deletedIds.reserveMore(thread->messages.count());
    for (std::uint32_t i = 0; i < thread->messages.count(); ++i) {
        CVXLThreadMessageEntry* message = thread->messageAt(static_cast<int>(i));
        markRead(message);
        message->threads.remove(thread);
        if (message->primaryThread == thread)
            message->primaryThread = nullptr;
        if (message->inShownThread())
            continue;
        deletedIds.insertAt(message->messageId, static_cast<int>(deletedIds.count()));
        if (!together) {
            deleteEverywhere(message);
            continue;
        }
        while (message->threads.count() > 0)
            unlink(message, message->threadAt(0));
        gone.insertAt(message, static_cast<int>(gone.count()));
    }
    thread->messages.clear();
    messages_.removeEach(gone);
    for (std::uint32_t i = 0; i < gone.count(); ++i)
        delete static_cast<CVXLThreadMessageEntry*>(gone.at(static_cast<int>(i)));
    dropThread(thread);
}

void CVXLThreadDB::deleteThreads(CThreadDeleteRequest* request)
{
    scheduleSave();
    if (request->threadAddress.length() > 0) {
        if (CVXLThreadEntry* thread = findThread(request->threadAddress))
            deleteOneThread(thread, request->deletedIds);
    } else {
        request->deletedIds.clear();
        while (shown_.count() > 0) {
            CVXLThreadEntry* thread = shownAt(0);
            request->threadAddress = thread->address;
            deleteOneThread(thread, request->deletedIds);
        }
    }
    publishNewCount();
    finishEvent(request);
}

void CVXLThreadDB::markReadRequest(CThreadMarkReadRequest* request)
{
    CVXLThreadMessageEntry* message = findMessage(request->messageId);
    if (message && !message->read) {
        markRead(message);
        scheduleSave();
    }
    publishNewCount();
    finishEvent(request);
}

void CVXLThreadDB::clearNewCounts(CThreadClearNewCountsRequest* request)
{
    if (request->all == 1) {
        for (std::uint32_t i = 0; i < shown_.count(); ++i)
            clearNewCount(shownAt(static_cast<int>(i)));
        scheduleSave();
    } else if (CVXLThreadEntry* thread = findThread(request->threadAddress)) {
        clearNewCount(thread);
        scheduleSave();
    }
    publishNewCount();
    finishEvent(request);
}

// The unread messages it counted are seen, so reading one later takes
// nothing from a newer arrival's count.
void CVXLThreadDB::clearNewCount(CVXLThreadEntry* thread)
{
    for (std::uint32_t i = 0; i < thread->messages.count(); ++i) {
        CVXLThreadMessageEntry* message = thread->messageAt(static_cast<int>(i));
        if (message->primaryThread == thread)
            message->seen = true;
    }
    thread->newCount = 0;
}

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
