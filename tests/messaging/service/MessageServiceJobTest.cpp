#include "engine/messaging/service/MessageServiceJob.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatform.h"
#include "engine/core/platform/VXLPlatformFileStore.h"
#include "engine/core/platform/VXLPlatformMessageStore.h"
#include "engine/files/VXLFileStoreManager.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/media/VXLMediaRef.h"
#include "engine/messaging/inbound/VXLInboundMessageManager.h"
#include "engine/messaging/store/MessageStoreManager.h"
#include "engine/messaging/threads/VXLThreadDB.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/support/JobTreeDriver.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The reply code passed to every request and thread add built here. The checks go by result codes
// and result texts, never by this value.
constexpr std::int32_t kReply = 900;
// The fixed clock that both StoreServices and InboundServices return. Anything the job or the
// inbound manager derives from the time then does not depend on when the test runs.
constexpr std::uint32_t kServiceNow = 1700000000;

// Services for the store and the job. The message limit is 10000, counters and the new-messages
// flag are dropped, and the clock is fixed. The fixture hands this same object to the store and to
// the job.
struct StoreServices : CMessageStoreManager::Services {
    std::uint32_t messageLimit() override { return 10000; }
    void setCounter(const char*, std::uint32_t) override { }
    void setHasNewMessages() override { }
    std::uint32_t nowSeconds() override { return kServiceNow; }
};

// Thread database services that return an empty own number and drop the new-message count, so no
// test depends on either.
struct ThreadServices : CVXLThreadDB::Services {
    CVXLString ownNumber() const override { return CVXLString(); }
    void setNewMessageCount(std::uint32_t) override { }
};

// Services for the real inbound manager that RealInbound sets up. They give a fixed relay URL,
// user id and clock, and drop UI request codes, pending-push processing and stage reports.
struct InboundServices : CInboundServices {
    CVXLString relayUrl() override { return "http://127.0.0.1:9/"; }
    CVXLString userId() override { return "4711"; }
    std::uint32_t nowSeconds() override { return kServiceNow; }
    void pushUIRequestCode(std::int32_t) override { }
    void processPendingPush() override { }
    void setStage(std::uint32_t) override { }
};

// The message store, counting the reads it is asked for and the times a
// job called off its traffic with it.
class CountingStore : public CMessageStoreManager {
public:
    // Counts only requests coded kEventStoreRead, then lets the real store handle every event.
    // Tests compare reads before and after an exchange to learn how many records the job read one
    // by one.
    void onEvent(CVXLEvent* event) override
    {
        if (event->isRequest() && event->requestCode() == kEventStoreRead)
            ++reads;
        CMessageStoreManager::onEvent(event);
    }
    // Counts each cancel the job sends to the store before the real store handles it. A test uses
    // this to show that a cancel meant for the inbound manager never reached the store.
    std::int32_t cancelCount(CVXLEventHandler* other) override
    {
        ++cancels;
        return CMessageStoreManager::cancelCount(other);
    }
    // Store reads since construction; tests only use differences.
    int reads = 0;
    // Cancels the job sent to this store; a test expects it to stay 0.
    int cancels = 0;
};

// A received message from the address, sent at the time, with a picture as
// its body entity; the subject names it.
std::vector<std::string> received(const std::string& from, std::uint32_t sent, const std::string& subject,
    const std::vector<std::string>& parts = {})
{
    // Builds the segments in a fixed order: a header segment with sender, sent time, image count 1
    // and the subject under "22"; a JPEG body whose bytes are "JPEG " plus the subject; a segment
    // with the media part count; and the subject again. For example, received("+15550001", 100,
    // "m1") gives these four segments, with "X-QV-Total-Media-Parts" set to "0".
    std::vector<std::string> segments = {
        segment({{"X-QV-From-Address", from}, {"X-QV-Message-Sent-Time", std::to_string(sent)},
            {"X-QV-Image-Count", "1"}, {"22", subject}}),
        segment({{"Content-Type", "image/jpeg"}}, "JPEG " + subject),
        segment({{"X-QV-Total-Media-Parts", std::to_string(parts.size())}}),
        segment({{"22", subject}}),
    };
    // Extra parts go after the count segment, so the count always equals the number appended. The
    // five parts in ReadPartsFillsMediaItemsByModeAndAcceptedKinds give "5", which is the total
    // its mode-1 case expects.
    segments.insert(segments.end(), parts.begin(), parts.end());
    return segments;
}

// What the outbound queue answers: a refresh fills the records of the
// entries it holds, 43 forgets them all, a single delete forgets one.
struct QueueStandIn : TraceJob {
    QueueStandIn()
        : TraceJob("queue")
    {
        // Every request goes through this one handler, and every one ends in finishEvent below. A
        // refused delete only changes the result code.
        handler = [this](TraceJob& job, CVXLEvent* event) {
            // For a refresh, each record's id is logged in refreshedIds, even when it is unknown.
            // Only ids held in entries get the subject "queued <id>" and a PNG media reference.
            // Unknown records come back unfilled.
            if (event->requestCode() == kOutboundRequestRefresh) {
                auto* refresh = static_cast<COutboundRefreshRequest*>(event);
                ++refreshes;
                for (CVXLMessageSummary* record : refresh->records) {
                    const std::string id = record->messageId().c_str();
                    refreshedIds.push_back(id);
                    if (!entries.count(id))
                        continue;
                    record->setSubject(entries[id].c_str());
                    CVXLMediaRefHandle picture;
                    picture.setMimeType("image/png");
                    // The rendition location is "item_<id>". The thread list test checks this
                    // location to tell a queued latest message from a stored one.
                    picture.addEntry(
                        CVXLString(("item_" + id).c_str()), "image/png", this, 10, 10, 100, true);
                    record->setMediaRef(picture);
                }
            } else if (event->requestCode() == kOutboundRequestDeleteAll) {
                entries.clear();
            } else if (event->requestCode() == kEventMessageItem) {
                const std::string id = static_cast<CMessageItemRequest*>(event)->messageId.c_str();
                deleted.push_back(id);
                // As the queue answers an id it does not hold.
                if (!entries.erase(id))
                    event->setResult(kResultTransactionFailed);
            }
            job.finishEvent(event);
        };
    }
    // Queued ids mapped to their subjects; filled by queueMessage and by tests that add entries
    // directly.
    std::map<std::string, std::string> entries;
    // Every id asked for in a refresh, in order.
    std::vector<std::string> refreshedIds;
    // Every id the job asked to delete, in order, including unknown ones.
    std::vector<std::string> deleted;
    // Number of refresh requests; each queued run of a thread window counts as one.
    int refreshes = 0;
};

struct ServiceFixture : ::testing::Test {
    TempDeviceRoot root;
    JobTreeDriver driver;
    CVXLPlatformMessageStore messageStore;
    CVXLPlatformFileStore fileStore;
    CVXLFileStoreManager files;
    StoreServices storeServices;
    ThreadServices threadServices;
    CVXLThreadDB threads;
    CountingStore store;
    QueueStandIn queue;
    TraceJob inbound {"inbound"};
    TraceJob online {"online media"};
    TraceJob requester {"requester"};
    // The job under test. Its peers are set in the constructor, but it only runs once start()
    // attaches it.
    CMessageServiceJob job;
    // Kinds seen by a custom inbound handler in the delete-all test.
    std::vector<std::uint32_t> inboundKinds;
    // Result texts of the answers, in order.
    std::vector<std::string> texts;

