/*
 * Turns album requests into one inner request each and copies the answers back. onRequest chooses
 * the inner request by request code, fills it from the originating request and asks it. onReply
 * copies a successful list count, created text or fetched album back, then completes with the
 * reply's result and text.
 */
#include "engine/access/AlbumSummaryJob.h"

#include "engine/access/MediaAccessRequests.h"

// Delete and create need an origin that is a CMediaAlbumTextRequest, rename needs a payload album,
// and album-at needs a fetch request with a destination. Any failed check, and any other code,
// completes with kResultFailed.
void CAlbumSummaryJob::onRequest(CMediaAccessRequest* request)
{
    CMediaAccessRequest* origin = originOf(request);
    auto* text = dynamic_cast<CMediaAlbumTextRequest*>(origin);
    switch (request->requestCode()) {
    case kDelete:
        if (!text)
            return complete(kResultFailed);
        delete_.text = text->text;
        ask(&delete_);
        return;
    case kCreate:
        if (!text)
            return complete(kResultFailed);
        create_.text = text->text;
        ask(&create_);
        return;
    case kRename:
        if (!origin || !origin->payloadAlbum())
            return complete(kResultFailed);
        rename_.renamed = origin->payloadAlbum();
        ask(&rename_);
        return;
    case kList:
        list_.total = 0;
        ask(&list_);
        return;
    case kAlbumAt: {
        auto* fetch = dynamic_cast<CMediaAlbumFetchRequest*>(request);
        if (!fetch || !fetch->album)
            return complete(kResultFailed);
        albumAt_.index = fetch->position;
        ask(&albumAt_);
        return;
    }
    default:
        return complete(kResultFailed);
    }
}

void CAlbumSummaryJob::onReply(CVXLEvent* reply)
{
    // The result and text are taken before the reply is finished.
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    finishEvent(reply);
    CMediaAccessRequest* request = current();
    CMediaAccessRequest* origin = originOf(request);
    // A failed reply may carry what an earlier one left; the count comes
    // from the server and is held at 0 or more.
    const bool succeeded = result == kResultSucceeded;
    if (reply == &list_ && origin && succeeded)
        origin->setOwner(list_.total > 0 ? list_.total : 0);
    else if (reply == &create_ && succeeded)
        if (auto* created = dynamic_cast<CMediaAlbumTextRequest*>(origin))
            created->answer = create_.text;
    // The album is written only through a destination that onRequest checked was non-null.
    if (reply == &albumAt_ && succeeded)
        if (auto* fetch = dynamic_cast<CMediaAlbumFetchRequest*>(request))
            *fetch->album = albumAt_.album;
    complete(result, text);
}
