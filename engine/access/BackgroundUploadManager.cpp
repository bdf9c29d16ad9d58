/*
 * Uploads records from the queue file one at a time in the background, and serves media upload
 * batches. A wake-up reads the record at cursor_ only when there is no batch, data comm is
 * allowed, there is no activity, no retry is pending and the outbound queue is empty. After a
 * restart the first read takes the whole file so the cursor can be checked. The record is then
 * posted to the media upload manager; success moves the cursor and lowers the location counts,
 * failure arms a retry timer, and a record tried kMaxAttempts times is given up and saved locally.
 * upload_ names the single step in flight, and each reply handler sets it back before waking
 * again. The cursor, the retry count and the two counts are kept as decimal settings keys.
 */
#include "engine/access/BackgroundUploadManager.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/core/jobs/VXLCounterTable.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/core/settings/VXLPersStore.h"
#include "engine/files/VXLFileStoreCodes.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/media/VXLMediaLocation.h"
#include "engine/media/VXLMediaStoreManager.h"
#include "engine/records/OutboundQueueView.h"

#include <cstdio>
#include <string>

namespace {

// Set by the constructor and cleared only by the destructor of that same object.
CBackgroundUploadManager* gInstance = nullptr;

// The upload service's answer that drops everything queued, with 52.
constexpr std::int32_t kStatusDropQueue = 274;
// Leads to the record being given up: onUploaded sets retries_ to kMaxAttempts, so the next read
// gives it up.
constexpr std::int32_t kStatusItemRefused = 273;

// A saved key: decimal digits, anything else reads as 0.
std::uint32_t readKey(const CVXLPersStore& store, const char* key)
{
    CVXLString text;
    if (!store.get(key, &text))
        return 0;
    // Accumulates in 64 bits so the check below catches values over 2^31 - 1 before they can wrap;
    // "2147483648" reads as 0.
    std::uint64_t value = 0;
    for (std::uint32_t i = 0; i < text.length(); ++i) {
        const char c = text.c_str()[i];
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + std::uint64_t(c - '0');
        if (value > 0x7FFFFFFF)
            return 0;
    }
    return static_cast<std::uint32_t>(value);
}

CVXLString decimal(std::uint32_t value)
{
    // 16 bytes hold the at most 10 digits of a uint32 plus the NUL.
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    return CVXLString(text);
}

// The size of the record at data, one whose text holds a NUL included (its
// lengths still frame it); 0 when no record is framed there.
std::size_t sizeOfRecord(CUploadQueueRecord& record, const std::uint8_t* data, std::size_t length)
{
    // decode is tried first and frame only when it fails, so a damaged record whose lengths still
    // hold is stepped over rather than ending the walk.
    const std::size_t size = record.decode(data, length);
    return size != 0 ? size : record.frame(data, length);
}

} // namespace

std::uint32_t CBackgroundUploadManager::Owner::storeLocation(std::uint16_t storeId)
{
    const CVXLMediaStoreManager* stores = CVXLMediaStoreManager::instance();
    return stores ? stores->locationById(storeId) : 0;
}

CBackgroundUploadManager::CBackgroundUploadManager()
{
    gInstance = this;
}

// Owns batchItem_, givenUpItem_, saving_'s item and the items in unsaved_ and onDisk_.
CBackgroundUploadManager::~CBackgroundUploadManager()
{
    if (gInstance == this)
        gInstance = nullptr;
    delete batchItem_;
    delete givenUpItem_;
    for (const QueuedItem& queued : unsaved_)
        delete queued.item;
    for (const QueuedItem& queued : onDisk_)
        delete queued.item;
    delete saving_.item;
}

CBackgroundUploadManager* CBackgroundUploadManager::instance()
{
    return gInstance;
}

// Posts at most one wake-up. It does nothing while one is pending, while a step is in flight (that
// step's reply wakes again) or once a stop was requested.
void CBackgroundUploadManager::wakeUp()
{
    if (wake_.isBusy() || upload_ != Upload::Idle || stopRequested())
        return;
    post(this, &wake_);
}

