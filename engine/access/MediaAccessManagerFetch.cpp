#include "engine/access/MediaAccessManager.h"

#include "engine/core/base/VXLLog.h"

void CMediaAccessManager::fetch(CMediaAccessQuery* query)
{
    fetchPosition_ = query->getPayload();
    if (fetchPosition_ < 0) {
        VXL_LOG_INFO("media access: a fetch from position %d refused", static_cast<int>(fetchPosition_));
        return answer(kResultFailed);
    }
    continueFetch();
}

void CMediaAccessManager::continueFetch()
{
    auto* query = static_cast<CMediaAccessQuery*>(serving_);
    std::vector<CVXLMediaItem*>& list = query->getResultList();
    const std::size_t wanted = query->getValue();
    while (list.size() < wanted && current_) {
        // One waiting there ahead of the listing is not the item listed there.
        CMediaCollectionEntry* entry = current_->listedAt(fetchPosition_);
        if (!entry)
            break;
        current_->use(entry);
        list.push_back(entry->item);
        if (lastPositionTaken())
            return;
    }
    // As when the last part is read: a window of cached parts that reaches it
    // is the last page, and no read is asked past it.
    if (kind_ == kMessageMedia && !list.empty() && fetchPosition_ == totalMedia_)
        return answer(kResultLastPage);
    if (list.size() >= wanted)
        return answer(kResultSucceeded);
    state_ = kFetching;
    switch (kind_) {
    case kOnlineAlbum:
        return sendFetch(onlineFetch_, onlineFetchOut_, &elementJob_);
    case kLocalLocation:
        return sendFetch(localFetch_, localFetchOut_, &localJob_);
    case kMessageMedia:
        return readPart();
    default:
        VXL_LOG_INFO("media access: a fetch with no list open (kind %d) answered with failure",
            static_cast<int>(kind_));
        return answer(kResultFailed);
    }
}

void CMediaAccessManager::sendFetch(CMediaFetchRequest& fetch, bool& out, CMediaMemberJob* job)
{
    pendingTarget_ = job;
    // An earlier fetch is still out with this request: this one goes once it is back.
    if (out) {
        fetchWaiting_ = true;
        return;
    }
    auto* query = static_cast<CMediaAccessQuery*>(serving_);
    fetch.start = fetchPosition_;
    fetch.count = static_cast<std::int32_t>(query->getValue());
    fetch.caller = query->caller();
    fetch.item = nullptr;
    out = true;
    fetchSent_ = &fetch;
    post(job, &fetch);
}

// Takes a fetched item at the fetch position of the current collection and
// hands it to the query.
bool CMediaAccessManager::takeItem(CVXLMediaItem* item, bool markSelected)
{
    auto* query = static_cast<CMediaAccessQuery*>(serving_);
    CMediaCollectionEntry* entry = current_->insertListed(fetchPosition_, item);
    if (!entry)
        return false;
    if (markSelected)
        entry->selected = true;
    current_->use(entry);
    query->getResultList().push_back(entry->item);
    return lastPositionTaken();
}

// Positions end at 2^31-1, which a server's count reaches: the item taken
// there ends the window, with the answer a source gives for its last item.
bool CMediaAccessManager::lastPositionTaken()
{
    if (fetchPosition_ < kLastPosition) {
        ++fetchPosition_;
        return false;
    }
    VXL_LOG_INFO(
        "media access: a window ends at position %d, the last a list holds", static_cast<int>(kLastPosition));
    answer(kind_ == kOnlineAlbum ? kResultSucceeded : kResultLastPage);
    return true;
}

void CMediaAccessManager::fetchReplied(
    CMediaFetchRequest& fetch, bool online, std::int32_t result, const CVXLString& text)
{
    CVXLMediaItem* item = fetch.item;
    fetch.item = nullptr;
    auto* query = dynamic_cast<CMediaAccessQuery*>(serving_);
    if (!query || state_ != kFetching) {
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
    if ((result != kResultSucceeded && result != kResultLastPage) || !item) {
        delete item;
        return answer(result == kResultSucceeded ? kResultFailed : result, text);
    }
    if (takeItem(item, isSelected(*item)))
        return;
    // The source said this item is its last: nothing further to ask for.
    if (result == kResultLastPage)
        return answer(online ? kResultSucceeded : result);
    if (query->getResultList().size() >= query->getValue())
        return answer(online ? kResultSucceeded : result);
    continueFetch();
}
