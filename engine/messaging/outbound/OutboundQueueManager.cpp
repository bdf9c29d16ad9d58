#include "engine/messaging/outbound/OutboundQueueManager.h"

#include "engine/core/base/VXLByteStream.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/core/jobs/VXLCounterTable.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/core/platform/VXLNameListener.h"
#include "engine/core/platform/VXLPlatformStore.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/media/VXLMediaLocation.h"
#include "engine/records/VXLInboundRequests.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

namespace {

COutboundQueueManager* gInstance = nullptr;

constexpr std::uint8_t kNoIndex = 0xFF;
// format, nextItemNumber, count, currentIndex
constexpr std::uint32_t kStateHeader = 10;

CVXLString digits(std::uint32_t value, std::uint32_t radix)
{
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value % radix]);
        value /= radix;
    } while (value != 0);
    return CVXLString(text.c_str());
}

// The recipients of an entry as they were joined: ", " for a composed
// message, "," for a prepared MMS's To list. Empty parts and repeats go.
// False when the heap refused a part.
bool splitRecipients(const CVXLString& joined, std::uint32_t kind, CVXLStringArray& out)
{
    const std::string_view text(joined.c_str(), joined.length());
    const std::string_view separator = kind == COutboundItem::kKindPreparedMms ? "," : ", ";
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        CVXLString part;
        if (!part.assign(text.data() + start, static_cast<std::uint32_t>(end - start)))
            return false;
        if (part.length() != 0 && out.indexOf(part) < 0 && !out.insertAt(part, static_cast<int>(out.count())))
            return false;
        start = end + separator.size();
    }
    return true;
}

// Collects the names of a folder listing; a name the heap refuses ends the
// walk.
class NameCollector : public CVXLNameListener {
public:
    void setName(const char* name) override
    {
        try {
            current = name ? name : "";
        } catch (const std::bad_alloc&) {
            current.clear();
            refused = true;
        }
    }
    void done(std::uint32_t status) override { ok = status == 0 && !refused; }

    std::string current;
    bool ok = false;
    bool refused = false;
};

// "item_N.oq" or "audio_N.oq": N, else false.
bool queueFileNumber(std::string_view name, std::uint32_t* number)
{
    for (const std::string_view head : {std::string_view("item_"), std::string_view("audio_")}) {
        if (name.size() <= head.size() + 3 || !name.starts_with(head) || !name.ends_with(".oq"))
            continue;
        const std::string_view middle = name.substr(head.size(), name.size() - head.size() - 3);
        if (middle.size() > 10 || middle.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        std::uint64_t value = 0;
        for (char digit : middle)
            value = value * 10 + static_cast<std::uint64_t>(digit - '0');
        if (value > 0xFFFFFFFFull)
            return false;
        *number = static_cast<std::uint32_t>(value);
        return true;
    }
    return false;
}

} // namespace

std::uint32_t COutboundQueueEntry::status() const
{
    if (rejected)
        return 4;
    if (sending)
        return 2;
    // Sent on its last attempt is sent, not failed.
    if (sentKept)
        return 5;
    if (attempts >= COutboundQueueManager::kMaxAttempts)
        return 3;
    if (displaced)
        return 6;
    return 1;
}

COutboundQueueManager::COutboundQueueManager(std::unique_ptr<CVXLEventHandler> sender)
    : sender_(std::move(sender))
{
    wakeUp_.setReplyWanted(false);
    retryTimer_.setReplyWanted(false);
    gInstance = this;
}

COutboundQueueManager::~COutboundQueueManager()
{
    if (gInstance == this)
        gInstance = nullptr;
}

COutboundQueueManager* COutboundQueueManager::instance()
{
    return gInstance;
}

std::uint32_t COutboundQueueManager::countQueued() const
{
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < count_; ++i)
        n += entries_[i].kind == 1 || entries_[i].kind == 2;
    return n;
}

