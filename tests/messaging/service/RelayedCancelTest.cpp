#include "engine/core/base/VXLHeaderMap.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/messaging/inbound/VXLInboundMessageManager.h"
#include "engine/messaging/premium/PremiumInboxManager.h"
#include "engine/messaging/service/MessageServiceJob.h"
#include "engine/messaging/service/MessageServiceRequests.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/messaging/store/VXLStoreRequests.h"
#include "engine/records/VXLInboundRequests.h"
#include "tests/support/JobTreeDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::int32_t kCancelReply = 900;

// A request the premium inbox or the message service job passes on, called
// off by its requester while the store holds a step of it: the requester
// learns of one request called off and gets it back once, cancelled, and
// what the store then answers fills nothing of the requester's. The store
// stand-in holds every read, parts query and purge; the service job's own
// reads of a message "not stored here" it answers at once with 4, which
// sends the read on to the inbound manager.
struct RelayedCancelFixture : ::testing::Test {
    RelayedCancelFixture()
    {
        service.setStore(&store);
        service.setInbound(&inbound);
        inbound.setStoreTarget(&store);
        premium.setServiceJob(&service);
        store.handler = [this](TraceJob& job, CVXLEvent* event) {
            const std::int32_t code = event->requestCode();
            if (!event->isRequest()
                || (code != kEventStoreRead && code != kEventStoreParts && code != kEventStoreMmboxPurge))
                return job.finishEvent(event);
            if (notStoredHere && event->source() == &service && code == kEventStoreRead) {
                event->setResult(kResultDataComplete);
                return job.finishEvent(event);
            }
            held.push_back(event);
        };
        driver.attach(&store);
        driver.attach(&requester);
        driver.attach(&inbound);
        driver.attach(&premium);
        driver.runUntilIdle();
    }
    ~RelayedCancelFixture() override
    {
        for (CVXLEventHandler* one : {static_cast<CVXLEventHandler*>(&premium),
                 static_cast<CVXLEventHandler*>(&inbound), static_cast<CVXLEventHandler*>(&store)}) {
            if (one->isActive())
                one->stop();
            driver.runUntilIdle();
        }
    }

    // The store answers what it holds as found: a picture part.
    void answerHeld()
    {
        for (CVXLEvent* event : held) {
            if (event->requestCode() == kEventStoreRead) {
                auto* read = static_cast<CStoreReadRequest*>(event);
                read->read.content.add(CVXLString("Content-Type"), CVXLString("image/jpeg"));
                read->read.bodyLength = 1234;
            } else if (event->requestCode() == kEventStoreParts) {
                auto* parts = static_cast<CStorePartsQuery*>(event);
                for (std::uint32_t i = 0; i < parts->partCount; ++i)
                    parts->parts[i].add(CVXLString("Content-Type"), CVXLString("image/jpeg"));
            }
            store.finishEvent(event);
        }
        held.clear();
        driver.runUntilIdle();
    }

    JobTreeDriver driver;
    TraceJob store {"store"};
    TraceJob requester {"requester"};
    CMessageServiceJob service;
    CVXLInboundMessageManager inbound;
    CPremiumInboxManager premium;
    std::vector<CVXLEvent*> held;
    bool notStoredHere = false;
};

