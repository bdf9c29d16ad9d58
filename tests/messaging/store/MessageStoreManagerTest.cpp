/*
 * Tests CMessageStoreManager over the platform message store on a temporary device root.
 * StoreFixture wires the manager to a BudgetStore, a thread database that saves through a file
 * store manager, and services that record every published counter. Tests seed message and index
 * files with the msgstore peer first, since the manager is attached and loads only in start().
 * Each request is posted from a TraceJob and the driver is run to idle, and the peer then reads
 * the folder back. BudgetStore lets a test set the free budget, cut appends in half or refuse one
 * file's open, to reach the manager's room-making, index-mending and reconcile paths.
 */
#include "engine/messaging/store/MessageStoreManager.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatform.h"
#include "engine/core/platform/VXLPlatformFileStore.h"
#include "engine/core/platform/VXLPlatformMessageStore.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/files/VXLFileStoreManager.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/messaging/threads/VXLThreadDB.h"
#include "engine/transfer/VXLFileStreamSinkJob.h"
#include "engine/transfer/VXLPushOpenRequest.h"
#include "engine/transfer/VXLPushToFileAdapterJob.h"
#include "engine/transfer/VXLPushWriteRequest.h"
#include "engine/transfer/VXLXferJobBase.h"
#include "engine/transport/mime/VXLMultipartBody.h"
#include "engine/transport/mms/VXLMmsPdu.h"
#include "engine/transport/mms/VXLWspPduDecoder.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/support/JobTreeDriver.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/transport/MmsTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Reply code given to every request built here; the requester's results list records the answer
// each one gets.
constexpr std::int32_t kStoreReply = 900;
// The services' clock; a new message's id is stamped from it, so the first inbox store gives
// "i1700000000_0", and one second later "i1700000001_0".
constexpr std::uint32_t kStoreManagerNow = 1700000000;

// A stream whose appends write the first half of their bytes and fail, as a
// full disk does.
class CutAppendStream : public CVXLPlatformFileStream {
public:
    using CVXLPlatformFileStream::CVXLPlatformFileStream;
    // Remembers whether this open appends, so only appends are cut and every other write goes
    // through whole.
    void open(const char* name, std::uint32_t mode, CVXLCallback* sink) override
    {
        appending_ = mode == kStreamAppend;
        CVXLPlatformFileStream::open(name, mode, sink);
    }
    void write(CVXLSinkInterface* source) override
    {
        if (!appending_)
            return CVXLPlatformFileStream::write(source);
        // Wraps the caller's source so the base writes only half of it: an index entry of 13 id
        // chars plus its NUL writes 7 bytes.
        struct Half : CVXLSinkInterface {
            CVXLSinkInterface* whole;
            const std::uint8_t* getData() override { return whole->getData(); }
            std::uint32_t getLength() override { return whole->getLength() / 2; }
            // Passes the base's consumed count to the real source so its position follows what was
            // actually written.
            void consume(std::uint32_t count, std::uint32_t error) override { whole->consume(count, error); }
        } half;
        half.whole = source;
        CVXLPlatformFileStream::write(&half);
        // The failure is reported after the half is on disk, leaving the partial entry a full disk
        // would leave.
        source->consume(0, kPlatformWriteFailed);
    }

private:
    bool appending_ = false;
};

// A stream that cannot open one file, as a card that fails to read it.
class RefusedOpenStream : public CVXLPlatformFileStream {
public:
    RefusedOpenStream(const CVXLString& folder, const std::string& refused)
        : CVXLPlatformFileStream(folder, PlatformNameRule::NameOrPath)
        , refused_(refused)
    {
    }
    // Only the exact name is refused (the comparison is case-sensitive); the open fails through
    // the sink at once and no file is touched.
    void open(const char* name, std::uint32_t mode, CVXLCallback* sink) override
    {
        if (refused_ == name)
            return vxlReport(sink, kPlatformOpenFailed);
        CVXLPlatformFileStream::open(name, mode, sink);
    }

private:
    std::string refused_;
};

// The platform message store with the free budget the test sets (unset: the
// platform's own), appends cut short and one file refused when asked.
class BudgetStore : public CVXLPlatformMessageStore {
public:
    // With a budget set, the second of the three reported values is that budget and the other two
    // are 0; the status query reads the budget back as freeBudget.
    void info(CVXLCallback* sink) override
    {
        if (budget < 0)
            return CVXLPlatformMessageStore::info(sink);
        vxlReport(sink, 0);
        vxlReport(sink, static_cast<std::uint32_t>(budget));
        vxlReport(sink, 0);
    }
    // A refused open takes precedence over cut appends; with neither set the platform's own stream
    // is used.
    CVXLPlatformFileStream* openStream() override
    {
        if (!refusedOpen.empty())
            return new RefusedOpenStream(folder(), refusedOpen);
        if (!cutAppends)
            return CVXLPlatformMessageStore::openStream();
        return new CutAppendStream(folder(), PlatformNameRule::NameOrPath);
    }
    // The two test streams are made here with new, so they are deleted here; any other stream goes
    // back to the platform store.
    void closeStream(CVXLPlatformFileStream* stream) override
    {
        if (dynamic_cast<CutAppendStream*>(stream) || dynamic_cast<RefusedOpenStream*>(stream))
            delete stream;
        else
            CVXLPlatformMessageStore::closeStream(stream);
    }
    // Negative means the platform's own report; otherwise the free bytes the manager sees when it
    // decides whether to make room.
    std::int64_t budget = -1;
    bool cutAppends = false;
    // Name whose open fails; empty means no open is refused.
    std::string refusedOpen;
};

// Every counter is kept as its decimal text under its key, so a counter never published reads as
// "". limit and now can be changed mid-test to reach the store limit or a new second.
struct ManagerStoreServices : CMessageStoreManager::Services {
    std::map<std::string, std::string> counters;
    std::uint32_t limit = 100;
    std::uint32_t now = kStoreManagerNow;
    std::uint32_t messageLimit() override { return limit; }
    void setCounter(const char* key, std::uint32_t value) override { counters[key] = std::to_string(value); }
    void setHasNewMessages() override { counters[kPersHasNewMessages] = "1"; }
    std::uint32_t nowSeconds() override { return now; }
};

// Segment 0 of a seeded message: sender, recipient, sent time, an image count of 1, header "22",
// and a body the summary reads carry.
std::string summaryOf(const char* from, const char* sent = "1699999999")
{
    return segment({{"X-QV-From-Address", from}, {"X-QV-To-Address-List", "5551111"},
                       {"X-QV-Message-Sent-Time", sent}, {"X-QV-Image-Count", "1"}, {"22", "subject"}},
        "summary body");
}

// The thread database publishes the inbox new count as the Client does.
struct ManagerThreadServices : CVXLThreadDB::Services {
    // Sends the thread database's new count into the same counter map as the store's counters, so
    // tests read both through counter().
    explicit ManagerThreadServices(ManagerStoreServices& to)
        : services(to)
    {
    }
    CVXLString ownNumber() const override { return CVXLString(); }
    void setNewMessageCount(std::uint32_t count) override { services.setCounter(kPersInboxNewCount, count); }
    ManagerStoreServices& services;
};

struct StoreFixture : ::testing::Test {
    TempDeviceRoot root;
    JobTreeDriver driver;
    BudgetStore store;
    // The thread database saves into the working folder.
    CVXLPlatformFileStore fileStore;
    CVXLFileStoreManager files;
    ManagerStoreServices services;
    // services is declared above, so it is constructed before this reference to it is taken.
    ManagerThreadServices threadServices {services};
    CVXLThreadDB threads;
    CMessageStoreManager manager;
    TraceJob requester {"requester"};

    // The file store manager and thread database are attached at construction; the manager waits
    // for start() so a test can seed files before its load.
    StoreFixture()
    {
        manager.setStore(&store);
        manager.setThreadDB(&threads);
        manager.setServices(&services);
        threads.setServices(&threadServices);
        files.setFileStore(&fileStore);
        threads.setFileStoreManager(&files);
        driver.attach(&files);
        driver.attach(&threads);
        driver.attach(&requester);
        driver.runUntilIdle();
    }
    // Stops the manager before the thread database and file store manager it uses, draining after
    // each, and skips any that a test already stopped.
    ~StoreFixture() override
    {
        for (CVXLEventHandler* job : {static_cast<CVXLEventHandler*>(&manager),
                 static_cast<CVXLEventHandler*>(&threads), static_cast<CVXLEventHandler*>(&files)}) {
            if (job->isActive())
                job->stop();
            driver.runUntilIdle();
        }
    }

