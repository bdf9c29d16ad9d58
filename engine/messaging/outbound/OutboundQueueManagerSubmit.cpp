#include "engine/messaging/outbound/OutboundQueueManager.h"

#include "engine/access/MediaSelection.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCounterTable.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/core/scenario/ScenarioLayout.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/media/VXLMediaLocation.h"
#include "engine/records/MediaSelectionSource.h"

#include <new>
#include <vector>

namespace {

bool isRecipientScreen(const CScenarioLayout* screen)
{
    return screen
        && (screen->id() == "__vxl_sendto_recipients" || screen->id() == "__vxl_text_sendto_recipients");
}

} // namespace

void COutboundQueueManager::onSubmit(CVXLEvent* event)
{
    auto* request = static_cast<COutboundSubmitRequest*>(event);
    const bool recipientScreen = isRecipientScreen(request->screen);
    // With saves held the submit could never be kept, and the queue's numbers
    // may name the files of a state it could not load.
    if (saver_.held()) {
        VXL_LOG_FAILURE("outbound queue: submit refused, saves held");
        event->setResult(kResultFailed);
        return finishEvent(event);
    }
    if (isFull() || (recipientScreen && request->recipients.count() == 0)) {
        VXL_LOG_INFO(
            "outbound queue: submit refused (%u held, %u recipients)", count_, request->recipients.count());
        event->setResult(kResultFailed);
        return finishEvent(event);
    }
    item_.clear();
    item_.kind = COutboundItem::kKindComposed;
    item_.createdTime = services_ ? services_->nowSeconds() : 0;
    item_.messageId = newMessageId();
    memo_ = request->voiceMemo;
    item_.audioName = memo_ ? memo_->memoName() : CVXLString();
    pendingMedia_.clear();
    nextLocalMedium_ = 0;
    if (!collectSelection(item_))
        return refuseUnstorable(event);
    threadAdd_.recipients.clear();
    // Room for every address at once (the base growth copies the list each
    // tenth); a recipient the heap refuses fails the submit, never drops out.
    const std::uint32_t addresses = request->recipients.count();
    if (!item_.recipients.reserveMore(addresses) || !threadAdd_.recipients.reserveMore(addresses))
        return refuseUnstorable(event);
    for (std::uint32_t i = 0; i < addresses; ++i) {
        const CVXLString address = request->recipients.at(static_cast<int>(i));
        if (!item_.recipients.insertAt(address, static_cast<int>(item_.recipients.count()))
            || !threadAdd_.recipients.insertAt(address, static_cast<int>(threadAdd_.recipients.count())))
            return refuseUnstorable(event);
    }
    if (request->screen)
        item_.fillFieldGroups(*request->screen);
    item_.priority = request->priority;
    itemStream_.clear();
    if (!item_.save(itemStream_))
        return refuseUnstorable(event);
    summary_.clear();
    summary_.fromItem(item_);
    summary_.extra = 0;
    pendingSubmit_ = event;
    submitKind_ = COutboundItem::kKindComposed;
    submitToRecipients_ = recipientScreen;
    threadAdd_.messageId = item_.messageId;
    threadAdd_.sender = services_ ? services_->ownNumber() : CVXLString();
    threadAdd_.queued = 1;
    threadAdd_.sent = 1;
    threadAdd_.sentTime = item_.createdTime;
    const bool deleteSent = services_ && services_->deleteSentMessages();
    if (deleteSent || !recipientScreen || !threads_)
        return continueSubmit();
    submitState_ = kSubmitThreadDatabase;
    post(threads_, &threadAdd_);
}

