/*
 * Tests the thread database, which files messages into threads keyed by a normalised address,
 * keeps a new count per thread plus a total reported through its services, and saves to one of two
 * files named by a one-byte pointer file. ThreadDBFixture runs it as a job on the test driver
 * behind a file store manager and sends add, remove, mark-read, delete, reconcile and clear-count
 * requests, each run to idle. databaseFile writes the saved format by hand so crafted, damaged or
 * duplicate records can be loaded. Other tests compare with Python's regex and the msgstore tool,
 * refuse heap requests and time delayed saves.
 */
#include "engine/messaging/threads/VXLThreadDB.h"
#include "engine/core/base/VXLByteStream.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "engine/files/VXLFileStoreManager.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/support/FileStoreFixture.h"
#include "tests/support/HeapGate.h"
#include "tests/support/RefusingFileStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Reply code each request is built with; the tests read the request's own output fields after
// send.
constexpr std::int32_t kThreadReply = 900;

// Services the database calls back: ownNumber supplies the phone number normalise uses to complete
// short numbers, and setNewMessageCount records the total new count.
struct ThreadDBServices : CVXLThreadDB::Services {
    CVXLString own;
    // Starts at 12345, a value no test expects, so a matching count means the database reported
    // one.
    std::uint32_t newCount = 12345;
    CVXLString ownNumber() const override { return own; }
    void setNewMessageCount(std::uint32_t count) override { newCount = count; }
};

// The constructor attaches the file store manager and requester but creates no database, so a test
// can write the pointer and database files before calling startDb.
struct ThreadDBFixture : FileStoreFixture {
    CVXLFileStoreManager files;
    ThreadDBServices services;
    CVXLThreadDB* db = nullptr;
    TraceJob requester {"requester"};

    ThreadDBFixture()
    {
        files.setFileStore(&store);
        driver.attach(&files);
        driver.attach(&requester);
        driver.runUntilIdle();
    }
    // stopDb does nothing once db is null, so an explicit stop before destruction is harmless.
    ~ThreadDBFixture() { stopDb(); }

    // A fresh database each call, attached and run to idle so its start-up work, loading included,
    // has run when this returns.
    void startDb()
    {
        db = new CVXLThreadDB();
        db->setFileStoreManager(&files);
        db->setServices(&services);
        driver.attach(db);
        driver.runUntilIdle();
    }

    // Stops an active database and runs the driver so the stop's work completes, runs once more
    // either way, then deletes it.
    void stopDb()
    {
        if (!db)
            return;
        if (db->isActive()) {
            db->stop();
            driver.runUntilIdle();
        }
        driver.runUntilIdle();
        delete db;
        db = nullptr;
    }

    // Posts to the database and runs to idle, so on return the request has been answered and its
    // output fields can be read.
    void send(CVXLEvent& request)
    {
        requester.post(db, &request);
        driver.runUntilIdle();
    }

    // Recipients are appended in the given order; with the defaults the message is a received one
    // at time 0.
    void add(const char* id, const char* from, std::vector<const char*> to, bool sent = false,
        std::uint32_t time = 0, bool queued = false)
    {
        CThreadAddRequest request(kThreadReply);
        request.messageId = id;
        request.sender = from;
        for (const char* r : to)
            request.recipients.insertAt(r, static_cast<int>(request.recipients.count()));
        request.sent = sent;
        request.queued = queued;
        request.sentTime = time;
        send(request);
    }

    // An empty thread address removes the message from every thread, as the "removing everywhere"
    // row shows; the result is 1 when the message entry itself was deleted, 0 when it lives on
    // elsewhere or the thread did not hold it.
    std::uint8_t remove(const char* id, const char* thread = "")
    {
        CThreadRemoveRequest request(kThreadReply);
        request.messageId = id;
        request.threadAddress = thread;
        send(request);
        return request.entryDeleted;
    }

    void markRead(const char* id)
    {
        CThreadMarkReadRequest request(kThreadReply);
        request.messageId = id;
        send(request);
    }

    // 9999 stands for no such thread, a count no row reaches.
    std::uint32_t newCountOf(const char* address) const
    {
        CVXLThreadEntry* thread = db->findThread(address);
        return thread ? thread->newCount : 9999;
    }

    // Shown threads in order, each "address:newCount".
    std::string shown() const
    {
        std::string out;
        for (std::uint32_t i = 0; i < db->shownCount(); ++i)
            out += std::string(i ? " " : "") + db->shownAt(static_cast<int>(i))->address.c_str() + ":"
                + std::to_string(db->shownAt(static_cast<int>(i))->newCount);
        return out;
    }
};

TEST(ThreadDBTest, NormalisesAddressesAsTheEmailExpressionAndTheOwnNumberSay)
{
    struct Case {
        const char* own;
        const char* address;
        const char* key;
    };
    const std::vector<Case> cases = {
        {"", "Ann Lee <Ann.Lee@Example.COM>", "ann.lee@example.com"},
        {"", "ann.lee@example.com", "ann.lee@example.com"},
        {"", "x a+b$c@d-e.f.gh y@z.io", "a+b$c@d-e.f.gh"},
        {"", "user@host", "user@host"},
        {"", "user@host.c0m", "user@host.c"},
        {"2065551234", "5551212", "2065551212"},
        {"2065551234", "12065551212", "2065551212"},
        {"2065551234", "22065551212", "22065551212"},
        {"2065551234", "555-1212", "555-1212"},
        {"2065551234", "2065551212", "2065551212"},
        {"206555123", "5551212", "5551212"},
        {"20655512345", "12065551212", "12065551212"},
        {"2065551234", "+15551212", "+15551212"},
        {"2065551234", "", ""},
    };
    // The same expression under Python's re finds the same match: one line
    // per address, from one run for them all.
    const std::string python = "import re,sys; [print(m.group(0).lower() if m else '-') for m in "
                               "(re.search(sys.argv[1], a) for a in sys.argv[2:])]";
    // One Python process for all rows: the pattern is the first argument and the addresses follow
    // in table order, so output line n belongs to row n.
    std::string line = testPython() + " -c \"" + python + "\" '" + CVXLThreadDB::kEmailPattern + "'";
    for (const Case& c : cases)
        line += std::string(" '") + c.address + "'";
    const std::vector<std::string> matches = testLines(testRunCommand(line).output);
    ASSERT_EQ(matches.size(), cases.size());
    TempDeviceRoot root;
    // normalise is called directly, so this database is never attached to a driver.
    CVXLThreadDB db;
    ThreadDBServices services;
    db.setServices(&services);
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        // normalise reads the own number through the services on each call, so setting it here
        // applies to this row.
        services.own = c.own;
        EXPECT_EQ(std::string(db.normalise(c.address).c_str()), c.key) << c.address;
        // Python prints "-" where the pattern finds nothing, as in the phone rows, whose keys rest
        // on the own-number rule alone.
        if (matches[n] != "-") {
            EXPECT_EQ(std::string(db.normalise(c.address).c_str()), matches[n]) << c.address;
        }
    }
}

// A received message counts in its sender's thread, shown with 1, while the CC recipient's thread
// exists hidden. A message from that recipient shows its thread, now holding both messages, first.
// A sent message shows its recipient's thread with 0 and has no primary thread; it leads although
// its time, 5, is the earliest, so the thread touched by the latest add comes first.
TEST(ThreadDBTest, ReceivedMessageCountsInTheSendersThreadAndHidesTheCcThread)
{
    ThreadDBFixture f;
    f.startDb();
    f.add("i1_0", "A@x.com", {"b@x.com"}, false, 10);
    EXPECT_EQ(f.shown(), "a@x.com:1");
    ASSERT_NE(f.db->findThread("b@x.com"), nullptr);
    EXPECT_TRUE(f.db->findThread("b@x.com")->hidden);
    EXPECT_EQ(f.services.newCount, 1u);

    f.add("i2_0", "b@x.com", {}, false, 20);
    EXPECT_EQ(f.db->hiddenCount(), 0u);
    EXPECT_EQ(f.shown(), "b@x.com:1 a@x.com:1");
    EXPECT_EQ(f.db->findThread("b@x.com")->messages.count(), 2u);
    EXPECT_EQ(f.services.newCount, 2u);

    f.add("s3_0", "", {"c@x.com"}, true, 5);
    EXPECT_EQ(f.shown(), "c@x.com:0 b@x.com:1 a@x.com:1");
    EXPECT_EQ(f.db->findMessage("s3_0")->primaryThread, nullptr);
    // A queued message with neither sender nor recipients has no thread to go in and is not kept.
    f.add("o4_0", "", {}, false, 0, true);
    EXPECT_EQ(f.db->findMessage("o4_0"), nullptr) << "queued without recipients is dropped";
}

