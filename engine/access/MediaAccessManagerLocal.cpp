#include "engine/access/MediaAccessManager.h"

#include "engine/core/base/VXLLog.h"
#include "engine/media/VXLMediaStoreManager.h"

void CMediaAccessManager::lookup(CMediaAccessQuery* query)
{
    std::vector<CVXLMediaItem*>& list = query->getResultList();
    if (current_ && (kind_ == kOnlineAlbum || kind_ == kLocalLocation || kind_ == kMessageMedia)) {
        const std::int32_t position = current_->find(query->descriptor());
        if (position >= 0) {
            CMediaCollectionEntry* entry = current_->at(position);
            current_->use(entry);
            list.clear();
            list.push_back(entry->item);
            return answer(kResultSucceeded);
        }
    }
    if (kind_ != kLocalLocation || !current_ || !local_) {
        VXL_LOG_INFO("media access: a lookup with no source to ask (kind %d) answered with failure",
            static_cast<int>(kind_));
        return answer(kResultFailed);
    }
    localItem_.setReplyCode(kReplyLocalLookup);
    localItem_.setName(query->descriptor().id);
    localItem_.packedLocation = stores_ ? stores_->locationById(current_->key().storageIndex()) : 0;
    localItem_.item = nullptr;
    state_ = kFetching;
    pendingTarget_ = local_;
    localItemOut_ = true;
    post(local_, &localItem_);
}

void CMediaAccessManager::addLocalFile(CMediaItemEvent* request)
{
    if (!current_ || !local_) {
        VXL_LOG_INFO("media access: a file added with no list open refused");
        return answer(kResultFailed);
    }
    localItem_.setReplyCode(kReplyLocalAdded);
    // A file given by its path alone (the composer's) is named by its path.
    localItem_.setName(request->name.length() ? request->name : request->path);
    localItem_.packedLocation = request->location;
    localItem_.item = nullptr;
    state_ = kFetching;
    pendingTarget_ = local_;
    localItemOut_ = true;
    post(local_, &localItem_);
}

void CMediaAccessManager::localItemReplied(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    const bool added = reply->replyCode() == kReplyLocalAdded;
    finishEvent(reply);
    localItemOut_ = false;
    CVXLMediaItem* item = localItem_.item;
    localItem_.item = nullptr;
    if (!serving_ || !current_ || result != kResultSucceeded || !item) {
        delete item;
        return answer(result == kResultSucceeded ? kResultFailed : result, text);
    }
    // The source answers with the item's phone path whatever name it was
    // asked by: a picture the list holds already stays its one entry. One
    // the listing has not reached waits past the end until it does.
    CMediaCollectionEntry* entry = current_->at(current_->find(item->descriptor()));
    // As a fetched item: selected in another list, it is selected here too,
    // or a toggle would flip the two entries apart.
    const bool selected = !entry && isSelected(*item);
    if (entry)
        delete item;
    else
        entry = current_->insertAhead(item);
    if (!entry)
        return answer(kResultFailed);
    if (selected)
        entry->selected = true;
    if (added) {
        selectEverywhere(*entry->item);
        return answer(result, text);
    }
    current_->use(entry);
    if (auto* query = dynamic_cast<CMediaAccessQuery*>(serving_)) {
        query->getResultList().clear();
        query->getResultList().push_back(entry->item);
    }
    answer(result, text);
}