CVXLString COutboundQueueManager::itemFileName(std::uint32_t itemNumber)
{
    char name[32];
    std::snprintf(name, sizeof name, "item_%u.oq", static_cast<unsigned>(itemNumber));
    return CVXLString(name);
}

CVXLString COutboundQueueManager::audioFileName(std::uint32_t itemNumber)
{
    char name[32];
    std::snprintf(name, sizeof name, "audio_%u.oq", static_cast<unsigned>(itemNumber));
    return CVXLString(name);
}

void COutboundQueueManager::onEvent(CVXLEvent* event)
{
    if (event->kind() == kEventReply) {
        if (saver_.onWritten(event))
            return finishStopWhenSaved();
        switch (event->replyCode()) {
        case kReplyMediaSaved:
            return onMediaSaved(event);
        case kReplyMemoCopied:
            return onMemoCopied(event);
        case kReplyItemWritten:
            return onItemWritten(event);
        case kReplyAudioWritten:
            return onAudioWritten(event);
        case kReplyUndoItem:
        case kReplyUndoAudio:
        case kReplyUndoMedium:
            return onUndoStep(event);
        case kReplyThreadAdd:
            finishEvent(event);
            return continueSubmit();
        case kReplyStateRead:
            return onStateRead(event);
        case kReplyReconcile:
            return onReconciled(event);
        case kReplyThreadRemove:
        case kReplyDeleteItem:
        case kReplyDeleteAudio:
            return onDeleteStep(event);
        // A save that could not be asked for at all answers here.
        case kReplyStateAfterSubmit:
        case kReplyStateAfterRetry:
        case kReplyStateAfterSend:
        case kReplyStateAfterDelete:
        case kReplyStateNoted: {
            const std::int32_t code = event->replyCode();
            const std::int32_t result = event->result();
            finishEvent(event);
            return onStateWritten(code, result);
        }
        default:
            return finishEvent(event);
        }
    }
    switch (event->requestCode()) {
    case kEventStart:
        return onStart(event);
    case kEventStop:
        return onStop(event);
    case kEventCancelNotice:
        return onCancelNotice(event);
    case kOutboundRequestWakeUp:
        return onWakeUp(event);
    case kOutboundRequestRetryTimer:
        finishEvent(event);
        return postWakeUp();
    case kOutboundRequestUnused:
        event->setResult(kResultNotServed);
        return finishEvent(event);
    case kOutboundRequestList:
        return onList(event);
    case kOutboundRequestRefresh:
        return onRefresh(event);
    case kOutboundRequestSubmit:
    case kOutboundRequestSubmitPrepared:
    case kOutboundRequestRetry:
    case kEventSentCopyReceived:
    case kEventMessageItem:
    case kOutboundRequestDeleteAll:
    case kEventOutboundSendResult:
        if (!dispatchRequest(event))
            deferRequest(event);
        return;
    default:
        return finishEvent(event);
    }
}

void COutboundQueueManager::onUiRequest(std::int32_t code)
{
    if (!started_)
        return;
    switch (code) {
    case kUIRequestDataCommOff:
    case kUIRequestDataCommOn:
        dataCommAllowed_ = readDataComm() ? 1 : 0;
        if (dataCommAllowed_)
            postWakeUp();
        return;
    case kUIRequestActivityBegan:
    case kUIRequestActivityEnded:
        if (services_ && services_->hasNoActivity())
            postWakeUp();
        return;
    default:
        return;
    }
}

bool COutboundQueueManager::readDataComm() const
{
    return services_ && services_->dataCommAllowed();
}

// --- start and load -------------------------------------------------------

void COutboundQueueManager::onStart(CVXLEvent* event)
{
    started_ = true;
    try {
        deferred_.reserve(kWaitingRoom);
    } catch (const std::bad_alloc&) {
        VXL_LOG_FAILURE("outbound queue: no room for waiting requests: no memory");
    }
    dataCommAllowed_ = readDataComm() ? 1 : 0;
    if (sender_)
        startChild(sender_.get());
    startChild(&memoAdapter_);
    startChild(&memoSink_);
    refreshCounters();
    finishEvent(event);
    if (!files_)
        return;
    sendState_ = kSendLoading;
    stateRead_.fileName = kStateFileName;
    stateRead_.readStart = 0;
    stateRead_.readLength = 0;
    stateRead_.buffer.clear();
    post(files_, &stateRead_);
}

