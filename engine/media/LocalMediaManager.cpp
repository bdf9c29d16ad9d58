/*
 * Serves local media requests with one request in hand at a time (current_): counting and walking
 * stores, album summaries, item names, listings, item details, imports, deletes, record saves, and
 * lends of file stream jobs. onRequest starts a platform step; call() records it in step_ and
 * stamps it on callback_, and onStep sends the returned callback to the matching ...Done handler,
 * which starts the next step or ends the request through complete(). Imports read the item's
 * record file through the file handler and build a CVXLMediaItem from it and the platform's
 * details. Deletes remove the item, then its audio, record and former-name record files, one reply
 * after another. Lends take a free slot of a fixed job pool or wait in waitingLends_ until
 * poolReturn_ is posted when a job comes back.
 */
#include "engine/media/LocalMediaManager.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/core/jobs/VXLNamedRequest.h"
#include "engine/core/platform/VXLPlatformMediaSource.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "engine/media/VXLAlbumSummaryRequest.h"
#include "engine/media/VXLLocalMediaRequest.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/media/VXLMediaItemRecord.h"
#include "engine/media/VXLMediaStoreManager.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

// Listing options: every bit of the flags word enables one option.
constexpr std::uint32_t kAllOptions = 7;

// Record file names take the form "<item>-<location><suffix>"; for example, item "a", location
// "1F" and suffix "x" give "a-1Fx".
CVXLString joinName(const CVXLString& itemName, const CVXLString& location, const char* suffix)
{
    CVXLString name(itemName);
    name.append("-");
    name.append(location);
    name.append(suffix);
    return name;
}

} // namespace

void CLocalMediaManager::AlbumSink::albumFound(const char* name, std::uint32_t, std::uint32_t, std::uint32_t)
{
    name_ = name ? name : "";
}

// Only the first two counts are kept, as image and video totals; albumDone puts them into album
// counters 1 and 2.
void CLocalMediaManager::AlbumSink::summary(
    std::uint32_t first, std::uint32_t second, std::uint32_t, std::uint32_t, std::uint32_t)
{
    images_ = first;
    videos_ = second;
}

void CLocalMediaManager::AlbumSink::clear()
{
    name_ = CVXLString();
    images_ = 0;
    videos_ = 0;
}

void CLocalMediaManager::DetailsSink::clear()
{
    name_ = CVXLString();
    size_ = 0;
    mimeType_ = CVXLString();
}

CLocalMediaManager::CLocalMediaManager() = default;

// An item still being built when the manager goes is deleted here; finishImport otherwise hands it
// over or deletes it.
CLocalMediaManager::~CLocalMediaManager()
{
    delete building_;
}

// The packed location as uppercase hexadecimal without leading zeros, for example 0x1F gives "1F";
// the 16 bytes hold the at most eight digits of a 32-bit value.
CVXLString CLocalMediaManager::locationText(std::uint32_t packedLocation)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", packedLocation);
    return CVXLString(text);
}

CVXLString CLocalMediaManager::recordName(
    const CVXLString& itemName, std::uint32_t packedLocation, const char* suffix)
{
    return joinName(itemName, locationText(packedLocation), suffix);
}

void CLocalMediaManager::onEvent(CVXLEvent* event)
{
    const std::int32_t code = event->effectiveCode();
    if (code == kEventStart)
        return onStart(event);
    if (code == kEventStop || code == kEventCancelNotice) {
        // A stop passes nullptr, so every waiting lend is affected; a cancel notice affects only
        // the request it names.
        const CVXLEvent* cancelled
            = code == kEventStop ? nullptr : static_cast<CVXLCancelNotice*>(event)->cancelled();
        dropWaitingLends(cancelled);
        // When the cancelled request is the one being served and is no longer in progress, the
        // step still out is left to answer with no request to finish.
        if (cancelled && cancelled == current_ && !isInProgress(current_))
            forgetDeparted();
        return CVXLEventHandler::onEvent(event);
    }
    if (event->kind() == kEventReply)
        return onFileReply(event);
    // Posted to itself when a pool job frees up. It starts the oldest waiting lend, but only when
    // no request is being served, no orphaned step is out, and a job is free.
    if (event->source() == this && event == &poolReturn_) {
        finishEvent(event);
        if (stopRequested())
            return dropWaitingLends(nullptr);
        if (current_ || orphaned_ || waitingLends_.empty() || freeJobs_ == 0)
            return;
        current_ = waitingLends_.front();
        waitingLends_.pop_front();
        return tryLend();
    }
    if (event->source() == this && event == &callback_)
        return onStep(event);
    onRequest(event);
}