    std::string folder() const { return hostFolderOf(store); }
    std::string path(const std::string& name) const { return folder() + "/" + name; }
    bool exists(const std::string& name) const { return hostFileExists(path(name)); }
    void writeMessage(const std::string& name, const std::vector<std::string>& segments)
    {
        writeMessageFile(path(name), segments, root.hostPath("seed.json"));
    }
    // The ids go through the scratch JSON file to the peer, which writes the index in the store's
    // own format; a non-zero status fails the test.
    void writeIndex(const std::string& name, const std::string& idsJson)
    {
        writeHost(root.hostPath("seed.json"), idsJson);
        int status = -1;
        const std::string out = msgstore({"index-write", root.hostPath("seed.json"), path(name)}, &status);
        ASSERT_EQ(status, 0) << out;
    }
    // The folder as the peer reads it.
    std::string peer(const std::string& command = "store-read", const std::string& file = "")
    {
        int status = -1;
        const std::string out = msgstore({command, file.empty() ? folder() : path(file)}, &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }

    void start()
    {
        driver.attach(&manager);
        driver.runUntilIdle();
        ASSERT_TRUE(manager.isActive());
    }
    // The answer's result (the requester's finishing of the reply resets
    // the event's own).
    std::int32_t send(CVXLEvent& request)
    {
        const std::size_t before = requester.results.size();
        requester.post(&manager, &request);
        driver.runUntilIdle();
        return requester.results.size() > before ? requester.results.back() : -1;
    }
    std::string list(std::uint32_t kind) { return list(kind, manager); }
    // Ids of one list kind joined by commas in the list's own order (newest first), for this
    // fixture's manager or a second one loaded from the same files.
    static std::string list(std::uint32_t kind, const CMessageStoreManager& of)
    {
        std::string out;
        for (std::uint32_t i = 0; i < of.boxCount(kind); ++i)
            out += (i ? "," : "") + std::string(of.boxIdAt(kind, i).c_str());
        return out;
    }
    std::string counter(const char* key) { return services.counters[key]; }
    // The thread database as saved, read by the peer.
    std::string savedThreads() { return savedThreadDatabase(driver, fileStore); }
    // The sum of the visible files' sizes, as the peer counts it.
    std::string peerUsage()
    {
        const std::string read = peer();
        const std::size_t at = read.find("\"usage\": ");
        return read.substr(at + 9, read.find_first_of(",}", at) - at - 9);
    }

    // A new message for the given box; the returned id is the one the manager wrote into the
    // request.
    CVXLString storeNew(const CVXLMessage& message, std::uint32_t box, std::int32_t* result = nullptr)
    {
        CStoreMessageRequest request(kStoreReply);
        request.message = &message;
        request.targetBox = box;
        const std::int32_t answer = send(request);
        if (result)
            *result = answer;
        return request.messageId;
    }
};

// A small message: its headers and one text part as body entity.
CVXLMessage textMessage(const char* from, const char* text = "hello")
{
    CVXLMessage message;
    message.addHeader("X-QV-From-Address", from);
    message.addHeader("X-QV-To-Address-List", "5551111");
    message.addHeader("X-QV-Message-Sent-Time", "1699999000");
    auto* part = new CVXLMimeEntity;
    part->addHeader("Content-Type", "text/plain");
    CVXLByteBuffer body;
    body.appendCString(text);
    part->setBodyBuffer(body);
    message.setBody(CVXLEntityRef(part));
    return message;
}

TEST_F(StoreFixture, AFreshStoreHasItsIndexesAndZeroCounters)
{
    start();
    // A fresh load creates both indexes: "mms.notyet" names the two index files and "mms.new"
    // holds no id.
    EXPECT_EQ(peer("index-read", "mms.notyet"), "[\"mms.new\", \"mms.notyet\"]");
    EXPECT_EQ(peer("index-read", "mms.new"), "[]");
    for (std::uint32_t kind : {0u, 1u, 2u, 3u})
        EXPECT_EQ(manager.boxCount(kind), 0u);
    // Each counter is published on load even when zero, so "0" rather than the "" of a counter
    // never set.
    for (const char* key : {kPersInboxNewCount, kPersInboxTotalCount, kPersPremiumNewCount,
             kPersPremiumTotalCount, kPersSentTotalCount})
        EXPECT_EQ(counter(key), "0") << key;
    EXPECT_EQ(counter(kPersMessageStoreUsage), peerUsage());
}

// Reads past a preview body of any size: across the reads' chunk and below,
// at and above their largest read, and a file cut inside its message
// headers (segment 3), which reads short.
TEST_F(StoreFixture, ReadsFindTheirSegmentsPastABodyOfAnySize)
{
    // Sizes at and around the reads' boundaries named above, plus 0 for an empty preview.
    const std::size_t sizes[] = {0, 3000, 4096, 65536, 65537, 200000};
    // A distinct id per size: 3000 gives "i1700013000_3000", 65536 gives 65536 % 9999 = 5542 and
    // "i1700015542_65536", 200000 gives 20 and "i1700010020_200000".
    const auto idOf = [](std::size_t size) {
        return "i17000" + std::to_string(10000 + size % 9999) + "_" + std::to_string(size);
    };
    for (std::size_t size : sizes) {
        const std::string id = idOf(size);
        // Segments in order: summary, preview body of the given size, totals, message headers, one
        // part; mode 4 reads segments 2 and 3, mode 5 the part.
        writeMessage(id,
            {summaryOf("5550001"), segment({{"Content-Type", "image/jpeg"}}, std::string(size, 'j')),
                segment({{"X-QV-Total-Media-Parts", "1"}}), segment({{"15", "3"}}),
                segment({{"Content-Type", "text/plain"}}, "the part")});
    }
    writeMessage("i1700000001_9",
        {summaryOf("5550001"), segment({}, std::string(70000, 'j')),
            segment({{"X-QV-Total-Media-Parts", "1"}}), segment({{"15", "3"}})});
    // Dropping the last 3 bytes cuts the file inside segment 3, so a read that needs it runs
    // short.
    const std::string cut = readHost(path("i1700000001_9"));
    writeHost(path("i1700000001_9"), cut.substr(0, cut.size() - 3));
    start();

    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string id = idOf(size);
        CStoreReadRequest four(kStoreReply);
        four.mode = 4;
        four.read.messageId = id.c_str();
        EXPECT_EQ(send(four), kResultSucceeded);
        // bodyLength is the preview's size, which the read had to step over to reach the later
        // segments.
        EXPECT_EQ(four.read.bodyLength, size);
        EXPECT_STREQ(four.read.totals.value("X-QV-Total-Media-Parts").c_str(), "1");
        EXPECT_STREQ(four.read.message.value("15").c_str(), "3");
        CStoreReadRequest part(kStoreReply);
        part.mode = 5;
        part.asText = true;
        part.read.messageId = id.c_str();
        EXPECT_EQ(send(part), kResultSucceeded);
        EXPECT_STREQ(part.read.text.c_str(), "the part");
    }
    CStoreReadRequest short4(kStoreReply);
    short4.mode = 4;
    short4.read.messageId = "i1700000001_9";
    // Mode 4 needs the message headers of segment 3, which the cut file ends inside, so it answers
    // kResultDataComplete.
    EXPECT_EQ(send(short4), kResultDataComplete);
    CStoreReadRequest short3(kStoreReply);
    short3.mode = 3;
    short3.read.messageId = "i1700000001_9";
    // Mode 3 stops before segment 3, so the same cut file still succeeds and reports the
    // 70000-byte preview.
    EXPECT_EQ(send(short3), kResultSucceeded);
    EXPECT_EQ(short3.read.bodyLength, 70000u);
}

// Summaries read again after the store changed their file read the change:
// a whole message over its preview, a summary rewritten (by the id's own
// spelling and by another), a message deleted.
TEST_F(StoreFixture, AReadAfterAChangeOfTheFileReadsTheChange)
{
    writeMessage("i1700000001_0",
        {summaryOf("5550001"), segment({}), segment({{"X-QV-Total-Media-Parts", "1"}}), segment({}),
            segment({{"Content-Type", "text/plain"}}, "part")});
    start();
    const CVXLMessage preview = textMessage("5550002");
    const CVXLString stored = storeNew(preview, 0);
    // Returns the sender and the total media parts as "from/total", empty on either side when the
    // read found none, and leaves the read's result in *result.
    auto readFour = [&](const CVXLString& id, std::int32_t* result) {
        CStoreReadRequest four(kStoreReply);
        four.mode = 4;
        four.read.messageId = id;
        *result = send(four);
        return std::string(four.read.summary.value("X-QV-From-Address").c_str()) + "/"
            + four.read.totals.value("X-QV-Total-Media-Parts").c_str();
    };
    auto rewrite = [&](const char* id, const char* from) {
        CStoreSummaryRewriteRequest request(kStoreReply);
        request.messageId = id;
        request.headers.add("X-QV-From-Address", from);
        return send(request);
    };
    // before is the result of a read made before the change, after and result what a read after it
    // returns.
    const struct {
        const char* name;
        CVXLString id;
        std::function<std::int32_t()> change;
        std::int32_t before;
        std::string after;
        std::int32_t result;
    } cases[] = {
        {"whole over preview", stored,
            [&] {
                // The rest of the message stored over the preview with fullMessage 1: a multipart
                // holding the one text part, without headers.
                auto* body = new CVXLMultipartBody;
                body->appendPart(textMessage("5550002").body());
                CVXLMessage rest;
                rest.setBody(CVXLEntityRef(body));
                CStoreMessageRequest whole(kStoreReply);
                whole.messageId = stored;
                whole.fullMessage = 1;
                whole.message = &rest;
                return send(whole);
            },
            kResultDataComplete, "5550002/1", kResultSucceeded},
        {"rewrite", "i1700000001_0", [&] { return rewrite("i1700000001_0", "5550011"); }, kResultSucceeded,
            "5550011/1", kResultSucceeded},
        {"rewrite by another spelling", "i1700000001_0", [&] { return rewrite("I1700000001_0", "5550012"); },
            kResultSucceeded, "5550012/1", kResultSucceeded},
        {"delete", stored,
            [&] {
                CStoreDeleteRequest drop(kStoreReply);
                drop.messageId = stored;
                return send(drop);
            },
            kResultSucceeded, "/", kResultNotFound},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::int32_t result = -1;
        // Two reads before the change, so the read after it has to return the file's change and
        // not what the earlier reads kept.
        readFour(row.id, &result);
        readFour(row.id, &result);
        EXPECT_EQ(result, row.before);
        ASSERT_EQ(row.change(), kResultSucceeded);
        EXPECT_EQ(readFour(row.id, &result), row.after);
        EXPECT_EQ(result, row.result);
    }
}

