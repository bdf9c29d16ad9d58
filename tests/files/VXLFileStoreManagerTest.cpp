/*
 * Drives CVXLFileStoreManager through the fixture's job driver with write, read, delete and
 * open-for-reading or open-for-writing requests, and checks reply codes, returned bytes and the
 * host files FileStoreFixture exposes. ManagerFixture attaches the manager and a TraceJob
 * requester to the driver. Its helpers post one request, run the driver until idle and return the
 * newest result the sender recorded. The tests cover read windows, arrival order across several
 * requesters, and the store's stream pool and its accounting. They also cover a settings file
 * checked by an outside reader, and saves cut short by SIGKILL or by stopping the manager, where
 * the previous file must survive.
 */
#include "engine/files/VXLFileStoreManager.h"
#include "engine/core/base/VXLByteStream.h"
#include "engine/core/jobs/VXLNamedRequest.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "engine/core/settings/VXLPersStore.h"
#include "engine/files/VXLFileDeleteRequest.h"
#include "engine/files/VXLFileReadRequest.h"
#include "engine/files/VXLFileWriteRequest.h"
#include "engine/transfer/VXLByteBufferSink.h"
#include "tests/support/FileStoreFixture.h"
#include "tests/support/RefusingFileStore.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Reply code put on every request the helpers build; the requester records it in codes next to the
// result.
constexpr std::int32_t kReply = 700;

std::string textOf(const CVXLByteBuffer& buffer)
{
    // An empty buffer maps to "" without touching data(), so a request that returned nothing
    // compares equal to an empty string.
    return buffer.length() ? std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length()) : "";
}

CVXLByteBuffer bufferOf(const std::string& text)
{
    CVXLByteBuffer buffer;
    // The length is narrowed to 32 bits because that is what append takes; the test strings stay
    // far below that.
    buffer.append(text.data(), static_cast<std::uint32_t>(text.size()));
    return buffer;
}

struct ManagerFixture : FileStoreFixture {
    CVXLFileStoreManager manager;
    TraceJob requester {"requester"};

    ManagerFixture()
    {
        // The manager is pointed at the fixture's store before it is attached, and runUntilIdle
        // lets both jobs start before any test posts to them.
        manager.setFileStore(&store);
        driver.attach(&manager);
        driver.attach(&requester);
        driver.runUntilIdle();
    }

    // Returns the result of the newest reply the sender recorded, or -1 when the run produced no
    // new reply, so an unanswered request fails the comparison instead of reusing an earlier
    // result.
    std::int32_t send(CVXLEvent& request, TraceJob& from)
    {
        const std::size_t before = from.results.size();
        from.post(&manager, &request);
        driver.runUntilIdle(100000);
        return from.results.size() > before ? from.results.back() : -1;
    }

    // Builds a write of the given bytes and returns the reply result. The default mode replaces
    // the file and kFileModeAppend adds to it.
    std::int32_t write(const std::string& name, const std::string& bytes, std::int32_t mode = kFileModeWrite)
    {
        CVXLFileWriteRequest request(kReply);
        request.fileName = name.c_str();
        request.openMode = mode;
        request.buffer = bufferOf(bytes);
        return send(request, requester);
    }

    // Reads into *out and, when size is given, the fileSize the manager reported. length and start
    // form the read window and are passed through unchanged, so callers can send negative values.
    std::int32_t read(const std::string& name, std::string* out, std::int32_t length = 0,
        std::int32_t start = 0, std::int32_t* size = nullptr)
    {
        CVXLFileReadRequest request(kReply);
        request.fileName = name.c_str();
        request.readLength = length;
        request.readStart = start;
        const std::int32_t result = send(request, requester);
        *out = textOf(request.buffer);
        if (size)
            *size = request.fileSize;
        return result;
    }

    std::int32_t remove(const std::string& name)
    {
        CVXLFileDeleteRequest request(kReply);
        request.fileName = name.c_str();
        return send(request, requester);
    }
};

