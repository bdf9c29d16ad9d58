#include "engine/screens/jobs/VXLMessageListJob.h"

#include "engine/core/base/VXLByteBuffer.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/settings/VXLConfigItem.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/messaging/outbound/OutboundQueueManager.h"
#include "engine/messaging/store/VXLAddressee.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/messaging/threads/VXLThreadDB.h"
#include "engine/messaging/threads/VXLThreadRequests.h"
#include "engine/records/VXLInboundRequests.h"
#include "engine/screens/elements/VXLContactListElement.h"
#include "engine/screens/jobs/VXLMessageListJob22.h"
#include "engine/screens/jobs/VXLMessageListJob26.h"
#include "engine/screens/layouts/VXLLayoutMessageList.h"
#include "tests/screens/ScreenJobFixture.h"
#include "tests/screens/jobs/StoredInboxFixture.h"
#include "tests/support/ScreenText.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string contactsText(const CVXLContactListElement& contacts)
{
    std::string out;
    for (std::uint32_t i = 0; i < contacts.count(); ++i) {
        const CVXLAddressee* entry = contacts.at(i);
        out += std::string(out.empty() ? "" : ", ") + std::to_string(entry->kind()) + ":"
            + entry->address().c_str() + "/" + entry->displayName().c_str();
    }
    return out;
}

