/*
 * Keeps conversation threads in memory, each a list of messages keyed by a normalised address, and
 * saves them through a file service as a double-buffered database with a one-byte pointer file.
 * Requests arrive as events in onEvent. The add, remove, delete, mark-read and reconcile handlers
 * change the shared message index, the address index and the shown and hidden thread lists, then
 * arm a debounced save through scheduleSave. Loading runs pointer, named file, other file through
 * onRead. A save writes the file the pointer does not name and then flips the pointer. A stop
 * waits for any load or save, makes one final save and deletes the unnamed file.
 */
#include "engine/messaging/threads/VXLThreadDB.h"

#include "engine/core/base/VXLByteStream.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/files/VXLFileStoreManager.h"

#include <new>

// Set by the constructor and cleared only by the destructor of the object it points to.
CVXLThreadDB* CVXLThreadDB::instance_ = nullptr;

namespace {

// Any name other than the second file maps to it, so an empty currentFile_ makes the first save
// write the second file.
const char* otherFile(const CVXLString& name)
{
    return name == CVXLThreadDB::kSecondFile ? CVXLThreadDB::kFirstFile : CVXLThreadDB::kSecondFile;
}

bool isOutboundId(const CVXLString& id)
{
    return id.length() > 0 && id.c_str()[0] == 'o';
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

// The address index holds the same threads that the two list deletions below free.
void CVXLThreadDB::clearAll()
{
    // The threads' lists may lie in the loaded block: they go first.
    messages_.removeAll(true);
    byAddress_.removeAll(false);
    deleteThreadList(hidden_);
    deleteThreadList(shown_);
    vxlFree(loadedMessages_);
    loadedMessages_ = nullptr;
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
    // The timer event is finished and a new kSaveNow is posted to this object, so all saves start
    // from one place.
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
            // Plain assignment: a save asked for during a running save is replayed by saveEnded,
            // while one that arrives while a stop is pending clears any earlier request.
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

// A single read request is reused for every step, and loadStep_ tells onRead which step its reply
// answers.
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
    // The buffer and the name are copied out before the reply is finished and the buffer is
    // cleared, because readFile reuses the same request.
    const CVXLByteBuffer bytes = readRequest_.buffer;
    const CVXLString fileName = readRequest_.fileName;
    readRequest_.buffer.clear();
    finishEvent(reply);
    // Only a missing file is harmless. Any other failure may hide the newer database, so saves
    // stay held for the rest of the run.
    if (!ok && result != kResultNotFound && !savesHeld_) {
        savesHeld_ = true;
        VXL_LOG_FAILURE("%s: %s not read (result %d); saves held", name(), fileName.c_str(), result);
    }
    if (loadStep_ == LoadStep::Pointer) {
        // A pointer byte of 2 or more picks the second file. A missing, empty or unread pointer
        // picks the first.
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
    // A read file with at least four bytes and a foreign version is deleted. Shorter or
    // same-version files that fail to parse are only logged.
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
    // Neither file loaded. The named file counts as current, so the next save writes the other one
    // and leaves the named file in place.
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
    // A stop that arrived during the load is finished here: at once when saves are held, otherwise
    // after the final save.
    if (stopPending_ && !saving_) {
        if (savesHeld_)
            return endStop();
        finalSaveDone_ = true;
        startSave();
    }
}

void CVXLThreadDB::onStop(CVXLEvent* event)
{
    // The pending periodic save is dropped; the final save below covers its changes.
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
    // The file the pointer names is never written, so a failed or partial write leaves the last
    // good database readable. E.g. with the first file current, the second is written and the
    // pointer then becomes 2.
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
    // The pointer still names the old file, so the database on disk is the previous save.
    if (result != kResultSucceeded) {
        VXL_LOG_FAILURE(
            "thread database %s not written (%d): the pointer stays", writtenFile_.c_str(), result);
        return saveEnded();
    }
    // Matches the test in onRead: 2 for the second file, 1 for the first.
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
    // Only now does the written file become current, so the next save goes to the other file. On
    // failure the unnamed file is simply written over next time.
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
    // A kSaveNow event is kept until the write ends, so its sender learns when the save is over.
    if (savePending_) {
        CVXLEvent* save = savePending_;
        savePending_ = nullptr;
        finishEvent(save);
    }
    if (stopPending_) {
        if (savesHeld_)
            return endStop();
        // A stop that came during an ordinary save still needs one save with the latest changes.
        if (!finalSaveDone_) {
            finalSaveDone_ = true;
            return startSave();
        }
        // After the final save, the file the pointer does not name is deleted, and onDeleted
        // finishes the stop.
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
    // Deletes sent during a load, for files of another version, do not end a stop, because
    // loadStep_ is still set.
    if (stopPending_ && finalSaveDone_ && !saving_ && loadStep_ == LoadStep::None)
        endStop();
}

void CVXLThreadDB::endStop()
{
    CVXLEvent* stop = stopPending_;
    stopPending_ = nullptr;
    finishEvent(stop);
}

// Each call pushes the save back by kSaveDelayMs. Once kSaveBurstLimitMs has passed since the
// timer was first armed, calls leave it alone, so steady changes cannot delay a save forever.
// Unsigned subtraction keeps this right across a tick counter wrap.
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
    // An address matching the email pattern is reduced to the matched text in lower case.
    if (email_.exec(address.c_str())) {
        CVXLString match = email_.group(0, address);
        match.toLower();
        return match;
    }
    const std::uint32_t length = address.length();
    for (std::uint32_t i = 0; i < length; ++i) {
        const char c = address.c_str()[i];
        // Dashes pass this check but count in the length below, so "555-1234" has eight characters
        // and stays unchanged.
        if ((c < '0' || c > '9') && c != '-')
            return address;
    }
    const CVXLString own = services_ ? services_->ownNumber() : CVXLString();
    // Ten-digit numbers, and any number when the own number is unknown or not ten digits long,
    // stay as given.
    if (length == 10 || own.length() != 10)
        return address;
    // E.g. own number "5550001111" and "1234567" give "5551234567".
    if (length == 7) {
        CVXLString result = own.substr(0, 3);
        result += address;
        return result;
    }
    // E.g. "15551234567" gives "5551234567".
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
    // Newness belongs to the thread: a message stays new while its primary thread counts any new
    // message. Unknown ids count as new and queued messages never do.
    return !message->queued && message->primaryThread && message->primaryThread->newCount != 0;
}

// Hidden threads' counts are left out.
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
    // Ids the database has never seen are appended to unknownIds for the caller.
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
    // Only messages of the request's family are checked: ids starting with 'o' when outboundFamily
    // is 1, the rest otherwise. Deletions are collected first because deleteEverywhere shrinks
    // messages_ during the walk.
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
    // Deletions alone schedule a save only when one is already armed.
    if (readSince || saveTimer_.isBusy())
        scheduleSave();
    publishNewCount();
    finishEvent(request);
}

// Outgoing messages, whether queued or sent, start read and go in every recipient's thread as
// primary. Incoming ones go in the sender's thread as primary and in each recipient's thread as
// secondary.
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
    // When no thread could be made or linked, e.g. an outgoing message with no recipients, the
    // entry is dropped and the request still ends without a failure result.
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
    // The thread is unhidden and moved to the front of the shown list.
    if (thread) {
        (thread->hidden ? hidden_ : shown_).remove(thread);
        thread->hidden = false;
    } else {
        thread = newThread(key);
        if (!thread)
            return nullptr;
    }
    shown_.insertAt(thread, 0);
    // The holds check keeps a message already in the thread from counting twice.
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
    // An existing thread keeps its place and its hidden state; a new one goes to the end of the
    // hidden list and its new count stays unchanged.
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
    // Only incoming messages get a primary thread, so only they ever count as new.
    if (primary && !message->queued && !message->sent)
        message->primaryThread = thread;
    thread->insertSorted(message);
}

// Read and seen are both set afterwards, so a message lowers its thread's count at most once. E.g.
// a thread counts A and B, is cleared to 0 and then counts a new C as 1. Reading A leaves C's
// count at 1 because A is seen.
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
    // The count must drop before primaryThread is cleared below, or it would never drop.
    markRead(message);
    thread->messages.remove(message);
    message->threads.remove(thread);
    if (message->primaryThread == thread)
        message->primaryThread = nullptr;
    if (thread->messages.count() == 0)
        dropThread(thread);
}

