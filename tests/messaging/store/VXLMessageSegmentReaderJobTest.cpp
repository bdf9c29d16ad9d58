/*
 * Checks the message segment reader job on a file store fixture. A tracing requester posts segment
 * read requests for the file "msg", records each segment event as its index and the hex of its
 * parts, and finishes it. Each read must end with the done event and no open stream. Segment files
 * are built as two big-endian 32-bit part lengths followed by the parts. A table test compares the
 * reader with lines the msgstore tool prints for many ranges and files, including every prefix of
 * a sample message. The other tests cover redirection, a missing file, refusal, withdrawal, a
 * destroyed requester and stops at each step.
 */
#include "engine/messaging/store/VXLMessageSegmentReaderJob.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/support/FileStoreFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Builds one stored segment: the byte length of each part as four big-endian bytes, first part
// then second, followed by both parts. For example segment("H2", "") gives 0 0 0 2, 0 0 0 0, then
// 'H' '2', ten bytes in all.
std::string segment(const std::string& first, const std::string& second)
{
    // Top byte first; the first shift needs no mask because a 32-bit value shifted right by 24 has
    // only 8 bits left.
    auto be = [](std::uint32_t n) {
        return std::string {char(n >> 24), char((n >> 16) & 0xFF), char((n >> 8) & 0xFF), char(n & 0xFF)};
    };
    return be(static_cast<std::uint32_t>(first.size())) + be(static_cast<std::uint32_t>(second.size()))
        + first + second;
}

// The largest 32-bit value, passed as the last segment to ask for every segment from the first one
// on.
constexpr std::uint32_t kAll = 0xFFFFFFFF;

// Wires one reader job and one tracing requester to the fixture's store and driver; read() runs
// one whole request and renders what came back, and nextIndex lets a test redirect it.
class SegmentReaderTest : public ::testing::Test, public FileStoreFixture {
protected:
    // Points the reader at the fixture's store and installs the requester's default handler before
    // attaching both jobs; running until idle lets both start before any test posts a request.
    void SetUp() override
    {
        job.setStore(&store);
        requester.handler = [this](TraceJob& self, CVXLEvent* event) {
            if (event->requestCode() == kEventSegment && event->isRequest()) {
                auto* s = static_cast<CVXLSegmentEvent*>(event);
                // delivered starts as "[" in read(), so a size above 1 means an entry is already
                // there and needs a separator: the first segment gives "[[0, ...]" and the next
                // appends ", [1, ...]".
                delivered += std::string(delivered.size() > 1 ? ", " : "") + "[" + std::to_string(s->index)
                    + ", \"" + testHex(stringOf(s->firstPart) + stringOf(s->secondPart)) + "\"]";
                // A test redirects the reader by mapping the delivered index to the one it wants
                // next, written into the event before it is finished.
                auto next = nextIndex.find(s->index);
                if (next != nextIndex.end())
                    s->nextIndex = next->second;
            }
            // Every event is finished, segment or not; a handler that holds one back keeps the
            // request in progress, as the destroyed-requester test checks.
            self.finishEvent(event);
        };
        driver.attach(&requester);
        driver.attach(&job);
        driver.runUntilIdle();
    }

    // What the reader handed over, then its result, as the peer prints it.
    std::string read(std::uint32_t first, std::uint32_t last, bool both)
    {
        delivered = "[";
        CVXLSegmentReadRequest request;
        request.fileName = "msg";
        request.firstSegment = first;
        request.lastSegment = last;
        request.bothParts = both ? 1 : 0;
        requester.post(&job, &request);
        driver.runUntilIdle(100000);
        // Whatever the file holds, the request must be answered by the done event, and the stream
        // must be closed on success and failure alike.
        EXPECT_EQ(requester.codes.back(), kEventSegmentReadDone);
        EXPECT_EQ(store.openStreams(), 0u);
        // Wraps the entries and the final result as a two-item list in the tool's line format:
        // with nothing delivered and result N it gives "[[], N]".
        return "[" + delivered + "], " + std::to_string(requester.results.back()) + "]";
    }

    TraceJob requester {"requester"};
    CVXLMessageSegmentReaderJob job;
    std::string delivered;
    // Delivered index to the index the reader is told to read next; an empty map leaves the reader
    // in its own order.
    std::map<std::uint32_t, std::uint32_t> nextIndex;
};

// One requested span: first and last segment index, and whether both parts of each segment are
// wanted rather than the first part only.
struct RangeCase {
    std::uint32_t first;
    std::uint32_t last;
    bool both;
};

// Five segments: both parts present, both empty, first only, second only, and both again, so
// ranges and prefixes meet each shape.
const std::string kMessage = segment("H0", "body 0") + segment("", "") + segment("H2", "") + segment("", "B3")
    + segment("H4", "body 4");

