#include "engine/messaging/service/MessageServiceJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/messaging/threads/VXLThreadDB.h"
#include "engine/messaging/threads/VXLThreadEntry.h"

#include <string_view>
#include <unordered_set>

namespace {

// Whether the message is in no shown thread but the given one, so that
// taking it out of that thread deletes it.
bool onlyIn(const CVXLThreadMessageEntry& message, const CVXLThreadEntry* thread)
{
    for (std::uint32_t i = 0; i < message.threads.count(); ++i) {
        const CVXLThreadEntry* other = message.threadAt(static_cast<int>(i));
        if (other != thread && !other->hidden)
            return false;
    }
    return true;
}

} // namespace

bool CMessageServiceJob::alreadyGone(const CVXLString& id, std::int32_t result)
{
    return result == (isQueuedId(id) ? kResultTransactionFailed : kResultNotFound);
}

// ---------------------------------------------------------------- delete thread

// The messages that go with the thread (with every shown thread, for an
// empty name) are deleted first, each taking itself out of the threads once
// deleted (one already gone is passed over): a delete refused leaves the
// threads with what is left. The threads themselves go after them. Within
// Delete All the threads go first whatever their messages' deletes answer:
// the queue is cleared before and the store after.
void CMessageServiceJob::onDeleteThread(CVXLEvent* event)
{
    auto* request = static_cast<CMessageTextRequest*>(event);
    const CVXLThreadEntry* thread = request->text.length() ? shownThread(request->text) : nullptr;
    if (request->text.length() && !thread) {
        event->setResult(kResultStorageFailed, CVXLString(kThreadNotFound));
        return finishEvent(event);
    }
    deleteThreadRequest_ = request;
    deleteIds_.clear();
    deletedFirst_.clear();
    deleteIndex_ = 0;
    MessageEntries taken;
    if (thread)
        collectThreadMessages(*thread, true, taken);
    const bool wholesale = event == &allThreads_;
    for (std::uint32_t i = 0; !thread && !wholesale && threadDB_ && i < threadDB_->shownCount(); ++i)
        collectThreadMessages(*threadDB_->shownAt(static_cast<int>(i)), false, taken);
    messagesFirst_ = deleteIds_.count() > 0;
    if (messagesFirst_)
        return deleteNextThreadMessage();
    postThreadDelete();
}

// Adds the thread's messages to those to delete; going alone, only those
// in no other shown thread. A message in several threads is taken once.
void CMessageServiceJob::collectThreadMessages(
    const CVXLThreadEntry& thread, bool onlyThis, MessageEntries& taken)
{
    deleteIds_.reserveMore(thread.messages.count());
    for (std::uint32_t i = 0; i < thread.messages.count(); ++i) {
        const CVXLThreadMessageEntry* message = thread.messageAt(static_cast<int>(i));
        if (message && (!onlyThis || onlyIn(*message, &thread)) && taken.insert(message).second)
            deleteIds_.insertAt(message->messageId, static_cast<int>(deleteIds_.count()));
    }
}

void CMessageServiceJob::postThreadDelete()
{
    threadDelete_.threadAddress = deleteThreadRequest_->text;
    threadDelete_.deletedIds.clear();
    if (!postOrFail(threadDB_, &threadDelete_, deleteThreadRequest_, "thread database"))
        deleteThreadRequest_ = nullptr;
}

void CMessageServiceJob::onThreadDeleted(const Returned& reply)
{
    if (!deleteThreadRequest_)
        return;
    // The messages deleted before their threads are not deleted again.
    std::unordered_set<std::string_view> deletedFirst;
    for (std::uint32_t i = 0; i < deletedFirst_.count(); ++i) {
        const auto* id = static_cast<const CVXLString*>(deletedFirst_.CVXLPtrArray::at(static_cast<int>(i)));
        deletedFirst.emplace(id->c_str(), id->length());
    }
    deleteIds_.clear();
    const CVXLStringArray& deletedIds = threadDelete_.deletedIds;
    deleteIds_.reserveMore(deletedIds.count());
    for (std::uint32_t i = 0; i < deletedIds.count(); ++i) {
        const auto* id = static_cast<const CVXLString*>(deletedIds.CVXLPtrArray::at(static_cast<int>(i)));
        if (!deletedFirst.contains(std::string_view(id->c_str(), id->length())))
            deleteIds_.insertAt(*id, static_cast<int>(deleteIds_.count()));
    }
    deletedFirst_.clear();
    threadDelete_.deletedIds.clear();
    if (reply.result != kResultSucceeded || deleteIds_.count() == 0) {
        deleteIds_.clear();
        return answer(deleteThreadRequest_, reply.result, reply.text);
    }
    deleteIndex_ = 0;
    deleteNextThreadMessage();
}

void CMessageServiceJob::deleteNextThreadMessage()
{
    const CVXLString id = deleteIds_.at(static_cast<int>(deleteIndex_));
    threadMessageDelete_.messageId = id;
    threadMessageDelete_.text = deleteThreadRequest_->text;
    if (isQueuedId(id)) {
        threadMessageDelete_.kind = 0;
        if (queue_)
            return post(queue_, &threadMessageDelete_);
        VXL_LOG_INFO("message service job: no outbound queue to delete %s", id.c_str());
        deleteIds_.clear();
        return answer(deleteThreadRequest_, kResultFailed);
    }
    threadMessageDelete_.kind = 5;
    post(this, &threadMessageDelete_);
}