void COutboundQueueManager::onStateRead(CVXLEvent* reply)
{
    const bool read = reply->succeeded();
    const CVXLByteBuffer bytes = stateRead_.buffer;
    stateRead_.buffer.clear();
    saver_.holdUnlessAbsent(reply->result());
    finishEvent(reply);
    sendState_ = kSendIdle;
    reconcile_.outboundFamily = 1;
    reconcile_.ids.removeAll(true);
    reconcile_.unknownIds.clear();
    Loaded loaded;
    bool whole = false;
    if (read && bytes.length() != 0) {
        whole = parse(bytes, loaded);
        if (loaded.noMemory) {
            saver_.holdForNoMemory();
        } else if (!whole) {
            VXL_LOG_FAILURE("outbound queue: damaged %s (%u bytes): the queue starts empty", kStateFileName,
                bytes.length());
            saver_.keepDamagedCopy();
        }
    }
    if (whole) {
        nextItemNumber_ = loaded.nextItemNumber;
        count_ = static_cast<std::uint32_t>(loaded.entries.size());
        for (std::uint32_t i = 0; i < count_; ++i) {
            entries_[i] = loaded.entries[i];
            if (entries_[i].toRecipients)
                reconcile_.addId(entries_[i].summary.messageId);
        }
        reportNotQueuedAtStart();
        sweepOrphanFiles();
    }
    currentIndex_ = -1;
    refreshCounters();
    if (threads_) {
        post(threads_, &reconcile_);
    } else {
        postWakeUp();
    }
    runDeferred();
}

void COutboundQueueManager::reportNotQueuedAtStart()
{
    if (!services_ || !services_->deleteSentMessages() || !producer_)
        return;
    // The entries stay in the outbox, shown as they are.
    auto* report = new CFailedMessageReport;
    if (report) {
        try {
            report->records.reserve(count_);
        } catch (const std::bad_alloc&) {
            delete report;
            report = nullptr;
        }
    }
    if (!report) {
        VXL_LOG_FAILURE("outbound queue: messages found not queued at start not reported: no memory");
        return;
    }
    report->kind = CFailedMessageReport::kKindOther;
    for (std::uint32_t i = 0; i < count_; ++i) {
        const COutboundQueueEntry& e = entries_[i];
        if (e.status() == 1)
            continue;
        report->records.push_back({e.summary.messageId, e.summary.recipients, e.summary.text,
            e.summary.createdTime, e.attempts, kReasonNotQueuedAtStart});
    }
    if (report->records.empty()) {
        delete report;
        return;
    }
    post(producer_, report);
}

// Files of entries that are gone: a delete whose state write was answered
// but whose file deletes were cut short, or a submit cut short before the
// state named its entry. A sweep the heap cuts short leaves the rest for the
// next start.
void COutboundQueueManager::sweepOrphanFiles()
{
    if (!store_ || !files_)
        return;
    NameCollector names;
    std::vector<std::string> orphans;
    bool cut = false;
    store_->first(&names);
    for (int guard = 0; names.ok && guard < 100000; ++guard) {
        std::uint32_t number = 0;
        if (queueFileNumber(names.current, &number) && findByItemNumber(number) < 0) {
            try {
                orphans.push_back(names.current);
            } catch (const std::bad_alloc&) {
                cut = true;
                break;
            }
        }
        names.ok = false;
        store_->next(&names);
    }
    if (cut || names.refused)
        VXL_LOG_FAILURE("outbound queue: sweep of files naming no entry cut short: no memory");
    for (const std::string& name : orphans) {
        VXL_LOG_INFO("outbound queue: %s names no entry: removed", name.c_str());
        postFileDelete(CVXLString(name.c_str()), kReplyUnawaited);
    }
}