void CLocalMediaManager::onStart(CVXLEvent* event)
{
    // The source, the store manager and the file handler are fetched once at start; with no owner
    // they stay null, and the requests that need them fail.
    if (owner_) {
        source_ = owner_->mediaSource();
        stores_ = owner_->mediaStoreManager();
        files_ = owner_->fileStoreManager();
    }
    event->setResult(kResultSucceeded);
    finishEvent(event);
}

// The request went with its requester: it is not touched again, and the
// next one waits until the platform call or file exchange still out is over.
void CLocalMediaManager::forgetDeparted()
{
    current_ = nullptr;
    listing_ = nullptr;
    orphaned_ = true;
    // Later requests wait; complete() resumes them once the outstanding step has answered, with
    // current_ already null.
    setWaiting(true);
}

void CLocalMediaManager::complete(std::int32_t result, const CVXLString& text)
{
    // current_ is cleared before the request is finished, so a step answering later finds no
    // request.
    CVXLEvent* request = current_;
    current_ = nullptr;
    listing_ = nullptr;
    step_ = kStepNone;
    if (request) {
        request->setResult(result, text);
        finishEvent(request);
    }
    if (orphaned_) {
        orphaned_ = false;
        resume();
    }
    // A lend queued while the pool was full is retried through poolReturn_; the busy check keeps
    // the same event from being posted twice.
    if (!waitingLends_.empty() && freeJobs_ > 0 && !poolReturn_.isBusy())
        post(this, &poolReturn_);
}

// A stop answers every waiting lend; a requester's cancel its own.
void CLocalMediaManager::dropWaitingLends(const CVXLEvent* only)
{
    for (auto at = waitingLends_.begin(); at != waitingLends_.end();) {
        if (only && *at != only) {
            ++at;
            continue;
        }
        CVXLEvent* request = *at;
        // erase returns the next position, so the loop does not skip an entry.
        at = waitingLends_.erase(at);
        // One gone with its requester is only forgotten.
        if (!isInProgress(request))
            continue;
        request->setResult(kResultCancelled);
        finishEvent(request);
    }
}

void CLocalMediaManager::onRequest(CVXLEvent* event)
{
    current_ = event;
    const std::int32_t code = event->requestCode();
    if (code == kEventFileStoreOpenForReading) {
        // tryLend and lend read fileName and write job, so only a named request can be lent a job.
        if (!dynamic_cast<CVXLNamedRequest*>(event))
            return complete(kResultFailed);
        return tryLend();
    }
    if (code == CVXLAlbumSummaryRequest::kRequestCode) {
        auto* summary = dynamic_cast<CVXLAlbumSummaryRequest*>(event);
        if (!summary)
            return complete(kResultFailed);
        // The summary is emptied first, so a failed listing leaves none behind.
        summary->setSummary(nullptr, 0);
        CVXLMediaLocation selector(summary->location());
        return listAlbums(kStepAlbumBySelector, &selector);
    }
    auto* request = dynamic_cast<CVXLLocalMediaRequest*>(event);
    // Only the media count works without a media source; with no store manager it answers 0.
    if (!request || (!source_ && code != kEventMediaCount)) {
        VXL_LOG_INFO("local media: request %x refused: %s", static_cast<unsigned>(code),
            request ? "no media source" : "not a local media request");
        return complete(kResultFailed);
    }
    switch (code) {
    case kEventMediaCount:
        request->value = stores_ ? stores_->getStoreCount() : 0;
        return complete(kResultSucceeded);
    case kEventLocalFirstStore:
        return storeRequest(request, true);
    case kEventLocalNextStore:
        return storeRequest(request, false);
    case kEventMediaAlbumAt:
        return albumByIndex(request);
    case kEventLocalAlbumBySelector:
        setOptions(request->flags());
        return listAlbums(kStepAlbumBySelector, &request->location());
    case kEventLocalMediaRequest:
        // A Listing collects every name, and types too when asked; a plain request gets the first
        // name only.
        if (auto* listing = dynamic_cast<Listing*>(request))
            return startListing(listing);
        return askName(kStepFirstName, &request->location(), request->flags());
    case kEventLocalNextItemName:
        return askName(kStepNextName, nullptr, 0);
    case kEventLocalItemInfo:
        // A zero packed location keeps the store selected before.
        if (request->packedLocation != 0)
            selectStore(vxlLocationStoreId(request->packedLocation));
        return askInfo(request->name());
    case kEventMediaItemAt:
        return startImport(request);
    case kEventLocalImportByName:
        return importByName(request);
    case kEventLocalDeleteItem:
        return deleteItem(request);
    case kEventMediaItemSave:
        return saveRecord(request);
    default:
        // Not served (0x8000052 among them): answered, never left waiting.
        VXL_LOG_INFO("local media: request %x is not served here", static_cast<unsigned>(code));
        return complete(kResultFailed);
    }
}

