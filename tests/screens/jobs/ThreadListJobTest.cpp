#include "engine/screens/jobs/VXLThreadListJob.h"

#include "engine/core/base/VXLByteBuffer.h"
#include "engine/core/jobs/VXLSimpleEvent.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/messaging/threads/VXLThreadRequests.h"
#include "engine/records/VXLMessageListItem.h"
#include "engine/screens/layouts/VXLLayoutThreadList.h"
#include "tests/screens/ScreenJobFixture.h"
#include "tests/support/ScreenText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Posts thread database changes.
class ThreadChanger : public CVXLEventHandler {
public:
    void onEvent(CVXLEvent* event) override { finishEvent(event); }
    // One received message from `sender`, threaded under it.
    void addReceived(CVXLThreadDB& threads, const std::string& sender)
    {
        auto add = std::make_unique<CThreadAddRequest>(1);
        add->setHeapAllocated(false);
        add->messageId = ("i" + sender.substr(1)).c_str();
        add->sender = sender.c_str();
        post(&threads, add.get());
        adds.push_back(std::move(add));
    }
    std::vector<std::unique_ptr<CThreadAddRequest>> adds;
};

// The conversations, with a hook run when the window's answer comes: the
// service job reads the database and then asks the store for each thread's
// latest message, so another handler's change and notice can reach the list
// before that answer. `beforeAnswer` makes the change; the notices it leaves
// are taken ahead of the answer.
class LateAnsweredThreadList : public CVXLThreadListJob {
public:
    void onEvent(CVXLEvent* event) override
    {
        if (beforeAnswer && event->kind() == kEventReply && event->effectiveCode() == kReplyList) {
            answeredTotal = static_cast<CThreadListRequest*>(event)->total;
            const int notices = beforeAnswer();
            beforeAnswer = nullptr;
            const CVXLSimpleEvent update(kSignalUpdate);
            for (int i = 0; i < notices; ++i)
                dispatch(&update);
            leftLoading = !isLoading();
        }
        CVXLThreadListJob::onEvent(event);
    }
    std::function<int()> beforeAnswer;
    std::uint32_t answeredTotal = 0;
    bool leftLoading = false;
};

// A thread list job under a parent job over the Client's own thread database,
// with data traffic off, and a handler that adds received messages to it.
template <class Job> class ThreadListRig : public ScreenJobFixture {
public:
    void SetUp() override
    {
        ScreenJobFixture::SetUp();
        client->settings().setPersistentString(kPersDatacommActive, "0");
        client->startChild(&changer);
        run();
        job.setPool(pool);
    }
    void TearDown() override
    {
        job.stop();
        run();
        changer.stop();
        run();
        ScreenJobFixture::TearDown();
    }

    void receive(const char* sender)
    {
        changer.addReceived(client->getThreadDB(), sender);
        run();
    }
    // How often the list's layout went out as `kind`.
    std::size_t listShown(std::uint32_t kind)
    {
        std::size_t n = 0;
        for (const Request& r : requests)
            n += r.kind == kind && r.layout == &job.layout() ? 1 : 0;
        return n;
    }

    ThreadChanger changer;
    Job job;
};

// How many change notices come while the window is out.
struct LateNoticeCase {
    const char* what;
    int notices;
};

void PrintTo(const LateNoticeCase& c, std::ostream* out)
{
    *out << c.what;
}

const LateNoticeCase kLateNoticeCases[] = {
    {"one notice", 1},
    {"two notices, one load", 2},
};

class ThreadListLateNoticeTest : public ThreadListRig<LateAnsweredThreadList>,
                                 public ::testing::WithParamInterface<LateNoticeCase> {
public:
    // The thread names the list holds, in list order.
    std::string rows()
    {
        std::string out;
        for (std::uint32_t i = 0; i < job.layout().itemCount(); ++i) {
            CVXLElement* item = job.layout().list().itemAt(static_cast<std::int32_t>(i));
            const auto* thread = dynamic_cast<const CVXLMessageListItem*>(item);
            out += std::string(out.empty() ? "" : " | ") + (thread ? thread->name().c_str() : ".");
        }
        return out;
    }
};

