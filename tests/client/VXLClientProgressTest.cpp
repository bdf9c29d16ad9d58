/*
 * Checks that a byte transfer run under the Client writes its total and current byte counts into
 * the Client's persistent settings while it runs. A sampling sink reads both settings each time a
 * chunk reaches it, then passes the chunk on to the base sink. The test wires a buffer source to
 * that sink and starts owner, source and sink as the Client's children. It then posts a run event
 * from the owner and compares the samples with the expected figures.
 */
#include "engine/client/VXLClient.h"

#include "engine/core/settings/VXLPersKeys.h"
#include "engine/transfer/VXLByteBufferSink.h"
#include "engine/transfer/VXLByteBufferSource.h"
#include "tests/support/EngineDriver.h"
#include "tests/support/JobTreeDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Transfer progress lands in the running Client's settings, where screens
// read it while the transfer goes on.

namespace {

std::string progressSetting(CVXLClient& client, const char* key)
{
    CVXLString out;
    client.settings().getPersistentString(key, &out);
    return out.c_str();
}

// Notes the Client's progress figures as each chunk arrives.
class SamplingSink : public CVXLByteBufferSink {
public:
    explicit SamplingSink(CVXLClient& client)
        : client_(client)
    {
    }
    void onData(const CVXLByteBuffer& buffer) override
    {
        // The first expected sample already counts its own chunk, so both figures are updated
        // before onData is called.
        samples.push_back(progressSetting(client_, kPersProgressTotal) + "/"
            + progressSetting(client_, kPersProgressCurrent));
        CVXLByteBufferSink::onData(buffer);
    }
    std::vector<std::string> samples;

private:
    CVXLClient& client_;
};

TEST(VXLClientProgress, ATransferPublishesItsFiguresInTheClientsSettings)
{
    EngineDriver driver;
    ASSERT_TRUE(driver.startUp());
    CVXLClient& client = *driver.client();
    // Three whole chunks and 100 bytes more make four chunks, the last of 100 bytes. The current
    // figure therefore goes chunk, 2×chunk, 3×chunk, then the total.
    const std::string bytes(3 * kXferSinkChunkSize + 100, 'p');
    CVXLByteBuffer buffer;
    buffer.append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));

    TraceJob owner("owner");
    CVXLByteBufferSource source;
    SamplingSink sink(client);
    sink.setProgressKeys(&client.settings().store(), kPersProgressTotal, kPersProgressCurrent);
    source.setBuffer(buffer);
    source.setDestination(&sink);
    client.startChild(&owner);
    client.startChild(&source);
    client.startChild(&sink);
    driver.runUntilIdle();
    CVXLEvent run(kEventXferRun, kEventXferRunDone);
    owner.post(&source, &run);
    driver.runUntilIdle();

    ASSERT_FALSE(owner.results.empty());
    EXPECT_EQ(owner.codes.back(), kEventXferRunDone);
    EXPECT_EQ(owner.results.back(), kResultSucceeded);
    const std::string total = std::to_string(bytes.size());
    const std::string chunk = std::to_string(kXferSinkChunkSize);
    const std::vector<std::string> expected
        = {total + "/" + chunk, total + "/" + std::to_string(2 * kXferSinkChunkSize),
            total + "/" + std::to_string(3 * kXferSinkChunkSize), total + "/" + total};
    EXPECT_EQ(sink.samples, expected);
}

} // namespace