// Within a thread, sent and received messages come first by time, s3 at 10 before i2 at 30, then
// queued ones by time, o4 at 1 before o1 at 5.
TEST(ThreadDBTest, QueuedMessagesSortAfterReceivedOnesAndByTimeWithin)
{
    ThreadDBFixture f;
    f.startDb();
    f.add("o1", "", {"a@x.com"}, false, 5, true);
    f.add("i2", "a@x.com", {}, false, 30);
    f.add("s3", "", {"a@x.com"}, true, 10);
    f.add("o4", "", {"a@x.com"}, false, 1, true);
    CVXLThreadEntry* thread = f.db->findThread("a@x.com");
    std::string order;
    for (std::uint32_t i = 0; i < thread->messages.count(); ++i)
        order += std::string(i ? " " : "") + thread->messageAt(static_cast<int>(i))->messageId.c_str();
    EXPECT_EQ(order, "s3 i2 o4 o1");
}

// Ids of a thread's messages in its own order, space separated; "" for an empty thread.
std::string messageOrder(const CVXLThreadEntry* thread)
{
    std::string order;
    for (std::uint32_t i = 0; i < thread->messages.count(); ++i)
        order += std::string(i ? " " : "") + thread->messageAt(static_cast<int>(i))->messageId.c_str();
    return order;
}

// Ties keep arrival order, and serialising then parsing must give the same order. Second row: i4
// at 1, then i2 and i3 tied at 5 in arrival order, then i1 at 9.
TEST(ThreadDBTest, EqualTimesKeepTheirArrivalOrderAndALoadOrdersAsTheLinks)
{
    struct Case {
        const char* fact;
        std::vector<std::pair<const char*, std::uint32_t>> arrivals; // id, time; "o" ids are queued
        const char* order;
    };
    const std::vector<Case> cases = {
        {"ties after the last", {{"i1", 5}, {"i2", 5}, {"i3", 5}}, "i1 i2 i3"},
        {"a tie lands after its equals, before later ones", {{"i1", 9}, {"i2", 5}, {"i3", 5}, {"i4", 1}},
            "i4 i2 i3 i1"},
        {"queued ties after every received one", {{"o1", 1}, {"i2", 7}, {"o3", 1}, {"i4", 7}, {"i5", 0}},
            "i5 i2 i4 o1 o3"},
        {"descending arrivals", {{"i1", 40}, {"i2", 30}, {"i3", 20}, {"i4", 10}}, "i4 i3 i2 i1"},
    };
    for (const Case& c : cases) {
        ThreadDBFixture f;
        f.startDb();
        for (const auto& [id, time] : c.arrivals) {
            const bool queued = id[0] == 'o';
            f.add(id, queued ? "" : "a@x.com",
                queued ? std::vector<const char*> {"a@x.com"} : std::vector<const char*> {}, false, time,
                queued);
        }
        EXPECT_EQ(messageOrder(f.db->findThread("a@x.com")), c.order) << c.fact;
        CVXLByteBuffer bytes;
        f.db->serialise(bytes);
        CVXLThreadDB loaded;
        ASSERT_TRUE(loaded.parse(bytes)) << c.fact;
        EXPECT_EQ(messageOrder(loaded.findThread("a@x.com")), c.order) << c.fact;
    }
}

// A database loaded from its own bytes, small or past the size where keys
// are indexed, saves the same bytes and takes later changes as the one that
// wrote them: each message keeps every thread it was linked to, in order.
TEST(ThreadDBTest, ALoadedDatabaseSavesAndChangesAsTheOneThatWroteIt)
{
    struct Case {
        int messages;
        int threads;
    };
    // Sizes from 2 to 300 messages spread over 1 to 24 threads.
    for (const Case& c : {Case {2, 1}, Case {5, 2}, Case {40, 17}, Case {300, 24}}) {
        SCOPED_TRACE(std::to_string(c.messages) + " messages in " + std::to_string(c.threads) + " threads");
        auto address = [&](int i) { return "p" + std::to_string(i % c.threads) + "@x.com"; };
        auto fill = [&](ThreadDBFixture& f) {
            for (int m = 0; m < c.messages; ++m) {
                // Messages with m % 4 == 3 are sent ones with an "s" id going to two threads; the
                // rest are received from one thread with two CC threads, which may repeat the
                // sender's key when indices agree modulo the thread count.
                const std::string id = (m % 4 == 3 ? "s" : "i") + std::to_string(m);
                const std::string first = address(m);
                const std::string second = address(m * 7 + 1);
                const std::string third = address(m + 5);
                // (m * 13) % 29 gives times out of arrival order that repeat past 29 messages: m =
                // 0 to 3 give 0, 13, 26, 10.
                const auto time = static_cast<std::uint32_t>((m * 13) % 29);
                if (m % 4 == 3)
                    f.add(id.c_str(), "", {first.c_str(), third.c_str()}, true, time);
                else
                    f.add(id.c_str(), first.c_str(), {second.c_str(), third.c_str()}, false, time);
                // Every fifth message is read, so thread counts differ.
                if (m % 5 == 0)
                    f.markRead(id.c_str());
            }
        };
        // One add, one removal from a single thread and one removal everywhere, applied alike to
        // both databases.
        auto change = [&](ThreadDBFixture& f) {
            f.add("i9999", address(0).c_str(), {address(1).c_str()}, false, 3);
            f.remove("i0", address(0).c_str());
            f.remove("i1");
        };
        auto image = [](const CVXLThreadDB& db) {
            CVXLByteBuffer bytes;
            db.serialise(bytes);
            return stringOf(bytes);
        };
        // built stays as filled; loaded is filled the same way, then stopped and restarted so its
        // state comes from its saved file.
        ThreadDBFixture built;
        built.startDb();
        fill(built);
        ThreadDBFixture loaded;
        loaded.startDb();
        fill(loaded);
        // Taken before the restart; the reloaded database must serialise to these same bytes.
        const std::string written = image(*loaded.db);
        loaded.stopDb();
        loaded.startDb();
        ASSERT_EQ(loaded.db->messageCount(), static_cast<std::uint32_t>(c.messages));
        EXPECT_EQ(image(*loaded.db), written);
        // Each thread must exist after the reload and list its messages in the order the
        // never-reloaded database has.
        for (int t = 0; t < c.threads; ++t) {
            const CVXLString key = address(t).c_str();
            ASSERT_NE(loaded.db->findThread(key), nullptr) << key.c_str();
            EXPECT_EQ(messageOrder(loaded.db->findThread(key)), messageOrder(built.db->findThread(key)))
                << key.c_str();
        }
        change(built);
        change(loaded);
        // The same changes must alter the loaded image and make it equal to the built one, shown
        // order included.
        EXPECT_NE(image(*loaded.db), written);
        EXPECT_EQ(image(*loaded.db), image(*built.db));
        EXPECT_EQ(loaded.shown(), built.shown());
    }
}

// A received message as a database file holds it, unread unless said.
struct StoredMessage {
    const char* id;
    std::uint32_t time;
    // Key of the thread the message counts in; the rows below show it takes effect only when
    // listed also names it.
    const char* primary;
    // Keys of the threads that list the message, in file order; duplicates and unknown keys are
    // allowed and exercised below.
    std::vector<const char*> listed;
    bool read = false;
};

