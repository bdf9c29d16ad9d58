/*
 * Drives uploads through VraxJobRig against a scripted server. UploadSource posts the upload and,
 * as its requester, also answers each data request the job sends back with bytes. The server log
 * then shows the request kind, the attachment size and the attachment's sha256. The tests cover
 * read sizes capped at CVRAXJob::kUploadReadMax, size limits by media type, a lookup before
 * uploading an item that has an online id, a failing or miscounting source, and the path through a
 * proxy.
 */
#include "engine/media/VXLMediaItem.h"
#include "engine/transfer/VXLOnlineUploadRequest.h"
#include "tests/service/VraxJobRig.h"
#include "tests/support/SquidProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

bool uploadLineHas(const std::string& line, const std::string& part)
{
    return line.find(part) != std::string::npos;
}

// The upload's requester, which is also the source of its bytes: each read
// is answered with the next bytes, at most `give` of them when set, and with
// 3 once `endAt` bytes were given.
struct UploadSource {
    explicit UploadSource(VraxJobRig& rig)
        : rig(rig)
    {
        // Other events are simply finished. The upload itself coming back records the job's
        // answer. Each data request records the size asked for and starts from an empty buffer.
        job.handler = [this](TraceJob& self, CVXLEvent* event) {
            if (event == &upload)
                answer = event->result();
            if (event->effectiveCode() != kEventOnlineUploadData)
                return self.finishEvent(event);
            auto* ask = static_cast<CVXLUploadDataRequest*>(event);
            asks.push_back(ask->size);
            ask->buffer.clear();
            if (failWith != 0) {
                ask->setResult(failWith);
                return self.finishEvent(ask);
            }
            // Gives the asked size plus `extra`, but never past endAt, so `given` cannot pass
            // endAt and the subtraction cannot wrap. For example, with endAt 120000 and each ask
            // for 51200, the reads give 51200, 51200 and 17600, and then 0.
            std::size_t n = std::min<std::size_t>(ask->size + extra, endAt - given);
            if (give != 0)
                n = std::min<std::size_t>(n, give);
            ask->buffer.append(data.data() + given, n);
            given += n;
            // A read that gives nothing tells the job the data is complete.
            ask->setResult(n == 0 ? kResultDataComplete : kResultSucceeded);
            self.finishEvent(ask);
        };
        // The job is attached and run to idle here, so it is ready before run posts the upload.
        rig.driver.attach(&job);
        rig.driver.runUntilIdle();
    }

    // The upload's result; with `clockHeld` the job's clock stands still,
    // so an answer that waits for a time-out never comes (kNoAnswer).
    std::int32_t run(CVXLMediaItem& item, std::int32_t size, bool clockHeld = false)
    {
        upload.item = &item;
        upload.size = size;
        upload.transferKind = CVXLOnlineUploadRequest::kKindUpload;
        // Reset so that pumping waits for this upload's answer, not a previous one.
        answer = VraxJobRig::kNoAnswer;
        job.post(&rig.job, &upload);
        const auto answered = [&] { return answer != VraxJobRig::kNoAnswer; };
        if (clockHeld)
            rig.pumpClockHeld(answered);
        else
            rig.pump(answered);
        return answer;
    }

    std::string sha256() const { return rig.sha256(data); }

    VraxJobRig& rig;
    TraceJob job {"upload source"};
    CVXLOnlineUploadRequest upload {43};
    std::string data;
    std::size_t endAt = 0;
    std::size_t given = 0;
    // Zero means no cap; `extra` is the count of bytes given beyond each ask.
    std::size_t give = 0;
    std::size_t extra = 0;
    // When non-zero, every data request is failed with this code and no bytes are given.
    std::int32_t failWith = 0;
    std::int32_t answer = VraxJobRig::kNoAnswer;
    std::vector<std::int32_t> asks;
};