// More heads read than are kept: the oldest make room, and a summary
// rewritten afterwards reads rewritten whether its head went or stayed.
TEST_F(StoreFixture, HeadsReadPastTheirBudgetStillReadEveryChange)
{
    start();
    std::vector<CVXLString> ids;
    // 60 messages with 7000-byte texts; the letter changes with n so neighbouring bodies differ.
    for (int n = 0; n < 60; ++n) {
        const std::string text(7000, static_cast<char>('a' + n % 26));
        ids.push_back(storeNew(textMessage("5550001", text.c_str()), 0));
        ASSERT_TRUE(ids.back().length());
    }
    auto from = [&](const CVXLString& id) {
        CStoreReadRequest read(kStoreReply);
        read.mode = 2;
        read.read.messageId = id;
        EXPECT_EQ(send(read), kResultSucceeded);
        EXPECT_EQ(read.read.bodyLength, 7000u);
        return std::string(read.read.summary.value("X-QV-From-Address").c_str());
    };
    // Two passes over all 60 make the oldest heads give way to newer ones, as the budget allows.
    for (int round = 0; round < 2; ++round) {
        for (const CVXLString& id : ids)
            EXPECT_EQ(from(id), "5550001");
    }
    // The first and last stored messages are rewritten, so the check covers both the oldest head
    // and the newest.
    for (const CVXLString& id : {ids.front(), ids.back()}) {
        CStoreSummaryRewriteRequest rewrite(kStoreReply);
        rewrite.messageId = id;
        rewrite.headers.add("X-QV-From-Address", "5550002");
        ASSERT_EQ(send(rewrite), kResultSucceeded);
        EXPECT_EQ(from(id), "5550002") << id.c_str();
    }
}

// A store seeded by the peer: temporaries and transfer files go, lists are
// newest first, stale index ids are dropped, an emptied not-yet index gets
// its own names back, and a message without a readable summary is deleted
// by the reconcile.
TEST_F(StoreFixture, ASeededStoreLoadsRepairedAndReconciled)
{
    writeMessage("i1700000001_0", {summaryOf("5550001"), segment({})});
    writeMessage("i1700000003_0", {summaryOf("5550003"), segment({})});
    writeMessage("i1700000002_1", {summaryOf("5550002"), segment({})});
    writeMessage("p1700000005_0", {summaryOf("5550005"), segment({})});
    writeMessage("s1700000004_0", {summaryOf("5550004"), segment({})});
    writeMessage("m1700000006_0", {summaryOf("5550006"), segment({})});
    // A "t" file with only its summary segment; the load deletes it along with the two transfer
    // files.
    writeMessage("t1700000007_0", {summaryOf("5550007")});
    writeHost(path("temp_mms.raw"), "transfer");
    writeHost(path("not_ind_resp.raw"), "transfer");
    writeMessage("i1700000000_0", {summaryOf("5550000"), segment({})});
    const std::string whole = readHost(path("i1700000000_0"));
    // 20 bytes end inside the summary segment, so the reconcile reads the summary damaged and
    // deletes the message.
    writeHost(path("i1700000000_0"), whole.substr(0, 20)); // cut inside segment 0
    // i1699999999_9 names no file, so the load drops it; p1700000005_0 stays and makes the premium
    // message new.
    writeIndex("mms.new", "[\"i1700000003_0\", \"p1700000005_0\", \"i1699999999_9\"]");
    writeIndex("mms.notyet", "[]");

    start();
    for (const char* gone : {"t1700000007_0", "temp_mms.raw", "not_ind_resp.raw", "i1700000000_0"})
        EXPECT_FALSE(exists(gone)) << gone;
    // Inbox ids are listed by their time, newest first, whatever order the files were written in.
    EXPECT_EQ(list(0), "i1700000003_0,i1700000002_1,i1700000001_0");
    EXPECT_EQ(list(2), "p1700000005_0");
    EXPECT_EQ(list(3), "s1700000004_0");
    EXPECT_EQ(peer("index-read", "mms.new"), "[\"i1700000003_0\", \"p1700000005_0\"]");
    EXPECT_EQ(peer("index-read", "mms.notyet"), "[\"mms.new\", \"mms.notyet\"]");
    const std::string read = peer();
    EXPECT_NE(
        read.find(
            "\"lists\": [[\"i1700000003_0\", \"i1700000002_1\", \"i1700000001_0\"], [\"m1700000006_0\"], "
            "[\"p1700000005_0\"], [\"s1700000004_0\"]]"),
        std::string::npos)
        << read;
    // Totals count the three inbox messages, one premium and one sent; the relay copy
    // m1700000006_0 is in no total, and the premium new count comes from its entry in "mms.new".
    EXPECT_EQ(counter(kPersInboxTotalCount), "3");
    EXPECT_EQ(counter(kPersPremiumNewCount), "1");
    EXPECT_EQ(counter(kPersPremiumTotalCount), "1");
    EXPECT_EQ(counter(kPersSentTotalCount), "1");
    EXPECT_EQ(counter(kPersHasNewMessages), "1");
    EXPECT_EQ(counter(kPersMessageStoreUsage), peerUsage());
    // Kinds 0, 2 and 3 entered the thread database; the relay copy did not.
    EXPECT_NE(threads.findMessage("i1700000001_0"), nullptr);
    EXPECT_NE(threads.findMessage("s1700000004_0"), nullptr);
    EXPECT_EQ(threads.findMessage("m1700000006_0"), nullptr);
    EXPECT_EQ(threads.findMessage("i1700000000_0"), nullptr);
    // i1700000003_0 is named in "mms.new", so the thread database marks it new.
    EXPECT_TRUE(threads.isMessageNew("i1700000003_0"));

    // The relay-copy purge takes the kind 1 file and never an index.
    CStoreMmboxPurgeRequest purge(kStoreReply);
    const std::int32_t purgeResult = send(purge);
    EXPECT_EQ(purgeResult, kResultSucceeded);
    EXPECT_FALSE(exists("m1700000006_0"));
    EXPECT_TRUE(exists("mms.new"));
    EXPECT_TRUE(exists("mms.notyet"));
}

// The bytes of a sample retrieve PDU as one string, for the decoder and the store.
std::string retrieveConf()
{
    const mmstest::Bytes bytes = mmstest::sampleBytes("retrieve_conf.mms");
    return std::string(bytes.begin(), bytes.end());
}

// A retrieved PDU stored as a new message and then whole: 4 + n segments,
// each part's body byte-equal to the decoded part, and locators that read
// exactly those bytes.
TEST_F(StoreFixture, StoringANewThenAWholeMessageWritesItsSegments)
{
    const std::string bytes = retrieveConf();
    ASSERT_FALSE(bytes.empty());
    CVXLMmsPdu pdu;
    CVXLWspPduDecoder decoder;
    ASSERT_TRUE(decoder.decode(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), pdu));
    auto* body = static_cast<CVXLMultipartBody*>(pdu.body().get());
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->kind(), CVXLMimeEntity::kMultipart);
    const std::uint32_t parts = body->partCount();
    ASSERT_GE(parts, 2u);

    start();
    std::int32_t result = -1;
    const CVXLString id = storeNew(pdu, 0, &result);
    ASSERT_EQ(result, kResultSucceeded);
    // The first store at kStoreManagerNow takes suffix 0 of that second.
    EXPECT_STREQ(id.c_str(), "i1700000000_0");
    EXPECT_EQ(list(0), "i1700000000_0");
    EXPECT_TRUE(manager.isNew(id));

    CStoreMessageRequest whole(kStoreReply);
    whole.messageId = id;
    whole.fullMessage = 1;
    whole.message = &pdu;
    const std::int32_t wholeResult = send(whole);
    ASSERT_EQ(wholeResult, kResultSucceeded);

    // The peer's segment dump must show the totals segment holding the part count with an empty
    // body.
    const std::string segments = peer("segments", id.c_str());
    EXPECT_NE(segments.find("[[\"X-QV-Total-Media-Parts\", \"" + std::to_string(parts) + "\", null]], \"\"]"),
        std::string::npos)
        << segments;
    const std::string file = readHost(path(id.c_str()));
    // Each part read in mode 5 returns a locator "id|offset|length"; the offset and length are cut
    // from it at the two bars and must pick out the decoded part's bytes from the raw file.
    for (std::uint32_t n = 0; n < parts; ++n) {
        SCOPED_TRACE(n);
        const CVXLMimeEntity* part = body->partAt(n).get();
        const std::string expected(reinterpret_cast<const char*>(part->bodyData()), part->bodyLength());
        CStoreReadRequest read(kStoreReply);
        read.mode = 5;
        read.partIndex = n;
        read.read.messageId = id;
        const std::int32_t readResult = send(read);
        ASSERT_EQ(readResult, kResultSucceeded);
        const std::string locator = read.read.bodyLocator.c_str();
        const std::size_t bar = locator.find('|');
        const std::size_t bar2 = locator.find('|', bar + 1);
        ASSERT_NE(bar2, std::string::npos) << locator;
        EXPECT_EQ(locator.substr(0, bar), id.c_str());
        const std::size_t offset = std::stoul(locator.substr(bar + 1, bar2 - bar - 1));
        const std::size_t length = std::stoul(locator.substr(bar2 + 1));
        EXPECT_EQ(file.substr(offset, length), expected);
        EXPECT_EQ(read.read.bodyLength, expected.size());
    }
    // Read in mode 5, the message is no longer new.
    EXPECT_FALSE(manager.isNew(id));
    EXPECT_EQ(peer("index-read", "mms.new"), "[]");
    const std::string read = peer();
    // The peer counts 4 + parts segments for the whole message: with 2 parts, 6.
    EXPECT_NE(
        read.find("\"" + std::string(id.c_str()) + "\": " + std::to_string(4 + parts)), std::string::npos)
        << read;
    EXPECT_EQ(counter(kPersMessageStoreUsage), peerUsage());
}

