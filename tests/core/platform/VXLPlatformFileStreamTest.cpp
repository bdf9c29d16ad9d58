/*
 * Tests of the file store's stream, driven through fixture helpers that hand each call a recording
 * sink and return what it recorded. Every store here reads its folder from a registry value
 * written just before the store is made, so relative names land under Engine in a temporary device
 * root. The cases cover windowed reads and seeks, calls with no open file, refused names and
 * pipes, and folders made on open. They also cover write and append, failed writes on a full disk
 * or under a size limit, and a replace that changes the file only at a successful close. The last
 * test checks that making a store sweeps temporaries left by processes that have ended.
 */
#include "engine/core/base/VXLLog.h"
#include "engine/core/platform/VXLPlatformFileStore.h"
#include "engine/core/platform/VXLPlatformMessageStore.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "platform/kernel/Registry.h"
#include "tests/core/platform/RecordingSinks.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Values = std::vector<std::uint32_t>;

// Every entry of a host folder, hidden ones too.
std::vector<std::string> hostEntries(const TempDeviceRoot& root, const char* folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, which then fails to match the expected
    // entries.
    if (DIR* dir = ::opendir(root.hostPath(folder).c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            // Only the two directory links are dropped; dot-files stay, so a leftover hidden
            // temporary shows up in the listings the replace tests compare.
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    // Sorted so comparisons do not depend on the order readdir returns entries.
    std::sort(names.begin(), names.end());
    return names;
}
using Consumed = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Each test gets its own device root, one store whose folder is \Engine, and one stream on it that
// TearDown closes before the store is deleted.
class PlatformFileStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Written before the store is made, since the store is what picks up the folder; the sweep
        // test below keeps the same order.
        tessel::kernel::registrySetText(tessel::kernel::RegistryHive::CurrentUser,
            "Software\\Halvard\\Tessel\\Path", "FileStore", "\\Engine");
        store = new CVXLPlatformFileStore;
        stream = store->openStream();
    }
    void TearDown() override
    {
        // The stream goes back to its store before the store is deleted; the replace test swaps in
        // a fresh stream so this still closes a live one.
        store->closeStream(stream);
        delete store;
    }

    // Each helper answers with the first value the sink recorded, or 999 when the callback never
    // ran, so an empty record is never indexed.
    std::uint32_t open(const char* name, std::uint32_t mode)
    {
        RecordingCallback sink;
        stream->open(name, mode, &sink);
        // Opening must answer exactly once; close and seek below only take the first answer.
        EXPECT_EQ(sink.values.size(), 1u);
        return sink.values.empty() ? 999 : sink.values[0];
    }
    std::uint32_t close()
    {
        RecordingCallback sink;
        stream->close(&sink);
        return sink.values.empty() ? 999 : sink.values[0];
    }
    std::uint32_t seek(std::int32_t offset, bool fromCurrent)
    {
        RecordingCallback sink;
        stream->seek(offset, fromCurrent, &sink);
        return sink.values.empty() ? 999 : sink.values[0];
    }
    // Returns the pairs the source recorded, each a byte count consumed and a status, as in {6,
    // kPlatformOk} for a six-byte write.
    Consumed write(const std::string& bytes)
    {
        RecordingSource source(bytes);
        stream->write(&source);
        return source.consumed;
    }
    // The returned sink keeps delivered chunks and statuses apart, so a test can tell a data call
    // from a status.
    RecordingData read(std::uint32_t size)
    {
        RecordingData data;
        stream->read(&data, size);
        return data;
    }

    TempDeviceRoot root;
    CVXLPlatformFileStore* store = nullptr;
    CVXLPlatformFileStream* stream = nullptr;
};

