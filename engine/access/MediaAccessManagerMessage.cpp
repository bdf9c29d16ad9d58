/*
 * Browses the media parts of a stored message through the inbound manager. openMessage posts the
 * shared open request and messageOpened keeps the returned part headers and media totals. A fetch
 * then maps each window position to a part index with mediaPartIndex, and readPart and partRead
 * read one part at a time into the current collection. openOut_ and readOut_ keep the shared
 * requests from being reused while the inbound manager still writes into their buffers.
 */
#include "engine/access/MediaAccessManager.h"

#include "engine/core/base/VXLLog.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace {

bool startsWith(const CVXLString& text, const char* prefix)
{
    // Case-insensitive, so "Image/JPEG" matches "image/".
    return strncasecmp(text.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0;
}

} // namespace

void CMediaAccessManager::openMessage(CMediaAccessBasicRequest* request)
{
    if (!inbound_) {
        VXL_LOG_INFO("media access: no inbound message manager to open %s", request->messageId().c_str());
        return answer(kResultFailed);
    }
    state_ = kOpeningMessage;
    pendingTarget_ = inbound_;
    // An earlier open is still out with its parts: this one goes once it is back.
    if (openOut_) {
        openWaiting_ = true;
        return;
    }
    // The media filter comes from the parameter word and the lock filter from the payload word.
    const std::int32_t mediaFilter = static_cast<std::int32_t>(request->getOwner());
    const CMediaCollectionKey key = CMediaCollectionKey::messageMedia(
        request->messageId(), request->messageNumber(), request->getPayload(), mediaFilter);
    openCollection(key);
    messageId_ = request->messageId();
    mediaFilter_ = mediaFilter;
    lockFilter_ = request->getPayload();
    freeParts();
    // The inbound manager fills these headers in place through partArray, so the vector is not
    // resized while openOut_ is set.
    openParts_.assign(std::min(request->partCount(), CMessageOpenRequest::kMaxPartCount), CVXLHeaderMap());
    openMessage_.messageId = messageId_;
    openMessage_.partCount = static_cast<std::uint32_t>(openParts_.size());
    openMessage_.partArray = openParts_.empty() ? nullptr : openParts_.data();
    openMessage_.fromNetwork = 0;
    kind_ = kMessageMedia;
    openOut_ = true;
    post(inbound_, &openMessage_);
}

void CMediaAccessManager::messageOpened(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    finishEvent(reply);
    openOut_ = false;
    // The buffer is moved out before any early return, so every reply leaves openParts_ empty and
    // partArray null for the next open.
    std::vector<CVXLHeaderMap> parts = std::move(openParts_);
    openParts_.clear();
    openMessage_.partArray = nullptr;
    // A waiting open runs now with the request currently served; if that is not an open, it fails.
    if (openWaiting_) {
        openWaiting_ = false;
        if (auto* open = dynamic_cast<CMediaAccessBasicRequest*>(serving_))
            return openMessage(open);
        return answer(kResultFailed);
    }
    // An open already answered (cancelled) drops the parts it brought.
    if (!serving_ || state_ != kOpeningMessage)
        return;
    if (result != kResultSucceeded)
        return answer(kResultFailed, text);
    parts_ = std::move(parts);
    partCount_ = static_cast<std::uint32_t>(parts_.size());
    std::int32_t pictures = 0;
    std::int32_t videos = 0;
    countMessageMedia(&pictures, &videos);
    // Only the kinds the filter wants are counted. With 3 pictures and 2 videos, filter 1 gives 2
    // and filter 2 gives 5.
    totalMedia_ = mediaFilter_ == 0 ? pictures : (mediaFilter_ == 1 ? videos : pictures + videos);
    // The picture count goes back in its own field and the video count in the store index field.
    serving_->setPictureCount(pictures);
    serving_->setStoreIndex(videos);
    answer(kResultSucceeded);
}

void CMediaAccessManager::freeParts()
{
    parts_.clear();
    partCount_ = 0;
    totalMedia_ = 0;
}

bool CMediaAccessManager::passesLockFilter(const CVXLHeaderMap& part, std::int32_t lockFilter)
{
    // Filter 0 passes every part. Bit 2 drops parts with a DRM header, and bit 1 drops parts whose
    // save-lock header reads "true" in any case.
    if (lockFilter == 0)
        return true;
    if ((lockFilter & kLockDrm) && part.contains("X-QV-DRM-Content-Type", true))
        return false;
    if ((lockFilter & kLockSaveLocked)
        && strcasecmp(part.value("X-QV-Save-Lock", 0, true).c_str(), "true") == 0)
        return false;
    return true;
}