// Who a reply goes to: the reply-to address when there is one, else the
// sender up to its first ","; Reply All adds every To and Cc recipient but
// the own number and the reply-to; Reply To Thread the thread alone.
TEST(MessageListJob, ReplyRecipientsComeFromTheSummary)
{
    constexpr std::int32_t kReply = kEvReply;
    constexpr std::int32_t kAll = kEvReplyAll;
    constexpr std::int32_t kThread = kEvReplyToThread;
    struct Case {
        const char* what;
        std::int32_t signal;
        const char* from;
        const char* replyTo;
        std::vector<std::pair<const char*, const char*>> to;
        std::vector<std::pair<const char*, const char*>> cc;
        const char* expected;
    };
    const char* own = "+15550000";
    const Case cases[] = {
        {"reply to the sender", kReply, "+15550101", "", {{own, ""}}, {}, "2:+15550101/"},
        {"the sender up to its first comma", kReply, "+15550101,+15550102", "", {}, {}, "2:+15550101/"},
        {"the reply-to wins over the sender", kReply, "+15550101", "pat@example.com", {}, {},
            "2:pat@example.com/pat@example.com"},
        {"no reply to oneself", kReply, own, "", {}, {}, ""},
        {"reply all: sender and the others", kAll, "+15550101", "", {{own, ""}, {"sam@example.com", "Sam"}},
            {{"+15550303", "Lee"}}, "2:+15550101/, 0:sam@example.com/Sam, 1:+15550303/Lee"},
        {"reply all: the reply-to once, not the sender", kAll, "+15550101", "pat@example.com",
            {{"pat@example.com", "Pat"}, {"+15550202", ""}}, {{own, "Me"}},
            "2:pat@example.com/pat@example.com, 1:+15550202/"},
        {"reply to thread: the thread alone", kThread, "+15550101", "pat@example.com", {{"+15550202", ""}},
            {}, "2:+15550909/+15550909"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVXLMessageSummary summary;
        summary.setFromAddress(c.from);
        summary.setReplyTo(c.replyTo);
        for (const auto& [address, name] : c.to)
            summary.addTo(CVXLAddressee::kindOf(address), address, name);
        for (const auto& [address, name] : c.cc)
            summary.addCc(CVXLAddressee::kindOf(address), address, name);
        CVXLContactListElement contacts;
        contacts.addNew()->set(1, "+15557777", "left over");
        CVXLMessageListJob::fillReplyRecipients(contacts, summary, c.signal, own, "+15550909");
        EXPECT_EQ(contactsText(contacts), c.expected);
    }
}

// A resend answered late, and what happens before its answer: the user
// presses `then` after Resend, before the engine's next tick (none: the
// queue's change notice alone has the list loaded again).
struct LateResendCase {
    const char* what;
    const char* then;
    const char* rows;
    std::uint32_t count;
};

void PrintTo(const LateResendCase& c, std::ostream* out)
{
    *out << c.what;
}

const LateResendCase kLateResendCases[] = {
    {"the list loaded again meanwhile", nullptr, "+15550505 queued | +15550404 queued", 2},
    {"Delete pressed meanwhile", "Delete", "+15550505 queued", 1},
};

// The pending messages (job 22) from the engine's own pool under a parent
// job, over a queue of a failed message and a queued one, with data traffic
// off so that nothing is sent.
class PendingListFixture : public ScreenJobFixture {
public:
    void SetUp() override
    {
        COutboundQueueEntry entries[2];
        const char* recipients[] = {"+15550404", "+15550505"};
        const char* ids[] = {"o1", "o2"};
        for (std::uint32_t i = 0; i < 2; ++i) {
            entries[i].kind = 1;
            entries[i].itemNumber = i + 1;
            entries[i].toRecipients = 1;
            entries[i].summary.recipients = recipients[i];
            entries[i].summary.messageId = ids[i];
        }
        entries[0].attempts = COutboundQueueManager::kMaxAttempts;
        CVXLByteBuffer state;
        COutboundQueueManager::serialise(entries, 2, 3, -1, state);
        ASSERT_TRUE(engine.root().writeFile("Application Data/Tessel/state.oq",
            std::string(reinterpret_cast<const char*>(state.data()), state.length())));
        ASSERT_TRUE(engine.create());
        engine.client()->settings().setPersistentString(kPersDatacommActive, "0");
        ScreenJobFixture::SetUp();
    }
    void TearDown() override
    {
        if (job) {
            job->stop();
            run();
            pool->release(job);
        }
        ScreenJobFixture::TearDown();
    }

    // The rows of the list, newest first: "recipient state".
    std::string rows()
    {
        std::string out;
        const CVXLListModel& list = job->layout().list();
        for (std::int32_t i = 0; i < list.length(); ++i) {
            CVXLElement* item = list.itemAt(list.first() + i);
            const CVXLMessageSummary* record = item ? item->asMessageSummary() : nullptr;
            if (!record)
                continue;
            const std::uint32_t box = CVXLLayoutMessageList::boxTypeOf(*record);
            out += std::string(out.empty() ? "" : " | ") + record->toText().c_str() + " "
                + (box == 3        ? "queued"
                        : box == 4 ? "sending"
                        : box == 5 ? "failed"
                                   : "?");
        }
        return out;
    }

    // Starts the list and, on a phone slow enough that each step fills a
    // tick, resends the failed message.
    void resendSlowly()
    {
        job->startUnder(&parent);
        run();
        ASSERT_TRUE(job->isListing());
        ASSERT_EQ(rows(), "+15550505 queued | +15550404 failed");
        CVXLLayoutMessageList& layout = job->layout();
        layout.setCurrentElement(layout.list().itemAt(layout.list().first() + 1));
        engine.clock().autoAdvance = CVXLClient::kTickSliceMs;
        ASSERT_TRUE(submitByLabel(layout, "Resend"));
    }

    CVXLMessageListJob* job = nullptr;
};

class PendingListJobTest : public PendingListFixture,
                           public ::testing::WithParamInterface<LateResendCase> { };

// Resend goes to the outbound queue while the list stays up; on a phone slow
// enough that each step fills a tick, the queue answers only after other
// work has begun. Its answer is taken neither for the window (which showed
// the list empty, then asked the queue again while the window was still
// out, its records freed) nor for the delete.
TEST_P(PendingListJobTest, AResendAnsweredLateIsTakenNeitherForTheWindowNorForADelete)
{
    const LateResendCase& c = GetParam();
    job = static_cast<CVXLMessageListJob*>(pool->acquire(22));
    ASSERT_NE(job, nullptr);
    ASSERT_NO_FATAL_FAILURE(resendSlowly());
    CVXLLayoutMessageList& layout = job->layout();
    if (c.then) {
        ASSERT_TRUE(submitByLabel(layout, c.then));
    }
    // What the list holds each time it is up.
    std::vector<std::uint32_t> shown;
    for (int i = 0; i < 1000; ++i) {
        const std::int32_t result = engine.tick();
        engine.popUIRequest();
        if (job->isListing())
            shown.push_back(layout.messageCount());
        if (result == CVXLClient::kTickIdle && client->getWaitTime() != 0)
            break;
    }
    engine.clock().autoAdvance = 0;
    ASSERT_FALSE(shown.empty());
    for (std::uint32_t count : shown)
        EXPECT_NE(count, 0u) << "the list shown empty";
    EXPECT_TRUE(job->isListing());
    EXPECT_EQ(layout.messageCount(), c.count);
    EXPECT_EQ(rows(), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, PendingListJobTest, ::testing::ValuesIn(kLateResendCases));

// A key pressed while the window is out (none: the job stopped from
// outside, as the program's end stops it; or stopped after the key), and
// what the job ends with (none told for a stop).
struct LeaveCase {
    const char* what;
    const char* key;
    std::int32_t goForward;
    std::vector<std::int32_t> told;
    bool stopAfterKey = false;
};

void PrintTo(const LeaveCase& c, std::ostream* out)
{
    *out << c.what;
}

const LeaveCase kLeaveCases[] = {
    {"Back", "Back", 0, {kEvBack}},
    {"Back going forward", "Back", 1, {kEvBackGoForward}},
    {"Exit", "Exit", 0, {kEvExit}},
    {"stopped from outside", nullptr, 0, {}},
    {"Back, then stopped from outside", "Back", 0, {}, true},
};

class PendingListLeaveTest : public PendingListFixture, public ::testing::WithParamInterface<LeaveCase> { };

// The window queued at the queue behind a resend when the user leaves, or
// the job is stopped: the job ends only once the queue has let go of it,
// else the queue fills the window into the records the ended job freed and
// answers a job that is done (or already started again).
TEST_P(PendingListLeaveTest, LeavingWhileTheWindowIsOutEndsOnlyOnceTheQueueHasLetGo)
{
    const LeaveCase& c = GetParam();
    job = static_cast<CVXLMessageListJob*>(pool->acquire(22));
    ASSERT_NE(job, nullptr);
    job->setProperty(CVXLMessageListJob::kPropertyGoForward, CVXLVariant(c.goForward));
    ASSERT_NO_FATAL_FAILURE(resendSlowly());
    // The queue's change notice has the window asked again behind the retry.
    CVXLLayoutMessageList& layout = job->layout();
    COutboundQueueManager& queue = client->getOutboundQueueManager();
    for (int i = 0; i < 1000 && !(layout.isLoading() && queue.incomingCount() != 0); ++i) {
        engine.tick();
        engine.popUIRequest();
    }
    ASSERT_TRUE(layout.isLoading());
    ASSERT_NE(queue.incomingCount(), 0u) << "the window is out";

    if (c.key) {
        ASSERT_TRUE(submitByLabel(layout, c.key));
    }
    if (c.stopAfterKey) {
        // Closing down by then, its cancels out.
        engine.tick();
        engine.popUIRequest();
    }
    if (!c.key || c.stopAfterKey)
        job->stop();
    bool endedWithWindowOut = false;
    for (int i = 0; i < 1000; ++i) {
        const std::int32_t result = engine.tick();
        engine.popUIRequest();
        if (!job->isActive() && job->outstandingReplies() != 0)
            endedWithWindowOut = true;
        if (result == CVXLClient::kTickIdle && client->getWaitTime() != 0)
            break;
    }
    engine.clock().autoAdvance = 0;
    EXPECT_FALSE(job->isActive());
    EXPECT_FALSE(endedWithWindowOut) << "the job ended with the window still out";
    EXPECT_EQ(job->outstandingReplies(), 0);
    EXPECT_EQ(queue.incomingCount(), 0u);
    EXPECT_EQ(parent.signals, c.told);
    EXPECT_FALSE(job->waiting()) << "left waiting for answers counted twice";
}

INSTANTIATE_TEST_SUITE_P(WindowOut, PendingListLeaveTest, ::testing::ValuesIn(kLeaveCases));

// Adds received messages to the thread database, as the inbound side does.
class ThreadMessageAdder : public CVXLEventHandler {
public:
    void onEvent(CVXLEvent* event) override { finishEvent(event); }
    void addReceived(CVXLThreadDB& threads, const char* messageId, const char* sender)
    {
        auto add = std::make_unique<CThreadAddRequest>(1);
        add->setHeapAllocated(false);
        add->messageId = messageId;
        add->sender = sender;
        post(&threads, add.get());
        adds.push_back(std::move(add));
    }
    std::vector<std::unique_ptr<CThreadAddRequest>> adds;
};

// A message list whose window's answer can be held back, as when a change
// made after the window was read, and its notice, come before the answer.
template <class ListJob> class HeldAnswerList : public ListJob {
public:
    void onEvent(CVXLEvent* event) override
    {
        const bool window = event->kind() == kEventReply && event->effectiveCode() == ListJob::kReplyList;
        if (window && holdAnswer) {
            holdAnswer = false;
            held = event;
            return;
        }
        answers += window ? 1 : 0;
        ListJob::onEvent(event);
    }
    void answerHeld()
    {
        CVXLEvent* event = held;
        held = nullptr;
        onEvent(event);
    }
    bool holdAnswer = false;
    CVXLEvent* held = nullptr;
    int answers = 0;
};

// The messages of one thread: the service job reads the thread's ids first
// and then asks the store and the queue for the messages.
using HeldAnswerThreadView = HeldAnswerList<CVXLMessageListJob26>;

// The change notices that come while the window is out.
struct ThreadViewNoticeCase {
    const char* what;
    std::vector<std::int32_t> codes;
};

void PrintTo(const ThreadViewNoticeCase& c, std::ostream* out)
{
    *out << c.what;
}

const ThreadViewNoticeCase kThreadViewNoticeCases[] = {
    {"messages changed", {kUIRequestMessagesChanged}},
    {"push payload", {kUIRequestPushPayload}},
    {"two notices, one load", {kUIRequestMessagesChanged, kUIRequestPushPayload}},
};

// A thread's messages under a parent job over the Client's own thread
// database, with data traffic off. The ids have the queue's form, so a
// window is read from the thread database and the queue alone.
class ThreadViewTest : public ScreenJobFixture {
public:
    void SetUp() override
    {
        ScreenJobFixture::SetUp();
        client->settings().setPersistentString(kPersDatacommActive, "0");
        client->startChild(&adder);
        run();
        job.setPool(pool);
        job.setProperty(CVXLMessageListJob::kPropertyThread, CVXLVariant("+15550101"));
    }
    void TearDown() override
    {
        if (job.held)
            job.answerHeld();
        job.stop();
        run();
        adder.stop();
        run();
        ScreenJobFixture::TearDown();
    }

    void addReceived(const char* messageId)
    {
        adder.addReceived(client->getThreadDB(), messageId, "+15550101");
        run();
    }
    void notice(std::int32_t code)
    {
        client->pushUIRequestCode(code);
        run();
    }
    // The ids of the window's messages, in list order.
    std::string rows()
    {
        std::string out;
        const CVXLListModel& list = job.layout().list();
        for (std::int32_t i = 0; i < list.length(); ++i) {
            CVXLElement* item = list.itemAt(list.first() + i);
            const CVXLMessageSummary* record = item ? item->asMessageSummary() : nullptr;
            if (record)
                out += std::string(out.empty() ? "" : " | ") + record->messageId().c_str();
        }
        return out;
    }

    ThreadMessageAdder adder;
    HeldAnswerThreadView job;
};

class ThreadViewLateNoticeTest : public ThreadViewTest,
                                 public ::testing::WithParamInterface<ThreadViewNoticeCase> { };

// A notice has the window read again, a message comes after that read and
// its notices reach the list before the window's answer: the list is loaded
// again once that answer is shown, once however many notices came.
TEST_P(ThreadViewLateNoticeTest, AChangeNoticedBeforeTheWindowIsAnsweredIsLoadedAfterIt)
{
    const ThreadViewNoticeCase& c = GetParam();
    addReceived("o1");
    job.startUnder(&parent);
    run();
    ASSERT_TRUE(job.isListing());
    ASSERT_EQ(rows(), "o1");

    job.holdAnswer = true;
    notice(kUIRequestMessagesChanged);
    ASSERT_NE(job.held, nullptr) << "the window is answered";
    addReceived("o2");
    for (std::int32_t code : c.codes)
        notice(code);
    ASSERT_TRUE(job.layout().isLoading());
    const int answersBefore = job.answers;

    job.answerHeld();
    run();
    EXPECT_TRUE(job.isListing());
    EXPECT_EQ(job.answers - answersBefore, 2) << "the late answer and one load after it";
    EXPECT_EQ(job.layout().messageCount(), 2u);
    EXPECT_EQ(rows(), "o1 | o2");
}

INSTANTIATE_TEST_SUITE_P(ThreadView, ThreadViewLateNoticeTest, ::testing::ValuesIn(kThreadViewNoticeCases));

// A queue notice with the thread listed: the window is loaded again only
// when the thread's messages changed (a message queued into it); a notice
// that leaves them as they are is taken by the shown rows.
TEST_F(ThreadViewTest, AQueueNoticeLoadsTheWindowOnlyWhenTheThreadsMessagesChanged)
{
    struct Case {
        const char* what;
        const char* added;
        const char* rows;
        int windowAnswers;
    };
    const Case cases[] = {
        {"the thread as it was", nullptr, "o1", 0},
        {"a message added to the thread", "o2", "o1 | o2", 1},
    };
    addReceived("o1");
    job.startUnder(&parent);
    run();
    ASSERT_TRUE(job.isListing());
    ASSERT_EQ(rows(), "o1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int answersBefore = job.answers;
        if (c.added)
            addReceived(c.added);
        notice(kUIRequestOutboxChanged);
        EXPECT_TRUE(job.isListing());
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(job.answers - answersBefore, c.windowAnswers);
    }
}

// The window opens on the newest messages; deletes that leave no message
// from its start move it back onto the last ones, never past them.
TEST_F(ThreadViewTest, DeletesNearTheEndKeepTheWindowOnTheMessagesLeft)
{
    client->settings().setConfigNumber(kCfgMessageBrowserWindowSize, 2);
    for (const char* id : {"o1", "o2", "o3", "o4"})
        addReceived(id);
    job.startUnder(&parent);
    run();
    ASSERT_TRUE(job.isListing());
    ASSERT_EQ(rows(), "o3 | o4");

    struct Step {
        const char* deleted;
        std::int32_t first;
        const char* rows;
    };
    const Step steps[] = {
        {"o4", 2, "o3"},
        {"o3", 0, "o1 | o2"},
        {"o2", 0, "o1"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.deleted);
        CVXLListModel& list = job.layout().list();
        for (std::int32_t i = 0; i < list.length(); ++i) {
            CVXLElement* item = list.itemAt(list.first() + i);
            const CVXLMessageSummary* record = item ? item->asMessageSummary() : nullptr;
            if (record && record->messageId() == step.deleted)
                job.layout().setCurrentElement(item);
        }
        ASSERT_EQ(std::string(job.layout().selectedRecord()->messageId().c_str()), step.deleted);
        ASSERT_TRUE(submitByLabel(job.layout(), "Delete"));
        run();
        EXPECT_TRUE(job.isListing());
        EXPECT_EQ(list.first(), step.first);
        EXPECT_EQ(rows(), step.rows);
    }
}

// The user moves the window again while the window asked is still out: that
// answer's rows are never bound to the moved window, which is loaded in turn.
TEST_F(ThreadViewTest, AWindowMovedWhileOutShowsItsOwnMessages)
{
    struct Case {
        std::int32_t asked;
        std::int32_t moved;
        const char* askedRows;
        const char* rows;
    };
    const Case cases[] = {
        {0, 2, "o1 | o2", "o3 | o4"},
        {0, 4, "o1 | o2", "o5 | o6"},
        {2, 0, "o3 | o4", "o1 | o2"},
    };
    client->settings().setConfigNumber(kCfgMessageBrowserWindowSize, 2);
    for (const char* id : {"o1", "o2", "o3", "o4", "o5", "o6"})
        addReceived(id);
    job.startUnder(&parent);
    run();
    ASSERT_TRUE(job.isListing());
    ASSERT_EQ(rows(), "o5 | o6");
    CVXLListModel& list = job.layout().list();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked) + " moved to " + std::to_string(c.moved));
        list.setFirst(c.asked);
        job.holdAnswer = true;
        ASSERT_TRUE(submitByLabel(job.layout(), "Update"));
        run();
        ASSERT_NE(job.held, nullptr);
        list.setFirst(c.moved);
        ASSERT_TRUE(submitByLabel(job.layout(), "Update"));
        run();
        job.answerHeld();
        EXPECT_NE(rows(), c.askedRows);
        run();
        EXPECT_TRUE(job.isListing());
        EXPECT_EQ(list.first(), c.moved);
        EXPECT_EQ(rows(), c.rows);
    }
}

