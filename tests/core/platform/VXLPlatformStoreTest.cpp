/*
 * Tests of the file store and the message store, run through their shared CVXLPlatformStore calls
 * against a temporary device root. Each store picks its folder from a registry value that setPath
 * writes, or falls back to a default. Results reach recording callbacks and name listeners, and
 * their recorded values are compared as vectors. The tests cover folder choice, listing order and
 * end, entry and byte counts as the folder changes, case-ignoring name matching, item info and
 * delete results, heap refusal and the open stream limit.
 */
#include "engine/core/platform/VXLPlatformFileStore.h"
#include "engine/core/platform/VXLPlatformMessageStore.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "platform/kernel/Registry.h"
#include "tests/core/platform/RecordingSinks.h"
#include "tests/support/ExhaustedHeap.h"
#include "tests/support/HeapGate.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using tessel::kernel::RegistryHive;
using Values = std::vector<std::uint32_t>;

constexpr const char* kPathKey = "Software\\Halvard\\Tessel\\Path";
// The callbacks record std::uint32_t values, so the budget is cast once here to compare against
// them without sign or width mismatches.
constexpr auto kStoreBudget = static_cast<std::uint32_t>(kFolderBudget);

void setPath(const char* name, const char* folder)
{
    // An ASSERT inside a void helper only returns from the helper, so a failed registry write
    // marks the test failed but the caller goes on.
    ASSERT_TRUE(tessel::kernel::registrySetText(RegistryHive::CurrentUser, kPathKey, name, folder));
}