// Read modes as one table: which maps come back, whether a body locator
// does, and that only mode 5 marks the message read.
TEST_F(StoreFixture, ReadModesDeliverTheirSegments)
{
    // Two parts after the four fixed segments: a text part and then a GIF part.
    writeMessage("i1700000001_0",
        {summaryOf("5550001"), segment({{"Content-Type", "image/jpeg"}}, "JPEG"),
            segment({{"X-QV-Total-Media-Parts", "2"}}), segment({{"15", "3"}}, "whole"),
            segment({{"Content-Type", "text/plain"}}, "first part"),
            segment({{"Content-Type", "image/gif"}}, "GIF")});
    writeMessage("i1700000002_0",
        {summaryOf("5550002"), segment({}), segment({{"X-QV-Total-Media-Parts", "1"}}), segment({}),
            segment({{"Content-Type", "text/plain"}}, "only part")});
    // Named in "mms.new", the message starts out new, so the table can show which mode clears
    // that.
    writeIndex("mms.new", "[\"i1700000001_0\"]");
    start();

    struct Case {
        std::uint32_t mode;
        std::uint32_t partIndex;
        bool asText;
        // summary, totals, message, content names; the content's type
        std::string maps;
        std::string contentType;
        std::string text;
        bool readAfter;
    };
    // maps gives one digit each for summary, totals, message and content: mode 3's "1101" is
    // summary, totals and the preview's content. Mode 5 is last, as it marks the message read and
    // the rows above check it is still new.
    const Case cases[] = {
        {0, 0, false, "0100", "", "", false},
        {1, 0, false, "1000", "", "", false},
        {6, 0, false, "1000", "", "", false},
        {2, 0, false, "1001", "image/jpeg", "", false},
        {3, 0, false, "1101", "image/jpeg", "", false},
        {4, 0, false, "1111", "image/jpeg", "", false},
        {5, 1, true, "1111", "image/gif", "GIF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CStoreReadRequest read(kStoreReply);
        read.mode = c.mode;
        read.partIndex = c.partIndex;
        read.asText = c.asText;
        read.read.messageId = "i1700000001_0";
        const std::int32_t readResult = send(read);
        EXPECT_EQ(readResult, kResultSucceeded);
        const CVXLStoredMessageRead& r = read.read;
        const std::string maps = std::string(r.summary.nameCount() ? "1" : "0")
            + (r.totals.nameCount() ? "1" : "0") + (r.message.nameCount() ? "1" : "0")
            + (r.content.nameCount() ? "1" : "0");
        EXPECT_EQ(maps, c.maps);
        EXPECT_EQ(r.content.value("Content-Type").c_str(), c.contentType);
        // A body locator comes back exactly when a content map with a type does.
        EXPECT_EQ(r.bodyLocator.length() != 0, !c.contentType.empty());
        EXPECT_EQ(r.text.c_str(), c.text);
        EXPECT_EQ(r.read, c.readAfter);
        EXPECT_EQ(manager.isNew("i1700000001_0"), !c.readAfter);
    }

    // Past the last part: the end of the file.
    CStoreReadRequest past(kStoreReply);
    past.mode = 5;
    // Index 2 is past the file's two parts, so the read runs to the end of the file and answers
    // kResultDataComplete.
    past.partIndex = 2;
    past.read.messageId = "i1700000001_0";
    const std::int32_t pastResult = send(past);
    EXPECT_EQ(pastResult, kResultDataComplete);

    // Part headers: 3 asked of a file holding 2 parts fill 2 (of one part, 1).
    CVXLHeaderMap parts[3];
    CStorePartsQuery query(kStoreReply);
    query.messageId = "i1700000001_0";
    // Three maps are offered; the store fills those it has parts for and leaves the third empty.
    query.partCount = 3;
    query.parts = parts;
    const std::int32_t queryResult = send(query);
    EXPECT_EQ(queryResult, kResultSucceeded);
    EXPECT_STREQ(parts[0].value("Content-Type").c_str(), "text/plain");
    EXPECT_STREQ(parts[1].value("Content-Type").c_str(), "image/gif");
    EXPECT_EQ(parts[2].nameCount(), 0u);
    EXPECT_EQ(query.fileSize, readHost(path("i1700000001_0")).size());
    CVXLHeaderMap one[3];
    CStorePartsQuery single(kStoreReply);
    single.messageId = "i1700000002_0";
    single.partCount = 3;
    single.parts = one;
    EXPECT_EQ(send(single), kResultSucceeded);
    // The one-part message fills one map with its one header, leaving the other two empty.
    EXPECT_EQ(one[0].nameCount(), 1u);
    EXPECT_EQ(one[1].nameCount() + one[2].nameCount(), 0u);

    // A summary filled from a mode 4 read.
    CStoreReadRequest four(kStoreReply);
    four.mode = 4;
    four.read.messageId = "i1700000001_0";
    send(four);
    CVXLMessageSummary summary;
    // The summary is filled from the mode 4 read; the file's message headers give kHigh, and the
    // message reads as read since the mode 5 row above marked it.
    summary.fill(four.read, kStoreManagerNow);
    EXPECT_STREQ(summary.fromAddress().c_str(), "5550001");
    EXPECT_EQ(summary.priority(), CVXLMessageSummary::kHigh);
    EXPECT_EQ(summary.getTotalMediaParts(), 2u);
    EXPECT_TRUE(summary.isRead());
    ASSERT_NE(summary.mediaRef(), nullptr);
}

TEST_F(StoreFixture, BoxStatusAndIdWindows)
{
    writeMessage("i1700000001_0", {summaryOf("1"), segment({})});
    writeMessage("i1700000002_0", {summaryOf("2"), segment({})});
    writeMessage("i1700000003_0", {summaryOf("3"), segment({})});
    writeMessage("s1700000004_0", {summaryOf("4"), segment({})});
    // "mms.new" names one inbox and one sent message; the status query below gives the inbox a new
    // count of 1 and the sent box 0.
    writeIndex("mms.new", "[\"i1700000002_0\", \"s1700000004_0\"]");
    // A fixed budget so every status answer carries the same freeBudget, 5000.
    store.budget = 5000;
    start();

    const struct {
        std::uint32_t kind;
        std::uint32_t count;
        std::uint32_t newCount;
    } statuses[] = {{0, 3, 1}, {3, 1, 0}, {2, 0, 0}, {1, 0, 0}};
    for (const auto& s : statuses) {
        CStoreCountQuery query(kStoreReply);
        query.kind = s.kind;
        EXPECT_EQ(send(query), kResultSucceeded);
        EXPECT_EQ(query.count, s.count) << s.kind;
        EXPECT_EQ(query.newCount, s.newCount) << s.kind;
        EXPECT_EQ(query.freeBudget, 5000u);
    }

    const struct {
        std::uint32_t start;
        std::uint32_t size;
        std::string ids;
    } windows[] = {
        {0, 2, "i1700000003_0,i1700000002_0"}, {1, 5, "i1700000002_0,i1700000001_0"}, {3, 2, ""}, {9, 2, ""}};
    for (const auto& w : windows) {
        CStoreIdListQuery query(kStoreReply);
        query.kind = 0;
        query.start = w.start;
        query.size = w.size;
        const std::int32_t queryResult = send(query);
        std::string ids;
        for (std::uint32_t i = 0; i < query.ids.count(); ++i)
            ids += (i ? "," : "") + std::string(query.ids.at(static_cast<int>(i)).c_str());
        EXPECT_EQ(ids, w.ids) << w.start;
        EXPECT_EQ(query.count, query.ids.count());
        EXPECT_EQ(queryResult, kResultSucceeded);
    }
}

// With the limit of 100 reached, the oldest of the inbox, premium and sent
// lists' last ids goes first (premium wins a tie with the inbox).
TEST_F(StoreFixture, TheLimitEvictsTheOldestOfTheThreeLists)
{
    // Newest inbox message; the three below are older candidates for eviction and the relay copy
    // older still.
    writeMessage("i1699999999_5", {summaryOf("1"), segment({})});
    writeMessage("i1600000003_0", {summaryOf("1"), segment({})});
    writeMessage("p1600000003_0", {summaryOf("1"), segment({})});
    writeMessage("s1600000002_0", {summaryOf("1"), segment({})});
    writeMessage("m1500000000_0", {summaryOf("1"), segment({})});
    // Newer inbox messages up to the limit of 100 (copies of one the peer wrote).
    const std::string filler = readHost(path("i1699999999_5"));
    // 96 copies, n 10 to 105: with the two inbox files, one premium and one sent above, the three
    // lists hold exactly 100.
    for (int n = 10; n < 106; ++n)
        writeHost(path("i1699999999_" + std::to_string(n)), filler);
    ASSERT_EQ(services.limit, 100u);
    start();

    const CVXLMessage message = textMessage("5559999");
    // Order of eviction: the sent message at 1600000002 first, then the premium one, which wins
    // its tie with the inbox one at 1600000003.
    const char* expected[] = {"s1600000002_0", "p1600000003_0", "i1600000003_0"};
    for (const char* evicted : expected) {
        EXPECT_TRUE(exists(evicted));
        // Each store in its own second; every one evicts one message, keeping the three lists at
        // 100.
        services.now += 1;
        std::int32_t result = -1;
        const CVXLString id = storeNew(message, 0, &result);
        EXPECT_EQ(result, kResultSucceeded);
        EXPECT_FALSE(exists(evicted)) << evicted;
        EXPECT_EQ(manager.boxIdAt(0, 0), id);
        EXPECT_EQ(manager.boxCount(0) + manager.boxCount(2) + manager.boxCount(3), 100u);
    }
    EXPECT_TRUE(exists("m1500000000_0")); // relay copies do not count

    // Two ids in one second, and the first of the next.
    services.now += 1;
    const CVXLString a = storeNew(message, 3);
    const CVXLString b = storeNew(message, 3);
    services.now += 1;
    const CVXLString c = storeNew(message, 3);
    EXPECT_STREQ(a.c_str(), "s1700000004_0");
    EXPECT_STREQ(b.c_str(), "s1700000004_1");
    EXPECT_STREQ(c.c_str(), "s1700000005_0");
    EXPECT_EQ(counter(kPersMessageStoreUsage), peerUsage());
}

// More than ten messages in one second: the list stays newest first and the
// limit takes the oldest, where the ids' bytes would put "_10" below "_9".
TEST_F(StoreFixture, MessagesOfOneSecondKeepTheirOrderPastTen)
{
    // A limit of 12 so the twelve stores of one second fill it and each store after evicts.
    services.limit = 12;
    start();
    const CVXLMessage message = textMessage("5559999");
    for (int n = 0; n < 12; ++n)
        storeNew(message, 0);
    const std::string stamp = "i" + std::to_string(services.now) + "_";
    std::string expected;
    // Expected order _11 down to _0: by the numbers after the underscore, not by the ids' bytes.
    for (int n = 11; n >= 0; --n)
        expected += (n < 11 ? "," : "") + stamp + std::to_string(n);
    EXPECT_EQ(list(0), expected);
    // Stores 12 to 14 each evict the oldest, _0 then _1 then _2, and leave the next one standing.
    for (int n = 0; n < 3; ++n) {
        std::int32_t result = -1;
        EXPECT_EQ(storeNew(message, 0, &result), (stamp + std::to_string(12 + n)).c_str());
        EXPECT_EQ(result, kResultSucceeded);
        EXPECT_FALSE(exists(stamp + std::to_string(n))) << n;
        EXPECT_TRUE(exists(stamp + std::to_string(n + 1))) << n;
    }
    EXPECT_EQ(manager.boxCount(0), 12u);

    // A new load of the same files lists them in the same order.
    CMessageStoreManager loaded;
    loaded.setStore(&store);
    loaded.setServices(&services);
    driver.attach(&loaded);
    driver.runUntilIdle();
    ASSERT_TRUE(loaded.isActive());
    EXPECT_EQ(list(0, loaded), list(0));
    loaded.stop();
    driver.runUntilIdle();
}

TEST_F(StoreFixture, AStoreWithoutRoomFreesRelayCopiesFirstThenFails)
{
    writeMessage("m1700000001_0", {summaryOf("1"), segment({})});
    start();
    const CVXLMessage message = textMessage("5559999", "a body of some length");
    // 10 bytes is less than the message needs: the relay copy is deleted to make room and the
    // store still fails, adding no entry.
    store.budget = 10;
    std::int32_t result = -1;
    storeNew(message, 0, &result);
    EXPECT_EQ(result, kResultStoreNoRoom);
    EXPECT_FALSE(exists("m1700000001_0"));
    EXPECT_EQ(manager.boxCount(0), 0u);
    EXPECT_EQ(peer("index-read", "mms.new"), "[]");

    // Back to the platform's own budget, so the same message now fits.
    store.budget = -1;
    storeNew(message, 0, &result);
    EXPECT_EQ(result, kResultSucceeded);
    EXPECT_EQ(counter(kPersMessageStoreUsage), peerUsage());

    CStoreMessageRequest bad(kStoreReply);
    bad.message = &message;
    // A fullMessage value other than 0 and 1 is refused with kResultStoreBadKind.
    bad.fullMessage = 2;
    const std::int32_t badResult = send(bad);
    EXPECT_EQ(badResult, kResultStoreBadKind);
}

// Deleting an unread message takes it out of "mms.new", the counters and
// its thread.
TEST_F(StoreFixture, DeletingAnUnreadMessageLeavesIndexCountersAndThread)
{
    // A TraceJob as premium inbox records the codes the manager sends it, so the deletes it hears
    // of can be counted.
    TraceJob premium("premium");
    driver.attach(&premium);
    manager.setPremiumInbox(&premium);
    start();
    const CVXLMessage message = textMessage("5550123");
    const CVXLString id = storeNew(message, 0);
    // Runs again so the thread database's save ends before the saved file is read.
    driver.runUntilIdle();
    ASSERT_NE(threads.findMessage(id), nullptr);
    EXPECT_NE(savedThreads().find(id.c_str()), std::string::npos);
    EXPECT_EQ(counter(kPersInboxNewCount), "1");
    EXPECT_EQ(counter(kPersInboxTotalCount), "1");
    EXPECT_EQ(peer("index-read", "mms.new"), "[\"" + std::string(id.c_str()) + "\"]");

    CStoreDeleteRequest request(kStoreReply);
    request.messageId = id;
    const std::int32_t requestResult = send(request);
    driver.runUntilIdle();
    EXPECT_EQ(requestResult, kResultSucceeded);
    EXPECT_FALSE(exists(id.c_str()));
    EXPECT_EQ(peer("index-read", "mms.new"), "[]");
    EXPECT_EQ(counter(kPersInboxNewCount), "0");
    EXPECT_EQ(counter(kPersInboxTotalCount), "0");
    EXPECT_EQ(threads.findMessage(id), nullptr);
    EXPECT_EQ(threads.totalNewCount(), 0u);
    EXPECT_EQ(savedThreads().find(id.c_str()), std::string::npos);
    EXPECT_EQ(counter(kPersMessageStoreUsage), peerUsage());
    // The premium inbox hears of every deleted file (request 38).
    EXPECT_EQ(std::count(premium.codes.begin(), premium.codes.end(), 38), 1);

    // An index file is not a stored message: deleting it by name fails and the file stays.
    CStoreDeleteRequest missing(kStoreReply);
    missing.messageId = "mms.new";
    const std::int32_t missingResult = send(missing);
    EXPECT_NE(missingResult, kResultSucceeded);
    EXPECT_TRUE(exists("mms.new"));
}

// A message read just before the last run ended: "mms.new" no longer names
// it, but the thread database saved before the read. The next start counts
// it as read.
TEST_F(StoreFixture, AMessageReadAsTheLastRunEndedIsNotCountedNewAgain)
{
    start();
    const CVXLString id = storeNew(textMessage("5550123"), 0);
    driver.runUntilIdle();
    ASSERT_NE(savedThreads().find(id.c_str()), std::string::npos);
    ASSERT_EQ(counter(kPersInboxNewCount), "1");
    // Stopping both jobs ends the run and saves the thread database while it still counts the
    // message new.
    manager.stop();
    threads.stop();
    driver.runUntilIdle();
    // The index is emptied afterwards, as a read at the end of that run would leave it.
    writeIndex("mms.new", "[]");

    // A second thread database and manager over the same files and services load what the first
    // run left, without the fixture's own pair.
    CVXLThreadDB nextThreads;
    CMessageStoreManager next;
    nextThreads.setServices(&threadServices);
    nextThreads.setFileStoreManager(&files);
    next.setStore(&store);
    next.setThreadDB(&nextThreads);
    next.setServices(&services);
    driver.attach(&nextThreads);
    driver.attach(&next);
    driver.runUntilIdle();
    ASSERT_TRUE(next.isActive());
    ASSERT_NE(nextThreads.findMessage(id), nullptr);
    EXPECT_FALSE(nextThreads.isMessageNew(id));
    EXPECT_EQ(nextThreads.totalNewCount(), 0u);
    EXPECT_EQ(counter(kPersInboxNewCount), "0");
    for (CVXLEventHandler* job :
        {static_cast<CVXLEventHandler*>(&next), static_cast<CVXLEventHandler*>(&nextThreads)}) {
        job->stop();
        driver.runUntilIdle();
    }
}

// 0 when the file is missing; tests compare inodes to tell an append in place (same inode) from a
// write anew (a new one).
ino_t inodeOf(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The index's raw form: each id followed by a NUL and nothing else, so {"a", "b"} gives "a\0b\0".
std::string indexBytes(const std::vector<std::string>& ids)
{
    std::string bytes;
    for (const std::string& id : ids)
        bytes += id + '\0';
    return bytes;
}

// A new message's entry goes on the end of "mms.new" in place; a delete
// writes the index anew, and the entries after it go on its end.
TEST_F(StoreFixture, NewEntriesGoOnTheEndOfTheIndexInPlace)
{
    start();
    const ino_t file = inodeOf(path("mms.new"));
    std::vector<std::string> ids;
    // Inbox, premium, sent, inbox: sent messages get no "mms.new" entry, so ids keeps three.
    for (std::uint32_t box : {0u, 2u, 3u, 0u}) {
        const CVXLString id = storeNew(textMessage("5550123"), box);
        ASSERT_TRUE(id.length());
        if (box != 3)
            ids.push_back(id.c_str());
    }
    EXPECT_EQ(readHost(path("mms.new")), indexBytes(ids));
    EXPECT_EQ(inodeOf(path("mms.new")), file) << "appended, not replaced";
    EXPECT_EQ(counter(kPersMessageStoreUsage), peerUsage());

    // Deleting index 2 and then 0 of [inbox, premium, inbox] leaves the premium id; the next
    // store's entry goes after it.
    for (std::size_t at : {2, 0}) {
        CStoreDeleteRequest drop(kStoreReply);
        drop.messageId = ids[at].c_str();
        ASSERT_EQ(send(drop), kResultSucceeded);
        ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ids.push_back(storeNew(textMessage("5550124"), 0).c_str());
    EXPECT_EQ(readHost(path("mms.new")), indexBytes(ids));
    EXPECT_EQ(counter(kPersMessageStoreUsage), peerUsage());
    EXPECT_EQ(manager.inboxNewCount(), 1u);
    EXPECT_EQ(manager.premiumNewCount(), 1u);
}

// An append cut short by a full disk leaves half an entry on the end; the
// index is written anew whole, the message stored and new.
TEST_F(StoreFixture, AnAppendCutShortIsMendedByAWholeWrite)
{
    start();
    const CVXLString first = storeNew(textMessage("5550123"), 0);
    // Only the next append to "mms.new" is cut; the message file is written as usual.
    store.cutAppends = true;
    std::int32_t result = -1;
    const CVXLString second = storeNew(textMessage("5550124"), 0, &result);
    EXPECT_EQ(result, kResultSucceeded);
    EXPECT_TRUE(exists(second.c_str()));
    EXPECT_TRUE(manager.isNew(second));
    // The half entry the cut append left is gone: the index holds exactly the two ids.
    EXPECT_EQ(readHost(path("mms.new")), indexBytes({first.c_str(), second.c_str()}));
    EXPECT_EQ(counter(kPersMessageStoreUsage), peerUsage());
    // The next append follows the whole file.
    store.cutAppends = false;
    const CVXLString third = storeNew(textMessage("5550125"), 0);
    EXPECT_EQ(readHost(path("mms.new")), indexBytes({first.c_str(), second.c_str(), third.c_str()}));
}

// What a load finds in "mms.new": the file is left as it is only when it
// holds exactly its entries, else written anew, so that the next entry
// appended follows whole ones. An entry without its NUL (an append cut off)
// is dropped even when it names a stored message.
TEST(StoreIndexLoad, ALoadLeavesOnlyAnExactIndexForAppends)
{
    // b starts with all of a, so a written without its NUL after b could only be told apart by the
    // missing NUL.
    const std::string a = "i1700000001_1";
    const std::string b = "i1700000001_10";
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> kept;
        bool rewritten;
    } cases[] = {
        {"exact", indexBytes({a, b}), {a, b}, false},
        {"empty", "", {}, false},
        {"cut entry", indexBytes({b}) + "i17000", {b}, true},
        {"cut entry naming a message", indexBytes({b}) + a, {b}, true},
        {"repeated entry", indexBytes({a, a, b}), {a, b}, true},
        {"empty entry", std::string(1, '\0') + indexBytes({a}), {a}, true},
        {"stale entry", indexBytes({"i1699999999_0", a}), {a}, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets its own root, store, services and manager, so one row's files and index
        // state never reach the next.
        TempDeviceRoot fresh;
        BudgetStore rowStore;
        ManagerStoreServices rowServices;
        CMessageStoreManager rowManager;
        rowManager.setStore(&rowStore);
        rowManager.setServices(&rowServices);
        const std::string folder = hostFolderOf(rowStore);
        for (const std::string& id : {a, b})
            writeMessageFile(
                folder + "/" + id, {summaryOf("5550001"), segment({})}, fresh.hostPath("seed.json"));
        writeHost(folder + "/mms.new", row.bytes);
        const ino_t before = inodeOf(folder + "/mms.new");
        JobTreeDriver rowDriver;
        TraceJob rowRequester {"requester"};
        rowDriver.attach(&rowRequester);
        rowDriver.attach(&rowManager);
        rowDriver.runUntilIdle();
        ASSERT_TRUE(rowManager.isActive());
        EXPECT_EQ(readHost(folder + "/mms.new"), indexBytes(row.kept));
        // The inode changes exactly when the load wrote the index anew instead of leaving it.
        EXPECT_EQ(inodeOf(folder + "/mms.new") != before, row.rewritten);
        for (const std::string& id : {a, b}) {
            const bool kept = std::find(row.kept.begin(), row.kept.end(), id) != row.kept.end();
            EXPECT_EQ(rowManager.isNew(id.c_str()), kept) << id;
        }

        // A store after the load must append its id directly after the kept entries, showing the
        // file ended on a whole entry.
        CVXLMessage message = textMessage("5550123");
        CStoreMessageRequest request(kStoreReply);
        request.message = &message;
        rowRequester.post(&rowManager, &request);
        rowDriver.runUntilIdle();
        ASSERT_TRUE(request.messageId.length());
        std::vector<std::string> after = row.kept;
        after.push_back(request.messageId.c_str());
        EXPECT_EQ(readHost(folder + "/mms.new"), indexBytes(after));
        rowManager.stop();
        rowDriver.runUntilIdle();
    }
}

// A summary rewrite keeps everything after segment 1; a wipe leaves only
// the indexes and zero counters.
TEST_F(StoreFixture, SummaryRewriteKeepsThePartsAndWipeEmptiesTheStore)
{
    writeMessage("i1700000001_0",
        {summaryOf("1"), segment({{"Content-Type", "text/plain"}}, "body"),
            segment({{"X-QV-Total-Media-Parts", "1"}}), segment({}, "whole"),
            segment({{"Content-Type", "text/plain"}}, "part")});
    start();
    CStoreSummaryRewriteRequest rewrite(kStoreReply);
    rewrite.messageId = "i1700000001_0";
    rewrite.headers.add("X-QV-From-Address", "5550002");
    const std::int32_t rewriteResult = send(rewrite);
    EXPECT_EQ(rewriteResult, kResultSucceeded);
    // Segment 0 now holds only the rewritten sender, and segments 1 to 4 keep their headers and
    // bodies, which the peer prints in hex.
    EXPECT_EQ(peer("segments", "i1700000001_0"),
        "[[[[\"X-QV-From-Address\", \"5550002\", null]], \"\"], [[[\"Content-Type\", \"text/plain\", null]], "
        "\"626f6479\"], [[[\"X-QV-Total-Media-Parts\", \"1\", null]], \"\"], [[], \"77686f6c65\"], "
        "[[[\"Content-Type\", \"text/plain\", null]], \"70617274\"]]");
    EXPECT_EQ(counter(kPersMessageStoreUsage), peerUsage());

    // The wipe deletes the messages but recreates both indexes, so "mms.notyet" names them again.
    CStoreWipeRequest wipe(kStoreReply);
    const std::int32_t wipeResult = send(wipe);
    EXPECT_EQ(wipeResult, kResultSucceeded);
    EXPECT_FALSE(exists("i1700000001_0"));
    EXPECT_EQ(peer("index-read", "mms.notyet"), "[\"mms.new\", \"mms.notyet\"]");
    EXPECT_EQ(counter(kPersInboxTotalCount), "0");
    EXPECT_EQ(counter(kPersMessageStoreUsage), peerUsage());
}

} // namespace

namespace {

// A clock set back makes no id of a message still stored.
TEST_F(StoreFixture, ANewIdNeverReplacesAStoredMessage)
{
    // A file already holds suffix 0 of the clock's second, so the new message must take suffix 1
    // and leave that file's bytes as they were.
    writeMessage("i1700000000_0", {summaryOf("5550001"), segment({})});
    const std::string before = readHost(path("i1700000000_0"));
    start();
    const CVXLString id = storeNew(textMessage("5550002"), 0);
    EXPECT_STREQ(id.c_str(), "i1700000000_1");
    EXPECT_EQ(readHost(path("i1700000000_0")), before);
    EXPECT_EQ(manager.boxCount(0), 2u);
}

} // namespace

namespace {

// Streams of other jobs: a write makes room first (twice its hint and 1024
// bytes, or 4 MiB without one), relay copies before media parts; a read may
// name a body locator; the store closes a stream when its job ends.
TEST_F(StoreFixture, FileStreamsOfOtherJobsMakeRoomFirst)
{
    writeMessage("m1700000001_0", {summaryOf("1"), segment({})});
    writeMessage("i1700000002_0",
        {summaryOf("2"), segment({}), segment({{"X-QV-Total-Media-Parts", "1"}}), segment({}),
            segment({{"Content-Type", "image/gif"}}, "GIF89a")});
    start();
    // Each open sets the budget, opens a write stream for temp_mms.raw with the given size hint,
    // and stops the stream's job, which closes the stream.
    auto open = [&](std::uint32_t hint, std::int64_t budget) {
        store.budget = budget;
        CStoreFileWriteRequest request(kStoreReply);
        request.fileName = "temp_mms.raw";
        request.sizeHint = hint;
        EXPECT_EQ(send(request), kResultSucceeded);
        EXPECT_NE(request.job, nullptr);
        EXPECT_EQ(store.openStreams(), 1u);
        request.job->stop();
        driver.runUntilIdle();
        EXPECT_EQ(store.openStreams(), 0u);
    };
    // A 100000-byte hint asks for 2 × 100000 + 1024 = 201024 bytes: that budget is enough and the
    // relay copy stays, one byte less and it is deleted.
    open(100000, 201024);
    EXPECT_TRUE(exists("m1700000001_0"));
    open(100000, 201023);
    EXPECT_FALSE(exists("m1700000001_0"));
    // Without a hint 4194304 bytes are asked for: exactly that leaves the message's 5 segments,
    // one byte less drops its media parts to 4.
    open(0, 4194304);
    EXPECT_NE(peer().find("\"i1700000002_0\": 5"), std::string::npos);
    open(0, 4194303);
    EXPECT_NE(peer().find("\"i1700000002_0\": 4"), std::string::npos) << peer();
    EXPECT_EQ(counter(kPersMessageStoreUsage), peerUsage());

    // Another job may not write an index file, so no stream or job is made.
    CStoreFileWriteRequest index(kStoreReply);
    index.fileName = "mms.new";
    EXPECT_EQ(send(index), kResultNotFound);
    EXPECT_EQ(index.job, nullptr);

    // A locator "id|offset|length" or a bare id opens; a locator without its length or an id the
    // store lacks gives kResultNotFound and no job.
    const struct {
        const char* name;
        std::int32_t result;
    } reads[] = {{"i1700000002_0|40|6", kResultSucceeded}, {"i1700000002_0", kResultSucceeded},
        {"i1700000002_0|40", kResultNotFound}, {"i1700000009_0|0|4", kResultNotFound}};
    for (const auto& r : reads) {
        CVXLNamedRequest request(kEventFileOpenForReading, kStoreReply);
        request.fileName = r.name;
        EXPECT_EQ(send(request), r.result) << r.name;
        EXPECT_EQ(request.job != nullptr, r.result == kResultSucceeded) << r.name;
        if (request.job) {
            request.job->stop();
            driver.runUntilIdle();
        }
        EXPECT_EQ(store.openStreams(), 0u);
    }
}

} // namespace

namespace {

// While a relay mailbox transfer file is written, its room is made without
// the relay copies, and a purge leaves them.
// A manager torn down without a stop while another job's stream is open
// closes it and frees the stream's job.
TEST_F(StoreFixture, AManagerGoneWithoutAStopClosesTheStreamsItOpened)
{
    {
        // A manager local to this block, destroyed at its end without a stop while both write
        // streams are still open.
        CMessageStoreManager gone;
        gone.setStore(&store);
        gone.setServices(&services);
        driver.attach(&gone);
        driver.runUntilIdle();
        ASSERT_TRUE(gone.isActive());
        for (const char* name : {"temp_mms.raw", "temp_mmboxmsg.raw"}) {
            CStoreFileWriteRequest request(kStoreReply);
            request.fileName = name;
            requester.post(&gone, &request);
            driver.runUntilIdle();
            EXPECT_NE(request.job, nullptr) << name;
        }
        EXPECT_EQ(store.openStreams(), 2u);
    }
    EXPECT_EQ(store.openStreams(), 0u);
}

TEST_F(StoreFixture, RelayCopiesStayWhileARelayTransferIsWritten)
{
    writeMessage("m1700000001_0", {summaryOf("1"), segment({})});
    start();
    // A 1000-byte budget is far below what a 100000-byte hint asks, yet the relay copy stays
    // because the file being written is the relay mailbox transfer.
    store.budget = 1000;
    CStoreFileWriteRequest request(kStoreReply);
    request.fileName = "temp_mmboxmms.raw";
    request.sizeHint = 100000;
    ASSERT_EQ(send(request), kResultSucceeded);
    ASSERT_NE(request.job, nullptr);
    EXPECT_TRUE(exists("m1700000001_0"));
    CStoreMmboxPurgeRequest purge(kStoreReply);
    EXPECT_EQ(send(purge), kResultSucceeded);
    EXPECT_TRUE(exists("m1700000001_0"));

    // Once the transfer's job ends, the same purge deletes the relay copy.
    request.job->stop();
    driver.runUntilIdle();
    EXPECT_EQ(send(purge), kResultSucceeded);
    EXPECT_FALSE(exists("m1700000001_0"));
}

} // namespace

namespace {

// A transfer file is written in place, unflushed (it is deleted at the next
// load); any other file a job writes replaces the old one whole.
TEST_F(StoreFixture, TransferFilesAreWrittenInPlaceOtherFilesReplaced)
{
    start();
    // Only exact transfer-file names open as scratch; "temp_mms.raw.bak" and an ordinary file name
    // open to be written and replaced.
    const struct {
        const char* name;
        std::int32_t mode;
    } rows[] = {
        {"temp_not.raw", CVXLFileStreamSinkJob::kOpenScratch},
        {"temp_mms.raw", CVXLFileStreamSinkJob::kOpenScratch},
        {"not_ind_resp.raw", CVXLFileStreamSinkJob::kOpenScratch},
        {"temp_mmboxmms.raw", CVXLFileStreamSinkJob::kOpenScratch},
        {"temp_mms.raw.bak", CVXLFileStreamSinkJob::kOpenWrite},
        {"picture.jpg", CVXLFileStreamSinkJob::kOpenWrite},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CStoreFileWriteRequest request(kStoreReply);
        request.fileName = row.name;
        ASSERT_EQ(send(request), kResultSucceeded);
        ASSERT_NE(request.job, nullptr);
        const auto* sink = dynamic_cast<CVXLFileStreamSinkJob*>(request.job);
        ASSERT_NE(sink, nullptr);
        EXPECT_EQ(sink->openMode(), row.mode);
        request.job->stop();
        driver.runUntilIdle();
    }
}

// Every open code of the store reaches the same stream: a write makes room
// first, a read takes a body locator's window, and a stored message or index
// is never written by another job, under any spelling.
TEST_F(StoreFixture, EveryOpenCodeOpensAStream)
{
    writeMessage("i1700000002_0", {summaryOf("2"), segment({})});
    start();
    const struct {
        std::int32_t code;
        const char* name;
        std::int32_t result;
    } rows[] = {
        {kEventFileOpenForWriting, "temp_mms.raw", kResultSucceeded},
        {kEventStoreFileOpenForWriting, "temp_mms.raw", kResultSucceeded},
        {kEventStoreTransferFileOpen, "temp_not.raw", kResultSucceeded},
        {kEventStoreTransferFileOpen, "temp_mmboxmms.raw", kResultSucceeded},
        {kEventStoreFileOpenForWriting, "i1700000002_0", kResultNotFound},
        {kEventStoreTransferFileOpen, "mms.new", kResultNotFound},
        // The platform store finds a name in any case: so does the refusal.
        {kEventStoreFileOpenForWriting, "I1700000002_0", kResultNotFound},
        {kEventStoreTransferFileOpen, "MMS.New", kResultNotFound},
        {kEventFileOpenForWriting, "mms.NOTYET", kResultNotFound},
        {kEventFileOpenForReading, "i1700000002_0|0|4", kResultSucceeded},
        {kEventFileStoreOpenForReading, "i1700000002_0|0|4", kResultSucceeded},
        {kEventStoreFileOpenForReading, "i1700000002_0|0|4", kResultSucceeded},
        {kEventStoreFileOpenForReading, "i1700000002_0|0", kResultNotFound},
        {kEventStoreFileOpenForReading, "i1700000009_0", kResultNotFound},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " code " + std::to_string(row.code));
        // A budget large enough that the 100000-byte hint needs no room made, so each row tests
        // the open alone.
        store.budget = 1 << 30;
        // The request carries the row's open code in place of the write request's usual one.
        CStoreFileWriteRequest request(kStoreReply, row.code);
        request.fileName = row.name;
        request.sizeHint = 100000;
        EXPECT_EQ(send(request), row.result);
        EXPECT_EQ(request.job != nullptr, row.result == kResultSucceeded);
        if (request.job) {
            request.job->stop();
            driver.runUntilIdle();
        }
        EXPECT_EQ(store.openStreams(), 0u);
    }
}

} // namespace

namespace {

// Delete and a whole message name a stored message by its id. Another
// spelling, an index, a transfer file or a path out of the store's folder
// is refused and leaves every file, list and counter as it was.
TEST_F(StoreFixture, NamesTheStoreDoesNotHoldAreNeitherDeletedNorStoredOver)
{
    writeMessage("i1700000001_0", {summaryOf("5550001"), segment({})});
    const std::string stored = readHost(path("i1700000001_0"));
    start();
    writeHost(path("temp_mms.raw"), "transfer");
    const std::string card = store.folder().c_str();
    // The parent of the store's folder in the store's own path form, so the name points outside
    // the store.
    const std::string outside = card.substr(0, card.rfind('\\')) + "\\outside.txt";
    const std::string outsideHost = folder().substr(0, folder().rfind('/')) + "/outside.txt";
    writeHost(outsideHost, "not the store's");

    auto* body = new CVXLMultipartBody;
    body->appendPart(textMessage("5550002").body());
    CVXLMessage rest;
    rest.setBody(CVXLEntityRef(body));
    const struct {
        const char* name;
        bool whole;
        std::string hostPath;
    } rows[] = {
        {"I1700000001_0", true, path("i1700000001_0")},
        {"MMS.New", false, path("mms.new")},
        {"temp_mms.raw", false, path("temp_mms.raw")},
        {outside.c_str(), false, outsideHost},
        {"I1700000001_0", false, path("i1700000001_0")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.whole ? " whole" : " delete"));
        const std::string before = readHost(row.hostPath);
        std::int32_t result = -1;
        if (row.whole) {
            CStoreMessageRequest whole(kStoreReply);
            whole.messageId = row.name;
            whole.fullMessage = 1;
            whole.message = &rest;
            result = send(whole);
        } else {
            CStoreDeleteRequest drop(kStoreReply);
            drop.messageId = row.name;
            result = send(drop);
        }
        EXPECT_EQ(result, kResultNotFound);
        EXPECT_TRUE(hostFileExists(row.hostPath));
        EXPECT_EQ(readHost(row.hostPath), before);
        // Whatever the row, the stored message, its list and its counter must be as before.
        EXPECT_EQ(readHost(path("i1700000001_0")), stored);
        EXPECT_EQ(list(0), "i1700000001_0");
        EXPECT_EQ(counter(kPersInboxTotalCount), "1");
    }
}

} // namespace

