/*
 * Specializes the shared message-list job for the saved list type id, passing 2 then 1 to its
 * constructor.
 */
#pragma once

#include "engine/screens/jobs/VXLMessageListJob.h"

// The saved messages (the relay's personal folder).
class CVXLMessageListJob24 : public CVXLMessageListJob {
public:
    static constexpr int kTypeId = kSavedListJobType;

    CVXLMessageListJob24()
        : CVXLMessageListJob(kTypeId, 2, 1)
    {
    }
    CVXLUiJob* newInstance() const override { return new CVXLMessageListJob24; }
};