TEST(VXLFileStoreManager, ReadsWritesAppendsAndDeletes)
{
    ManagerFixture f;
    const std::string big = FileStoreFixture::randomBytes(300000, 1);
    std::string out;
    std::int32_t size = -1;

    // 300000 bytes go through a single request, and the host file must match them in length.
    EXPECT_EQ(f.write("state.oq", big), 0);
    EXPECT_EQ(f.readHostFile("state.oq").size(), big.size());
    // A zero length from offset 0 reads the whole file and reports its size, 300000.
    EXPECT_EQ(f.read("state.oq", &out, 0, 0, &size), 0);
    EXPECT_TRUE(out == big);
    EXPECT_EQ(size, 300000);
    // Start 100 with length 10 gives the bytes big[100] to big[109].
    EXPECT_EQ(f.read("state.oq", &out, 10, 100), 0);
    EXPECT_EQ(out, big.substr(100, 10));
    // A zero length from offset 100 returns nothing, unlike the zero length from offset 0 above.
    EXPECT_EQ(f.read("state.oq", &out, 0, 100), 0);
    EXPECT_EQ(out, "");

    // A plain write replaces the 300000 bytes and keeps none of the old tail.
    EXPECT_EQ(f.write("state.oq", "short"), 0);
    EXPECT_EQ(f.readHostFile("state.oq"), "short");
    // Append adds after the existing bytes, so "short" plus "+more" reads back as "short+more".
    EXPECT_EQ(f.write("state.oq", "+more", kFileModeAppend), 0);
    EXPECT_EQ(f.read("state.oq", &out), 0);
    EXPECT_EQ(out, "short+more");
    // A backslash in the name is a folder separator on the host, and the missing items folder is
    // created for the write.
    EXPECT_EQ(f.write("items\\item_1.oq", "in a new folder"), 0);
    EXPECT_EQ(f.readHostFile("items/item_1.oq"), "in a new folder");
    // An empty write still creates the file, which then reads back empty with size 0.
    EXPECT_EQ(f.write("empty.bin", ""), 0);
    EXPECT_EQ(f.read("empty.bin", &out, 0, 0, &size), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(size, 0);

    EXPECT_EQ(f.remove("state.oq"), 0);
    EXPECT_FALSE(f.hostFileExists("state.oq"));
    EXPECT_EQ(f.remove("state.oq"), 0); // already gone
    EXPECT_EQ(f.read("state.oq", &out), kResultNotFound);
    EXPECT_EQ(out, "");
    // A name that climbs out of the working folder reads as not found, and a write to it is
    // refused with a result of its own.
    EXPECT_EQ(f.read("..\\outside", &out), kResultNotFound);
    EXPECT_EQ(f.write("..\\outside", "x"), 4);
    // Every request above has given its stream back.
    EXPECT_EQ(f.store.openStreams(), 0u);
}

// A window a caller computed past 2 GiB arrives negative: read from the
// start instead, it would hand back the wrong bytes as a success.
TEST(VXLFileStoreManager, ANegativeReadWindowFailsInsteadOfReadingElsewhere)
{
    struct Case {
        const char* what;
        std::int32_t start, length;
        std::int32_t result;
        const char* expected;
    };
    // 0x80000004 cast to a signed 32-bit value is -2147483644, the kind of negative start a window
    // computed past 2 GiB becomes. The last case is the control: bytes 2 to 4 of "0123456789".
    const Case cases[] = {
        {"a start past 2 GiB", static_cast<std::int32_t>(0x80000004u), 3, kResultFailed, ""},
        {"a start of -1", -1, 3, kResultFailed, ""},
        {"a negative length", 2, -1, kResultFailed, ""},
        {"both negative", -4, -4, kResultFailed, ""},
        {"a window inside", 2, 3, kResultSucceeded, "234"},
    };
    ManagerFixture f;
    ASSERT_EQ(f.write("queue.bin", "0123456789"), 0);
    for (const Case& c : cases) {
        // read() overwrites out with the request buffer, so the sentinel shows that a failed read
        // leaves that buffer empty.
        std::string out = "untouched";
        EXPECT_EQ(f.read("queue.bin", &out, c.length, c.start), c.result) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_EQ(f.store.openStreams(), 0u) << c.what;
    }
}

// Several jobs post at once: each request is served in arrival order and
// each requester gets its own answer.
TEST(VXLFileStoreManager, InterleavedRequestsKeepTheirOrder)
{
    ManagerFixture f;
    TraceJob a("a"), b("b"), c("c");
    f.driver.attach(&a);
    f.driver.attach(&b);
    f.driver.attach(&c);
    f.driver.runUntilIdle();
    // The lists are cleared so that only the replies to the requests posted below are compared.
    for (TraceJob* job : {&a, &b, &c}) {
        job->codes.clear();
        job->results.clear();
    }

    // Each request carries its own reply code, 1 to 7, so each job's codes list shows which
    // replies it got and in what order.
    CVXLFileWriteRequest writeA(1), writeB(2), appendC(3);
    CVXLFileReadRequest readA(4), readB(5), readMissing(6);
    CVXLFileDeleteRequest deleteC(7);
    writeA.fileName = "shared.dat";
    writeA.buffer = bufferOf("from a");
    writeB.fileName = "shared.dat";
    writeB.buffer = bufferOf("from b, longer");
    appendC.fileName = "shared.dat";
    appendC.openMode = kFileModeAppend;
    appendC.buffer = bufferOf("+c");
    readA.fileName = "shared.dat";
    readB.fileName = "shared.dat";
    deleteC.fileName = "shared.dat";
    readMissing.fileName = "shared.dat";

    // Served in posting order, readB sees "from a", writeB replaces it, appendC adds "+c" and
    // readA sees "from b, longer+c". Then deleteC removes the file and readMissing finds nothing.
    a.post(&f.manager, &writeA);
    b.post(&f.manager, &readB);
    b.post(&f.manager, &writeB);
    c.post(&f.manager, &appendC);
    a.post(&f.manager, &readA);
    c.post(&f.manager, &deleteC);
    a.post(&f.manager, &readMissing);
    f.driver.runUntilIdle(100000);

    EXPECT_EQ(a.codes, (std::vector<std::int32_t> {1, 4, 6}));
    EXPECT_EQ(a.results, (std::vector<std::int32_t> {0, 0, kResultNotFound}));
    EXPECT_EQ(b.codes, (std::vector<std::int32_t> {5, 2}));
    EXPECT_EQ(b.results, (std::vector<std::int32_t> {0, 0}));
    EXPECT_EQ(c.codes, (std::vector<std::int32_t> {3, 7}));
    EXPECT_EQ(c.results, (std::vector<std::int32_t> {0, 0}));
    EXPECT_EQ(textOf(readB.buffer), "from a");
    EXPECT_EQ(textOf(readA.buffer), "from b, longer+c");
    EXPECT_EQ(textOf(readMissing.buffer), "");
    EXPECT_FALSE(f.hostFileExists("shared.dat"));
}

TEST(VXLFileStoreManager, OpenForReadingHandsOutAStartedSourceJob)
{
    ManagerFixture f;
    f.writeHostFile("temp_mms.raw", "message body");
    CVXLByteBufferSink sink;
    f.driver.attach(&sink);
    // A named request with kEventFileOpenForReading hands back, in job, a source job owned by the
    // manager that holds one stream while it lives.
    CVXLNamedRequest open(kEventFileOpenForReading, kReply);
    open.fileName = "temp_mms.raw";
    ASSERT_EQ(f.send(open, f.requester), 0);
    ASSERT_NE(open.job, nullptr);
    EXPECT_EQ(open.job->parent(), &f.manager);
    EXPECT_EQ(f.store.openStreams(), 1u);

    // The run event carries its own reply code, 701, and starts the transfer into the sink; its
    // reply goes to the requester that posted it.
    CVXLEvent run(kEventXferRun, 701);
    open.job->setDestination(&sink);
    f.requester.post(open.job, &run);
    f.driver.runUntilIdle();
    EXPECT_EQ(f.requester.codes.back(), 701);
    EXPECT_EQ(f.requester.results.back(), 0);
    EXPECT_EQ(textOf(sink.data()), "message body");
    // Ending the job gives its stream back.
    open.job->stop();
    f.driver.runUntilIdle();
    EXPECT_EQ(f.store.openStreams(), 0u);
    EXPECT_EQ(f.manager.countActiveChildren(), 2); // its byte-buffer source and sink

    // An open for writing that is stopped before any bytes are sent still gives its stream back.
    CVXLNamedRequest openWrite(kEventFileOpenForWriting, kReply);
    openWrite.fileName = "not_ind_resp.raw";
    ASSERT_EQ(f.send(openWrite, f.requester), 0);
    ASSERT_NE(openWrite.job, nullptr);
    openWrite.job->stop();
    f.driver.runUntilIdle();
    EXPECT_EQ(f.store.openStreams(), 0u);

    // A missing name answers not found and hands out no job.
    CVXLNamedRequest missing(kEventFileOpenForReading, kReply);
    missing.fileName = "nothing.raw";
    EXPECT_EQ(f.send(missing, f.requester), kResultNotFound);
    EXPECT_EQ(missing.job, nullptr);
}

// Callers start empty on "not found" and later save over the name, so only a
// missing file may read as one; a file that is there but cannot be opened,
// or a folder in its place, answers "storage failed" and stays.
TEST(VXLFileStoreManager, OnlyAMissingFileReadsAsNotFound)
{
    enum class Standing { Nothing, File, Folder, RefusedFile };
    const struct {
        const char* what;
        Standing standing;
        std::int32_t result;
    } cases[] = {
        {"no file", Standing::Nothing, kResultNotFound},
        {"a file", Standing::File, kResultSucceeded},
        {"a folder in the file's place", Standing::Folder, kResultStorageFailed},
        {"a file whose open is refused", Standing::RefusedFile, kResultStorageFailed},
    };
    // Each case builds a fresh fixture and store, so whatever one case leaves on disk is not seen
    // by the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ManagerFixture f;
        // A RefusingOpenFileStore replaces the fixture's store for the manager, so stream counts
        // are read from it rather than from f.store; its refused field names the file whose open
        // fails.
        RefusingOpenFileStore refusing;
        f.manager.setFileStore(&refusing);
        if (c.standing == Standing::RefusedFile)
            refusing.refused = "state.wq";
        if (c.standing == Standing::Folder)
            std::filesystem::create_directory(f.hostFile("state.wq"));
        else if (c.standing != Standing::Nothing)
            f.writeHostFile("state.wq", "queued");
        std::string out;
        EXPECT_EQ(f.read("state.wq", &out), c.result);
        EXPECT_EQ(out, c.standing == Standing::File ? "queued" : "");
        EXPECT_EQ(refusing.openStreams(), 0u);
        if (c.standing == Standing::RefusedFile) {
            // The refused file still holds its bytes after the failed read.
            EXPECT_EQ(f.readHostFile("state.wq"), "queued");
        }
        // A folder in the file's place is left standing, and no other case leaves a folder there.
        EXPECT_EQ(std::filesystem::is_directory(f.hostFile("state.wq")), c.standing == Standing::Folder);
    }
}

