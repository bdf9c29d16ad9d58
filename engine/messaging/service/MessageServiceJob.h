#pragma once

#include "engine/core/base/VXLStringArray.h"
#include "engine/core/jobs/VXLEvent.h"
#include "engine/core/jobs/VXLEventHandler.h"
#include "engine/messaging/service/MessageServiceRequests.h"
#include "engine/messaging/store/MessageStoreManager.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/messaging/store/VXLStoreRequests.h"
#include "engine/messaging/threads/VXLThreadRequests.h"
#include "engine/records/OutboundQueueRequests.h"
#include "engine/records/VXLInboundRequests.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class CVXLMediaItem;
class CVXLStoredMessageRead;
class CVXLThreadDB;
class CVXLThreadEntry;
class CVXLThreadMessageEntry;

// Carries out the screens' message requests for the job that owns it: list
// windows of a box, the thread list, a window of one thread, opening and
// reading stored messages, deleting messages and threads. Each request is
// split into steps for the message store, the inbound manager, the outbound
// queue and the thread database, and is answered when its last step has.
// Requests from outside come one at a time; the ones it posts to itself
// (a thread window's stored part, a thread's message deletes) run beside
// them, each with member events of its own. A stop calls off what is out
// and is answered once all of it has come back.
class CMessageServiceJob : public CVXLEventHandler {
public:
    static constexpr const char* kThreadNotFound = "Thread not found";
    // Configuration items of the expanded view's size, and their defaults.
    static constexpr std::int32_t kDefaultExpandedWidth = 160;
    static constexpr std::int32_t kDefaultExpandedHeight = 220;

    CMessageServiceJob();
    ~CMessageServiceJob() override;

    void onEvent(CVXLEvent* event) override;
    // A request passed on to the inbound manager is no longer in progress
    // here: a requester's cancel is carried on to the inbound manager.
    std::int32_t cancelCount(CVXLEventHandler* other) override;
    const char* name() const override { return "MessageServiceJob"; }

    void setStore(CVXLEventHandler* store) { store_ = store; }
    void setInbound(CVXLEventHandler* inbound) { inbound_ = inbound; }
    void setOutboundQueue(CVXLEventHandler* queue) { queue_ = queue; }
    void setThreadDB(CVXLThreadDB* threadDB) { threadDB_ = threadDB; }
    // The job named in a part's second entry when the service holds it.
    void setOnlineMedia(CVXLEventHandler* online) { online_ = online; }
    // Its clock is the engine's, for the expiring flag of summaries.
    void setServices(CMessageStoreManager::Services* services) { services_ = services; }

private:
    // Reply codes of the job's own steps.
    enum Reply : std::int32_t {
        kListRead = 17,
        kInboundListed = 18,
        kStoredRangeDone = 19,
        kQueuedRangeDone = 20,
        kLatestStoredRead = 22,
        kLatestRead = 23,
        kLatestFromQueue = 24,
        kThreadDeleted = 25,
        kQueueCleared = 26,
        kAllThreadsDeleted = 27,
        kStoreCleared = 28,
        kRemovedFromThread = 29,
        kRemovedDeleted = 30,
        kThreadMessageDeleted = 31,
        kOpened = 32,
        kPartRead = 33,
        kSingleDeleted = 34,
        kBoxCounted = 35,
        kBoxIdsListed = 36,
    };

    // What a reply brought back, read before it is finished: finishing
    // clears its result and text.
    struct Returned {
        const CVXLEvent* event;
        std::int32_t result;
        CVXLString text;
    };
    struct Row {
        std::int32_t code;
        void (CMessageServiceJob::*handler)(CVXLEvent*);
    };
    struct ReplyRow {
        std::int32_t code;
        void (CMessageServiceJob::*handler)(const Returned&);
    };
    static const Row kRequests[];
    static const ReplyRow kReplies[];

    // Requests.
    void onOpen(CVXLEvent* event);
    void onReadParts(CVXLEvent* event);
    void onInbound(CVXLEvent* event);
    void onListWindow(CVXLEvent* event);
    void onThreadList(CVXLEvent* event);
    void onDeleteThread(CVXLEvent* event);
    void onThreadWindow(CVXLEvent* event);
    void onRemoveFromThread(CVXLEvent* event);
    void onDeleteAll(CVXLEvent* event);
    void onDeleteOne(CVXLEvent* event);
    void onCancel(CVXLEvent* event);

    // Replies.
    void onOpened(const Returned& reply);
    void onPartRead(const Returned& reply);
    void onBoxCounted(const Returned& reply);
    void onBoxIdsListed(const Returned& reply);
    void onListRead(const Returned& reply);
    void onInboundListed(const Returned& reply);
    void onStoredRangeDone(const Returned& reply);
    void onQueuedRangeDone(const Returned& reply);
    void onLatestRead(const Returned& reply);
    void onLatestStoredRead(const Returned& reply);
    void onThreadDeleted(const Returned& reply);
    void onThreadMessageDeleted(const Returned& reply);
    void onRemovedFromThread(const Returned& reply);
    void onRemovedDeleted(const Returned& reply);
    void onSingleDeleted(const Returned& reply);
    void onDeleteAllStep(const Returned& reply);

    void readPart();
    // Algorithm of a part reply into media item [index]; false when the
    // accepted media kinds refuse the part.
    bool fillMediaItem(const CVXLStoredMessageRead& read, CMessageReadRequest* request, CVXLMediaItem& item);
    void readListed();
    void queuedRange();
    void finishWindow();
    void nextListedThread();
    void latestStored();
    void deleteNextThreadMessage();
    using MessageEntries = std::unordered_set<const CVXLThreadMessageEntry*>;
    void collectThreadMessages(const CVXLThreadEntry& thread, bool onlyThis, MessageEntries& taken);
    void postThreadDelete();
    void postThreadRemove();
    void postRemovedDelete();
    // A delete's answer that the message was not there to delete.
    static bool alreadyGone(const CVXLString& id, std::int32_t result);

