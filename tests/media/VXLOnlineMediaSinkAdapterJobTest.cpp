/*
 * Tests the online media sink adapter job, which stands between a byte buffer source and a
 * scripted protocol job. The fixture has the source feed the adapter and the adapter upload to the
 * protocol job. runUpload posts a run from the owner to the source, drives to idle and returns the
 * owner's last result. The scripted job keeps the adapter's upload request and asks the adapter
 * for 51,200 bytes at a time. It records each answer's result, chunk length and the adapter's
 * phase, then completes the upload with the scripted result and status. What the adapter reports
 * to its recorder is kept by the outcome log.
 */
#include "engine/media/VXLOnlineMediaSinkAdapterJob.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/media/VXLUploadOutcomeRecorder.h"
#include "engine/transfer/VXLByteBufferSource.h"
#include "tests/support/JobTreeDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Plays the service protocol job: takes the upload, asks the sink for
// 51,200 bytes at a time until it is given an empty buffer, then answers the
// upload with the scripted result and status. It can instead answer before
// asking for anything, stop asking after some asks, or answer the upload
// just after an ask, leaving that ask to the sink.
class ScriptedProtocolJob : public CVXLEventHandler {
public:
    static constexpr std::int32_t kAskDone = 40;
    static constexpr std::int32_t kAskSize = 51200;

    const char* name() const override { return "scripted protocol job"; }
    void onEvent(CVXLEvent* event) override
    {
        switch (event->effectiveCode()) {
        case kEventOnlineUpload:
            // Kept so answer() can complete the upload later; null from then on marks it answered.
            upload = static_cast<CVXLOnlineUploadRequest*>(event);
            sizes.push_back(upload->size);
            repeatPermitted.push_back(upload->repeatPermitted);
            // The phase as the upload arrives is the first entry; every later entry is taken after
            // an ask completes.
            phases.push_back(adapter->phase());
            if (answerAtOnce)
                return answer();
            return ask();
        // Completed asks come back under kAskDone because ask_ was built with that code.
        case kAskDone: {
            const std::int32_t result = event->result();
            // The result and buffer are taken before the event is finished, so what is recorded is
            // what the adapter left there.
            const CVXLByteBuffer buffer = ask_.buffer;
            finishEvent(event);
            phases.push_back(adapter->phase());
            answers.push_back(result);
            chunks.push_back(buffer.length());
            if (buffer.length())
                received.append(reinterpret_cast<const char*>(buffer.data()), buffer.length());
            // An ask answered after the upload was: nothing more to do.
            if (!upload)
                return;
            // stopAfter of 0 never matches, since answers has at least one entry here. For 130,000
            // bytes the asks return 51,200, 51,200, 27,600 and then 0 bytes, and that empty one
            // triggers the answer.
            if (buffer.length() == 0 || static_cast<int>(answers.size()) == stopAfter)
                return answer();
            ask();
            // The exchange fails while the next bytes are asked for.
            if (static_cast<int>(answers.size()) == failWhileAskingAfter)
                answer();
            return;
        }
        default:
            finishEvent(event);
        }
    }

    CVXLOnlineMediaSinkAdapterJob* adapter = nullptr;
    bool answerAtOnce = false;
    int stopAfter = 0;
    int failWhileAskingAfter = 0;
    std::int32_t finalResult = 0;
    std::int32_t finalStatus = 0;
    CVXLOnlineUploadRequest* upload = nullptr;
    std::vector<std::int32_t> sizes;
    std::vector<bool> repeatPermitted;
    std::vector<std::int32_t> phases;
    std::vector<std::int32_t> answers;
    std::vector<std::uint32_t> chunks;
    std::string received;

private:
    // Only one ask is ever outstanding: ask() runs only on the upload's arrival or after the
    // previous ask completed, so reusing ask_ is possible.
    void ask()
    {
        ask_.size = kAskSize;
        ask_.buffer = CVXLByteBuffer();
        post(adapter, &ask_);
    }
    void answer()
    {
        // upload is cleared first, so an ask completing after this returns early at the null
        // check.
        CVXLOnlineUploadRequest* request = upload;
        upload = nullptr;
        request->statusValue = finalStatus;
        request->setResult(finalResult, CVXLString("told"));
        finishEvent(request);
    }