void COutboundQueueManager::onReconciled(CVXLEvent* reply)
{
    finishEvent(reply);
    for (int i = static_cast<int>(reconcile_.unknownIds.count()) - 1; i >= 0; --i) {
        const int index = findById(reconcile_.unknownIds.at(i));
        if (index < 0 || !threads_)
            continue;
        const COutboundQueueEntry& e = entries_[index];
        auto* add = new CThreadAddRequest(kReplyThreadReAdd);
        if (!add)
            break;
        add->messageId = e.summary.messageId;
        add->sender = services_ ? services_->ownNumber() : CVXLString();
        // Not recorded short of a recipient: the next start tries again.
        if (!splitRecipients(e.summary.recipients, e.kind, add->recipients)) {
            VXL_LOG_FAILURE("outbound queue: %s not recorded in the threads again: no memory",
                e.summary.messageId.c_str());
            delete add;
            continue;
        }
        add->queued = 1;
        add->sent = 1;
        add->sentTime = e.summary.createdTime;
        post(threads_, add);
    }
    reconcile_.ids.removeAll(true);
    reconcile_.unknownIds.clear();
    // Whatever the answer, what was queued before the restart goes out now.
    postWakeUp();
}

// Requests still waiting are refused; one under way is answered with 24 (a
// submit cut here is not stored: the next load removes what it wrote), but
// a submit whose entry is being written is answered by that write. The stop
// ends once the saves still out are written: one that waits behind another
// would be lost, and a submit answered 24 could be stored and sent.
void COutboundQueueManager::onStop(CVXLEvent* event)
{
    stopPending_ = event;
    // No send or wake-up starts while the stop waits.
    started_ = false;
    if (retryTimer_.isBusy())
        cancelEvent(&retryTimer_);
    if (submitState_ != kSubmitWritingState)
        dropHeld(pendingSubmit_);
    dropHeld(deleteRequest_);
    finishStopWhenSaved();
}

void COutboundQueueManager::finishStopWhenSaved()
{
    if (!stopPending_ || !saver_.idle())
        return;
    pruneDeferred();
    while (!deferred_.empty()) {
        CVXLEvent* waiting = deferred_.front();
        deferred_.erase(deferred_.begin());
        waiting->setResult(kResultCancelled);
        finishEvent(waiting);
    }
    // A failed write's undo is cut short: the next load removes its files.
    dropHeld(pendingSubmit_);
    CVXLEvent* stop = stopPending_;
    stopPending_ = nullptr;
    finishEvent(stop);
}

// A cancelled request is answered 24 at once and never served. A submit
// whose entry is not yet written is undone at its next step; one whose
// "state.oq" write is out, and a delete under way, end as they would have:
// cutting them short could leave an entry without its files.
void COutboundQueueManager::onCancelNotice(CVXLEvent* notice)
{
    const CVXLEvent* cancelled = static_cast<CVXLCancelNotice*>(notice)->cancelled();
    finishEvent(notice);
    pruneDeferred();
    if (!cancelled)
        return;
    if (cancelled == pendingSubmit_) {
        // The memo is the requester's, which may go now.
        memoSource_.cut(isInProgress(pendingSubmit_));
        dropHeld(pendingSubmit_);
    }
    if (cancelled == deleteRequest_)
        dropHeld(deleteRequest_);
}

bool COutboundQueueManager::stillWanted(const CVXLEvent* request) const
{
    return request && isInProgress(request) && request->status() != kEventCancelledByPeer;
}

CVXLEvent* COutboundQueueManager::takeHeld(CVXLEvent*& slot)
{
    CVXLEvent* request = slot;
    slot = nullptr;
    return isInProgress(request) ? request : nullptr;
}

void COutboundQueueManager::dropHeld(CVXLEvent*& slot)
{
    if (CVXLEvent* request = takeHeld(slot)) {
        request->setResult(kResultCancelled);
        finishEvent(request);
    }
}