// False when the heap refused a part or the list of the media: the message
// would go without them.
bool COutboundQueueManager::collectSelection(COutboundItem& item)
{
    if (!selection_)
        return true;
    std::vector<CVXLMediaItem*> selected;
    try {
        selected = selection_->selectedMedia();
        pendingMedia_.reserve(selected.size());
    } catch (const std::bad_alloc&) {
        VXL_LOG_FAILURE("outbound queue: the selected media not taken: no memory");
        return false;
    }
    for (CVXLMediaItem* element : selected) {
        if (!element)
            continue;
        const CVXLMediaDescriptor descriptor = element->descriptor();
        // Items listed by the Media Access Manager name their store in their
        // location text; their media reference carries no location. Once
        // uploaded, a local item's location text is its uid, and only the
        // list that holds it still names its store (without one, the server
        // has it by its uid): else a picture sent before in the same run
        // would leave the message.
        std::uint32_t location = static_cast<std::uint32_t>(descriptor.value);
        if (element->online() && vxlLocationKind(location) != kLocationKindOnline)
            location = kLocationKindOnline;
        else if (const std::uint32_t listed = CMediaSelection::packedLocationOf(*element))
            location = listed;
        else if (element->locatedByUid()) {
            const std::uint32_t listed = selection_->listedLocation(*element);
            location = listed != 0 ? listed : kLocationKindOnline;
        }
        const std::uint32_t kind = vxlLocationKind(location);
        if ((kind != kLocationKindOnline && !vxlLocationIsLocal(location))
            || (descriptor.uid.length() == 0 && descriptor.id.length() == 0)) {
            VXL_LOG_INFO("outbound queue: selected \"%s\" (uid \"%s\", location %x) is not in the phone, "
                         "on the card or online; the message goes without it",
                descriptor.id.c_str(), descriptor.uid.c_str(), location);
            continue;
        }
        const CVXLString mimeType
            = element->mediaRef().get() ? element->mediaRef().get()->getMimeType() : CVXLString();
        if (!item.addMediaPart(
                CVXLMediaIdentity(static_cast<std::int32_t>(location), descriptor.uid, descriptor.id),
                mimeType)) {
            VXL_LOG_FAILURE("outbound queue: selected \"%s\" not taken: no memory", descriptor.id.c_str());
            return false;
        }
        if (kind != kLocationKindOnline) {
            pendingMedia_.emplace_back(element, location);
            element->bumpCounter();
        }
    }
    return true;
}

void COutboundQueueManager::onSubmitPrepared(CVXLEvent* event)
{
    auto* request = static_cast<COutboundSubmitPreparedRequest*>(event);
    if (isFull()) {
        VXL_LOG_INFO("outbound queue: prepared submit refused, %u held", count_);
        event->setResult(kResultFailed);
        return finishEvent(event);
    }
    item_.clear();
    item_.kind = COutboundItem::kKindPreparedMms;
    item_.createdTime = services_ ? services_->nowSeconds() : 0;
    for (int i = 0; i < COutboundItem::kPreparedTexts; ++i)
        item_.texts[i] = request->texts[i];
    item_.value = request->value;
    summary_.clear();
    summary_.mediaLocation = 0;
    summary_.recipients = request->texts[1];
    summary_.text = request->texts[4];
    summary_.createdTime = item_.createdTime;
    summary_.extra = 0;
    // The item keeps the relay's id; the entry gets one of the queue's own
    // so that the outbox can name it.
    summary_.messageId = newMessageId();
    memo_ = nullptr;
    pendingMedia_.clear();
    nextLocalMedium_ = 0;
    itemStream_.clear();
    if (!item_.save(itemStream_))
        return refuseUnstorable(event);
    pendingSubmit_ = event;
    submitKind_ = COutboundItem::kKindPreparedMms;
    submitToRecipients_ = true;
    continueSubmit();
}

// An item its file cannot hold (a list past its count) would be stored
// empty and never sent: the submit fails before anything is written.
void COutboundQueueManager::refuseUnstorable(CVXLEvent* event)
{
    VXL_LOG_FAILURE("outbound queue: submit refused, its item cannot be stored (%u recipients)",
        item_.recipients.count());
    takeBackPendingCounts();
    pendingMedia_.clear();
    memo_ = nullptr;
    item_.clear();
    threadAdd_.recipients.clear();
    itemStream_.clear();
    summary_.clear();
    event->setResult(kResultFailed);
    finishEvent(event);
}