    // Every ask uses this one event, built with the kAskDone code.
    CVXLUploadDataRequest ask_ {kAskDone};
};

class OutcomeLog : public CVXLUploadOutcomeRecorder {
public:
    void recordUploadOutcome(bool refused, std::int32_t lastStatus, bool repeat) override
    {
        outcomes.push_back({refused, lastStatus, repeat});
    }
    struct Outcome {
        bool refused;
        std::int32_t status;
        bool repeat;
        // Defaulted comparison, so a whole recorded outcome can be checked against a case's
        // expected triple.
        bool operator==(const Outcome&) const = default;
    };
    std::vector<Outcome> outcomes;
};

struct UploadFixture {
    JobTreeDriver driver;
    TraceJob owner {"owner"};
    CVXLByteBufferSource source;
    CVXLOnlineMediaSinkAdapterJob adapter;
    ScriptedProtocolJob protocol;
    OutcomeLog log;
    CVXLMediaItem item;
    CVXLEvent run {kEventXferRun, kEventXferRunDone};

    explicit UploadFixture(const std::string& bytes)
    {
        // All four jobs join the driver's tree before being wired to each other.
        for (CVXLEventHandler* job :
            {static_cast<CVXLEventHandler*>(&owner), static_cast<CVXLEventHandler*>(&source),
                static_cast<CVXLEventHandler*>(&adapter), static_cast<CVXLEventHandler*>(&protocol)})
            driver.attach(job);
        CVXLByteBuffer buffer;
        buffer.append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        source.setBuffer(buffer);
        source.setDestination(&adapter);
        adapter.setProtocolJob(&protocol);
        adapter.setRecorder(&log);
        // The item, share kind and parent "album-7" set here are read back from uploadRequest() in
        // the first test.
        adapter.setUpload(&item, CVXLOnlineUploadRequest::kKindShare, CVXLString("album-7"));
        protocol.adapter = &adapter;
    }

    std::int32_t runUpload()
    {
        owner.post(&source, &run);
        driver.runUntilIdle(100000);
        // -1 when the owner got no result at all from the run.
        return owner.results.empty() ? -1 : owner.results.back();
    }
};

// Byte i is (i × 31) >> 3 cut to a char; for example i = 1 gives 3 and i = 8 gives 31.
std::string sinkPattern(std::size_t n)
{
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i * 31) >> 3);
    return bytes;
}

} // namespace

TEST(VXLOnlineMediaSinkAdapterJob, AnUploadHandsOverExactlyTheSourceBytes)
{
    const std::string bytes = sinkPattern(130000);
    UploadFixture f(bytes);
    EXPECT_EQ(f.runUpload(), 0);
    EXPECT_TRUE(f.protocol.received == bytes);
    EXPECT_EQ(f.protocol.sizes, std::vector<std::int32_t> {130000});
    EXPECT_EQ(f.protocol.repeatPermitted, std::vector<bool> {false});
    // 130,000 = 51,200 + 51,200 + 27,600, and then one empty ask that ends the data.
    EXPECT_EQ(f.protocol.chunks, (std::vector<std::uint32_t> {51200, 51200, 27600, 0}));
    // The three asks with data end with 0; the empty ask ends with 3.
    EXPECT_EQ(f.protocol.answers, (std::vector<std::int32_t> {0, 0, 0, 3}));
    // Begun when the request arrives, data waiting after each chunk, ended
    // with the empty answer; idle once the upload is answered.
    EXPECT_EQ(f.protocol.phases, (std::vector<std::int32_t> {1, 2, 2, 2, 4}));
    EXPECT_EQ(f.adapter.phase(), CVXLOnlineMediaSinkAdapterJob::kIdle);
    EXPECT_EQ(f.adapter.uploadRequest().item, &f.item);
    EXPECT_EQ(f.adapter.uploadRequest().transferKind, CVXLOnlineUploadRequest::kKindShare);
    EXPECT_EQ(f.adapter.uploadRequest().parentId, "album-7");
    EXPECT_FALSE(f.adapter.completedWithoutData());
}