void CLocalMediaManager::storeRequest(CVXLLocalMediaRequest* request, bool first)
{
    // A missing store manager fails the request as an exhausted walk does.
    const bool found = stores_
        && (first ? stores_->firstStore(&request->location()) : stores_->nextStore(&request->location()));
    complete(found ? kResultSucceeded : kResultFailed);
}

void CLocalMediaManager::selectStore(std::uint16_t storeId)
{
    // Every store selection resets position_, so the next import by index walks from the first
    // name.
    selectedLocation_ = stores_ ? stores_->locationById(storeId) : 0;
    source_->selectStore(storeId);
    position_ = kNoPosition;
}

void CLocalMediaManager::setOptions(std::uint32_t flags)
{
    source_->setListingOptions(flags);
    // Bit n of the flags enables option n+1; kAllOptions (7) sets bits 0 to 2 and so enables
    // options 1, 2 and 3.
    for (std::uint32_t bit = 0; bit < 3; ++bit)
        if (flags & (1u << bit))
            source_->enableOption(bit + 1);
}

// onStep drops any callback whose code is not step_; call always returns true.
bool CLocalMediaManager::call(Step step)
{
    step_ = step;
    callback_.setRequestCode(step);
    return true;
}

void CLocalMediaManager::listAlbums(Step step, const CVXLMediaLocation* selector)
{
    if (!source_)
        return complete(kResultFailed);
    if (selector)
        selectStore(stores_ ? stores_->resolve(*selector) : 0);
    // An album summary lists with the default flags of a new CVXLLocalMediaRequest, not with
    // options left by an earlier request.
    if (current_ && current_->requestCode() == CVXLAlbumSummaryRequest::kRequestCode)
        setOptions(CVXLLocalMediaRequest().flags());
    albums_.clear();
    call(step);
    // A source that neither lists nor reports would leave the request waiting.
    if (!source_->listAlbums(&albums_) && !callback_.isBusy())
        complete(kResultFailed);
}

void CLocalMediaManager::albumByIndex(CVXLLocalMediaRequest* request)
{
    const std::uint32_t count = stores_ ? stores_->getStoreCount() : 0;
    // With no store manager the count is 0, so every index answers kResultAlbumEmpty and storeIdAt
    // is never reached.
    if (request->index < 0 || static_cast<std::uint32_t>(request->index) >= count)
        return complete(kResultAlbumEmpty);
    selectStore(stores_->storeIdAt(request->index));
    setOptions(kAllOptions);
    listAlbums(kStepAlbumByIndex, nullptr);
}

void CLocalMediaManager::onStep(CVXLEvent* callback)
{
    // Status, text and step are copied out before finishEvent releases the callback for the next
    // step.
    const std::int32_t status = callback->result();
    const CVXLString text = callback->resultText();
    const std::int32_t step = callback->requestCode();
    finishEvent(callback);
    if (step != step_)
        return;
    step_ = kStepNone;
    switch (step) {
    case kStepDeleteItem: {
        // The delete's own status and text are kept, because the file removals that follow end the
        // request with them.
        deleteResult_ = status;
        deleteText_ = text;
        // An item that stays keeps its records.
        if (status != kResultSucceeded || !files_)
            return complete(status, text);
        // The removals run in turn: audio, then record, then former record, each started from
        // onFileReply when the one before it answers.
        return removeFile(&audioDelete_, CVXLMediaItemRecord::kAudioSuffix);
    }
    case kStepAlbumByIndex:
    case kStepAlbumBySelector:
        return albumDone(status);
    case kStepItemInfo:
        return infoDone(status, text);
    case kStepFirstName:
    case kStepNextName:
        return nameDone(status, text);
    case kStepLendSize:
        return lend(status);
    default:
        return;
    }
}

