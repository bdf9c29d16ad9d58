#include "engine/screens/jobs/VXLUiJob.h"

#include "engine/screens/layouts/VXLLayout.h"
#include "engine/screens/layouts/VXLLayoutAudio.h"
#include "engine/screens/layouts/VXLLayoutCaptureChoice.h"
#include "tests/support/ScreenOwnerJob.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// A screen whose ids carry 0x99, not its type (the list's 0): Back is named
// but not offered, Exit is a hard key.
class OwnPrefixExitLayout : public CVXLLayout {
public:
    static constexpr std::uint32_t kPrefix = 0x99;
    static constexpr std::uint32_t kExit = layoutEventId(kPrefix, kLayoutActionExit);

    OwnPrefixExitLayout()
        : CVXLLayout(kLayoutList)
    {
    }
    const CVXLLayoutCommandRow* getCommandTable() const override { return kRows; }
    std::uint32_t getCommandCount() const override { return static_cast<std::uint32_t>(std::size(kRows)); }

private:
    static constexpr CVXLLayoutCommandRow kRows[] = {
        {0, layoutEventId(kPrefix, kLayoutActionBack), kActionKindNotApplicable, 1},
        {0, kExit, kActionKindHardKey, 2},
    };
};

// Shows the one screen it is given and keeps the actions it is given.
class OneScreenJob : public ScreenOwnerJob {
public:
    explicit OneScreenJob(CVXLLayout& layout)
        : layout_(layout)
    {
        own(layout);
    }
    CVXLLayout* getLayout() override { return &layout_; }

private:
    CVXLLayout& layout_;
};

// One state under each of the base's states for a job's way out; it keeps
// what the base asked of it.
class WayOutJob : public CVXLUiJob {
public:
    static constexpr std::int32_t kKeyBack = 118;
    static constexpr std::int32_t kKeyExit = 117;

    WayOutJob()
        : CVXLUiJob(&WayOutJob::Plain, kFirstChildExternalCode)
    {
    }
    int typeId() const override { return 0; }

    // The job's own top state takes the other signal.
    static constexpr std::int32_t kOther = 40;
    CVXLHsmState Top(const CVXLEvent* e)
    {
        if (signalOf(e) != kOther)
            return super(&WayOutJob::Working);
        asked.push_back("top");
        return handled();
    }
    CVXLHsmState Plain(const CVXLEvent*) { return super(&WayOutJob::Top); }
    CVXLHsmState Calling(const CVXLEvent*) { return super(&WayOutJob::CallingOff); }
    CVXLHsmState Spinning(const CVXLEvent*) { return super(&WayOutJob::WaitShown); }
    CVXLHsmState Noticing(const CVXLEvent*) { return super(&WayOutJob::Acknowledging); }
    CVXLHsmState Asking(const CVXLEvent*) { return super(&WayOutJob::RequestOut); }
    CVXLHsmState Closing(const CVXLEvent*) { return super(&WayOutJob::Leaving); }
    CVXLHsmState Handed(const CVXLEvent*) { return super(&WayOutJob::WaitingForResume); }
    // A state whose child's answer is a way out of its own.
    CVXLHsmState Own(const CVXLEvent* e)
    {
        return childLeave(e, &WayOutJob::ownLeave, super(&WayOutJob::Top));
    }

    using CVXLUiJob::leaveResult;
    std::vector<std::string> asked;

private:
    CVXLHsmState leaveWith(std::int32_t result) override
    {
        asked.push_back("leave " + std::to_string(result));
        return handled();
    }
    void callOff() override { asked.push_back("call off"); }
    CVXLHsmState leaveAfterReply(std::int32_t result) override
    {
        asked.push_back("wait " + std::to_string(result));
        return leaveThrough(result, &WayOutJob::Closing);
    }
    LeaveKeys leaveKeys() const override { return {kKeyBack, kKeyExit}; }
    CVXLHsmState ownLeave(std::int32_t result)
    {
        asked.push_back("own " + std::to_string(result));
        return handled();
    }
    CVXLStateHandler ownTop() const override { return toHandler(&WayOutJob::Top); }
};

} // namespace

