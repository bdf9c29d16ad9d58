/*
 * Specializes the shared message-list job for the inbox list type id, passing 0 for both
 * constructor values.
 */
#pragma once

#include "engine/screens/jobs/VXLMessageListJob.h"

// The inbox list.
class CVXLMessageListJob21 : public CVXLMessageListJob {
public:
    static constexpr int kTypeId = kInboxListJobType;

    CVXLMessageListJob21()
        : CVXLMessageListJob(kTypeId, 0, 0)
    {
    }
    CVXLUiJob* newInstance() const override { return new CVXLMessageListJob21; }
};