void CBackgroundUploadManager::settingsSaved(std::uint32_t changeCount)
{
    // The signed difference keeps working across wrap-around: with cursorSetBackAt_ 0xFFFFFFFE and
    // changeCount 1 the difference is 3, so the lowered cursor counts as saved and cursorSaved_ is
    // posted.
    if (!cursorSetBack_ || static_cast<std::int32_t>(changeCount - cursorSetBackAt_) < 0)
        return;
    cursorSetBack_ = false;
    if (!cursorSaved_.isBusy() && !stopRequested())
        post(this, &cursorSaved_);
}

void CBackgroundUploadManager::onUiRequest(std::int32_t code)
{
    switch (code) {
    case kUIRequestDataCommOff:
    case kUIRequestDataCommOn:
        // Both codes read the permission again from the owner; only an allowed state wakes.
        dataCommAllowed_ = owner_ && owner_->dataCommAllowed();
        if (dataCommAllowed_)
            wakeUp();
        break;
    case kUIRequestActivityBegan:
    case kUIRequestActivityEnded:
        if (owner_ && owner_->hasNoActivity())
            wakeUp();
        break;
    default:
        break;
    }
}

void CBackgroundUploadManager::onEvent(CVXLEvent* event)
{
    const std::int32_t code = event->effectiveCode();
    // Replies come first, then this manager's own events by identity, then the rest by code.
    if (event->kind() == kEventReply)
        return onReply(event);
    if (event == &wake_) {
        finishEvent(event);
        return onWakeUp();
    }
    if (event == &retryTimer_) {
        finishEvent(event);
        return wakeUp();
    }
    if (event == &cursorSaved_) {
        finishEvent(event);
        return queueMoved();
    }
    switch (code) {
    case kEventStart:
        return onStart(event);
    case kEventStop:
        // The upload under way is not seen through: no attempt either.
        if (upload_ == Upload::Uploading)
            giveAttemptBack();
        // The batch is answered cancelled and cleared before the base handler sees the stop.
        if (batch_) {
            CMediaUploadRequest* batch = batch_;
            batch_ = nullptr;
            ending_ = false;
            batch->setResult(kResultCancelled);
            finishEvent(batch);
        }
        cancelEvent(&retryTimer_);
        return CVXLEventHandler::onEvent(event);
    case kEventCancelNotice:
        cancel_ = true;
        // The batch is dropped at once only when the notice cancels this batch and it is not in
        // progress.
        if (batch_ && static_cast<CVXLCancelNotice*>(event)->cancelled() == batch_ && !isInProgress(batch_))
            dropGoneBatch();
        return CVXLEventHandler::onEvent(event);
    case kWakeUp:
        // Posted by another job (the outbound queue when it has nothing to send).
        finishEvent(event);
        return wakeUp();
    default:
        return onRequest(event);
    }
}

void CBackgroundUploadManager::onStart(CVXLEvent* event)
{
    dataCommAllowed_ = owner_ && owner_->dataCommAllowed();
    loadKeys();
    // A whole read must check the cursor again, and rescan_ forces a read even when the saved
    // counts are 0.
    cursorChecked_ = false;
    rescan_ = true;
    event->setResult(kResultSucceeded);
    finishEvent(event);
    wakeUp();
}

void CBackgroundUploadManager::onRequest(CVXLEvent* event)
{
    auto* request
        = event->requestCode() == kEventMediaUpload ? dynamic_cast<CMediaUploadRequest*>(event) : nullptr;
    // Only kEventMediaUpload requests are served, and only with an owner.
    if (!request || !owner_) {
        VXL_LOG_INFO(
            "background upload: request %x is not served here", static_cast<unsigned>(event->requestCode()));
        event->setResult(kResultFailed);
        return finishEvent(event);
    }
    // Batches come one at a time: the next one waits in the incoming queue
    // until this one is answered.
    batch_ = request;
    batchIndex_ = 0;
    cancel_ = false;
    // The file is read again for each batch.
    queueLoaded_ = false;
    batchFailure_ = 0;
    wholeStore_ = request->isWholeCollection();
    setProgress(0);
    // A whole-collection batch starts by listing the store; any other batch goes item by item.
    if (wholeStore_)
        return askStoreItem(true);
    nextBatchItem();
}