// Transfer counts are 32-bit: a file of 2 GiB or more cannot be read whole,
// so it is refused at its open rather than read in part and passed as whole.
// The file is sparse.
TEST(VXLFileStoreManager, AFileLongerThanATransferCarriesIsRefused)
{
    ManagerFixture f;
    f.writeHostFile("huge.raw", "");
    // 0x80000000 bytes is 2 GiB, one byte past the largest signed 32-bit count; resize_file
    // extends the empty file without writing data.
    std::filesystem::resize_file(f.hostFile("huge.raw"), std::uintmax_t {0x80000000u});
    std::string out;
    EXPECT_EQ(f.read("huge.raw", &out), kResultStorageFailed);
    EXPECT_EQ(out.size(), 0u);

    // An open for reading is refused at the same size and hands out no job.
    CVXLNamedRequest open(kEventFileOpenForReading, kReply);
    open.fileName = "huge.raw";
    EXPECT_EQ(f.send(open, f.requester), kResultStorageFailed);
    EXPECT_EQ(open.job, nullptr);
    EXPECT_EQ(f.store.openStreams(), 0u);
}

TEST(VXLFileStoreManager, NoFreeStreamAnswers21)
{
    ManagerFixture f;
    f.writeHostFile("a.bin", "abc");
    std::vector<CVXLPlatformFileStream*> held;
    // openStream is called until it returns null, taking every stream the store has; the assertion
    // fixes that pool at 32.
    while (CVXLPlatformFileStream* stream = f.store.openStream())
        held.push_back(stream);
    ASSERT_EQ(held.size(), 32u);
    CVXLNamedRequest open(kEventFileOpenForReading, kReply);
    open.fileName = "a.bin";
    // With no stream free, open, read and write each answer kResultNoStream, and open hands out no
    // job.
    EXPECT_EQ(f.send(open, f.requester), kResultNoStream);
    EXPECT_EQ(open.job, nullptr);
    std::string out = "unchanged";
    EXPECT_EQ(f.read("a.bin", &out), kResultNoStream);
    EXPECT_EQ(f.write("b.bin", "x"), kResultNoStream);
    for (CVXLPlatformFileStream* stream : held)
        f.store.closeStream(stream);
    // Once the streams are closed, the same read succeeds, so the failed attempts left nothing
    // held.
    EXPECT_EQ(f.read("a.bin", &out), 0);
    EXPECT_EQ(out, "abc");
}

