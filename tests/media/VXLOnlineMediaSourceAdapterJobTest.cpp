/*
 * Tests the online media source adapter job, which takes blocks pushed by a protocol job and
 * passes them on to a byte buffer sink. It also reports its slot, 3, to a fetch batch. The fixture
 * attaches owner, protocol job, adapter and sink, then posts the run event so the adapter is open
 * before any push. pushBlock posts one push request and returns the protocol job's answer.
 * endFetch posts the end of the fetch with a result. Tests check the sink's bytes, the owner's
 * result for the run, the batch's trace and the answers to late blocks.
 */
#include "engine/media/VXLOnlineMediaSourceAdapterJob.h"
#include "engine/core/base/VXLLog.h"
#include "engine/transfer/VXLByteBufferSink.h"
#include "engine/transfer/VXLPushWriteRequest.h"
#include "tests/support/JobTreeDriver.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records each batch callback as text, so the tests can compare the slot's whole history as one
// vector.
class TraceBatch : public CVXLFetchBatch {
public:
    void slotOpened(std::int32_t slot) override { trace.push_back("opened " + std::to_string(slot)); }
    void slotDone(std::int32_t slot) override { trace.push_back("done " + std::to_string(slot)); }
    void slotReleased(std::int32_t slot) override { trace.push_back("released " + std::to_string(slot)); }
    void slotFinished(std::int32_t slot, bool succeeded) override
    {
        trace.push_back("finished " + std::to_string(slot) + (succeeded ? " ok" : " failed"));
    }
    std::vector<std::string> trace;
};

// Holds at most `bound` bytes (-1: no bound) and refuses the chunk that
// would pass it, as a destination of a fixed buffer does.
class BoundedSink : public CVXLByteBufferSink {
public:
    void onData(const CVXLByteBuffer& buffer) override
    {
        // With bound 100,000, a first 70,000-byte chunk is stored; a second would make 140,000, so
        // it is refused through completeData(false) and not stored.
        if (bound >= 0 && data().length() + buffer.length() > static_cast<std::uint32_t>(bound))
            return completeData(false);
        CVXLByteBufferSink::onData(buffer);
    }
    std::int32_t bound = -1;
};

struct FetchFixture {
    JobTreeDriver driver;
    TraceJob owner {"owner"};
    TraceJob protocol {"protocol job"};
    TraceBatch batch;
    // The adapter reports to batch under slot 3, which is why every trace entry names 3.
    CVXLOnlineMediaSourceAdapterJob adapter {&batch, 3};
    BoundedSink sink;
    CVXLEvent run {kEventXferRun, kEventXferRunDone};
    CVXLPushWriteRequest pushRequest;
    CVXLByteBuffer block;
    CVXLEvent fetchOver {
        CVXLOnlineMediaSourceAdapterJob::kFetchOver, CVXLOnlineMediaSourceAdapterJob::kFetchOver};

    FetchFixture()
    {
        driver.attach(&owner);
        driver.attach(&protocol);
        driver.attach(&adapter);
        driver.attach(&sink);
        adapter.setDestination(&sink);
        // The end of the fetch expects no reply.
        fetchOver.setReplyWanted(false);
        driver.runUntilIdle();
        // Results from the attach round are dropped, so owner.results holds only the run's answer.
        owner.results.clear();
        owner.post(&adapter, &run);
        driver.runUntilIdle();
    }

    // The protocol job's push of one block; its answer, or -1 while none.
    std::int32_t pushBlock(const std::string& bytes, std::int32_t total)
    {
        // One block and one push request are reused, so each call replaces the previous block.
        block = CVXLByteBuffer();
        block.append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        pushRequest.buffer = &block;
        pushRequest.expectedTotal = total;
        const std::size_t before = protocol.results.size();
        protocol.post(&adapter, &pushRequest);
        driver.runUntilIdle(10000);
        // Only a result added by this push counts; -1 when the push is still unanswered after the
        // driver stops.
        return protocol.results.size() > before ? protocol.results.back() : -1;
    }

    void endFetch(std::int32_t result)
    {
        fetchOver.setResult(result);
        protocol.post(&adapter, &fetchOver);
        driver.runUntilIdle(10000);
    }
};

std::string textOf(const CVXLByteBuffer& buffer)
{
    return buffer.length() ? std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length()) : "";
}

} // namespace