// Local media are saved one at a time before the message's files are
// written.
void COutboundQueueManager::continueSubmit()
{
    submitState_ = kSubmitPreparingMedia;
    if (nextLocalMedium_ < pendingMedia_.size() && localMedia_) {
        mediaSave_.item = pendingMedia_[nextLocalMedium_].first;
        mediaSave_.packedLocation = pendingMedia_[nextLocalMedium_++].second;
        post(localMedia_, &mediaSave_);
        return;
    }
    startSubmitWrites();
}

void COutboundQueueManager::onMediaSaved(CVXLEvent* reply)
{
    // Finishing the reply resets its result.
    const std::int32_t result = reply->result();
    CVXLMediaItem* item = mediaSave_.item;
    finishEvent(reply);
    mediaSave_.item = nullptr;
    mediaSave_.packedLocation = 0;
    // The message goes all the same; only the item's pending count is not on
    // disk, so it is taken back from the item as well.
    if (result != kResultSucceeded && item) {
        VXL_LOG_FAILURE("outbound queue: \"%s\" could not be saved (%d); its pending count is not kept",
            item->id().c_str(), result);
        item->decCounter();
        pendingMedia_[nextLocalMedium_ - 1].first = nullptr;
    }
    continueSubmit();
}

void COutboundQueueManager::startSubmitWrites()
{
    submitItemNumber_ = nextItemNumber_++;
    submitAppended_ = false;
    memoBytes_.clear();
    if (submitCalledOff())
        return undoSubmit(kResultCancelled, 0);
    if (!memo_)
        return writeItemFile();
    submitState_ = kSubmitCopyingMemo;
    memoSource_.attach(memo_);
    memoAdapter_.setSource(&memoSource_);
    memoAdapter_.setDestination(&memoSink_);
    post(&memoAdapter_, &memoRun_);
}

void COutboundQueueManager::onMemoCopied(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    finishEvent(reply);
    if (result != kResultSucceeded || submitCalledOff()) {
        VXL_LOG_FAILURE("outbound queue: voice memo not copied (%d)", result);
        return undoSubmit(result != kResultSucceeded ? result : kResultCancelled, 0);
    }
    memoBytes_ = memoSink_.data();
    writeItemFile();
}

void COutboundQueueManager::writeItemFile()
{
    submitState_ = kSubmitWritingItem;
    postFileWrite(itemFileName(submitItemNumber_), itemStream_, kReplyItemWritten);
}

void COutboundQueueManager::onItemWritten(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    finishEvent(reply);
    if (result != kResultSucceeded)
        return undoSubmit(result, 5);
    if (submitCalledOff())
        return undoSubmit(kResultCancelled, 0);
    if (!memo_) {
        appendEntry();
        return;
    }
    submitState_ = kSubmitWritingAudio;
    postFileWrite(audioFileName(submitItemNumber_), memoBytes_, kReplyAudioWritten);
}

void COutboundQueueManager::onAudioWritten(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    finishEvent(reply);
    if (result != kResultSucceeded)
        return undoSubmit(result, 6);
    if (submitCalledOff())
        return undoSubmit(kResultCancelled, 0);
    appendEntry();
}