// Saves a CVXLPersStore holding the given pairs and returns its image as a byte buffer for a write
// request.
CVXLByteBuffer settingsImage(const std::vector<std::pair<const char*, const char*>>& pairs)
{
    CVXLPersStore settings;
    for (const auto& [key, value] : pairs)
        settings.set(key, value);
    CVXLByteStream image;
    settings.save(image);
    return image;
}

// The file the engine writes is read back by a reader of its own.
TEST(VXLFileStoreManager, SettingsFileReadsBackIndependently)
{
    ManagerFixture f;
    CVXLFileWriteRequest request(kReply);
    request.fileName = CVXLPersStore::kFileName;
    // Only the keys beginning with "pers." are expected to survive the save; the vrax., int. and
    // inbox. keys are left out.
    request.buffer = settingsImage({{"pers.vrax.id", "id-1"}, {"int.progress_total", "5"},
        {"vrax.url", "http://server/x"}, {"pers.bkg_upload_cursor", "12"}, {"inbox.new_msg_count", "3"},
        {"pers.vrax.time_last_rsp", "1700000000"}});
    ASSERT_EQ(f.send(request, f.requester), 0);
    // A Python reader outside the engine parses the host file and prints each stored key under
    // root.
    const std::string dump = FileStoreFixture::runPython(
        "'" TESSEL_SOURCE_DIR "/tests/peers/vxl_reg_reader.py' '" + f.hostFile("_vxl.reg") + "'");
    EXPECT_EQ(dump,
        "root.pers.vrax.id=id-1\n"
        "root.pers.vrax.time_last_rsp=1700000000\n"
        "root.pers.bkg_upload_cursor=12\n");

    // Read back through the manager and loaded by CVXLPersStore, the image gives the stored cursor
    // and lacks the key that was not saved.
    std::string bytes;
    ASSERT_EQ(f.read("_vxl.reg", &bytes), 0);
    CVXLPersStore loaded;
    CVXLByteStream reader(bufferOf(bytes));
    loaded.load(reader);
    CVXLString value;
    EXPECT_EQ(loaded.get("pers.bkg_upload_cursor", &value), 1);
    EXPECT_EQ(value, "12");
    EXPECT_FALSE(loaded.has("vrax.url"));
}