// A database file with the hidden and the shown threads' keys (each shown
// under its own key, with the new count `newCounts` gives it, else none) and
// the messages.
CVXLByteBuffer databaseFile(const std::vector<const char*>& hidden, const std::vector<const char*>& shown,
    const std::vector<StoredMessage>& messages, const std::map<std::string, std::uint32_t>& newCounts = {})
{
    CVXLByteStream s;
    // Version word first, then the hidden thread list, then the shown one.
    s.writeUInt32(CVXLThreadDB::kVersion);
    for (const auto* list : {&hidden, &shown}) {
        s.writeUInt32(static_cast<std::uint32_t>(list->size()));
        // Each thread: its key twice, a false flag, and its new count, 0 unless newCounts names
        // the key.
        for (const char* key : *list) {
            s.writeString(key);
            s.writeString(key);
            s.writeBool(false);
            s.writeUInt32(newCounts.count(key) ? newCounts.at(key) : 0);
        }
    }
    s.writeUInt32(static_cast<std::uint32_t>(messages.size()));
    // Each message: id, two false flags, time, primary key, the count and keys of listed threads,
    // then two flags both taken from read.
    for (const StoredMessage& m : messages) {
        s.writeString(m.id);
        s.writeBool(false);
        s.writeBool(false);
        s.writeUInt32(m.time);
        s.writeString(m.primary);
        s.writeUInt32(static_cast<std::uint32_t>(m.listed.size()));
        for (const char* key : m.listed)
            s.writeString(key);
        s.writeBool(m.read);
        s.writeBool(m.read);
    }
    return s;
}

// A load lists a message once in each known thread it names, by time, and
// takes its primary thread from among those: a key it does not list, or
// none, gives it none.
TEST(ThreadDBTest, ALoadListsAMessageInTheKnownThreadsItNamesAndTakesItsPrimaryAmongThem)
{
    struct Case {
        const char* fact;
        std::vector<StoredMessage> messages;
        const char* a; // thread a@x.com's messages in order
        const char* b;
        const char* empty; // the hidden thread of the empty key
        const char* primaryOfLast; // the last message's primary thread, "-" for none
    };
    const std::vector<Case> cases = {
        {"primary listed first", {{"i1", 5, "a@x.com", {"a@x.com", "b@x.com"}}}, "i1", "i1", "", "a@x.com"},
        {"primary listed second", {{"i1", 5, "b@x.com", {"a@x.com", "b@x.com"}}}, "i1", "i1", "", "b@x.com"},
        {"a thread named twice lists it once", {{"i1", 5, "b@x.com", {"b@x.com", "a@x.com", "b@x.com"}}},
            "i1", "i1", "", "b@x.com"},
        {"a known primary the message does not list", {{"i1", 5, "b@x.com", {"a@x.com"}}}, "i1", "", "", "-"},
        {"an unknown key, listed and primary, is passed over", {{"i1", 5, "z@x.com", {"z@x.com", "a@x.com"}}},
            "i1", "", "", "-"},
        {"no primary, with the empty key listed", {{"i1", 5, "", {"", "a@x.com"}}}, "i1", "", "i1", "-"},
        {"file order is not time order",
            {{"i1", 9, "a@x.com", {"a@x.com", "b@x.com"}}, {"i2", 2, "b@x.com", {"b@x.com", "a@x.com"}},
                {"i3", 5, "a@x.com", {"a@x.com"}}},
            "i2 i3 i1", "i2 i1", "", "a@x.com"},
    };
    for (const Case& c : cases) {
        CVXLThreadDB db;
        // Every row loads one hidden thread under the empty key and two shown threads.
        ASSERT_TRUE(db.parse(databaseFile({""}, {"a@x.com", "b@x.com"}, c.messages))) << c.fact;
        EXPECT_EQ(messageOrder(db.findThread("a@x.com")), c.a) << c.fact;
        EXPECT_EQ(messageOrder(db.findThread("b@x.com")), c.b) << c.fact;
        EXPECT_EQ(messageOrder(db.findThread("")), c.empty) << c.fact;
        // The last message's primary thread, "-" when it has none.
        const CVXLThreadEntry* primary = db.findMessage(c.messages.back().id)->primaryThread;
        EXPECT_EQ(primary ? primary->address.c_str() : "-", std::string(c.primaryOfLast)) << c.fact;
    }
}

