#pragma once

#include "engine/core/scenario/ScenarioLayout.h"
#include "engine/core/scenario/ScenarioResultEvent.h"
#include "engine/screens/jobs/VXLUiJob.h"
#include "engine/screens/layouts/VXLLayoutMenuList.h"

#include <cstdint>

// The destination launcher (UI job 46), "Upload Destination": "Upload" when
// "bUploads" is 1, one entry per cool site, and "Add Cool Site" last.
// Upload gives 62, Add Cool Site 65; a cool site names its scenario in
// "szScenario", whose definition the Scenario Manager fills (a spinner
// meanwhile) and which goes to the program in "pScenario" with 66.
class CVXLUploadScenarioJob : public CVXLUiJob {
public:
    static constexpr int kTypeId = kUploadScenarioJobType;
    static constexpr std::int32_t kFirstExternalCode = 122;

    static constexpr std::int32_t kSignalKeyExit = 117;
    static constexpr std::int32_t kSignalKeyBack = 118;
    static constexpr std::int32_t kSignalSelect = 119;
    static constexpr std::int32_t kReplyScenario = 122;

    // The entries' values: a cool site's is 0.
    static constexpr std::int32_t kValueUpload = 12;
    static constexpr std::int32_t kValueAddCoolSite = 15;

    static constexpr const char* kPropertyUploads = "bUploads";
    static constexpr const char* kPropertyScenarioId = "szScenario";
    static constexpr const char* kPropertyScenario = "pScenario";

    CVXLUploadScenarioJob();
    ~CVXLUploadScenarioJob() override;

    int typeId() const override { return kTypeId; }
    CVXLUiJob* newInstance() const override { return new CVXLUploadScenarioJob; }
    CVXLLayout* getLayout() override { return &layout_; }
    void init() override;
    void onEvent(CVXLEvent* event) override;
    void onLayoutAction(std::uint32_t eventId) override;
    std::int32_t onFinished() override;
    bool hasRequestsOut() const override;

    CVXLLayoutMenuList& layout() { return layout_; }
    const CScenarioLayout& scenario() const { return scenario_; }

private:
    CVXLHsmState Initial(const CVXLEvent* event);
    CVXLHsmState Top(const CVXLEvent* event);
    CVXLHsmState Listing(const CVXLEvent* event);
    CVXLHsmState LoadingScenario(const CVXLEvent* event);
    // The scenario could not be had: its error is up.
    CVXLHsmState Failed(const CVXLEvent* event);

    void build();
    // Asks for the scenario of the id picked.
    void askForScenario();
    // The run ends; the program's resume shows the list again.
    CVXLHsmState finish(std::int32_t result);
    CVXLHsmState leaveWith(std::int32_t result) override { return finish(result); }
    // The spinner's keys call off the scenario request.
    void callOff() override { cancelEventsWith(run_.scenarioManager); }
    LeaveKeys leaveKeys() const override { return {kSignalKeyBack, kSignalKeyExit}; }
    CVXLStateHandler ownTop() const override { return toHandler(&CVXLUploadScenarioJob::Top); }

    CVXLLayoutMenuList layout_;
    CScenarioLayout scenario_;
    CScenarioResultEvent scenarioRequest_ {kReplyScenario};

    // What a run keeps, started afresh with each run.
    struct Run {
        CVXLString pickedId;
        // The request is still out for a run that ended: its answer is
        // awaited, then this run asks.
        bool staleScenarioReply = false;
        bool uploads = false;
        // Taken at the start: a spinner's key cancels the scenario request
        // where it went, and a job whose pool has no services (as the Client
        // leaves it when it goes) has none to cancel.
        CVXLEventHandler* scenarioManager = nullptr;
    };
    Run run_ {};
};
