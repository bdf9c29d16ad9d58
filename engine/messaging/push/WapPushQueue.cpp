/*
 * Keeps received WAP push items in a queue that is saved to a file after each change and read back
 * at start. Pushes are held by setWaiting until the saved queue is loaded, and they then join
 * behind it as copies. The queue is bounded by kMaxItems but may grow to kMaxHeld while no item
 * has failed. A consumer picks items with nextDue and nextWait and ends them with popHead,
 * retryHead or moveToHead. Attempts persist, and an unclean shut-down counts against the head.
 */
#include "engine/messaging/push/WapPushQueue.h"

#include "engine/core/base/VXLByteStream.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/files/VXLFileStoreManager.h"
#include "engine/messaging/push/WapPushRequest.h"

namespace {

// attempts, fetchNow and the PDU's length word.
constexpr std::uint32_t kItemHeader = 12;

} // namespace

CWapPushQueue::~CWapPushQueue()
{
    // Every item still queued is deleted with the queue.
    clear();
}

void CWapPushQueue::clear()
{
    while (CVXLObject* item = items_.popFront())
        delete item;
}

void CWapPushQueue::onEvent(CVXLEvent* event)
{
    if (event->kind() == kEventReply) {
        if (event->replyCode() == kReplyRead)
            return onRead(event);
        // Replies other than the read are offered to the saver, and those it does not take are
        // finished here; a pending stop may then finish.
        if (!saver_.onWritten(event))
            finishEvent(event);
        return finishStopWhenSaved();
    }
    switch (event->requestCode()) {
    case kEventStart:
        return onStart(event);
    case kEventStop:
        return onStop(event);
    case kRequestPush:
        return onPush(event);
    default:
        return finishEvent(event);
    }
}

// No push is taken before the saved queue is in, so none goes ahead of it.
void CWapPushQueue::onStart(CVXLEvent* event)
{
    // With no file store the queue is loaded at once and empty, and nothing is held.
    if (!files_) {
        loaded_ = true;
        return finishEvent(event);
    }
    // The start finishes at once, but the handler waits, so pushes stay held until onRead resumes
    // it.
    setWaiting(true);
    readRequest_.fileName = kFileName;
    readRequest_.readStart = 0;
    readRequest_.readLength = 0;
    readRequest_.buffer.clear();
    post(files_, &readRequest_);
    finishEvent(event);
}

void CWapPushQueue::onRead(CVXLEvent* reply)
{
    const bool ok = reply->succeeded();
    const CVXLByteBuffer bytes = readRequest_.buffer;
    readRequest_.buffer.clear();
    saver_.holdUnlessAbsent(reply->result());
    finishEvent(reply);
    loaded_ = true;
    resume();
    bool noMemory = false;
    // A failed or empty read loads nothing, and the queue goes on empty.
    if (ok && bytes.length() != 0 && !parse(bytes, &noMemory)) {
        if (noMemory) {
            saver_.holdForNoMemory();
        } else {
            VXL_LOG_FAILURE("push queue: damaged %s (%u bytes): not loaded", kFileName, bytes.length());
            saver_.keepDamagedCopy();
        }
    }
    // The count runs after the load so that it sees the saved head; the services are told about
    // waiting pushes even when the queue is empty.
    countUncleanShutdown();
    if (services_)
        services_->pushWaiting();
    finishStopWhenSaved();
}

// The head was being handled when the last run ended without a clean
// shut-down: it may be what ended it.
void CWapPushQueue::countUncleanShutdown()
{
    // Only a reported unclean shut-down with a non-empty queue counts.
    if (!services_ || services_->uncleanShutdowns() == 0 || items_.count() == 0)
        return;
    auto* head = static_cast<CWapPushItem*>(items_.front());
    const std::uint32_t before = head->attempts;
    head->backAfterCrash = true;
    // A head already at kLastAttempt is dropped; any other head gains one attempt and is flagged
    // backAfterCrash.
    if (before >= kLastAttempt) {
        VXL_LOG_INFO("push queue: head dropped after an unclean shut-down (%u attempts)", before);
        popHead(nullptr);
    } else {
        head->attempts = before + 1;
    }
    // The file is saved in both cases, including after popHead's own save.
    save();
}