TEST_F(PlatformFileStreamTest, ReadsWindowsAndReportsTheEndOfTheFile)
{
    root.writeFile("Engine/item_3.oq", "0123456789abcdef");
    ASSERT_EQ(open("item_3.oq", kStreamRead), kPlatformOk);
    // A second open while a file is held is refused and leaves the first open, as the reads below
    // show.
    EXPECT_EQ(open("item_3.oq", kStreamRead), kPlatformAlreadyOpen);

    // A step seeks to an absolute offset when seekTo is not -1, then reads size bytes.
    struct Step {
        std::int32_t seekTo; // -1: no seek
        std::uint32_t size;
        const char* bytes;
        std::uint32_t status;
    } steps[] = {
        {-1, 4, "0123", kPlatformOk},
        {-1, 0, "", kPlatformOk},
        {10, 4, "abcd", kPlatformOk},
        {-1, 100, "ef", kPlatformOk}, // a short read at the end
        {-1, 100, "", kPlatformEndOfData}, // then the end, with no bytes
        {-1, 1, "", kPlatformEndOfData},
        {2, 3, "234", kPlatformOk},
        {16, 1, "", kPlatformEndOfData},
        {40, 1, "", kPlatformEndOfData},
    };
    // Worked through the 16-byte file: after "0123" and a zero-size read, seeking to 10 reads
    // "abcd", the read at 14 gets only "ef" yet reports kPlatformOk, and only the next read
    // reports the end; seeking to 16 or past it to 40 succeeds, but a read there ends at once.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seekTo);
        SCOPED_TRACE(step.size);
        if (step.seekTo >= 0) {
            EXPECT_EQ(seek(step.seekTo, false), kPlatformOk);
        }
        RecordingData data = read(step.size);
        EXPECT_EQ(data.bytes(), step.bytes);
        // An empty expected string starts with a null byte, so it demands no data call at all.
        EXPECT_EQ(data.chunks.size(), *step.bytes ? 1u : 0u) << "no data call without bytes";
        EXPECT_EQ(data.statuses, Values {step.status});
    }
    // From 16, a relative -5 lands on 11, and a read of 10 gets the last five bytes "bcdef".
    EXPECT_EQ(seek(16, false), kPlatformOk);
    EXPECT_EQ(seek(-5, true), kPlatformOk);
    EXPECT_EQ(read(10).bytes(), "bcdef");
    // A negative absolute offset is refused, and the stream stays open for the close.
    EXPECT_EQ(seek(-1, false), kPlatformSeekFailed);
    EXPECT_EQ(close(), kPlatformOk);
}

TEST_F(PlatformFileStreamTest, OperationsWithoutAFileAndFilesThatCannotBeOpened)
{
    EXPECT_EQ(close(), kPlatformNotOpen);
    EXPECT_EQ(seek(0, false), kPlatformNotOpen);
    EXPECT_EQ(read(10).statuses, Values {kPlatformNotOpen});
    // With no file the source is still asked once and gives nothing.
    EXPECT_EQ(write("abc"), (Consumed {{0, kPlatformNotOpen}}));
    RecordingCallback flushed;
    // Flush is the one call here that answers success without a file.
    stream->flush(&flushed);
    EXPECT_EQ(flushed.values, Values {kPlatformOk});

    root.makeFolder("Engine/folder");
    EXPECT_EQ(open("missing.raw", kStreamRead), kPlatformOpenFailed);
    // A folder under the name fails in read and write mode alike.
    EXPECT_EQ(open("folder", kStreamRead), kPlatformOpenFailed);
    EXPECT_EQ(open("folder", kStreamWrite), kPlatformOpenFailed);
    // A mode value none of the named modes uses is refused too.
    EXPECT_EQ(open("x", 4), kPlatformOpenFailed);
    // None of the failed opens leaves the stream holding a file.
    EXPECT_FALSE(stream->isOpen());
}

