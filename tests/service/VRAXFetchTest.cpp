#include "engine/core/base/VXLLog.h"
#include "engine/service/VRAXFetchBatch.h"
#include "engine/transfer/VXLPushWriteRequest.h"
#include "tests/service/VraxJobRig.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/SquidProxy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

// A batch of I1, I2, I3 whose slot jobs keep the bytes pushed to them and
// the result their fetch ended with.
struct FetchRig : VraxJobRig {
    static constexpr std::int32_t kNotTold = -1;

    FetchRig()
    {
        static const char* const kIds[] = {"I1", "I2", "I3"};
        batch.count = 3;
        for (int i = 0; i < 3; ++i) {
            batch.slots[i].itemId = kIds[i];
            batch.slots[i].contentId = kIds[i];
            batch.slots[i].mimeType = "image/jpeg";
            batch.slots[i].target = &sinks[i];
            batch.slots[i].opened = true;
            sinks[i].handler = [this, i](TraceJob& self, CVXLEvent* event) {
                if (event->effectiveCode() == kEventPushWrite) {
                    CVXLByteBuffer* buffer = static_cast<CVXLPushWriteRequest*>(event)->buffer;
                    received[i].append(reinterpret_cast<const char*>(buffer->data()), buffer->length());
                    ++writes[i];
                    buffer->clear();
                } else if (event->effectiveCode() == CVRAXJob::kFetchOverCode) {
                    told[i] = event->result();
                }
                self.finishEvent(event);
            };
            driver.attach(&sinks[i]);
        }
        driver.runUntilIdle();
        fetch.batch = &batch;
    }

    std::int32_t runFetch(int realMs = 15000)
    {
        const std::int32_t result = run(fetch, realMs);
        pump([&] { return told[0] != kNotTold && told[1] != kNotTold && told[2] != kNotTold; }, 2000);
        return result;
    }

    CVRAXFetchBatch batch;
    CVRAXJobRequest fetch {kEventVraxFetchMedia, 44};
    TraceJob sinks[3] {TraceJob("slot I1"), TraceJob("slot I2"), TraceJob("slot I3")};
    std::string received[3];
    int writes[3] = {0, 0, 0};
    std::int32_t told[3] = {kNotTold, kNotTold, kNotTold};
};

constexpr std::int32_t kOk = kResultSucceeded;
constexpr std::int32_t kNone = FetchRig::kNotTold;