namespace {

// A message the start-up reconcile cannot open is neither entered nor
// deleted: only a file read whole enough to show its summary damaged goes.
TEST_F(StoreFixture, AMessageTheReconcileCannotOpenIsKeptForTheNextStart)
{
    writeMessage("i1700000001_0", {summaryOf("5550001"), segment({})});
    writeMessage("i1700000002_0", {summaryOf("5550002"), segment({})});
    // The load's open of this file fails, so the reconcile can neither read its summary nor tell
    // it damaged.
    store.refusedOpen = "i1700000002_0";
    start();
    EXPECT_TRUE(exists("i1700000002_0"));
    // The unopened message is still listed and counted but not entered in the thread database.
    EXPECT_EQ(list(0), "i1700000002_0,i1700000001_0");
    EXPECT_EQ(counter(kPersInboxTotalCount), "2");
    EXPECT_NE(threads.findMessage("i1700000001_0"), nullptr);
    EXPECT_EQ(threads.findMessage("i1700000002_0"), nullptr);

    // With opens allowed again, the file reads whole, showing the load left it as it was.
    store.refusedOpen.clear();
    CStoreReadRequest read(kStoreReply);
    read.mode = 2;
    read.read.messageId = "i1700000002_0";
    EXPECT_EQ(send(read), kResultSucceeded);
    EXPECT_STREQ(read.read.summary.value("X-QV-From-Address").c_str(), "5550002");
}

} // namespace

