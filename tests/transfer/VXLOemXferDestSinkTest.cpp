#include "engine/transfer/VXLOemXferDestSink.h"
#include "engine/transfer/VXLByteBufferSource.h"
#include "tests/support/JobTreeDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// A user-interface destination that is not ready for its first chunk: it
// takes nothing of it until told to, as a screen still laying out does.
class NotReadyDestination : public CVXLOemXferDestination {
public:
    void beginTransfer(std::int32_t, CVXLCallback* callback) override { vxlReport(callback, 0); }
    void endTransfer() override { ++ends; }
    void writeData(CVXLSinkInterface* sink) override
    {
        if (ends > 0)
            ++offersAfterEnd;
        ++offers;
        if (!ready)
            return sink->consume(0, 0);
        taken += sink->getLength();
        sink->consume(sink->getLength(), 0);
    }
    void closeTransfer(CVXLCallback* callback) override { vxlReport(callback, 0); }
    std::int32_t getMaxSize() override { return 1000; }

    bool ready = false;
    int offers = 0;
    int offersAfterEnd = 0;
    int ends = 0;
    std::uint32_t taken = 0;
};

// A transfer called off while the destination leaves its chunk untaken:
// the chunk goes with the destination, which is offered nothing more.
TEST(VXLOemXferDestSink, AnEndWhileAChunkWaitsForTheDestinationOffersItNoMore)
{
    struct Case {
        const char* what;
        bool stopTheSink;
    };
    const Case cases[] = {
        {"the source stopped", false},
        {"the sink stopped", true},
    };
    for (const Case& c : cases) {
        JobTreeDriver driver;
        TraceJob owner {"owner"};
        CVXLByteBufferSource source;
        CVXLOemXferDestSink sink;
        NotReadyDestination destination;
        driver.attach(&owner);
        driver.attach(&source);
        driver.attach(&sink);
        const std::string bytes(3000, 'x');
        CVXLByteBuffer buffer;
        buffer.append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        source.setBuffer(buffer);
        source.setDestination(&sink);
        sink.setOutsideDestination(&destination);
        CVXLEvent run {kEventXferRun, kEventXferRunDone};
        owner.post(&source, &run);
        for (int i = 0; i < 50 && destination.offers < 3; ++i)
            driver.step();
        ASSERT_GE(destination.offers, 3) << c.what;

        if (c.stopTheSink)
            sink.stop();
        else
            source.stop();
        driver.runUntilIdle(200);
        EXPECT_EQ(destination.ends, 1) << c.what;
        EXPECT_EQ(destination.offersAfterEnd, 0) << c.what;
        EXPECT_EQ(destination.taken, 0u) << c.what;
        ASSERT_FALSE(owner.results.empty()) << c.what;
        EXPECT_EQ(owner.results.back(), kResultCancelled) << c.what;
    }
}

} // namespace