TEST(VXLOnlineMediaSourceAdapterJob, PushedBytesReachTheSinkAndTheFetchEndEndsTheTransfer)
{
    FetchFixture f;
    const std::string first(70000, 'a');
    const std::string second(5000, 'b');
    EXPECT_EQ(f.pushBlock(first, 75000), 0);
    // The push is answered only once its 70,000 bytes are in the sink.
    EXPECT_EQ(f.sink.count(), 70000) << "answered once its bytes reached the sink";
    EXPECT_EQ(f.pushBlock(second, 75000), 0);
    // Two pushes that reach the expected total of 75,000 do not yet answer the run; only the end
    // of the fetch does.
    EXPECT_TRUE(f.owner.results.empty());
    f.endFetch(0);
    EXPECT_EQ(f.owner.results, std::vector<std::int32_t> {0});
    EXPECT_TRUE(textOf(f.sink.data()) == first + second);
    EXPECT_EQ(f.batch.trace, (std::vector<std::string> {"opened 3", "done 3", "finished 3 ok"}));
}

TEST(VXLOnlineMediaSourceAdapterJob, AFailedFetchFailsTheTransferWithItsResult)
{
    FetchFixture f;
    // -1 gives no expected total.
    EXPECT_EQ(f.pushBlock("partial", -1), 0);
    f.endFetch(56);
    EXPECT_EQ(f.owner.results, std::vector<std::int32_t> {56});
    EXPECT_EQ(f.batch.trace, (std::vector<std::string> {"opened 3", "done 3", "finished 3 failed"}));
}

TEST(VXLOnlineMediaSourceAdapterJob, AWithdrawnRunReleasesTheSlot)
{
    FetchFixture f;
    EXPECT_EQ(f.pushBlock("some", -1), 0);
    // Withdrawing the owner's run stops the transfer; the slot is released instead of done or
    // finished.
    f.owner.cancelEventsWith(&f.adapter);
    f.driver.runUntilIdle(10000);
    EXPECT_EQ(f.batch.trace, (std::vector<std::string> {"opened 3", "released 3"}));
    EXPECT_EQ(f.owner.results, std::vector<std::int32_t> {24});
    EXPECT_EQ(f.pushBlock("late", -1), 24) << "a block after the end is refused";
}

// A block the sink refuses (more than it holds) fails the transfer: the
// push is refused, so the protocol job pushes no more and ends the fetch,
// and that end answers the run with the sink's refusal and lets the
// adapter go.
TEST(VXLOnlineMediaSourceAdapterJob, ABlockTheSinkRefusesFailsTheTransferAndTheFetchEndReleasesIt)
{
    FetchFixture f;
    f.sink.bound = 100000;
    EXPECT_EQ(f.pushBlock(std::string(70000, 'a'), 140000), 0);
    EXPECT_EQ(f.pushBlock(std::string(70000, 'b'), 140000), 24) << "the refused block";
    // The slot finishes as failed at the refused push, before the fetch has ended.
    EXPECT_EQ(f.batch.trace, (std::vector<std::string> {"opened 3", "finished 3 failed"}));
    f.endFetch(24);
    // The run ends with 1000, not with the 24 the fetch ended with.
    EXPECT_EQ(f.owner.results, std::vector<std::int32_t> {1000});
    EXPECT_TRUE(f.adapter.fetchDone());
    EXPECT_FALSE(f.adapter.isOpened()) << "the run is over";
    EXPECT_EQ(f.pushBlock("late", 140000), 24);
}

namespace {

// A protocol job that dies with its push, as one that goes away without
// cancelling does.
class OnlinePushRequesterWithRequest : public TraceJob {
public:
    // The request and its block are members, so destroying this job destroys a push still held by
    // the adapter.
    explicit OnlinePushRequesterWithRequest(const std::string& bytes)
        : TraceJob("gone")
    {
        block.append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        request.buffer = &block;
    }
    CVXLPushWriteRequest request;
    CVXLByteBuffer block;
};

} // namespace