void CLocalMediaManager::albumDone(std::int32_t status)
{
    // Example: with 3 stores, a successful request for index 2 answers kResultLastPage, and one
    // for index 1 answers its status.
    const std::int32_t index = stores_ ? static_cast<std::int32_t>(stores_->getStoreCount()) : 0;
    auto fillAlbum = [&](CVXLAlbum& album, std::uint32_t location) {
        // Counters 3 to 6 are zeroed; 1 and 2 take the image and video counts of the listing,
        // which are 0 when nothing was reported.
        for (std::uint32_t counter = 3; counter <= 6; ++counter)
            album.setCounter(counter, 0);
        album.setCounter(1, static_cast<std::int32_t>(albums_.images_));
        album.setCounter(2, static_cast<std::int32_t>(albums_.videos_));
        album.setLocation(location);
        album.setName(stores_ ? stores_->storeNameById(vxlLocationStoreId(location)) : CVXLString(), true);
    };
    if (auto* summary = dynamic_cast<CVXLAlbumSummaryRequest*>(current_)) {
        if (status == kResultSucceeded) {
            fillAlbum(summary->album(), selectedLocation_);
            summary->setSummary(&summary->album(), albums_.images_ + albums_.videos_);
        }
        return complete(status);
    }
    auto* request = dynamic_cast<CVXLLocalMediaRequest*>(current_);
    if (!request)
        return complete(status);
    if (request->requestCode() == kEventMediaAlbumAt) {
        // The album is filled whatever the status.
        fillAlbum(request->album, selectedLocation_);
        if (status == kResultSucceeded && request->index == index - 1)
            return complete(kResultLastPage);
        return complete(status);
    }
    request->imageCount = albums_.images_;
    request->videoCount = albums_.videos_;
    complete(status);
}

void CLocalMediaManager::askName(Step step, const CVXLMediaLocation* selector, std::uint32_t options)
{
    if (step == kStepFirstName) {
        // With no store manager or no selector, store 0 is selected.
        selectStore(stores_ && selector ? stores_->resolve(*selector) : 0);
        setOptions(options);
    } else if (!importing_) {
        // Another job moves the enumeration: an import starts over.
        position_ = kNoPosition;
    }
    names_.name_ = CVXLString();
    call(step);
    if (step == kStepFirstName)
        source_->firstItemName(&names_);
    else
        source_->nextItemName(&names_);
}

void CLocalMediaManager::nameDone(std::int32_t status, const CVXLString& text)
{
    if (listing_)
        return nameListed(status, text);
    if (!importing_) {
        if (auto* request = dynamic_cast<CVXLLocalMediaRequest*>(current_))
            request->setName(names_.name_);
        return complete(status, text);
    }
    if (status != kResultSucceeded) {
        position_ = kNoPosition;
        return finishImport(status, text);
    }
    // Example: for target 2 on a new walk, the first name is position 0, two next-name steps reach
    // 2, and then that name's details are asked for.
    if (position_ < target_) {
        ++position_;
        return askName(kStepNextName, nullptr, 0);
    }
    askInfo(names_.name_);
}

void CLocalMediaManager::startListing(Listing* listing)
{
    listing_ = listing;
    listing->entries.clear();
    typed_ = 0;
    askName(kStepFirstName, &listing->location(), listing->flags());
}

