#include "engine/screens/VXLMessageListJob.h"

#include "engine/core/base/VXLByteBuffer.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/messaging/outbound/OutboundQueueManager.h"
#include "engine/messaging/store/VXLAddressee.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/screens/VXLContactListElement.h"
#include "engine/screens/VXLLayoutMessageList.h"
#include "tests/screens/ScreenJobFixture.h"
#include "tests/support/ScreenText.h"

#include <gtest/gtest.h>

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
    constexpr std::int32_t kReply = CVXLMessageListJob::kSignalReply;
    constexpr std::int32_t kAll = CVXLMessageListJob::kSignalReplyAll;
    constexpr std::int32_t kThread = CVXLMessageListJob::kSignalReplyToThread;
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
class PendingListJobTest : public ScreenJobFixture, public ::testing::WithParamInterface<LateResendCase> {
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

    CVXLMessageListJob* job = nullptr;
};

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
    job->startUnder(&parent);
    run();
    ASSERT_TRUE(job->isListing());
    ASSERT_EQ(rows(), "+15550505 queued | +15550404 failed");
    CVXLLayoutMessageList& layout = job->layout();
    layout.setCurrentElement(layout.list().itemAt(layout.list().first() + 1));

    engine.clock().autoAdvance = CVXLClient::kTickSliceMs;
    ASSERT_TRUE(submitByLabel(layout, "Resend"));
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

} // namespace