void COutboundQueueManager::pruneDeferred()
{
    for (auto at = deferred_.begin(); at != deferred_.end();) {
        CVXLEvent* waiting = *at;
        if (stillWanted(waiting)) {
            ++at;
            continue;
        }
        at = deferred_.erase(at);
        if (isInProgress(waiting)) {
            waiting->setResult(kResultCancelled);
            finishEvent(waiting);
        }
    }
}

// --- requests that wait for the manager's other work ---------------------

bool COutboundQueueManager::dispatchRequest(CVXLEvent* event)
{
    const bool loading = !started_ || sendState_ == kSendLoading;
    switch (event->requestCode()) {
    case kOutboundRequestSubmit:
    case kOutboundRequestSubmitPrepared:
        if (loading || submitState_ != kSubmitIdle)
            return false;
        if (event->requestCode() == kOutboundRequestSubmit)
            onSubmit(event);
        else
            onSubmitPrepared(event);
        return true;
    case kOutboundRequestRetry:
        if (loading || submitState_ != kSubmitIdle)
            return false;
        onRetry(event);
        return true;
    case kEventSentCopyReceived:
        if (loading || sendState_ != kSendIdle)
            return false;
        onSentCopy(event);
        return true;
    case kEventMessageItem:
        if (loading || sendState_ != kSendIdle)
            return false;
        onItemDelete(event);
        return true;
    case kOutboundRequestDeleteAll:
        if (loading || sendState_ != kSendIdle)
            return false;
        onDeleteAll(event);
        return true;
    // A result starts a write or a delete of its own: it waits for the
    // delete under way.
    case kEventOutboundSendResult:
        if (sendState_ != kSendIdle)
            return false;
        onSendResult(event);
        return true;
    default:
        finishEvent(event);
        return true;
    }
}

// A request that cannot wait for want of room is refused, never lost unanswered.
void COutboundQueueManager::deferRequest(CVXLEvent* event)
{
    // A sender's result takes the spare slot; any other request leaves it.
    const std::size_t needed = deferred_.size() + (event->requestCode() == kEventOutboundSendResult ? 1 : 2);
    try {
        if (needed > deferred_.capacity())
            deferred_.reserve(std::max<std::size_t>(needed, 2 * deferred_.capacity()));
    } catch (const std::bad_alloc&) {
        VXL_LOG_FAILURE("outbound queue: request %x refused: no memory to hold it while it waits",
            static_cast<unsigned>(event->requestCode()));
        event->setResult(kResultFailed);
        return finishEvent(event);
    }
    deferred_.push_back(event);
}

void COutboundQueueManager::runDeferred()
{
    pruneDeferred();
    // A request served here may run the waiting ones itself. One not served
    // goes back into the slot it left.
    for (std::size_t n = deferred_.size(); n > 0 && !deferred_.empty(); --n) {
        CVXLEvent* event = deferred_.front();
        deferred_.erase(deferred_.begin());
        if (!dispatchRequest(event))
            deferred_.push_back(event);
    }
}

// --- helpers --------------------------------------------------------------

int COutboundQueueManager::findById(const CVXLString& id) const
{
    if (id.length() == 0)
        return -1;
    for (int i = static_cast<int>(count_) - 1; i >= 0; --i) {
        const COutboundQueueEntry& e = entries_[i];
        if ((e.kind == 1 || e.kind == 2) && e.summary.messageId == id)
            return i;
    }
    return -1;
}

int COutboundQueueManager::findByItemNumber(std::uint32_t itemNumber) const
{
    for (std::uint32_t i = 0; i < count_; ++i) {
        if (entries_[i].itemNumber == itemNumber)
            return static_cast<int>(i);
    }
    return -1;
}

int COutboundQueueManager::findSending() const
{
    for (std::uint32_t i = 0; i < count_; ++i) {
        if (entries_[i].sending)
            return static_cast<int>(i);
    }
    return -1;
}