void CBackgroundUploadManager::onWakeUp()
{
    if (!appendDrained() || batch_ || batchGone_ || upload_ != Upload::Idle || !dataCommAllowed_ || !owner_)
        return;
    if (!owner_->hasNoActivity() || retryTimer_.isBusy() || (queue_ && queue_->countQueued() != 0))
        return;
    if (!hasPending() && !rescan_)
        return;
    upload_ = Upload::Reading;
    // readSerial_ lets onRecordRead tell whether records were appended while the read was out.
    readSerial_ = appendSerial_;
    wholeRead_ = !cursorChecked_;
    read_.fileName = kQueueFileName;
    // A whole read asks from offset 0 with length 0; otherwise it asks for a window of kReadWindow
    // bytes starting at cursor_.
    read_.readStart = wholeRead_ ? 0 : static_cast<std::int32_t>(cursor_);
    read_.readLength = wholeRead_ ? 0 : static_cast<std::int32_t>(CUploadQueueRecord::kReadWindow);
    read_.buffer = CVXLByteBuffer();
    post(owner_->fileStoreManager(), &read_);
}

void CBackgroundUploadManager::onRecordRead(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    // The buffer is taken out of read_ before the reply is finished.
    const CVXLByteBuffer bytes = read_.buffer;
    read_.buffer = CVXLByteBuffer();
    const bool whole = wholeRead_;
    wholeRead_ = false;
    finishEvent(reply);
    rescan_ = false;
    upload_ = Upload::Idle;
    const std::uint8_t* at = bytes.data();
    std::size_t length = bytes.length();
    // After a whole read checkCursor may reset cursor_ to 0; the view then skips to the cursor.
    // For a 300-byte file with cursor 120, at moves 120 and length becomes 180; a cursor at or
    // past the end leaves nothing.
    if (whole && result == kResultSucceeded) {
        checkCursor(at, length);
        if (cursor_ < length)
            at += cursor_;
        length = cursor_ < length ? length - cursor_ : 0;
    }
    const bool nothing = result == kResultNotFound || result == kResultDataComplete
        || (result == kResultSucceeded && length == 0);
    if (!nothing && result != kResultSucceeded) {
        // The keys stay; the read is tried again later.
        VXL_LOG_FAILURE(
            "background upload: \"%s\" could not be read at %u (%d)", kQueueFileName, cursor_, result);
        return armRetry();
    }
    if (nothing) {
        // Appends made during the read, or still draining, mean the file may hold new records, so
        // it is read again instead of being emptied.
        if (readSerial_ != appendSerial_ || !appendDrained())
            return wakeUp();
        // No file: nothing to empty.
        if (result == kResultNotFound)
            return zeroKeys();
        // Every record is done: the file starts again from nothing.
        return empty();
    }
    CUploadQueueRecord record;
    const std::size_t size = record.decode(at, length);
    // Decode failing while framing succeeds is a damaged record that can be skipped; both failing
    // drops the whole queue.
    const std::size_t framed = size == 0 ? record.frame(at, length) : 0;
    if (framed != 0) {
        // Its lengths still lead to the next record: only this one is lost.
        VXL_LOG_FAILURE("background upload: damaged record at %u of \"%s\" skipped", cursor_, kQueueFileName);
        cursor_ += static_cast<std::uint32_t>(framed);
        retries_ = 0;
        lowerCount(record.location);
        if (!hasPending())
            rescan_ = true;
        saveKeys();
        return wakeUp();
    }
    if (size == 0) {
        VXL_LOG_FAILURE("background upload: no valid record at %u of \"%s\"; the queue is dropped", cursor_,
            kQueueFileName);
        return empty();
    }
    // retries_ counts attempts on the record at cursor_ and is checked before it is raised, so a
    // record is sent at most kMaxAttempts times. The raised count is saved before the upload is
    // posted.
    if (retries_ >= kMaxAttempts)
        return giveUp(record, size);
    ++retries_;
    saveKeys();
    // The cursor moves by this size only when the upload succeeds.
    pendingAdvance_ = static_cast<std::uint32_t>(size);
    record_ = record;
    upload_ = Upload::Uploading;
    uploadRequest_.reset();
    uploadRequest_.name = record.album;
    uploadRequest_.addItem({record.location, CVXLString(), record.name});
    uploadRequest_.flags[2] = 1;
    // Cleared so onUploaded reads a status from this upload alone.
    uploadRequest_.statusValue = 0;
    post(owner_->mediaUploadManager(), &uploadRequest_);
}