void CLocalMediaManager::nameListed(std::int32_t status, const CVXLString& text)
{
    // The platform's no-more-entries status ends the walk normally; the listing then moves on to
    // typing.
    if (status == static_cast<std::int32_t>(kPlatformNoMoreEntries))
        return typeNextListed();
    if (status != kResultSucceeded)
        return complete(status, text);
    // A listing short of a name would show the location without the item.
    try {
        listing_->entries.push_back({names_.name_, 0, CVXLString()});
    } catch (const std::bad_alloc&) {
        VXL_LOG_FAILURE("local media: a listing refused at %zu items: no memory", listing_->entries.size());
        listing_->entries.clear();
        return complete(kResultFailed);
    }
    // The listing stops at kMaxListedItems names and moves on to typing what it holds.
    if (listing_->entries.size() >= kMaxListedItems) {
        VXL_LOG_INFO("local media: a listing stops at %zu items", kMaxListedItems);
        return typeNextListed();
    }
    askName(kStepNextName, nullptr, 0);
}

void CLocalMediaManager::typeNextListed()
{
    // Entries are typed in order through askInfo; infoDone advances typed_.
    if (!listing_->withTypes || typed_ >= listing_->entries.size())
        return complete(kResultSucceeded);
    askInfo(listing_->entries[typed_].name);
}

void CLocalMediaManager::askInfo(const CVXLString& name)
{
    // Cleared first, so a failing source leaves no values from the previous item.
    details_.clear();
    details_.name_ = name;
    call(kStepItemInfo);
    source_->itemInfo(name.c_str(), &details_, 0);
}

void CLocalMediaManager::infoDone(std::int32_t status, const CVXLString& text)
{
    if (listing_) {
        // typed_ advances even on failure; a failed entry keeps its status and an empty type.
        Listing::Entry& entry = listing_->entries[typed_++];
        entry.typeResult = status;
        entry.mimeType = status == kResultSucceeded ? details_.mimeType_ : CVXLString();
        return typeNextListed();
    }
    if (!importing_) {
        if (auto* request = dynamic_cast<CVXLLocalMediaRequest*>(current_)) {
            request->size = details_.size_;
            request->mimeType = details_.mimeType_;
        }
        return complete(status, text);
    }
    if (status != kResultSucceeded)
        return finishImport(status, text);
    if (!files_)
        return finishImport(kResultFailed);
    // Each import tries the former name at most once.
    formerTried_ = false;
    readRecord(details_.name_);
}

void CLocalMediaManager::readRecord(const CVXLString& itemName)
{
    // The name uses selectedLocation_, the location of the store selected for this import.
    recordRead_.fileName = recordName(itemName, selectedLocation_, CVXLMediaItemRecord::kRecordSuffix);
    recordRead_.readLength = 0;
    recordRead_.readStart = 0;
    recordRead_.buffer = CVXLByteBuffer();
    post(files_, &recordRead_);
}

void CLocalMediaManager::startImport(CVXLLocalMediaRequest* request)
{
    importing_ = true;
    target_ = request->index;
    if (target_ < 0)
        return finishImport(kResultFailed);
    // Readers of other stores or options take turns: only their own walk
    // goes on, or the next name would be the other walk's.
    const std::uint16_t store = stores_ ? stores_->resolve(request->location()) : 0;
    // Example: after index 4 of store S with flags F, a request for index 5 of S with F asks only
    // for the next name; any other index, store or flags starts again from the first name.
    if (position_ != kNoPosition && target_ == position_ + 1 && store == walkStore_
        && request->flags() == walkOptions_) {
        ++position_;
        return askName(kStepNextName, nullptr, 0);
    }
    askName(kStepFirstName, &request->location(), request->flags());
    // Set after askName, because its first-name path selects the store, and that resets position_.
    position_ = 0;
    walkStore_ = store;
    walkOptions_ = request->flags();
}

void CLocalMediaManager::importByName(CVXLLocalMediaRequest* request)
{
    importing_ = true;
    selectStore(vxlLocationStoreId(request->packedLocation));
    askInfo(request->name());
}

void CLocalMediaManager::onFileReply(CVXLEvent* reply)
{
    // A write reply of the record saver is finished inside onWritten and goes no further here.
    if (recordSaver_.onWritten(reply))
        return;
    const std::int32_t code = reply->replyCode();
    // The record read finishes its own reply, after its buffer is copied.
    if (code == kReplyRecordRead)
        return recordRead(reply);
    finishEvent(reply);
    switch (code) {
    case kReplyAudioRemoved:
        return removeFile(&recordDelete_, CVXLMediaItemRecord::kRecordSuffix);
    case kReplyRecordRemoved:
        return removeFormerRecord();
    case kReplyFormerRecordRemoved:
        return complete(deleteResult_, deleteText_);
    default:
        return;
    }
}