// The counter starts at 0 with each run: after a restart within the same
// second it would repeat an id the queue still holds.
CVXLString COutboundQueueManager::newMessageId()
{
    for (;;) {
        CVXLString id("o");
        id += digits(services_ ? services_->nowSeconds() : 0, 36);
        id += "-";
        id += digits(idCounter_++, 16);
        if (findById(id) < 0)
            return id;
    }
}

void COutboundQueueManager::saveState(std::int32_t replyCode)
{
    const std::uint32_t number = saver_.save();
    // A save whose image was not whole is answered before it returns, with
    // nothing awaiting it yet.
    if (number == 0 || saver_.answered(number))
        answerFailed(replyCode);
    else if (replyCode == kReplyStateAfterSubmit || replyCode == kReplyStateAfterRetry)
        submitSave_ = {number, replyCode};
    else if (replyCode == kReplyStateAfterSend || replyCode == kReplyStateAfterDelete)
        sendSave_ = {number, replyCode};
    refreshCounters();
    if (services_ && replyCode != kReplyStateAfterSubmit && replyCode != kReplyStateAfterDelete)
        services_->pushUIRequestCode(kUIRequestOutboxChanged);
}

bool COutboundQueueManager::writeState(CVXLByteBuffer& out)
{
    return serialise(entries_, count_, nextItemNumber_, currentIndex_, out);
}

// A write has ended: each chain whose change it carried goes on. A save
// that nothing waits for has had its failure logged by the saver.
void COutboundQueueManager::stateWritten()
{
    for (AwaitedSave* awaited : {&submitSave_, &sendSave_}) {
        if (!saver_.answered(awaited->number))
            continue;
        const std::int32_t replyCode = awaited->replyCode;
        *awaited = AwaitedSave();
        onStateWritten(replyCode, saver_.lastResult());
    }
}

void COutboundQueueManager::onStateWritten(std::int32_t replyCode, std::int32_t result)
{
    switch (replyCode) {
    case kReplyStateAfterSubmit:
        return onStateAfterSubmit(result);
    case kReplyStateAfterRetry:
        return onStateAfterRetry(result);
    case kReplyStateAfterSend:
        return sendState_ == kSendWritingBeforeSend ? onStateBeforeSend(result) : onStateAfterResult(result);
    case kReplyStateAfterDelete:
        return onStateAfterDelete(result);
    default:
        if (result != kResultSucceeded)
            VXL_LOG_FAILURE("outbound queue: %s not written (%d)", kStateFileName, result);
        return;
    }
}

// Replaces the file whole; without a store or room for the request the
// answer comes at once, as a failure.
void COutboundQueueManager::postFileWrite(
    const CVXLString& name, const CVXLByteBuffer& bytes, std::int32_t replyCode)
{
    auto* write = files_ ? new CVXLFileWriteRequest(replyCode) : nullptr;
    if (!write)
        return answerFailed(replyCode);
    write->fileName = name;
    write->openMode = kFileModeWrite;
    write->buffer = bytes;
    post(files_, write);
}

void COutboundQueueManager::postFileDelete(const CVXLString& name, std::int32_t replyCode)
{
    auto* remove = files_ ? new CVXLFileDeleteRequest(replyCode) : nullptr;
    if (!remove)
        return answerFailed(replyCode);
    remove->fileName = name;
    post(files_, remove);
}

void COutboundQueueManager::answerFailed(std::int32_t replyCode)
{
    auto* failed = new CVXLEvent(kEventNone, replyCode);
    if (!failed) {
        VXL_LOG_FAILURE("outbound queue: no room for an answer (%d)", replyCode);
        return;
    }
    failed->setResult(kResultStorageFailed);
    post(this, failed);
}