void CMessageServiceJob::onThreadMessageDeleted(const Returned& reply)
{
    if (!deleteThreadRequest_)
        return;
    const bool passed = reply.result == kResultSucceeded
        || (messagesFirst_ && alreadyGone(deleteIds_.at(static_cast<int>(deleteIndex_)), reply.result));
    if (!passed || ++deleteIndex_ >= deleteIds_.count()) {
        if (passed && messagesFirst_) {
            // Their entries, and those of messages gone already, go with the
            // thread: none is deleted again.
            messagesFirst_ = false;
            deletedFirst_ = deleteIds_;
            deleteIds_.clear();
            return postThreadDelete();
        }
        deleteIds_.clear();
        return answer(deleteThreadRequest_, reply.result, reply.text);
    }
    deleteNextThreadMessage();
}

// ---------------------------------------------------------------- remove from thread

// A message the removal would delete is deleted first: its delete takes it
// out of the threads, and one refused leaves every thread as it was.
void CMessageServiceJob::onRemoveFromThread(CVXLEvent* event)
{
    auto* request = static_cast<CMessageTextRequest*>(event);
    removeRequest_ = request;
    removeDeletesFirst_ = false;
    const CVXLThreadMessageEntry* message = threadDB_ ? threadDB_->findMessage(request->text) : nullptr;
    const CVXLThreadEntry* thread
        = threadDB_ && request->key.length() ? threadDB_->findThread(request->key) : nullptr;
    if (message
        && (!request->key.length() || (thread && thread->holds(message) && onlyIn(*message, thread)))) {
        removeDeletesFirst_ = true;
        return postRemovedDelete();
    }
    postThreadRemove();
}

void CMessageServiceJob::postThreadRemove()
{
    threadRemove_.reset();
    threadRemove_.messageId = removeRequest_->text;
    threadRemove_.threadAddress = removeRequest_->key;
    if (!postOrFail(threadDB_, &threadRemove_, removeRequest_, "thread database"))
        removeRequest_ = nullptr;
}

void CMessageServiceJob::onRemovedFromThread(const Returned& reply)
{
    if (!removeRequest_)
        return;
    if (reply.result != kResultSucceeded || threadRemove_.entryDeleted == 0 || removeDeletesFirst_)
        return answer(removeRequest_, reply.result, reply.text);
    postRemovedDelete();
}

void CMessageServiceJob::postRemovedDelete()
{
    removedDelete_.messageId = removeRequest_->text;
    removedDelete_.kind = 0;
    removedDelete_.text = removeRequest_->key;
    post(this, &removedDelete_);
}

void CMessageServiceJob::onRemovedDeleted(const Returned& reply)
{
    // A message gone already leaves only its entry to take out.
    if (removeRequest_ && removeDeletesFirst_ && alreadyGone(removeRequest_->text, reply.result))
        return postThreadRemove();
    answer(removeRequest_, reply.result, reply.text);
}

// ---------------------------------------------------------------- delete one

void CMessageServiceJob::onDeleteOne(CVXLEvent* event)
{
    auto* item = static_cast<CMessageItemRequest*>(event);
    if (isQueuedId(item->messageId))
        return forwardOrFail(queue_, event, "outbound queue");
    if (item->kind == 0 || item->kind == 4) {
        itemRequest_ = item;
        storeDelete_.messageId = item->messageId;
        if (!postOrFail(store_, &storeDelete_, event, "message store"))
            itemRequest_ = nullptr;
        return;
    }
    forwardOrFail(inbound_, event, "inbound manager");
}

void CMessageServiceJob::onSingleDeleted(const Returned& reply)
{
    answer(itemRequest_, reply.result, reply.text);
}

// ---------------------------------------------------------------- delete all

void CMessageServiceJob::onDeleteAll(CVXLEvent* event)
{
    deleteAllRequest_ = event;
    deleteAllResult_ = kResultSucceeded;
    deleteAllText_.clear();
    if (queue_)
        return post(queue_, &queueClear_);
    VXL_LOG_INFO("message service job: no outbound queue to clear");
    allThreads_.text.clear();
    post(this, &allThreads_);
}

// Every step runs even when one before it failed, so the store is cleared
// whatever the queue answered; the first failure is the answer. The threads'
// own message deletes are not: the queue is already empty and the store is
// cleared next, so a message they miss is gone all the same.
void CMessageServiceJob::onDeleteAllStep(const Returned& reply)
{
    if (!deleteAllRequest_)
        return;
    if (reply.event == &allThreads_ && reply.result != kResultSucceeded)
        VXL_LOG_INFO("message service job: deleting every thread answered %d", reply.result);
    else if (reply.result != kResultSucceeded && deleteAllResult_ == kResultSucceeded) {
        deleteAllResult_ = reply.result;
        deleteAllText_ = reply.text;
    }
    if (reply.event == &queueClear_) {
        allThreads_.text.clear();
        return post(this, &allThreads_);
    }
    if (reply.event == &allThreads_ && store_)
        return post(store_, &storeWipe_);
    if (reply.event == &allThreads_)
        VXL_LOG_INFO("message service job: no message store to clear");
    answer(deleteAllRequest_, deleteAllResult_, deleteAllText_);
}