// Asks the queue about one of its entries (a delete, a resend), as a message
// list does.
template <class EntryRequest> class QueueEntryAsker : public CVXLEventHandler {
public:
    void onEvent(CVXLEvent* event) override { finishEvent(event); }
    void ask(COutboundQueueManager& queue, const char* messageId)
    {
        request.messageId = messageId;
        post(&queue, &request);
    }
    EntryRequest request {1};
};

// The pending list's queue under a list job whose window answers can be
// held (`list`), and a job of another's that asks the queue (`asker`).
template <class ListJob, class EntryRequest> class HeldQueueListFixture : public PendingListFixture {
public:
    void SetUp() override
    {
        PendingListFixture::SetUp();
        client->startChild(&asker);
        run();
        list.setPool(pool);
        job = &list;
    }
    void TearDown() override
    {
        if (list.held)
            list.answerHeld();
        list.stop();
        run();
        job = nullptr;
        asker.stop();
        run();
        PendingListFixture::TearDown();
    }

    QueueEntryAsker<EntryRequest> asker;
    HeldAnswerList<ListJob> list;
};

// The queue's notices that come while the pending list's window is out:
// the delete's own, and as many more pushed after it.
struct PendingNoticeCase {
    const char* what;
    int moreNotices;
};

void PrintTo(const PendingNoticeCase& c, std::ostream* out)
{
    *out << c.what;
}