TEST(VRAXUpload, TheItemsBytesAreTheSecondPartPulledInReadsOfAtMost51200)
{
    struct Case {
        const char* name;
        const char* mimeType;
        const char* limitKey;
        const char* limit;
        std::size_t size;
        std::size_t give;
    } cases[] = {
        {"image in three reads", "image/jpeg", "vrax.max_image_upload_size", "200000", 120000, 0},
        {"video at its limit", "video/3gpp", "vrax.max_video_upload_size", "51201", 51201, 0},
        {"audio from a source giving little pieces", "audio/amr", "vrax.max_audio_upload_size", "9000", 9000,
            1000},
        {"one byte", "image/png", "vrax.max_image_upload_size", "1", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VraxJobRig rig;
        rig.registered();
        ASSERT_TRUE(rig.serve("upload-ack"));
        rig.environment.store.set(c.limitKey, c.limit);
        UploadSource source(rig);
        source.data = VraxJobRig::uploadBytes(c.size);
        source.endAt = c.size;
        source.give = c.give;
        CVXLMediaItem item;
        rig.environment.mimeTypes[&item] = c.mimeType;
        EXPECT_EQ(kResultSucceeded, source.run(item, static_cast<std::int32_t>(c.size)));
        // The scripted acknowledgement names "U77" as the online id, and the job stores it on the
        // item.
        EXPECT_STREQ("U77", item.uid().c_str());
        EXPECT_EQ(c.size, source.given);
        for (std::int32_t ask : source.asks)
            EXPECT_LE(ask, static_cast<std::int32_t>(CVRAXJob::kUploadReadMax));
        const auto lines = rig.log();
        // The whole upload is one exchange, and its attachment matches the source's bytes in both
        // length and digest.
        ASSERT_EQ(1u, lines.size());
        EXPECT_TRUE(uploadLineHas(lines[0], "request=media-xfer")) << lines[0];
        EXPECT_TRUE(
            uploadLineHas(lines[0], " attachment=" + std::to_string(c.size) + " sha256=" + source.sha256()))
            << lines[0];
    }
}

TEST(VRAXUpload, SizeLimitsByMediaTypeRefuseBeforeAnyConnection)
{
    struct Case {
        const char* mimeType;
        const char* limit;
        std::int32_t size;
        std::int32_t result;
    } cases[] = {
        {"image/jpeg", "1000", 1001, kResultUploadTooLarge},
        {"image/jpeg", nullptr, 1, kResultUploadTooLarge},
        {"text/plain", "5000", 1, kResultUploadTooLarge},
        {"imagex", "5000", 10, kResultSucceeded},
        {"text/plain", nullptr, 0, kResultSucceeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mimeType) + " " + std::to_string(c.size));
        VraxJobRig rig;
        rig.registered();
        ASSERT_TRUE(rig.serve("upload-ack"));
        if (c.limit)
            rig.environment.store.set("vrax.max_image_upload_size", c.limit);
        UploadSource source(rig);
        source.data = VraxJobRig::uploadBytes(static_cast<std::size_t>(c.size));
        source.endAt = source.data.size();
        CVXLMediaItem item;
        rig.environment.mimeTypes[&item] = c.mimeType;
        EXPECT_EQ(c.result, source.run(item, c.size));
        const auto lines = rig.log();
        if (c.result == kResultUploadTooLarge) {
            // A refusal comes before any connection: the server logs nothing and the source is
            // never read.
            EXPECT_TRUE(lines.empty());
            EXPECT_TRUE(source.asks.empty());
            continue;
        }
        ASSERT_EQ(1u, lines.size());
        EXPECT_TRUE(uploadLineHas(lines[0], " attachment=" + std::to_string(c.size) + " ")) << lines[0];
        if (c.size == 0) {
            // A zero-byte upload is sent without asking the source for any bytes.
            EXPECT_TRUE(source.asks.empty());
        }
    }
}

