/*
 * Checks that the message store's kept listing stays in step with its folder on disk, whatever
 * changes it. readFolder reads the folder the device root's map reaches now. compareWithFolder
 * asks the store for its listing, counts, used bytes and item details, and compares each answer
 * with that reading. The fixture sets the message store's folder to \Msgs, which these tests find
 * under Storage Card. One test makes seeded random changes through the store and behind its back;
 * the others follow links and a folder of another spelling.
 */
#include "engine/core/platform/VXLPlatformMessageStore.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/Registry.h"
#include "tests/core/platform/RecordingSinks.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Values = std::vector<std::uint32_t>;

constexpr const char* kFolder = "Storage Card/Msgs/";
// The folder's byte allowance; the space left reported is this minus the bytes of its files.
constexpr auto kBudget = static_cast<std::uint32_t>(kFolderBudget);
// Names the changes pick from: several share a spelling but for case.
const std::vector<std::string> kNames = {"a", "A", "b", "note", "Note", "NOTE", "m1.mms", "M1.mms", "sub"};
// Names asked for: those and spellings no change makes.
const std::vector<std::string> kAsked
    = {"a", "A", "b", "note", "Note", "NOTE", "nOtE", "m1.mms", "M1.mms", "m1.MMS", "sub"};

// What a fresh read of the folder the device root's map reaches tells: its
// entries in byte order and the bytes of its files.
struct Truth {
    // Names sorted by byte; used counts the bytes of the regular files reached; listed tells
    // whether the folder opened at all.
    std::vector<std::string> names;
    std::uint32_t used = 0;
    bool listed = false;
};

