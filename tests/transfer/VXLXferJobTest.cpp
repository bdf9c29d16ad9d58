/*
 * Tests the transfer protocol between a source job and a sink job. Byte-buffer and file-stream
 * sources feed recording, counting and file sinks, all attached to one driver and stepped until
 * idle. XferFixture supplies the owner job and its run event, so each case connects a pair, posts
 * the run and reads the owner's result. The cases check chunk sizes, announced totals, read
 * windows, the unknown-size limit, byte-exact copies, append, replace against scratch writes,
 * stops and refusals, and that both jobs run again afterwards. Every stream taken from
 * store.openStream is handed back through closeStream on the job's fileStore() at the end of its
 * case.
 */
#include "engine/transfer/VXLByteBufferSink.h"
#include "engine/transfer/VXLByteBufferSource.h"
#include "engine/transfer/VXLFileStreamSinkJob.h"
#include "engine/transfer/VXLFileStreamSourceJob.h"
#include "tests/support/FileStoreFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A zero-length buffer gives an empty string without reading data(), so an empty sink compares
// equal to an empty expected text.
std::string xferTextOf(const CVXLByteBuffer& buffer)
{
    return buffer.length() ? std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length()) : "";
}

// A byte-buffer sink that records what the protocol hands it and can refuse
// one chunk with a result of its own.
class RecordingSink : public CVXLByteBufferSink {
public:
    // Keeps every total the begin announced before the base handles it; a case expects exactly one
    // entry, and -1 when the source announced no size.
    void onBegin(std::int32_t total) override
    {
        totals.push_back(total);
        CVXLByteBufferSink::onBegin(total);
    }
    // The chunk is counted before the check, so numbering starts at 1: with refuseChunk 3, the
    // third chunk is answered as a failure with refuseWith and never reaches the base, so the data
    // holds only the first two.
    void onData(const CVXLByteBuffer& buffer) override
    {
        chunks.push_back(buffer.length());
        if (static_cast<int>(chunks.size()) == refuseChunk)
            return completeData(false, refuseWith);
        CVXLByteBufferSink::onData(buffer);
    }
    // Records whether the transfer ended complete; a refused chunk or a stop shows up here as
    // false.
    void onEnd(bool complete) override
    {
        ends.push_back(complete);
        CVXLByteBufferSink::onEnd(complete);
    }

    std::vector<std::int32_t> totals;
    std::vector<std::uint32_t> chunks;
    std::vector<bool> ends;
    // 0 never matches, because chunks holds at least one entry when it is compared, so refusal is
    // off by default.
    int refuseChunk = 0;
    std::int32_t refuseWith = 0;
};

// A sink that only counts the bytes it takes.
class CountingXferSink : public CVXLXferJobBase {
public:
    // Asks for the standard sink chunk size and keeps nothing but the count; taken is 64-bit, so
    // it can be compared directly with the cases' 64-bit file sizes.
    void onBegin(std::int32_t) override { completeBegin(true, kXferSinkChunkSize); }
    void onData(const CVXLByteBuffer& buffer) override
    {
        taken += buffer.length();
        completeData(true);
    }
    std::int64_t taken = 0;
};

struct XferFixture : FileStoreFixture {
    TraceJob owner {"owner"};
    CVXLEvent run {kEventXferRun, kEventXferRunDone};

    // The owner is attached first, so it is ready before any source or sink that a test attaches
    // later.
    XferFixture() { driver.attach(&owner); }

    // Posts the run request and steps until the tree is idle; the result the
    // owner got, or -1 when no answer came.
    std::int32_t runTransfer(CVXLXferJobBase& source)
    {
        const std::size_t before = owner.results.size();
        owner.post(&source, &run);
        driver.runUntilIdle(100000);
        return owner.results.size() > before ? owner.results.back() : -1;
    }

