/*
 * Turns UI codes into persisted settings, queues requests for the UI and creates platform services
 * on demand. Suspend, resume and shut-down calls only edit pendingCodes_, and the next tick
 * broadcasts those codes. Requests go into requestQueue_, which holds them until the next tick's
 * disposeShownRequest deletes the one popUIRequest handed out. The UI job pool is owned here and
 * is given a callback that asks whether any request still names a layout.
 */
#include "engine/client/VXLClient.h"

#include "engine/client/menu/VXLMenuLink.h"
#include "engine/core/jobs/VXLCounterTable.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/screens/jobs/VXLUiJobPool.h"
#include "engine/screens/layouts/VXLLayout.h"

void CVXLClient::onUiRequest(std::int32_t code)
{
    switch (code) {
    case kUIRequestDataCommOff:
        settings_.setPersistentString(kPersDatacommActive, "0");
        break;
    case kUIRequestDataCommOn:
        settings_.setPersistentString(kPersDatacommActive, "1");
        // processPendingPush returns early while isDataCommActive is false, so it is run again
        // once data comm is switched on.
        processPendingPush();
        break;
    case kUIRequestBackground:
        settings_.setPersistentString(kPersForegroundActive, "0");
        break;
    case kUIRequestForeground:
        settings_.setPersistentString(kPersForegroundActive, "1");
        break;
    case kUIRequestMenuChanged:
        requestDestinationList();
        break;
    default:
        break;
    }
}

void CVXLClient::requestShutdown()
{
    // Asking for 2 queues both data-comm-off and background codes. shutdownFlag_ then makes each
    // tick step the countdown.
    requestSuspend(2);
    shutdownCountdown_ = kShutdownCountdown;
    shutdownFlag_ = true;
}

void CVXLClient::requestSuspend(int what)
{
    // what selects data comm (0), foreground (1) or both together with activity (2). The opposite
    // code is removed before the new one is pushed, so after resume(0) then suspend(0) only
    // DataCommOff is left of the two.
    if (what == 0 || what == 2) {
        pendingCodes_.remove(kUIRequestDataCommOn);
        pendingCodes_.push(kUIRequestDataCommOff);
    }
    if (what == 1 || what == 2) {
        pendingCodes_.remove(kUIRequestForeground);
        pendingCodes_.push(kUIRequestBackground);
    }
    // A full suspend also replaces a pending ActivityEnded with ActivityBegan and drops a pending
    // MediaChanged.
    if (what == 2) {
        pendingCodes_.remove(kUIRequestActivityEnded);
        pendingCodes_.push(kUIRequestActivityBegan);
        pendingCodes_.remove(kUIRequestMediaChanged);
    }
}

int CVXLClient::requestResume(int what)
{
    // A known what returns 1. Any other value queues nothing and returns 0.
    switch (what) {
    case 0:
        pendingCodes_.remove(kUIRequestDataCommOff);
        pendingCodes_.push(kUIRequestDataCommOn);
        return 1;
    case 1:
        pendingCodes_.remove(kUIRequestBackground);
        pendingCodes_.push(kUIRequestForeground);
        return 1;
    case 2:
        pendingCodes_.remove(kUIRequestBackground);
        pendingCodes_.push(kUIRequestForeground);
        pendingCodes_.remove(kUIRequestDataCommOff);
        pendingCodes_.push(kUIRequestDataCommOn);
        return 1;
    default:
        return 0;
    }
}

void CVXLClient::beginActivity()
{
    // Only the 0-to-1 and 1-to-0 transitions queue a code, so nested begin/end pairs produce a
    // single ActivityBegan and a single ActivityEnded.
    if (activityCount_++ == 0)
        pendingCodes_.push(kUIRequestActivityBegan);
}

void CVXLClient::endActivity()
{
    // An unmatched end is ignored, so the count never goes below zero.
    if (activityCount_ == 0)
        return;
    if (--activityCount_ == 0)
        pendingCodes_.push(kUIRequestActivityEnded);
}

bool CVXLClient::appendRequest(CVXLUIRequest* request)
{
    if (!request)
        return false;
    // A request the queue refused is deleted here. Callers must not use the pointer after a false
    // return.
    if (!requestQueue_.append(request)) {
        delete request;
        return false;
    }
    return true;
}