Truth readFolder()
{
    Truth truth;
    std::string host;
    tessel::kernel::mapPhonePath("\\Storage Card\\Msgs", &host);
    host += "/";
    if (DIR* dir = ::opendir(host.c_str())) {
        truth.listed = true;
        while (dirent* entry = ::readdir(dir)) {
            // Dot entries are left out of the listing.
            if (entry->d_name[0] == '.')
                continue;
            truth.names.emplace_back(entry->d_name);
            struct stat st;
            // stat follows links, so a link counts the bytes of what it reaches now, while a
            // folder or a link to nothing is listed but adds no bytes.
            if (::stat((host + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                truth.used += static_cast<std::uint32_t>(st.st_size);
        }
        ::closedir(dir);
    }
    std::sort(truth.names.begin(), truth.names.end());
    return truth;
}

// itemInfo's answer for the entry the map reaches by that name.
Values expectedInfo(const std::string& name)
{
    std::string host;
    // Worked: a name the map cannot place, or one that is gone, gives {0, kPlatformNoSuchItem};
    // "sub" made a folder gives {0, kPlatformOpenFailed}; a 12-byte file gives {12, kPlatformOk}.
    if (!tessel::kernel::mapPhonePath("\\Storage Card\\Msgs\\" + name, &host))
        return {0, kPlatformNoSuchItem};
    struct stat st;
    // Other stat errors, such as a loop of links, count as a failed open rather than a missing
    // item.
    if (::stat(host.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Values {0, kPlatformNoSuchItem}
                                                   : Values {0, kPlatformOpenFailed};
    if (!S_ISREG(st.st_mode))
        return {0, kPlatformOpenFailed};
    return {static_cast<std::uint32_t>(st.st_size), kPlatformOk};
}

std::vector<std::string> listAll(CVXLPlatformStore& store)
{
    RecordingNames names;
    store.first(&names);
    // A hard cap ends a walk that never reports its end.
    for (int i = 0; i < 100000 && names.statuses.back() == kPlatformOk; ++i)
        store.next(&names);
    return names.names;
}

// Compares everything the store answers from its kept listing with a fresh
// read of the folder.
void compareWithFolder(CVXLPlatformStore& store, const std::string& fact)
{
    const Truth truth = readFolder();
    EXPECT_EQ(listAll(store), truth.names) << fact;
    RecordingCallback info;
    store.info(&info);
    // Example: with 30 bytes of files the space left is kBudget - 30; without a readable folder it
    // is kFolderSpaceUnknown.
    const std::uint32_t left = truth.listed ? kBudget - truth.used : kFolderSpaceUnknown;
    // info answers the entry count, the space left, then 0.
    EXPECT_EQ(info.values, (Values {static_cast<std::uint32_t>(truth.names.size()), left, 0})) << fact;
    RecordingCallback used;
    store.usedBytes(&used);
    // usedBytes answers no such item when the folder could not be read.
    EXPECT_EQ(used.values, (Values {truth.used, truth.listed ? kPlatformOk : kPlatformNoSuchItem})) << fact;
    // Each asked spelling is checked against what the map reaches under that exact name, whether
    // or not a change ever made it.
    for (const std::string& asked : kAsked) {
        RecordingCallback item;
        store.itemInfo(asked.c_str(), &item);
        EXPECT_EQ(item.values, expectedInfo(asked)) << fact << ", asked " << asked;
    }
}

// The open and close statuses are not compared; their effect is judged by the next reading of the
// folder.
void writeThrough(CVXLPlatformStore& store, const std::string& name, std::uint32_t mode, std::size_t size)
{
    CVXLPlatformFileStream* stream = store.openStream();
    ASSERT_NE(stream, nullptr);
    RecordingCallback opened;
    stream->open(name.c_str(), mode, &opened);
    RecordingSource source(std::string(size, 'x'));
    stream->write(&source);
    RecordingCallback closed;
    stream->close(&closed);
    store.closeStream(stream);
}

class PlatformStoreListingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tessel::kernel::registrySetText(tessel::kernel::RegistryHive::CurrentUser,
            "Software\\Halvard\\Tessel\\Path", "MessageStore", "\\Msgs"));
    }

    std::string host(const std::string& name) const { return root.hostPath(std::string(kFolder) + name); }

    TempDeviceRoot root;
};

// Random changes through the store and behind its back; after each, the
// store's listing, sizes, used bytes and spellings are those of the folder.
TEST_F(PlatformStoreListingTest, TheKeptListingAgreesWithTheFolderAfterAnyChange)
{
    CVXLPlatformMessageStore store;
    // A second store on the same folder, so its writes reach the folder without the first store
    // taking part.
    CVXLPlatformMessageStore other; // another writer of the same folder
    const std::string outside = root.hostPath("Outside/");
    std::filesystem::create_directories(outside);
    root.writeFile("Outside/kept", "outside!");
    int foldersMoved = 0;
    // Six fixed seeds make every run repeat the same changes.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        // Names come from kNames, so changes keep hitting the same names in differing case.
        auto pick = [&] { return kNames[random() % kNames.size()]; };
        auto size = [&] { return static_cast<std::size_t>(random() % 50); };
        struct Change {
            const char* fact;
            std::function<void()> make;
        };
        // Failures of these calls are ignored: the picked name need not exist, and the comparison
        // judges whatever happened.
        const std::vector<Change> changes = {
            {"a replace through the store", [&] { writeThrough(store, pick(), kStreamReplace, size()); }},
            {"a write through the store", [&] { writeThrough(store, pick(), kStreamWrite, size()); }},
            {"an append by another store", [&] { writeThrough(other, pick(), kStreamAppend, size()); }},
            {"a delete through the store",
                [&] {
                    RecordingCallback deleted;
                    store.deleteItem(pick().c_str(), &deleted);
                }},
            {"a file written behind its back",
                [&] { root.writeFile(kFolder + pick(), std::string(size(), 'y')); }},
            {"a file truncated behind its back", [&] { (void)::truncate(host(pick()).c_str(), 3); }},
            {"a rename within the folder",
                [&] { (void)::rename(host(pick()).c_str(), host(pick()).c_str()); }},
            {"a file moved out", [&] { (void)::rename(host(pick()).c_str(), (outside + "out").c_str()); }},
            {"a file moved in",
                [&] {
                    root.writeFile("Outside/in", std::string(size(), 'i'));
                    (void)::rename((outside + "in").c_str(), host(pick()).c_str());
                }},
            {"a delete behind its back", [&] { (void)::unlink(host(pick()).c_str()); }},
            {"a file replaced by a folder",
                [&] {
                    const std::string name = pick();
                    (void)::unlink(host(name).c_str());
                    (void)::mkdir(host(name).c_str(), 0755);
                }},
            {"a folder removed", [&] { (void)::rmdir(host(pick()).c_str()); }},
            {"a file replaced by a link to another of the folder",
                [&] {
                    const std::string name = pick();
                    (void)::unlink(host(name).c_str());
                    (void)::symlink(pick().c_str(), host(name).c_str());
                }},
            {"a file replaced by a link outside",
                [&] {
                    const std::string name = pick();
                    (void)::unlink(host(name).c_str());
                    (void)::symlink((outside + "kept").c_str(), host(name).c_str());
                }},
            {"a file outside the folder grows",
                [&] { root.writeFile("Outside/kept", std::string(size(), 'k')); }},
            {"many changes at once",
                [&] {
                    for (int i = 0; i < 6000; ++i)
                        root.writeFile(kFolder + std::string("many") + std::to_string(i), "m");
                    // All but a few go again, so the notes overflow.
                    for (int i = 0; i < 6000; ++i) {
                        // About one file in a thousand survives.
                        if (random() % 1000 != 0)
                            (void)::unlink(host("many" + std::to_string(i)).c_str());
                    }
                }},
            {"the folder renamed away and another made",
                [&] {
                    (void)::rename(root.hostPath("Storage Card/Msgs").c_str(),
                        (outside + "old" + std::to_string(foldersMoved++)).c_str());
                    // The rename above moves each folder to a new outside name from the counter;
                    // this write makes a new folder under the old path.
                    root.writeFile(kFolder + pick(), std::string(size(), 'n'));
                }},
            {"the folder renamed away and back",
                [&] {
                    (void)::rename(root.hostPath("Storage Card/Msgs").c_str(), (outside + "away").c_str());
                    (void)::rename((outside + "away").c_str(), root.hostPath("Storage Card/Msgs").c_str());
                }},
            {"the folder removed", [&] { std::filesystem::remove_all(root.hostPath("Storage Card/Msgs")); }},
            {"a folder of another spelling beside it",
                [&] { root.writeFile("Storage Card/msgs/" + pick(), std::string(size(), 's')); }},
            {"the folder of another spelling removed",
                [&] { std::filesystem::remove_all(root.hostPath("Storage Card/msgs")); }},
        };
        // Sixty changes per seed, each followed by a full comparison.
        for (int round = 0; round < 60; ++round) {
            const Change& change = changes[random() % changes.size()];
            change.make();
            const std::string fact
                = "seed " + std::to_string(seed) + " round " + std::to_string(round) + ": " + change.fact;
            compareWithFolder(store, fact);
            // Stops at the first failing round so one fault does not flood the output.
            if (HasFailure())
                return;
        }
        // Each seed starts from an empty folder.
        std::filesystem::remove_all(root.hostPath(kFolder));
        std::filesystem::create_directories(root.hostPath(kFolder));
    }
}

// A link's target changes without a note of the folder; a link to nothing is
// an entry, but its name reaches no file (not a file of another spelling).
TEST_F(PlatformStoreListingTest, LinksAreSizedByWhatTheyReachNow)
{
    // toA is a relative link inside the folder, photo an absolute link outside, and note a link to
    // nothing beside the file Note.
    root.writeFile("Outside/photo", "12345");
    root.writeFile(std::string(kFolder) + "Note", "mixed");
    root.writeFile(std::string(kFolder) + "a", "aa");
    ASSERT_EQ(::symlink("a", host("toA").c_str()), 0);
    ASSERT_EQ(::symlink(root.hostPath("Outside/photo").c_str(), host("photo").c_str()), 0);
    ASSERT_EQ(::symlink("gone", host("note").c_str()), 0);
    CVXLPlatformMessageStore store;
    compareWithFolder(store, "at the start");
    struct Step {
        const char* fact;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"the target in the folder grows", [&] { writeThrough(store, "a", kStreamAppend, 10); }},
        {"the target outside grows", [&] { root.writeFile("Outside/photo", std::string(40, 'p')); }},
        {"the target outside goes", [&] { std::filesystem::remove(root.hostPath("Outside/photo")); }},
        {"a link to nothing made", [&] { ASSERT_EQ(::symlink("nowhere", host("A").c_str()), 0); }},
    };
    for (const Step& step : steps) {
        step.change();
        compareWithFolder(store, step.fact);
    }
}

// The folder is the one the device root's map reaches now: a folder spelled
// exactly as the store's appears beside the one of another spelling listed
// so far.
TEST_F(PlatformStoreListingTest, TheFolderOfTheExactSpellingTakesOverWhenItAppears)
{
    // Only the folder spelled msgs exists at first.
    root.writeFile("Storage Card/msgs/old", "other spelling");
    std::filesystem::remove_all(root.hostPath(kFolder));
    CVXLPlatformMessageStore store;
    compareWithFolder(store, "the other spelling alone");
    // The exact spelling now exists, and the comparison follows whatever the map reaches.
    root.writeFile(std::string(kFolder) + "new", "exact");
    compareWithFolder(store, "the exact spelling beside it");
    // The replace lands in the exact folder and leaves the other spelling's file as it was.
    writeThrough(store, "old", kStreamReplace, 3);
    EXPECT_EQ(root.readFile(std::string(kFolder) + "old"), "xxx");
    EXPECT_EQ(root.readFile("Storage Card/msgs/old"), "other spelling");
    compareWithFolder(store, "a replace through the store");
}

} // namespace
