/*
 * Runs one engine tick. The tick stamps the clock, deletes the request the UI took last time and
 * broadcasts queued codes. It then steps the handler tree until a UI request is waiting, the tree
 * is idle with a timeout ahead, or the time slice is used up. Between steps, settings are saved at
 * most once per tick. writeState records the change count it wrote, and stateSaved passes that
 * count on. During a requested shut-down, each tick advances a countdown that ends in
 * beginShutdown.
 */
#include "engine/client/VXLClient.h"

#include "engine/core/base/VXLByteStream.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/screens/jobs/VXLUiJobPool.h"
#include "engine/screens/layouts/VXLLayout.h"

void CVXLClient::refreshTickTime()
{
    engineClock_.setTickTime(clockMilliseconds());
}

bool CVXLClient::stepTree()
{
    ++stepCount_;
    // Every step is counted. The tree counts as finished when the step reports it or when the run
    // state is already finished.
    return step() == kHandlerFinished || runState() == kHandlerFinished;
}

std::int32_t CVXLClient::endTick(std::int32_t result)
{
    lastTickResult_ = result;
    // The in-tick mark is cleared on every exit path, because clearLastTickResult checks it.
    engineClock_.setInTick(false);
    return result;
}

std::int32_t CVXLClient::tick()
{
    engineClock_.setInTick(true);
    // A finished Client does no work and reports kTickTerminated at once.
    if (runState() == kHandlerFinished)
        return endTick(kTickTerminated);
    refreshTickTime();
    const std::uint32_t start = engineClock_.tickTime();
    // Resets the once-per-tick guard that saveSettingsIfDirty checks.
    settingsWrittenThisTick_ = false;
    disposeShownRequest();
    drainPendingCodes();
    if (stepTree())
        return endTick(kTickTerminated);
    bool idle = false;
    for (;;) {
        saveSettingsIfDirty();
        // A request waiting for the UI ends the slice, so the host can show it before more steps
        // run.
        if (requestQueue_.count() != 0)
            break;
        if (runState() != kHandlerRunnable) {
            refreshTickTime();
            // A non-runnable tree with a non-zero timeout has nothing due yet, so the tick ends as
            // idle. Otherwise stepping continues.
            if (nextTimeout() != 0) {
                idle = true;
                break;
            }
        }
        refreshTickTime();
        // Unsigned subtraction survives clock wrap. For example, start 0xFFFFFFF0 and now 0x10
        // give an elapsed time of 0x20.
        if (engineClock_.tickTime() - start >= kTickSliceMs)
            break;
        if (stepTree())
            return endTick(kTickTerminated);
    }
    // The countdown advances only after the slice's work, once per tick.
    if (shutdownFlag_)
        shutdownCountdownStep(idle);
    return endTick(idle ? kTickIdle : kTickWorkLeft);
}

void CVXLClient::disposeShownRequest()
{
    if (!shownRequest_)
        return;
    CVXLUIRequest* request = shownRequest_;
    shownRequest_ = nullptr;
    // The request is popped only if it is still at the front of the queue. It is deleted either
    // way.
    if (requestQueue_.front() == request)
        requestQueue_.popFront();
    switch (request->kind()) {
    case kUIRequestNewLayout:
    case kUIRequestUpdatedLayout:
    case kUIRequestReplaceLayout:
        // Layout-bearing requests tell their layout the request was taken before it is deleted.
        if (request->layout())
            request->layout()->onRequestTaken(request);
        break;
    default:
        break;
    }
    delete request;
    // A screen whose job ended while its request waited can go now.
    if (uiJobPool_.pool)
        uiJobPool_.pool->deleteUnused();
}

bool CVXLClient::requestNamesLayout(const CVXLLayout* layout) const
{
    auto names = [layout](const CVXLObject* object) {
        const auto* request = static_cast<const CVXLUIRequest*>(object);
        return request && (request->layout() == layout || request->replacedLayout() == layout);
    };
    if (shownRequest_ && names(shownRequest_))
        return true;
    for (const CVXLList::Node* node = requestQueue_.begin().node(); node; node = node->next) {
        if (names(node->object))
            return true;
    }
    return false;
}

// Codes pushed while the broadcast runs wait for the next tick, so a handler
// that answers a code with another cannot keep the tick here for ever.
void CVXLClient::drainPendingCodes()
{
    // For example, with two codes queued, n starts at 2. If the first broadcast pushes a third
    // code, the loop still stops after two pops. A kUIRequestNone code stops the drain early.
    for (int n = pendingCodes_.count(); n > 0 && pendingCodes_.count() != 0; --n) {
        const std::int32_t code = pendingCodes_.pop();
        if (code == kUIRequestNone)
            break;
        broadcast(code);
    }
}

void CVXLClient::saveSettingsIfDirty()
{
    CVXLPersStore& store = settings_.store();
    // Nothing is saved when no change is pending, before members have started, while an earlier
    // save still runs, or after this tick's write.
    if (!store.isDirty() || !membersStarted_ || !settingsSaver_.idle() || settingsWrittenThisTick_)
        return;
    // One write per tick: a write that fails is tried again by the next tick,
    // not at once in a loop that would never leave the slice.
    settingsWrittenThisTick_ = true;
    settingsSaver_.save();
}

bool CVXLClient::writeState(CVXLByteBuffer& out)
{
    CVXLByteStream image;
    settings_.store().save(image);
    // A bad image saves nothing and leaves savedChangeCount_ as it was.
    if (image.isBad())
        return false;
    // The count is taken with the image, so stateSaved later clears dirtiness up to this count
    // rather than up to the current one.
    savedChangeCount_ = settings_.store().changeCount();
    out = image;
    return true;
}

void CVXLClient::stateSaved()
{
    settings_.store().clearDirty(savedChangeCount_);
    backgroundUploadManager_.settingsSaved(savedChangeCount_);
}

// Open connections hold the shut-down back, but only for the length of the
// countdown: the engine always stops in the end.
void CVXLClient::shutdownCountdownStep(bool idle)
{
    if (shutdownBegun_)
        return;
    CVXLString text;
    settings_.getPersistentString(kPersNetSessions, &text);
    // Missing or non-numeric session text counts as no open sessions.
    const std::int32_t sessions = text.isNumeric() ? text.toInt(10) : 0;
    // With no sessions, an idle tick and started members, the shut-down begins at once. Otherwise
    // the countdown drops by one per tick and begins the shut-down on reaching 0, so a countdown
    // of 3 begins it on the third tick. A countdown already at 0 begins it now.
    if (sessions <= 0 && idle && membersStarted_) {
        shutdownCountdown_ = 0;
        beginShutdown();
        return;
    }
    if (shutdownCountdown_ > 0)
        --shutdownCountdown_;
    if (shutdownCountdown_ == 0)
        beginShutdown();
}

std::uint32_t CVXLClient::getWaitTime()
{
    // Queued codes mean the next tick has work, so the host should not sleep at all.
    return pendingCodes_.count() > 0 ? 0 : nextDeadline();
}

std::uint32_t CVXLClient::nextDeadline()
{
    // A waiting UI request or a runnable tree needs a tick now, so the wait is 0.
    if (requestQueue_.count() != 0 || runState() == kHandlerRunnable)
        return 0;
    refreshTickTime();
    return nextTimeout();
}

void CVXLClient::clearLastTickResult()
{
    // Inside a tick the call is ignored, because endTick sets the result on the way out.
    if (!engineClock_.inTick())
        lastTickResult_ = kTickWorkLeft;
}