const PendingNoticeCase kPendingNoticeCases[] = {
    {"the delete's notice", 0},
    {"two notices, one load", 1},
};

class PendingListLateNoticeTest : public HeldQueueListFixture<CVXLMessageListJob22, CMessageItemRequest>,
                                  public ::testing::WithParamInterface<PendingNoticeCase> { };

// A queue notice has the window read again and an entry is deleted before
// its answer: the list is loaded again once that answer is shown, once
// however many notices came.
TEST_P(PendingListLateNoticeTest, AQueueChangeNoticedBeforeTheWindowIsAnsweredIsLoadedAfterIt)
{
    const PendingNoticeCase& c = GetParam();
    COutboundQueueManager& queue = client->getOutboundQueueManager();
    list.startUnder(&parent);
    run();
    ASSERT_TRUE(list.isListing());
    ASSERT_EQ(rows(), "+15550505 queued | +15550404 failed");

    list.holdAnswer = true;
    client->pushUIRequestCode(kUIRequestOutboxChanged);
    run();
    ASSERT_NE(list.held, nullptr) << "the window is answered";
    asker.ask(queue, "o1");
    run();
    for (int i = 0; i < c.moreNotices; ++i) {
        client->pushUIRequestCode(kUIRequestOutboxChanged);
        run();
    }
    ASSERT_EQ(queue.countQueued(), 1u);
    ASSERT_TRUE(list.layout().isLoading());
    const int answersBefore = list.answers;

    list.answerHeld();
    run();
    EXPECT_TRUE(list.isListing());
    EXPECT_EQ(list.answers - answersBefore, 2) << "the late answer and one load after it";
    EXPECT_EQ(list.layout().messageCount(), 1u);
    EXPECT_EQ(rows(), "+15550505 queued");
}

