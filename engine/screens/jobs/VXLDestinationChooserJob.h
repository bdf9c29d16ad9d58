#pragma once

#include "engine/core/base/VXLPtrArray.h"
#include "engine/core/base/VXLString.h"
#include "engine/core/jobs/VXLSimpleEvent.h"
#include "engine/core/scenario/ScenarioRequestEvent.h"
#include "engine/screens/jobs/VXLDestListRegistration.h"
#include "engine/screens/jobs/VXLEarlierRunRequest.h"
#include "engine/screens/jobs/VXLUiJob.h"
#include "engine/screens/layouts/VXLLayoutDestinationMenu.h"

#include <cstdint>

class CVXLMenuItemElement;

// The destination chooser (UI job 5): walks the service's tree of
// categories and destinations level by level, as the Scenario Manager reads
// it from "vxlcfg.xml". Picking a category opens it, picking a destination
// hands it to the program in "selected_scenario" (10); Back returns to the
// category above with the one left focused, and ends with 8 at the top. In
// cool-sites mode ("add_cool_sites", the check list) Select ticks entries
// and Continue picks: a destination stores the ticks of the shown category
// as cool sites, keeping those of other categories. A phone without a destination list
// ("vrax.ver_id") registers first through the VRAX job, with a spinner until
// the download reports progress; Update downloads the list again.
class CVXLDestinationChooserJob : public CVXLUiJob {
public:
    static constexpr int kTypeId = kDestinationChooserJobType;
    static constexpr std::int32_t kFirstExternalCode = 124;

    static constexpr std::int32_t kSignalKeyExit = 117;
    static constexpr std::int32_t kSignalKeyBack = 118;
    static constexpr std::int32_t kSignalSelect = 119;
    static constexpr std::int32_t kSignalUpdate = 120;
    static constexpr std::int32_t kSignalRefreshAborted = 122;
    static constexpr std::int32_t kSignalContinue = 123;
    static constexpr std::int32_t kReplyCategory = 124;
    // Loading looks (again, while the configuration is being read).
    static constexpr std::int32_t kTimerLoad = 125;
    static constexpr std::int32_t kReplyRegister = 126;
    static constexpr std::int32_t kTimerPoll = 127;

    // The error screen of a failed update.
    static constexpr std::int32_t kErrorUpdate = 67;
    // "Tap to Add or Remove"
    static constexpr std::uint32_t kTopCaptionId = 665;

    static constexpr const char* kPropertyCoolSites = "add_cool_sites";
    static constexpr const char* kPropertyCategory = "category";
    static constexpr const char* kPropertySelected = "selected_scenario";

    CVXLDestinationChooserJob();
    ~CVXLDestinationChooserJob() override;

    int typeId() const override { return kTypeId; }
    CVXLUiJob* newInstance() const override { return new CVXLDestinationChooserJob; }
    CVXLLayout* getLayout() override { return &layout_; }
    void init() override;
    void onEvent(CVXLEvent* event) override;
    void onLayoutAction(std::uint32_t eventId) override;
    std::int32_t onFinished() override;
    bool hasRequestsOut() const override;

    CVXLLayoutDestinationMenu& layout() { return layout_; }
    const CVXLString& currentCategory() const { return run_.currentId; }
    std::uint32_t depth() const { return navigation_.count(); }

private:
    // A category above the shown one.
    struct Category : public CVXLObject {
        CVXLString id;
        CVXLString caption;
    };

    CVXLHsmState Initial(const CVXLEvent* event);
    CVXLHsmState Root(const CVXLEvent* event);
    CVXLHsmState Chooser(const CVXLEvent* event);
    CVXLHsmState Loading(const CVXLEvent* event);
    CVXLHsmState WaitCategory(const CVXLEvent* event);
    CVXLHsmState Registering(const CVXLEvent* event);
    CVXLHsmState Browse(const CVXLEvent* event);
    CVXLHsmState Refreshing(const CVXLEvent* event);
    CVXLHsmState RefreshAborted(const CVXLEvent* event);
    CVXLHsmState leaveRefresh(std::int32_t leave);
    CVXLHsmState RefreshFailed(const CVXLEvent* event);
    // An error ends the chooser: any answer to it ends the job.
    CVXLHsmState ErrorOut(const CVXLEvent* event);

    CVXLHsmState requestCategory(const CVXLString& id, const CVXLString& caption);
    void askForCategory();
    void showCategory(const CScenarioRequestEvent& reply);
    void storeCoolSites();
    CVXLHsmState refresh();
    void clearNavigation();
    CVXLMenuItemElement* focused() const;
    CVXLHsmState follow(CVXLDestListRegistration::Outcome outcome);
    CVXLHsmState finish(std::int32_t result);
    CVXLHsmState leaveWith(std::int32_t result) override { return finish(result); }
    // A child's answer that leaves the chooser calls off the category asked for.
    void callOff() override { cancelEventsWith(scenarioManager_); }

    CVXLLayoutDestinationMenu layout_;
    CScenarioRequestEvent scenarioRequest_ {kReplyCategory};
    CVXLDestListRegistration registration_ {*this, kReplyRegister, kTimerPoll, "destinations"};
    CVXLSimpleEvent loadTimer_ {kTimerLoad};
    // The categories above the shown one, the last the nearest.
    CVXLPtrArray navigation_;
    // What a run keeps, started afresh with each run.
    struct Run {
        CVXLString currentId;
        CVXLString currentCaption;
        CVXLString rememberedId;
        CVXLString selectedId;
        std::uint32_t addCoolSites = 0;
    };
    Run run_ {};
    // Taken at the start, as the VRAX job is: a spinner's key cancels the
    // category request where it went, and a job whose pool has no services
    // (as the Client leaves it when it goes) has none to cancel.
    CVXLEventHandler* scenarioManager_ = nullptr;
    // The category request an earlier run left out; this run's waits for it.
    CVXLEarlierRunRequest earlierCategory_ {scenarioRequest_};
};
