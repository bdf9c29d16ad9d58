/*
 * Tracks a request an earlier run left out, so this run takes its answer once and learns once
 * whether a send waited.
 */
#include "engine/screens/jobs/VXLEarlierRunRequest.h"

#include <utility>

void CVXLEarlierRunRequest::startRun()
{
    out_ = request_.isBusy() || request_.status() == kEventCancelledByPeer;
    waiting_ = false;
}

bool CVXLEarlierRunRequest::takeAnswer(const CVXLEvent* event)
{
    if (event != &request_ || !out_)
        return false;
    out_ = false;
    return true;
}

bool CVXLEarlierRunRequest::takeWaiting()
{
    return std::exchange(waiting_, false);
}