    // Attaches both jobs and has the source hand `bytes` to the sink; the
    // buffer the source was given.
    CVXLByteBuffer connect(CVXLByteBufferSource& source, CVXLEventHandler& sink, const std::string& bytes)
    {
        driver.attach(&source);
        driver.attach(&sink);
        CVXLByteBuffer buffer;
        buffer.append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        source.setBuffer(buffer);
        source.setDestination(&sink);
        // The returned buffer lets a case give the source the same bytes again for a second run,
        // as SinkThatStopsEarlyEndsTheTransferWithItsResult does.
        return buffer;
    }

    // Attaches both jobs and has the source read `path` of the store into
    // the sink, announcing `total` (-1: unknown).
    void connectFile(
        CVXLFileStreamSourceJob& source, CVXLEventHandler& sink, const char* path, std::int32_t total)
    {
        driver.attach(&source);
        driver.attach(&sink);
        // This stream must be returned with closeStream on source.fileStore() when the case ends.
        source.setFileStore(store.openStream());
        source.setPath(path);
        source.setAnnouncedTotal(total);
        source.setDestination(&sink);
    }

    void openFileSink(CVXLFileStreamSinkJob& sink, const char* path)
    {
        sink.setFileStore(store.openStream());
        sink.setPath(path);
    }
};

TEST(VXLXferJob, FileSourceIntoByteBufferSink)
{
    // 5 * 1024 * 1024 + 123 is 5243003 bytes, which is 102 full chunks of 51200 and a last chunk
    // of 20603, so the final short chunk is exercised.
    const std::string big = FileStoreFixture::randomBytes(5 * 1024 * 1024 + 123, 7);
    struct Case {
        const char* what;
        const char* file;
        std::string contents;
        bool create;
        bool announceSize;
        std::int32_t windowStart, windowLength;
        std::int32_t result;
        std::string expected;
        std::int32_t beganWith;
    };
    // beganWith -2 marks the case where the sink must never see a begin. The window cases announce
    // the file's 1000 bytes but deliver only the window: offset 100 with length 10 gives bytes 100
    // to 109, and a length of 60000 past the end gives the whole file.
    const Case cases[] = {
        {"5 MB, size known", "big.bin", big, true, true, 0, 0, 0, big, static_cast<std::int32_t>(big.size())},
        {"5 MB, size unknown", "big.bin", big, true, false, 0, 0, 0, big, -1},
        {"empty file", "empty.bin", "", true, true, 0, 0, 0, "", 0},
        {"window inside", "w.bin", big.substr(0, 1000), true, true, 100, 10, 0, big.substr(100, 10), 1000},
        {"window from 0", "w.bin", big.substr(0, 1000), true, true, 0, 60000, 0, big.substr(0, 1000), 1000},
        {"missing file", "missing.bin", "", false, false, 0, 0, 4, "", -2},
    };
    for (const Case& c : cases) {
        XferFixture f;
        if (c.create)
            f.writeHostFile(c.file, c.contents);
        CVXLFileStreamSourceJob source;
        RecordingSink sink;
        f.driver.attach(&source);
        f.driver.attach(&sink);
        source.setFileStore(f.store.openStream());
        source.setPath(c.file);
        source.setAnnouncedTotal(c.announceSize ? static_cast<std::int32_t>(c.contents.size()) : -1);
        // A window of 0 and 0 is left unset, so the source reads the whole file.
        if (c.windowStart || c.windowLength)
            source.setReadWindow(c.windowStart, c.windowLength);
        source.setDestination(&sink);
        EXPECT_EQ(f.runTransfer(source), c.result) << c.what;
        EXPECT_TRUE(xferTextOf(sink.data()) == c.expected) << c.what;
        // A missing file never reaches the sink, so it records neither a total nor an end.
        if (c.beganWith == -2) {
            EXPECT_TRUE(sink.totals.empty()) << c.what;
        } else {
            EXPECT_EQ(sink.totals, std::vector<std::int32_t> {c.beganWith}) << c.what;
            EXPECT_EQ(sink.ends, std::vector<bool> {true}) << c.what;
        }
        // Flow control: nothing larger than the sink asked for, full chunks
        // until the last.
        for (std::size_t i = 0; i < sink.chunks.size(); ++i) {
            // 51200 is the chunk the byte-buffer sink asks for; only the last chunk may be
            // shorter.
            EXPECT_LE(sink.chunks[i], 51200u) << c.what;
            if (i + 1 < sink.chunks.size()) {
                EXPECT_EQ(sink.chunks[i], 51200u) << c.what << " chunk " << i;
            }
        }
        EXPECT_FALSE(source.isOpened());
        f.store.closeStream(source.fileStore());
    }
}

