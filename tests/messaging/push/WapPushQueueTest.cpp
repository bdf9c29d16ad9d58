#include "engine/messaging/push/WapPushQueue.h"
#include "engine/core/base/VXLByteStream.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "engine/files/VXLFileStoreManager.h"
#include "engine/messaging/push/WapPushRequest.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/support/FileStoreFixture.h"
#include "tests/support/HeapGate.h"
#include "tests/support/RefusingFileStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct PushServices : CWapPushQueue::Services {
    std::uint32_t unclean = 0;
    int waiting = 0;
    std::vector<bool> stored;
    std::uint32_t uncleanShutdowns() override { return unclean; }
    void pushWaiting() override { ++waiting; }
    void queueStored(bool ok) override { stored.push_back(ok); }
};

// The queue over a real File Store Manager in a fresh device root; the file
// is written and read back by the Python peer, which knows only the layout.
struct PushQueueRig : FileStoreFixture {
    CVXLFileStoreManager files;
    CWapPushQueue queue;
    PushServices services;
    CVXLEventHandler source;

    // Attaches the jobs; their start events wait for the next step.
    void attach()
    {
        files.setFileStore(&store);
        queue.setFileStoreManager(&files);
        queue.setServices(&services);
        driver.attach(&files);
        driver.attach(&source);
        driver.attach(&queue);
    }

    void start()
    {
        attach();
        driver.runUntilIdle();
    }

    void push(const std::string& pdu, std::uint32_t fetchNow = 0)
    {
        auto* request = new CWapPushRequest;
        request->setReplyWanted(false);
        request->item.fetchNow = fetchNow;
        request->item.pdu = bytesOf(pdu);
        source.post(&queue, request);
    }

    // The file as the peer reads it.
    std::string peerRead()
    {
        return runPython(
            "'" TESSEL_SOURCE_DIR "/tests/peers/push_queue_file.py' read '" + hostFile("state.wq") + "'");
    }

    void peerWrite(const std::string& json)
    {
        const std::string input = root.hostPath("queue.json");
        std::ofstream(input) << json;
        runPython("'" TESSEL_SOURCE_DIR "/tests/peers/push_queue_file.py' write '" + hostFile("state.wq")
            + "' < '" + input + "'");
    }

    std::vector<std::string> held()
    {
        std::vector<std::string> pdus;
        CWapPushQueue copy;
        CVXLByteBuffer bytes;
        queue.serialise(bytes);
        copy.parse(bytes);
        CWapPushItem item;
        while (copy.count() != 0) {
            const CWapPushItem* head = copy.peekHead();
            pdus.push_back(std::string(reinterpret_cast<const char*>(head->pdu.data()), head->pdu.length())
                + "/" + std::to_string(head->attempts));
            copy.popHead(&item);
        }
        return pdus;
    }

    std::string log()
    {
        CVXLLog::flush();
        return root.readFile("log/engine.log");
    }
};

class WapPushQueueTest : public ::testing::Test, public PushQueueRig { };

std::string itemJson(const std::string& hexPdu, std::uint32_t attempts, std::uint32_t fetchNow = 0)
{
    return "{\"attempts\": " + std::to_string(attempts) + ", \"fetchNow\": " + std::to_string(fetchNow)
        + ", \"pdu\": \"" + hexPdu + "\"}";
}

TEST_F(WapPushQueueTest, AnEmptiedQueueIsSavedAsFiveBytes)
{
    start();
    EXPECT_TRUE(queue.isLoaded());
    EXPECT_FALSE(hostFileExists("state.wq")) << "loading saves nothing";
    push("abc", 1);
    driver.runUntilIdle();
    EXPECT_EQ(peerRead(), "{\"items\": [" + itemJson("616263", 0, 1) + "]}\n");
    CWapPushItem out;
    ASSERT_TRUE(queue.popHead(&out));
    EXPECT_EQ(out.fetchNow, 1u);
    EXPECT_EQ(out.pdu.length(), 3u);
    driver.runUntilIdle();
    EXPECT_EQ(readHostFile("state.wq"), std::string("\x02\x00\x00\x00\x00", 5));
    EXPECT_EQ(queue.pendingWrites(), 0u);
    EXPECT_FALSE(queue.popHead(&out));
}