// For each range the tool runs once with all files and prints one expected line per file, in
// order; each file is then copied to "msg", read by the job, and its line must match exactly.
TEST_F(SegmentReaderTest, HandsOverTheWantedSegmentsAsPythonSlicingSays)
{
    const std::vector<RangeCase> ranges = {
        {0, kAll, false},
        {0, kAll, true},
        {1, 2, false},
        {1, 1, true},
        {2, 4, true},
        {3, 3, false},
        {3, 3, true},
        {4, 4, false},
        {4, 9, false},
        {0, 0, true},
        {6, 9, true},
    };
    // A file's bytes with a phrase naming what makes it special, printed when its line differs.
    struct FileCase {
        const char* fact;
        std::string bytes;
    };
    // Besides the sample message: an empty file, and two whose headers give a part length running
    // past the end of the file.
    std::vector<FileCase> files = {
        {"the message", kMessage},
        {"an empty file", ""},
        {"a first part longer than the file", "\xFF\xFF\xFF\xFF\0\0\0\0H0"s},
        {"a second part longer than the file", segment("H0", "B0") + "\0\0\0\x01\xFF\xFF\xFF\xFFH"s},
    };
    // Every proper prefix, from 1 byte to one short of the whole, so headers and parts are cut at
    // every position; the empty and full files are listed above.
    for (std::size_t n = 1; n < kMessage.size(); ++n)
        files.push_back({"a prefix", kMessage.substr(0, n)});

    for (const RangeCase& r : ranges) {
        std::vector<std::string> args
            = {"segments-each", std::to_string(r.first), std::to_string(r.last), r.both ? "1" : "0"};
        for (std::size_t i = 0; i < files.size(); ++i) {
            writeHostFile("f" + std::to_string(i), files[i].bytes);
            args.push_back(hostFile("f" + std::to_string(i)));
        }
        std::istringstream expected(msgstore(args));
        for (const FileCase& f : files) {
            std::string want;
            // A short tool output stops the test here rather than comparing against a missing
            // line.
            ASSERT_TRUE(std::getline(expected, want));
            writeHostFile("msg", f.bytes);
            EXPECT_EQ(read(r.first, r.last, r.both), want)
                << f.fact << " (" << f.bytes.size() << " bytes), segments " << r.first << ".." << r.last
                << (r.both ? " both" : "");
        }
    }
    // The log is flushed so its file holds what the reads wrote; some read in the table must have
    // logged "past the end".
    CVXLLog::flush();
    EXPECT_NE(root.readFile("log/engine.log").find("past the end"), std::string::npos);
}

// With 0 mapped to 4, the first-part read delivers segments 0 and 4 only; the map is then
// replaced, dropping that entry, so 0 jumps to 3 and 4 follows in order. Both reads end with the
// same result.
TEST_F(SegmentReaderTest, TheRequesterChoosesTheNextSegment)
{
    writeHostFile("msg", kMessage);
    nextIndex[0] = 4;
    EXPECT_EQ(read(0, kAll, false), R"([[[0, "4830"], [4, "4834"]], 3])");
    nextIndex = {{0, 3}};
    EXPECT_EQ(read(0, kAll, true), R"([[[0, "4830626f64792030"], [3, "4233"], [4, "4834626f64792034"]], 3])");
}

// No file is written, so "msg" is missing: nothing is delivered and the done event carries the
// missing file's status.
TEST_F(SegmentReaderTest, AMissingFileIsAnsweredWithItsStatus)
{
    EXPECT_EQ(read(0, kAll, false), "[[], 4]");
}

// Setting a result on the first segment event stops the read; nothing appears as an entry because
// this handler records nothing, and exactly three events reach the requester.
TEST_F(SegmentReaderTest, ARequesterRefusingASegmentEndsTheRequest)
{
    writeHostFile("msg", kMessage);
    requester.handler = [](TraceJob& self, CVXLEvent* event) {
        if (event->requestCode() == kEventSegment && event->isRequest())
            event->setResult(kResultCancelled);
        self.finishEvent(event);
    };
    EXPECT_EQ(read(0, kAll, false), "[[], 24]");
    EXPECT_EQ(requester.codes.size(), 3u) << "start, one segment, the answer";
}

// The requester keeps the first segment request unfinished, then withdraws its events from the
// reader; once the held event is finished, the request must still be answered by the done event
// with the cancelled result and the stream closed.
TEST_F(SegmentReaderTest, ARequesterThatWithdrawsGetsCancelled)
{
    writeHostFile("msg", kMessage);
    CVXLEvent* held = nullptr;
    requester.handler = [&held](TraceJob& self, CVXLEvent* event) {
        // !held keeps only the first segment request; every later event, the done event included,
        // is finished.
        if (event->requestCode() == kEventSegment && event->isRequest() && !held)
            held = event;
        else
            self.finishEvent(event);
    };
    CVXLSegmentReadRequest request;
    request.fileName = "msg";
    request.lastSegment = kAll;
    requester.post(&job, &request);
    driver.runUntilIdle(1000);
    ASSERT_NE(held, nullptr);
    // At least one event between the requester and the reader must have been withdrawn.
    EXPECT_GT(requester.cancelEventsWith(&job), 0);
    driver.runUntilIdle(1000);
    requester.finishEvent(held);
    driver.runUntilIdle(1000);
    EXPECT_EQ(requester.codes.back(), kEventSegmentReadDone);
    EXPECT_EQ(requester.results.back(), kResultCancelled);
    EXPECT_EQ(store.openStreams(), 0u);
}