// A push to a full queue with no failed item is held beyond the bound: the
// items held are tried without delay, and the first to fail makes room.
void CWapPushQueue::onPush(CVXLEvent* event)
{
    const auto* request = static_cast<CWapPushRequest*>(event);
    // At the bound, a failed item is dropped first if there is one.
    if (items_.count() >= kMaxItems)
        dropFailedItem();
    // Example: with kMaxItems queued and none failed, the push joins as item kMaxItems+1; at
    // kMaxHeld it is dropped.
    const bool queued = items_.count() < kMaxHeld && append(request->item);
    if (!queued)
        VXL_LOG_FAILURE(
            "push queue: a push of %u bytes dropped, %u held", request->item.pdu.length(), items_.count());
    else if (items_.count() > kMaxItems)
        VXL_LOG_INFO("push queue: full, none failed; a push held as item %u", items_.count());
    // The file is saved even for a push that was dropped.
    save();
    finishEvent(event);
    if (queued && services_)
        services_->pushWaiting();
}

// A full queue makes room for a new push by dropping the item that failed
// most often (the first of them), never one not tried yet nor the head,
// which may be out being handled.
bool CWapPushQueue::dropFailedItem()
{
    const CWapPushItem* victim = nullptr;
    // Because most starts at 0, only an item with at least one attempt can be chosen. The strict >
    // keeps the first of several equal items, and the head is skipped.
    std::uint32_t most = 0;
    for (CVXLListIterator it = items_.begin(); !it.atEnd(); it.advance()) {
        const auto* item = static_cast<const CWapPushItem*>(it.current());
        if (item != items_.front() && item->attempts > most) {
            victim = item;
            most = item->attempts;
        }
    }
    if (!victim || !items_.remove(victim))
        return false;
    delete victim;
    VXL_LOG_INFO("push queue: full, a push tried %u times dropped for a new one", most);
    return true;
}

bool CWapPushQueue::append(const CWapPushItem& item)
{
    auto* copy = new CWapPushItem;
    if (!copy)
        return false;
    // failedAt, waitMs and backAfterCrash are not copied, so a new item is due at once.
    copy->fetchNow = item.fetchNow;
    copy->attempts = item.attempts;
    copy->pdu = item.pdu;
    // A PDU copy shorter than its source counts as a failed copy, and the item is not queued.
    if (copy->pdu.length() != item.pdu.length() || !items_.append(copy)) {
        delete copy;
        return false;
    }
    return true;
}

bool CWapPushQueue::popHead(CWapPushItem* out)
{
    auto* head = static_cast<CWapPushItem*>(items_.popFront());
    if (!head)
        return false;
    // out may be null when the item is only dropped; failedAt and waitMs are not copied to it.
    if (out) {
        out->fetchNow = head->fetchNow;
        out->attempts = head->attempts;
        out->pdu = head->pdu;
        out->backAfterCrash = head->backAfterCrash;
    }
    delete head;
    save();
    return true;
}

void CWapPushQueue::retryHead(std::uint32_t now, std::uint32_t waitMs)
{
    auto* head = static_cast<CWapPushItem*>(items_.front());
    if (!head)
        return;
    // The log counts this failure too, so a head at kLastAttempt shows kLastAttempt+1.
    if (head->attempts >= kLastAttempt) {
        VXL_LOG_INFO("push queue: a push dropped after %u attempts", head->attempts + 1);
        popHead(nullptr);
        return;
    }
    // Past kMaxItems, the head that just failed is dropped to shrink the overflow that onPush
    // allowed.
    if (items_.count() > kMaxItems) {
        VXL_LOG_INFO("push queue: full, a push tried %u times dropped for a new one", head->attempts + 1);
        popHead(nullptr);
        return;
    }
    // The head moves to the tail with one more attempt and its wait starting now.
    items_.popFront();
    ++head->attempts;
    head->failedAt = now;
    head->waitMs = waitMs;
    if (!items_.append(head)) {
        // No node for the tail: the item goes back to the head instead of
        // being lost.
        CVXLObjectQueue rest;
        // The rest are moved to a temporary queue so that the head can be appended first, which
        // puts it back at the front.
        while (CVXLObject* item = items_.popFront())
            rest.append(item);
        items_.append(head);
        while (CVXLObject* item = rest.popFront())
            items_.append(item);
    }
    save();
}

const CWapPushItem* CWapPushQueue::nextDue(std::uint32_t now) const
{
    // Gives the first due item in queue order, which need not be the head; gives null when none is
    // due.
    for (CVXLListIterator it = items_.begin(); !it.atEnd(); it.advance()) {
        const auto* item = static_cast<const CWapPushItem*>(it.current());
        if (item->isDue(now))
            return item;
    }
    return nullptr;
}

std::uint32_t CWapPushQueue::nextWait(std::uint32_t now) const
{
    std::uint32_t soonest = kNoWait;
    for (CVXLListIterator it = items_.begin(); !it.atEnd(); it.advance()) {
        const auto* item = static_cast<const CWapPushItem*>(it.current());
        // The unsigned subtraction tolerates the tick wrapping. Example: failedAt 1000, waitMs
        // 500, now 1200 gives 300 left.
        const std::uint32_t left = item->isDue(now) ? 0 : item->waitMs - (now - item->failedAt);
        if (left < soonest)
            soonest = left;
    }
    // An empty queue gives kNoWait, and any due item gives 0.
    return soonest;
}