// Displaces queued entries of the lowest priority while too many are
// active, then takes the next slot and has "state.oq" name it.
void COutboundQueueManager::appendEntry()
{
    submitState_ = kSubmitWritingState;
    submitDisplacedCount_ = 0;
    std::uint32_t active = 0;
    for (std::uint32_t i = 0; i < count_; ++i)
        active += entries_[i].active();
    if (active >= kMaxActive) {
        for (std::uint32_t n = active - (kMaxActive - 1); n > 0 && submitDisplacedCount_ < kMaxEntries; --n) {
            int lowest = -1;
            for (std::uint32_t i = 0; i < count_; ++i) {
                if (entries_[i].status() != 1)
                    continue;
                if (lowest < 0 || entries_[i].summary.priority < entries_[lowest].summary.priority)
                    lowest = static_cast<int>(i);
            }
            if (lowest < 0)
                break;
            entries_[lowest].displaced = 1;
            submitDisplaced_[submitDisplacedCount_++] = entries_[lowest].itemNumber;
            VXL_LOG_INFO("outbound queue: %s displaced", entries_[lowest].summary.messageId.c_str());
            refreshCounters();
        }
    }
    COutboundQueueEntry& e = entries_[count_];
    e = COutboundQueueEntry();
    e.kind = static_cast<std::uint32_t>(submitKind_);
    e.itemNumber = submitItemNumber_;
    e.toRecipients = submitToRecipients_ ? 1 : 0;
    e.summary = summary_;
    summary_.clear();
    ++count_;
    submitAppended_ = true;
    saveState(kReplyStateAfterSubmit);
}

void COutboundQueueManager::onStateAfterSubmit(std::int32_t result)
{
    if (result != kResultSucceeded)
        return undoSubmit(result, 5);
    if (services_)
        services_->pushUIRequestCode(kUIRequestOutboxChanged);
    completeSubmit(kResultSucceeded);
}

// The media's pending counts go back to what they were before the submit.
void COutboundQueueManager::takeBackPendingCounts()
{
    for (const auto& medium : pendingMedia_) {
        if (medium.first)
            medium.first->decCounter();
    }
}

// Takes the new entry back and deletes what was written, so a failed submit
// leaves neither an entry without files nor files without an entry.
void COutboundQueueManager::undoSubmit(std::int32_t result, std::int32_t memoStep)
{
    VXL_LOG_FAILURE("outbound queue: submit of item %u failed (%d)", submitItemNumber_, result);
    // The memo of a requester that cancelled or went away is not touched.
    if (memo_ && memoStep != 0 && !submitCalledOff())
        memo_->submitFailed(memoStep);
    undoResult_ = result;
    submitState_ = kSubmitUndoing;
    takeBackPendingCounts();
    nextLocalMedium_ = 0;
    if (submitAppended_) {
        const int index = findByItemNumber(submitItemNumber_);
        if (index >= 0) {
            for (std::uint32_t i = static_cast<std::uint32_t>(index); i + 1 < count_; ++i)
                entries_[i] = entries_[i + 1];
            entries_[--count_] = COutboundQueueEntry();
        }
        for (std::uint32_t i = 0; i < submitDisplacedCount_; ++i) {
            const int displaced = findByItemNumber(submitDisplaced_[i]);
            if (displaced >= 0)
                entries_[displaced].displaced = 0;
        }
        submitDisplacedCount_ = 0;
        submitAppended_ = false;
        refreshCounters();
    }
    if (threadAdd_.messageId.length() != 0 && threads_ && submitKind_ == COutboundItem::kKindComposed
        && submitToRecipients_ && !(services_ && services_->deleteSentMessages())) {
        auto* remove = new CThreadRemoveRequest(kReplyUnawaited);
        if (remove) {
            remove->messageId = threadAdd_.messageId;
            post(threads_, remove);
        }
    }
    if (!files_)
        return takeBackNextMedium();
    postFileDelete(itemFileName(submitItemNumber_), kReplyUndoItem);
}

void COutboundQueueManager::onUndoStep(CVXLEvent* reply)
{
    const std::int32_t code = reply->replyCode();
    // Finishing the reply resets its result.
    const std::int32_t result = reply->result();
    finishEvent(reply);
    if (code == kReplyUndoMedium && result != kResultSucceeded && mediaUndo_.item)
        VXL_LOG_FAILURE("outbound queue: \"%s\" not saved with its pending count taken back (%d)",
            mediaUndo_.item->id().c_str(), result);
    mediaUndo_.item = nullptr;
    mediaUndo_.packedLocation = 0;
    if (code == kReplyUndoItem)
        return postFileDelete(audioFileName(submitItemNumber_), kReplyUndoAudio);
    takeBackNextMedium();
}

