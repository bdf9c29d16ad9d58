#pragma once

#include "engine/screens/jobs/VXLMessageListJob.h"

// The messages of the thread in "thread_id", the newest first in view.
class CVXLMessageListJob26 : public CVXLMessageListJob {
public:
    static constexpr int kTypeId = kThreadMessagesJobType;

    CVXLMessageListJob26()
        : CVXLMessageListJob(kTypeId, 0, 5)
    {
    }
    CVXLUiJob* newInstance() const override { return new CVXLMessageListJob26; }
};