void CLocalMediaManager::recordRead(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    // The buffer is copied before the reply is finished, then emptied, so the next read starts
    // empty.
    const CVXLByteBuffer bytes = recordRead_.buffer;
    finishEvent(reply);
    recordRead_.buffer = CVXLByteBuffer();
    // A new item has no record yet: it starts from the defaults.
    if (result != kResultSucceeded && result != kResultNotFound)
        return finishImport(result, text);
    // A record kept under the name the item was listed by before.
    CVXLString former;
    // The former name is read only once, and only when it differs from the current name.
    if (result == kResultNotFound && !formerTried_ && source_
        && source_->formerItemName(details_.name_.c_str(), &former) && former != details_.name_) {
        formerTried_ = true;
        return readRecord(former);
    }
    if (formerTried_ && result == kResultSucceeded)
        VXL_LOG_INFO("local media: the record of \"%s\" is read from \"%s\", kept under its former name",
            details_.name_.c_str(), recordRead_.fileName.c_str());
    auto* item = new CVXLMediaItem();
    if (!item) {
        VXL_LOG_FAILURE("local media: \"%s\" not imported: no memory", details_.name_.c_str());
        return finishImport(kResultFailed);
    }
    bool noMemory = false;
    // Only a record that was read and fails to load counts as damaged; a missing record never
    // does.
    const bool damaged = result == kResultSucceeded && !CVXLMediaItemRecord::load(bytes, item, &noMemory);
    // A sound record the heap refused: neither set aside nor replaced by the
    // defaults; the import fails as when the item itself is refused.
    if (noMemory) {
        VXL_LOG_FAILURE("local media: record \"%s\" not loaded: no memory", recordRead_.fileName.c_str());
        delete item;
        return finishImport(kResultFailed);
    }
    if (damaged)
        VXL_LOG_INFO("local media: record \"%s\" is damaged; the item starts from the defaults",
            recordRead_.fileName.c_str());
    // A damaged record that is neither kept aside nor held could be saved
    // over: the import fails instead.
    if (!holdRecord(recordRead_.fileName, damaged && !keepDamagedRecord())) {
        VXL_LOG_FAILURE("local media: record \"%s\" not held: no memory", recordRead_.fileName.c_str());
        delete item;
        return finishImport(kResultFailed);
    }
    // What the platform says of the item holds over its record.
    item->setId(details_.name_);
    item->setName(details_.name_);
    item->setLocation(locationText(selectedLocation_));
    item->setFirstAuxFlag(true);
    item->setSecondAuxFlag(true);
    item->setIsImage(details_.mimeType_.c_str());
    // Sizes above 0x7FFFFFFF are clamped to fit the signed size; for example, 3 GiB becomes
    // 0x7FFFFFFF.
    item->setSize(static_cast<std::int32_t>(details_.size_ > 0x7FFFFFFFu ? 0x7FFFFFFFu : details_.size_));
    item->setOwner(this);
    // Texts the heap refused would name another record at the next save.
    if (item->id() != details_.name_ || item->location().length() == 0) {
        VXL_LOG_FAILURE("local media: \"%s\" not imported: no memory", details_.name_.c_str());
        delete item;
        return finishImport(kResultFailed);
    }
    CVXLMediaRefHandle handle;
    handle.addEntry(details_.name_, details_.mimeType_, this, -1, -1, item->size(), true);
    handle.setMimeType(details_.mimeType_.c_str());
    item->setMediaRef(handle);
    if (!owner_ || !owner_->uploadsPending())
        item->clearCounter();
    item->commit();
    // finishImport hands building_ to the request, or deletes it when the requester has gone.
    building_ = item;
    finishImport(kResultSucceeded);
}