    // Connects each component to the ones it talks to before anything is attached. The store needs
    // the thread DB and its services. The job needs all of its peers, since it sends requests to
    // them while it runs.
    ServiceFixture()
    {
        files.setFileStore(&fileStore);
        threads.setFileStoreManager(&files);
        threads.setServices(&threadServices);
        store.setStore(&messageStore);
        store.setThreadDB(&threads);
        store.setServices(&storeServices);
        job.setStore(&store);
        job.setThreadDB(&threads);
        job.setOutboundQueue(&queue);
        job.setInbound(&inbound);
        job.setServices(&storeServices);
        job.setOnlineMedia(&online);
        // The requester logs the result text of every answer and finishes it.
        // UnknownThreadsAreNotFound reads "Thread not found" from here.
        requester.handler = [this](TraceJob& self, CVXLEvent* event) {
            texts.push_back(event->resultText().c_str());
            self.finishEvent(event);
        };
        // Attaches everything except the store and the job, then drains. Message files written
        // later are then found when start() attaches the store.
        driver.attach(&files);
        driver.attach(&threads);
        driver.attach(&queue);
        driver.attach(&inbound);
        driver.attach(&requester);
        driver.runUntilIdle();
    }
    // Stops the job first, then the store, the thread DB and the file manager, draining after each
    // one. The job's stop can then finish while the peers it waits on are still active.
    ~ServiceFixture() override
    {
        for (CVXLEventHandler* one :
            {static_cast<CVXLEventHandler*>(&job), static_cast<CVXLEventHandler*>(&store),
                static_cast<CVXLEventHandler*>(&threads), static_cast<CVXLEventHandler*>(&files)}) {
            if (one->isActive())
                one->stop();
            driver.runUntilIdle();
        }
    }

    // The host folder of the platform message store, where message files live under their ids.
    std::string folder() const { return hostFolderOf(messageStore); }
    // Whether a message file still exists on disk; used to check that deletes really happened.
    bool exists(const std::string& id) const { return hostFileExists(folder() + "/" + id); }
    // Writes a message file from segments, using seed.json under the temp root as the writer's
    // scratch input.
    void writeMessage(const std::string& id, const std::vector<std::string>& segments)
    {
        writeMessageFile(folder() + "/" + id, segments, root.hostPath("seed.json"));
    }
    // Starts the store (which threads what it finds) and the job.
    void start()
    {
        // The store must be attached and drained before the job, so that the job starts with the
        // threads already built from the files on disk.
        driver.attach(&store);
        driver.runUntilIdle();
        // This ASSERT only returns from start(), not from the test, so later checks would still
        // run against an inactive store.
        ASSERT_TRUE(store.isActive());
        driver.attach(&job);
        driver.runUntilIdle();
    }
    // A queued message to the address, known to the thread database and
    // held by the queue.
    void queueMessage(const std::string& id, const std::string& to, std::uint32_t sent)
    {
        // Adds a queued, sent message for one recipient straight to the thread DB. Giving the
        // queue an entry for the same id lets refreshes fill its record with "queued <id>".
        CThreadAddRequest add(kReply);
        add.messageId = id.c_str();
        add.recipients.insertAt(to.c_str(), 0);
        add.queued = 1;
        add.sent = 1;
        add.sentTime = sent;
        requester.post(&threads, &add);
        driver.runUntilIdle();
        queue.entries[id] = "queued " + id;
    }
    // Posts one request and drains the driver. Returns the newest result if an answer arrived,
    // else -1, so a request left unanswered shows up as -1 rather than as a stale result.
    std::int32_t send(CVXLEvent& request)
    {
        const std::size_t before = requester.results.size();
        requester.post(&job, &request);
        driver.runUntilIdle();
        return requester.results.size() > before ? requester.results.back() : -1;
    }
    // Looks up a thread's key by its shown display address with a linear scan. Returns an empty
    // string when no thread matches, which is why callers assert on its length.
    CVXLString keyOf(const char* display) const
    {
        for (std::uint32_t i = 0; i < threads.shownCount(); ++i) {
            if (threads.shownAt(static_cast<int>(i))->displayAddress == display)
                return threads.shownAt(static_cast<int>(i))->address;
        }
        return CVXLString();
    }
    // The thread database as saved to the file store, as text that can be searched for ids.
    std::string savedThreads() { return savedThreadDatabase(driver, fileStore); }
    // Thread "+15550001": stored m1..m3, queued o1 and o2.
    void seedThread()
    {
        // Sent times 100, 200 and 300 for the stored messages and 400 and 500 for the queued ones
        // put the thread in the order m1, m2, m3, o1, o2. So index 2 is the last stored message
        // and indexes 3 and 4 are the queued ones.
        writeMessage("i1700000001_0", received("+15550001", 100, "m1"));
        writeMessage("i1700000002_0", received("+15550001", 200, "m2"));
        writeMessage("i1700000003_0", received("+15550001", 300, "m3"));
        start();
        queueMessage("o1", "+15550001", 400);
        queueMessage("o2", "+15550001", 500);
    }
};

// The inbound manager in place of the fixture's stand-in, as the engine has
// it: it deletes what the job hands it (kind 5) from the store. Made before
// the job starts, attached after; stopped when it goes.
struct RealInbound {
    // The fixture whose job and driver this manager joins.
    ServiceFixture& fixture;
    InboundServices services;
    CVXLInboundMessageManager manager;

    // Must be built before start(), because the job's inbound peer is switched here. RealInbound
    // is a local in the test body, so its destructor runs before the fixture's.
    explicit RealInbound(ServiceFixture& owner)
        : fixture(owner)
    {
        manager.setStoreTarget(&owner.store);
        manager.setServices(&services);
        owner.job.setInbound(&manager);
    }
    // Stops the manager only if attach() made it active, and drains so its stop finishes before
    // the fixture tears down the store.
    ~RealInbound()
    {
        if (manager.isActive())
            manager.stop();
        fixture.driver.runUntilIdle();
    }
    // Attached after the job has started, as the test comment above the struct describes.
    void attach()
    {
        fixture.driver.attach(&manager);
        fixture.driver.runUntilIdle();
    }
};

// Joins the subjects of a query's results with commas; an empty window gives an empty string.
std::string subjects(const CMessageQuery& query)
{
    std::string out;
    for (const CVXLMessageSummary* record : query.results)
        out += (out.empty() ? "" : ",") + std::string(record->subject().c_str());
    return out;
}