// Saves are served in the order they were made: the file ends as the last
// change left the queue, however many writes were out at once.
TEST_F(WapPushQueueTest, ManyChangesInARowLeaveTheLastQueueOnDisk)
{
    start();
    for (int i = 0; i < 6; ++i)
        push(std::string(1, static_cast<char>('a' + i)));
    driver.runUntilIdle();
    queue.popHead(nullptr);
    queue.retryHead();
    EXPECT_GE(queue.pendingWrites(), 2u);
    driver.runUntilIdle();
    EXPECT_EQ(queue.pendingWrites(), 0u);
    EXPECT_EQ(peerRead(),
        "{\"items\": [" + itemJson("63", 0) + ", " + itemJson("64", 0) + ", " + itemJson("65", 0) + ", "
            + itemJson("66", 0) + ", " + itemJson("62", 1) + "]}\n");
    EXPECT_EQ(services.waiting, 1 + 6);
}

TEST_F(WapPushQueueTest, AFailingHeadGoesToTheTailTwiceAndIsDroppedAtTheThirdFailure)
{
    start();
    push("x");
    push("y");
    driver.runUntilIdle();
    queue.retryHead();
    EXPECT_EQ(held(), (std::vector<std::string> {"y/0", "x/1"}));
    queue.retryHead(); // y fails once
    queue.retryHead();
    EXPECT_EQ(held(), (std::vector<std::string> {"y/1", "x/2"}));
    queue.retryHead();
    queue.retryHead(); // x's third failure
    EXPECT_EQ(held(), (std::vector<std::string> {"y/2"}));
    queue.retryHead();
    EXPECT_EQ(queue.count(), 0u);
    driver.runUntilIdle();
    EXPECT_EQ(readHostFile("state.wq"), std::string("\x02\x00\x00\x00\x00", 5));
}

// Pushes beyond the bound with none failed are held, up to twice the bound.
TEST_F(WapPushQueueTest, APushBeyondWhatTheQueueHoldsIsDroppedLoggedAndTheQueueSaved)
{
    start();
    for (std::uint32_t i = 0; i <= CWapPushQueue::kMaxHeld; ++i)
        push("p" + std::to_string(i));
    driver.runUntilIdle();
    EXPECT_EQ(queue.count(), CWapPushQueue::kMaxHeld);
    EXPECT_EQ(held().back(), "p39/0");
    EXPECT_NE(log().find("push queue: full, none failed; a push held as item 21"), std::string::npos);
    EXPECT_NE(log().find("push queue: a push of 3 bytes dropped, 40 held"), std::string::npos);
    EXPECT_NE(peerRead().find(testHex("p39")), std::string::npos) << "p39 saved";
    EXPECT_EQ(peerRead().find(testHex("p40")), std::string::npos) << "p40 not saved";
}