namespace {

// A new message whose body cannot be read from its file (gone, or cut
// short) is refused before the limit takes the oldest message for it.
TEST_F(StoreFixture, ANewMessageThatCannotBeComposedEvictsNothing)
{
    // A limit of 2, reached by the two stores below, so the next store would have to evict the
    // oldest.
    services.limit = 2;
    start();
    const CVXLString oldest = storeNew(textMessage("5550001"), 0);
    const CVXLString newer = storeNew(textMessage("5550002"), 0);
    const std::string listed = list(0);
    ASSERT_EQ(manager.boxCount(0), 2u);
    // 5 bytes where the part declares 100, so composing from this file runs short; temp_not.raw
    // does not exist.
    writeHost(path("temp_mms.raw"), "short");
    const struct {
        const char* name;
        const char* file;
        std::int32_t result;
    } rows[] = {
        {"file gone", "temp_not.raw", kResultNotFound},
        {"file cut short", "temp_mms.raw", kResultDataComplete},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CVXLMessage message = textMessage("5550003");
        // A part whose body is to come from a named file of the given size rather than from a
        // buffer.
        auto* part = new CVXLMimeEntity;
        part->addHeader("Content-Type", "image/jpeg");
        part->setFileName(row.file);
        part->setDataSize(100);
        message.setBody(CVXLEntityRef(part));
        std::int32_t result = -1;
        storeNew(message, 0, &result);
        EXPECT_EQ(result, row.result);
        EXPECT_TRUE(exists(oldest.c_str()));
        EXPECT_EQ(list(0), listed);
        EXPECT_EQ(counter(kPersInboxTotalCount), "2");
    }
    EXPECT_TRUE(exists(newer.c_str()));
}

} // namespace

