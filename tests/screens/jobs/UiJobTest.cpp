#include "engine/screens/jobs/VXLUiJob.h"

#include "engine/screens/layouts/VXLLayout.h"
#include "engine/screens/layouts/VXLLayoutAudio.h"
#include "engine/screens/layouts/VXLLayoutCaptureChoice.h"
#include "tests/support/ScreenOwnerJob.h"

#include <gtest/gtest.h>

#include <iterator>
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

} // namespace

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
