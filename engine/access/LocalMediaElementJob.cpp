/*
 * Serves open, close, fetch, save and delete requests on one local media location, chosen by its
 * store number. Open keeps the store index and media mask that the later requests use, and fetch
 * and save each pass one request on and answer with its reply. Delete walks either the requester's
 * selection or, for a refresh, a listing of the open location, deleting one item per reply. On a
 * location walk each delete is followed by a lookup of that item, which must fail before the next
 * entry is taken. A cancel during a walk is only noted, and the walk ends at its next step.
 */
#include "engine/access/LocalMediaElementJob.h"

#include "engine/access/MediaAccessRequests.h"
#include "engine/access/MediaSelection.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/core/settings/VXLPersStore.h"
#include "engine/media/VXLMediaStoreManager.h"

#include <cstdio>
#include <cstring>

namespace {

// The mask bits of the kinds a location shows.
constexpr std::uint8_t kMaskPictures = 1;
constexpr std::uint8_t kMaskVideos = 2;
constexpr std::uint8_t kMaskSounds = 4;
// All three kinds, 7; a walk mask holding all of them needs no types in its listing.
constexpr std::uint8_t kMaskKinds = kMaskPictures | kMaskVideos | kMaskSounds;

// Maps a MIME type's prefix to its mask bit: "video/mp4" gives 2, while any other prefix, such as
// "text/plain", gives 0, which no walk mask matches, so such an entry is never deleted.
std::uint8_t maskBitOf(const CVXLString& mimeType)
{
    const char* type = mimeType.c_str();
    if (std::strncmp(type, "image/", 6) == 0)
        return kMaskPictures;
    if (std::strncmp(type, "video/", 6) == 0)
        return kMaskVideos;
    if (std::strncmp(type, "audio/", 6) == 0)
        return kMaskSounds;
    return 0;
}

} // namespace

void CLocalMediaElementJob::onStarted()
{
    opened_ = false;
    storageIndex_ = 0;
    mediaMask_ = CMediaAccessRequest::kDefaultMediaMask;
    walk_ = Walk::None;
    cancelWalk_ = false;
}

void CLocalMediaElementJob::setLocation(CVXLLocalMediaRequest& request) const
{
    request.location() = CVXLMediaLocation();
    request.location().setByNumber(true);
    request.location().setNumber(storageIndex_);
    request.setFlags(mediaMask_);
}

void CLocalMediaElementJob::onRequest(CMediaAccessRequest* request)
{
    CMediaAccessRequest* origin = originOf(request);
    switch (request->requestCode()) {
    case kClose:
        opened_ = false;
        return complete(kResultSucceeded);
    case kOpen:
        if (!origin)
            return complete(kResultFailed);
        opened_ = true;
        // Only the low 16 bits are kept: an index of 0x10003 opens store 3.
        storageIndex_ = static_cast<std::uint16_t>(origin->getStoreIndex() & 0xFFFF);
        mediaMask_ = origin->mediaMask();
        return complete(kResultSucceeded);
    case kFetch:
        if (CMediaFetchRequest* fetch = takeFetch(request, opened_, kResultLocalListNotOpened)) {
            setLocation(getItem_);
            getItem_.index = fetch->start;
            // Cleared, so the item taken from the reply can only be one this fetch produced.
            getItem_.item = nullptr;
            ask(&getItem_);
        }
        return;
    case kSave:
        if ((saveItem_.item = itemToSave(request))) {
            // An uploaded item's location text is its uid: its record is
            // named by the location open here, which it was listed from.
            saveItem_.packedLocation = opened_ && stores_ ? stores_->locationById(storageIndex_) : 0;
            ask(&saveItem_);
        }
        return;
    case kDelete:
        return startWalk(request);
    default:
        return complete(kResultFailed);
    }
}

// Progress is counted even without settings; with them, it is stored as decimal text, and 16 bytes
// hold any 32-bit count.
void CLocalMediaElementJob::counted()
{
    ++progress_;
    if (!settings_)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%u", progress_);
    settings_->set(kPersProgressCurrent, text);
}

void CLocalMediaElementJob::startWalk(CMediaAccessRequest* request)
{
    progress_ = 0;
    cancelWalk_ = false;
    if (settings_)
        settings_->set(kPersProgressCurrent, "0");
    CMediaAccessRequest* origin = originOf(request);
    // Only a refresh walks the open location, and it needs one open; any other delete walks the
    // selection.
    if (origin && origin->isRefresh()) {
        if (!opened_)
            return complete(kResultLocalListNotOpened);
        walk_ = Walk::Location;
        walkMask_ = origin->mediaMask();
        return askListing();
    }
    walk_ = Walk::Selection;
    nextSelected_ = 0;
    deleteNextSelected();
}

