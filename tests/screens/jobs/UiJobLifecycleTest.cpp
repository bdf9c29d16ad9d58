// The lifecycle every job of the pool shares, one row per job type as the
// pool makes it, started under a parent that records what it is told: a key
// after a stop, a release while shown, a second key before the release, a
// stop with a request out and a second run from the pool. Each is answered
// once or not at all.
#include "tests/screens/ScreenJobFixture.h"
#include "tests/support/ScreenText.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// What a job shows when started with nothing handed to it, and what the user's
// Back, or Back then Exit pressed before the job took the first, answers.
enum class Faces {
    // It answers at once and shows nothing.
    Nothing,
    Own,
    // A child screen over it: a notice, an error or the spinner.
    Child,
};

struct JobCase {
    int type;
    Faces faces;
    // Told at the start, for a job that shows nothing.
    std::vector<std::int32_t> atStart;
    // Back, then Exit before the job took Back.
    std::vector<std::int32_t> backThenExit;
};

const JobCase kJobs[] = {
    {kStorageLocationJobType, Faces::Nothing, {kEvDone}, {}},
    {kAudioJobType, Faces::Own, {}, {kEvBack}},
    // Without its alert the choice answers at once.
    {kAlertChoiceJobType, Faces::Nothing, {kEvDone}, {}},
    {kContactChooserJobType, Faces::Own, {}, {kEvBack}},
    {kDestinationChooserJobType, Faces::Child, {}, {kEvBack}},
    {kDestListRefreshJobType, Faces::Child, {}, {kEvBack}},
    // The child screens answer their parent with the child codes.
    {kErrorJobType, Faces::Own, {}, {CVXLUiJob::kChildBack}},
    {kFavoritePositionJobType, Faces::Child, {}, {kEvBack}},
    {kFolderListJobType, Faces::Own, {}, {kEvBack}},
    {kComposeJobType, Faces::Child, {}, {kEvBack}},
    {kInformationJobType, Faces::Own, {}, {CVXLUiJob::kChildBack}},
    {kMediaAssignJobType, Faces::Child, {}, {kEvBack}},
    {kAlbumSummaryJobType, Faces::Child, {}, {kEvBack}},
    {kMediaDeleteJobType, Faces::Child, {}, {kEvBack}},
    {kLocalMediaPickerJobType, Faces::Child, {}, {kEvBack}},
    {kCaptureTypeJobType, Faces::Own, {}, {kEvBack}},
    {kCaptureHandOverJobType, Faces::Nothing, {kEvDone}, {}},
    {kDestAlbumJobType, Faces::Nothing, {kEvBack}, {}},
    {kScenarioSupportJobType, Faces::Own, {}, {kEvBack}},
    {kMenuChoiceJobType, Faces::Own, {}, {kEvBack}},
    {kInboxListJobType, Faces::Own, {}, {kEvBack}},
    {kOutboxListJobType, Faces::Own, {}, {kEvBack}},
    {kPremiumListJobType, Faces::Own, {}, {kEvBack}},
    {kSavedListJobType, Faces::Child, {}, {kEvBack}},
    {kSentListJobType, Faces::Child, {}, {kEvBack}},
    {kThreadMessagesJobType, Faces::Nothing, {kEvBack}, {}},
    {kMediaModifyJobType, Faces::Child, {}, {kEvExit}},
    {kMessageSummaryJobType, Faces::Nothing, {}, {}},
    {kMessageSummaryGetterJobType, Faces::Child, {}, {kEvFailed}},
    {kThreadListJobType, Faces::Own, {}, {kEvBack}},
    {kInboxViewJobType, Faces::Child, {}, {kEvBack}},
    {kPremiumViewJobType, Faces::Child, {}, {kEvBack}},
    {kSavedViewJobType, Faces::Child, {}, {kEvBack}},
    {kSentViewJobType, Faces::Child, {}, {kEvBack}},
    {kThreadViewJobType, Faces::Child, {}, {kEvBack}},
    {kAlbumListJobType, Faces::Child, {}, {kEvBack}},
    {kAlbumPickerJobType, Faces::Child, {}, {kEvBack}},
    {kOnlineMediaBrowseJobType, Faces::Child, {}, {kEvBack}},
    {kOnlineMediaPickerJobType, Faces::Child, {}, {kEvBack}},
    {kPasswordJobType, Faces::Own, {}, {kEvBack}},
    {kFailureJobType, Faces::Own, {}, {kEvBack}},
    {kProgressJobType, Faces::Own, {}, {CVXLUiJob::kChildBack}},
    // The spinner's screen stays after a key: its parent decides, so each key
    // is answered.
    {kSpinnerJobType, Faces::Own, {}, {CVXLUiJob::kChildBack, CVXLUiJob::kChildExit}},
    // The bar takes no key.
    {kProgressBarJobType, Faces::Own, {}, {}},
    {kPreselectedAlbumJobType, Faces::Own, {}, {kEvBack}},
    {kUploadScenarioJobType, Faces::Own, {}, {kEvBack}},
};