INSTANTIATE_TEST_SUITE_P(PendingList, PendingListLateNoticeTest, ::testing::ValuesIn(kPendingNoticeCases));

// When the queue's change comes: with the thread listed, or while a window
// read before it is out; and how many window answers the list takes after
// the change (a send state of a shown row loads no window).
struct ThreadQueueChangeCase {
    const char* what;
    bool windowOut;
    int windowAnswers;
};

void PrintTo(const ThreadQueueChangeCase& c, std::ostream* out)
{
    *out << c.what;
}

const ThreadQueueChangeCase kThreadQueueChangeCases[] = {
    {"listed", false, 0},
    {"window out", true, 2},
};

// The thread of the failed entry "o1" over the pending list's queue: the
// queue puts its entries in their threads when it loads.
class ThreadViewQueueChangeTest : public HeldQueueListFixture<CVXLMessageListJob26, COutboundRetryRequest>,
                                  public ::testing::WithParamInterface<ThreadQueueChangeCase> {
public:
    void SetUp() override
    {
        HeldQueueListFixture::SetUp();
        list.setProperty(CVXLMessageListJob::kPropertyThread, CVXLVariant("+15550404"));
    }
};

// A resend from elsewhere changes the queue alone (no store notice): the
// thread view shows the entry queued again, not failed; listed, it takes the
// row's new state without loading the window again.
TEST_P(ThreadViewQueueChangeTest, AQueueChangeOfAShownEntryIsLoaded)
{
    const ThreadQueueChangeCase& c = GetParam();
    COutboundQueueManager& queue = client->getOutboundQueueManager();
    list.startUnder(&parent);
    run();
    ASSERT_TRUE(list.isListing());
    ASSERT_EQ(rows(), "+15550404 failed");

    if (c.windowOut) {
        list.holdAnswer = true;
        client->pushUIRequestCode(kUIRequestMessagesChanged);
        run();
        ASSERT_NE(list.held, nullptr) << "the window is answered";
    }
    const int answersBefore = list.answers;
    asker.ask(queue, "o1");
    run();
    ASSERT_EQ(asker.request.result(), kResultSucceeded);
    if (list.held)
        list.answerHeld();
    run();
    EXPECT_TRUE(list.isListing());
    EXPECT_EQ(rows(), "+15550404 queued");
    EXPECT_EQ(list.answers - answersBefore, c.windowAnswers);
}

