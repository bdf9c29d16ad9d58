/*
 * Maps the capture choice's keys to results and runs the job 17 hand-over on Update or Next. While
 * the hand-over runs, handingOver_ drops keys until handedOver ends the job. A refused file's
 * answered error brings the choice back.
 */
#include "engine/screens/jobs/VXLCaptureTypeJob.h"

namespace {

constexpr std::uint32_t kNext = 0x6A;

std::uint32_t event(std::uint32_t action)
{
    return layoutEventId(kLayoutCaptureChoice, action);
}

} // namespace

void CVXLCaptureTypeJob::onStart()
{
    failed_ = false;
    handingOver_ = false;
    captureType_ = property(kPropertyCaptureType).toInt();
    layout_.setState(0);
    present(&layout_);
}

void CVXLCaptureTypeJob::onScreenAction(std::uint32_t eventId)
{
    if (handingOver_)
        return;
    if (eventId == event(kLayoutActionBack)) {
        endWith(kEvBack);
    } else if (eventId == event(kLayoutActionExit)) {
        endWith(kEvExit);
    } else if (eventId == event(kLayoutActionUpdate) || eventId == event(kNext)) {
        failed_ = false;
        handingOver_ = true;
        // When no hand-over can start, the job ends at once with Done, as if one had finished.
        if (!beginHandOver())
            handedOver();
    }
}

void CVXLCaptureTypeJob::handedOver()
{
    handingOver_ = false;
    endWith(kEvDone);
}

void CVXLCaptureTypeJob::onSignal(std::int32_t signal)
{
    // Back from a sub-flow the choice is shown again, whatever failed_ holds.
    if (signal == kResumeAfterSubflow) {
        present(&layout_);
        return;
    }
    // The refused file's error was answered: the choice again.
    if (failed_ && signal >= kChildContinue && signal <= kChildExit) {
        failed_ = false;
        handingOver_ = false;
        present(&layout_);
    }
}