// A pipe under a stored name would hold the engine's thread until something
// wrote to it (or read from it): it is never opened, and a replace puts a
// plain file in its place.
TEST_F(PlatformFileStreamTest, APipeUnderTheNameIsNeverOpened)
{
    struct Case {
        std::uint32_t mode;
        std::uint32_t opened;
    };
    const Case cases[] = {
        {kStreamRead, kPlatformOpenFailed},
        {kStreamWrite, kPlatformOpenFailed},
        {kStreamAppend, kPlatformOpenFailed},
        {kStreamReplace, kPlatformOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ::unlink(root.hostPath("Engine/planted.raw").c_str());
        ASSERT_TRUE(plant(Planted::Pipe, root.hostPath("Engine/planted.raw")));
        // Read, write and append refuse the pipe; only replace succeeds, and its bytes then sit in
        // a plain file under the name.
        ASSERT_EQ(open("planted.raw", c.mode), c.opened);
        if (c.opened != kPlatformOk)
            continue;
        EXPECT_EQ(write("bytes"), (Consumed {{5, kPlatformOk}}));
        EXPECT_EQ(close(), kPlatformOk);
        EXPECT_EQ(root.readFile("Engine/planted.raw"), "bytes");
    }
}

TEST_F(PlatformFileStreamTest, WriteAppendAndNestedFoldersMadeOnOpen)
{
    // Backslashes separate folders in the name, and opening for write makes each missing folder.
    ASSERT_EQ(open("first\\second\\temp_mms.raw", kStreamWrite), kPlatformOk);
    EXPECT_TRUE(root.exists("Engine/first/second"));
    EXPECT_EQ(write("hello "), (Consumed {{6, kPlatformOk}}));
    EXPECT_EQ(write(""), (Consumed {{0, kPlatformOk}}));
    EXPECT_EQ(close(), kPlatformOk);
    // The same path spelled in other case reaches the same file, and append keeps its bytes.
    ASSERT_EQ(open("FIRST\\Second\\temp_mms.raw", kStreamAppend), kPlatformOk);
    EXPECT_EQ(write("world"), (Consumed {{5, kPlatformOk}}));
    EXPECT_EQ(close(), kPlatformOk);
    EXPECT_EQ(root.readFile("Engine/first/second/temp_mms.raw"), "hello world");
    // Write mode truncates: opening and closing without a write leaves an empty file.
    ASSERT_EQ(open("first\\second\\temp_mms.raw", kStreamWrite), kPlatformOk);
    EXPECT_EQ(close(), kPlatformOk);
    EXPECT_EQ(root.readFile("Engine/first/second/temp_mms.raw"), "") << "write starts the file afresh";
}

TEST_F(PlatformFileStreamTest, NamesThatWouldLeaveTheFolderAreRefused)
{
    root.writeFile("secret.txt", "keep");
    // Parent steps, a dot step, slash-separated and absolute host paths, and the empty name;
    // secret.txt sits one level above Engine, where the first two would reach.
    const char* refused[] = {"..\\secret.txt", "a\\..\\..\\secret.txt", ".\\x", "/etc/passwd", "a/b", ""};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        // Each name is refused in every mode, and its delete fails as well.
        for (std::uint32_t mode : {kStreamRead, kStreamWrite, kStreamAppend, kStreamReplace})
            EXPECT_EQ(open(name, mode), kPlatformOpenFailed);
        RecordingCallback deleted;
        stream->deleteFile(name, &deleted);
        EXPECT_EQ(deleted.values, Values {kPlatformDeleteFailed});
    }
    // The file above the store's folder kept its bytes through all of those.
    EXPECT_EQ(root.readFile("secret.txt"), "keep");

    // The message store takes whole paths the engine built, nothing relative
    // with a separator.
    CVXLPlatformMessageStore messages;
    CVXLPlatformFileStream* messageStream = messages.openStream();
    RecordingCallback opened;
    root.writeFile("My Documents/secret.txt", "keep");
    // The message store resolves a whole path case-insensitively onto My Documents, so this open
    // succeeds.
    messageStream->open("\\MY DOCUMENTS\\SECRET.TXT", kStreamRead, &opened);
    messageStream->open("sub\\part.jpg", kStreamRead, &opened);
    // One sink collects both answers: the success, then kPlatformAlreadyOpen for the second open
    // on the same stream.
    EXPECT_EQ(opened.values, (Values {kPlatformOk, kPlatformAlreadyOpen}));
    messageStream->close(&opened);
    // Once the stream is closed, the relative name with a separator is refused outright.
    messageStream->open("sub\\part.jpg", kStreamWrite, &opened);
    EXPECT_EQ(opened.values.back(), kPlatformOpenFailed);
    // Whole paths never reach the file store, however spelled, nor the
    // device's own files: the top of the device, the registry hives in
    // their folder, the phone's SMS store, the program, run and log folders.
    const std::string hive = root.readFile("registry/HKEY_CURRENT_USER.reg");
    const std::string sms = "mapi/SMS/Inbox/0123456789abcdef0123456789abcdef.msg";
    root.writeFile(sms, "a text message");
    // The final comparison shows the hive was left alone only if the file had content to keep.
    ASSERT_NE(hive, "");
    root.writeFile("Engine/_vxl.reg", "settings");
    root.writeFile("device.conf", "platform=smartphone\n");
    root.writeFile("HKEY_CURRENT_USER.reg", "hive");
    root.writeFile("log/engine.log", "log");
    root.writeFile("windows/tool", "program");
    // Whole paths onto the store's own folder, the device's files and the protected folders, in
    // several spellings, with doubled separators, new names and bare folders.
    for (const char* name :
        {"\\Engine\\_vxl.reg", "\\ENGINE\\_VXL.REG", "\\\\Engine\\\\_vxl.reg", "\\Engine\\sub\\new.raw",
            "\\Engine", "\\device.conf", "\\HKEY_CURRENT_USER.reg", "\\new.raw", "\\log\\engine.log",
            "\\LOG\\x", "\\windows\\tool", "\\run\\x.lock", "\\registry\\HKEY_CURRENT_USER.reg",
            "\\REGISTRY\\HKEY_LOCAL_MACHINE.reg", "\\mapi\\SMS\\Inbox\\0123456789abcdef0123456789abcdef.msg",
            "\\MAPI\\SMS\\Inbox\\.lock", "\\mapi\\SMS\\Inbox\\new.msg"}) {
        SCOPED_TRACE(name);
        // Three modes are tried per name; append is not among them.
        for (std::uint32_t mode : {kStreamRead, kStreamWrite, kStreamReplace}) {
            RecordingCallback refused;
            messageStream->open(name, mode, &refused);
            EXPECT_EQ(refused.values, Values {kPlatformOpenFailed});
        }
        RecordingCallback deleted;
        // The message store's delete refuses the same names.
        messages.deleteItem(name, &deleted);
        EXPECT_EQ(deleted.values, Values {kPlatformDeleteFailed});
    }
    // Every planted file still has its bytes.
    EXPECT_EQ(root.readFile("Engine/_vxl.reg"), "settings");
    EXPECT_EQ(root.readFile("device.conf"), "platform=smartphone\n");
    EXPECT_EQ(root.readFile("HKEY_CURRENT_USER.reg"), "hive");
    EXPECT_EQ(root.readFile("windows/tool"), "program");
    EXPECT_EQ(root.readFile("registry/HKEY_CURRENT_USER.reg"), hive);
    EXPECT_EQ(root.readFile(sms), "a text message");
    messages.closeStream(messageStream);
}