// A requester that dies with its request, as a job that goes away without
// cancelling does.
class SegmentRequesterWithRequest : public TraceJob {
public:
    // The handler finishes every event except segment requests, which it keeps; the request is a
    // member, so destroying the object takes the posted request with it.
    SegmentRequesterWithRequest()
        : TraceJob("gone")
    {
        handler = [](TraceJob& self, CVXLEvent* event) {
            if (event->requestCode() != kEventSegment || !event->isRequest())
                self.finishEvent(event);
        };
        request.fileName = "msg";
        request.lastSegment = kAll;
    }
    CVXLSegmentReadRequest request;
};

// Three stop points, set by how far the driver runs: 1 step before the file opens, 2 steps while
// the first header is read, and up to 1000 steps with the first segment held. Each time the
// requester is destroyed mid-request; the reader must close the file and serve a fresh full read
// identically.
TEST_F(SegmentReaderTest, ARequesterDestroyedMidRequestLeavesTheFileClosedAndTheReaderFree)
{
    struct Case {
        const char* fact;
        bool holdsSegment;
        int steps;
    };
    const Case cases[] = {
        {"holding its first segment", true, 1000},
        {"before the file is open", false, 1},
        {"while the first header is read", false, 2},
    };
    writeHostFile("msg", kMessage);
    // Reference output of a full read, compared with a read after each destruction.
    const std::string whole = read(0, kAll, false);
    for (const Case& c : cases) {
        auto gone = std::make_unique<SegmentRequesterWithRequest>();
        // For the two early stops the handler finishes everything, so the step count alone decides
        // where the request stands.
        if (!c.holdsSegment)
            gone->handler = [](TraceJob& self, CVXLEvent* event) { self.finishEvent(event); };
        driver.attach(gone.get());
        driver.runUntilIdle();
        gone->post(&job, &gone->request);
        driver.runUntilIdle(c.steps);
        ASSERT_TRUE(job.isInProgress(&gone->request)) << c.fact;
        // One event, the start, before any segment; two when the requester holds its first
        // segment.
        EXPECT_EQ(gone->codes.size(), c.holdsSegment ? 2u : 1u) << c.fact << ": start, then segments";
        // Destroys the requester and its request while the reader still has the request in
        // progress.
        gone.reset();
        driver.runUntilIdle(1000);
        EXPECT_EQ(store.openStreams(), 0u) << c.fact;
        EXPECT_EQ(read(0, kAll, false), whole) << c.fact;
    }
}

} // namespace

namespace {

// The reader stopped (at shut-down) at any step of a read: the request is
// answered once, with 24 or the whole read's result, and the file is closed.
TEST_F(SegmentReaderTest, AStopAtAnyStepAnswersTheRequestOnceAndClosesTheFile)
{
    writeHostFile("msg", kMessage);
    // A full read with both parts gives the result a late stop may still report.
    read(0, kAll, true);
    const std::int32_t whole = requester.results.back();
    // Each pass lets the read run one step further before stopping, until a pass in which the read
    // finishes first.
    for (int steps = 0;; ++steps) {
        SCOPED_TRACE(steps);
        CVXLMessageSegmentReaderJob stopped;
        stopped.setStore(&store);
        driver.attach(&stopped);
        driver.runUntilIdle();
        const std::size_t before = requester.codes.size();
        CVXLSegmentReadRequest request;
        request.fileName = "msg";
        request.lastSegment = kAll;
        request.bothParts = 1;
        requester.post(&stopped, &request);
        // Steps at most `steps` times, ending early once the request is answered.
        for (int i = 0; i < steps && request.isBusy(); ++i)
            driver.step();
        // The read completed before the stop: its result must match the full read, and it must
        // have needed more than three steps, so stops at each earlier step were tried.
        if (!request.isBusy()) {
            EXPECT_EQ(requester.results.back(), whole);
            EXPECT_GT(steps, 3);
            break;
        }
        // Stopping mid-read must finish the reader, release the request and send exactly one done
        // event.
        stopped.stop();
        driver.runUntilIdle(1000);
        EXPECT_EQ(stopped.runState(), kHandlerFinished);
        EXPECT_FALSE(request.isBusy());
        std::vector<std::int32_t> answers;
        // Collects the results of the done events this pass produced, skipping those from earlier
        // passes.
        for (std::size_t i = before; i < requester.codes.size(); ++i) {
            if (requester.codes[i] == kEventSegmentReadDone)
                answers.push_back(requester.results[i]);
        }
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0] == kResultCancelled || answers[0] == whole) << answers[0];
        EXPECT_EQ(store.openStreams(), 0u);
    }
}

} // namespace