// The window is read, then a thread comes and its notice reaches the list
// before the window's answer: the list is loaded again once that answer is
// taken, once however many notices came.
TEST_P(ThreadListLateNoticeTest, AChangeNoticedBeforeTheWindowIsAnsweredIsLoadedAfterIt)
{
    const LateNoticeCase& c = GetParam();
    CVXLThreadDB& threads = client->getThreadDB();
    receive("+15550101");
    run();
    CVXLByteBuffer before;
    threads.serialise(before);
    receive("+15550202");
    run();
    CVXLByteBuffer after;
    threads.serialise(after);
    ASSERT_TRUE(threads.parse(before));
    job.startUnder(&parent);
    run();
    ASSERT_EQ(rows(), "+15550101");

    job.beforeAnswer = [&] {
        EXPECT_TRUE(threads.parse(after));
        return c.notices;
    };
    ASSERT_TRUE(submitByLabel(job.layout(), "Update"));
    requests.clear();
    run();
    EXPECT_EQ(job.answeredTotal, 1u);
    EXPECT_FALSE(job.leftLoading);
    EXPECT_FALSE(job.isLoading());
    EXPECT_EQ(rows(), "+15550202 | +15550101");
    // The late answer and the one load after it, each shown.
    EXPECT_EQ(listShown(kUIRequestUpdatedLayout), 2u);
}

INSTANTIATE_TEST_SUITE_P(ThreadListJob, ThreadListLateNoticeTest, ::testing::ValuesIn(kLateNoticeCases));

// A choice handed to the program, and the change notice that comes while the
// program has the screen.
struct HandedOverCase {
    const char* key;
    std::int32_t result;
    std::int32_t notice;
};

void PrintTo(const HandedOverCase& c, std::ostream* out)
{
    *out << c.key << ", notice " << c.notice;
}

const HandedOverCase kHandedOverCases[] = {
    {"Continue", kEvDone, kUIRequestMessagesChanged},
    {"Compose", kEvCompose, kUIRequestPushPayload},
};

class ThreadListHandedOverTest : public ThreadListRig<CVXLThreadListJob>,
                                 public ::testing::WithParamInterface<HandedOverCase> { };

// While the program has the screen a change notice neither loads nor shows
// the list: it waits for the program to hand the screen back, and the load
// that return makes has the change.
TEST_P(ThreadListHandedOverTest, AChangeNoticedWhileTheProgramHasTheScreenWaitsForItsReturn)
{
    const HandedOverCase& c = GetParam();
    receive("+15550101");
    job.startUnder(&parent);
    run();
    ASSERT_EQ(job.layout().itemCount(), 1u);

    parent.signals.clear();
    requests.clear();
    ASSERT_TRUE(submitByLabel(job.layout(), c.key));
    run();
    ASSERT_EQ(parent.signals, std::vector<std::int32_t> {c.result});
    ASSERT_EQ(kinds(), "RELEASE_LAYOUT");
    confirmReleases(job);

    requests.clear();
    receive("+15550202");
    client->pushUIRequestCode(c.notice);
    run();
    EXPECT_EQ(kinds(), "") << "nothing shown over the program's screen";
    EXPECT_FALSE(job.isLoading());
    EXPECT_FALSE(job.isLayoutShown());

    requests.clear();
    parent.tell(&job, kResumeAfterSubflow);
    run();
    EXPECT_EQ(listShown(kUIRequestNewLayout), 1u);
    EXPECT_TRUE(job.isLayoutShown());
    EXPECT_EQ(job.layout().itemCount(), 2u);
}

