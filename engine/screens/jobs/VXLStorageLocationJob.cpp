/*
 * Opens one storage location in the Media Access Manager with the request open_ and, when the job
 * is stopped while the location is open or the open is still out, closes it with end_. onReply
 * routes by the request that answered: end_ finishes the held stop, while open_ either tells the
 * owner done or shows the reply's error, which onSignal turns into the failure answer. run_ is
 * reset on each start, so no state passes from one run to the next.
 */
#include "engine/screens/jobs/VXLStorageLocationJob.h"

#include "engine/access/MediaAccessManager.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/media/VXLMediaLocation.h"

namespace {

CMediaAccessManager* mediaAccess(CVXLScreenServices* screen)
{
    return screen ? screen->mediaAccess() : nullptr;
}

} // namespace

std::uint16_t CVXLStorageLocationJob::storeIdOf(std::int32_t value)
{
    // Values up to 0xFFFF are a store id as they stand, so 5 names store 5. Larger values, and
    // negative ones through the unsigned cast, are read as packed locations.
    const auto word = static_cast<std::uint32_t>(value);
    if (word <= 0xFFFFu)
        return static_cast<std::uint16_t>(word);
    return vxlLocationStoreId(word);
}

void CVXLStorageLocationJob::onStart()
{
    run_ = Run {};
    CMediaAccessManager* media = mediaAccess(services());
    if (!media) {
        VXL_LOG_INFO("storage location job: no Media Access Manager");
        run_.failed = true;
        showError(kResultFailed);
        return;
    }
    open_.reset();
    open_.setStoreIndex(storeIdOf(property(kPropertyLocation).toInt()));
    post(media, &open_);
}

void CVXLStorageLocationJob::onReply(CVXLEvent* reply)
{
    if (reply == &end_) {
        finishEvent(reply);
        run_.opened = false;
        finishHeldStop();
        return;
    }
    if (reply != &open_) {
        finishEvent(reply);
        return;
    }
    // Finishing the reply clears its result: it is read first.
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    finishEvent(reply);
    // A stop is pending: the end request it posted answers it, so this open shows nothing and
    // tells no one.
    if (stopHeld())
        return;
    if (result == kResultSucceeded) {
        run_.opened = true;
        notifyOwner(kEvDone);
        return;
    }
    run_.failed = true;
    showResultError(result, text);
}

void CVXLStorageLocationJob::onSignal(std::int32_t signal)
{
    if (run_.failed && signal >= kChildContinue && signal <= kChildExit) {
        run_.failed = false;
        notifyOwner(kEvFailed);
    }
}

bool CVXLStorageLocationJob::onStop()
{
    CMediaAccessManager* media = mediaAccess(services());
    // Nothing is open and nothing is out, so the stop need not wait.
    if (!media || (!run_.opened && !open_.isBusy()))
        return false;
    if (open_.isBusy()) {
        // The open still out: its answer comes before the end.
        run_.opened = true;
    }
    end_.reset();
    post(media, &end_);
    // Returning true holds the stop until end_ replies, and onReply then finishes it.
    return true;
}