// A full queue gives a new push the place of the item that failed most
// often, the first of them; never the head, which may be out, nor an item
// not tried yet. With none such the new push is held beyond the bound, and
// the next failure makes room: the failed item is dropped.
TEST_F(WapPushQueueTest, AFullQueueDropsTheMostFailedItemForANewPush)
{
    struct Case {
        const char* what;
        std::vector<std::uint32_t> failures; // per item p0..p19 before the new push
        const char* dropped; // null: the new push is dropped
    };
    std::vector<std::uint32_t> none(CWapPushQueue::kMaxItems, 0);
    std::vector<std::uint32_t> some = none;
    some[3] = 1;
    some[7] = 2;
    some[12] = 2;
    std::vector<std::uint32_t> onlyHead = none;
    onlyHead[0] = 2;
    const Case cases[] = {
        {"none failed", none, nullptr},
        {"the first of the most failed", some, "p7"},
        {"only the head failed", onlyHead, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string json = "{\"items\": [";
        for (std::uint32_t i = 0; i < CWapPushQueue::kMaxItems; ++i) {
            const std::string pdu = "p" + std::to_string(i);
            json += (i ? ", " : "") + itemJson(testHex(pdu), c.failures[i]);
        }
        PushQueueRig rig;
        rig.peerWrite(json + "]}");
        rig.start();
        ASSERT_EQ(rig.queue.count(), CWapPushQueue::kMaxItems);
        rig.push("new");
        rig.driver.runUntilIdle();
        const std::vector<std::string> held = rig.held();
        ASSERT_EQ(held.size(), CWapPushQueue::kMaxItems + (c.dropped ? 0 : 1));
        EXPECT_EQ(held.back(), "new/0");
        EXPECT_EQ(held.front().rfind("p0/", 0), 0u);
        EXPECT_NE(rig.peerRead().find(testHex("new")), std::string::npos) << "the new push is saved";
        if (!c.dropped) {
            rig.queue.retryHead();
            EXPECT_EQ(rig.queue.count(), CWapPushQueue::kMaxItems);
            EXPECT_EQ(rig.held().front().rfind("p1/", 0), 0u) << "p0 dropped";
            EXPECT_NE(rig.log().find(c.failures[0] ? "a push dropped after 3 attempts"
                                                   : "full, a push tried 1 times dropped for a new one"),
                std::string::npos);
        }
        if (c.dropped) {
            for (const std::string& item : held)
                EXPECT_NE(item.rfind(std::string(c.dropped) + "/", 0), 0u) << item;
            EXPECT_NE(rig.log().find("full, a push tried 2 times dropped for a new one"), std::string::npos);
        }
    }
}

// Files written by the peer: what loads, and what the load logs.
TEST(WapPushQueueLoad, TakesWholeQueuesOnly)
{
    std::string fortyFive;
    for (int i = 0; i < 45; ++i)
        fortyFive += std::string(i ? ", " : "") + itemJson("aa" + std::to_string(10 + i), 1);
    struct Case {
        const char* what;
        std::string json; // written by the peer; empty: `raw` is written
        std::string raw;
        std::uint32_t loaded;
        const char* logged;
    };
    const Case cases[] = {
        {"two items", "{\"items\": [" + itemJson("0102", 0, 1) + ", " + itemJson("", 2) + "]}", "", 2,
            nullptr},
        {"45 items load the first 40", "{\"items\": [" + fortyFive + "]}", "", 40,
            "holds 45 items, the first 40"},
        {"empty queue", "{\"items\": []}", "", 0, nullptr},
        {"another format", "", std::string("\x01\x00\x00\x00\x00", 5), 0, "damaged"},
        {"a length beyond the bytes", "",
            std::string("\x02\x01\x00\x00\x00"
                        "\x00\x00\x00\x00"
                        "\x00\x00\x00\x00"
                        "\xff\xff\xff\x7f"
                        "ab",
                19),
            0, "damaged"},
        {"a count beyond the items", "{\"count\": 3, \"items\": [" + itemJson("01", 0) + "]}", "", 0,
            "damaged"},
        {"bytes after the last item", "", std::string("\x02\x00\x00\x00\x00zz", 7), 0, "damaged"},
        {"cut in the count", "", std::string("\x02\x00", 2), 0, "damaged"},
        {"an empty file", "", "", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PushQueueRig fresh;
        if (!c.json.empty())
            fresh.peerWrite(c.json);
        else
            fresh.writeHostFile("state.wq", c.raw);
        const std::string original = fresh.readHostFile("state.wq");
        fresh.start();
        EXPECT_TRUE(fresh.queue.isLoaded());
        EXPECT_EQ(fresh.queue.count(), c.loaded);
        if (c.logged)
            EXPECT_NE(fresh.log().find(c.logged), std::string::npos) << fresh.log();
        else
            EXPECT_EQ(fresh.log().find("push queue"), std::string::npos) << fresh.log();
        // A damaged file is kept aside before a save replaces it.
        const bool damaged = c.logged && std::string(c.logged) == "damaged";
        EXPECT_EQ(fresh.hostFileExists("state.wq.bad"), damaged);
        if (damaged) {
            EXPECT_EQ(fresh.readHostFile("state.wq.bad"), original);
        }
    }
}

// A full heap is no damage: whichever block of a load the heap refuses, the
// queue takes the file whole or stays as it was, and the refusal is told.
TEST(WapPushQueueLoad, ALoadTheHeapRefusesLeavesTheQueueAsItWas)
{
    if (!kHeapGated)
        GTEST_SKIP() << "the sanitizer's allocator is not gated";
    const auto file = [](std::vector<std::string> pdus) {
        CVXLByteStream out;
        out.writeByte(CWapPushQueue::kFormat);
        out.writeUInt32(static_cast<std::uint32_t>(pdus.size()));
        for (const std::string& pdu : pdus) {
            out.writeUInt32(1);
            out.writeUInt32(0);
            CVXLByteBuffer bytes;
            bytes.append(pdu.data(), static_cast<std::uint32_t>(pdu.size()));
            out.writeBuffer(bytes);
        }
        return CVXLByteBuffer(out);
    };
    const CVXLByteBuffer before = file({"held before"});
    const CVXLByteBuffer bytes = file({"first push of the file", "second", "third"});
    for (std::uint64_t refused = 0;; ++refused) {
        CWapPushQueue queue;
        ASSERT_TRUE(queue.parse(before));
        bool noMemory;
        const auto [whole, anyRefused]
            = testRefusingFrom(refused, [&] { return queue.parse(bytes, &noMemory); });
        EXPECT_EQ(queue.count(), whole ? 4u : 1u) << "request " << refused;
        EXPECT_NE(whole, noMemory) << "request " << refused;
        const CWapPushItem* head = queue.peekHead();
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(head->pdu.data()), head->pdu.length()), "held before");
        if (!anyRefused) {
            EXPECT_TRUE(whole);
            break;
        }
    }
}

