#pragma once

#include "engine/core/jobs/VXLEvent.h"

// A pooled job's request that a run may leave out when it ends (stopped, or
// cancelled and not yet answered): the next run of the job finishes that
// answer unread, and a send of its own waits until then.
class CVXLEarlierRunRequest {
public:
    explicit CVXLEarlierRunRequest(const CVXLEvent& request)
        : request_(request)
    {
    }

    // At a run's start: the request still out, or answered and not read.
    void startRun();
    // An earlier run's request is out: this run's send must wait.
    bool out() const { return out_; }
    // True once, for the earlier run's answer.
    bool takeAnswer(const CVXLEvent* event);
    void wait() { waiting_ = true; }
    void cancelWait() { waiting_ = false; }
    // True once after the earlier answer when a send of this run waited.
    bool takeWaiting();

private:
    const CVXLEvent& request_;
    bool out_ = false;
    bool waiting_ = false;
};