void CLocalMediaElementJob::deleteNextSelected()
{
    const CMediaSelection* list = current() ? current()->selection() : nullptr;
    // Cancel is checked before the end of the list, so a cancelled walk reports a cancel even
    // after its last item.
    if (cancelWalk_)
        return endWalk(kResultCancelled);
    if (!list || nextSelected_ >= list->size())
        return endWalk(kResultSucceeded);
    const CVXLMediaItem* item = list->items()[nextSelected_];
    deleteItem(item->name(), CMediaSelection::packedLocationOf(*item), kReplyDeleted);
}

void CLocalMediaElementJob::askListing()
{
    setLocation(listing_);
    // Types are listed only when some kind is left out: mask 7 deletes every entry untyped, while
    // mask 1 lists types and deletes images only.
    listing_.withTypes = (walkMask_ & kMaskKinds) != kMaskKinds;
    listing_.entries.clear();
    askForWalk(&listing_);
}

void CLocalMediaElementJob::listed(std::int32_t result, const CVXLString& text)
{
    if (cancelWalk_)
        return endWalk(kResultCancelled);
    if (result != kResultSucceeded)
        return endWalk(result, text);
    nextListed_ = 0;
    deleteNextListed();
}

void CLocalMediaElementJob::deleteNextListed()
{
    if (cancelWalk_)
        return endWalk(kResultCancelled);
    const auto& entries = listing_.entries;
    // A kind the location does not show stays: the walk steps past it.
    for (; nextListed_ < entries.size(); ++nextListed_) {
        const CLocalMediaManager::Listing::Entry& entry = entries[nextListed_];
        // An entry is deleted when types were not asked for, or when its type was found and its
        // kind is in the walk mask.
        if (!listing_.withTypes
            || (entry.typeResult == kResultSucceeded && (walkMask_ & maskBitOf(entry.mimeType)) != 0))
            break;
        if (entry.typeResult != kResultSucceeded)
            VXL_LOG_INFO("local media: no type for \"%s\" (%d); it stays", entry.name.c_str(),
                static_cast<int>(entry.typeResult));
    }
    if (nextListed_ >= entries.size())
        return endWalk(kResultSucceeded);
    const std::uint32_t location = stores_ ? stores_->locationById(storageIndex_) : 0;
    deleteItem(entries[nextListed_].name, location, kReplyLocationItemDeleted);
}

void CLocalMediaElementJob::checkGone()
{
    // The lookup names the item just deleted, at the same location, with no MIME type.
    check_.setName(delete_.name());
    check_.packedLocation = delete_.packedLocation;
    check_.mimeType = CVXLString();
    askForWalk(&check_);
}

void CLocalMediaElementJob::checked(std::int32_t result)
{
    if (cancelWalk_)
        return endWalk(kResultCancelled);
    // The source said the item went, but it is still there: its delete did
    // not take, and the location is not emptied.
    if (result == kResultSucceeded) {
        VXL_LOG_FAILURE(
            "local media: \"%s\" is still there after its delete; the walk fails", check_.name().c_str());
        return endWalk(kResultFailed);
    }
    // Only a lookup that fails, meaning the item is gone, moves the walk to the next entry.
    ++nextListed_;
    deleteNextListed();
}

void CLocalMediaElementJob::deleteItem(
    const CVXLString& name, std::uint32_t packedLocation, std::int32_t replyCode)
{
    delete_.setName(name);
    delete_.packedLocation = packedLocation;
    delete_.setReplyCode(replyCode);
    askForWalk(&delete_);
}

void CLocalMediaElementJob::askForWalk(CVXLEvent* request)
{
    // A walk whose step cannot be asked is over, or a later cancel would
    // be put off as the walk's.
    if (!ask(request))
        endWalk(kResultFailed);
}

void CLocalMediaElementJob::endWalk(std::int32_t result, const CVXLString& text)
{
    // The walk state and the listing are cleared before the job completes.
    walk_ = Walk::None;
    cancelWalk_ = false;
    listing_.entries.clear();
    complete(result, text);
}

void CLocalMediaElementJob::onCancel()
{
    // The item under way is deleted and counted before the walk ends.
    if (walk_ != Walk::None) {
        cancelWalk_ = true;
        return;
    }
    CMediaMemberJob::onCancel();
}

void CLocalMediaElementJob::onReply(CVXLEvent* reply)
{
    // Result and text are taken before the reply is finished; the reply is then matched by which
    // member request it is.
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    finishEvent(reply);
    if (reply == &getItem_) {
        CVXLMediaItem* item = getItem_.item;
        getItem_.item = nullptr;
        return answerFetch(item, result, text);
    }
    if (reply == &saveItem_)
        return complete(result, text);
    if (reply == &listing_)
        return listed(result, text);
    if (reply == &check_)
        return checked(result);
    if (reply != &delete_)
        return;
    // A failed delete ends the walk with its result and is never counted.
    if (result != kResultSucceeded)
        return endWalk(result, text);
    counted();
    // A selection walk goes straight on; a location walk first checks that the item is gone,
    // unless a cancel is waiting.
    if (walk_ == Walk::Selection) {
        ++nextSelected_;
        return deleteNextSelected();
    }
    if (cancelWalk_)
        return endWalk(kResultCancelled);
    checkGone();
}
