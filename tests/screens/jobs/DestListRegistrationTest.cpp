#include "engine/screens/jobs/VXLDestListRegistration.h"

#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "tests/screens/ScreenJobFixture.h"
#include "tests/screens/jobs/HoldingDestinationRequests.h"
#include "tests/support/ScreenText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The smallest holder of a registration: sends it at its start, hands it its
// events and notes what each comes to, and leaves (stopping it) at every
// outcome but Going, as the jobs that hold one do.
class RegisteringJob : public CVXLUiJob {
public:
    static constexpr std::int32_t kReply = 130;
    static constexpr std::int32_t kPoll = 131;

    RegisteringJob()
        : CVXLUiJob(&RegisteringJob::Initial, kReply)
    {
    }
    int typeId() const override { return 6; }
    void init() override
    {
        registration.takeVraxJob();
        CVXLUiJob::init();
    }
    void onEvent(CVXLEvent* event) override
    {
        if (filterEvent(event) != 0)
            return;
        // The poll is done with before it is armed again.
        const std::int32_t code = event->effectiveCode();
        if (event->kind() == kEventTimer) {
            finishEvent(event);
            if (code == kPoll && stopped_)
                ++strayPolls;
            if (code == kPoll)
                dispatch(event);
            return;
        }
        if (code == kReply)
            dispatch(event);
        finishEvent(event);
    }
    void hand(const CVXLEvent* event) { dispatch(event); }
    void stopRegistration()
    {
        registration.stop();
        stopped_ = true;
    }

    CVXLDestListRegistration registration {*this, kReply, kPoll, "test"};
    std::vector<std::string> outcomes;
    // Polls that reached the job after the registration was stopped.
    int strayPolls = 0;

private:
    CVXLHsmState Initial(const CVXLEvent*)
    {
        setState(&RegisteringJob::Registering);
        return handled();
    }
    CVXLHsmState Registering(const CVXLEvent* e)
    {
        switch (signalOf(e)) {
        case kSignalEntry:
            if (registration.send())
                registration.start();
            return handled();
        case kSignalExit:
            stopRegistration();
            return handled();
        case kReply:
        case kPoll:
        case kChildContinue:
        case kChildBack:
        case kChildCancel:
        case kChildExit:
            return note(registration.take(e));
        }
        return super(&CVXLHsm::top);
    }
    CVXLHsmState Done(const CVXLEvent*) { return super(&CVXLHsm::top); }
    CVXLHsmState note(CVXLDestListRegistration::Outcome outcome)
    {
        using Outcome = CVXLDestListRegistration::Outcome;
        const std::string by = registration.leftByExit() ? " by Exit" : " by Back";
        switch (outcome) {
        case Outcome::Going:
            return handled();
        case Outcome::Registered:
            outcomes.push_back("Registered");
            break;
        case Outcome::Failed:
            outcomes.push_back("Failed");
            break;
        case Outcome::Withdrawn:
            outcomes.push_back("Withdrawn" + by);
            break;
        case Outcome::Left:
            outcomes.push_back("Left" + by);
            break;
        }
        return transition(&RegisteringJob::Done);
    }

    bool stopped_ = false;
};

class DestListRegistrationTest : public ScreenJobFixture {
public:
    void SetUp() override
    {
        ScreenJobFixture::SetUp();
        client->startChild(&vrax);
        services_.emplace(client, vrax);
        ownServices_ = pool->services();
        pool->setServices(&*services_);
        run();
    }
    void TearDown() override
    {
        pool->setServices(ownServices_);
        vrax.stop();
        run();
        ScreenJobFixture::TearDown();
    }
    // Runs, letting go of every layout the engine releases as the user
    // interface does.
    void settle(CVXLUiJob& job)
    {
        run();
        while (released_ < requests.size()) {
            const Request r = requests[released_++];
            if (r.kind == kUIRequestReleaseLayout)
                letGo(r.layout, job);
            run();
        }
    }

    HoldingDestinationRequests vrax;

private:
    std::optional<HeldDestinationServices> services_;
    CVXLScreenServices* ownServices_ = nullptr;
    std::size_t released_ = 0;
};

// A key on the spinner or on the progress display cancels the request; the
// cancel notice takes a second answer as nothing and ends at its key; a
// stop takes the waiting screen down, cancels the poll and leaves the
// request out, whose late answer comes to nothing.
TEST_F(DestListRegistrationTest, EachKeyAnswerAndStopComesToItsOutcome)
{
    struct Case {
        const char* what;
        // "progress" (the download names its size), "key LABEL" on the
        // child shown, "answer RESULT", "again" (the last answer handed over
        // once more), "stop".
        std::vector<std::string> steps;
        std::vector<std::string> outcomes;
        // The child screen shown at the end, 0 for none.
        int child;
        bool requestOut;
    };
    const Case cases[] = {
        {"Back on the spinner", {"key Back"}, {"Withdrawn by Back"}, 0, true},
        {"Exit on the progress display", {"progress", "key Exit"}, {"Withdrawn by Exit"}, 0, true},
        {"the user cancelled, answered twice", {"answer cancelled", "again"}, {}, kInformationJobType, false},
        {"Exit on the cancel notice", {"answer cancelled", "again", "key Exit"}, {"Left by Exit"}, 0, false},
        {"stopped while the progress shows", {"progress", "stop", "answer registered"}, {}, 0, false},
        {"stopped on the spinner", {"stop"}, {}, 0, true},
        {"registered after the progress", {"progress", "answer registered"}, {"Registered"}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setNumber(kPersDestlistProgressTotal, "");
        RegisteringJob job;
        job.setPool(pool);
        job.startUnder(&parent);
        settle(job);
        ASSERT_EQ(vrax.held.size(), 1u);
        ASSERT_NE(job.currentChild(), nullptr);
        EXPECT_EQ(job.currentChild()->typeId(), kSpinnerJobType);

        for (const std::string& step : c.steps) {
            if (step == "progress") {
                setNumber(kPersDestlistProgressTotal, "10");
                after(CVXLDestListRegistration::kPollMs);
                ASSERT_NE(job.currentChild(), nullptr);
                ASSERT_EQ(job.currentChild()->typeId(), kProgressJobType);
            } else if (step.rfind("key ", 0) == 0) {
                ASSERT_NE(job.currentChild(), nullptr) << step;
                ASSERT_TRUE(submitByLabel(*job.currentChild()->getLayout(), step.substr(4))) << step;
            } else if (step == "answer cancelled") {
                vrax.answer(kResultCancelled);
            } else if (step == "answer registered") {
                vrax.answer(kResultSucceeded);
            } else if (step == "again") {
                job.hand(&job.registration.request());
            } else if (step == "stop") {
                job.stopRegistration();
            }
            settle(job);
        }
        EXPECT_EQ(job.outcomes, c.outcomes);
        EXPECT_EQ(job.currentChild() ? job.currentChild()->typeId() : 0, c.child);
        EXPECT_EQ(CVXLUiJob::isWithReceiver(job.registration.request()), c.requestOut);
        after(3 * CVXLDestListRegistration::kPollMs);
        EXPECT_EQ(job.strayPolls, 0);

        vrax.answer(kResultFailed);
        settle(job);
        job.stop();
        settle(job);
    }
}

} // namespace