class UiJobLifecycleTest : public ScreenJobFixture {
public:
    // Starts the pooled job of the type under the parent.
    CVXLUiJob* start(int type)
    {
        parent.signals.clear();
        requests.clear();
        CVXLUiJob* job = pool->acquire(type);
        EXPECT_NE(job, nullptr);
        if (!job)
            return nullptr;
        job->startUnder(&parent);
        run();
        // A list read from its store comes a moment later.
        if (!faced(*job) && parent.signals.empty())
            after(1000);
        return job;
    }
    // The screen the user has before them: the child's over the job's own.
    static CVXLLayout* faced(CVXLUiJob& job)
    {
        if (CVXLUiJob* child = job.currentChild(); child && child->isLayoutShown())
            return child->getLayout();
        return job.isLayoutShown() ? job.getLayout() : nullptr;
    }
    // Ends the job as the UI-job stack does when the program goes on: the
    // job stopped, its screens taken down and let go of, the job given back.
    void end(CVXLUiJob& job)
    {
        if (CVXLUiJob* child = job.currentChild())
            child->releaseLayout();
        job.stop();
        run();
        job.releaseLayout();
        // A notice still up when its job ended goes as the stack goes.
        for (int type : {kSpinnerJobType, kProgressJobType, kErrorJobType, kInformationJobType}) {
            CVXLUiJob* notice = pool->acquire(type);
            if (notice && notice->isPooled())
                notice->releaseLayout();
            pool->release(notice);
        }
        run();
        for (const Request& r : requests) {
            if (r.kind == kUIRequestReleaseLayout)
                letGo(r.layout, job);
        }
        requests.clear();
        pool->release(&job);
    }
    // Starts each job that shows a screen and hands it to `act` with the
    // screen the user has before them; the job is ended after.
    void forEachShown(
        const char* what, const std::function<void(const JobCase&, CVXLUiJob&, CVXLLayout&)>& act)
    {
        for (const JobCase& c : kJobs) {
            if (c.faces == Faces::Nothing)
                continue;
            SCOPED_TRACE(std::to_string(c.type) + what);
            CVXLUiJob* job = start(c.type);
            ASSERT_NE(job, nullptr);
            CVXLLayout* layout = faced(*job);
            ASSERT_NE(layout, nullptr);
            act(c, *job, *layout);
            end(*job);
        }
    }
    // A second run must not be left anything by the first.
    std::string shownAtStart(CVXLUiJob& job)
    {
        CVXLLayout* layout = faced(job);
        return layout ? screenText(*layout) : "nothing";
    }
};

TEST_F(UiJobLifecycleTest, EveryTypeOfThePoolHasARow)
{
    std::vector<bool> seen(CVXLUiJob::kMaxTypeId + 1);
    for (const JobCase& c : kJobs)
        seen[static_cast<std::size_t>(c.type)] = true;
    for (int type = CVXLUiJob::kMinTypeId; type <= CVXLUiJob::kMaxTypeId; ++type)
        EXPECT_TRUE(seen[static_cast<std::size_t>(type)]) << type;
}

// A job starts as its row says: a screen of its own or a child's over it, or
// an answer at once.
TEST_F(UiJobLifecycleTest, EachJobStartsAsItsRowSays)
{
    for (const JobCase& c : kJobs) {
        SCOPED_TRACE(c.type);
        CVXLUiJob* job = start(c.type);
        ASSERT_NE(job, nullptr);
        CVXLLayout* layout = faced(*job);
        switch (c.faces) {
        case Faces::Nothing:
            EXPECT_EQ(layout, nullptr);
            break;
        case Faces::Own:
            EXPECT_EQ(layout, job->getLayout());
            break;
        case Faces::Child:
            ASSERT_NE(job->currentChild(), nullptr);
            EXPECT_EQ(layout, job->currentChild()->getLayout());
            break;
        }
        EXPECT_EQ(parent.signals, c.atStart);
        end(*job);
    }
}