// The new thread is in the address index only; the caller puts it in the shown or hidden list.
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
    // unlink removes the thread from message->threads, so the front entry is taken until none is
    // left.
    while (message->threads.count() > 0)
        unlink(message, message->threadAt(0));
    messages_.remove(message);
    delete message;
}

// entryDeleted tells the caller whether the message entry itself went, not just its place in one
// thread. The thread address is looked up as given, without normalise.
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
        // A message still held only by hidden threads has no visible place left and is deleted.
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
        // The message is detached here rather than through unlink, which could drop this thread
        // and shrink its list during the walk.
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
        // The remaining threads holding the message are all hidden, and each one left empty is
        // dropped.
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
        // Deleting every shown thread starts from an empty id list and leaves threadAddress naming
        // the last thread deleted. Hidden threads go only with their last message.
        request->deletedIds.clear();
        // deleteOneThread drops the front thread each time, so index 0 is always the next thread.
        while (shown_.count() > 0) {
            CVXLThreadEntry* thread = shownAt(0);
            request->threadAddress = thread->address;
            deleteOneThread(thread, request->deletedIds);
        }
    }
    publishNewCount();
    finishEvent(request);
}

// A save is armed only when the message was unread; the count is published regardless.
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
    // Only shown threads are cleared for all; a named thread is looked up as given and may be
    // hidden.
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
        // Only messages counted here as primary become seen; those counted by other threads keep
        // their counts.
        if (message->primaryThread == thread)
            message->seen = true;
    }
    thread->newCount = 0;
}

// Every thread in the list is freed and the list is left empty.
void CVXLThreadDB::deleteThreadList(CVXLPtrArray& list)
{
    for (std::uint32_t i = 0; i < list.count(); ++i)
        delete static_cast<CVXLThreadEntry*>(list.at(static_cast<int>(i)));
    list.clear();
}