namespace {

// A summary rewrite goes over a stored message (by any spelling of its id)
// and nothing else: a transfer file or a file out of the store's folder,
// even one laid out as a message, is refused and left as it was.
TEST_F(StoreFixture, ASummaryRewriteTouchesOnlyAStoredMessage)
{
    start();
    const std::string laidOut = root.hostPath("laid-out");
    // A file laid out as a message, copied into each row's target so a rewrite would find a
    // summary to replace.
    writeMessageFile(laidOut, {summaryOf("5550001"), segment({}, "body")}, root.hostPath("seed.json"));
    const std::string bytes = readHost(laidOut);
    const std::string card = store.folder().c_str();
    const std::string outside = card.substr(0, card.rfind('\\')) + "\\rewritten.txt";
    const struct {
        const char* name;
        std::string hostPath;
    } rows[] = {
        {"temp_mms.raw", path("temp_mms.raw")},
        {outside.c_str(), folder().substr(0, folder().rfind('/')) + "/rewritten.txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeHost(row.hostPath, bytes);
        CStoreSummaryRewriteRequest rewrite(kStoreReply);
        rewrite.messageId = row.name;
        rewrite.headers.add("X-QV-From-Address", "5550002");
        EXPECT_EQ(send(rewrite), kResultNotFound);
        EXPECT_EQ(readHost(row.hostPath), bytes);
    }
}

} // namespace

namespace {

// A producer writing a file through a push-to-file adapter into the store
// (open, two 150000-byte blocks, close, each on the answer of the one
// before), with the store stopped after any number of steps, alone or with
// the adapter after it: the sink the store made may end before it took its
// begin, and the store deletes it. Every request is answered, no stream
// stays open, and the file is the earlier copy or the whole new one (only
// the new one after a close answered 0).
struct StoreRig : StoreFixture {
    // An empty test body makes the fixture a plain object, so each step count below gets a fresh
    // store and folder.
    void TestBody() override { }
};

TEST(MessageStoreManagerStop, AStoreStoppedAtAnyStepOfAWriteKeepsAWholeFile)
{
    const std::string block(150000, 'b');
    for (const bool adapterToo : {false, true}) {
        // steps grows by one each time; the loop ends at the first count by which all four
        // requests were answered.
        for (int steps = 0;; ++steps) {
            SCOPED_TRACE(std::string(adapterToo ? "with the adapter, " : "alone, ") + std::to_string(steps));
            StoreRig f;
            f.start();
            writeHost(f.path("picture.jpg"), "the earlier copy");
            CVXLPushToFileAdapterJob adapter;
            f.driver.attach(&adapter);
            f.driver.runUntilIdle();
            adapter.setFileStoreManager(&f.manager);
            CVXLPushOpenRequest open;
            CVXLPushWriteRequest write;
            CVXLEvent close {CVXLPushToFileAdapterJob::kCloseRequest, CVXLPushToFileAdapterJob::kCloseReply};
            CVXLByteBuffer buffer;
            open.fileName = "picture.jpg";
            // The two blocks' 300000 bytes.
            open.expectedTotal = 2 * static_cast<std::int32_t>(block.size());
            const std::size_t before = f.requester.results.size();
            int writes = 0;
            // Counts the requests posted, starting with the open, so every one can be shown
            // answered after the stop.
            std::size_t posted = 1;
            const auto writeNext = [&] {
                ++posted;
                buffer.clear();
                buffer.append(block.data(), static_cast<std::uint32_t>(block.size()));
                write.buffer = &buffer;
                ++writes;
                f.requester.post(&adapter, &write);
            };
            // Each answer is finished first; on success open leads to a write, the first write to
            // the second, and the second write to close, while a failure posts nothing more.
            f.requester.handler = [&](TraceJob& self, CVXLEvent* reply) {
                const std::int32_t result = reply->result();
                self.finishEvent(reply);
                if (result != kResultSucceeded)
                    return;
                if (reply == &open || (reply == &write && writes < 2))
                    return writeNext();
                if (reply == &write) {
                    ++posted;
                    f.requester.post(&adapter, &close);
                }
            };
            f.requester.post(&adapter, &open);
            // At most steps events, and fewer when nothing is outstanding.
            for (int i = 0; i < steps && f.requester.outstandingReplies() > 0; ++i)
                f.driver.step();
            const std::vector<std::int32_t> results(
                f.requester.results.begin() + before, f.requester.results.end());
            // Everything answered within steps: four results of 0, the whole 300000-byte file, and
            // more than three steps taken.
            if (f.requester.outstandingReplies() == 0) {
                EXPECT_EQ(results, (std::vector<std::int32_t> {0, 0, 0, 0}));
                EXPECT_EQ(readHost(f.path("picture.jpg")).size(), 2 * block.size());
                EXPECT_GT(steps, 3);
                break;
            }
            // The store stops with the write part done; with adapterToo the adapter stops as well,
            // and the 10000 bound keeps the drain finite.
            f.manager.stop();
            if (adapterToo)
                adapter.stop();
            f.driver.runUntilIdle(10000);
            EXPECT_EQ(f.manager.runState(), kHandlerFinished);
            EXPECT_EQ(f.requester.outstandingReplies(), 0);
            EXPECT_EQ(f.store.openStreams(), 0u);
            const std::vector<std::int32_t> now(
                f.requester.results.begin() + before, f.requester.results.end());
            EXPECT_EQ(now.size(), posted);
            const std::string file = readHost(f.path("picture.jpg"));
            // Four answers ending in success mean the close was answered 0, so only the whole new
            // file can remain; otherwise either the earlier copy or the whole new file may.
            if (now.size() == 4 && now.back() == kResultSucceeded)
                EXPECT_EQ(file.size(), 2 * block.size());
            else
                EXPECT_TRUE(file == "the earlier copy" || file.size() == 2 * block.size()) << file.size();
            // The adapter may still run when only the store was stopped, so it is stopped before
            // the rig is torn down.
            if (adapter.isActive())
                adapter.stop();
            f.driver.runUntilIdle(10000);
        }
    }
}

} // namespace