void COutboundQueueManager::refreshCounters()
{
    CVXLCounterTable* counters = services_ ? services_->counters() : nullptr;
    if (!counters)
        return;
    counters->set(kCounterPermanentFailures, static_cast<std::int32_t>(permanentFailures_));
    counters->set(kCounterTransientFailures, static_cast<std::int32_t>(transientFailures_));
    for (int c : {1, 3, 4, 5, 6, 7, 8})
        counters->set(c, 0);
    for (std::uint32_t i = 0; i < count_; ++i) {
        const COutboundQueueEntry& e = entries_[i];
        const std::uint32_t status = e.status();
        if (status >= 1 && status <= 4)
            counters->add(kCounterQueued + static_cast<int>(status) - 1, 1);
        const std::int32_t media = e.summary.imageCount + e.summary.videoCount;
        switch (vxlLocationKind(e.summary.mediaLocation)) {
        case kLocationKindOnline:
            counters->add(kCounterOnlineMedia, media);
            break;
        case kLocationKindStoreKind1:
            counters->add(kCounterPhoneMedia, media);
            break;
        case kLocationKindStoreKind2:
            counters->add(kCounterCardMedia, media);
            break;
        default:
            break;
        }
    }
}

// --- "state.oq" -----------------------------------------------------------

bool COutboundQueueManager::serialise(const COutboundQueueEntry* entries, std::uint32_t count,
    std::uint32_t nextItemNumber, std::int32_t currentIndex, CVXLByteBuffer& out)
{
    CVXLByteStream stream;
    stream.writeByte(kFormat);
    stream.writeUInt32(nextItemNumber);
    stream.writeUInt32(count);
    stream.writeByte(currentIndex < 0 ? kNoIndex : static_cast<std::uint8_t>(currentIndex));
    bool whole = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        const COutboundQueueEntry& e = entries[i];
        stream.writeByte(static_cast<std::uint8_t>(e.kind));
        stream.writeUInt32(e.itemNumber);
        stream.writeByte(static_cast<std::uint8_t>(std::min<std::uint32_t>(e.attempts, 255)));
        stream.writeByte(e.rejected ? 1 : 0);
        stream.writeByte(e.sentKept ? 1 : 0);
        stream.writeByte(e.toRecipients ? 1 : 0);
        stream.writeByte(e.displaced ? 1 : 0);
        whole = e.summary.save(stream) && whole;
    }
    out = stream;
    return whole && !stream.isBad();
}

bool COutboundQueueManager::parse(const CVXLByteBuffer& bytes, Loaded& out)
{
    out = Loaded();
    CVXLByteStream in(bytes);
    if (in.remaining() < kStateHeader || in.readByte() != kFormat)
        return false;
    Loaded read;
    read.nextItemNumber = in.readUInt32();
    const std::uint32_t count = in.readUInt32();
    const std::uint8_t index = in.readByte();
    if (in.isBad() || count > kMaxEntries)
        return false;
    read.currentIndex = index == kNoIndex ? -1 : index;
    // Reserved whole: an entry's copy into the list then asks nothing more
    // of the heap.
    try {
        read.entries.reserve(count);
    } catch (const std::bad_alloc&) {
        out.noMemory = true;
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        COutboundQueueEntry e;
        e.kind = in.readByte();
        e.itemNumber = in.readUInt32();
        e.attempts = in.readByte();
        e.rejected = in.readByte() != 0;
        e.sentKept = in.readByte() != 0;
        e.toRecipients = in.readByte() != 0;
        e.displaced = in.readByte() != 0;
        if (in.isBad() || (e.kind != 1 && e.kind != 2) || !e.summary.load(in)) {
            out.noMemory = in.noMemory();
            return false;
        }
        // Numbers name files: one used twice, or one the queue would hand
        // out again, would share them.
        if (e.itemNumber >= read.nextItemNumber)
            return false;
        for (const COutboundQueueEntry& other : read.entries) {
            if (other.itemNumber == e.itemNumber)
                return false;
        }
        read.entries.push_back(e);
    }
    if (in.isBad() || in.remaining() != 0)
        return false;
    out = std::move(read);
    return true;
}
