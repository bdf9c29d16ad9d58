/*
 * Specializes the shared message-list job for the premium list type id, passing 4 for both
 * constructor values.
 */
#pragma once

#include "engine/screens/jobs/VXLMessageListJob.h"

// The premium inbox's current group.
class CVXLMessageListJob23 : public CVXLMessageListJob {
public:
    static constexpr int kTypeId = kPremiumListJobType;

    CVXLMessageListJob23()
        : CVXLMessageListJob(kTypeId, 4, 4)
    {
    }
    CVXLUiJob* newInstance() const override { return new CVXLMessageListJob23; }
};
