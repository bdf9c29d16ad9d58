/*
 * Tests that the transfer adapter reads a user-interface source into a byte-buffer sink and turns
 * the source's statuses into the run's result. StringSource plays the source, with counters and
 * switches for a refused open, a failed or lost read and an early end. TotalsSink records each
 * total the adapter announces at the start. Each case builds a fresh driver, owner, adapter and
 * sink, lets setup settle, posts one run event and drives the tree until idle. It then checks the
 * single result, the totals, the bytes received on success, one open and one close, and that the
 * adapter has dropped its source.
 */
#include "engine/transfer/VXLOemXferSourceAdapter.h"
#include "engine/transfer/VXLByteBufferSink.h"
#include "tests/support/JobTreeDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A user-interface source over a string: it reads at most `perRead` bytes
// at a time, reports the end with the last bytes, and can refuse to open,
// fail one read with a status of its own, or report the end at `endAt`
// while its size still counts every byte (a read error the platform reports
// as the end).
class StringSource : public CVXLOemXferSource {
public:
    void open(CVXLCallback* callback) override
    {
        ++opens;
        callback->call(static_cast<std::uint32_t>(openStatus));
    }
    void close() override { ++closes; }
    void read(CVXLOemXferReader* reader, std::int32_t size) override
    {
        ++reads;
        // reads is counted from 1, so a failRead or lostRead of 0 never matches.
        if (reads == failRead)
            return reader->status(failStatus);
        // Bytes the adapter cannot keep, as when its buffer cannot grow.
        if (reads == lostRead) {
            reader->data(nullptr, 10);
            return reader->status(kReadMore);
        }
        const std::size_t end = std::min(bytes.size(), endAt);
        // n is the smallest of the adapter's request, perRead and what is left; with perRead 60000
        // and endAt 100000, the reads give 60000 and then 40000 with the end.
        const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(size), perRead, end - offset});
        if (n)
            reader->data(
                reinterpret_cast<const std::uint8_t*>(bytes.data() + offset), static_cast<std::uint32_t>(n));
        offset += n;
        // The end comes with the last bytes; an empty source reports it on its first read, with no
        // data.
        reader->status(offset == end ? kReadEnd : kReadMore);
    }
    void rewind(CVXLCallback* callback) override { callback->call(0); }
    // A size of 0 makes the adapter announce a total of -1, as the unknown-size cases expect.
    std::int32_t getSize() override { return reportSize ? static_cast<std::int32_t>(bytes.size()) : 0; }
    const char16_t* getMimeType() override { return u"image/jpeg"; }

    std::string bytes;
    bool reportSize = true;
    std::int32_t openStatus = 0;
    std::size_t perRead = 1000000;
    int failRead = 0;
    std::int32_t failStatus = 0;
    int lostRead = 0;
    std::size_t endAt = std::string::npos;
    std::size_t offset = 0;
    int opens = 0, closes = 0, reads = 0;
};

class TotalsSink : public CVXLByteBufferSink {
public:
    void onBegin(std::int32_t total) override
    {
        // onBegin is not reached when the open is refused, so that case expects no totals.
        totals.push_back(total);
        CVXLByteBufferSink::onBegin(total);
    }
    std::vector<std::int32_t> totals;
};

// An empty buffer yields the empty string without touching its data.
std::string textOf(const CVXLByteBuffer& buffer)
{
    return buffer.length() ? std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length()) : "";
}

} // namespace

TEST(VXLOemXferSourceAdapter, ReadsTheSourceIntoTheSink)
{
    std::string big(150000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    struct Case {
        const char* what;
        std::string bytes;
        bool reportSize;
        std::int32_t openStatus;
        std::size_t perRead;
        int failRead;
        std::int32_t failStatus;
        std::int32_t result;
        std::vector<std::int32_t> totals;
        std::string received;
        int lostRead = 0;
        std::size_t endAt = std::string::npos;
    };
    const Case cases[] = {
        {"known size", big, true, 0, 1000000, 0, 0, 0, {150000}, big},
        {"known size, short reads", big, true, 0, 7000, 0, 0, 0, {150000}, big},
        {"size 0 is unknown: read to the end", big, false, 0, 30000, 0, 0, 0, {-1}, big},
        {"unknown size, empty source", "", false, 0, 1000, 0, 0, 0, {-1}, ""},
        {"open refused: its status", big, true, 4, 1000, 0, 0, 4, {}, ""},
        {"read reports out of memory: a failed read", big, true, 0, 60000, 2, 1, 1, {150000}, ""},
        {"read reports an unknown status: a failed read", big, true, 0, 60000, 1, 9, 1, {150000}, ""},
        {"read reports not open: closed under the transfer", big, false, 0, 60000, 1, 4, 24, {-1}, ""},
        {"bytes the adapter could not keep: a failed read", big, true, 0, 60000, 0, 0, 1, {150000}, "", 2},
        {"the end short of the known size: a failed read", big, true, 0, 60000, 0, 0, 1, {150000}, "", 0,
            100000},
        {"the end with the last bytes short of the known size", big, true, 0, 1000000, 0, 0, 1, {150000}, "",
            0, 149999},
        {"unknown size: the end is the end", big, false, 0, 60000, 0, 0, 0, {-1}, big.substr(0, 100000), 0,
            100000},
    };
    for (const Case& c : cases) {
        JobTreeDriver driver;
        TraceJob owner("owner");
        StringSource source;
        source.bytes = c.bytes;
        source.reportSize = c.reportSize;
        source.openStatus = c.openStatus;
        source.perRead = c.perRead;
        source.failRead = c.failRead;
        source.failStatus = c.failStatus;
        source.lostRead = c.lostRead;
        source.endAt = c.endAt;
        CVXLOemXferSourceAdapter adapter;
        TotalsSink sink;
        driver.attach(&owner);
        driver.attach(&adapter);
        driver.attach(&sink);
        adapter.setSource(&source);
        adapter.setDestination(&sink);
        // Setup events are run and their results cleared first, so the one result checked belongs
        // to the run.
        driver.runUntilIdle();
        owner.results.clear();
        CVXLEvent run(kEventXferRun, kEventXferRunDone);
        owner.post(&adapter, &run);
        driver.runUntilIdle(100000);
        ASSERT_EQ(owner.results.size(), 1u) << c.what;
        EXPECT_EQ(owner.results[0], c.result) << c.what;
        EXPECT_EQ(sink.totals, c.totals) << c.what;
        // Bytes are compared only for a zero result; the failing cases do not check what reached
        // the sink.
        if (c.result == 0) {
            EXPECT_TRUE(textOf(sink.data()) == c.received) << c.what;
        }
        // Every case, the refused open included, must open and close the source exactly once.
        EXPECT_EQ(source.opens, 1) << c.what;
        EXPECT_EQ(source.closes, 1) << c.what;
        EXPECT_EQ(adapter.source(), nullptr) << c.what;
    }
}