TEST(VRAXFetch, EachMediaPartReachesTheSlotOfItsContentIdAndEverySlotIsTold)
{
    const auto served = VraxJobRig::servedHashes();
    ASSERT_EQ(3u, served.size());
    struct Case {
        const char* script;
        std::int32_t result;
        // Per slot I1, I2, I3: whether its bytes came whole, and what it was told.
        bool whole[3];
        std::int32_t told[3];
    } cases[] = {
        {"fetch3", kOk, {true, true, true}, {kOk, kOk, kOk}},
        {"fetch3-split", kOk, {true, true, true}, {kOk, kOk, kOk}},
        {"fetch2of3", kOk, {true, false, true}, {kOk, kResultCancelled, kOk}},
        {"fetch-unknown", kResultMissingItem, {true, false, false},
            {kOk, kResultMissingItem, kResultMissingItem}},
        {"fetch3-cutlast", kResultVraxReplyCut, {false, true, true}, {kResultVraxReplyCut, kOk, kOk}},
        // Closed after a whole part, where the next delimiter line was due.
        {"fetch2of3-cutclose", kResultVraxReplyCut, {true, false, true}, {kOk, kResultVraxReplyCut, kOk}},
        {"fetch3-cutclose", kOk, {true, true, true}, {kOk, kOk, kOk}},
        // After a whole part, a line that is no delimiter: the reply ends
        // without the closing one.
        {"fetch-junk", kResultVraxReplyCut, {false, false, true},
            {kResultVraxReplyCut, kResultVraxReplyCut, kOk}},
        // The document and the closing line: the server left every item out.
        {"fetch-none", kOk, {false, false, false}, {kResultCancelled, kResultCancelled, kResultCancelled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        FetchRig rig;
        rig.registered();
        ASSERT_TRUE(rig.serve(c.script));
        EXPECT_EQ(c.result, rig.runFetch());
        EXPECT_TRUE(rig.job.isIn(&CVRAXJob::Idle));
        static const char* const kIds[] = {"I1", "I2", "I3"};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(kIds[i]);
            if (c.whole[i])
                EXPECT_EQ(served.at(kIds[i]), rig.sha256(rig.received[i]));
            else
                EXPECT_NE(served.at(kIds[i]), rig.sha256(rig.received[i]));
            EXPECT_EQ(c.told[i], rig.told[i]);
        }
        const auto lines = rig.log();
        ASSERT_EQ(1u, lines.size());
        EXPECT_NE(std::string::npos, lines[0].find("request=media-req")) << lines[0];
    }
}

// After a whole part the job looks for the next delimiter line, after a
// registration's document for a configuration part: 24 MB that can never
// start one are refused once the bound is passed, as a part's headers are,
// not held until the closing line comes. The clock is held: on a loaded
// machine the bytes take longer than the job's time-outs, which are not
// what is tested; each case has a third of the test's time.
TEST(VRAXFetch, BytesThatNeverMakeTheNextDelimiterAreRefusedPastTheBound)
{
    constexpr int kCaseMs = 90000;
    struct Case {
        const char* script;
        bool fetch;
    } cases[] = {
        {"fetch-none-tail", true},
        {"fetch2of3-tail", true},
        {"mgmt-tail", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        FetchRig rig;
        rig.holdClock = true;
        ASSERT_TRUE(rig.serve(c.script));
        ASSERT_TRUE(testResetHighWater());
        const long idle = testResidentKilobytes();
        if (c.fetch) {
            rig.registered();
            EXPECT_EQ(kResultVraxFraming, rig.runFetch(kCaseMs));
            // I2 never came: it is told the refusal, not that it was left out.
            EXPECT_EQ(kResultVraxFraming, rig.told[1]);
        } else {
            EXPECT_EQ(kResultVraxFraming, rig.run(rig.registration, kCaseMs));
        }
        const long peak = testHighWaterKilobytes();
        testExpectRiseBelow(idle, peak, 6 * 1024);
        EXPECT_TRUE(rig.job.isIn(&CVRAXJob::Idle));
    }
}

// A fetch that ends at a prompt the user refuses never reads a part: each
// slot is told the fetch's end, or its reader waits for bytes for ever.
TEST(VRAXFetch, AFetchEndedAtARefusedPromptTellsEverySlot)
{
    struct Case {
        const char* script;
        std::int32_t result;
    } cases[] = {
        {"error-info266", kResultCancelled},
        {"alert", kResultChoiceDeclined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        FetchRig rig;
        rig.registered();
        rig.producer.handler = [](TraceJob& self, CVXLEvent* event) {
            if (VraxJobRig::isPrompt(event))
                event->setResult(kResultFailed);
            self.finishEvent(event);
        };
        ASSERT_TRUE(rig.serve(c.script));
        EXPECT_EQ(c.result, rig.runFetch());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.result, rig.told[i]) << i;
        EXPECT_TRUE(rig.job.isIn(&CVRAXJob::Idle));
    }
}

// The "media" reply carries one picture twice, as 8bit under Content-ID
// "1234" and as base64 under "abc", then a part without a Content-ID. A
// base64 part's Content-Length counts its encoded bytes, more than its slot
// is given: the part ends when its content is taken, not when that many
// decoded bytes went out.
TEST(VRAXFetch, ABase64PartEndsWithItsEncodedContent)
{
    for (const char* script : {"media", "media-split"}) {
        SCOPED_TRACE(script);
        FetchRig rig;
        rig.registered();
        ASSERT_TRUE(rig.serve(script));
        rig.batch.slots[0].contentId = "1234";
        rig.batch.slots[1].contentId = "abc";
        rig.batch.slots[2].contentId = "";
        EXPECT_EQ(kOk, rig.runFetch());
        EXPECT_EQ(272u, rig.received[0].size());
        EXPECT_EQ(rig.received[0], rig.received[1]);
        EXPECT_EQ("dest1,dest2", rig.received[2]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(kOk, rig.told[i]) << i;
        }
        EXPECT_TRUE(rig.job.isIn(&CVRAXJob::Idle));
    }
}

TEST(VRAXFetch, ThePartOfASlotWhoseReaderHasGoneIsSkippedOrTheFetchCancelled)
{
    struct Case {
        bool allIdle;
        std::int32_t result;
    } cases[] = {
        {false, kResultSucceeded},
        {true, kResultCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allIdle);
        FetchRig rig;
        rig.registered();
        ASSERT_TRUE(rig.serve("fetch3"));
        // I3's part comes first.
        rig.batch.slots[2].opened = false;
        rig.batch.allIdle = c.allIdle;
        EXPECT_EQ(c.result, rig.runFetch());
        EXPECT_EQ(0, rig.writes[2]);
        if (c.allIdle) {
            EXPECT_EQ(0, rig.writes[0] + rig.writes[1]);
            EXPECT_EQ(kResultCancelled, rig.told[0]);
        } else {
            EXPECT_EQ(9000u, rig.received[1].size());
            EXPECT_EQ(kResultSucceeded, rig.told[0]);
        }
    }
}

// A slot's target cleared while a write to it is outstanding (its reader has
// gone): bytes of the part still to come fail the fetch with 59 and every
// other slot not done is told so; when the write held the part's last bytes
// the fetch goes on without a word to the gone slot. No case waits for ever.
TEST(VRAXFetch, ASlotWhoseTargetIsClearedDuringItsWriteFailsTheFetchOrIsPassedOver)
{
    const auto served = VraxJobRig::servedHashes();
    struct Case {
        const char* script;
        int cleared; // slot index: 1 is I2 (9000 bytes), 2 is I3 (1 byte)
        std::int32_t result;
        std::int32_t told[3];
    } cases[] = {
        {"fetch3-split", 1, kResultMissingItem, {kResultMissingItem, kNone, kOk}},
        {"fetch3", 2, kOk, {kOk, kOk, kNone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        FetchRig rig;
        rig.registered();
        ASSERT_TRUE(rig.serve(c.script));
        TraceJob& gone = rig.sinks[c.cleared];
        gone.handler = [&rig, &c](TraceJob& self, CVXLEvent* event) {
            if (event->effectiveCode() == kEventPushWrite) {
                ++rig.writes[c.cleared];
                rig.batch.slots[c.cleared].target = nullptr;
                rig.batch.slots[c.cleared].opened = false;
            } else if (event->effectiveCode() == CVRAXJob::kFetchOverCode) {
                rig.told[c.cleared] = event->result();
            }
            self.finishEvent(event);
        };
        const std::int32_t result = rig.run(rig.fetch, 10000);
        EXPECT_EQ(c.result, result);
        rig.pump([&] { return rig.job.isIn(&CVRAXJob::Idle); }, 5000);
        EXPECT_TRUE(rig.job.isIn(&CVRAXJob::Idle)) << "the job stalled";
        EXPECT_EQ(1, rig.writes[c.cleared]) << "bytes went to a slot whose target was cleared";
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c.told[i], rig.told[i]) << i;
        }
        if (c.result == kOk) {
            EXPECT_EQ(served.at("I1"), rig.sha256(rig.received[0]));
        }
    }
}

// The reply repeats parts (I3, I2, I3, I2, I1), as a broken server or proxy
// may: a repeated part is for a slot already told its fetch is over, so it is
// skipped and logged, and I1 still gets its bytes. The reader of a slot told
// stays, or goes at once with its target cleared, as the online media
// manager's source adapter does.
TEST(VRAXFetch, APartRepeatedForASlotAlreadyToldIsSkippedAndTheOthersGetTheirs)
{
    const auto served = VraxJobRig::servedHashes();
    struct Case {
        const char* script;
        bool readerGoes;
    } cases[] = {
        {"fetch-repeats", false},
        {"fetch-repeats-split", false},
        {"fetch-repeats", true},
        {"fetch-repeats-split", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + (c.readerGoes ? " reader goes" : " reader stays"));
        FetchRig rig;
        rig.registered();
        ASSERT_TRUE(rig.serve(c.script));
        int writesAfterTold[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            const auto serve = rig.sinks[i].handler;
            rig.sinks[i].handler = [&rig, &c, &writesAfterTold, serve, i](TraceJob& self, CVXLEvent* event) {
                if (event->effectiveCode() == kEventPushWrite && rig.told[i] != kNone)
                    ++writesAfterTold[i];
                const bool over = event->effectiveCode() == CVRAXJob::kFetchOverCode;
                serve(self, event);
                if (over && c.readerGoes) {
                    rig.batch.slots[i].target = nullptr;
                    rig.batch.slots[i].opened = false;
                }
            };
        }
        EXPECT_EQ(kOk, rig.runFetch());
        rig.pump([&] { return rig.job.isIn(&CVRAXJob::Idle); }, 5000);
        EXPECT_TRUE(rig.job.isIn(&CVRAXJob::Idle));
        static const char* const kIds[] = {"I1", "I2", "I3"};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(kIds[i]);
            EXPECT_EQ(served.at(kIds[i]), rig.sha256(rig.received[i]));
            EXPECT_EQ(kOk, rig.told[i]);
            EXPECT_EQ(0, writesAfterTold[i]) << "bytes went to a slot already told its fetch is over";
        }
        CVXLLog::flush();
        const std::string log = rig.root.readFile("log/engine.log");
        for (const char* id : {"\"I3\"", "\"I2\""}) {
            EXPECT_NE(std::string::npos, log.find(std::string("a media part ") + id + " repeated")) << log;
        }
    }
}

// A requester that dies with its fetch and the batch the fetch names, as the
// online media manager's batch goes with it.
struct FetchRequesterWithBatch : TraceJob {
    explicit FetchRequesterWithBatch(const CVRAXFetchBatch& slots)
        : TraceJob("gone")
        , batch(slots)
    {
        fetch.batch = &batch;
    }
    CVRAXFetchBatch batch;
    CVRAXJobRequest fetch {kEventVraxFetchMedia, 44};
};

// The requester goes while its I3 slot holds the write of its byte. The slot
// answers it at once after, once the next fetch is over, or never (its job
// is no longer stepped): the job is free for a list request either way, and
// the next fetch gets I3 whole while the lost write is still out; the lost
// write's late answer is dropped.
TEST(VRAXFetch, AFetchThatDiesWithItsRequesterMidWriteLeavesTheJobFreeForTheNext)
{
    const auto served = VraxJobRig::servedHashes();
    enum class Answered { AtOnce, AfterTheNextFetch, Never };
    const struct {
        const char* name;
        Answered answered;
    } cases[] = {
        {"answered at once", Answered::AtOnce},
        {"answered after the next fetch", Answered::AfterTheNextFetch},
        {"never answered", Answered::Never},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FetchRig rig;
        rig.registered();
        ASSERT_TRUE(rig.serve("fetch3,albums-last,fetch3"));
        // The dead fetch's I3 slot holds the write it is given.
        CVXLEvent* held = nullptr;
        TraceJob deadSlot("slot I3 of the dead fetch");
        deadSlot.handler = [&](TraceJob& self, CVXLEvent* event) {
            if (event->effectiveCode() == kEventPushWrite && !held)
                held = event;
            else
                self.finishEvent(event);
        };
        rig.driver.attach(&deadSlot);
        auto gone = std::make_unique<FetchRequesterWithBatch>(rig.batch);
        gone->batch.slots[2].target = &deadSlot;
        rig.driver.attach(gone.get());
        rig.driver.runUntilIdle();
        gone->post(&rig.job, &gone->fetch);
        ASSERT_TRUE(rig.pump([&] { return held != nullptr; }));
        gone.reset();
        if (c.answered == Answered::AtOnce)
            deadSlot.finishEvent(held);
        EXPECT_EQ(kResultLastPage, rig.run(rig.albumList()));
        EXPECT_EQ(kResultSucceeded, rig.run(rig.fetch));
        EXPECT_EQ(served.at("I3"), rig.sha256(rig.received[2]));
        if (c.answered == Answered::AfterTheNextFetch) {
            deadSlot.finishEvent(held);
            rig.driver.runUntilIdle();
            EXPECT_TRUE(rig.job.isIn(&CVRAXJob::Idle));
            EXPECT_EQ(0, rig.job.outstandingReplies());
        }
        EXPECT_EQ(3u, rig.log().size());
    }
}

TEST(VRAXFetch, AFetchWithoutABatchIsRefusedAtOnce)
{
    FetchRig rig;
    rig.fetch.batch = nullptr;
    EXPECT_EQ(kResultFailed, rig.run(rig.fetch));
    rig.fetch.batch = &rig.batch;
    rig.batch.count = 0;
    EXPECT_EQ(kResultFailed, rig.run(rig.fetch));
}

TEST(VRAXFetch, ThroughTheProxyASplitReplyReachesEachSlotExactly)
{
    TESSEL_REQUIRE_TOOL(testToolSquid());
    const auto served = VraxJobRig::servedHashes();
    SquidProxy squid;
    ASSERT_TRUE(squid.start()) << squid.error();
    FetchRig rig;
    rig.registered();
    ASSERT_TRUE(rig.serve("fetch3-split"));
    rig.environment.items[kCfgProxyUri] = squid.proxyUri();
    EXPECT_EQ(kResultSucceeded, rig.runFetch());
    EXPECT_EQ(served.at("I1"), rig.sha256(rig.received[0]));
    EXPECT_EQ(served.at("I2"), rig.sha256(rig.received[1]));
    EXPECT_EQ(served.at("I3"), rig.sha256(rig.received[2]));
    EXPECT_FALSE(squid.accessLogLines("POST " + rig.environment.items[kCfgServerUri], 1).empty())
        << squid.accessLog();
}

} // namespace