// After a run that ended without a clean shut-down the head counts one more
// attempt and is dropped once it had two; a clean start changes nothing.
TEST(WapPushQueueLoad, AnUncleanShutDownCountsAgainstTheHead)
{
    struct Case {
        const char* what;
        std::uint32_t unclean;
        std::uint32_t headAttempts;
        std::string after; // the peer's reading of the file, empty: not written
        bool backAfterCrash;
    };
    const Case cases[] = {
        {"clean start", 0, 1, "", false},
        {"attempts 0", 1, 0, "{\"items\": [" + itemJson("aa", 1) + ", " + itemJson("bb", 0) + "]}\n", true},
        {"attempts 1", 3, 1, "{\"items\": [" + itemJson("aa", 2) + ", " + itemJson("bb", 0) + "]}\n", true},
        {"attempts 2", 1, 2, "{\"items\": [" + itemJson("bb", 0) + "]}\n", false},
        {"attempts beyond the signed range", 1, 0xFFFFFFFFu, "{\"items\": [" + itemJson("bb", 0) + "]}\n",
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PushQueueRig fresh;
        fresh.peerWrite("{\"items\": [" + itemJson("aa", c.headAttempts) + ", " + itemJson("bb", 0) + "]}");
        const std::string before = fresh.readHostFile("state.wq");
        fresh.services.unclean = c.unclean;
        fresh.start();
        if (c.after.empty()) {
            EXPECT_EQ(fresh.readHostFile("state.wq"), before);
            EXPECT_EQ(fresh.queue.count(), 2u);
        } else {
            EXPECT_EQ(fresh.peerRead(), c.after);
        }
        ASSERT_NE(fresh.queue.peekHead(), nullptr);
        EXPECT_EQ(fresh.queue.peekHead()->backAfterCrash, c.backAfterCrash);
    }
}

// Only a missing state.wq starts the queue empty: one that is there but
// cannot be read is never replaced by a queue that lacks its pushes.
TEST(WapPushQueueLoad, AFileThatCannotBeReadIsNeverReplaced)
{
    enum class Standing { Nothing, Folder, RefusedFile };
    const struct {
        const char* what;
        Standing standing;
    } cases[] = {
        {"no file", Standing::Nothing},
        {"a folder in the file's place", Standing::Folder},
        {"a file whose open is refused", Standing::RefusedFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PushQueueRig rig;
        RefusingOpenFileStore unreadable;
        unreadable.refused = CWapPushQueue::kFileName;
        rig.attach();
        if (c.standing == Standing::RefusedFile) {
            rig.peerWrite("{\"items\": [" + itemJson("6f6c64", 1) + "]}");
            rig.files.setFileStore(&unreadable);
        } else if (c.standing == Standing::Folder) {
            std::filesystem::create_directories(rig.hostFile("state.wq") + "/x");
        }
        const std::string before = c.standing == Standing::RefusedFile ? rig.readHostFile("state.wq") : "";
        rig.driver.runUntilIdle();
        rig.push("abc");
        rig.driver.runUntilIdle();
        EXPECT_EQ(rig.queue.count(), 1u);
        if (c.standing == Standing::Nothing) {
            EXPECT_EQ(rig.peerRead(), "{\"items\": [" + itemJson("616263", 0) + "]}\n");
            continue;
        }
        if (c.standing == Standing::RefusedFile)
            EXPECT_EQ(rig.readHostFile("state.wq"), before);
        else
            EXPECT_TRUE(std::filesystem::is_directory(rig.hostFile("state.wq")));
        EXPECT_NE(rig.log().find("state.wq not read (result 1); saves held"), std::string::npos) << rig.log();
    }
}

// A save that fails is reported, the push stays queued in memory, and the
// next save stores the whole queue.
TEST_F(WapPushQueueTest, AFailedSaveIsReportedAndTheNextStoresTheQueue)
{
    start();
    // A folder where the file goes: the write cannot replace it.
    ASSERT_EQ(std::system(("mkdir -p '" + hostFile("state.wq") + "/x'").c_str()), 0);
    push("abc");
    driver.runUntilIdle();
    EXPECT_EQ(services.stored, std::vector<bool> {false});
    EXPECT_FALSE(queue.stored());
    EXPECT_EQ(queue.count(), 1u);
    EXPECT_NE(log().find("state.wq not written"), std::string::npos) << log();
    ASSERT_EQ(std::system(("rm -rf '" + hostFile("state.wq") + "'").c_str()), 0);
    queue.save();
    driver.runUntilIdle();
    EXPECT_EQ(services.stored, (std::vector<bool> {false, true}));
    EXPECT_TRUE(queue.stored());
    EXPECT_EQ(peerRead(), "{\"items\": [" + itemJson("616263", 0) + "]}\n");
}

// A push that arrives before the saved queue is in waits behind it.
TEST_F(WapPushQueueTest, APushDuringTheLoadIsQueuedBehindTheSavedItems)
{
    peerWrite("{\"items\": [" + itemJson("6f6c64", 0) + "]}");
    attach();
    driver.step();
    ASSERT_FALSE(queue.isLoaded());
    push("new");
    driver.step();
    EXPECT_EQ(queue.count(), 0u) << "the push waits for the load";
    driver.runUntilIdle();
    EXPECT_EQ(held(), (std::vector<std::string> {"old/0", "new/0"}));
}

// The stop is answered once every write has been answered, so a shut-down
// never stops the File Store Manager under the queue's last save.
TEST_F(WapPushQueueTest, TheStopWaitsForTheWritesStillOut)
{
    start();
    push("one");
    push("two");
    driver.step();
    driver.step();
    ASSERT_GT(queue.pendingWrites(), 0u);
    queue.stop();
    driver.step();
    EXPECT_TRUE(queue.isActive());
    driver.runUntilIdle();
    EXPECT_EQ(queue.runState(), kHandlerFinished);
    EXPECT_EQ(queue.pendingWrites(), 0u);
    EXPECT_EQ(peerRead(), "{\"items\": [" + itemJson("6f6e65", 0) + ", " + itemJson("74776f", 0) + "]}\n");
}

} // namespace