INSTANTIATE_TEST_SUITE_P(ThreadView, ThreadViewQueueChangeTest, ::testing::ValuesIn(kThreadQueueChangeCases));

using InboxListHandedOverTest = StoredInboxFixture;

// The list stays up until the job's release reaches the user interface, so
// a second key can come before the job has taken the choice: the choice
// alone is answered, and the program's resume (12, or 13 for a forward it
// called off) shows the list again.
TEST_F(InboxListHandedOverTest, AKeySentBeforeTheChoiceIsTakenIsNotAnsweredToo)
{
    struct Case {
        const char* first;
        const char* second;
        std::int32_t result;
        std::int32_t resume;
    };
    const Case cases[] = {
        {"View", "Back", kEvView, kResumeAfterSubflow},
        {"View", "Exit", kEvView, kResumeAfterSubflow},
        {"Reply", "Back", kEvReply, kResumeAfterSubflow},
        {"Forward", "Exit", kEvForward, kResumeAbandoned},
    };
    ASSERT_NO_FATAL_FAILURE(openInbox());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        parent.signals.clear();
        requests.clear();
        ASSERT_TRUE(submitByLabel(inbox->layout(), c.first));
        ASSERT_TRUE(submitByLabel(inbox->layout(), c.second));
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {c.result});
        confirmReleases(*inbox);

        parent.tell(inbox, c.resume);
        run();
        EXPECT_TRUE(inbox->isListing());
        EXPECT_TRUE(inbox->isLayoutShown());
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {c.result});
    }
}

} // namespace