// A source that knows no size reads to the file's end, up to what a transfer
// count carries: a longer file fails rather than passing for its first
// bytes. The files are sparse.
TEST(VXLXferJob, FileSourceOfUnknownSizeFailsAFileLongerThanItCanCarry)
{
    const struct {
        const char* what;
        std::int64_t size;
        std::int32_t result;
    } cases[] = {
        {"as long as the limit", kXferUnknownSizeLimit, kResultSucceeded},
        {"one byte longer", kXferUnknownSizeLimit + std::int64_t {1}, kResultStorageFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XferFixture f;
        f.writeHostFile("sparse.bin", "");
        // resize_file grows the empty file to the exact size without writing data, so the case at
        // the limit plus one byte costs no real disk space.
        std::filesystem::resize_file(f.hostFile("sparse.bin"), static_cast<std::uintmax_t>(c.size));
        CVXLFileStreamSourceJob source;
        CountingXferSink sink;
        f.connectFile(source, sink, "sparse.bin", -1);
        EXPECT_EQ(f.runTransfer(source), c.result);
        // The byte count is checked only on success, since a run that fails at the limit says
        // nothing about how much had already arrived.
        if (c.result == kResultSucceeded) {
            EXPECT_EQ(sink.taken, c.size);
        }
        EXPECT_FALSE(source.isOpened());
        f.store.closeStream(source.fileStore());
    }
}

TEST(VXLXferJob, ByteBufferSourceIntoFileSinkMatchesByHash)
{
    XferFixture f;
    const std::string bytes = FileStoreFixture::randomBytes(5 * 1024 * 1024 + 77, 11);
    f.writeHostFile("original.bin", bytes);
    CVXLByteBufferSource source;
    CVXLFileStreamSinkJob sink;
    f.connect(source, sink, bytes);
    f.openFileSink(sink, "copy\\out.bin");
    EXPECT_EQ(f.runTransfer(source), 0);
    // Each SHA-256 line is 64 hex digits and a newline, so two lines make 130 characters, and
    // comparing the two 65-character halves compares the files.
    const std::string hashes = FileStoreFixture::runPython(
        "-c \"import hashlib,sys; [print(hashlib.sha256(open(p,'rb').read()).hexdigest()) for p in "
        "sys.argv[1:]]\" '"
        + f.hostFile("original.bin") + "' '" + f.hostFile("copy/out.bin") + "'");
    ASSERT_EQ(hashes.size(), 2u * 65u) << hashes;
    EXPECT_EQ(hashes.substr(0, 65), hashes.substr(65));

    // Appending adds to what is there.
    CVXLByteBuffer tail;
    tail.append("tail", 4);
    source.setBuffer(tail);
    source.setDestination(&sink);
    // The second run goes to the same sink, which still refers to "copy\\out.bin"; append mode
    // adds the four bytes after the 5 MB already written.
    sink.setOpenMode(CVXLFileStreamSinkJob::kOpenAppend);
    EXPECT_EQ(f.runTransfer(source), 0);
    EXPECT_TRUE(f.readHostFile("copy/out.bin") == bytes + "tail");
    f.store.closeStream(sink.fileStore());
}

TEST(VXLXferJob, StopInTheMiddleCancelsAndKeepsTheOldFile)
{
    XferFixture f;
    f.writeHostFile("state.bin", "old contents");
    CVXLByteBufferSource source;
    CVXLFileStreamSinkJob sink;
    const std::string bytes = FileStoreFixture::randomBytes(20 * 51200, 3);
    f.connect(source, sink, bytes);
    f.openFileSink(sink, "state.bin");
    f.owner.post(&source, &f.run);
    // Twelve steps leave the transfer part way through, which the two asserts below confirm before
    // the stop.
    for (int i = 0; i < 12; ++i)
        f.driver.step();
    ASSERT_GT(source.count(), 0);
    ASSERT_LT(source.count(), static_cast<std::int32_t>(bytes.size()));
    source.stop();
    f.driver.runUntilIdle();
    ASSERT_FALSE(f.owner.results.empty());
    EXPECT_EQ(f.owner.results.back(), 24);
    // The stop was answered once the abort had run down: the source is done.
    EXPECT_EQ(source.runState(), kHandlerFinished);
    EXPECT_EQ(f.readHostFile("state.bin"), "old contents");
    // Deleting the unclosed replace stream drops its temporary file.
    f.store.closeStream(sink.fileStore());
    EXPECT_EQ(f.readHostFile("state.bin"), "old contents");
}

// A replace writes beside the file and a stop keeps the old one; a scratch
// write goes into the file itself, so a stop leaves the bytes written so far.
// A mode handed over as a number (as a write request carries it) never makes
// a scratch write.
TEST(VXLXferJob, ScratchWritesGoIntoTheFileWhereAReplaceWritesBesideIt)
{
    // kModeOfScratch passes the scratch value through setOpenMode, the numeric path; the cases
    // expect it to behave as a replace.
    enum class Set { kReplace, kScratch, kModeOfScratch };
    struct Case {
        const char* what;
        Set set;
        bool stopped;
        bool replaces;
    };
    const Case cases[] = {
        {"replace, complete", Set::kReplace, false, true},
        {"replace, stopped", Set::kReplace, true, true},
        {"scratch, complete", Set::kScratch, false, false},
        {"scratch, stopped", Set::kScratch, true, false},
        {"scratch's number as a mode, stopped", Set::kModeOfScratch, true, true},
    };
    const std::string old = "old contents";
    const std::string bytes = FileStoreFixture::randomBytes(20 * 51200, 13);
    for (const Case& c : cases) {
        XferFixture f;
        f.writeHostFile("temp.raw", old);
        CVXLByteBufferSource source;
        CVXLFileStreamSinkJob sink;
        f.connect(source, sink, bytes);
        f.openFileSink(sink, "temp.raw");
        if (c.set == Set::kScratch)
            sink.setScratch();
        else
            sink.setOpenMode(c.set == Set::kReplace ? CVXLFileStreamSinkJob::kOpenWrite
                                                    : CVXLFileStreamSinkJob::kOpenScratch);
        f.owner.post(&source, &f.run);
        for (int i = 0; i < 12; ++i)
            f.driver.step();
        ASSERT_GT(source.count(), 0) << c.what;
        ASSERT_LT(source.count(), static_cast<std::int32_t>(bytes.size())) << c.what;
        // Counts the entries in the store root: while a replace is being written its temporary
        // sits beside the file, so there are 2, while a scratch write has only the file.
        const auto files = [&f] {
            return std::distance(
                std::filesystem::directory_iterator(f.hostFile("")), std::filesystem::directory_iterator());
        };
        EXPECT_EQ(files(), c.replaces ? 2 : 1) << c.what << ": the temporary while writing";
        if (c.stopped)
            source.stop();
        f.driver.runUntilIdle();
        ASSERT_FALSE(f.owner.results.empty()) << c.what;
        EXPECT_EQ(f.owner.results.back(), c.stopped ? 24 : 0) << c.what;
        f.store.closeStream(sink.fileStore());
        const std::string now = f.readHostFile("temp.raw");
        if (!c.stopped)
            EXPECT_TRUE(now == bytes) << c.what;
        else if (c.replaces)
            EXPECT_EQ(now, old) << c.what;
        else
            EXPECT_TRUE(!now.empty() && now.size() < bytes.size() && bytes.compare(0, now.size(), now) == 0)
                << c.what << ": " << now.size() << " bytes";
        EXPECT_EQ(files(), 1) << c.what << ": no temporary stays";
    }
}

TEST(VXLXferJob, SinkThatStopsEarlyEndsTheTransferWithItsResult)
{
    XferFixture f;
    const std::string bytes = FileStoreFixture::randomBytes(5 * 51200, 5);
    CVXLByteBufferSource source;
    RecordingSink sink;
    // The third of five chunks is refused with 77, so the run ends with 77 after three chunks and
    // an incomplete end.
    sink.refuseChunk = 3;
    sink.refuseWith = 77;
    const CVXLByteBuffer buffer = f.connect(source, sink, bytes);
    EXPECT_EQ(f.runTransfer(source), 77);
    EXPECT_EQ(sink.chunks.size(), 3u);
    EXPECT_EQ(sink.ends, std::vector<bool> {false});

    // Both jobs are ready for the next transfer.
    sink.refuseChunk = 0;
    // The buffer is set again for a second run, and the check expects the sink to hold exactly
    // these bytes, with nothing left over from the refused run.
    source.setBuffer(buffer);
    EXPECT_EQ(f.runTransfer(source), 0);
    EXPECT_TRUE(xferTextOf(sink.data()) == bytes);
}

// A file source the sink refuses (as a destination of a fixed buffer does
// past its size) ends with the refusal, its file closed, and runs again.
TEST(VXLXferJob, FileSourceThatTheSinkRefusesEndsAndRunsAgain)
{
    XferFixture f;
    const std::string bytes = FileStoreFixture::randomBytes(12 * 51200, 11);
    f.writeHostFile("big.bin", bytes);
    CVXLFileStreamSourceJob source;
    RecordingSink sink;
    f.connectFile(source, sink, "big.bin", static_cast<std::int32_t>(bytes.size()));
    // The tenth of twelve chunks is refused with 1000, so the owner's result is the sink's own
    // value.
    sink.refuseChunk = 10;
    sink.refuseWith = 1000;
    EXPECT_EQ(f.runTransfer(source), 1000);
    EXPECT_EQ(sink.ends, std::vector<bool> {false});
    EXPECT_FALSE(source.isOpened());

    sink.refuseChunk = 0;
    sink.chunks.clear();
    // The path is set again before the rerun, and the whole file is expected to arrive this time.
    source.setPath("big.bin");
    EXPECT_EQ(f.runTransfer(source), 0);
    EXPECT_TRUE(xferTextOf(sink.data()) == bytes);
    f.store.closeStream(source.fileStore());
}

TEST(VXLXferJob, StopToAnActiveSinkWindsTheTransferDown)
{
    XferFixture f;
    const std::string bytes = FileStoreFixture::randomBytes(10 * 51200, 9);
    CVXLByteBufferSource source;
    RecordingSink sink;
    f.connect(source, sink, bytes);
    f.owner.post(&source, &f.run);
    // Six steps are enough for the sink to have taken some chunks; the stop goes to the sink, not
    // the source, and must still wind down the source and close it.
    for (int i = 0; i < 6; ++i)
        f.driver.step();
    ASSERT_FALSE(sink.chunks.empty());
    sink.stop();
    f.driver.runUntilIdle();
    ASSERT_FALSE(f.owner.results.empty());
    EXPECT_EQ(f.owner.results.back(), 24);
    EXPECT_EQ(sink.runState(), kHandlerFinished);
    EXPECT_FALSE(source.isOpened());
    // The bytes span ten full chunks, so seeing fewer than ten shows the transfer ended early.
    EXPECT_LT(sink.chunks.size(), 10u);
}

TEST(VXLXferJob, FileSinkThatCannotOpenRefusesTheBegin)
{
    XferFixture f;
    f.root.makeFolder("dummy");
    CVXLByteBufferSource source;
    CVXLFileStreamSinkJob sink;
    f.connect(source, sink, "x");
    // The name climbs out of the store root, so the sink cannot open its file and refuses the
    // begin; the owner gets 4, the same result the missing-file source case expects.
    f.openFileSink(sink, "..\\escape.bin");
    EXPECT_EQ(f.runTransfer(source), 4);
    f.store.closeStream(sink.fileStore());
}

} // namespace