void CBackgroundUploadManager::giveUp(const CUploadQueueRecord& record, std::size_t size)
{
    VXL_LOG_INFO("background upload: \"%s\" given up after %d attempts", record.name.c_str(), retries_);
    // The cursor moves past the record and the keys are saved before the local resolve, so the
    // record stays given up even if the resolve or save fails.
    cursor_ += static_cast<std::uint32_t>(size);
    retries_ = 0;
    lowerCount(record.location);
    countUnsaved_.erase(itemKey(record.location, record.name));
    saveKeys();
    upload_ = Upload::GivingUp;
    givenUpResolve_.setItemToImport(record.location, record.name);
    post(owner_->localMediaManager(), &givenUpResolve_);
}

void CBackgroundUploadManager::onGivenUpResolved(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    // takeItem hands the item over: it is deleted on failure, otherwise kept in givenUpItem_ until
    // onGivenUpSaved deletes it.
    CVXLMediaItem* item = givenUpResolve_.takeItem();
    finishEvent(reply);
    if (result != kResultSucceeded || !item) {
        delete item;
        upload_ = Upload::Idle;
        return wakeUp();
    }
    givenUpItem_ = item;
    upload_ = Upload::SavingGivenUp;
    item->decCounter();
    givenUpSave_.item = item;
    givenUpSave_.packedLocation = givenUpResolve_.packedLocation;
    post(owner_->localMediaManager(), &givenUpSave_);
}

void CBackgroundUploadManager::onGivenUpSaved(CVXLEvent* reply)
{
    // Finishing the reply resets its result.
    const std::int32_t result = reply->result();
    finishEvent(reply);
    // Read before givenUpSave_ is cleared.
    const std::uint32_t location = givenUpSave_.packedLocation;
    givenUpSave_.item = nullptr;
    givenUpSave_.packedLocation = 0;
    // The record is given up all the same; only its lowered pending count
    // is not on disk, so the cache is not given it.
    if (givenUpItem_ && result == kResultSucceeded)
        owner_->updateItem(*givenUpItem_, location);
    else if (givenUpItem_)
        VXL_LOG_FAILURE(
            "background upload: given up \"%s\" could not be saved (%d); its pending count is kept",
            givenUpItem_->id().c_str(), result);
    delete givenUpItem_;
    givenUpItem_ = nullptr;
    upload_ = Upload::Idle;
    wakeUp();
}

void CBackgroundUploadManager::onUploaded(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    const std::int32_t status = uploadRequest_.statusValue;
    finishEvent(reply);
    uploadRequest_.reset();
    upload_ = Upload::Idle;
    // Success advances the cursor. A cancel gives the attempt back and retries later, status 274
    // empties the queue, and a refused or too-large item is given up at the next read. Anything
    // else retries on the timer.
    if (result == kResultSucceeded) {
        cursor_ += pendingAdvance_;
        retries_ = 0;
        pendingAdvance_ = 0;
        lowerCount(record_.location);
        countUnsaved_.erase(itemKey(record_.location, record_.name));
        if (!hasPending())
            rescan_ = true;
        saveKeys();
        return wakeUp();
    }
    pendingAdvance_ = 0;
    if (result == kResultCancelled) {
        giveAttemptBack();
        return armRetry();
    }
    if (result == kResultNetworkNotice && status == kStatusDropQueue) {
        VXL_LOG_INFO("background upload: the service dropped the queue (274)");
        return empty();
    }
    if ((result == kResultNetworkNotice && status == kStatusItemRefused) || result == kResultUploadTooLarge) {
        retries_ = kMaxAttempts;
        saveKeys();
        return wakeUp();
    }
    armRetry();
}

// Truncates "state.uq" to nothing; once done the keys are zeroed. The
// records a batch has gathered go to disk first.
void CBackgroundUploadManager::empty()
{
    // While upload_ is Emptying, wakeUp does nothing until onEmptied sets it back to Idle.
    upload_ = Upload::Emptying;
    queueMoved();
}

void CBackgroundUploadManager::emptyNow()
{
    queueBytes_.clear();
    savedLength_ = 0;
    // If the write cannot start, onEmptied gets the failure at once; otherwise queueWritten
    // delivers the result later.
    if (!saveQueue(QueueWrite::Empty))
        onEmptied(kResultFailed);
}