TEST_F(PlatformFileStreamTest, DeleteFileReportsZeroWhenRemovedOrAbsent)
{
    root.writeFile("Engine/temp_not.raw", "x");
    RecordingCallback sink;
    // Delete matches names case-insensitively, and deleting a name already gone also answers
    // kPlatformOk.
    stream->deleteFile("TEMP_NOT.RAW", &sink);
    stream->deleteFile("temp_not.raw", &sink);
    EXPECT_EQ(sink.values, (Values {kPlatformOk, kPlatformOk}));
    EXPECT_FALSE(root.exists("Engine/temp_not.raw"));
}

TEST_F(PlatformFileStreamTest, AShortWriteOnAFullDiskIsReported)
{
    root.makeFolder("Engine");
    // /dev/full accepts opens but fails every write for lack of space, so the open through the
    // link succeeds and the write does not.
    ASSERT_EQ(::symlink("/dev/full", root.hostPath("Engine/full.raw").c_str()), 0);
    ASSERT_EQ(open("full.raw", kStreamWrite), kPlatformOk);
    // Nothing consumed and a write failure; the close afterwards still succeeds.
    EXPECT_EQ(write("no room for these bytes"), (Consumed {{0, kPlatformWriteFailed}}));
    EXPECT_EQ(close(), kPlatformOk);
}