// Reports whether folder holds an entry whose name starts with "." followed by name and ".tmp". A
// folder that cannot be opened gives false.
bool temporaryOf(const std::string& folder, const char* name)
{
    bool found = false;
    if (DIR* dir = ::opendir(folder.c_str())) {
        const std::string prefix = std::string(".") + name + ".tmp";
        while (dirent* entry = ::readdir(dir))
            found = found || std::string(entry->d_name).rfind(prefix, 0) == 0;
        ::closedir(dir);
    }
    return found;
}

// A process killed in the middle of saving leaves the previous settings file
// whole.
TEST(VXLFileStoreManager, KilledWhileSavingLeavesThePreviousFile)
{
    ManagerFixture f;
    CVXLFileWriteRequest first(kReply);
    first.fileName = CVXLPersStore::kFileName;
    first.buffer = settingsImage({{"pers.vrax.id", "before"}});
    ASSERT_EQ(f.send(first, f.requester), 0);
    const std::string before = f.readHostFile("_vxl.reg");
    const std::string folder = f.hostFile("");

    // The second save runs in a forked child, which can be killed without ending the test process;
    // the parent keeps the folder to inspect afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 400000 bytes make the image large enough that the write spans several driver steps.
        std::string big(400000, 'v');
        CVXLFileWriteRequest second(kReply);
        second.fileName = CVXLPersStore::kFileName;
        second.buffer = settingsImage({{"pers.vrax.id", "after"}, {"pers.big", big.c_str()}});
        f.requester.post(&f.manager, &second);
        // Steps the driver up to 200 times and kills the child the first time a temporary exists
        // while _vxl.reg still holds the old image. If that never happens the child exits with 3,
        // and the parent's WIFSIGNALED check fails.
        for (int i = 0; i < 200; ++i) {
            f.driver.step();
            // Part of the new image is on disk, under its temporary name.
            if (temporaryOf(folder, "_vxl.reg") && f.readHostFile("_vxl.reg") == before)
                ::kill(::getpid(), SIGKILL);
        }
        ::_exit(3);
    }
    int status = 0;
    // The parent waits for that child and requires it to have died by SIGKILL, not by the exit.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child never got into the write";
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // The file is byte for byte the first save and still loads with the old id.
    EXPECT_TRUE(f.readHostFile("_vxl.reg") == before);
    std::string bytes;
    ASSERT_EQ(f.read("_vxl.reg", &bytes), 0);
    CVXLPersStore loaded;
    CVXLByteStream reader(bufferOf(bytes));
    loaded.load(reader);
    CVXLString value;
    EXPECT_EQ(loaded.get("pers.vrax.id", &value), 1);
    EXPECT_EQ(value, "before");

    // The next save replaces it whole.
    CVXLFileWriteRequest third(kReply);
    third.fileName = CVXLPersStore::kFileName;
    third.buffer = settingsImage({{"pers.vrax.id", "third"}});
    ASSERT_EQ(f.send(third, f.requester), 0);
    // After the interrupted save, the host file equals the third image exactly.
    EXPECT_TRUE(f.readHostFile("_vxl.reg") == textOf(third.buffer));
}