void CBackgroundUploadManager::onEmptied(std::int32_t result)
{
    upload_ = Upload::Idle;
    if (result != kResultSucceeded) {
        VXL_LOG_FAILURE("background upload: \"%s\" could not be emptied (%d)", kQueueFileName, result);
        // The file keeps its records: a batch reads it again.
        queueLoaded_ = false;
        armRetry();
        return resumeBatch();
    }
    // Keys are zeroed only after the file was truncated.
    zeroKeys();
    resumeBatch();
}

bool CBackgroundUploadManager::saveQueue(QueueWrite what)
{
    saver_.setFileStoreManager(owner_->fileStoreManager());
    queueWrite_ = what;
    // A non-zero save() means a write started and queueWritten will be called; otherwise
    // queueWrite_ is cleared and false is returned.
    if (saver_.save() != 0)
        return true;
    queueWrite_ = QueueWrite::None;
    return false;
}

void CBackgroundUploadManager::queueWritten(std::int32_t result)
{
    // queueWrite_ is cleared before dispatch so the handler can start another write.
    const QueueWrite what = queueWrite_;
    queueWrite_ = QueueWrite::None;
    if (what == QueueWrite::Append)
        onAppended(result);
    else if (what == QueueWrite::Empty)
        onEmptied(result);
}

void CBackgroundUploadManager::resumeBatch()
{
    // A waiting append comes first, then a waiting next batch item, and only then queueMoved.
    if (appendWaiting_)
        return append();
    if (nextWaiting_) {
        nextWaiting_ = false;
        return continueBatch();
    }
    queueMoved();
}

void CBackgroundUploadManager::onReply(CVXLEvent* reply)
{
    // The saver gets the first look at every reply and keeps those for its own writes.
    if (saver_.onWritten(reply))
        return;
    switch (reply->replyCode()) {
    case kReplyFirstItem:
        return onStoreListed(reply);
    case kReplyResolved:
        return onBatchResolved(reply);
    case kReplyReadForAppend:
        return onReadForAppend(reply);
    case kReplySaved:
        return onItemSaved(reply);
    case kReplyRead:
        return onRecordRead(reply);
    case kReplyGivenUpResolved:
        return onGivenUpResolved(reply);
    case kReplyGivenUpSaved:
        return onGivenUpSaved(reply);
    case kReplyUploaded:
        return onUploaded(reply);
    default:
        return finishEvent(reply);
    }
}

void CBackgroundUploadManager::loadKeys()
{
    if (!owner_)
        return;
    const CVXLPersStore& store = owner_->settings();
    cursor_ = readKey(store, kPersBkgUploadCursor);
    retries_ = static_cast<std::int32_t>(readKey(store, kPersBkgUploadRetries));
    // A stored count above the limit is held at kMaxAttempts; the counters table then shows the
    // loaded values.
    if (retries_ > kMaxAttempts)
        retries_ = kMaxAttempts;
    countInPhone_ = static_cast<std::int32_t>(readKey(store, kPersBkgUploadCountInphone));
    countExternal_ = static_cast<std::int32_t>(readKey(store, kPersBkgUploadCountExternal));
    if (CVXLCounterTable* counters = owner_->counters()) {
        counters->set(kCounterInPhone, countInPhone_);
        counters->set(kCounterExternal, countExternal_);
        counters->set(kCounterRetries, retries_);
    }
}