TEST_F(PlatformFileStreamTest, AWriteCutShortByTheFileSizeLimitReportsWhatWasWritten)
{
    // The limit holds in a child process only; the child reports by exit code:
    // 0 when the write consumed exactly (60, kPlatformWriteFailed).
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // In the child, ignoring SIGXFSZ makes a write past the limit fail with an error instead of
    // ending the process.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With a 60-byte cap the 100-byte write stops after 60, which the stream must report as
        // consumed along with the failure.
        rlimit limit {60, 60};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Distinct exit codes tell the parent which step failed; _exit skips the child's copy of
        // the fixture and gtest's exit handlers.
        if (open("state.oq", kStreamWrite) != kPlatformOk)
            ::_exit(10);
        Consumed consumed = write(std::string(100, 's'));
        ::_exit(consumed == Consumed {{60, kPlatformWriteFailed}} ? 0 : 11);
    }
    int status = 0;
    // Only the file the child wrote is shared with the parent; the child's store and stream live
    // in its own copy of memory.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Exactly the 60 bytes that fit reached the file.
    EXPECT_EQ(root.readFile("Engine/state.oq"), std::string(60, 's'));
}

TEST_F(PlatformFileStreamTest, ReplaceSwapsTheWholeFileOnlyOnASuccessfulClose)
{
    root.writeFile("Engine/_vxl.reg", "old settings");
    ASSERT_EQ(open("_vxl.reg", kStreamReplace), kPlatformOk);
    EXPECT_EQ(write("new "), (Consumed {{4, kPlatformOk}}));
    EXPECT_EQ(write("settings"), (Consumed {{8, kPlatformOk}}));
    // The written bytes stay out of the target file until the close.
    EXPECT_EQ(root.readFile("Engine/_vxl.reg"), "old settings") << "untouched until the close";
    RecordingNames listing;
    store->first(&listing);
    // The store's listing shows only the target, not the file the replace is writing.
    EXPECT_EQ(listing.names, std::vector<std::string> {"_vxl.reg"}) << "the temporary file is hidden";
    EXPECT_EQ(close(), kPlatformOk);
    EXPECT_EQ(root.readFile("Engine/_vxl.reg"), "new settings");

    // A replace given up before its close leaves the old file and no trace.
    ASSERT_EQ(open("_vxl.reg", kStreamReplace), kPlatformOk);
    // Handing the stream back to the store without close() gives up the replace; a new stream is
    // opened so TearDown has one to close.
    write("half");
    store->closeStream(stream);
    stream = store->openStream();
    EXPECT_EQ(root.readFile("Engine/_vxl.reg"), "new settings");

    // A new file comes into being only at the close, too.
    ASSERT_EQ(open("state.wq", kStreamReplace), kPlatformOk);
    // No file exists under the new name until the close, and then an empty one.
    EXPECT_FALSE(root.exists("Engine/state.wq"));
    EXPECT_EQ(close(), kPlatformOk);
    EXPECT_EQ(root.readFile("Engine/state.wq"), "");

    // The host listing includes dot-files, so a leftover temporary would show here.
    EXPECT_EQ(hostEntries(root, "Engine"), (std::vector<std::string> {"_vxl.reg", "state.wq"}))
        << "no temporary file left behind";
}