TEST_F(RelayedCancelFixture, ARequestPassedOnIsCalledOffWhereItIsServed)
{
    enum Kind { kRead, kNetworkOpen, kRelayList };
    const struct {
        const char* name;
        bool viaPremium;
        Kind kind;
        bool notStoredHere;
    } rows[] = {
        {"read served by the service job", false, kRead, false},
        {"premium read served by the service job", true, kRead, false},
        {"read sent on to the inbound manager", false, kRead, true},
        {"premium read sent on to the inbound manager", true, kRead, true},
        {"open from the network", false, kNetworkOpen, false},
        {"premium open from the network", true, kNetworkOpen, false},
        // The service job's own list request at the inbound manager.
        {"list window of a relay folder", false, kRelayList, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        notStoredHere = row.notStoredHere;
        CVXLEventHandler* target = row.viaPremium ? static_cast<CVXLEventHandler*>(&premium) : &service;
        CVXLMediaItem items[1];
        CVXLHeaderMap parts[1];
        CMessageReadRequest read(kCancelReply);
        read.messageId = "m1";
        read.mediaItems = items;
        read.partCount = 1;
        CMessageOpenRequest open(kCancelReply);
        open.messageId = "m1";
        open.partArray = parts;
        open.partCount = 1;
        open.fromNetwork = 1;
        CVXLMessageSummary records[1];
        CMessageListRequest list(kCancelReply);
        list.boxType = 1;
        list.size = 1;
        list.records = records;
        CVXLEvent& request = row.kind == kRead ? static_cast<CVXLEvent&>(read)
            : row.kind == kNetworkOpen         ? static_cast<CVXLEvent&>(open)
                                               : list;
        const std::size_t before = requester.results.size();

        requester.post(target, &request);
        driver.runUntilIdle();
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(requester.cancelEventsWith(target), 1);
        driver.runUntilIdle();
        // The step out at the store is called off there too.
        EXPECT_EQ(held[0]->status(), kEventCancelledByPeer);
        answerHeld();

        ASSERT_EQ(requester.results.size(), before + 1);
        EXPECT_EQ(requester.events.back(), &request);
        EXPECT_EQ(requester.results.back(), kResultCancelled);
        EXPECT_EQ(items[0].size(), 0);
        EXPECT_EQ(parts[0].nameCount(), 0u);
        EXPECT_EQ(list.filled, 0u);
        EXPECT_TRUE(held.empty());
    }
}

// A read the inbound manager serves, gone with its requester (no cancel):
// the store's late answer fills nothing and answers nothing, and the read
// job takes the next read.
TEST_F(RelayedCancelFixture, ARequestGoneWhereItIsServedIsLetGo)
{
    notStoredHere = true;
    CVXLMediaItem items[1];
    const std::size_t before = requester.results.size();
    auto* gone = new CMessageReadRequest(kCancelReply);
    gone->setHeapAllocated(false);
    gone->messageId = "m1";
    gone->mediaItems = items;
    gone->partCount = 1;
    requester.post(&service, gone);
    driver.runUntilIdle();
    ASSERT_EQ(held.size(), 1u);
    delete gone;
    driver.runUntilIdle();
    answerHeld();
    EXPECT_EQ(requester.results.size(), before);
    EXPECT_EQ(items[0].size(), 0);

    CMessageReadRequest next(kCancelReply);
    next.messageId = "m2";
    next.mediaItems = items;
    next.partCount = 1;
    requester.post(&service, &next);
    driver.runUntilIdle();
    answerHeld();
    ASSERT_EQ(requester.results.size(), before + 1);
    EXPECT_EQ(requester.events.back(), &next);
    EXPECT_EQ(requester.results.back(), kResultSucceeded);
    EXPECT_EQ(items[0].size(), 1234);
}

// A requester that calls off its traffic with the service job and with the
// premium inbox (as the message list does) reaches the inbound manager by
// both: the read it serves is counted once, as it is answered once.
TEST_F(RelayedCancelFixture, ARequestReachedByTwoCancelsIsCountedOnce)
{
    notStoredHere = true;
    CVXLMediaItem items[1];
    CMessageReadRequest read(kCancelReply);
    read.messageId = "m1";
    read.mediaItems = items;
    read.partCount = 1;
    const std::size_t before = requester.results.size();
    requester.post(&service, &read);
    driver.runUntilIdle();
    ASSERT_EQ(held.size(), 1u);

    EXPECT_EQ(requester.cancelEventsWith(&service) + requester.cancelEventsWith(&premium), 1);
    driver.runUntilIdle();
    answerHeld();
    ASSERT_EQ(requester.results.size(), before + 1);
    EXPECT_EQ(requester.results.back(), kResultCancelled);
    EXPECT_EQ(items[0].size(), 0);
}

} // namespace