TEST(VXLOnlineMediaSinkAdapterJob, TheJobsAnswerEndsTheTransferAndIsRecorded)
{
    struct Case {
        const char* what;
        bool answerAtOnce;
        int stopAfter;
        std::int32_t result, status;
        std::int32_t transferResult;
        bool withoutData;
        OutcomeLog::Outcome outcome;
    };
    // In these rows the recorder sees a refusal only for result 52 with status 273; result 52 with
    // status 500 after one ask is none. Result 58 reports repeat as true. Answering before any ask
    // gives the run 1000 and marks the upload completed without data.
    const Case cases[] = {
        {"complete", false, 0, 0, 200, 0, false, {false, 200, false}},
        {"answered before any data: completed without data", true, 0, 0, 0, 1000, true, {false, 0, false}},
        {"refused by the service", true, 0, 52, 273, 52, false, {true, 273, false}},
        {"52 with another status is no refusal", false, 1, 52, 500, 52, false, {false, 500, false}},
        {"not repeated after a list choice", true, 0, 58, 0, 58, false, {false, 0, true}},
        {"failed after the data", false, 0, 1000, 0, 1000, false, {false, 0, false}},
    };
    for (const Case& c : cases) {
        UploadFixture f(sinkPattern(120000));
        f.protocol.answerAtOnce = c.answerAtOnce;
        f.protocol.stopAfter = c.stopAfter;
        f.protocol.finalResult = c.result;
        f.protocol.finalStatus = c.status;
        // The owner's result is the transfer's end, which need not equal the scripted result, as
        // the 1000 rows show.
        EXPECT_EQ(f.runUpload(), c.transferResult) << c.what;
        EXPECT_EQ(f.adapter.completedWithoutData(), c.withoutData) << c.what;
        ASSERT_EQ(f.log.outcomes.size(), 1u) << c.what;
        EXPECT_TRUE(f.log.outcomes[0] == c.outcome) << c.what;
        EXPECT_EQ(f.adapter.phase(), CVXLOnlineMediaSinkAdapterJob::kIdle) << c.what;
    }
}

TEST(VXLOnlineMediaSinkAdapterJob, AnAbortedSourceAnswersTheJobWith1000)
{
    UploadFixture f(sinkPattern(300000));
    // This result is not checked; the test looks only at how the last ask is answered.
    f.protocol.finalResult = 24;
    // The source is stopped after the first chunk went out.
    f.owner.post(&f.source, &f.run);
    // The driver is stepped one event at a time, at most 1000 steps, until the first chunk has
    // reached the protocol job.
    for (int i = 0; i < 1000 && f.protocol.received.empty(); ++i)
        f.driver.step();
    ASSERT_FALSE(f.protocol.received.empty());
    f.source.stop();
    f.driver.runUntilIdle(100000);
    ASSERT_FALSE(f.protocol.answers.empty());
    // The stopped source's last ask comes back with 1000 and an empty buffer.
    EXPECT_EQ(f.protocol.answers.back(), 1000);
    EXPECT_EQ(f.protocol.chunks.back(), 0u);
    EXPECT_EQ(f.adapter.phase(), CVXLOnlineMediaSinkAdapterJob::kIdle);
}

// The job answers the upload while its next ask waits for the source: the
// transfer ends with that answer, whether more bytes or the end come next.
TEST(VXLOnlineMediaSinkAdapterJob, AnAnswerWhileBytesAreAskedForEndsTheTransferWithIt)
{
    struct Case {
        const char* what;
        std::size_t size;
        std::int32_t result;
        std::int32_t transferResult;
    };
    const Case cases[] = {
        {"failed with the end to come", 51200, 56, 56},
        {"failed with more bytes to come", 120000, 56, kResultFailed},
        {"accepted with the end to come", 51200, 0, 0},
    };
    for (const Case& c : cases) {
        UploadFixture f(sinkPattern(c.size));
        // The upload is answered right after the second ask is posted, while the adapter still
        // holds that ask.
        f.protocol.failWhileAskingAfter = 1;
        f.protocol.finalResult = c.result;
        EXPECT_EQ(f.runUpload(), c.transferResult) << c.what;
        // The pending ask is answered with the scripted result, or kResultFailed when that result
        // is 0.
        EXPECT_EQ(f.protocol.answers.back(), c.result == 0 ? kResultFailed : c.result) << c.what;
        EXPECT_EQ(f.adapter.phase(), CVXLOnlineMediaSinkAdapterJob::kIdle) << c.what;
    }
}
