/*
 * Hands the captured media files to the Media Access Manager one request at a time. onStart copies
 * the captured list into paths_ and posts the first file, and each successful reply in onReply
 * posts the next file until the cursor reaches the end, when handedOver runs. One request object,
 * item_, is reused for every file, so the next file is posted only after the previous reply has
 * been finished. failed_ marks an error notice as up, and onSignal turns its answer into the
 * failure result. onStop holds a stop while item_ is still with the manager.
 */
#include "engine/screens/jobs/VXLScreenJob17.h"

#include "engine/access/MediaAccessManager.h"
#include "engine/core/base/VXLList.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/media/VXLMediaStoreManager.h"

void CVXLScreenJob17::onStart()
{
    failed_ = false;
    // An empty capture list posts nothing, so the end is reported at once.
    if (!beginHandOver())
        handedOver();
}

bool CVXLScreenJob17::beginHandOver()
{
    paths_.clear();
    cursor_ = 0;
    CVXLScreenServices* screen = services();
    if (CVXLList* captured = screen ? screen->capturedMedia() : nullptr) {
        for (CVXLList::Node* node = captured->head(); node; node = node->next)
            if (auto* path = dynamic_cast<CVXLString*>(node->object))
                paths_.push_back(*path);
    }
    if (paths_.empty())
        return false;
    handOverNext();
    return true;
}

void CVXLScreenJob17::handOverNext()
{
    CVXLScreenServices* screen = services();
    CMediaAccessManager* media = screen ? screen->mediaAccess() : nullptr;
    if (!media) {
        VXL_LOG_INFO("capture hand-over: no Media Access Manager");
        failed_ = true;
        showError(kResultFailed);
        return;
    }
    CVXLMediaStoreManager* stores = CVXLMediaStoreManager::instance();
    item_.reset();
    // With no store manager the location is 0.
    item_.location = stores ? stores->locationById(screen->captureLocation()) : 0;
    item_.name = CVXLString();
    // cursor_ moves on after the copy, so once a file is posted it equals the number of files
    // handed over, and onReply compares it with the size to choose between the next file and the
    // end. For 3 paths, the third post leaves cursor_ at 3, and its reply runs handedOver.
    item_.path = paths_[cursor_];
    ++cursor_;
    post(media, &item_);
}

void CVXLScreenJob17::onReply(CVXLEvent* reply)
{
    // Finishing the reply clears its result: it is read first.
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    finishEvent(reply);
    // The reply is finished before this check, so a reply to any other request is still completed.
    if (reply != &item_)
        return;
    // A stop held for this request ends here, and no further file is posted.
    if (stopHeld()) {
        finishHeldStop();
        return;
    }
    if (result != kResultSucceeded) {
        VXL_LOG_INFO("capture hand-over: \"%s\" refused (%d)", item_.path.c_str(), result);
        failed_ = true;
        showResultError(result, text);
        return;
    }
    if (cursor_ < paths_.size())
        handOverNext();
    else
        handedOver();
}

void CVXLScreenJob17::onSignal(std::int32_t signal)
{
    // Only an answer while an error is up counts, and failed_ is cleared first so a second answer
    // sends no second failure.
    if (failed_ && signal >= kChildContinue && signal <= kChildExit) {
        failed_ = false;
        notifyOwner(kEvFailed);
    }
}

// The manager writes into the request until it answers: the stop waits for
// it, and no file follows.
bool CVXLScreenJob17::onStop()
{
    return item_.isBusy();
}
