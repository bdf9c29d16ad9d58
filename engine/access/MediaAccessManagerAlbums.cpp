/*
 * Caches online album summaries by list position, each with a use count. albumAt serves a cached
 * album and adds a use, or posts the shared albumRequest_ to the summary job; albumReplied then
 * caches what comes back with one use. releaseAlbums takes one use from every entry, while
 * deleteAlbums frees them all.
 */
#include "engine/access/MediaAccessManager.h"

std::size_t CMediaAccessManager::albumCount() const
{
    std::size_t count = 0;
    for (const auto& [position, entry] : albums_)
        if (entry.album)
            ++count;
    return count;
}

const CVXLAlbum* CMediaAccessManager::cachedAlbum(std::size_t position, std::uint16_t* uses) const
{
    // The map is keyed by int32, so larger positions cannot be cached; 0x80000000 would wrap to a
    // negative key.
    if (position > 0x7FFFFFFF)
        return nullptr;
    const auto at = albums_.find(static_cast<std::int32_t>(position));
    if (at == albums_.end() || !at->second.album)
        return nullptr;
    if (uses)
        *uses = at->second.useCount;
    return at->second.album;
}

void CMediaAccessManager::albumAt(CMediaElementRequest* request)
{
    const std::int32_t position = request->data();
    if (position < 0)
        return answer(kResultFailed);
    const auto at = albums_.find(position);
    if (at != albums_.end() && at->second.album) {
        AlbumEntry& entry = at->second;
        // Held at the most the count holds, as a list's entry is: a wrap to
        // 0 would free the album under its holders at the next release.
        if (entry.useCount != 0xFFFF)
            ++entry.useCount;
        request->setPayloadAlbum(entry.album);
        return answer(kResultSucceeded);
    }
    // One request object serves every album fetch; albumOut_ stays set until albumReplied clears
    // it.
    albumRequest_.position = position;
    albumRequest_.album = new CVXLAlbum();
    state_ = kFetchingAlbum;
    pendingTarget_ = &summaryJob_;
    albumOut_ = true;
    post(&summaryJob_, &albumRequest_);
}

void CMediaAccessManager::albumReplied(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    finishEvent(reply);
    albumOut_ = false;
    CVXLAlbum* album = albumRequest_.album;
    albumRequest_.album = nullptr;
    // On failure, or with no request left to serve, the fetched album is freed and the result is
    // still passed on.
    if (!serving_ || (result != kResultSucceeded && result != kResultLastPage)) {
        delete album;
        return answer(result, text);
    }
    // operator[] creates the entry if needed; an album already there is freed and replaced with
    // one use for this requester.
    AlbumEntry& entry = albums_[albumRequest_.position];
    delete entry.album;
    entry = AlbumEntry {1, album};
    serving_->setPayloadAlbum(album);
    answer(result, text);
}

void CMediaAccessManager::releaseAlbums()
{
    for (auto at = albums_.begin(); at != albums_.end();) {
        AlbumEntry& entry = at->second;
        if (entry.album && entry.useCount > 0)
            --entry.useCount;
        // Empty entries, and entries whose count reaches 0 (for example 1 going to 0), are freed
        // and erased; a count of 2 drops to 1 and stays.
        if (entry.album && entry.useCount != 0) {
            ++at;
            continue;
        }
        delete entry.album;
        at = albums_.erase(at);
    }
}

void CMediaAccessManager::deleteAlbums()
{
    // Frees every album whatever its use count.
    for (auto& [position, entry] : albums_)
        delete entry.album;
    albums_.clear();
}