    // The job's own events, which it posts to others and to itself.
    std::array<CVXLEvent*, 20> members();
    // One of them at another handler, or its answer queued here.
    bool sentOut();
    // Cancels what is out at the store, the inbound manager, the outbound
    // queue and the thread database, each once.
    void cancelSentOut();
    // A held stop is answered once nothing is out; the requests held for it
    // are answered cancelled first.
    void answerStopWhenIdle();

    // The shown thread with exactly this key; null for none.
    CVXLThreadEntry* shownThread(const CVXLString& address) const;
    std::uint32_t now() const;
    // An id of the outbound queue rather than the store.
    static bool isQueuedId(const CVXLString& id);
    // Answers 1000 for want of the named job.
    void refuse(CVXLEvent* request, const char* what);
    // Posts to a job that may not be set: false, with the request answered
    // 1000, when it is not.
    bool postOrFail(CVXLEventHandler* target, CVXLEvent* event, CVXLEvent* request, const char* what);
    void forwardOrFail(CVXLEventHandler* target, CVXLEvent* request, const char* what);
    // Answers the slot's request and clears the slot.
    template <class Request>
    void answer(Request*& slot, std::int32_t result, const CVXLString& text = CVXLString());

    CVXLEventHandler* store_ = nullptr;
    CVXLEventHandler* inbound_ = nullptr;
    CVXLEventHandler* queue_ = nullptr;
    CVXLEventHandler* online_ = nullptr;
    CVXLThreadDB* threadDB_ = nullptr;
    CMessageStoreManager::Services* services_ = nullptr;

    // Open and read parts.
    CMessageOpenRequest* openRequest_ = nullptr;
    CStorePartsQuery partsQuery_ {kOpened};
    CMessageReadRequest* readRequest_ = nullptr;
    CStoreReadRequest partRead_ {kPartRead};
    std::uint32_t partIndex_ = 0;
    std::int32_t partResult_ = 0;

    // List window.
    CMessageListRequest* listRequest_ = nullptr;
    CStoreCountQuery boxCount_ {kBoxCounted};
    CStoreIdListQuery boxIds_ {kBoxIdsListed};
    CStoreReadRequest listRead_ {kListRead};
    CMessageBoxListRequest inboundList_;
    std::uint32_t listIndex_ = 0;

    // Thread message window; empty sub-ranges have first > last.
    CMessageQuery* windowRequest_ = nullptr;
    CVXLStringArray windowIds_;
    std::int64_t windowStart_ = 0;
    std::int64_t windowEnd_ = -1;
    std::int64_t storedFirst_ = 0;
    std::int64_t storedLast_ = -1;
    std::int64_t queuedFirst_ = 0;
    std::int64_t queuedLast_ = -1;
    CMessageListRequest storedRange_ {kStoredRangeDone};
    COutboundRefreshRequest queuedRefresh_ {kQueuedRangeDone};
    CThreadClearNewCountsRequest clearNewCounts_ {kThreadRequestClearNewCounts};

    // Thread list: per listed thread the ids of its latest message and of
    // its latest stored one (empty for none); ids, not entries, since the
    // database may drop an entry while the list is built.
    CThreadListRequest* threadListRequest_ = nullptr;
    CVXLStringArray latest_;
    CVXLStringArray latestStored_;
    std::uint32_t itemIndex_ = 0;
    CStoreReadRequest latestRead_ {kLatestRead};
    CStoreReadRequest latestStoredRead_ {kLatestStoredRead};
    COutboundRefreshRequest latestRefresh_ {kLatestFromQueue};
    std::unique_ptr<CVXLMessageSummary> scratch_;

    // Delete thread.
    CMessageTextRequest* deleteThreadRequest_ = nullptr;
    CThreadDeleteRequest threadDelete_ {kThreadDeleted};
    CVXLStringArray deleteIds_;
    std::uint32_t deleteIndex_ = 0;
    // The thread's messages are being deleted before the thread itself;
    // then the ids they were, which the thread's delete does not delete again.
    bool messagesFirst_ = false;
    CVXLStringArray deletedFirst_;
    CMessageItemRequest threadMessageDelete_ {kThreadMessageDeleted};

    // Remove from thread.
    CMessageTextRequest* removeRequest_ = nullptr;
    CThreadRemoveRequest threadRemove_ {kRemovedFromThread};
    CMessageItemRequest removedDelete_ {kRemovedDeleted};
    // The message is deleted first; its entry goes with it.
    bool removeDeletesFirst_ = false;

    // Delete one.
    CMessageItemRequest* itemRequest_ = nullptr;
    CStoreDeleteRequest storeDelete_ {kSingleDeleted};

    // Delete all: queue, threads, store, whatever an earlier step answered.
    CVXLEvent* deleteAllRequest_ = nullptr;
    CVXLEvent queueClear_ {kOutboundRequestDeleteAll, kQueueCleared};
    CMessageTextRequest allThreads_ {kServiceRequestDeleteThread, kAllThreadsDeleted};
    CStoreWipeRequest storeWipe_ {kStoreCleared};
    std::int32_t deleteAllResult_ = 0;
    CVXLString deleteAllText_;

    CVXLEvent* heldStop_ = nullptr;
};

template <class Request>
void CMessageServiceJob::answer(Request*& slot, std::int32_t result, const CVXLString& text)
{
    Request* request = slot;
    slot = nullptr;
    if (!request)
        return;
    request->setResult(result, text);
    finishEvent(request);
}
