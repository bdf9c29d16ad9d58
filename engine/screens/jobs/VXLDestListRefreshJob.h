#pragma once

#include "engine/screens/jobs/VXLDestListRegistration.h"
#include "engine/screens/jobs/VXLUiJob.h"

#include <cstdint>

// Makes sure the phone is registered and holds a destination list (UI job
// 6). With "vrax.ver_id" present it ends with 10 at once; otherwise it asks
// the VRAX job to register and download the list, with a spinner until
// "int.destlist.progress_total" names a size and a progress display after,
// and ends with 10, or with the cancel notice or the failure's error screen
// (whose first key tries again). It has no screen of its own.
class CVXLDestListRefreshJob : public CVXLUiJob {
public:
    static constexpr int kTypeId = kDestListRefreshJobType;
    static constexpr std::int32_t kFirstExternalCode = 121;

    static constexpr std::int32_t kSignalCheck = 117;
    static constexpr std::int32_t kSignalRegistrationCancelled = 118;
    static constexpr std::int32_t kReplyRegister = 122;
    static constexpr std::int32_t kTimerPoll = 123;

    CVXLDestListRefreshJob();

    int typeId() const override { return kTypeId; }
    CVXLUiJob* newInstance() const override { return new CVXLDestListRefreshJob; }
    void init() override;
    void onEvent(CVXLEvent* event) override;
    bool hasRequestsOut() const override;

    const CVRAXJobRequest& registerEvent() const { return registration_.request(); }

private:
    CVXLHsmState Initial(const CVXLEvent* event);
    CVXLHsmState Check(const CVXLEvent* event);
    CVXLHsmState Registering(const CVXLEvent* event);
    CVXLHsmState AfterCancel(const CVXLEvent* event);
    CVXLHsmState Failed(const CVXLEvent* event);

    CVXLHsmState follow(CVXLDestListRegistration::Outcome outcome);
    CVXLHsmState finish(std::int32_t result);
    CVXLHsmState leaveWith(std::int32_t result) override { return finish(result); }

    CVXLDestListRegistration registration_ {*this, kReplyRegister, kTimerPoll, "destination list"};
};