// Windows over the five-message thread m1, m2, m3, o1, o2. Stored records are read one at a time
// and each queued run is a single refresh.
TEST_F(ServiceFixture, ThreadWindowSplitsIntoStoredAndQueuedRuns)
{
    seedThread();
    const CVXLString key = keyOf("+15550001");
    ASSERT_TRUE(key.length());

    struct Case {
        const char* what;
        std::uint32_t start;
        std::uint32_t size;
        const char* subjects;
        int storeReads;
        int queueRefreshes;
    };
    // Start 2 size 3 covers index 2 (one store read) and indexes 3 and 4 (one refresh). Start 9 is
    // past the last index, 4, and is moved there. Start 4 with size 0xFFFFFFFF would overflow
    // start plus size in 32 bits, yet it still yields only o2. Size 0 touches nothing.
    const Case cases[] = {
        {"start 2 size 3: one stored, two queued", 2, 3, "m3,queued o1,queued o2", 1, 1},
        {"start past the end moves to the last message", 9, 3, "queued o2", 0, 1},
        {"stored only", 0, 2, "m1,m2", 2, 0},
        {"a size that would wrap the end", 4, 0xFFFFFFFFu, "queued o2", 0, 1},
        {"size 0 is an empty window", 1, 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMessageQuery query(kReply);
        query.threadAddress = key;
        query.start = c.start;
        query.size = c.size;
        const int readsBefore = store.reads;
        const int refreshesBefore = queue.refreshes;
        EXPECT_EQ(send(query), kResultSucceeded);
        EXPECT_EQ(subjects(query), c.subjects);
        // The total counts all five messages whatever the window.
        EXPECT_EQ(query.total, 5u);
        EXPECT_STREQ(query.displayAddress.c_str(), "+15550001");
        EXPECT_EQ(store.reads - readsBefore, c.storeReads);
        EXPECT_EQ(queue.refreshes - refreshesBefore, c.queueRefreshes);
    }
}

// With setTarget the results must point into the caller's three records, in order, and nothing may
// be written past them.
TEST_F(ServiceFixture, ThreadWindowFillsTheCallersArrayAndNothingPastIt)
{
    seedThread();
    CVXLMessageSummary records[3];
    CMessageQuery query(kReply);
    query.setTarget(records);
    query.threadAddress = keyOf("+15550001");
    query.start = 2;
    query.size = 3;
    EXPECT_EQ(send(query), kResultSucceeded);
    ASSERT_EQ(query.results.size(), 3u);
    EXPECT_EQ(query.results[0], &records[0]);
    EXPECT_EQ(query.results[2], &records[2]);
    // Index 3 of the thread is o1, which lands in the middle record.
    EXPECT_STREQ(records[1].messageId().c_str(), "o1");
    // The first record is m3, a stored message whose JPEG body gives it a media reference.
    EXPECT_NE(records[0].mediaRef(), nullptr);
}

// Windows and deletes for a thread that does not exist fail with 1 and "Thread not found", and
// change nothing.
TEST_F(ServiceFixture, UnknownThreadsAreNotFound)
{
    seedThread();
    struct Case {
        const char* what;
        std::int32_t code;
        const char* address;
    };
    // An empty address in a window is treated the same as an unknown one.
    const Case cases[] = {
        {"window of an unknown address", kServiceRequestThreadWindow, "+19999999"},
        {"window of an empty address", kServiceRequestThreadWindow, ""},
        {"delete of an unknown address", kServiceRequestDeleteThread, "+19999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int32_t result = -1;
        if (c.code == kServiceRequestThreadWindow) {
            CMessageQuery query(kReply);
            query.threadAddress = c.address;
            query.size = 3;
            result = send(query);
        } else {
            CMessageTextRequest request(kServiceRequestDeleteThread, kReply);
            request.text = c.address;
            result = send(request);
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(texts.back(), "Thread not found");
        // The seeded thread, its stored file and the queue are all untouched after each refusal.
        EXPECT_EQ(threads.shownCount(), 1u);
        EXPECT_TRUE(exists("i1700000001_0"));
        EXPECT_TRUE(queue.deleted.empty());
    }
}

// Twelve inbox messages from twelve different senders. The window fills at most what is left after
// start and reads each filled record once.
TEST_F(ServiceFixture, ListWindowOfTheInboxFillsWhatIsLeftAndReportsTheTotal)
{
    // Ids run from i1700000110_0 to i1700000121_0, each from its own address, so each message is
    // its own thread.
    for (int i = 0; i < 12; ++i)
        writeMessage("i17000001" + std::to_string(10 + i) + "_0",
            received("+1555" + std::to_string(1000 + i), 100 + i, "n" + std::to_string(i)));
    start();

    struct Case {
        std::uint32_t start;
        std::uint32_t size;
        std::uint32_t filled;
    };
    // Start 10 size 5 leaves 12 - 10 = 2 records; start 0 fills all 5; start 12 is at the end and
    // fills 0; size 0 fills 0.
    const Case cases[] = {{10, 5, 2}, {0, 5, 5}, {12, 5, 0}, {3, 0, 0}};
    for (const Case& c : cases) {
        // The trace tells cases apart as start*100+size; for example, 1005 is the first case.
        SCOPED_TRACE(c.start * 100 + c.size);
        CVXLMessageSummary records[5];
        CMessageListRequest list(kReply);
        list.reset();
        list.boxType = kServiceBoxInbox;
        list.start = c.start;
        list.size = c.size;
        list.records = records;
        const int readsBefore = store.reads;
        EXPECT_EQ(send(list), kResultSucceeded);
        EXPECT_EQ(list.filled, c.filled);
        EXPECT_EQ(list.total, 12u);
        // One store read per filled record; nothing is read for an empty window.
        EXPECT_EQ(store.reads - readsBefore, static_cast<int>(c.filled));
        for (std::uint32_t i = 0; i < c.filled; ++i)
            EXPECT_TRUE(records[i].messageId().length());
    }
}

// Box types other than the inbox are forwarded to the inbound manager as a box list. Its count and
// total are copied back, and a failure leaves both at 0.
TEST_F(ServiceFixture, ListWindowsOfOtherBoxesGoToTheInboundManager)
{
    start();
    // Answers box-list requests of kind 1 with a count of 2 and a total of 7, and fails every
    // other kind.
    inbound.handler = [](TraceJob& self, CVXLEvent* event) {
        auto* list = static_cast<CMessageBoxListRequest*>(event);
        if (list->kind == 1) {
            list->count = 2;
            list->total = 7;
        } else {
            event->setResult(kResultFailed);
        }
        self.finishEvent(event);
    };
    struct Case {
        std::uint32_t boxType;
        std::int32_t result;
        std::uint32_t filled;
        std::uint32_t total;
    };
    // Only box 1 reaches the handler as kind 1 and succeeds. Boxes 3 and 6 fail, with nothing
    // filled.
    const Case cases[] = {{1, kResultSucceeded, 2, 7}, {3, kResultFailed, 0, 0}, {6, kResultFailed, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boxType);
        CVXLMessageSummary records[2];
        CMessageListRequest list(kReply);
        list.reset();
        list.boxType = c.boxType;
        list.size = 2;
        list.records = records;
        EXPECT_EQ(send(list), c.result);
        EXPECT_EQ(list.filled, c.filled);
        EXPECT_EQ(list.total, c.total);
        EXPECT_EQ(inbound.codes.back(), kEventMessageBoxList);
    }
}

// A thread whose latest message is still queued takes that message's record from the queue by its
// id. Its stored picture comes from the latest stored message.
TEST_F(ServiceFixture, ThreadListTakesAQueuedLatestMessageFromTheQueue)
{
    // The other thread, +15550002, has a single stored message at time 900.
    writeMessage("i1700000009_0", received("+15550002", 900, "other"));
    seedThread();

    CThreadListRequest list(kReply);
    list.start = 0;
    list.size = 20;
    EXPECT_EQ(send(list), kResultSucceeded);
    // The list total is the number of shown threads: 2 here.
    EXPECT_EQ(list.total, threads.shownCount());
    CVXLMessageListItem* item = nullptr;
    for (std::uint32_t i = 0; i < list.items.count(); ++i) {
        if (list.itemAt(static_cast<int>(i))->name() == "+15550001")
            item = list.itemAt(static_cast<int>(i));
    }
    ASSERT_NE(item, nullptr);
    // Three stored and two queued messages in the seeded thread.
    EXPECT_EQ(item->count(), 5);
    EXPECT_EQ(item->id(), keyOf("+15550001"));
    // The latest is o2, asked of the queue by its id; the latest stored is m3.
    ASSERT_FALSE(queue.refreshedIds.empty());
    // o2, sent at 500, is the thread's latest message, so the job asks the queue for it by id.
    EXPECT_EQ(queue.refreshedIds.back(), "o2");
    ASSERT_TRUE(item->hasFirstReference());
    ASSERT_NE(item->firstReference(), nullptr);
    // The first reference is the queue's picture for o2, located at "item_o2".
    EXPECT_STREQ(item->firstReference()->rendition(0).location.c_str(), "item_o2");
    ASSERT_TRUE(item->hasSecondReference());
    ASSERT_NE(item->secondReference(), nullptr);
    // The second reference is the JPEG body of the latest stored message, m3.
    EXPECT_STREQ(item->secondReference()->getMimeType().c_str(), "image/jpeg");

    // A later window holds what is left.
    CThreadListRequest rest(kReply);
    // A window that starts at 1 skips the first thread. It still reports the total of 2 and holds
    // only the thread shown second in the full list.
    rest.start = 1;
    rest.size = 20;
    EXPECT_EQ(send(rest), kResultSucceeded);
    EXPECT_EQ(rest.total, 2u);
    ASSERT_EQ(rest.items.count(), 1u);
    EXPECT_EQ(rest.itemAt(0)->name(), list.itemAt(1)->name());
}

// A thread window clears the new count of its thread; the thread list only reports that count.
TEST_F(ServiceFixture, AThreadWindowClearsTheThreadsNewCount)
{
    writeMessage("i1700000001_0", received("+15550001", 100, "m1"));
    writeMessage("i1700000002_0", received("+15550001", 200, "m2"));
    // mms.new lists two ids, each ended by a NUL, so the store marks both messages new and the
    // thread starts with a new count of 2.
    writeHost(folder() + "/mms.new", std::string("i1700000001_0") + '\0' + "i1700000002_0" + '\0');
    start();
    const CVXLString key = keyOf("+15550001");
    ASSERT_EQ(threads.findThread(key)->newCount, 2u);

    CThreadListRequest list(kReply);
    list.size = 5;
    EXPECT_EQ(send(list), kResultSucceeded);
    ASSERT_EQ(list.items.count(), 1u);
    // Both reported values are 2 before any window is read.
    EXPECT_EQ(list.itemAt(0)->valueA(), 2u);
    EXPECT_EQ(list.itemAt(0)->valueB(), 2u);

    CMessageQuery query(kReply);
    query.threadAddress = key;
    query.size = 1;
    // A window of one message is enough to clear the thread's whole new count.
    EXPECT_EQ(send(query), kResultSucceeded);
    EXPECT_EQ(threads.findThread(key)->newCount, 0u);
}

// With the real inbound manager, stored messages of the thread are deleted from disk, while queued
// ids go to the queue in thread order. The other thread stays.
TEST_F(ServiceFixture, DeletingAThreadSendsQueuedIdsToTheQueueAndTheRestToTheStore)
{
    // Built before seedThread starts the job, so the job's inbound peer is the real manager.
    RealInbound inbound(*this);
    writeMessage("i1700000009_0", received("+15550002", 900, "other"));
    seedThread();
    inbound.attach();

    CMessageTextRequest request(kServiceRequestDeleteThread, kReply);
    request.text = keyOf("+15550001");
    EXPECT_EQ(send(request), kResultSucceeded);
    // Queued messages leave through the queue, o1 before o2, the order they hold in the thread.
    EXPECT_EQ(queue.deleted, (std::vector<std::string> {"o1", "o2"}));
    for (const char* id : {"i1700000001_0", "i1700000002_0", "i1700000003_0"})
        EXPECT_FALSE(exists(id)) << id;
    EXPECT_TRUE(exists("i1700000009_0"));
    // The saved thread database no longer holds the thread's stored or queued ids, but it still
    // holds the other thread's message.
    const std::string saved = savedThreads();
    for (const char* id : {"i1700000001_0", "o1", "o2"})
        EXPECT_EQ(saved.find(id), std::string::npos) << id << " in " << saved;
    EXPECT_NE(saved.find("i1700000009_0"), std::string::npos) << saved;
    EXPECT_EQ(threads.shownCount(), 1u);
}

// Deleting every shown thread: a message in two of them is deleted once,
// and one deleted before its thread is not deleted again after it.
TEST_F(ServiceFixture, DeletingEveryShownThreadDeletesEachMessageOnce)
{
    // Deleting with no key deletes every shown thread. A message in two threads is deleted once,
    // and a message already deleted with one thread is not deleted again with the next.
    RealInbound inbound(*this);
    seedThread();
    inbound.attach();
    // o3 goes to both addresses, so +15550002 becomes a second thread that only holds o3, and o3
    // also sits in the first thread.
    CThreadAddRequest add(kReply);
    add.messageId = "o3";
    add.recipients.insertAt("+15550001", 0);
    add.recipients.insertAt("+15550002", 1);
    add.queued = 1;
    add.sent = 1;
    add.sentTime = 600;
    requester.post(&threads, &add);
    driver.runUntilIdle();
    queue.entries["o3"] = "queued o3";
    ASSERT_EQ(threads.shownCount(), 2u);

    CMessageTextRequest request(kServiceRequestDeleteThread, kReply);
    // No text in the request means every shown thread.
    EXPECT_EQ(send(request), kResultSucceeded);
    std::vector<std::string> deleted = queue.deleted;
    // Sorted because the order in which threads are deleted is not what is under test; o3 must
    // appear only once.
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<std::string> {"o1", "o2", "o3"}));
    for (const char* id : {"i1700000001_0", "i1700000002_0", "i1700000003_0"})
        EXPECT_FALSE(exists(id)) << id;
    EXPECT_EQ(threads.shownCount(), 0u);
}

// Delete All empties the queue, the threads and the store, even when a
// thread's message is refused on its own: the store's clearing deletes it.
TEST(ServiceDeleteAll, EmptiesQueueThreadsAndStore)
{
    // gtest's Test has a pure virtual TestBody, so an empty override is needed to build a fresh
    // fixture for each case inside this plain TEST.
    struct Rig : ServiceFixture {
        void TestBody() override { }
    };
    struct Case {
        const char* what;
        const char* refused; // the stored message whose own delete fails
    };
    // The second case makes the inbound manager refuse i1700000002_0 on its own; the first case
    // refuses no message.
    const Case cases[] = {{"every delete passes", ""}, {"one message's delete refused", "i1700000002_0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig f;
        f.writeMessage("i1700000009_0", received("+15550002", 900, "other"));
        f.seedThread();
        // Stored messages of a thread go to the inbound manager by kind 5.
        f.inbound.handler = [&f, &c](TraceJob& self, CVXLEvent* event) {
            auto* item = static_cast<CMessageItemRequest*>(event);
            f.inboundKinds.push_back(item->kind);
            if (item->messageId == c.refused)
                event->setResult(kResultStorageFailed);
            self.finishEvent(event);
        };
        CVXLEvent request(kServiceRequestDeleteAll, kReply);
        EXPECT_EQ(f.send(request), kResultSucceeded);
        EXPECT_TRUE(f.queue.entries.empty());
        EXPECT_EQ(f.threads.shownCount(), 0u);
        // The store's box 0 is empty afterwards.
        EXPECT_EQ(f.store.boxCount(0), 0u);
        for (const char* id : {"i1700000001_0", "i1700000002_0", "i1700000009_0"})
            EXPECT_FALSE(f.exists(id)) << id;
        // Every stored message handed to the inbound manager came with kind 5.
        for (std::uint32_t kind : f.inboundKinds)
            EXPECT_EQ(kind, 5u);
        const std::string saved = f.savedThreads();
        // No stored id, all of which begin "i17", remains in the saved thread database.
        EXPECT_EQ(saved.find("i17"), std::string::npos) << saved;
    }
}

// Reads parts of a message with five media parts, and of one with none. What fills the media item
// depends on the read mode, the filter of accepted kinds and the part's headers.
TEST_F(ServiceFixture, ReadPartsFillsMediaItemsByModeAndAcceptedKinds)
{
    // Bodies "IMG", "VIDEO", "DRM", "hello text" and "GIF" have lengths 3, 5, 3, 10 and 3, which
    // are the item sizes the cases expect.
    writeMessage("i1700000001_0",
        received("+15550001", 100, "parts",
            {segment(
                 {{"Content-Type", "image/jpeg"}, {"X-QV-Image-Width", "640"}, {"X-QV-Image-Height", "480"}},
                 "IMG"),
                segment({{"Content-Type", "video/mp4"}}, "VIDEO"),
                segment({{"Content-Type", "image/jpeg"}, {"X-QV-DRM-Content-Type", "image/jpeg"},
                            {"X-QV-Save-Lock", "TRUE"}},
                    "DRM"),
                segment({{"Content-Type", "text/plain"}}, "hello text"),
                segment({{"Content-Type", "image/gif"}, {"Content-Location", "http://example.net/p.gif"}},
                    "GIF")}));
    writeMessage("i1700000002_0", received("+15550001", 200, "no parts"));
    start();
    // A read that the job forwards comes back with 42 total parts, so a total of 42 shows the
    // answer came from the inbound manager.
    inbound.handler = [](TraceJob& self, CVXLEvent* event) {
        static_cast<CMessageReadRequest*>(event)->totalMediaParts = 42;
        self.finishEvent(event);
    };

    constexpr std::uint32_t kImages = CMessageReadRequest::kImages;
    constexpr std::uint32_t kAll = 7;
    struct Case {
        const char* what;
        const char* id;
        std::uint32_t mode;
        std::uint32_t filter;
        std::uint32_t first;
        std::uint32_t count;
        std::int32_t result;
        std::uint32_t total; // the request's total media parts after it
        std::int32_t size; // the item's
        std::int32_t value; // its media reference's; -1 none
        bool drm;
        bool saveLock;
        const char* extra; // the location, the text or the second rendition's
        bool forwarded;
    };
    // The video with only pictures accepted fails with 76 and leaves the item empty; with kAll it
    // fills a size of 5. Filter 3 accepts the DRM picture with its save lock. Mode 3 returns the
    // text in infoText. The GIF with a Content-Location gets reference value 1. Mode 1 with a
    // count of 0 only reports the total of 5. The message with no parts is forwarded.
    const Case cases[] = {
        {"an accepted picture", "i1700000001_0", 2, kImages, 0, 1, 0, 0, 3, 2, false, false, "", false},
        {"a video where only pictures are accepted", "i1700000001_0", 2, kImages, 1, 1, 76, 0, 0, -1, false,
            false, "", false},
        {"a video with every kind accepted", "i1700000001_0", 2, kAll, 1, 1, 0, 0, 5, 2, false, false, "",
            false},
        {"DRM with its save lock", "i1700000001_0", 2, 3, 2, 1, 0, 0, 3, 2, true, true, "", false},
        {"a text part read as text", "i1700000001_0", 3, kAll, 3, 1, 0, 0, 10, -1, false, false, "hello text",
            false},
        {"a part the service holds", "i1700000001_0", 2, kImages, 4, 1, 0, 0, 3, 1, false, false,
            "http://example.net/p.gif", false},
        {"mode 1 with a part", "i1700000001_0", 1, kImages, 0, 1, 0, 0, 3, 2, false, false, "", false},
        {"mode 1 with part count 0: the total only", "i1700000001_0", 1, kImages, 0, 0, 0, 5, 0, -1, false,
            false, "", false},
        {"a body not stored here", "i1700000002_0", 2, kImages, 0, 1, 0, 42, 0, -1, false, false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A single item is enough, since every case reads at most one part.
        CVXLMediaItem items[1];
        CMessageReadRequest request(kReply);
        request.messageId = c.id;
        request.readMode = c.mode;
        request.mediaFilter = c.filter;
        request.firstPart = c.first;
        request.partCount = c.count;
        request.mediaItems = items;
        const std::size_t inboundBefore = inbound.codes.size();
        EXPECT_EQ(send(request), c.result);
        // The total stays 0 unless the mode-1 total or the forwarded answer sets it.
        EXPECT_EQ(request.totalMediaParts, c.total);
        EXPECT_EQ(inbound.codes.size() > inboundBefore, c.forwarded);
        const CVXLMediaItem& item = items[0];
        EXPECT_EQ(item.size(), c.size);
        CVXLMediaRef* ref = item.mediaRef().get();
        EXPECT_EQ(ref ? ref->value() : -1, c.value);
        EXPECT_EQ(item.drmProtected(), c.drm);
        EXPECT_EQ(item.saveLocked(), c.saveLock);
        // No case marks an item as online, not even the part with a remote location.
        EXPECT_FALSE(item.online());
        if (c.mode == 3) {
            EXPECT_STREQ(item.infoText().c_str(), c.extra);
        }
        // A part with a Content-Location keeps that location on the item and as rendition 1.
        // Rendition 2 carries the bare type "image/".
        if (c.value == 1) {
            EXPECT_STREQ(item.location().c_str(), c.extra);
            EXPECT_STREQ(ref->rendition(1).location.c_str(), c.extra);
            EXPECT_STREQ(ref->rendition(2).mimeType.c_str(), "image/");
        }
        if (c.mode == 1 && c.count) {
            EXPECT_TRUE(item.id().length());
        }
        // The first picture's rendition takes its width, 640, from X-QV-Image-Width.
        if (c.first == 0 && c.mode == 2 && c.value == 2) {
            EXPECT_EQ(ref->rendition(0).width, 640);
        }
        // Parts after the first are named after the message subject, "parts".
        if (c.mode == 2 && c.value >= 1 && c.first != 0) {
            EXPECT_STREQ(item.name().c_str(), "parts");
        }
    }
}

// fromNetwork chooses where an open is served: 0 reads the stored part headers, 1 forwards to the
// inbound manager, and any other value is refused.
TEST_F(ServiceFixture, OpenByMode)
{
    writeMessage("i1700000001_0",
        received("+15550001", 100, "parts", {segment({{"Content-Type", "image/png"}}, "PNG")}));
    start();
    struct Case {
        const char* what;
        std::uint32_t mode;
        std::int32_t result;
        bool forwarded;
        const char* firstPartType;
    };
    // Mode 0 fills the first entry with the appended part's type, image/png, rather than the JPEG
    // body's. The other modes leave it empty.
    const Case cases[] = {
        {"stored: the part headers", 0, kResultSucceeded, false, "image/png"},
        {"through the inbound manager", 1, kResultSucceeded, true, ""},
        {"an unknown mode is refused", 2, kResultFailed, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVXLHeaderMap parts[1];
        CMessageOpenRequest open(kReply);
        open.messageId = "i1700000001_0";
        open.fromNetwork = c.mode;
        open.partCount = 1;
        open.partArray = parts;
        const std::size_t inboundBefore = inbound.codes.size();
        EXPECT_EQ(send(open), c.result);
        EXPECT_EQ(inbound.codes.size() > inboundBefore, c.forwarded);
        EXPECT_STREQ(parts[0].value("Content-Type").c_str(), c.firstPartType);
    }
}

// A cancel from the requester reaches the store holding the job's count step. The held step then
// comes back cancelled and the list window is answered once, with kResultCancelled.
TEST_F(ServiceFixture, ACancelledListWindowEndsItsStoreTrafficAndIsAnswered)
{
    // A store that holds its requests until they are cancelled.
    TraceJob slowStore("slow store");
    CVXLEvent* held = nullptr;
    // Holds count requests. On a cancel notice it answers the held one as cancelled and then
    // finishes the notice itself.
    slowStore.handler = [&held](TraceJob& self, CVXLEvent* event) {
        if (event->requestCode() == kEventCancelNotice && held) {
            held->setResult(kResultCancelled);
            self.finishEvent(held);
            held = nullptr;
        } else if (event->requestCode() == kEventStoreCount) {
            held = event;
            return;
        }
        self.finishEvent(event);
    };
    driver.attach(&slowStore);
    start();
    // Switched after start, so the real store has already threaded the files and only the window's
    // traffic goes to the slow one.
    job.setStore(&slowStore);

    CVXLMessageSummary records[2];
    CMessageListRequest list(kReply);
    list.reset();
    list.boxType = kServiceBoxInbox;
    list.size = 2;
    list.records = records;
    const std::size_t before = requester.results.size();
    requester.post(&job, &list);
    driver.runUntilIdle();
    ASSERT_NE(held, nullptr);
    // No answer yet, while the count is held.
    ASSERT_EQ(requester.results.size(), before);

    requester.cancelEventsWith(&job);
    driver.runUntilIdle();
    EXPECT_EQ(held, nullptr);
    ASSERT_EQ(requester.results.size(), before + 1);
    EXPECT_EQ(requester.results.back(), kResultCancelled);

    // The job takes the next request.
    job.setStore(&store);
    list.reset();
    list.boxType = kServiceBoxInbox;
    list.size = 2;
    list.records = records;
    EXPECT_EQ(send(list), kResultSucceeded);
}

// A requester that goes away with its request while the job's step for it
// is out at the store: the job never answers the dead request, and the next
// request waits until that step is back instead of sharing its member
// events, then gets its own answer.
TEST_F(ServiceFixture, ARequestGoneWithItsRequesterLeavesTheNextOneItsOwnAnswer)
{
    // Each case holds the first store request of its code, then deletes the request while that
    // step is out.
    struct Case {
        const char* what;
        std::int32_t heldCode;
        // Builds the request on the heap, so the test can delete it while the job still has a step
        // out for it.
        std::function<CVXLEvent*()> make;
    };
    CVXLMessageSummary records[2];
    const Case cases[] = {
        {"list window", kEventStoreCount,
            [&records]() -> CVXLEvent* {
                auto* list = new CMessageListRequest(kReply);
                list->reset();
                list->boxType = kServiceBoxInbox;
                list->size = 2;
                list->records = records;
                return list;
            }},
        {"single delete", kEventStoreDelete,
            []() -> CVXLEvent* {
                auto* item = new CMessageItemRequest(kReply);
                item->messageId = "i1700000001_0";
                item->kind = 0;
                return item;
            }},
    };
    // A store that holds the first request of the code until the test lets
    // it go, and answers everything else at once.
    TraceJob slowStore("slow store");
    // Reset to 0 once a request is held, so only the first request with that code is kept; the
    // next request's store traffic is answered at once.
    std::int32_t holdCode = 0;
    CVXLEvent* held = nullptr;
    slowStore.handler = [&](TraceJob& self, CVXLEvent* event) {
        if (!held && holdCode && event->requestCode() == holdCode) {
            held = event;
            holdCode = 0;
            return;
        }
        self.finishEvent(event);
    };
    driver.attach(&slowStore);
    start();
    job.setStore(&slowStore);

    for (const Case& c : cases) {
        holdCode = c.heldCode;
        // The list window is held at its count and the single delete at its store delete.
        CVXLEvent* gone = c.make();
        requester.post(&job, gone);
        driver.runUntilIdle();
        ASSERT_NE(held, nullptr) << c.what;
        const std::size_t before = requester.results.size();

        // The requester goes away with its request. The job must not answer it, and a later step
        // must not touch it.
        delete gone;
        CMessageListRequest next(kReply);
        next.reset();
        next.boxType = kServiceBoxInbox;
        next.size = 2;
        next.records = records;
        requester.post(&job, &next);
        driver.runUntilIdle();
        // The held step comes back only after next was posted, so next must have waited for it.
        held->setResult(kResultCancelled);
        slowStore.finishEvent(held);
        held = nullptr;
        driver.runUntilIdle();

        // Exactly one answer arrives, and it is next's own, with success.
        ASSERT_EQ(requester.results.size(), before + 1) << c.what;
        EXPECT_EQ(requester.events.back(), &next) << c.what;
        EXPECT_EQ(requester.results.back(), kResultSucceeded) << c.what;
    }
}

// A thread window's stored run reads into the caller's records through a
// request the job posts to itself. A caller gone before that run is taken
// must leave its records alone: the run is called off, not read into them.
TEST_F(ServiceFixture, AThreadWindowGoneBeforeItsStoredRunReadsNothingIntoItsRecords)
{
    // Steps the driver one event at a time until the job has taken the query, then deletes the
    // query before its stored run is read.
    seedThread();
    CVXLMessageSummary records[2];
    auto* gone = new CMessageQuery(kReply);
    gone->setTarget(records);
    gone->threadAddress = keyOf("+15550001");
    gone->start = 0;
    gone->size = 2;
    const int readsBefore = store.reads;
    requester.post(&job, gone);
    // Bounded at 100 steps so a job that never takes the query fails the assert below instead of
    // hanging.
    for (int i = 0; i < 100 && !job.isInProgress(gone); ++i)
        driver.step();
    ASSERT_TRUE(job.isInProgress(gone));
    delete gone;
    driver.runUntilIdle();

    // No store read happened and both records still have empty subjects, so the run was called off
    // rather than read into freed caller memory.
    EXPECT_EQ(store.reads, readsBefore);
    EXPECT_STREQ(records[0].subject().c_str(), "");
    EXPECT_STREQ(records[1].subject().c_str(), "");
    CVXLMessageSummary fresh[2];
    CMessageQuery next(kReply);
    next.setTarget(fresh);
    next.threadAddress = keyOf("+15550001");
    next.start = 0;
    next.size = 2;
    EXPECT_EQ(send(next), kResultSucceeded);
    // A fresh window from index 0 still gives m1 and m2, so the job is free for new work.
    EXPECT_EQ(subjects(next), "m1,m2");
}

// A caller's cancel reaches whichever peer holds the job's step, not only
// the store: the step is never served there, the caller gets 24 once, and
// the thread and its messages are as they were.
TEST_F(ServiceFixture, ACancelCallsOffTheStepWhereItIsHeld)
{
    // The holder waits on purpose, so the step is still unserved when the cancel comes.
    seedThread();
    const CVXLString key = keyOf("+15550001");
    ASSERT_TRUE(key.length());
    CVXLMessageSummary records[2];
    CMessageQuery window(kReply);
    window.setTarget(records);
    window.threadAddress = key;
    // Start 3 size 2 covers only o1 and o2, so the window's first step is the queued run at the
    // queue.
    window.start = 3;
    window.size = 2;
    CMessageTextRequest deleteThread(kServiceRequestDeleteThread, kReply);
    deleteThread.text = key;
    CMessageTextRequest removeFromThread(kServiceRequestRemoveFromThread, kReply);
    removeFromThread.text = "o1";
    removeFromThread.key = key;
    struct Case {
        const char* what;
        CVXLEventHandler* holder;
        CVXLEvent* request;
    };
    // The peer named in each case is the one the job's first step goes to.
    const Case cases[] = {
        {"a thread window's queued run at the queue", &queue, &window},
        {"a thread delete's first message at the inbound manager", &inbound, &deleteThread},
        {"a removal from a thread, its queued message at the queue", &queue, &removeFromThread},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The holder has not taken the step yet when the caller cancels.
        c.holder->setWaiting(true);
        const std::size_t before = requester.results.size();
        const int refreshes = queue.refreshes;
        requester.post(&job, c.request);
        driver.runUntilIdle();
        ASSERT_EQ(requester.results.size(), before);
        requester.cancelEventsWith(&job);
        driver.runUntilIdle();
        // Resuming after the cancel must not serve the step: there are no new refreshes, no queue
        // deletes, and the thread and i1700000002_0 are unchanged.
        c.holder->resume();
        driver.runUntilIdle();
        ASSERT_EQ(requester.results.size(), before + 1);
        EXPECT_EQ(requester.results.back(), kResultCancelled);
        EXPECT_EQ(queue.refreshes, refreshes);
        EXPECT_EQ(keyOf("+15550001"), key);
        EXPECT_NE(threads.findMessage("i1700000002_0"), nullptr);
        EXPECT_TRUE(exists("i1700000002_0"));
        EXPECT_TRUE(queue.deleted.empty());
    }
    // The job takes the next request.
    CVXLMessageSummary fresh[2];
    CMessageQuery next(kReply);
    next.setTarget(fresh);
    next.threadAddress = key;
    next.start = 3;
    next.size = 2;
    EXPECT_EQ(send(next), kResultSucceeded);
    // The same window, sent again, is served in full from the queue.
    EXPECT_EQ(subjects(next), "queued o1,queued o2");
}

// Every kind of exchange ends with no replies outstanding and the job idle.
TEST_F(ServiceFixture, AfterEachExchangeTheJobHasNothingOut)
{
    writeMessage("i1700000008_0",
        received("+15550003", 800, "parts", {segment({{"Content-Type", "image/png"}}, "PNG")}));
    writeMessage("i1700000009_0", received("+15550002", 900, "other"));
    seedThread();
    CVXLMessageSummary records[3];
    CVXLHeaderMap parts[1];
    CVXLMediaItem items[1];

    // Every list window shares the three records; each answer overwrites them.
    const auto listWindow = [&](std::uint32_t box) {
        CMessageListRequest list(kReply);
        list.reset();
        list.boxType = box;
        list.size = 2;
        list.records = records;
        return send(list);
    };
    struct Case {
        const char* what;
        std::function<std::int32_t()> exchange;
    };
    // The cases run in order on the same data. The removal of i1700000002_0 from its only thread
    // deletes it, and delete-all runs last because it empties everything.
    const Case cases[] = {
        {"a list window of the inbox: count, ids, reads at the store",
            [&] { return listWindow(kServiceBoxInbox); }},
        {"a list window of another box at the inbound manager", [&] { return listWindow(1); }},
        {"a thread window: its stored run to itself, its queued run to the queue",
            [&] {
                CMessageQuery query(kReply);
                query.setTarget(records);
                query.threadAddress = keyOf("+15550001");
                query.start = 2;
                query.size = 3;
                return send(query);
            }},
        {"the thread list: latest messages from the queue and the store",
            [&] {
                CThreadListRequest list(kReply);
                list.size = 5;
                return send(list);
            }},
        {"open a stored message",
            [&] {
                CMessageOpenRequest open(kReply);
                open.messageId = "i1700000008_0";
                open.partCount = 1;
                open.partArray = parts;
                return send(open);
            }},
        {"read a stored message's body",
            [&] {
                CMessageReadRequest read(kReply);
                read.messageId = "i1700000001_0";
                read.readMode = 2;
                read.partCount = 0;
                read.mediaItems = items;
                return send(read);
            }},
        {"delete one stored message",
            [&] {
                CMessageItemRequest item(kReply);
                item.messageId = "i1700000009_0";
                return send(item);
            }},
        {"remove a message from its only thread",
            [&] {
                CMessageTextRequest remove(kServiceRequestRemoveFromThread, kReply);
                remove.text = "i1700000002_0";
                remove.key = keyOf("+15550001");
                return send(remove);
            }},
        {"delete all: the queue, every thread and the store",
            [&] {
                CVXLEvent all(kServiceRequestDeleteAll, kReply);
                return send(all);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.exchange(), kResultSucceeded);
        // Zero outstanding replies means the job is not waiting on any peer after the answer.
        EXPECT_EQ(job.outstandingReplies(), 0);
        EXPECT_EQ(job.runState(), kHandlerIdle);
    }
}

// A caller's cancel calls off only the traffic of what it cancelled, not
// the store's of a list window long answered.
TEST_F(ServiceFixture, ACancelAtTheInboundManagerLeavesTheStoreAlone)
{
    // A cancel of a box list held at the inbound manager leaves the store's cancel count at 0,
    // even though an earlier inbox window used the store.
    writeMessage("i1700000001_0", received("+15550001", 100, "m1"));
    start();
    CVXLMessageSummary records[2];
    CMessageListRequest list(kReply);
    list.reset();
    list.boxType = kServiceBoxInbox;
    list.size = 2;
    list.records = records;
    ASSERT_EQ(send(list), kResultSucceeded);
    // The single stored message fills one of the two records.
    ASSERT_EQ(list.filled, 1u);

    // An inbound manager that holds a box list until it is cancelled.
    CVXLEvent* held = nullptr;
    // Holds the box list until a cancel notice arrives, then answers it as cancelled.
    inbound.handler = [&held](TraceJob& self, CVXLEvent* event) {
        if (event->requestCode() == kEventCancelNotice && held) {
            held->setResult(kResultCancelled);
            self.finishEvent(held);
            held = nullptr;
        } else if (event->requestCode() == kEventMessageBoxList) {
            held = event;
            return;
        }
        self.finishEvent(event);
    };
    list.reset();
    list.boxType = 1;
    list.size = 2;
    list.records = records;
    const std::size_t before = requester.results.size();
    requester.post(&job, &list);
    driver.runUntilIdle();
    ASSERT_NE(held, nullptr);

    requester.cancelEventsWith(&job);
    driver.runUntilIdle();
    EXPECT_EQ(held, nullptr);
    ASSERT_EQ(requester.results.size(), before + 1);
    EXPECT_EQ(requester.results.back(), kResultCancelled);
    // The store got no cancel from the job.
    EXPECT_EQ(store.cancels, 0);
}

// A thread window's clearing of the new count wants no answer, so nothing
// comes back for it: a stop while it waits at the thread database is
// answered all the same.
TEST_F(ServiceFixture, AStopDoesNotWaitForTheNewCountsClearingItHearsNothingOf)
{
    // The clearing of the new count is sent with no answer wanted. A stop while that clearing is
    // held at the thread DB still completes.
    writeMessage("i1700000001_0", received("+15550001", 100, "m1"));
    // One id in mms.new gives the thread a new count of 1.
    writeHost(folder() + "/mms.new", std::string("i1700000001_0") + '\0');
    start();
    const CVXLString key = keyOf("+15550001");
    ASSERT_EQ(threads.findThread(key)->newCount, 1u);

    // The thread DB holds what it is sent, including the clearing the window sends.
    threads.setWaiting(true);
    CMessageQuery query(kReply);
    query.threadAddress = key;
    query.size = 1;
    // The window itself is answered even though its clearing is held.
    EXPECT_EQ(send(query), kResultSucceeded);
    job.stop();
    driver.runUntilIdle();
    EXPECT_FALSE(job.isActive());
    // Released after the job is gone; the drain then delivers the held clearing with no job
    // waiting for it.
    threads.resume();
    driver.runUntilIdle();
}

// A stop while a request's records are out waits for them to come back. It answers the request as
// cancelled once, and leaves nothing for the next run of the job.
TEST_F(ServiceFixture, AStopWaitsForWhatIsOutAndLeavesNothingForTheNextRun)
{
    seedThread();
    // A store that holds reads and answers them with the id asked for.
    TraceJob slowStore("slow store");
    driver.attach(&slowStore);
    driver.runUntilIdle();

    struct Case {
        const char* what;
        bool atQueue; // else at the store
    };
    const Case cases[] = {
        {"a thread window's queued run held at the queue", true},
        {"a list window's read held at the store", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case finds the job already started by seedThread; the second restarts it after
        // the first case's stop.
        if (!job.isActive()) {
            driver.attach(&job);
            driver.runUntilIdle();
        }
        TraceJob& holder = c.atQueue ? static_cast<TraceJob&>(queue) : slowStore;
        const std::int32_t heldCode = c.atQueue ? kOutboundRequestRefresh : kEventStoreRead;
        // The holder's own handler, saved so unheld requests still go through it and so it can be
        // put back afterwards.
        const auto pass = holder.handler;
        CVXLEvent* held = nullptr;
        holder.handler = [&](TraceJob& self, CVXLEvent* event) {
            // Only the first request with the held code is kept.
            if (event->requestCode() == heldCode && !held) {
                held = event;
                return;
            }
            if (pass)
                return pass(self, event);
            self.finishEvent(event);
        };
        // The queue case keeps the real store so the stored run completes; the store case routes
        // the read to the slow store.
        job.setStore(c.atQueue ? static_cast<CVXLEventHandler*>(&store) : &slowStore);

        CVXLMessageSummary records[3];
        CMessageQuery window(kReply);
        CMessageListRequest list(kReply);
        CVXLEvent* request = &window;
        if (c.atQueue) {
            window.setTarget(records);
            window.threadAddress = keyOf("+15550001");
            window.start = 2;
            window.size = 3;
        } else {
            list.reset();
            list.boxType = kServiceBoxInbox;
            // One known id and size 1 make a single read.
            list.ids.insertAt("i1700000001_0", -1);
            list.size = 1;
            list.records = records;
            request = &list;
        }
        const std::size_t before = requester.results.size();
        requester.post(&job, request);
        driver.runUntilIdle();
        ASSERT_NE(held, nullptr);

        // Stopped while the records are out: neither the request nor the
        // stop is answered until the holder lets go.
        job.stop();
        driver.runUntilIdle();
        // Nothing is answered and the job stays active while the held step is out.
        EXPECT_EQ(requester.results.size(), before);
        EXPECT_TRUE(job.isActive());

        // The slow store has no data, so the held read is answered with the id it was asked for.
        if (!c.atQueue)
            static_cast<CStoreReadRequest*>(held)->read.messageId = "i1700000001_0";
        if (pass)
            pass(holder, held);
        else
            holder.finishEvent(held);
        driver.runUntilIdle();
        EXPECT_FALSE(job.isActive());
        ASSERT_EQ(requester.results.size(), before + 1);
        EXPECT_EQ(requester.results.back(), kResultCancelled);

        // The next run takes nothing of the stopped one: the old request is
        // neither filled nor answered again, and a new one is served.
        std::vector<std::string> ids;
        for (const CVXLMessageSummary& record : records)
            ids.push_back(record.messageId().c_str());
        // Restored before the job is reattached, so the next run's traffic is answered normally.
        holder.handler = pass;
        driver.attach(&job);
        driver.runUntilIdle();
        // The restarted job does not answer the old request a second time.
        EXPECT_EQ(requester.results.size(), before + 1);
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_STREQ(records[i].messageId().c_str(), ids[i].c_str()) << i;
        // Back to the real store, so a new window reads m3 and both queued records.
        job.setStore(&store);
        CVXLMessageSummary fresh[3];
        CMessageQuery next(kReply);
        next.setTarget(fresh);
        next.threadAddress = keyOf("+15550001");
        next.start = 2;
        next.size = 3;
        EXPECT_EQ(send(next), kResultSucceeded);
        EXPECT_EQ(subjects(next), "m3,queued o1,queued o2");
    }
    // The slow store was attached, so it is stopped and drained before the fixture stops the
    // others.
    slowStore.stop();
    driver.runUntilIdle();
}

// Three inbound codes are forwarded and carry back the inbound answer, 77. Each of the listed
// numeric codes is answered by the job itself with success.
TEST_F(ServiceFixture, EveryOtherRequestIsForwardedOrAnswered)
{
    start();
    inbound.handler = [](TraceJob& self, CVXLEvent* event) {
        event->setResult(77);
        self.finishEvent(event);
    };
    struct Case {
        std::int32_t code;
        std::int32_t result;
        bool forwarded;
    };
    const Case cases[] = {
        {kInboundRequestNetworkMessage, 77, true},
        {kInboundRequestMmsSend, 77, true},
        {kInboundRequestMmboxStore, 77, true},
        {6, kResultSucceeded, false},
        {8, kResultSucceeded, false},
        {9, kResultSucceeded, false},
        {15, kResultSucceeded, false},
        {21, kResultSucceeded, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CVXLEvent request(c.code, kReply);
        // Preset to failure, so success shows the job set the result itself.
        request.setResult(kResultFailed);
        const std::size_t inboundBefore = inbound.codes.size();
        EXPECT_EQ(send(request), c.result);
        EXPECT_EQ(inbound.codes.size() > inboundBefore, c.forwarded);
    }
}

// Removing a message from the only thread that holds it deletes its file and its thread DB entry,
// and leaves the thread's other messages.
TEST_F(ServiceFixture, RemovingTheLastThreadOfAMessageDeletesIt)
{
    seedThread();
    CMessageTextRequest request(kServiceRequestRemoveFromThread, kReply);
    request.text = "i1700000002_0";
    request.key = keyOf("+15550001");
    EXPECT_EQ(send(request), kResultSucceeded);
    EXPECT_FALSE(exists("i1700000002_0"));
    EXPECT_TRUE(exists("i1700000001_0"));
    EXPECT_EQ(threads.findMessage("i1700000002_0"), nullptr);
}

} // namespace