// Stopped in the middle of a transfer, the manager answers the request it
// serves and the ones queued behind it with 24, gives every stream back and
// leaves a file being replaced as it was.
TEST(VXLFileStoreManager, StoppedMidTransferAnswersEveryRequest)
{
    const struct {
        const char* name;
        bool write;
    } cases[] = {
        {"a 400 KB read", false},
        {"a 400 KB write over an older file", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManagerFixture f;
        const std::string big = FileStoreFixture::randomBytes(400000, 2);
        // A read case needs the big file already on disk; a write case starts from a short older
        // file that it replaces.
        f.writeHostFile("state.oq", c.write ? "old contents" : big);
        TraceJob other("other");
        f.driver.attach(&other);
        f.driver.runUntilIdle();

        CVXLFileReadRequest read(kReply);
        CVXLFileWriteRequest write(kReply);
        read.fileName = "state.oq";
        write.fileName = "state.oq";
        write.buffer = bufferOf(big);
        // The request under test is either the write or the read, taken as its event base so the
        // rest of the case is shared.
        CVXLEvent& request = c.write ? static_cast<CVXLEvent&>(write) : read;
        // A second read from another job waits behind it with its own reply code, kReply + 1.
        CVXLFileReadRequest queued(kReply + 1);
        queued.fileName = "state.oq";
        f.requester.post(&f.manager, &request);
        other.post(&f.manager, &queued);
        // Steps until the manager has taken a stream, at most 100 times, then two more so bytes
        // are moving; the assertions check that the first request is still in progress.
        for (int i = 0; i < 100 && f.store.openStreams() == 0; ++i)
            f.driver.step();
        f.driver.step();
        f.driver.step();
        ASSERT_EQ(f.store.openStreams(), 1u) << "the transfer is under way";
        ASSERT_EQ(request.status(), kEventInProgress);

        // Stopping the manager must finish it and answer both requests with kResultCancelled,
        // leaving no reply outstanding and no stream held.
        f.manager.stop();
        f.driver.runUntilIdle(100000);
        EXPECT_EQ(f.manager.runState(), kHandlerFinished);
        EXPECT_EQ(f.requester.codes.back(), kReply);
        EXPECT_EQ(f.requester.results.back(), kResultCancelled);
        EXPECT_EQ(f.requester.outstandingReplies(), 0);
        EXPECT_EQ(other.codes.back(), kReply + 1);
        EXPECT_EQ(other.results.back(), kResultCancelled);
        EXPECT_EQ(f.store.openStreams(), 0u);
        // A cancelled write keeps the old file and leaves no temporary behind.
        if (c.write) {
            EXPECT_EQ(f.readHostFile("state.oq"), "old contents");
            EXPECT_FALSE(temporaryOf(f.hostFile(""), "state.oq"));
        }
    }
}

// A stop may come at any step of a write: the sink job the manager made for
// it can end before it took its begin, while the buffer source still winds
// the transfer down towards it.
TEST(VXLFileStoreManager, AStopAtAnyStepOfAWriteKeepsAWholeFile)
{
    const std::string big = FileStoreFixture::randomBytes(200000, 3);
    // Each pass builds a fresh fixture and stops the manager one driver step later than the pass
    // before. The loop ends at the first pass in which the write finished on its own, which must
    // take more than three steps.
    for (int steps = 0;; ++steps) {
        SCOPED_TRACE(steps);
        ManagerFixture f;
        f.writeHostFile("state.oq", "old contents");
        CVXLFileWriteRequest write(kReply);
        write.fileName = "state.oq";
        write.buffer = bufferOf(big);
        f.requester.post(&f.manager, &write);
        for (int i = 0; i < steps && write.isBusy(); ++i)
            f.driver.step();
        if (!write.isBusy()) {
            EXPECT_GT(steps, 3);
            break;
        }
        f.manager.stop();
        f.driver.runUntilIdle(100000);
        EXPECT_EQ(f.manager.runState(), kHandlerFinished);
        ASSERT_FALSE(write.isBusy());
        ASSERT_EQ(f.requester.codes.back(), kReply);
        const std::int32_t result = f.requester.results.back();
        const std::string now = f.readHostFile("state.oq");
        // Whatever step the stop hit, the file is either the old contents or the whole new image.
        // A success must mean the new image, and any other result must be kResultCancelled.
        EXPECT_TRUE(now == "old contents" || now == big) << now.size() << " bytes";
        if (result == kResultSucceeded)
            EXPECT_TRUE(now == big) << now.size() << " bytes";
        else
            EXPECT_EQ(result, kResultCancelled);
        EXPECT_EQ(f.store.openStreams(), 0u);
        EXPECT_FALSE(temporaryOf(f.hostFile(""), "state.oq"));
    }
}

} // namespace
