// The message view job (31) over a message of the engine's own inbox, opened
// as the program opens it: with the summary the inbox list handed over.
#include "engine/core/base/VXLLog.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/screens/jobs/VXLErrorJob.h"
#include "engine/screens/jobs/VXLMessageViewJob.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/screens/jobs/StoredInboxFixture.h"
#include "tests/support/ScreenText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class MessageViewJobTest : public StoredInboxFixture {
public:
    void TearDown() override
    {
        if (view) {
            view->stop();
            run();
            pool->release(view);
        }
        StoredInboxFixture::TearDown();
    }

    // The view job started on the inbox's message with what the list handed
    // over; a part count of 0 or more replaces the summary's, a charge text
    // is put on it.
    void startView(std::int64_t claimedParts = -1, int typeId = 31, const char* charge = nullptr)
    {
        ASSERT_NO_FATAL_FAILURE(openInbox());
        ASSERT_TRUE(submitByLabel(inbox->layout(), "View"));
        run();
        ASSERT_EQ(parent.signals, std::vector<std::int32_t> {kEvView});
        confirmReleases(*inbox);
        parent.signals.clear();
        view = static_cast<CVXLMessageViewJob*>(pool->acquire(typeId));
        ASSERT_NE(view, nullptr);
        for (const char* name : {CVXLMessageViewJob::kPropertySummary, CVXLMessageViewJob::kPropertyTitle})
            view->setProperty(name, inbox->property(name));
        auto* summary = static_cast<CVXLMessageSummary*>(
            inbox->property(CVXLMessageViewJob::kPropertySummary).reference());
        ASSERT_NE(summary, nullptr);
        if (claimedParts >= 0)
            summary->setTotalMediaParts(static_cast<std::uint32_t>(claimedParts));
        if (charge)
            summary->setChargeText(charge);
        view->startUnder(&parent);
        run();
    }
    // The same, and the message shown.
    void openView(std::int64_t claimedParts = -1, int typeId = 31)
    {
        ASSERT_NO_FATAL_FAILURE(startView(claimedParts, typeId));
        ASSERT_TRUE(view->isViewing());
        ASSERT_TRUE(view->isLayoutShown());
    }

    CVXLMessageViewJob* view = nullptr;
};

// The view stays up until the job's release reaches the user interface, so
// Back or Exit can come before the job has taken the command it hands over: the
// command alone is answered, and the program's resume shows the message
// again.
TEST_F(MessageViewJobTest, AKeySentBeforeTheHandOverIsTakenIsNotAnsweredToo)
{
    struct Case {
        const char* first;
        const char* second;
        std::int32_t result;
    };
    const Case cases[] = {
        {"Reply", "Exit", kEvReply},
        {"Reply", "Back", kEvReply},
    };
    ASSERT_NO_FATAL_FAILURE(openView());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        parent.signals.clear();
        requests.clear();
        ASSERT_TRUE(submitByLabel(view->layout(), c.first)) << screenText(view->layout());
        ASSERT_TRUE(submitByLabel(view->layout(), c.second)) << screenText(view->layout());
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {c.result});
        confirmReleases(*view);

        parent.tell(view, kResumeAfterSubflow);
        run();
        EXPECT_TRUE(view->isViewing());
        EXPECT_TRUE(view->isLayoutShown());
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {c.result});
    }
}

// The part count comes from the server's summary: one far past any message
// opens the message with the parts it has, as its own count does, instead of
// sizing the parts read by the count (billions of them: the allocation
// throws).
TEST_F(MessageViewJobTest, AClaimedPartCountPastAnyMessageOpensWhatTheMessageHas)
{
    ASSERT_NO_FATAL_FAILURE(openView(0xFFFFFFFFu));
    EXPECT_EQ(view->layout().slideCount(), 1);
    EXPECT_EQ(std::string(view->layout().slideText().c_str()), "hello there");
}

// A summary that counts no parts (a damaged one: no total, counts below
// zero) has nothing to open: the view shows "part missing" and ends with
// Back on its answer, instead of failing from the opening's entry, which the
// state machine aborts on.
TEST_F(MessageViewJobTest, ASummaryWithNoPartsShowsPartMissing)
{
    ASSERT_NO_FATAL_FAILURE(startView(0));
    EXPECT_FALSE(view->isViewing());
    auto* error = dynamic_cast<CVXLErrorJob*>(view->currentChild());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->layout().errorCode(), CVXLMessageViewJob::kErrorPartMissing);
    EXPECT_TRUE(parent.signals.empty());
    ASSERT_TRUE(submitByLabel(*error->getLayout(), "Back")) << screenText(*error->getLayout());
    run();
    EXPECT_EQ(parent.signals, std::vector<std::int32_t> {kEvBack});
}

// Exit while a slide's part is read calls the read off; its answer comes
// back only once the job has ended, and the next run on the message must not
// take it for the answer to its own open (it went on with parts not yet read
// and showed the slide empty).
TEST_F(MessageViewJobTest, AReadCalledOffByExitIsNoAnswerToTheNextRun)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    parent.signals.clear();
    view->onLayoutAction(CVXLLayoutMessageView::eventOf(CVXLLayoutMessageView::kNextSlide));
    // The move alone: Exit comes while the slide's read is out.
    view->runStep();
    view->onLayoutAction(CVXLLayoutMessageView::eventOf(kLayoutActionExit));
    run();
    EXPECT_EQ(parent.signals, std::vector<std::int32_t> {kEvExit});
    confirmReleases(*view);
    requests.clear();

    for (const char* name : {CVXLMessageViewJob::kPropertySummary, CVXLMessageViewJob::kPropertyTitle})
        view->setProperty(name, inbox->property(name));
    view->startUnder(&parent);
    run();
    EXPECT_TRUE(view->isViewing());
    EXPECT_EQ(std::string(view->layout().slideText().c_str()), "hello there");
}