// A child's answer, or the job's own Back or Exit key, in each of the base's
// states for the way out: what the job is asked and where it is after.
TEST(UiJob, TheWayOutStatesTakeAChildsAnswerAsTheirNameSays)
{
    using State = CVXLHsmState (WayOutJob::*)(const CVXLEvent*);
    const std::string back = std::to_string(kEvBack);
    const std::string exit = std::to_string(kEvExit);
    struct Case {
        const char* what;
        State in;
        std::int32_t signal;
        std::vector<std::string> asked;
        State after;
    };
    const Case cases[] = {
        {"working, Continue", &WayOutJob::Plain, CVXLUiJob::kChildContinue, {"leave " + back},
            &WayOutJob::Plain},
        {"working, Cancel", &WayOutJob::Plain, CVXLUiJob::kChildCancel, {"leave " + back}, &WayOutJob::Plain},
        {"working, Exit", &WayOutJob::Plain, CVXLUiJob::kChildExit, {"leave " + exit}, &WayOutJob::Plain},
        {"working, key Exit", &WayOutJob::Plain, WayOutJob::kKeyExit, {"leave " + exit}, &WayOutJob::Plain},
        {"working, key Back", &WayOutJob::Plain, WayOutJob::kKeyBack, {"leave " + back}, &WayOutJob::Plain},
        {"calling off, key Exit", &WayOutJob::Calling, WayOutJob::kKeyExit, {"call off", "leave " + exit},
            &WayOutJob::Calling},
        {"calling off, Back", &WayOutJob::Calling, CVXLUiJob::kChildBack, {"call off", "leave " + back},
            &WayOutJob::Calling},
        {"calling off, Exit", &WayOutJob::Calling, CVXLUiJob::kChildExit, {"call off", "leave " + exit},
            &WayOutJob::Calling},
        {"calling off, another signal", &WayOutJob::Calling, WayOutJob::kOther, {"top"}, &WayOutJob::Calling},
        {"wait shown, Back", &WayOutJob::Spinning, CVXLUiJob::kChildBack, {}, &WayOutJob::Spinning},
        {"wait shown, Cancel", &WayOutJob::Spinning, CVXLUiJob::kChildCancel, {}, &WayOutJob::Spinning},
        {"wait shown, Exit", &WayOutJob::Spinning, CVXLUiJob::kChildExit, {}, &WayOutJob::Spinning},
        // A wait child's Continue is its end, not a key: the job leaves.
        {"wait shown, Continue", &WayOutJob::Spinning, CVXLUiJob::kChildContinue, {"leave " + back},
            &WayOutJob::Spinning},
        {"notice, Exit", &WayOutJob::Noticing, CVXLUiJob::kChildExit, {"leave " + back},
            &WayOutJob::Noticing},
        {"notice, Continue", &WayOutJob::Noticing, CVXLUiJob::kChildContinue, {"leave " + back},
            &WayOutJob::Noticing},
        {"notice, key", &WayOutJob::Noticing, WayOutJob::kKeyBack, {"leave " + back}, &WayOutJob::Noticing},
        {"request out, Cancel", &WayOutJob::Asking, CVXLUiJob::kChildCancel, {"wait " + back},
            &WayOutJob::Closing},
        {"request out, Exit", &WayOutJob::Asking, CVXLUiJob::kChildExit, {"wait " + exit},
            &WayOutJob::Closing},
        {"request out, Continue", &WayOutJob::Asking, CVXLUiJob::kChildContinue, {"leave " + back},
            &WayOutJob::Asking},
        {"leaving, Continue", &WayOutJob::Closing, CVXLUiJob::kChildContinue, {}, &WayOutJob::Closing},
        {"leaving, Exit", &WayOutJob::Closing, CVXLUiJob::kChildExit, {}, &WayOutJob::Closing},
        {"leaving, key Back", &WayOutJob::Closing, WayOutJob::kKeyBack, {}, &WayOutJob::Closing},
        {"leaving, key Exit", &WayOutJob::Closing, WayOutJob::kKeyExit, {}, &WayOutJob::Closing},
        {"leaving, another signal", &WayOutJob::Closing, WayOutJob::kOther, {"top"}, &WayOutJob::Closing},
        {"wait shown, another signal", &WayOutJob::Spinning, WayOutJob::kOther, {"top"},
            &WayOutJob::Spinning},
        // Keys of the screen let go, sent before the user interface took the
        // release: the choice was handed to the program already.
        {"waiting for the program, key Back", &WayOutJob::Handed, WayOutJob::kKeyBack, {},
            &WayOutJob::Handed},
        {"waiting for the program, key Exit", &WayOutJob::Handed, WayOutJob::kKeyExit, {},
            &WayOutJob::Handed},
        {"waiting for the program, Exit", &WayOutJob::Handed, CVXLUiJob::kChildExit, {}, &WayOutJob::Handed},
        {"waiting for the program, another signal", &WayOutJob::Handed, WayOutJob::kOther, {"top"},
            &WayOutJob::Handed},
        {"own way out, Continue", &WayOutJob::Own, CVXLUiJob::kChildContinue, {"own " + back},
            &WayOutJob::Own},
        {"own way out, Cancel", &WayOutJob::Own, CVXLUiJob::kChildCancel, {"own " + back}, &WayOutJob::Own},
        {"own way out, Exit", &WayOutJob::Own, CVXLUiJob::kChildExit, {"own " + exit}, &WayOutJob::Own},
        // The job's own keys are not a child's: the state's super has them.
        {"own way out, key Exit", &WayOutJob::Own, WayOutJob::kKeyExit, {"leave " + exit}, &WayOutJob::Own},
        {"own way out, another signal", &WayOutJob::Own, WayOutJob::kOther, {"top"}, &WayOutJob::Own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WayOutJob job;
        job.setState(c.in);
        const CVXLSimpleEvent event(c.signal);
        job.dispatch(&event);
        EXPECT_EQ(job.asked, c.asked);
        EXPECT_TRUE(CVXLHsm::sameState(job.currentState(), CVXLHsm::toHandler(c.after)));
    }
}

// The result a job left with is its run's only: the next run from the pool
// starts without it.
TEST(UiJob, TheLeaveResultIsTheRunsOnly)
{
    WayOutJob job;
    job.setState(&WayOutJob::Asking);
    const CVXLSimpleEvent exit(CVXLUiJob::kChildExit);
    job.dispatch(&exit);
    ASSERT_EQ(job.leaveResult(), kEvExit);
    job.onFinished();
    EXPECT_EQ(job.leaveResult(), 0);
}

// A screen the user interface lets go of while the job shows it is the user
// leaving: the job is given the screen's own Back, else its own Exit, once,
// whatever prefix the screen's ids carry.
TEST(UiJob, AScreenReleasedWhileShownGivesItsOwnBackOrExitOnce)
{
    CVXLLayoutAudio audio;
    CVXLLayoutCaptureChoice capture;
    OwnPrefixExitLayout exitOnly;
    struct Case {
        const char* what;
        CVXLLayout* layout;
        std::uint32_t answer;
    };
    const Case cases[] = {
        {"audio screen, ids of 0x87", &audio, CVXLLayoutAudio::kEventBack},
        {"capture choice, ids of its type", &capture, layoutEventId(kLayoutCaptureChoice, kLayoutActionBack)},
        {"own prefix, Exit only", &exitOnly, OwnPrefixExitLayout::kExit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneScreenJob job(*c.layout);
        job.showLayout();
        ASSERT_TRUE(job.isLayoutShown());
        job.onLayoutReleased(c.layout);
        // A second let-go of the same screen is not the user leaving again.
        job.onLayoutReleased(c.layout);
        EXPECT_EQ(job.actions, std::vector<std::uint32_t> {c.answer});
        EXPECT_FALSE(job.isLayoutShown());
    }
}