// A damaged record is kept aside before a save can replace it with the
// defaults; without that copy nothing is saved over it.
bool CLocalMediaManager::keepDamagedRecord()
{
    recordSaver_.setFileStoreManager(files_);
    recordSaver_.setFileName(recordRead_.fileName);
    const bool kept = recordSaver_.keepDamagedCopy();
    if (!kept)
        VXL_LOG_FAILURE("local media: %s not copied aside; saves held", recordRead_.fileName.c_str());
    return kept;
}

bool CLocalMediaManager::holdRecord(const CVXLString& name, bool held)
{
    const auto at = std::find_if(heldRecords_.begin(), heldRecords_.end(),
        [&](const HeldRecord& record) { return record.name == name; });
    if (held && at == heldRecords_.end()) {
        try {
            heldRecords_.push_back({name});
        } catch (const std::bad_alloc&) {
            return false;
        }
    } else if (!held && at != heldRecords_.end()) {
        heldRecords_.erase(at);
    }
    return true;
}

void CLocalMediaManager::finishImport(std::int32_t result, const CVXLString& text)
{
    // With current_ null or not a local media request, the built item is deleted.
    if (auto* request = dynamic_cast<CVXLLocalMediaRequest*>(current_))
        request->item = building_;
    else
        delete building_;
    building_ = nullptr;
    importing_ = false;
    details_.clear();
    complete(result, text);
}

void CLocalMediaManager::deleteItem(CVXLLocalMediaRequest* request)
{
    deleteResult_ = kResultSucceeded;
    deleteText_ = CVXLString();
    selectStore(vxlLocationStoreId(request->packedLocation));
    call(kStepDeleteItem);
    source_->deleteItem(request->name().c_str(), &callback_);
}

void CLocalMediaManager::removeFile(CVXLFileDeleteRequest* remove, const char* suffix)
{
    auto* request = dynamic_cast<CVXLLocalMediaRequest*>(current_);
    // With no request left, the delete ends with the item's own result.
    if (!request)
        return complete(deleteResult_, deleteText_);
    // The name is built from the request's packed location in hexadecimal.
    remove->fileName = recordName(request->name(), request->packedLocation, suffix);
    post(files_, remove);
}

// The record kept under the item's former name goes with it, or a later item
// of that name would be imported with it.
void CLocalMediaManager::removeFormerRecord()
{
    auto* request = dynamic_cast<CVXLLocalMediaRequest*>(current_);
    CVXLString former;
    // With no former name, or one equal to the current name, the delete ends with the item's own
    // result.
    if (!request || !source_ || !source_->formerItemName(request->name().c_str(), &former)
        || former == request->name())
        return complete(deleteResult_, deleteText_);
    formerRecordDelete_.fileName
        = recordName(former, request->packedLocation, CVXLMediaItemRecord::kRecordSuffix);
    post(files_, &formerRecordDelete_);
}

void CLocalMediaManager::saveRecord(CVXLLocalMediaRequest* request)
{
    // An item with an empty id has no record name, so the save fails.
    if (!request->item || !files_ || request->item->id().length() == 0)
        return complete(kResultFailed);
    const CVXLByteBuffer bytes = CVXLMediaItemRecord::save(*request->item);
    if (bytes.length() == 0)
        return complete(kResultFailed);
    // The record goes where the import reads it: an uploaded item's location
    // text is its uid, so the request names the packed location it is for.
    const CVXLMediaItem& item = *request->item;
    CVXLString name;
    // A uid location would give a record name the import never reads, so a packed location is
    // required instead.
    if (item.locatedByUid()) {
        if (request->packedLocation == 0) {
            VXL_LOG_FAILURE("local media: the record of \"%s\" is not saved: its location is its uid "
                            "\"%s\" and no packed location is given",
                item.id().c_str(), item.uid().c_str());
            return complete(kResultFailed);
        }
        name = recordName(item.id(), request->packedLocation, CVXLMediaItemRecord::kRecordSuffix);
    } else {
        name = joinName(item.id(), item.location(), CVXLMediaItemRecord::kRecordSuffix);
    }
    const auto held = std::find_if(heldRecords_.begin(), heldRecords_.end(),
        [&](const HeldRecord& record) { return record.name == name; });
    if (held != heldRecords_.end()) {
        // The refusal is logged once for each held record; later saves of it fail without a log
        // line.
        if (!held->refusalLogged)
            VXL_LOG_FAILURE("local media: save of %s refused: its damaged record is held", name.c_str());
        held->refusalLogged = true;
        return complete(kResultFailed);
    }
    recordSaver_.setFileStoreManager(files_);
    recordSaver_.setFileName(name);
    recordBytes_ = bytes;
    // save() answers 0 when there is no handler, saves are held or the handler has finished; the
    // request then fails at once.
    if (recordSaver_.save() == 0)
        recordWritten(kResultFailed);
}