std::int32_t CMediaAccessManager::mediaKindOf(const CVXLHeaderMap& part, std::int32_t mediaFilter)
{
    const CVXLString& type = part.value("Content-Type", 0, true);
    // Filter 2 accepts both kinds, 0 only images and 1 only videos.
    if ((mediaFilter == 0 || mediaFilter == 2) && startsWith(type, "image/"))
        return 1;
    if ((mediaFilter == 1 || mediaFilter == 2) && startsWith(type, "video/"))
        return 2;
    return 0;
}

void CMediaAccessManager::countMessageMedia(std::int32_t* pictures, std::int32_t* videos) const
{
    *pictures = 0;
    *videos = 0;
    for (std::uint32_t index = 0; index < partCount_ && index < parts_.size(); ++index) {
        if (!passesLockFilter(parts_[index], lockFilter_))
            continue;
        // Counting uses filter 2, so both counts come back whatever media filter the message was
        // opened with.
        const std::int32_t kind = mediaKindOf(parts_[index], 2);
        if (kind == 1)
            ++*pictures;
        else if (kind == 2)
            ++*videos;
    }
}

std::int32_t CMediaAccessManager::mediaPartIndex(std::int32_t position) const
{
    if (position < 0)
        return -1;
    std::int32_t seen = 0;
    for (std::uint32_t index = 0; index < partCount_ && index < parts_.size(); ++index) {
        if (!passesLockFilter(parts_[index], lockFilter_) || mediaKindOf(parts_[index], mediaFilter_) == 0)
            continue;
        // Positions count only the parts that pass both filters. For parts image, text, video,
        // image with filter 2, position 1 gives index 2.
        if (seen++ == position)
            return static_cast<std::int32_t>(index);
    }
    return -1;
}

void CMediaAccessManager::readPart()
{
    const std::int32_t part = mediaPartIndex(fetchPosition_);
    // A position past the last media part yields -1 and the window fails.
    if (part < 0 || !inbound_) {
        VXL_LOG_INFO(
            "media access: no media part %d in %s", static_cast<int>(fetchPosition_), messageId_.c_str());
        return answer(kResultFailed);
    }
    state_ = kReadingPart;
    pendingTarget_ = inbound_;
    // An earlier read is still out with its item: this one goes once it is back.
    if (readOut_) {
        readWaiting_ = true;
        return;
    }
    // The item is the manager's through readItem_ until partRead takes it.
    readItem_ = new CVXLMediaItem();
    // The identity tells the parts of one message apart in selections.
    char id[32];
    // The message id is followed by "#" and the part index, so part 3 adds "#3".
    std::snprintf(id, sizeof id, "#%d", static_cast<int>(part));
    CVXLString identity(messageId_);
    identity.append(id);
    readItem_->setId(identity);
    readPart_.messageId = messageId_;
    // The inbound manager reads the premium box as kind 4, the others as 0.
    readPart_.kind = messageId_.length() && messageId_.c_str()[0] == 'p' ? 4 : 0;
    readPart_.mediaItems = readItem_;
    readPart_.partCount = 1;
    readPart_.firstPart = static_cast<std::uint32_t>(part);
    readPart_.mediaFilter = CMessageReadRequest::kImages | CMessageReadRequest::kVideos;
    readPart_.readMode = 2;
    readOut_ = true;
    post(inbound_, &readPart_);
}

void CMediaAccessManager::partRead(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    finishEvent(reply);
    readOut_ = false;
    CVXLMediaItem* item = readItem_;
    readItem_ = nullptr;
    readPart_.mediaItems = nullptr;
    // The item read for the earlier fetch is discarded, and the part at the current fetch position
    // is read instead.
    if (readWaiting_) {
        readWaiting_ = false;
        delete item;
        return readPart();
    }
    // A read whose query was answered first (cancelled) is dropped.
    auto* query = dynamic_cast<CMediaAccessQuery*>(serving_);
    if (!query || state_ != kReadingPart) {
        delete item;
        return;
    }
    // The caches were dropped while it was out: the window is still answered,
    // without the items it had taken, which went with them.
    if (!current_) {
        delete item;
        query->getResultList().clear();
        return answer(kResultFailed);
    }
    if (result != kResultSucceeded) {
        delete item;
        return answer(result, text);
    }
    // Stored at the asked position, so a window that does not start at 0
    // never overwrites the entries before it.
    const bool last = fetchPosition_ + 1 == totalMedia_;
    if (takeItem(item, isSelected(*item)))
        return;
    if (last)
        return answer(kResultLastPage);
    // A full window succeeds; otherwise continueFetch takes cached entries or reads the next part.
    if (query->getResultList().size() >= query->getValue())
        return answer(kResultSucceeded);
    continueFetch();
}