// A file of the given size that takes no disk space.
void makeSparse(const TempDeviceRoot& root, const std::string& relative, off_t size)
{
    // The file is made empty first, then ftruncate extends it to the given length, so its size
    // reads as large while no data blocks are written.
    root.writeFile(relative, "");
    int fd = ::open(root.hostPath(relative).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// The loop stops at the first status other than kPlatformOk, or after 20 next calls so a store
// that never ends cannot hang the test; first must record at least one status because back() is
// read.
std::vector<std::string> listAll(CVXLPlatformStore& store, Values* statuses)
{
    RecordingNames names;
    store.first(&names);
    for (int i = 0; i < 20 && names.statuses.back() == kPlatformOk; ++i)
        store.next(&names);
    *statuses = names.statuses;
    return names.names;
}

// gtest builds a fresh fixture for each test, so every test gets its own root and nothing on disk
// carries over.
class PlatformStoreTest : public ::testing::Test {
protected:
    TempDeviceRoot root;
};

TEST_F(PlatformStoreTest, FoldersComeFromTheRegistryOrADefaultInTheRoot)
{
    struct Case {
        // Cases run in order against one registry, so the null row must come first, before any
        // FileStore value has been written.
        const char* fileStoreValue; // null: no value
        const char* expected;
    } cases[] = {
        {nullptr, "\\Application Data\\Tessel"},
        {"", "\\Application Data\\Tessel"},
        {"\\My Documents\\Tessel", "\\My Documents\\Tessel"},
        {"\\My Documents\\..\\..\\etc", "\\Application Data\\Tessel"},
        {"/etc", "\\Application Data\\Tessel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileStoreValue ? c.fileStoreValue : "(none)");
        // With no value written, the store must fall back to the default. The empty string, a path
        // climbing out with "..", and a forward-slash path all fall back the same way.
        if (c.fileStoreValue)
            setPath("FileStore", c.fileStoreValue);
        CVXLPlatformFileStore store;
        EXPECT_EQ(store.folder(), c.expected);
    }
    // Constructing a store creates its folder, so both the default and the taken registry folder
    // exist afterwards.
    EXPECT_TRUE(root.exists("Application Data/Tessel")) << "the store makes its folder";
    EXPECT_TRUE(root.exists("My Documents/Tessel"));

    // A backslash plus 259 characters, 260 in all, is refused and gives the default.
    std::string tooLong = "\\" + std::string(259, 'x');
    setPath("FileStore", tooLong.c_str());
    EXPECT_EQ(CVXLPlatformFileStore().folder(), "\\Application Data\\Tessel");

    // The message store lies on the memory card when there is one.
    EXPECT_EQ(CVXLPlatformMessageStore().folder(), "\\Storage Card\\Tessel\\Messages");
    setPath("MessageStore", "\\Tessel\\Inbox");
    EXPECT_EQ(CVXLPlatformMessageStore().folder(), "\\Storage Card\\Tessel\\Inbox");
    // With the device configuration saying no card, the same registry value is used without the
    // card prefix.
    root.writeDeviceConf("card.present = 0\n");
    EXPECT_EQ(CVXLPlatformMessageStore().folder(), "\\Tessel\\Inbox");
    // The card folder made by the earlier store stays; switching folders removes nothing.
    EXPECT_TRUE(root.exists("Storage Card/Tessel/Inbox"));
}

#if !defined(TESSEL_ASAN)
// A listing the heap refuses ends at once, as an empty folder would, and
// throws nothing into the engine that pages through it (the outbound
// queue's sweep of its files at the start).
TEST_F(PlatformStoreTest, AListingTheHeapRefusesEndsWithoutThrowing)
{
    // Counts names instead of storing them, so the listener itself needs no heap once the heap is
    // used up.
    struct Count : CVXLNameListener {
        void setName(const char*) override { ++names; }
        void done(std::uint32_t status) override { last = status; }
        int names = 0;
        std::uint32_t last = 0;
    };
    CVXLPlatformFileStore store;
    // Three files are written so that an empty result can only come from the refusal, not from an
    // empty folder.
    for (int i = 0; i < 3; ++i)
        root.writeFile("Application Data/Tessel/item_" + std::to_string(i) + ".oq", "x");
    // The body runs in a child process, so using up the heap cannot harm the parent test run;
    // std::_Exit leaves without running destructors or exit handlers that might allocate, and exit
    // code 0 means the listing ended with no names.
    EXPECT_EXIT(
        {
            std::vector<void*> held;
            held.reserve(1u << 20);
            testExhaustTheHeap(held);
            Count count;
            store.first(&count);
            std::_Exit(count.last == kPlatformNoMoreEntries && count.names == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
#endif

// Where the heap refuses, a call answers as for a folder it cannot list or
// a name it cannot look at (never "missing" for a file that is there, never
// a delete it did not make) and throws nothing; the next call answers from
// a listing brought up to date, whatever the refused one had noted.
TEST_F(PlatformStoreTest, ACallTheHeapRefusesAnswersAsUnknownAndTheNextIsExact)
{
    // The gate cannot refuse requests under the sanitizer's allocator, so the test would prove
    // nothing there.
    if (!kHeapGated)
        GTEST_SKIP() << "the sanitizer's allocator is not gated";
    const std::string folder = "Application Data/Tessel/";
    struct Case {
        const char* what;
        // Each case's call takes the store and the sink; whole is what a call with no refusal
        // records, and refused is what a call must record if it does not match whole.
        std::function<void(CVXLPlatformStore&, CVXLCallback*)> call;
        Values whole;
        Values refused;
    };
    // The space left info tells depends on the disk's: it is not compared.
    const Case cases[] = {
        {"info", [](CVXLPlatformStore& store, CVXLCallback* sink) { store.info(sink); }, {3, kPlatformOk},
            {0, kPlatformOk}},
        {"used bytes", [](CVXLPlatformStore& store, CVXLCallback* sink) { store.usedBytes(sink); },
            {7 + 300 + 5, kPlatformOk}, {0, kPlatformNoSuchItem}},
        {"item info of a file changed unseen",
            [](CVXLPlatformStore& store, CVXLCallback* sink) { store.itemInfo("Item_0.oq", sink); },
            {300, kPlatformOk, kPlatformOk}, {0, kPlatformOpenFailed, kPlatformOpenFailed}},
        {"delete", [](CVXLPlatformStore& store, CVXLCallback* sink) { store.deleteItem("state.oq", sink); },
            {kPlatformOk}, {kPlatformDeleteFailed}},
        {"stream open",
            [](CVXLPlatformStore& store, CVXLCallback* sink) {
                // No stream for want of memory is an open refused.
                CVXLPlatformFileStream* stream = store.openStream();
                // openStream gives null when it cannot allocate; reporting that as an open failure
                // lets this case share the refused row.
                if (!stream)
                    return sink->call(kPlatformOpenFailed);
                stream->open("new.oq", kStreamReplace, sink);
                // Close reports into a throwaway callback so its status stays out of the compared
                // sink.
                struct : CVXLCallback {
                    void call(std::uint32_t) override { }
                } closed;
                stream->close(&closed);
                store.closeStream(stream);
            },
            {kPlatformOk}, {kPlatformOpenFailed}},
    };
    for (const Case& c : cases) {
        // Each pass refuses from one request later than the pass before; the loop ends at the
        // first pass whose gate refused nothing, and that pass must record exactly the whole row.
        for (std::uint64_t refused = 0;; ++refused) {
            SCOPED_TRACE(testing::Message() << c.what << ", refused from request " << refused);
            // The folder is rebuilt on every pass so a delete or a new file from the last pass
            // does not change this one's counts.
            std::filesystem::remove_all(root.hostPath(folder));
            root.writeFile(folder + "state.oq", std::string(7, 's'));
            root.writeFile(folder + "item_0.oq", "0");
            CVXLPlatformFileStore store;
            RecordingCallback primed;
            store.info(&primed);
            // Priming makes the store keep a listing of two files, state.oq and item_0.oq, before
            // the files change on disk.
            ASSERT_EQ(primed.values.at(0), 2u);
            // Changes the kept listing learns of at the gated call.
            root.writeFile(folder + "item_0.oq", std::string(300, 'i'));
            root.writeFile(folder + "audio_0.oq", "12345");
            RecordingCallback sink;
            // Reserving room beforehand means recording up to eight values needs no heap request
            // while the gate is up.
            sink.values.reserve(8);
            bool anyRefused = false;
            {
                HeapGate gate(refused);
                c.call(store, &sink);
                anyRefused = gate.refused;
            }
            // Removes the file the stream case may have made, so the counts checked below stay at
            // three files.
            std::filesystem::remove(root.hostPath(folder + "new.oq"));
            Values got = sink.values;
            // Info's middle value, the space left, is dropped, so {3, left, ok} becomes {3, ok}
            // before it is compared.
            if (c.what == std::string("info") && got.size() == 3)
                got.erase(got.begin() + 1);
            // A refused call may give either the whole row or the refused row, never a third
            // answer.
            if (got != c.whole) {
                EXPECT_EQ(got, c.refused);
            }
            // state.oq may be gone only when the delete case recorded the whole row; a refused
            // delete must leave it.
            EXPECT_EQ(root.exists(folder + "state.oq"), !(c.what == std::string("delete") && got == c.whole));
            std::uint32_t files = 3;
            std::uint32_t bytes = 7 + 300 + 5;
            // A successful delete leaves item_0.oq and audio_0.oq: 2 files and 300 + 5 = 305
            // bytes.
            if (c.what == std::string("delete") && got == c.whole) {
                files = 2;
                bytes = 305;
            }
            RecordingCallback info;
            store.info(&info);
            // Whatever the gated call noted, the next info must be exact, with space left equal to
            // the budget less the bytes.
            EXPECT_EQ(info.values, (Values {files, kStoreBudget - bytes, kPlatformOk}));
            RecordingCallback item;
            // The gated case asked for "Item_0.oq"; this lower-case name must reach the same
            // 300-byte file.
            store.itemInfo("item_0.oq", &item);
            EXPECT_EQ(item.values, (Values {300, kPlatformOk, kPlatformOk}));
            // No stream may stay counted as open, even where the stream case was refused partway.
            EXPECT_EQ(store.openStreams(), 0u);
            if (!anyRefused) {
                EXPECT_EQ(got, c.whole);
                break;
            }
        }
    }
}

// A store takes every file of its folder for its own: the message store
// deletes at its load what is no message (any name starting with "t" at
// once), and the file store sweeps its folder's tree. A registry value that
// would make either the top of the device, one of the device's own folders,
// or the message store the file store's folder, is not taken.
TEST_F(PlatformStoreTest, StoreFoldersAreNeverTheDevicesOwnNorEachOther)
{
    // With no card, the message store's default is "\Tessel\Messages" without the card prefix.
    root.writeDeviceConf("card.present = 0\n");
    struct Case {
        const char* name;
        const char* value;
        const char* expected;
    } cases[] = {
        {"FileStore", "\\", "\\Application Data\\Tessel"},
        {"FileStore", "\\\\", "\\Application Data\\Tessel"},
        {"FileStore", "\\Registry", "\\Application Data\\Tessel"},
        {"FileStore", "\\log\\engine", "\\Application Data\\Tessel"},
        {"FileStore", "\\mapi\\SMS\\Inbox", "\\Application Data\\Tessel"},
        {"FileStore", "\\run", "\\Application Data\\Tessel"},
        {"FileStore", "\\Windows", "\\Application Data\\Tessel"},
        {"FileStore", "\\Engine", "\\Engine"},
        {"MessageStore", "\\", "\\Tessel\\Messages"},
        {"MessageStore", "\\MAPI\\SMS\\Inbox", "\\Tessel\\Messages"},
        {"MessageStore", "\\registry", "\\Tessel\\Messages"},
        {"MessageStore", "\\engine", "\\Tessel\\Messages"},
        {"MessageStore", "\\Engine\\", "\\Tessel\\Messages"},
        {"MessageStore", "\\Engine\\Messages", "\\Engine\\Messages"},
        {"MessageStore", "\\Msgs", "\\Msgs"},
    };
    // The file store is set to "\Engine" first so that message store values equal to it, in any
    // case or with a trailing backslash, are refused, while the subfolder "\Engine\Messages" is
    // taken.
    setPath("FileStore", "\\Engine");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        setPath(c.name, c.value);
        EXPECT_EQ(std::string(c.name) == "FileStore" ? CVXLPlatformFileStore().folder()
                                                     : CVXLPlatformMessageStore().folder(),
            c.expected);
        // A FileStore case overwrites the value, so it is reset before the next case is checked
        // against "\Engine".
        setPath("FileStore", "\\Engine");
    }
}

TEST_F(PlatformStoreTest, PhonePathsInMixedCaseReachTheFilesThatExist)
{
    // On the host the folder is spelled "my documents/TESSEL"; the store must find it from the
    // mixed-case registry path, and "_VXL.REG" must reach "_vxl.reg" with its 5 bytes.
    root.writeFile("my documents/TESSEL/_vxl.reg", "12345");
    setPath("FileStore", "\\My Documents\\Tessel");
    CVXLPlatformFileStore store;
    RecordingCallback info;
    store.itemInfo("_VXL.REG", &info);
    EXPECT_EQ(info.values, (Values {5, kPlatformOk, kPlatformOk}));
    EXPECT_FALSE(root.exists("My Documents")) << "no second folder beside the existing one";
}

TEST_F(PlatformStoreTest, ListingReportsEachEntryThenNoMoreEntries)
{
    setPath("MessageStore", "\\Msgs");
    CVXLPlatformMessageStore store;
    Values statuses;
    EXPECT_EQ(listAll(store, &statuses), std::vector<std::string> {});
    EXPECT_EQ(statuses, (Values {kPlatformNoMoreEntries}));

    root.writeFile("Storage Card/Msgs/.hidden", "x");
    root.writeFile("Storage Card/Msgs/..also hidden", "x");
    // Both ".hidden" and "..also hidden" are left out because each name starts with a dot.
    EXPECT_EQ(listAll(store, &statuses), std::vector<std::string> {}) << "only names starting with '.'";
    EXPECT_EQ(statuses, (Values {kPlatformNoMoreEntries}));

    root.writeFile("Storage Card/Msgs/msg2.mms", "x");
    root.writeFile("Storage Card/Msgs/msg10.mms", "x");
    root.writeFile("Storage Card/Msgs/index.db", "x");
    root.makeFolder("Storage Card/Msgs/parts");
    EXPECT_EQ(
        listAll(store, &statuses), (std::vector<std::string> {"index.db", "msg10.mms", "msg2.mms", "parts"}));
    // Each entry reports status 0, the ok value, and the listing ends with a single
    // kPlatformNoMoreEntries.
    EXPECT_EQ(statuses, (Values {0, 0, 0, 0, kPlatformNoMoreEntries}));

    RecordingNames more;
    store.next(&more);
    EXPECT_EQ(more.statuses, (Values {kPlatformNoMoreEntries})) << "stays at the end";

    // A new first lists afresh.
    root.writeFile("Storage Card/Msgs/aaa", "x");
    RecordingNames again;
    // A fresh first relists the folder and reports only the first name, "aaa", which now sorts
    // ahead of the rest.
    store.first(&again);
    EXPECT_EQ(again.names, std::vector<std::string> {"aaa"});

    RecordingCallback info;
    store.info(&info);
    ASSERT_EQ(info.values.size(), 3u);
    // Five entries are aaa, index.db, msg10.mms, msg2.mms and parts; the two dot names are not
    // counted.
    EXPECT_EQ(info.values[0], 5u);
    // The four one-byte files give 4 bytes used; the folder adds none.
    EXPECT_EQ(info.values[1], kStoreBudget - 4);
    EXPECT_EQ(info.values[2], kPlatformOk);
}

TEST_F(PlatformStoreTest, FolderSpaceLeftIsTheBudgetLessTheFiles)
{
    root.makeFolder("Budget");
    EXPECT_EQ(folderSpaceLeft("\\Budget"), kStoreBudget);
    // Sparse files are used so 60 MiB counts by length without filling the disk.
    makeSparse(root, "Budget/big.3gp", 60 * 1024 * 1024);
    makeSparse(root, "Budget/.partial", 90 * 1024 * 1024);
    // The lower-case "\budget" reaches "Budget", and the 90 MiB ".partial" adds nothing.
    EXPECT_EQ(folderSpaceLeft("\\budget"), kStoreBudget - 60 * 1024 * 1024) << "'.' names are not counted";
    makeSparse(root, "Budget/bigger.3gp", 40 * 1024 * 1024);
    EXPECT_EQ(folderSpaceLeft("\\Budget"), 0u) << "100 MiB or more leaves nothing";
    // A folder that does not exist, or a path climbing out with "..", gives kFolderSpaceUnknown
    // rather than a number.
    EXPECT_EQ(folderSpaceLeft("\\No Such Folder"), kFolderSpaceUnknown);
    EXPECT_EQ(folderSpaceLeft("\\..\\x"), kFolderSpaceUnknown);
}

TEST_F(PlatformStoreTest, InfoFollowsEveryChangeOfTheFolderWhoeverMakesIt)
{
    setPath("MessageStore", "\\Msgs");
    CVXLPlatformMessageStore store;
    CVXLPlatformMessageStore other; // another writer of the same folder
    const std::string folder = "Storage Card/Msgs/";
    // Runs one whole stream round: open, write, close, then hand the stream back to the store that
    // gave it.
    auto write = [](CVXLPlatformStore& through, const char* name, std::uint32_t mode, std::size_t size) {
        CVXLPlatformFileStream* stream = through.openStream();
        RecordingCallback opened;
        stream->open(name, mode, &opened);
        RecordingSource source(std::string(size, 'x'));
        stream->write(&source);
        RecordingCallback closed;
        stream->close(&closed);
        through.closeStream(stream);
    };
    struct Step {
        const char* fact;
        std::function<void()> change;
        std::uint32_t entries;
        std::uint32_t used;
    };
    // Used bytes traced through the steps: 100, then 40 after replacing, 47 with "b", 50 after
    // appending 3, unchanged by the hidden temporary and the folder, 10 after deleting "a", then 4
    // after truncating "d".
    const std::vector<Step> steps = {
        {"an empty folder", [] {}, 0, 0},
        {"a replace through the store", [&] { write(store, "a", kStreamReplace, 100); }, 1, 100},
        {"the same file replaced smaller", [&] { write(store, "a", kStreamReplace, 40); }, 1, 40},
        {"a file written behind the store's back", [&] { root.writeFile(folder + "b", std::string(7, 'y')); },
            2, 47},
        {"an append by another store", [&] { write(other, "b", kStreamAppend, 3); }, 2, 50},
        {"a hidden temporary is not counted", [&] { root.writeFile(folder + ".c.tmp-1-1", "zzz"); }, 2, 50},
        {"a folder counts as an entry without bytes", [&] { root.makeFolder(folder + "parts"); }, 3, 50},
        {"a delete through the store",
            [&] {
                RecordingCallback deleted;
                // "A" in upper case deletes the file written as "a", leaving b and parts: 2
                // entries, 10 bytes.
                store.deleteItem("A", &deleted);
            },
            2, 10},
        {"a rename behind its back",
            [&] { ::rename(root.hostPath(folder + "b").c_str(), root.hostPath(folder + "d").c_str()); }, 2,
            10},
        {"a file truncated in place", [&] { ::truncate(root.hostPath(folder + "d").c_str(), 4); }, 2, 4},
    };
    for (const Step& step : steps) {
        step.change();
        // Twice: the first call may list, the second keeps what it knows.
        for (int call = 0; call < 2; ++call) {
            RecordingCallback info;
            store.info(&info);
            EXPECT_EQ(info.values, (Values {step.entries, kStoreBudget - step.used, kPlatformOk}))
                << step.fact << ", call " << call;
            RecordingCallback used;
            store.usedBytes(&used);
            EXPECT_EQ(used.values, (Values {step.used, kPlatformOk})) << step.fact << ", call " << call;
        }
    }

    // The folder removed and made again is listed afresh.
    ASSERT_TRUE(std::filesystem::remove_all(root.hostPath(folder)) > 0);
    RecordingCallback gone;
    store.info(&gone);
    // With the folder gone, info still reports ok but gives 0 entries and unknown space, while
    // usedBytes reports kPlatformNoSuchItem.
    EXPECT_EQ(gone.values, (Values {0, kFolderSpaceUnknown, kPlatformOk}));
    RecordingCallback goneBytes;
    store.usedBytes(&goneBytes);
    EXPECT_EQ(goneBytes.values, (Values {0, kPlatformNoSuchItem}));
    root.writeFile(folder + "e", "12345");
    RecordingCallback again;
    store.info(&again);
    // Once the folder exists again, its one 5-byte file is counted without making a new store.
    EXPECT_EQ(again.values, (Values {1, kStoreBudget - 5, kPlatformOk}));
    RecordingCallback againBytes;
    store.usedBytes(&againBytes);
    EXPECT_EQ(againBytes.values, (Values {5, kPlatformOk}));
}

// The store answers names from the listing it keeps; each must reach the
// file the device root's map reaches (the exact spelling, else the smallest
// match ignoring case), as the folder changes behind its back.
TEST_F(PlatformStoreTest, NamesReachTheFileOfTheirSpellingAsTheFolderChanges)
{
    setPath("MessageStore", "\\Msgs");
    CVXLPlatformMessageStore store;
    const std::string folder = "Storage Card/Msgs/";
    auto read = [&](const char* name) {
        CVXLPlatformFileStream* stream = store.openStream();
        RecordingCallback opened;
        stream->open(name, kStreamRead, &opened);
        RecordingData data;
        // Reads only after a successful open, up to 100 bytes; a failed open leaves the data
        // empty.
        if (opened.values == Values {kPlatformOk})
            stream->read(&data, 100);
        RecordingCallback closed;
        stream->close(&closed);
        store.closeStream(stream);
        return data.bytes();
    };
    auto replace = [&](const char* name, const std::string& bytes) {
        CVXLPlatformFileStream* stream = store.openStream();
        RecordingCallback opened;
        stream->open(name, kStreamReplace, &opened);
        RecordingSource source(bytes);
        stream->write(&source);
        RecordingCallback closed;
        stream->close(&closed);
        store.closeStream(stream);
    };
    struct Step {
        const char* fact;
        std::function<void()> change;
        const char* name; // asked for
        std::string bytes; // what a read of it gives; empty: no such file
    };
    // For "note", neither "NOTE" nor "Note" is exact; "NOTE" is smaller because 'O' is 0x4F and
    // 'o' is 0x6F, so it is the one read.
    const std::vector<Step> steps = {
        {"a file written behind the store's back", [&] { root.writeFile(folder + "Note", "mixed"); }, "NOTE",
            "mixed"},
        {"the exact spelling appears", [&] { root.writeFile(folder + "NOTE", "upper!"); }, "NOTE", "upper!"},
        {"the smallest of two matches", [] {}, "note", "upper!"},
        {"the exact spelling goes", [&] { std::filesystem::remove(root.hostPath(folder + "NOTE")); }, "note",
            "mixed"},
        {"a replace keeps the file's spelling", [&] { replace("nOtE", "replaced"); }, "Note", "replaced"},
        {"a new name through the store", [&] { replace("fresh", "new"); }, "FRESH", "new"},
        {"renamed behind its back",
            [&] {
                ::rename(root.hostPath(folder + "fresh").c_str(), root.hostPath(folder + "Moved").c_str());
            },
            "fresh", ""},
        {"the new name", [] {}, "moved", "new"},
        {"a delete by another spelling",
            [&] {
                RecordingCallback deleted;
                store.deleteItem("NOTE", &deleted);
            },
            "note", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.fact);
        step.change();
        EXPECT_EQ(read(step.name), step.bytes);
        RecordingCallback info;
        store.itemInfo(step.name, &info);
        const std::uint32_t size = static_cast<std::uint32_t>(step.bytes.size());
        // The message store answers item info with two values, the size and the status; a missing
        // file gives size 0.
        EXPECT_EQ(info.values, step.bytes.empty() ? (Values {0, kPlatformNoSuchItem}) : (Values {size, 0}));
    }
    EXPECT_FALSE(root.exists(folder + "nOtE")) << "no second file beside the existing one";
    EXPECT_EQ(root.readFile(folder + "Moved"), "new");
}

TEST_F(PlatformStoreTest, ItemInfoReportsMissingFilesAsNoSuchItem)
{
    setPath("FileStore", "\\Engine");
    setPath("MessageStore", "\\Msgs");
    root.writeFile("Engine/state.oq", std::string(300, 'q'));
    root.writeFile("Storage Card/Msgs/m1.mms", std::string(7, 'm'));
    root.writeFile("Elsewhere/photo.jpg", "jpg");
    CVXLPlatformFileStore files;
    CVXLPlatformMessageStore messages;
    struct Case {
        CVXLPlatformStore* store;
        const char* name;
        Values expected;
    } cases[] = {
        {&files, "state.oq", {300, 0, 0}},
        {&files, "\\state.oq", {300, 0, 0}},
        {&files, "state.wq", {0, kPlatformNoSuchItem, kPlatformNoSuchItem}},
        {&files, "..\\Elsewhere\\photo.jpg", {0, kPlatformNoSuchItem, kPlatformNoSuchItem}},
        {&messages, "m1.mms", {7, 0}},
        {&messages, "m2.mms", {0, kPlatformNoSuchItem}},
        {&messages, "\\Elsewhere\\photo.jpg", {3, 0}}, // a path the engine built
        {&messages, "Elsewhere\\photo.jpg", {0, kPlatformNoSuchItem}},
        {&messages, "", {0, kPlatformNoSuchItem}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCallback sink;
        c.store->itemInfo(c.name, &sink);
        EXPECT_EQ(sink.values, c.expected);
    }
}

// A folder standing at a file's name is not a missing file: a caller that
// read it as one would start empty and save over the name later.
TEST_F(PlatformStoreTest, ItemInfoReportsAFolderAtAFileNameAsRefused)
{
    setPath("FileStore", "\\Engine");
    setPath("MessageStore", "\\Msgs");
    root.writeFile("Engine/state.pq", "pq");
    std::filesystem::create_directories(root.hostPath("Engine/state.wq/inside"));
    std::filesystem::create_directories(root.hostPath("Engine/sub/state.oq"));
    std::filesystem::create_directories(root.hostPath("Storage Card/Msgs/m1.mms"));
    CVXLPlatformFileStore files;
    CVXLPlatformMessageStore messages;
    struct Case {
        CVXLPlatformStore* store;
        const char* name;
        Values expected;
    } cases[] = {
        {&files, "state.wq", {0, kPlatformOpenFailed, kPlatformOpenFailed}},
        {&files, "STATE.WQ", {0, kPlatformOpenFailed, kPlatformOpenFailed}},
        {&files, "sub\\state.oq", {0, kPlatformOpenFailed, kPlatformOpenFailed}},
        {&files, "sub\\state.pq", {0, kPlatformNoSuchItem, kPlatformNoSuchItem}},
        {&files, "state.pq", {2, 0, 0}},
        {&files, "state.oq", {0, kPlatformNoSuchItem, kPlatformNoSuchItem}},
        {&messages, "m1.mms", {0, kPlatformOpenFailed}},
        {&messages, "m2.mms", {0, kPlatformNoSuchItem}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCallback sink;
        c.store->itemInfo(c.name, &sink);
        EXPECT_EQ(sink.values, c.expected);
    }
}

TEST_F(PlatformStoreTest, DeleteReportsZeroForRemovedOrAbsentInBothStores)
{
    setPath("FileStore", "\\Engine");
    setPath("MessageStore", "\\Msgs");
    CVXLPlatformFileStore files;
    CVXLPlatformMessageStore messages;
    root.writeFile("Engine/_vxl.run", "1");
    root.writeFile("Storage Card/Msgs/m1.mms", "x");
    root.writeFile("Storage Card/Msgs/full/part", "x");
    root.writeFile("Secret/keep.txt", "x");
    struct Case {
        CVXLPlatformStore* store;
        const char* name;
        std::uint32_t status;
        const char* gone; // a file that must not exist afterwards
    } cases[] = {
        {&files, "_vxl.run", kPlatformOk, "Engine/_vxl.run"},
        {&files, "_vxl.run", kPlatformOk, nullptr},
        {&messages, "M1.MMS", kPlatformOk, "Storage Card/Msgs/m1.mms"},
        {&messages, "never.mms", kPlatformOk, nullptr},
        {&messages, "full", kPlatformDeleteFailed, nullptr}, // a folder with files in it
        {&files, "..\\Secret\\keep.txt", kPlatformDeleteFailed, nullptr},
        {&messages, "..\\..\\Secret\\keep.txt", kPlatformDeleteFailed, nullptr},
        {&messages, "sub\\keep.txt", kPlatformDeleteFailed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCallback sink;
        c.store->deleteItem(c.name, &sink);
        EXPECT_EQ(sink.values, Values {c.status});
        if (c.gone) {
            EXPECT_FALSE(root.exists(c.gone));
        }
    }
    EXPECT_TRUE(root.exists("Secret/keep.txt"));
    EXPECT_TRUE(root.exists("Storage Card/Msgs/full/part"));
}

TEST_F(PlatformStoreTest, AtMost32StreamsAtATime)
{
    CVXLPlatformFileStore store;
    std::vector<CVXLPlatformFileStream*> streams;
    for (std::uint32_t i = 0; i < CVXLPlatformStore::kMaxOpenStreams; ++i) {
        streams.push_back(store.openStream());
        ASSERT_NE(streams.back(), nullptr);
    }
    // Once kMaxOpenStreams streams are out, openStream gives null instead of another stream.
    EXPECT_EQ(store.openStream(), nullptr);
    RecordingCallback opened;
    streams[0]->open("log.txt", kStreamWrite, &opened);
    // Handing back a stream that still has a file open frees its slot, leaving 31 counted.
    store.closeStream(streams[0]);
    EXPECT_EQ(store.openStreams(), 31u);
    // The freed slot can be taken again at once.
    streams[0] = store.openStream();
    EXPECT_NE(streams[0], nullptr);
    for (CVXLPlatformFileStream* stream : streams)
        store.closeStream(stream);
    EXPECT_EQ(store.openStreams(), 0u);
}

} // namespace