TEST_F(PlatformFileStreamTest, ReplaceKeepsTheOldFileWhenAWriteFailed)
{
    root.writeFile("Engine/state.pq", "old queue");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // A 20-byte cap lets 20 of the 50 bytes through, the write fails, and the close must then
        // refuse the swap with kPlatformCloseFailed.
        rlimit limit {20, 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        if (open("state.pq", kStreamReplace) != kPlatformOk)
            ::_exit(10);
        if (write(std::string(50, 'n')) != Consumed {{20, kPlatformWriteFailed}})
            ::_exit(11);
        ::_exit(close() == kPlatformCloseFailed ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The old contents survive the failed replace.
    EXPECT_EQ(root.readFile("Engine/state.pq"), "old queue");
    EXPECT_EQ(hostEntries(root, "Engine"), std::vector<std::string> {"state.pq"})
        << "the temporary file is gone";
}

} // namespace

namespace {

// Making a store sweeps only temporaries of exactly the replace pattern whose
// process has ended; every other name stays.
TEST(PlatformTemporarySweep, OnlyDeadProcessesTemporariesGo)
{
    TempDeviceRoot root;
    tessel::kernel::registrySetText(tessel::kernel::RegistryHive::CurrentUser,
        "Software\\Halvard\\Tessel\\Path", "FileStore", "\\Engine");
    // A pid that is surely not running: a child that has been reaped.
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string deadPid = std::to_string(dead);
    const std::string livePid = std::to_string(::getpid());
    // The swept pattern, as these cases show: a leading dot, the file's name, ".tmp-", a pid's
    // digits, "-" and digits, in the folder or a subfolder. Each other row breaks one part: a live
    // pid, no dot, no counter, a counter with a letter, no pid, no name, upper case, or no pattern
    // at all.
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {"._vxl.reg.tmp-" + deadPid + "-0", true},
        {"sub/.state.oq.tmp-" + deadPid + "-17", true},
        {"._vxl.reg.tmp-" + livePid + "-3", false},
        {"_vxl.reg.tmp-" + deadPid + "-0", false},
        {"._vxl.reg.tmp-" + deadPid, false},
        {"._vxl.reg.tmp-" + deadPid + "-0x", false},
        {"._vxl.reg.tmp--0", false},
        {".tmp-" + deadPid + "-0", false},
        {"._vxl.reg.TMP-" + deadPid + "-0", false},
        {"notes.txt", false},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(root.writeFile("Engine/" + c.name, "x"));
    // Only files go: a link or a folder of the pattern stays, and so does
    // what the link names.
    const std::string link = "._vxl.reg.tmp-" + deadPid + "-5";
    const std::string folder = ".state.pq.tmp-" + deadPid + "-6";
    // A link and a folder both carry pattern names with the ended pid.
    ASSERT_EQ(
        ::symlink(root.hostPath("Engine/notes.txt").c_str(), root.hostPath("Engine/" + link).c_str()), 0);
    ASSERT_TRUE(root.writeFile("Engine/" + folder + "/kept", "x"));
    {
        // Only making the store is needed; it is destroyed at once.
        CVXLPlatformFileStore store;
    }
    for (const Case& c : cases)
        EXPECT_EQ(root.exists("Engine/" + c.name), !c.removed) << c.name;
    struct stat st;
    // lstat looks at the link itself rather than what it names.
    EXPECT_EQ(::lstat(root.hostPath("Engine/" + link).c_str(), &st), 0) << link;
    EXPECT_TRUE(root.exists("Engine/" + folder + "/kept")) << folder;
    // The log is flushed before it is read; the two removed are the ended pid's files in Engine
    // and in sub.
    CVXLLog::flush();
    EXPECT_NE(root.readFile("log/engine.log").find("removed 2 temporaries"), std::string::npos);
}

} // namespace