TEST(VRAXUpload, AnItemWithAnOnlineIdIsLookedUpFirstAndAnUnknownOneSendsNoBytes)
{
    struct Case {
        const char* script;
        std::size_t sent;
    } cases[] = {
        {"lookup-found,upload-ack", 7000},
        {"lookup-none,upload-ack", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        VraxJobRig rig;
        rig.registered();
        ASSERT_TRUE(rig.serve(c.script));
        rig.environment.store.set("vrax.max_image_upload_size", "10000");
        UploadSource source(rig);
        source.data = VraxJobRig::uploadBytes(7000);
        source.endAt = 7000;
        CVXLMediaItem item;
        item.setUid("U1");
        rig.environment.mimeTypes[&item] = "image/jpeg";
        EXPECT_EQ(kResultSucceeded, source.run(item, 7000));
        EXPECT_EQ(c.sent, source.given);
        EXPECT_EQ(c.sent, static_cast<std::size_t>(source.upload.size));
        const auto lines = rig.log();
        // The item's uid causes a media-list lookup exchange before the media-xfer exchange.
        ASSERT_EQ(2u, lines.size());
        EXPECT_TRUE(uploadLineHas(lines[0], "request=media-list")) << lines[0];
        EXPECT_TRUE(uploadLineHas(lines[1], "request=media-xfer")) << lines[1];
        EXPECT_TRUE(uploadLineHas(lines[1], " attachment=" + std::to_string(c.sent) + " ")) << lines[1];
    }
}

// A reply that names no online id for the item is no answer to the upload.
TEST(VRAXUpload, AReplyWithoutTheItemsIdFailsTheUpload)
{
    VraxJobRig rig;
    rig.registered();
    ASSERT_TRUE(rig.serve("done"));
    rig.environment.store.set("vrax.max_image_upload_size", "10000");
    UploadSource source(rig);
    source.data = VraxJobRig::uploadBytes(500);
    source.endAt = 500;
    CVXLMediaItem item;
    rig.environment.mimeTypes[&item] = "image/jpeg";
    // All 500 bytes were given, yet the missing id yields kResultVraxNoResult, leaves the uid
    // empty, and lets the job return to Idle.
    EXPECT_EQ(kResultVraxNoResult, source.run(item, 500));
    EXPECT_STREQ("", item.uid().c_str());
    EXPECT_EQ(500u, source.given);
    EXPECT_TRUE(rig.pump([&] { return rig.job.isIn(&CVRAXJob::Idle); }));
}

// A source that ends early, fails or gives more than it was asked for fails
// the upload, and the connection is closed rather than left owing bytes.
TEST(VRAXUpload, ASourceThatBreaksItsCountFailsTheUploadAndClosesTheExchange)
{
    struct Case {
        const char* name;
        std::size_t endAt;
        std::size_t extra;
        std::int32_t failWith;
        std::int32_t result;
    } cases[] = {
        {"ends early", 60000, 0, 0, kResultFailed},
        {"aborted", 120000, 0, kResultFailed, kResultFailed},
        {"gives too much", 120001, 1, 0, kResultFailed},
        {"fails with its own code", 120000, 0, kResultCancelled, kResultCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VraxJobRig rig;
        rig.registered();
        ASSERT_TRUE(rig.serve("upload-ack"));
        rig.environment.store.set("vrax.max_image_upload_size", "200000");
        UploadSource source(rig);
        source.data = VraxJobRig::uploadBytes(120001);
        source.endAt = c.endAt;
        source.extra = c.extra;
        source.failWith = c.failWith;
        CVXLMediaItem item;
        rig.environment.mimeTypes[&item] = "image/jpeg";
        // Answered with the clock held: closed at once, no time-out waited out.
        EXPECT_EQ(c.result, source.run(item, 120000, true));
        // The job is already idle when the answer arrives, so a failed upload leaves no exchange
        // pending.
        EXPECT_TRUE(rig.job.isIn(&CVRAXJob::Idle));
        // The server read a body cut short by the closed connection.
        ASSERT_TRUE(rig.pump([&] { return !rig.log().empty(); }, 5000));
        EXPECT_TRUE(uploadLineHas(rig.log()[0], "bad body")) << rig.log()[0];
    }
}

TEST(VRAXUpload, ThroughTheProxyTheServerGetsTheSourcesBytes)
{
    // Requires the squid tool before the proxy can be started.
    TESSEL_REQUIRE_TOOL(testToolSquid());
    SquidProxy squid;
    ASSERT_TRUE(squid.start()) << squid.error();
    VraxJobRig rig;
    rig.registered();
    ASSERT_TRUE(rig.serve("upload-ack"));
    rig.environment.items[kCfgProxyUri] = squid.proxyUri();
    rig.environment.store.set("vrax.max_video_upload_size", "300000");
    UploadSource source(rig);
    source.data = VraxJobRig::uploadBytes(250000);
    source.endAt = source.data.size();
    CVXLMediaItem item;
    rig.environment.mimeTypes[&item] = "video/mp4";
    EXPECT_EQ(kResultSucceeded, source.run(item, 250000));
    // At least one read through the proxy asks for the full kUploadReadMax, so the 250000 bytes
    // are pulled in full-size reads rather than small pieces.
    EXPECT_EQ(*std::max_element(source.asks.begin(), source.asks.end()),
        static_cast<std::int32_t>(CVRAXJob::kUploadReadMax));
    const auto lines = rig.log();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(uploadLineHas(lines[0], " attachment=250000 sha256=" + source.sha256())) << lines[0];
}

} // namespace