void CVXLClient::queueUINotification(CVXLLayout* layout, std::uint32_t kind, CVXLLayout* replaced)
{
    // Only kinds up to kUIRequestReplaceLayout are layout notifications. Larger kinds are dropped.
    if (kind > kUIRequestReplaceLayout)
        return;
    auto* request = new CVXLUIRequest(static_cast<UIRequestKind>(kind));
    if (!request)
        return;
    request->setLayout(layout);
    // The replaced layout is recorded only for a replace, and requestNamesLayout checks it as well
    // as the layout.
    if (kind == kUIRequestReplaceLayout)
        request->setReplacedLayout(replaced);
    if (!appendRequest(request))
        return;
    // Counters move only for a queued request. A new layout also resets the updates-since-new
    // count to 0.
    switch (kind) {
    case kUIRequestNewLayout:
        counters_.add(kCounterNewLayouts, 1);
        counters_.set(kCounterUpdatesSinceNew, 0);
        break;
    case kUIRequestUpdatedLayout:
        counters_.add(kCounterUpdatesSinceNew, 1);
        break;
    case kUIRequestReleaseLayout:
        counters_.add(kCounterReleaseRequests, 1);
        break;
    default:
        break;
    }
}

void CVXLClient::queueReturnToMenu(std::int32_t value)
{
    // With no current menu there is nothing to return to, so no request is queued.
    if (menuId_ == kNoMenu)
        return;
    auto* request = new CVXLUIRequest(kUIRequestReturnToMenu);
    if (!request)
        return;
    request->setMenu(menuId_, value);
    appendRequest(request);
}

void CVXLClient::queueUIUrlRequest(const CVXLString& url)
{
    auto* request = new CVXLUIRequest(kUIRequestProcessUrl);
    if (!request)
        return;
    request->setUrl(url);
    appendRequest(request);
}

void CVXLClient::queueLinkRequest(int n)
{
    // When links_.at gives null for n, nothing is queued.
    const auto* link = static_cast<const CVXLMenuLink*>(links_.at(n));
    if (link)
        queueUIUrlRequest(link->url());
}

void CVXLClient::queueReturnToIdle()
{
    appendRequest(new CVXLUIRequest(kUIRequestReturnToIdle));
}

CVXLUIRequest* CVXLClient::popUIRequest()
{
    // Returns the queue's front without removing it. The request stays in the queue until the next
    // tick's disposeShownRequest pops and deletes it.
    shownRequest_ = static_cast<CVXLUIRequest*>(requestQueue_.front());
    return shownRequest_;
}

void CVXLClient::releaseLayout(CVXLLayout* layout)
{
    counters_.add(kCounterLayoutsReleased, 1);
    producer_.layoutReleased(layout);
    // The window that showed it has gone.
    if (uiJobPool_.pool)
        uiJobPool_.pool->deleteUnused();
}

std::uint32_t CVXLClient::currentTime()
{
    return clock_ ? clock_->seconds() : 0;
}

std::uint32_t CVXLClient::clockMilliseconds()
{
    return clock_ ? clock_->tickCount() : 0;
}

CVXLPlatformFileStore* CVXLClient::getFileStore()
{
    // Each platform service is created from factory_ on first use and then reused. With no
    // factory, the getter returns null.
    if (!fileStore_.store && factory_)
        fileStore_.store = factory_->createFileStore();
    return fileStore_.store;
}

CVXLPlatformMediaSource* CVXLClient::getMediaSource()
{
    if (!mediaSource_ && factory_)
        mediaSource_ = factory_->createMediaSource();
    return mediaSource_;
}

CVXLPlatformMessageStore* CVXLClient::getMessageStore()
{
    if (!messageStore_ && factory_)
        messageStore_ = factory_->createMessageStore();
    return messageStore_;
}

void CVXLClient::setUiJobPool(CVXLUiJobPool* pool)
{
    // Setting the same pool again is a no-op, which keeps it from being deleted. A different pool
    // deletes the old one, and the new one is wired to this Client before the Producer gets it.
    if (pool == uiJobPool_.pool)
        return;
    delete uiJobPool_.pool;
    uiJobPool_.pool = pool;
    if (pool) {
        pool->setLayoutNamed([this](const CVXLLayout* layout) { return requestNamesLayout(layout); });
        pool->setServices(&screensFace_);
    }
    producer_.setUiJobPool(pool);
}

void CVXLClient::releaseUiJobPool()
{
    // The pool's contents are destroyed, but uiJobPool_.pool stays set. Only setUiJobPool deletes
    // the pool itself.
    if (uiJobPool_.pool)
        uiJobPool_.pool->destroyAll();
}