// Saves the media whose counts the undo took back, one at a time, then
// answers the submit.
void COutboundQueueManager::takeBackNextMedium()
{
    while (nextLocalMedium_ < pendingMedia_.size() && !pendingMedia_[nextLocalMedium_].first)
        ++nextLocalMedium_;
    if (nextLocalMedium_ >= pendingMedia_.size() || !localMedia_)
        return completeSubmit(undoResult_);
    mediaUndo_.item = pendingMedia_[nextLocalMedium_].first;
    mediaUndo_.packedLocation = pendingMedia_[nextLocalMedium_++].second;
    post(localMedia_, &mediaUndo_);
}

void COutboundQueueManager::completeSubmit(std::int32_t result)
{
    CVXLEvent* request = takeHeld(pendingSubmit_);
    submitKind_ = 0;
    submitState_ = kSubmitIdle;
    itemStream_.clear();
    memoBytes_.clear();
    memo_ = nullptr;
    memoSource_.attach(nullptr);
    item_.clear();
    pendingMedia_.clear();
    nextLocalMedium_ = 0;
    submitDisplacedCount_ = 0;
    threadAdd_.messageId.clear();
    refreshCounters();
    if (request) {
        request->setResult(result);
        finishEvent(request);
    }
    if (result == kResultSucceeded) {
        if (retryTimer_.isBusy())
            cancelEvent(&retryTimer_);
        postWakeUp();
    }
    runDeferred();
}

void COutboundQueueManager::MemoSource::attach(COutboundVoiceMemo* memo)
{
    memo_ = memo;
    opened_ = false;
    pendingAnswer_ = nullptr;
    pendingReader_ = nullptr;
}

void COutboundQueueManager::MemoSource::cut(bool requesterThere)
{
    COutboundVoiceMemo* memo = memo_;
    const bool opened = opened_;
    CVXLCallback* answer = pendingAnswer_;
    CVXLOemXferReader* reader = pendingReader_;
    attach(nullptr);
    if (memo && opened && requesterThere)
        memo->close();
    if (answer)
        answer->call(kNotOpen);
    if (reader)
        reader->status(kNotOpen);
}

void COutboundQueueManager::MemoSource::open(CVXLCallback* callback)
{
    if (!reachable())
        return vxlReport(callback, kNotOpen);
    opened_ = true;
    pendingAnswer_ = callback;
    memo_->open(this);
}

// Left open when the memo is out of reach: the cut closes it for a requester
// that is still there.
void COutboundQueueManager::MemoSource::close()
{
    if (!opened_ || !reachable())
        return;
    opened_ = false;
    memo_->close();
}

void COutboundQueueManager::MemoSource::read(CVXLOemXferReader* reader, std::int32_t size)
{
    if (!reachable())
        return reader->status(kNotOpen);
    pendingReader_ = reader;
    memo_->read(this, size);
}

void COutboundQueueManager::MemoSource::rewind(CVXLCallback* callback)
{
    if (!reachable())
        return vxlReport(callback, kNotOpen);
    pendingAnswer_ = callback;
    memo_->rewind(this);
}

std::int32_t COutboundQueueManager::MemoSource::getSize()
{
    return reachable() ? memo_->getSize() : 0;
}

const char16_t* COutboundQueueManager::MemoSource::getMimeType()
{
    return reachable() ? memo_->getMimeType() : u"";
}

void COutboundQueueManager::MemoSource::data(const std::uint8_t* bytes, std::uint32_t count)
{
    if (pendingReader_)
        pendingReader_->data(bytes, count);
}

void COutboundQueueManager::MemoSource::status(std::int32_t code)
{
    if (CVXLOemXferReader* reader = pendingReader_) {
        pendingReader_ = nullptr;
        reader->status(code);
    }
}

void COutboundQueueManager::MemoSource::call(std::uint32_t value)
{
    if (CVXLCallback* answer = pendingAnswer_) {
        pendingAnswer_ = nullptr;
        answer->call(value);
    }
}
