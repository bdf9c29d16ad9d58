/*
 * Specializes the shared message-list job for the sent list type id, passing 1 then 2 to its
 * constructor.
 */
#pragma once

#include "engine/screens/jobs/VXLMessageListJob.h"

// The sent messages (the relay's sent folder).
class CVXLMessageListJob25 : public CVXLMessageListJob {
public:
    static constexpr int kTypeId = kSentListJobType;

    CVXLMessageListJob25()
        : CVXLMessageListJob(kTypeId, 1, 2)
    {
    }
    CVXLUiJob* newInstance() const override { return new CVXLMessageListJob25; }
};