void CWapPushQueue::moveToHead(const CWapPushItem* item)
{
    // The file is saved only when the item was really moved.
    if (item && item != items_.front() && items_.moveToFront(item))
        save();
}

bool CWapPushQueue::serialise(CVXLByteBuffer& out) const
{
    CVXLByteStream stream;
    stream.writeByte(kFormat);
    stream.writeUInt32(items_.count());
    for (CVXLListIterator it = items_.begin(); !it.atEnd(); it.advance()) {
        const auto* item = static_cast<const CWapPushItem*>(it.current());
        // Each item is stored as attempts, then fetchNow, then the PDU.
        stream.writeUInt32(item->attempts);
        stream.writeUInt32(item->fetchNow);
        stream.writeBuffer(item->pdu);
    }
    out = stream;
    return !stream.isBad();
}

bool CWapPushQueue::parse(const CVXLByteBuffer& bytes, bool* noMemory)
{
    if (noMemory)
        *noMemory = false;
    CVXLByteStream in(bytes);
    // Five bytes are the format byte and the item count.
    if (in.remaining() < 5 || in.readByte() != kFormat)
        return false;
    const std::uint32_t stored = in.readUInt32();
    // At most kMaxHeld items are read; the bytes of any further items are ignored.
    const std::uint32_t n = stored < kMaxHeld ? stored : kMaxHeld;
    CVXLObjectQueue read;
    bool whole = true;
    for (std::uint32_t i = 0; i < n && whole; ++i) {
        // An item without a full header ends the parse as damaged.
        if (in.remaining() < kItemHeader) {
            whole = false;
            break;
        }
        auto* item = new CWapPushItem;
        if (!item) {
            in.markNoMemory();
            whole = false;
            break;
        }
        item->attempts = in.readUInt32();
        item->fetchNow = in.readUInt32();
        item->pdu = in.readBuffer();
        // A failure to queue the item into read is recorded as a lack of memory.
        if (!in.isBad() && !read.append(item))
            in.markNoMemory();
        if (in.isBad()) {
            delete item;
            whole = false;
        }
    }
    // Trailing bytes count as damage only when the whole count was read.
    if (whole && stored <= kMaxHeld && in.remaining() != 0)
        whole = false;
    // The items join the queue all or none: one the heap refuses a node
    // takes those before it out again.
    std::uint32_t joined = 0;
    // The items join behind anything already queued and stop quietly at kMaxHeld; items that did
    // not join are deleted below.
    for (CVXLListIterator it = read.begin(); whole && !it.atEnd() && items_.count() < kMaxHeld;
         it.advance()) {
        if (!items_.append(it.current())) {
            in.markNoMemory();
            whole = false;
            break;
        }
        ++joined;
    }
    // On any failure, the items that already joined are taken out again, leaving the queue as it
    // was.
    if (!whole) {
        CVXLListIterator it = read.begin();
        for (std::uint32_t i = 0; i < joined; ++i, it.advance())
            items_.remove(it.current());
        joined = 0;
    }
    // The first joined items now belong to items_, so only the rest are deleted.
    for (std::uint32_t i = 0; CVXLObject* item = read.popFront(); ++i) {
        if (i >= joined)
            delete item;
    }
    if (!whole) {
        if (noMemory)
            *noMemory = in.noMemory();
        return false;
    }
    if (stored > kMaxHeld)
        VXL_LOG_INFO("push queue: %s holds %u items, the first %u kept", kFileName, stored, kMaxHeld);
    return true;
}

// A queue that has ended writes nothing more: no reply could reach it.
void CWapPushQueue::save()
{
    saver_.save();
}

void CWapPushQueue::stateNotSaved(std::int32_t result)
{
    (void)result;
    // The saver's outcome is reported to the services; the result code itself is not used.
    if (services_)
        services_->queueStored(false);
}

void CWapPushQueue::stateSaved()
{
    if (services_)
        services_->queueStored(true);
}

void CWapPushQueue::onStop(CVXLEvent* event)
{
    stopPending_ = event;
    finishStopWhenSaved();
}

void CWapPushQueue::finishStopWhenSaved()
{
    // The stop finishes only when it is pending, the saver is idle and no read is out; write
    // replies and the read reply call this again.
    if (!stopPending_ || !saver_.idle() || readRequest_.isBusy())
        return;
    CVXLEvent* stop = stopPending_;
    stopPending_ = nullptr;
    finishEvent(stop);
}