// The settings are saved apart from "state.uq": a crash after the file was
// emptied, before the zeroed cursor was saved, brings back the cursor of the
// records emptied, and the records queued since begin at 0. Such a cursor
// lies past the file's end or inside a record; the queue is then read from
// its start, counted again, rather than dropped or skipped.
void CBackgroundUploadManager::checkCursor(const std::uint8_t* data, std::size_t length)
{
    // Set even on the early returns, so only the first read after a start is a whole one.
    cursorChecked_ = true;
    if (cursor_ == 0)
        return;
    std::size_t at = 0;
    // Walks whole records from the start up to the cursor or the file's end. With records of 40
    // and 60 bytes, cursor 100 ends at 100 and is kept. Cursor 70 ends at 100, and cursor 150 in a
    // 100-byte file stops at 100; both are read again from 0.
    while (at < cursor_ && at < length) {
        CUploadQueueRecord record;
        const std::size_t size = sizeOfRecord(record, data + at, length - at);
        // Damaged bytes before the cursor say nothing about it.
        if (size == 0)
            return;
        at += size;
    }
    if (at == cursor_)
        return;
    VXL_LOG_INFO("background upload: cursor %u is not at a record of \"%s\" (%zu bytes); read from the start",
        cursor_, kQueueFileName, length);
    cursor_ = 0;
    retries_ = 0;
    countInPhone_ = 0;
    countExternal_ = 0;
    // The recount includes every framed record, damaged ones too, and stops at the first unframed
    // bytes.
    for (at = 0; at < length;) {
        CUploadQueueRecord record;
        const std::size_t size = sizeOfRecord(record, data + at, length - at);
        if (size == 0)
            break;
        // A record stepped over lowers its count when read: it is counted.
        const std::uint32_t kind = vxlLocationKind(record.location);
        countInPhone_ += kind == kLocationKindStoreKind1;
        countExternal_ += kind == kLocationKindStoreKind2;
        at += size;
    }
    saveKeys();
}

void CBackgroundUploadManager::saveKeys()
{
    if (!owner_)
        return;
    CVXLPersStore& store = owner_->settings();
    // Read before the keys are written so a lowered cursor can be noticed.
    const std::uint32_t storedCursor = readKey(store, kPersBkgUploadCursor);
    const char* const names[] = {
        kPersBkgUploadCursor, kPersBkgUploadRetries, kPersBkgUploadCountInphone, kPersBkgUploadCountExternal};
    const std::uint32_t values[] = {cursor_, static_cast<std::uint32_t>(retries_),
        static_cast<std::uint32_t>(countInPhone_), static_cast<std::uint32_t>(countExternal_)};
    // The four keys are written together when one changes; absent keys read
    // as 0, so a fresh device gets no settings write.
    bool changed = false;
    for (int i = 0; i < 4; ++i)
        changed = changed || readKey(store, names[i]) != values[i];
    for (int i = 0; changed && i < 4; ++i)
        store.set(names[i], decimal(values[i]));
    // A store whose saves are held is never dirty: nothing to wait for.
    if (cursor_ < storedCursor && store.isDirty()) {
        cursorSetBack_ = true;
        cursorSetBackAt_ = store.changeCount();
    }
    if (CVXLCounterTable* counters = owner_->counters()) {
        counters->set(kCounterInPhone, countInPhone_);
        counters->set(kCounterExternal, countExternal_);
        counters->set(kCounterRetries, retries_);
    }
}

// The queue holds nothing.
void CBackgroundUploadManager::zeroKeys()
{
    // Also forgets the per-item keys held in countUnsaved_.
    countUnsaved_.clear();
    cursor_ = 0;
    retries_ = 0;
    countInPhone_ = 0;
    countExternal_ = 0;
    pendingAdvance_ = 0;
    saveKeys();
}

void CBackgroundUploadManager::lowerCount(std::uint32_t location)
{
    const std::uint32_t kind = vxlLocationKind(location);
    // Counts never go below 0, and locations of any other kind change nothing.
    if (kind == kLocationKindStoreKind1 && countInPhone_ > 0)
        --countInPhone_;
    else if (kind == kLocationKindStoreKind2 && countExternal_ > 0)
        --countExternal_;
}

void CBackgroundUploadManager::setProgress(std::int32_t value)
{
    progress_ = value;
    if (!owner_)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    // The progress is also stored as decimal text under kPersProgressCurrent.
    owner_->settings().set(kPersProgressCurrent, text);
}

// An upload cut by a stop (here or in the Media Upload Manager) was not
// seen to fail: counting it would give a record up untried after a few stops.
void CBackgroundUploadManager::giveAttemptBack()
{
    if (retries_ > 0)
        --retries_;
    saveKeys();
}

void CBackgroundUploadManager::armRetry()
{
    // Only one retry timer is pending at a time; when it fires, onEvent calls wakeUp.
    if (!retryTimer_.isBusy())
        postDelayed(&retryTimer_, kRetryDelayMs);
}