// The user interface may send keys of a screen whose job the program has
// stopped until it takes the release: the program that went on is told
// nothing, whether the stop is still queued or the job has ended.
TEST_F(UiJobLifecycleTest, AKeyAfterAStopIsAnsweredNothing)
{
    for (const bool ended : {false, true}) {
        forEachShown(ended ? ", the job ended" : ", the stop queued",
            [&](const JobCase&, CVXLUiJob& job, CVXLLayout& layout) {
                // A notice over the job ends with it, and its screen with it:
                // keys can reach it only while the stop is queued.
                const bool notice = &layout != job.getLayout();
                job.stop();
                if (ended)
                    run();
                if (!(ended && notice)) {
                    submitByLabel(layout, "Back");
                    submitByLabel(layout, "Exit");
                }
                run();
                EXPECT_EQ(job.runState(), kHandlerFinished);
                EXPECT_EQ(parent.signals, std::vector<std::int32_t> {});
            });
    }
}

// A screen the user interface lets go of while it is shown is the user
// leaving it: answered as its Back, once, however often the release is
// confirmed.
TEST_F(UiJobLifecycleTest, AReleaseWhileShownIsAnsweredOnce)
{
    forEachShown("", [&](const JobCase& c, CVXLUiJob& job, CVXLLayout& layout) {
        job.onLayoutReleased(&layout);
        job.onLayoutReleased(&layout);
        run();
        const std::vector<std::int32_t> once(
            c.backThenExit.begin(), c.backThenExit.begin() + (c.backThenExit.empty() ? 0 : 1));
        EXPECT_EQ(parent.signals, once);
    });
}

// Keys the user interface sends before it took the release the first one
// asked for are answered nothing.
TEST_F(UiJobLifecycleTest, ASecondKeyBeforeTheReleaseIsAnsweredNothing)
{
    forEachShown("", [&](const JobCase& c, CVXLUiJob&, CVXLLayout& layout) {
        submitByLabel(layout, "Back");
        submitByLabel(layout, "Exit");
        run();
        EXPECT_EQ(parent.signals, c.backThenExit);
    });
}

// A job stopped while a request of its own is out tells nothing and is not
// handed out again before the request is back: its answer would reach the
// next run.
TEST_F(UiJobLifecycleTest, AStopWithARequestOutHoldsTheJobUntilItIsAnswered)
{
    int withRequests = 0;
    for (const JobCase& c : kJobs) {
        SCOPED_TRACE(c.type);
        CVXLUiJob* job = start(c.type);
        ASSERT_NE(job, nullptr);
        parent.signals.clear();
        job->stop();
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {});
        if (job->outstandingReplies() > 0) {
            ++withRequests;
            EXPECT_TRUE(job->hasRequestsOut()) << "a request out and the job free for the next run";
        }
        end(*job);
    }
    EXPECT_GT(withRequests, 0);
}

// A job from the pool starts its second run as it started the first, though
// the first was left on a key, a release or a stop.
TEST_F(UiJobLifecycleTest, ASecondRunFromThePoolStartsAsTheFirst)
{
    enum class Left { Key, Release, Stop };
    for (const Left left : {Left::Key, Left::Release, Left::Stop}) {
        for (const JobCase& c : kJobs) {
            SCOPED_TRACE(std::to_string(c.type) + " left by " + std::to_string(static_cast<int>(left)));
            CVXLUiJob* job = start(c.type);
            ASSERT_NE(job, nullptr);
            const std::string first = shownAtStart(*job);
            const std::vector<std::int32_t> told = parent.signals;
            if (CVXLLayout* layout = faced(*job)) {
                if (left == Left::Key)
                    submitByLabel(*layout, "Back");
                else if (left == Left::Release)
                    job->onLayoutReleased(layout);
                run();
            }
            end(*job);

            CVXLUiJob* again = start(c.type);
            ASSERT_EQ(again, job) << "not the pooled job";
            EXPECT_EQ(shownAtStart(*again), first);
            EXPECT_EQ(parent.signals, told);
            if (CVXLLayout* layout = faced(*again)) {
                submitByLabel(*layout, "Back");
                submitByLabel(*layout, "Exit");
                run();
                std::vector<std::int32_t> expected = told;
                expected.insert(expected.end(), c.backThenExit.begin(), c.backThenExit.end());
                EXPECT_EQ(parent.signals, expected);
            }
            end(*again);
        }
    }
}

} // namespace
