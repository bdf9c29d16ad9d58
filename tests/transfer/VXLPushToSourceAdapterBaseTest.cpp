#include "engine/transfer/VXLPushToSourceAdapterBase.h"
#include "engine/transfer/VXLFileStreamSinkJob.h"
#include "tests/support/FileStoreFixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A producer built on the base: it pushes its blocks one by one, each when
// the previous one was consumed, and notes how many bytes the sink had
// received at each answer. With `endLater` it says nothing after its last
// block, so the end is pushed from outside while the sink waits.
class BlockProducer : public CVXLPushToSourceAdapterBase {
public:
    void onPushConsumed() override
    {
        sinkCountAtAnswer.push_back(sink->count());
        if (next < blocks.size())
            return pushNext();
        if (!endLater)
            endOfPush();
    }
    void pushNext()
    {
        CVXLByteBuffer buffer;
        buffer.append(blocks[next].data(), static_cast<std::uint32_t>(blocks[next].size()));
        ++next;
        push(buffer, total);
    }

    CVXLXferJobBase* sink = nullptr;
    std::vector<std::string> blocks;
    std::size_t next = 0;
    std::int32_t total = -1;
    bool endLater = false;
    std::vector<std::int32_t> sinkCountAtAnswer;
};

// Takes chunks of 4 MB and only counts them, so that its own storage never
// needs the heap.
class WideCountingSink : public CVXLXferJobBase {
public:
    static constexpr std::int32_t kChunk = 4 << 20;
    void onBegin(std::int32_t) override { completeBegin(true, kChunk); }
    void onData(const CVXLByteBuffer& buffer) override
    {
        taken += buffer.length();
        completeData(true);
    }
    std::uint32_t taken = 0;
};

} // namespace

#if !defined(TESSEL_ASAN)
// A block wider than the sink's chunk goes out in copies of its parts: a
// part the heap refused went out empty, and the transfer ended as a success
// with none of the block's bytes.
TEST(VXLPushToSourceAdapterBaseDeathTest, APartTheHeapRefusedFailsTheTransfer)
{
    EXPECT_EXIT(
        {
            JobTreeDriver driver;
            TraceJob owner("owner");
            BlockProducer producer;
            WideCountingSink sink;
            driver.attach(&owner);
            driver.attach(&producer);
            driver.attach(&sink);
            producer.setDestination(&sink);
            producer.sink = &sink;
            producer.blocks.push_back(std::string(2 * WideCountingSink::kChunk, 'b'));
            producer.total = 2 * WideCountingSink::kChunk;
            driver.runUntilIdle();
            owner.results.clear();
            CVXLEvent run(kEventXferRun, kEventXferRunDone);
            owner.post(&producer, &run);
            driver.runUntilIdle();
            producer.pushNext();
            rlimit cap {};
            getrlimit(RLIMIT_AS, &cap);
            cap.rlim_cur = 0; // every new mapping now fails
            setrlimit(RLIMIT_AS, &cap);
            driver.runUntilIdle(1000);
            const bool whole = owner.results == std::vector<std::int32_t> {0}
                && sink.taken == static_cast<std::uint32_t>(producer.total);
            const bool failed = owner.results.size() == 1 && owner.results[0] != 0;
            // 1: a success short of the block; 2: no answer.
            std::_Exit(whole || failed ? 0 : owner.results.empty() ? 2 : 1);
        },
        testing::ExitedWithCode(0), "");
}
#endif

TEST(VXLPushToSourceAdapterBase, EachBlockIsAnsweredAfterTheSinkTookItAndTheFileIsTheConcatenation)
{
    struct Case {
        const char* what;
        std::vector<std::size_t> blockSizes;
        bool endLater;
        // The end is said at once, while the first block is still held.
        bool endWithBlockHeld = false;
    };
    const Case cases[] = {
        {"blocks larger and smaller than a chunk", {120000, 1, 51200, 70000}, false},
        {"one block below a chunk", {300}, false},
        {"an empty block between others", {1000, 0, 2000}, false},
        {"end pushed while the sink waits", {60000, 60000}, true},
        {"end pushed while a block larger than a chunk is held", {120000}, false, true},
        {"end pushed while a block below a chunk is held", {300}, false, true},
    };
    for (const Case& c : cases) {
        FileStoreFixture f;
        TraceJob owner("owner");
        BlockProducer producer;
        CVXLFileStreamSinkJob sink;
        f.driver.attach(&owner);
        f.driver.attach(&producer);
        f.driver.attach(&sink);
        sink.setFileStore(f.store.openStream());
        sink.setPath("pushed.bin");
        producer.setDestination(&sink);
        producer.sink = &sink;
        producer.endLater = c.endLater;
        std::string all;
        std::uint32_t seed = 1;
        for (std::size_t size : c.blockSizes) {
            producer.blocks.push_back(FileStoreFixture::randomBytes(size, seed++));
            all += producer.blocks.back();
        }
        producer.total = static_cast<std::int32_t>(all.size());

        f.driver.runUntilIdle();
        owner.results.clear();
        CVXLEvent run(kEventXferRun, kEventXferRunDone);
        owner.post(&producer, &run);
        f.driver.runUntilIdle();
        producer.pushNext();
        if (c.endWithBlockHeld)
            producer.endOfPush();
        f.driver.runUntilIdle(100000);
        if (c.endLater) {
            EXPECT_TRUE(owner.results.empty()) << c.what << ": no end before it is pushed";
            EXPECT_EQ(producer.pushPhase(), CVXLPushToSourceAdapterBase::kSinkWaiting) << c.what;
            producer.endOfPush();
            f.driver.runUntilIdle();
        }
        ASSERT_EQ(owner.results, std::vector<std::int32_t> {0}) << c.what;
        std::vector<std::int32_t> expected;
        std::int32_t sum = 0;
        for (std::size_t size : c.blockSizes)
            expected.push_back(sum += static_cast<std::int32_t>(size));
        EXPECT_EQ(producer.sinkCountAtAnswer, expected) << c.what;

        CVXLEvent close(kEventXferClose, kEventXferCloseDone);
        owner.post(&producer, &close);
        f.driver.runUntilIdle();
        EXPECT_TRUE(f.readHostFile("pushed.bin") == all) << c.what;
        f.store.closeStream(sink.fileStore());
    }
}