// The list stays up until the job's release reaches the user interface, so
// Back or Exit can come before the job has taken the choice: the choice alone
// is answered, and the program's return shows the list again.
TEST_P(ThreadListHandedOverTest, AKeySentBeforeTheChoiceIsTakenIsNotAnsweredToo)
{
    const HandedOverCase& c = GetParam();
    receive("+15550101");
    job.startUnder(&parent);
    run();
    ASSERT_EQ(job.layout().itemCount(), 1u);
    for (const char* second : {"Back", "Exit"}) {
        SCOPED_TRACE(second);
        parent.signals.clear();
        requests.clear();
        ASSERT_TRUE(submitByLabel(job.layout(), c.key));
        ASSERT_TRUE(submitByLabel(job.layout(), second));
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {c.result});
        confirmReleases(job);

        requests.clear();
        parent.tell(&job, kResumeAfterSubflow);
        run();
        EXPECT_EQ(listShown(kUIRequestNewLayout), 1u);
        EXPECT_TRUE(job.isLayoutShown());
    }
}

INSTANTIATE_TEST_SUITE_P(ThreadListJob, ThreadListHandedOverTest, ::testing::ValuesIn(kHandedOverCases));

using ThreadListWindowTest = ThreadListRig<CVXLThreadListJob>;

// The window scrolled down to the last thread, which is then deleted: the
// window that would start past the threads left is moved back to end on the
// last of them, so the list shows them and offers them again.
TEST_F(ThreadListWindowTest, ADeleteAtTheEndKeepsTheWindowOnTheThreadsLeft)
{
    for (const char* sender : {"+15550101", "+15550202", "+15550303"})
        receive(sender);
    job.startUnder(&parent);
    run();
    ASSERT_EQ(job.layout().itemCount(), 3u);
    CVXLListModel& list = job.layout().list();
    const std::int32_t length = list.length();
    ASSERT_GE(length, 3);
    list.setWindow(2, length);
    ASSERT_TRUE(submitByLabel(job.layout(), "Update"));
    run();
    ASSERT_TRUE(job.layout().hasItems());
    ASSERT_EQ(list.first(), 2);

    ASSERT_TRUE(submitByLabel(job.layout(), "Delete"));
    run();
    EXPECT_EQ(job.layout().itemCount(), 2u);
    EXPECT_EQ(list.first(), 0);
    EXPECT_TRUE(job.layout().hasItems());
    EXPECT_TRUE(list.hasItemAt(0));
    EXPECT_TRUE(list.hasItemAt(1));
    EXPECT_NE(job.layout().selectedItem(), nullptr);
    EXPECT_FALSE(job.isLoading());
}

// A spinner's key while the window is out: the job waits for the window's
// answer, a key of the list then answers nothing, and the program is told
// the key's result once; the list is never shown.
class ThreadListSpinnerKeyTest : public ThreadListRig<CVXLThreadListJob>,
                                 public ::testing::WithParamInterface<SpinnerKeyCase> { };

TEST_P(ThreadListSpinnerKeyTest, WaitsForTheWindowThenAnswersOnce)
{
    receive("+15550101");
    job.startUnder(&parent);
    CVXLUiJob* spinner = childShownStepByStep(job);
    ASSERT_NE(spinner, nullptr);
    ASSERT_TRUE(job.isLoading());
    ASSERT_TRUE(submitByLabel(*spinner->getLayout(), GetParam().key));
    for (int i = 0; i < 100 && !job.isWaitingForReply(); ++i)
        engine.tick();
    ASSERT_TRUE(job.isWaitingForReply());
    job.onLayoutAction(layoutEventId(kLayoutThreadList, kLayoutActionExit));
    run();
    EXPECT_EQ(parent.signals, std::vector<std::int32_t> {GetParam().result});
    EXPECT_EQ(listShown(kUIRequestNewLayout), 0u);
}

INSTANTIATE_TEST_SUITE_P(ThreadListJob, ThreadListSpinnerKeyTest, ::testing::ValuesIn(kSpinnerKeyCases));

} // namespace