// The title is the run's own: a run started without one shows the layout's
// own (none), not the title a run before it was given.
TEST_F(MessageViewJobTest, ASecondRunFromThePoolHasNoTitleOfTheFirst)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    const std::string title = view->layout().getTitle().c_str();
    ASSERT_FALSE(title.empty());
    view->onLayoutAction(CVXLLayoutMessageView::eventOf(kLayoutActionExit));
    run();
    confirmReleases(*view);
    requests.clear();
    pool->release(view);

    auto* again = static_cast<CVXLMessageViewJob*>(pool->acquire(31));
    ASSERT_EQ(again, view) << "not the pooled job";
    view->setProperty(
        CVXLMessageViewJob::kPropertySummary, inbox->property(CVXLMessageViewJob::kPropertySummary));
    view->startUnder(&parent);
    run();
    ASSERT_TRUE(view->isViewing());
    EXPECT_EQ(std::string(view->layout().getTitle().c_str()), "");
}

// A message with a charge shows its notice first: its Continue opens the
// message; its Back, Cancel and Exit alike end the job with Back.
struct ChargeAnswerCase {
    const char* key;
    std::vector<std::int32_t> told;
    bool viewing;
};

void PrintTo(const ChargeAnswerCase& c, std::ostream* out)
{
    *out << c.key;
}

class ChargeNoticeTest : public MessageViewJobTest,
                         public ::testing::WithParamInterface<ChargeAnswerCase> { };

TEST_P(ChargeNoticeTest, EveryAnswerButContinueIsBack)
{
    ASSERT_NO_FATAL_FAILURE(startView(-1, 31, "This message costs 1 unit."));
    CVXLUiJob* notice = view->currentChild();
    ASSERT_NE(notice, nullptr);
    ASSERT_EQ(notice->typeId(), kInformationJobType);
    ASSERT_TRUE(submitByLabel(*notice->getLayout(), GetParam().key));
    run();
    EXPECT_EQ(parent.signals, GetParam().told);
    EXPECT_EQ(view->isViewing(), GetParam().viewing);
}

INSTANTIATE_TEST_SUITE_P(Answers, ChargeNoticeTest,
    ::testing::Values(ChargeAnswerCase {"Continue", {}, true}, ChargeAnswerCase {"Back", {kEvBack}, false},
        ChargeAnswerCase {"Cancel", {kEvBack}, false}, ChargeAnswerCase {"Exit", {kEvBack}, false}));

// A SMIL part that arranges no slide (no par, no medium in the body, or not
// SMIL at all) leaves the message readable: its pictures, videos and texts
// are shown as the one slide of a message without SMIL. Only a message with
// none of those has no slide to show (62).
struct NoSlideCase {
    const char* what;
    const char* smil;
    std::vector<std::string> others;
    std::int32_t error; // 0: the slide shows "hello there"
};

void PrintTo(const NoSlideCase& c, std::ostream* out)
{
    *out << c.what;
}

class SmilWithoutSlidesTest : public MessageViewJobTest, public ::testing::WithParamInterface<NoSlideCase> {
public:
    SmilWithoutSlidesTest()
    {
        parts = {segment({{"Content-Type", "application/smil"}}, GetParam().smil)};
        parts.insert(parts.end(), GetParam().others.begin(), GetParam().others.end());
    }
};

TEST_P(SmilWithoutSlidesTest, ShowsTheMessagesPartsAsOneSlide)
{
    ASSERT_NO_FATAL_FAILURE(startView());
    if (GetParam().error) {
        EXPECT_FALSE(view->isViewing());
        auto* error = dynamic_cast<CVXLErrorJob*>(view->currentChild());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->layout().errorCode(), static_cast<std::uint32_t>(GetParam().error));
        return;
    }
    ASSERT_TRUE(view->isViewing());
    EXPECT_EQ(view->layout().slideCount(), 1);
    EXPECT_EQ(view->layout().position(), 1);
    EXPECT_EQ(std::string(view->layout().slideText().c_str()), "hello there");
    CVXLLog::flush();
    EXPECT_NE(engine.root().readFile("log/engine.log").find("holds no slide; its parts show as one"),
        std::string::npos);
}

const std::string kText = segment({{"Content-Type", "text/plain"}}, "hello there");
const std::string kAudio = segment({{"Content-Type", "audio/amr"}}, "#!AMR\n");

INSTANTIATE_TEST_SUITE_P(MessageView, SmilWithoutSlidesTest,
    ::testing::Values(
        NoSlideCase {"a layout and an empty body",
            "<smil><head><layout><region id='Text'/></layout></head><body></body></smil>", {kText}, 0},
        NoSlideCase {
            "media outside the body", "<smil><head><text src='x'/></head></smil>", {kAudio, kText}, 0},
        NoSlideCase {"not SMIL at all", "hello", {kText}, 0},
        NoSlideCase {
            "nothing but a sound", "<smil><body/></smil>", {kAudio}, CVXLMessageViewJob::kErrorNoSlides}));

} // namespace