// A message whose record names no known thread would be listed nowhere, and
// the start-up reconcile would take it as known: the load leaves it out, so
// the store adds it again from its own summary.
TEST(ThreadDBTest, AMessageInNoKnownThreadIsLeftForTheStoreToAddAgain)
{
    struct Case {
        const char* fact;
        std::vector<const char*> listed;
        bool known;
    };
    const std::vector<Case> cases = {
        {"an unknown key only", {"z@x.com"}, false},
        {"no key at all", {}, false},
        {"an unknown key beside a known one", {"z@x.com", "a@x.com"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fact);
        ThreadDBFixture f;
        // Pointer byte 1 names thread1.db, which the start then loads.
        f.writeHostFile("threaddb.run", "\1");
        f.writeHostFile("thread1.db",
            stringOf(databaseFile(
                {}, {"a@x.com"}, {{"i1", 1, "a@x.com", {"a@x.com"}}, {"i2", 2, "z@x.com", c.listed}})));
        f.startDb();
        // The reconcile lists the ids the store holds; unknownIds returns those the database
        // lacks, so i2 comes back when its record was left out.
        CThreadReconcileRequest request(kThreadReply);
        request.addId("i1");
        request.addId("i2");
        f.send(request);
        EXPECT_EQ(request.unknownIds.count(), c.known ? 0u : 1u);
        if (!c.known && request.unknownIds.count() == 1) {
            EXPECT_EQ(request.unknownIds.at(0), "i2");
        }
        EXPECT_EQ(f.db->messageCount(), c.known ? 2u : 1u);
        EXPECT_EQ(messageOrder(f.db->findThread("a@x.com")), c.known ? "i1 i2" : "i1");
        CVXLLog::flush();
        const std::string log = f.root.readFile("log/engine.log");
        // The load logs a left-out record, and only then.
        EXPECT_EQ(log.find("in no known thread") != std::string::npos, !c.known) << log;
    }
}

// Threads whose messages are all gone (each deleted, or none kept) load
// empty: a file of threads with no message, or with messages in no known
// thread only.
TEST(ThreadDBTest, ThreadsWithoutMessagesLoadEmpty)
{
    const std::vector<std::pair<const char*, std::vector<StoredMessage>>> cases = {
        {"no message", {}},
        {"a message in no known thread", {{"i2", 2, "z@x.com", {"z@x.com"}}}},
    };
    for (const auto& [fact, messages] : cases) {
        SCOPED_TRACE(fact);
        ThreadDBFixture f;
        f.writeHostFile("threaddb.run", "\1");
        f.writeHostFile("thread1.db", stringOf(databaseFile({}, {"a@x.com", "b@x.com"}, messages)));
        f.startDb();
        // Both threads load although no message is kept.
        EXPECT_EQ(f.db->messageCount(), 0u);
        ASSERT_NE(f.db->findThread("a@x.com"), nullptr);
        ASSERT_NE(f.db->findThread("b@x.com"), nullptr);
        EXPECT_EQ(messageOrder(f.db->findThread("a@x.com")), "");
        EXPECT_EQ(messageOrder(f.db->findThread("b@x.com")), "");
    }
}

// A thread's new count comes from the file. One above the unread messages
// the file gives that thread as primary (a damaged or hostile file) is
// lowered to them, with a line in the engine log; a lower one is a count the
// user cleared, and stays.
TEST(ThreadDBTest, ALoadedNewCountIsAtMostItsThreadsUnreadMessages)
{
    const StoredMessage fromA1 {"i1", 1, "a@x.com", {"a@x.com", "c@x.com"}};
    const StoredMessage fromA2 {"i2", 2, "a@x.com", {"a@x.com"}};
    struct Case {
        const char* fact;
        std::map<std::string, std::uint32_t> stored;
        std::vector<StoredMessage> messages;
        const char* shown;
        bool lowered;
    };
    const std::vector<Case> cases = {
        {"as many as the unread messages", {{"a@x.com", 2}}, {fromA1, fromA2}, "a@x.com:2 b@x.com:0", false},
        {"a cleared count", {{"a@x.com", 1}}, {fromA1, fromA2}, "a@x.com:1 b@x.com:0", false},
        {"more than the messages", {{"a@x.com", 5}}, {fromA1}, "a@x.com:1 b@x.com:0", true},
        {"the largest count, beside a thread with none", {{"a@x.com", 0xFFFFFFFFu}, {"b@x.com", 7}}, {fromA1},
            "a@x.com:1 b@x.com:0", true},
        {"a read message", {{"a@x.com", 1}}, {{"i1", 1, "a@x.com", {"a@x.com"}, true}}, "a@x.com:0 b@x.com:0",
            true},
        {"a message counts in its primary thread only", {{"a@x.com", 1}, {"b@x.com", 1}},
            {{"i1", 1, "b@x.com", {"a@x.com", "b@x.com"}}}, "a@x.com:0 b@x.com:1", true},
        {"a hidden thread is no message's primary", {{"c@x.com", 3}}, {fromA1}, "a@x.com:0 b@x.com:0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fact);
        ThreadDBFixture f;
        f.writeHostFile("threaddb.run", "\1");
        f.writeHostFile(
            "thread1.db", stringOf(databaseFile({"c@x.com"}, {"a@x.com", "b@x.com"}, c.messages, c.stored)));
        f.startDb();
        ASSERT_EQ(f.db->messageCount(), c.messages.size());
        EXPECT_EQ(f.shown(), c.shown);
        // The hidden thread's count is 0 in every row.
        EXPECT_EQ(f.db->findThread("c@x.com")->newCount, 0u) << "the hidden thread";
        // The total reported through the services must match the database's own total after the
        // load.
        EXPECT_EQ(f.services.newCount, f.db->totalNewCount());
        CVXLLog::flush();
        const std::string log = f.root.readFile("log/engine.log");
        EXPECT_EQ(log.find("above their unread messages") != std::string::npos, c.lowered) << log;
    }
}

// One id stands for one message: a file that lists a kept message's id again
// is damaged and refused whole, whatever the second record names. A record
// left out for naming no known thread keeps nothing, so its id may follow.
TEST(ThreadDBTest, AFileListingAKeptMessagesIdAgainIsRefused)
{
    struct Case {
        const char* fact;
        std::vector<StoredMessage> messages;
        const char* a; // thread a@x.com's messages, when loaded
    };
    const std::vector<Case> cases = {
        {"twice in one thread", {{"i1", 1, "a@x.com", {"a@x.com"}}, {"i1", 2, "a@x.com", {"a@x.com"}}},
            nullptr},
        {"again in another thread", {{"i1", 1, "a@x.com", {"a@x.com"}}, {"i1", 2, "b@x.com", {"b@x.com"}}},
            nullptr},
        {"again in no known thread", {{"i1", 1, "a@x.com", {"a@x.com"}}, {"i1", 2, "z@x.com", {"z@x.com"}}},
            nullptr},
        {"again after others",
            {{"i1", 1, "a@x.com", {"a@x.com"}}, {"i2", 2, "a@x.com", {"a@x.com"}},
                {"i3", 3, "b@x.com", {"b@x.com"}}, {"i1", 4, "b@x.com", {"b@x.com"}}},
            nullptr},
        {"first left out, then kept", {{"i1", 1, "z@x.com", {"z@x.com"}}, {"i1", 2, "a@x.com", {"a@x.com"}}},
            "i1"},
    };
    for (const Case& c : cases) {
        CVXLThreadDB db;
        // Loading a good file first shows what a refused load leaves: i9 stays when the second
        // file is refused and is replaced when it loads.
        const CVXLByteBuffer good
            = databaseFile({}, {"a@x.com", "b@x.com"}, {{"i9", 9, "b@x.com", {"b@x.com"}}});
        ASSERT_TRUE(db.parse(good)) << c.fact;
        // Only the last row loads: its first i1 names no known thread and is left out, so the
        // second record is the only i1.
        EXPECT_EQ(db.parse(databaseFile({}, {"a@x.com", "b@x.com"}, c.messages)), c.a != nullptr) << c.fact;
        EXPECT_EQ(messageOrder(db.findThread("a@x.com")), c.a ? c.a : "") << c.fact;
        // A refused file leaves what was loaded before.
        EXPECT_EQ(db.messageCount(), 1u) << c.fact;
        EXPECT_EQ(db.findMessage("i9") != nullptr, c.a == nullptr) << c.fact;
    }
}

// Each thread lists every message that names it, each message names every
// thread that lists it, and every listed message is found by its id.
::testing::AssertionResult linksAgree(const CVXLThreadDB& db)
{
    // Each listed message is collected once, to compare with the total at the end.
    std::set<const CVXLThreadMessageEntry*> seen;
    for (const bool hidden : {true, false}) {
        const std::uint32_t count = hidden ? db.hiddenCount() : db.shownCount();
        for (std::uint32_t i = 0; i < count; ++i) {
            const CVXLThreadEntry* thread
                = hidden ? db.hiddenAt(static_cast<int>(i)) : db.shownAt(static_cast<int>(i));
            for (std::uint32_t m = 0; m < thread->messages.count(); ++m) {
                const CVXLThreadMessageEntry* message = thread->messageAt(static_cast<int>(m));
                // The thread must report holding the message, and lookup by id must give that very
                // entry.
                if (!thread->holds(message) || db.findMessage(message->messageId) != message)
                    return ::testing::AssertionFailure()
                        << message->messageId.c_str() << " in " << thread->address.c_str();
                for (std::uint32_t t = 0; t < message->threads.count(); ++t) {
                    // Each thread the message names must list it back.
                    if (message->threadAt(static_cast<int>(t))->messages.indexOf(message) < 0)
                        return ::testing::AssertionFailure()
                            << message->messageId.c_str() << " names "
                            << message->threadAt(static_cast<int>(t))->address.c_str() << ", which lacks it";
                }
                seen.insert(message);
            }
        }
    }
    // A message in the database that no thread lists leaves the set smaller than the count.
    if (seen.size() != db.messageCount())
        return ::testing::AssertionFailure()
            << db.messageCount() << " messages, " << seen.size() << " listed";
    return ::testing::AssertionSuccess();
}

// Twenty messages in a@x.com and the hidden h@x.com, every fifth in b@x.com
// too: the threads' lists grow as they load, and a message in three threads
// has a list block of its own.
CVXLByteBuffer growingDatabase()
{
    // ids owns the strings the records point at through c_str, so it must outlive the databaseFile
    // call below; it is rebuilt on each call.
    static std::vector<std::string> ids;
    ids.clear();
    for (int i = 0; i < 20; ++i)
        ids.push_back("i" + std::to_string(i));
    std::vector<StoredMessage> messages;
    for (int i = 0; i < 20; ++i) {
        // Times fall from 40 to 21 through the file, so each thread reads its messages newest
        // first and must order them by time.
        messages.push_back({ids[static_cast<std::size_t>(i)].c_str(), static_cast<std::uint32_t>(40 - i),
            "a@x.com", {"a@x.com", "h@x.com"}});
        if (i % 5 == 0)
            messages.back().listed.push_back("b@x.com");
    }
    return databaseFile({"h@x.com"}, {"a@x.com", "b@x.com"}, messages, {{"a@x.com", 20}});
}

// Whichever block the heap refuses, a load either keeps the whole file or
// fails leaving what was loaded before, its links whole either way.
TEST(ThreadDBTest, ALoadTheHeapRefusesKeepsWhatWasLoadedBefore)
{
    if (!kHeapGated)
        GTEST_SKIP() << "the sanitizer's allocator is not gated";
    const CVXLByteBuffer before = databaseFile({}, {"b@x.com"}, {{"i9", 9, "b@x.com", {"b@x.com"}}});
    const CVXLByteBuffer file = growingDatabase();
    CVXLByteBuffer expectBefore;
    CVXLByteBuffer expectAfter;
    {
        // Expected images from an ungated run: the small database alone, and after the
        // twenty-message file is loaded over it.
        CVXLThreadDB db;
        ASSERT_TRUE(db.parse(before));
        db.serialise(expectBefore);
        ASSERT_TRUE(db.parse(file));
        db.serialise(expectAfter);
    }
    // refused picks where the gate starts refusing; each pass raises it by one, and the first pass
    // in which nothing is refused must load whole and ends the loop.
    for (std::uint64_t refused = 0;; ++refused) {
        CVXLThreadDB db;
        ASSERT_TRUE(db.parse(before));
        // readDatabase is called directly to see its Parsed result.
        const auto [parsed, anyRefused] = testRefusingFrom(refused, [&] { return db.readDatabase(file); });
        const bool loaded = parsed == CVXLThreadDB::Parsed::Whole;
        CVXLByteBuffer now;
        db.serialise(now);
        EXPECT_TRUE(linksAgree(db)) << "request " << refused;
        // A failed load must leave the earlier image exactly and a whole load the expected new
        // one, with consistent links either way.
        EXPECT_EQ(stringOf(now), stringOf(loaded ? expectAfter : expectBefore)) << "request " << refused;
        // Running out of memory must never be reported as a damaged file.
        EXPECT_NE(parsed, CVXLThreadDB::Parsed::Damaged) << "request " << refused;
        if (!anyRefused) {
            EXPECT_TRUE(loaded);
            break;
        }
    }
}

// A start whose load the heap refuses leaves the named file for the next
// run: not replaced by the other, older one, not written over, not deleted.
TEST(ThreadDBTest, AStartTheHeapRefusesKeepsTheUsersFiles)
{
    if (!kHeapGated)
        GTEST_SKIP() << "the sanitizer's allocator is not gated";
    // Short records: the file reads in a block well below the one its
    // messages' entries take, which the heap refuses.
    std::vector<std::string> ids;
    // 1000 one-key records with ids of at most three digits keep the file under the 48 KiB
    // asserted below.
    for (int i = 0; i < 1000; ++i)
        ids.push_back(std::to_string(i));
    std::vector<StoredMessage> messages;
    for (const std::string& id : ids)
        messages.push_back({id.c_str(), 1, "a", {"a"}});
    const std::string named = stringOf(databaseFile({}, {"a"}, messages));
    const std::string older = stringOf(databaseFile({}, {"z@x.com"}, {{"z1", 1, "z@x.com", {"z@x.com"}}}));
    ASSERT_LT(named.size(), 48u * 1024);
    ThreadDBFixture f;
    f.writeHostFile("threaddb.run", "\1");
    f.writeHostFile("thread1.db", named);
    f.writeHostFile("thread2.db", older);
    {
        // The gate applies only inside this block, around the start, and must report having
        // refused a request.
        HeapGate gate(~0ull, 64 * 1024);
        f.startDb();
        EXPECT_TRUE(gate.refused);
    }
    EXPECT_EQ(f.db->messageCount(), 0u);
    EXPECT_EQ(f.db->findThread("z@x.com"), nullptr) << "the older file was loaded";
    // A change plus the full save delay would let a save run; here none of the three files may
    // change.
    f.add("i99", "y@x.com", {}, false, 99);
    f.driver.advance(CVXLThreadDB::kSaveDelayMs);
    f.driver.runUntilIdle(100000);
    f.stopDb();
    EXPECT_EQ(f.readHostFile("threaddb.run"), "\1");
    EXPECT_EQ(f.readHostFile("thread1.db"), named);
    EXPECT_EQ(f.readHostFile("thread2.db"), older);
    CVXLLog::flush();
    const std::string log = f.root.readFile("log/engine.log");
    // The log names the file and states that saves are held.
    EXPECT_NE(log.find("thread1.db not loaded: no memory; saves held"), std::string::npos) << log;
    // With the heap back, the next start loads it whole.
    f.startDb();
    EXPECT_EQ(f.db->messageCount(), 1000u);
}

TEST(ThreadDBTest, AFileNamingOneKeyTwiceIsRefused)
{
    TempDeviceRoot root;
    ThreadDBFixture f;
    f.startDb();
    f.add("i1", "a@x.com", {"c@x.com"}, false, 10);
    CVXLByteBuffer bytes;
    f.db->serialise(bytes);
    std::string image = stringOf(bytes);
    // The hidden thread takes the shown one's key.
    const std::size_t hidden = image.find("c@x.com");
    ASSERT_NE(hidden, std::string::npos);
    image.replace(hidden, 7, "a@x.com");
    image.replace(image.find("c@x.com"), 7, "a@x.com");
    CVXLThreadDB target;
    EXPECT_FALSE(target.parse(bytesOf(image)));
    EXPECT_EQ(target.findThread("a@x.com"), nullptr);
    EXPECT_TRUE(target.parse(bytes));
    EXPECT_NE(target.findThread("c@x.com"), nullptr);
}

TEST(ThreadDBTest, RemovingAndDeletingKeepThreadsAndCountsTrue)
{
    struct Case {
        const char* fact;
        std::function<void(ThreadDBFixture&)> act;
        const char* shown;
        std::uint32_t total;
    };
    const std::vector<Case> cases = {
        {"removing from the CC thread reads the message and keeps it in the sender's",
            [](ThreadDBFixture& f) { EXPECT_EQ(f.remove("i1", "c@x.com"), 0); }, "b@x.com:1 a@x.com:0", 1},
        {"removing from the only shown thread deletes the entry and its thread",
            [](ThreadDBFixture& f) {
                EXPECT_EQ(f.remove("i2", "b@x.com"), 1);
                EXPECT_EQ(f.db->findMessage("i2"), nullptr);
            },
            "a@x.com:1", 1},
        {"a thread that does not hold the message changes nothing",
            [](ThreadDBFixture& f) { EXPECT_EQ(f.remove("i2", "a@x.com"), 0); }, "b@x.com:1 a@x.com:1", 2},
        {"mark read twice lowers the count once",
            [](ThreadDBFixture& f) {
                // The second mark finds i1 already read, so a's count goes from 1 to 0 once.
                f.markRead("i1");
                f.markRead("i1");
            },
            "b@x.com:1 a@x.com:0", 1},
        {"re-adding a known unread id leaves no ghost and counts it once",
            [](ThreadDBFixture& f) {
                f.add("i1", "d@x.com", {}, false, 50);
                EXPECT_FALSE(f.db->findThread("a@x.com")) << "a's only message moved away";
                EXPECT_FALSE(f.db->findThread("c@x.com"));
            },
            "d@x.com:1 b@x.com:1", 2},
        {"removing everywhere lowers the count of an unread message",
            [](ThreadDBFixture& f) { EXPECT_EQ(f.remove("i1"), 1); }, "b@x.com:1", 1},
        {"deleting a thread returns the ids no shown thread keeps",
            [](ThreadDBFixture& f) {
                CThreadDeleteRequest request(kThreadReply);
                request.threadAddress = "a@x.com";
                f.send(request);
                ASSERT_EQ(request.deletedIds.count(), 1u);
                EXPECT_EQ(request.deletedIds.at(0), "i1");
                EXPECT_FALSE(f.db->findThread("c@x.com")) << "the hidden thread lost its last message";
            },
            "b@x.com:1", 1},
        {"deleting every shown thread",
            [](ThreadDBFixture& f) {
                // No address deletes every shown thread, returning both ids and leaving no
                // messages.
                CThreadDeleteRequest request(kThreadReply);
                f.send(request);
                EXPECT_EQ(request.deletedIds.count(), 2u);
                EXPECT_EQ(f.db->messageCount(), 0u);
            },
            "", 0},
        {"reconcile forgets entries of its family that the store lost and names unknown ids",
            [](ThreadDBFixture& f) {
                // The store holds i2 and i9: i1, absent from the list, is forgotten, and i9,
                // unknown here, is returned.
                CThreadReconcileRequest request(kThreadReply);
                request.addId("i2");
                request.addId("i9");
                request.newIds.add("i2", "");
                request.newIds.add("i9", "");
                f.send(request);
                ASSERT_EQ(request.unknownIds.count(), 1u);
                EXPECT_EQ(request.unknownIds.at(0), "i9");
                EXPECT_EQ(f.db->findMessage("i1"), nullptr);
            },
            "b@x.com:1", 1},
        {"reconcile reads a message the store no longer holds as new (read as the last run ended)",
            [](ThreadDBFixture& f) {
                // Both ids are held but only i1 is listed as new, so i2 is taken as read: b drops
                // to 0 and a keeps 1.
                CThreadReconcileRequest request(kThreadReply);
                request.addId("i1");
                request.addId("i2");
                request.newIds.add("i1", "");
                f.send(request);
                EXPECT_EQ(request.unknownIds.count(), 0u);
                EXPECT_TRUE(f.db->findMessage("i2")->read);
            },
            "b@x.com:0 a@x.com:1", 1},
        {"clearing every count",
            [](ThreadDBFixture& f) {
                // all = 1 clears every count to 0, below the unread messages, which is why the
                // unread check below skips this row.
                CThreadClearNewCountsRequest request(kThreadReply);
                request.all = 1;
                f.send(request);
            },
            "b@x.com:0 a@x.com:0", 0},
    };
    // Messages a load made live in one block with each other, those added
    // later on their own: each case acts on either kind, and a load over
    // what it left replaces it.
    for (const bool loaded : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(loaded ? "loaded" : "added");
            ThreadDBFixture f;
            f.startDb();
            f.add("i1", "a@x.com", {"c@x.com"}, false, 10);
            f.add("i2", "b@x.com", {}, false, 20);
            if (loaded) {
                f.stopDb();
                f.startDb();
                ASSERT_EQ(f.db->messageCount(), 2u);
            }
            c.act(f);
            EXPECT_EQ(f.shown(), c.shown) << c.fact;
            EXPECT_EQ(f.db->totalNewCount(), c.total) << c.fact;
            EXPECT_EQ(f.services.newCount, c.total) << c.fact;
            for (std::uint32_t i = 0; i < f.db->shownCount(); ++i) {
                CVXLThreadEntry* thread = f.db->shownAt(static_cast<int>(i));
                if (std::string(c.fact) != "clearing every count") {
                    EXPECT_EQ(thread->newCount, thread->countUnreadPrimary()) << c.fact;
                }
            }
            // Parsing the serialised state over the live database must replace it, and serialising
            // again must give the same bytes and shown order.
            CVXLByteBuffer left;
            f.db->serialise(left);
            ASSERT_TRUE(f.db->parse(left)) << c.fact;
            CVXLByteBuffer reloaded;
            f.db->serialise(reloaded);
            EXPECT_EQ(stringOf(reloaded), stringOf(left)) << c.fact;
            EXPECT_EQ(f.shown(), c.shown) << c.fact;
        }
    }
}

// A thread of n messages, every third also in b@x.com, a few also in the
// hidden h@x.com, and a message of b's own.
CVXLByteBuffer longThread(int n, std::vector<std::string>& ids)
{
    ids.clear();
    for (int i = 0; i < n; ++i)
        ids.push_back("i" + std::to_string(i));
    std::vector<StoredMessage> messages;
    for (int i = 0; i < n; ++i) {
        messages.push_back({ids[static_cast<std::size_t>(i)].c_str(), static_cast<std::uint32_t>(i % 7),
            "a@x.com", {"a@x.com"}, i % 2 == 0});
        if (i % 3 == 0)
            messages.back().listed.push_back("b@x.com");
        if (i % 97 == 0)
            messages.back().listed.push_back("h@x.com");
    }
    // b's own message, also listed in the hidden thread.
    messages.push_back({"b0", 3, "b@x.com", {"b@x.com", "h@x.com"}});
    return databaseFile({"h@x.com"}, {"a@x.com", "b@x.com"}, messages, {{"a@x.com", 1000}});
}

// Deleting a thread leaves what taking its messages out of it one by one
// leaves, and asks the heap for bytes in proportion to its length.
TEST(ThreadDBTest, DeletingALongThreadLeavesWhatRemovingEachWouldInOnePass)
{
    std::vector<std::string> ids;
    std::map<int, std::uint64_t> bytes;
    // Two lengths, the second four times the first, to compare heap use.
    for (const int n : {400, 1600}) {
        SCOPED_TRACE(n);
        const CVXLByteBuffer file = longThread(n, ids);
        ThreadDBFixture byRemoves;
        byRemoves.startDb();
        // Parsing over the started database replaces its state with the file's.
        ASSERT_TRUE(byRemoves.db->parse(file));
        std::vector<std::string> order;
        for (std::uint32_t i = 0; i < byRemoves.db->findThread("a@x.com")->messages.count(); ++i)
            order.push_back(
                byRemoves.db->findThread("a@x.com")->messageAt(static_cast<int>(i))->messageId.c_str());
        std::string removed;
        for (const std::string& id : order) {
            if (byRemoves.remove(id.c_str(), "a@x.com"))
                removed += id + " ";
        }

        ThreadDBFixture f;
        f.startDb();
        ASSERT_TRUE(f.db->parse(file));
        CThreadDeleteRequest request(kThreadReply);
        request.threadAddress = "a@x.com";
        {
            // Counts the bytes the heap is asked for while the delete runs.
            HeapGate gate;
            f.send(request);
            bytes[n] = gate.bytes;
        }
        std::string deleted;
        for (std::uint32_t i = 0; i < request.deletedIds.count(); ++i)
            deleted += std::string(request.deletedIds.at(static_cast<int>(i)).c_str()) + " ";
        EXPECT_EQ(deleted, removed);
        EXPECT_EQ(f.db->findThread("a@x.com"), nullptr);
        EXPECT_TRUE(linksAgree(*f.db));
        CVXLByteBuffer left;
        CVXLByteBuffer expected;
        f.db->serialise(left);
        byRemoves.db->serialise(expected);
        // Both routes must leave the same bytes and report the same total.
        EXPECT_EQ(stringOf(left), stringOf(expected));
        EXPECT_EQ(f.services.newCount, byRemoves.services.newCount);
    }
    // Four times the messages must cost under five times the bytes.
    if (kHeapGated) {
        EXPECT_LT(bytes[1600], 5 * bytes[400]) << bytes[400] << " bytes for 400 messages";
    }
}

// A load asks the heap for as many blocks whatever the length of its
// threads: their lists are laid out once, not grown a message at a time,
// and read as the messages' times order them.
TEST(ThreadDBTest, ALoadAsksTheHeapForAsManyBlocksHoweverLongItsThreads)
{
    constexpr int kThreads = 20;
    std::map<int, std::uint64_t> requests;
    for (const int perThread : {4, 20, 200}) {
        SCOPED_TRACE(std::to_string(perThread) + " messages a thread");
        std::vector<std::string> keys;
        for (int t = 0; t < kThreads; ++t)
            keys.push_back("t" + std::to_string(t) + "@x.com");
        std::vector<std::string> ids;
        for (int i = 0; i < kThreads * perThread; ++i)
            ids.push_back("i" + std::to_string(i));
        std::vector<StoredMessage> messages;
        // Message i comes from thread i % 20 and is also listed by the next thread; its time is
        // total − i − i % 7, so with 80 messages i0 gets 80, i1 78, i6 68 and i7 73.
        for (int i = 0; i < kThreads * perThread; ++i) {
            const auto& sender = keys[static_cast<std::size_t>(i % kThreads)];
            const auto& next = keys[static_cast<std::size_t>((i + 1) % kThreads)];
            // Newest first in the file, every seventh time shared.
            messages.push_back({ids[static_cast<std::size_t>(i)].c_str(),
                static_cast<std::uint32_t>(kThreads * perThread - i - i % 7), sender.c_str(),
                {sender.c_str(), next.c_str()}});
        }
        std::vector<const char*> shown;
        for (const std::string& key : keys)
            shown.push_back(key.c_str());
        const CVXLByteBuffer file = databaseFile({}, shown, messages);
        CVXLThreadDB db;
        {
            HeapGate gate;
            ASSERT_TRUE(db.parse(file));
            // The number of heap requests the load made.
            requests[perThread] = gate.requests;
        }
        // Each thread's messages by time, equal times in file order.
        std::map<std::string, std::multimap<std::uint32_t, std::string>> byTime;
        for (const StoredMessage& m : messages) {
            for (const char* key : m.listed)
                byTime[key].emplace(m.time, m.id);
        }
        for (const std::string& key : keys) {
            std::string order;
            for (const auto& [time, id] : byTime[key])
                order += (order.empty() ? "" : " ") + id;
            EXPECT_EQ(messageOrder(db.findThread(key.c_str())), order) << key;
        }
        EXPECT_TRUE(linksAgree(db));
    }
    if (kHeapGated) {
        // Ten and fifty times the messages per thread must take exactly as many heap requests.
        EXPECT_EQ(requests[20], requests[4]);
        EXPECT_EQ(requests[200], requests[4]);
    }
}

// A cleared count has already let go of the thread's unread messages: reading
// one of them later must not take a newer arrival out of the count.
TEST(ThreadDBTest, ReadingAMessageWhoseCountWasClearedLeavesNewerArrivalsNew)
{
    struct Case {
        const char* fact;
        bool all;
        bool reload;
    };
    const std::vector<Case> cases = {
        {"one thread cleared", false, false},
        {"every thread cleared", true, false},
        {"one thread cleared, then a restart", false, true},
        {"every thread cleared, then a restart", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fact);
        ThreadDBFixture f;
        f.startDb();
        f.add("i1", "a@x.com", {}, false, 10);
        f.add("i2", "b@x.com", {}, false, 15);
        CThreadClearNewCountsRequest clear(kThreadReply);
        clear.all = c.all ? 1 : 0;
        clear.threadAddress = "a@x.com";
        f.send(clear);
        if (c.reload) {
            f.stopDb();
            f.startDb();
        }
        // i3 arrives after the clear and counts 1; reading i1, whose count was already cleared,
        // must not lower it, while reading i3 does.
        f.add("i3", "a@x.com", {}, false, 20);
        EXPECT_EQ(f.newCountOf("a@x.com"), 1u);
        f.markRead("i1");
        EXPECT_EQ(f.newCountOf("a@x.com"), 1u) << "i3 is still unread and never counted away";
        f.markRead("i3");
        EXPECT_EQ(f.newCountOf("a@x.com"), 0u);
        EXPECT_EQ(f.services.newCount, c.all ? 0u : 1u) << "b@x.com keeps its count unless cleared";
    }
}

// i1, then i2 500 ms later, then 999 ms without a save; one more millisecond is 1 s after i2 and
// gives one save. Then 60 changes 500 ms apart keep pushing the 1 s delay away, so only the 15.5 s
// limit fires, once, at 15500 ms; the next would fall after the 30 s the loop covers.
TEST(ThreadDBTest, SavesOneSecondAfterTheLastChangeAndAtLeastEveryFifteenAndAHalf)
{
    ThreadDBFixture f;
    f.startDb();
    f.add("i1", "a@x.com", {}, false, 1);
    f.driver.advance(500);
    f.driver.runUntilIdle();
    f.add("i2", "a@x.com", {}, false, 2);
    f.driver.advance(999);
    f.driver.runUntilIdle();
    EXPECT_EQ(f.db->savesWritten(), 0u);
    f.driver.advance(1);
    f.driver.runUntilIdle(100000);
    EXPECT_EQ(f.db->savesWritten(), 1u) << "two changes 500 ms apart give one save, 1 s after the second";

    std::vector<std::uint32_t> saveTimes;
    // Save times are measured from after the first save.
    const std::uint32_t start = f.driver.now();
    for (int i = 0; i < 60; ++i) {
        const std::uint32_t before = f.db->savesWritten();
        f.add(("m" + std::to_string(i)).c_str(), "a@x.com", {}, false, 3);
        f.driver.advance(500);
        f.driver.runUntilIdle(100000);
        if (f.db->savesWritten() != before)
            saveTimes.push_back(f.driver.now() - start);
    }
    ASSERT_EQ(saveTimes.size(), 1u) << "changes every 500 ms for 30 s";
    EXPECT_EQ(saveTimes[0], 15500u);
}

// Runs msgstore's threaddb-read on the host folder and returns its text reading of the saved
// database; the tool must exit with 0.
std::string pythonRead(ThreadDBFixture& f)
{
    int status = -1;
    const std::string out = msgstore({"threaddb-read", f.hostFile("")}, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

TEST(ThreadDBTest, PythonReadsWhatTheDatabaseSavesAndTheDatabaseLoadsWhatPythonWrites)
{
    ThreadDBFixture f;
    f.startDb();
    f.add("i1", "a@x.com", {"c@x.com"}, false, 10);
    f.add("s2", "", {"b@x.com", "a@x.com"}, true, 20);
    f.markRead("i1");
    f.add("i3", "b@x.com", {}, false, 30);
    f.stopDb();
    EXPECT_TRUE(f.hostFileExists("thread1.db") != f.hostFileExists("thread2.db"))
        << "one file after a clean stop";
    const std::string saved = pythonRead(f);
    EXPECT_NE(saved.find(R"("address": "c@x.com", "display": "c@x.com", "hidden": true, "new": 0)"),
        std::string::npos)
        << saved;
    EXPECT_NE(
        saved.find(
            R"("id": "i3", "primary": "b@x.com", "queued": false, "read": false, "seen": false, "sent": false, "threads": ["b@x.com"], "time": 30)"),
        std::string::npos)
        << saved;

    // Python writes a database of its own into the other file and names it.
    const std::string other = saved.find("\"thread1.db\"") != std::string::npos ? "thread2.db" : "thread1.db";
    // The database object is cut from the tool's output between "db": and the last , "file"; the
    // tool then writes it into the file the clean stop did not use, given "1" or "2" to match that
    // file.
    const std::string json
        = saved.substr(saved.find("\"db\": ") + 6, saved.rfind(", \"file\"") - saved.find("\"db\": ") - 6);
    writeHost(f.hostFile("db.json"), json);
    msgstore(
        {"threaddb-write", f.hostFile("db.json"), f.hostFile(""), other, other == "thread2.db" ? "2" : "1"});
    f.startDb();
    // The start must load the tool's file: i1 read, i3 new, three messages.
    EXPECT_EQ(std::string(f.db->currentFile().c_str()), other);
    EXPECT_EQ(f.shown(), "b@x.com:1 a@x.com:0");
    EXPECT_EQ(f.db->messageCount(), 3u);
    CVXLByteBuffer again;
    f.db->serialise(again);
    // Serialising it again must give the tool's bytes exactly.
    EXPECT_EQ(stringOf(again), f.readHostFile(other)) << "field for field";
}

// A database holding one message, from `sender`.
std::string threadDatabaseFrom(const char* sender)
{
    TempDeviceRoot scratch;
    ThreadDBFixture g;
    g.startDb();
    g.add("i1", sender, {}, false, 1);
    CVXLByteBuffer bytes;
    g.db->serialise(bytes);
    return stringOf(bytes);
}

TEST(ThreadDBTest, PointerByteSelectsTheFileAndADamagedOrForeignFileFallsBack)
{
    const std::string a = threadDatabaseFrom("a@x.com");
    const std::string b = threadDatabaseFrom("b@x.com");
    // The file a with its leading version word replaced by 3.
    const std::string version3 = "\3\0\0\0"s + a.substr(4);
    struct Case {
        const char* fact;
        const char* pointer; // null: no pointer file
        std::string first, second;
        const char* shown;
        bool firstDeleted;
    };
    // Pointer bytes 0 and 1 name thread1.db, 2 and 3 thread2.db, and no pointer file means
    // thread1.db. A named file missing, one byte short or one byte long falls back to the other; a
    // version 3 file is deleted before the other loads; with nothing usable the database starts
    // empty.
    const std::vector<Case> cases = {
        {"byte 0 names the first file", "\0", a, b, "a@x.com:1", false},
        {"byte 1 names the first file", "\1", a, b, "a@x.com:1", false},
        {"byte 2 names the second file", "\2", a, b, "b@x.com:1", false},
        {"byte 3 names the second file", "\3", a, b, "b@x.com:1", false},
        {"no pointer names the first file", nullptr, a, b, "a@x.com:1", false},
        {"a missing named file falls back", "\1", "", b, "b@x.com:1", false},
        {"a truncated named file falls back", "\1", a.substr(0, a.size() - 1), b, "b@x.com:1", false},
        {"trailing bytes make a file damaged", "\1", a + "x", b, "b@x.com:1", false},
        {"version 3 is deleted and the other loads", "\1", version3, b, "b@x.com:1", true},
        {"nothing usable starts empty", "\1", version3, "", "", true},
    };
    for (const Case& c : cases) {
        ThreadDBFixture f;
        // The length 1 makes "\0" a one-byte file rather than an empty string.
        if (c.pointer)
            f.writeHostFile("threaddb.run", std::string(c.pointer, 1));
        if (!c.first.empty())
            f.writeHostFile("thread1.db", c.first);
        if (!c.second.empty())
            f.writeHostFile("thread2.db", c.second);
        f.startDb();
        EXPECT_EQ(f.shown(), c.shown) << c.fact;
        // Each database holds one unread message, so the reported total is 1 unless nothing
        // loaded.
        EXPECT_EQ(f.services.newCount, std::string(c.shown).empty() ? 0u : 1u) << c.fact;
        // thread1.db is gone exactly when the row deletes it or never wrote it.
        EXPECT_EQ(!f.hostFileExists("thread1.db"), c.firstDeleted || c.first.empty()) << c.fact;
    }
}

// A database file that is there but cannot be read may be the newer one: no
// save, and no stop, writes over it or deletes it. A missing or damaged file
// is no such file: the database saves as before.
TEST(ThreadDBTest, AFileThatCannotBeReadIsNeitherReplacedNorDeleted)
{
    const std::string a = threadDatabaseFrom("a@x.com");
    const std::string b = threadDatabaseFrom("b@x.com");
    const char* const names[] = {"threaddb.run", "thread1.db", "thread2.db"};
    struct Case {
        const char* fact;
        std::string pointer, first, second;
        const char* refused; // its open for reading fails
        const char* folder; // a folder stands at this name
        const char* shown;
        const char* log; // "": saves go on
    };
    const std::vector<Case> cases = {
        {"the named file is refused", "\2", a, b, "thread2.db", "", "a@x.com:1",
            "thread2.db not read (result 1); saves held"},
        {"a folder stands at the named file", "\1", "", b, "", "thread1.db", "b@x.com:1",
            "thread1.db not read (result 1); saves held"},
        {"the other file is refused", "\1", "", b, "thread2.db", "", "",
            "thread2.db not read (result 1); saves held"},
        {"the pointer is refused", "\2", a, b, "threaddb.run", "", "a@x.com:1",
            "threaddb.run not read (result 1); saves held"},
        {"a missing named file", "\1", "", b, "", "", "b@x.com:1", ""},
        {"a damaged named file", "\1", a.substr(0, a.size() - 1), b, "", "", "b@x.com:1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fact);
        ThreadDBFixture f;
        RefusingOpenFileStore refusing;
        refusing.refused = c.refused;
        // Swaps in a store whose open for reading fails for the refused name.
        f.files.setFileStore(&refusing);
        f.writeHostFile("threaddb.run", c.pointer);
        if (!c.first.empty())
            f.writeHostFile("thread1.db", c.first);
        if (!c.second.empty())
            f.writeHostFile("thread2.db", c.second);
        // Creating name/x leaves a directory standing at the name itself.
        if (*c.folder)
            std::filesystem::create_directories(f.hostFile(c.folder) + "/x");
        // A name's state: "(folder)", its contents, or "-" when absent.
        auto standing = [&f](const char* name) -> std::string {
            if (std::filesystem::is_directory(f.hostFile(name)))
                return "(folder)";
            return f.hostFileExists(name) ? f.readHostFile(name) : "-";
        };
        std::vector<std::string> before;
        for (const char* name : names)
            before.push_back(standing(name));
        f.startDb();
        EXPECT_EQ(f.shown(), c.shown);
        // A change, the full save delay and a stop give the database every chance to write.
        f.add("i9", "z@x.com", {}, false, 9);
        f.driver.advance(CVXLThreadDB::kSaveDelayMs);
        f.driver.runUntilIdle(100000);
        f.stopDb();
        std::string saved;
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string now = standing(names[i]);
            // When saves are held, none of the three names may change at all.
            if (*c.log) {
                EXPECT_EQ(now, before[i]) << names[i];
            }
            saved += now;
        }
        // The new thread reaches a file only when saves went on.
        EXPECT_EQ(saved.find("z@x.com") != std::string::npos, !*c.log);
        CVXLLog::flush();
        const std::string log = f.root.readFile("log/engine.log");
        EXPECT_EQ(log.find("saves held") != std::string::npos, *c.log != '\0') << log;
        if (*c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
    }
}

// Every thread, hidden then shown, as "address:newCount[ids]", and each
// listed message's primary thread ("-" for none).
std::string threadsAndPrimaries(const CVXLThreadDB& db)
{
    std::string out;
    // Writes "'key':count[ids] " then each listed message's primary key quoted, or "- "; quoting
    // keeps the empty key visible as ''.
    auto describe = [&out](const CVXLThreadEntry* thread) {
        out += std::string("'") + thread->address.c_str() + "':" + std::to_string(thread->newCount) + "["
            + messageOrder(thread) + "] ";
        for (std::uint32_t i = 0; i < thread->messages.count(); ++i) {
            const CVXLThreadEntry* primary = thread->messageAt(static_cast<int>(i))->primaryThread;
            out += primary ? std::string("'") + primary->address.c_str() + "' " : "- ";
        }
    };
    for (std::uint32_t i = 0; i < db.hiddenCount(); ++i)
        describe(db.hiddenAt(static_cast<int>(i)));
    // Hidden threads before the bar, shown ones after.
    out += "| ";
    for (std::uint32_t i = 0; i < db.shownCount(); ++i)
        describe(db.shownAt(static_cast<int>(i)));
    return out;
}

// The empty key is a thread like any other: after a reload each message is
// in the threads it was in, counts in the same primary thread, and reading
// it lowers that thread's count.
TEST(ThreadDBTest, TheEmptyAddressesThreadComesBackWholeFromASave)
{
    struct Case {
        const char* fact;
        std::function<void(ThreadDBFixture&)> fill;
    };
    const std::vector<Case> cases = {
        {"from an empty sender", [](ThreadDBFixture& f) { f.add("i1", "", {}, false, 1); }},
        {"from an empty sender, copied to another",
            [](ThreadDBFixture& f) { f.add("i1", "", {"b@x.com"}, false, 1); }},
        {"from another, copied to an empty recipient",
            [](ThreadDBFixture& f) { f.add("i1", "a@x.com", {""}, false, 1); }},
        {"sent to an empty recipient", [](ThreadDBFixture& f) { f.add("s1", "", {""}, true, 1); }},
        {"copied to the empty address, whose thread is shown",
            [](ThreadDBFixture& f) {
                f.add("i1", "", {}, false, 1);
                f.add("i2", "a@x.com", {""}, false, 2);
            }},
        {"two from an empty sender, one read",
            [](ThreadDBFixture& f) {
                f.add("i1", "", {"b@x.com"}, false, 1);
                f.add("i2", "", {}, false, 2);
                f.markRead("i1");
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fact);
        ThreadDBFixture f;
        f.startDb();
        c.fill(f);
        const std::string before = threadsAndPrimaries(*f.db);
        const std::uint32_t total = f.db->totalNewCount();
        f.stopDb();
        f.startDb();
        // Threads, counts, order and primaries must come back unchanged after the restart, the
        // empty key's thread included.
        EXPECT_EQ(threadsAndPrimaries(*f.db), before);
        EXPECT_EQ(f.services.newCount, total);
        // Reading every id a row may use, absent ones included, must bring the total to 0, so each
        // count sat in a primary thread the read reaches.
        for (const char* id : {"i1", "i2", "s1"})
            f.markRead(id);
        EXPECT_EQ(f.db->totalNewCount(), 0u);
    }
}

// Every proper prefix, 0 bytes included, must fail and leave the target empty; the whole buffer
// then loads both messages.
TEST(ThreadDBTest, EveryPrefixOfADatabaseIsRefusedWhole)
{
    TempDeviceRoot root;
    CVXLThreadDB source;
    CVXLThreadDB target;
    {
        ThreadDBFixture f;
        f.startDb();
        f.add("i1", "a@x.com", {"c@x.com"}, false, 10);
        f.add("s2", "", {"b@x.com"}, true, 20);
        CVXLByteBuffer bytes;
        f.db->serialise(bytes);
        const std::string whole = stringOf(bytes);
        for (std::size_t n = 0; n < whole.size(); ++n) {
            EXPECT_FALSE(target.parse(bytesOf(whole.substr(0, n)))) << n;
            EXPECT_EQ(target.messageCount(), 0u) << n;
        }
        EXPECT_TRUE(target.parse(bytes));
        EXPECT_EQ(target.messageCount(), 2u);
    }
    // A huge count in a short file is refused before anything is made.
    EXPECT_FALSE(target.parse(bytesOf("\4\0\0\0\xFF\xFF\xFF\xFF"s)));
}

TEST(ThreadDBTest, AStopDuringATimerSaveWaitsThenSavesTheLatestState)
{
    ThreadDBFixture f;
    f.startDb();
    f.add("i1", "a@x.com", {}, false, 1);
    f.driver.advance(1000);
    // Step until the timer save has its database write out.
    f.driver.step();
    f.driver.step();
    // A change arriving during the timer's save, then a stop, must still reach the file: the stop
    // completes, and the tool finds i2 with one file left.
    f.add("i2", "b@x.com", {}, false, 2);
    f.db->stop();
    f.driver.runUntilIdle(100000);
    EXPECT_FALSE(f.db->isActive());
    const std::string saved = pythonRead(f);
    EXPECT_NE(saved.find("\"i2\""), std::string::npos) << saved;
    EXPECT_TRUE(f.hostFileExists("thread1.db") != f.hostFileExists("thread2.db"));
}

} // namespace