TEST(VXLOnlineMediaSourceAdapterJob, APushDestroyedWithItsRequesterIsDroppedAndTheNextOneServed)
{
    struct Case {
        const char* fact;
        int steps;
        std::int32_t atTheSink;
    };
    // steps is how far the driver runs after the push; atTheSink is the byte count reached by
    // then, 51,200 being the first chunk of 70,000.
    const Case cases[] = {
        {"before any of its bytes are taken", 1, 0},
        {"with its first chunk taken", 2, 51200},
        {"with its last chunk out", 3, 70000},
    };
    const std::string dead(70000, 'd');
    const std::string next(5000, 'n');
    for (const Case& c : cases) {
        FetchFixture f;
        auto gone = std::make_unique<OnlinePushRequesterWithRequest>(dead);
        f.driver.attach(gone.get());
        f.driver.runUntilIdle();
        gone->post(&f.adapter, &gone->request);
        f.driver.runUntilIdle(c.steps);
        // The adapter must still be serving the push when its requester is destroyed.
        ASSERT_TRUE(f.adapter.isInProgress(&gone->request)) << c.fact;
        EXPECT_EQ(f.sink.count(), c.atTheSink) << c.fact;
        gone.reset();
        // The next block comes at once; it must wait for the dead one to go out.
        f.block = CVXLByteBuffer();
        f.block.append(next.data(), static_cast<std::uint32_t>(next.size()));
        f.pushRequest.buffer = &f.block;
        const std::size_t before = f.protocol.results.size();
        f.protocol.post(&f.adapter, &f.pushRequest);
        f.driver.runUntilIdle(10000);
        // Exactly one new result, 0, for the next block.
        EXPECT_EQ(std::vector<std::int32_t>(f.protocol.results.begin() + before, f.protocol.results.end()),
            std::vector<std::int32_t> {0})
            << c.fact;
        f.endFetch(0);
        EXPECT_EQ(f.owner.results, std::vector<std::int32_t> {0}) << c.fact;
        // In every case the sink ends with all 70,000 bytes of the dead push followed by the 5,000
        // of the next.
        EXPECT_TRUE(textOf(f.sink.data()) == dead + next) << c.fact;
    }
}

// A part of no bytes is never pushed: the protocol job only ends its fetch.
// The transfer still begins and ends, empty, rather than waiting for ever.
TEST(VXLOnlineMediaSourceAdapterJob, AFetchOfNoBytesEndsTheTransferEmpty)
{
    FetchFixture f;
    f.endFetch(0);
    EXPECT_EQ(f.owner.results, std::vector<std::int32_t> {0});
    EXPECT_EQ(f.sink.count(), 0);
    EXPECT_EQ(f.sink.data().length(), 0u);
    EXPECT_EQ(f.batch.trace, (std::vector<std::string> {"opened 3", "done 3", "finished 3 ok"}));
}

// The protocol job's block that lands after its end of the fetch (queued
// behind it) is refused and logged; the sink gets nothing after the end.
TEST(VXLOnlineMediaSourceAdapterJob, ABlockPushedAfterTheFetchEndIsDroppedAndLogged)
{
    struct Case {
        const char* fact;
        // A null pointer means nothing is pushed before the end.
        const char* before; // pushed before the end; null: nothing
        std::int32_t fetchResult;
    };
    const Case cases[] = {
        {"after a fetch of some bytes", "early bytes", 0},
        {"after a fetch of no bytes", nullptr, 0},
        {"after a failed fetch", "early bytes", 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fact);
        // A temporary device root, so the engine log can be read back from its file.
        TempDeviceRoot root;
        FetchFixture f;
        if (c.before) {
            ASSERT_EQ(f.pushBlock(c.before, 100), 0);
        }
        const std::string late = "late bytes";
        f.block = CVXLByteBuffer();
        f.block.append(late.data(), static_cast<std::uint32_t>(late.size()));
        f.pushRequest.buffer = &f.block;
        f.pushRequest.expectedTotal = 100;
        f.fetchOver.setResult(c.fetchResult);
        // The end is posted before the push, so the push lands after the fetch is over.
        f.protocol.post(&f.adapter, &f.fetchOver);
        f.protocol.post(&f.adapter, &f.pushRequest);
        f.driver.runUntilIdle(10000);
        ASSERT_FALSE(f.protocol.results.empty());
        EXPECT_EQ(f.protocol.results.back(), 24) << "the late block is refused";
        EXPECT_EQ(f.owner.results, std::vector<std::int32_t> {c.fetchResult});
        EXPECT_TRUE(textOf(f.sink.data()) == (c.before ? c.before : "")) << textOf(f.sink.data());
        // The log is flushed so the refusal's line is in the file before it is read.
        CVXLLog::flush();
        EXPECT_NE(root.readFile("log/engine.log").find("after the fetch was over"), std::string::npos);
    }
}