void CLocalMediaManager::recordWritten(std::int32_t result)
{
    // The image is released whatever the result.
    recordBytes_ = CVXLByteBuffer();
    auto* request = dynamic_cast<CVXLLocalMediaRequest*>(current_);
    // A record that was not written leaves the item changed, to be saved again.
    if (request && request->item && result == kResultSucceeded)
        request->item->commit();
    complete(result);
}

void CLocalMediaManager::tryLend()
{
    // The static cast holds because onRequest checked the type before tryLend, and only such
    // requests are queued.
    auto* request = static_cast<CVXLNamedRequest*>(current_);
    request->job = nullptr;
    if (!source_)
        return complete(kResultFailed);
    int slot = 0;
    while (slot < kPoolSize && poolBusy_[slot])
        ++slot;
    // With every slot busy the request is queued, current_ is released, and resume() lets other
    // requests be served.
    if (slot == kPoolSize) {
        // Served when a lent job comes back; other requests go on meanwhile.
        try {
            waitingLends_.push_back(current_);
        } catch (const std::bad_alloc&) {
            VXL_LOG_FAILURE("local media: lend of \"%s\" refused: no memory to hold it while it waits",
                request->fileName.c_str());
            return complete(kResultFailed);
        }
        current_ = nullptr;
        resume();
        return;
    }
    details_.clear();
    // The size is asked for first so that the lent job can announce its total.
    call(kStepLendSize);
    source_->itemInfo(request->fileName.c_str(), &details_, 0);
}

// A file the source cannot size is read until its end, as before.
void CLocalMediaManager::lend(std::int32_t sizeStatus)
{
    auto* request = static_cast<CVXLNamedRequest*>(current_);
    // Example: a 5000-byte item announces 5000; a failed size query or a size above 0x7FFFFFFF
    // announces -1.
    const bool sized = sizeStatus == kResultSucceeded && details_.size_ <= 0x7FFFFFFFu;
    const std::int32_t size = sized ? static_cast<std::int32_t>(details_.size_) : -1;
    details_.clear();
    // The free slot is looked up again after the size answer; a full pool then fails the request.
    int slot = 0;
    while (slot < kPoolSize && poolBusy_[slot])
        ++slot;
    // A stop that came while the size was being asked answers the lend as cancelled before any
    // stream is opened.
    if (stopRequested())
        return complete(kResultCancelled);
    if (!request || slot == kPoolSize)
        return complete(kResultFailed);
    CVXLPlatformFileStream* stream = source_->openStream();
    if (!stream)
        return complete(kResultNoStream);
    CVXLFileStreamSourceJob& job = pool_[slot];
    poolBusy_[slot] = true;
    // freeJobs_ counts free slots; complete and the poolReturn_ handler read it before starting a
    // waiting lend.
    --freeJobs_;
    job.restart();
    job.setAnnouncedTotal(size);
    job.setFileStore(stream);
    job.setPath(request->fileName);
    startChild(&job);
    // The requester gets the started job; childFinished takes the slot back when that job ends.
    request->job = &job;
    complete(kResultSucceeded);
}

void CLocalMediaManager::childFinished(CVXLEventHandler* child)
{
    for (int slot = 0; slot < kPoolSize; ++slot) {
        if (child != &pool_[slot] || !poolBusy_[slot])
            continue;
        // The stream goes back to the source and the slot is freed; during a stop the waiting
        // lends are answered, otherwise poolReturn_ starts the next one.
        if (source_)
            source_->closeStream(pool_[slot].fileStore());
        pool_[slot].setFileStore(nullptr);
        poolBusy_[slot] = false;
        ++freeJobs_;
        if (stopRequested())
            dropWaitingLends(nullptr);
        else if (!poolReturn_.isBusy())
            post(this, &poolReturn_);
    }
}
