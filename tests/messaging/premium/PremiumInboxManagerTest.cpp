#include "engine/messaging/premium/PremiumInboxManager.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatform.h"
#include "engine/core/platform/VXLPlatformMessageStore.h"
#include "engine/files/VXLFileStoreManager.h"
#include "engine/messaging/premium/PremiumAddRequest.h"
#include "engine/messaging/premium/PremiumDescriptorReader.h"
#include "engine/messaging/premium/PremiumGroupList.h"
#include "engine/messaging/service/MessageServiceRequests.h"
#include "engine/messaging/store/MessageStoreManager.h"
#include "engine/records/VXLInboundRequests.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/support/FileStoreFixture.h"
#include "tests/support/HeapGate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The time the services report. Every entry added without changing services.now gets it as its
// received time, and the saved state shows it as 1800000000.
constexpr std::uint32_t kNow = 1800000000;

// ---------------------------------------------------------------- descriptors

TEST(PremiumDescriptorReader, TakesTheAttributesOfThePremiumElement)
{
    // The control is matched without case: "normal", "Normal" and "NORMAL" are normal, while
    // "normally" and "delete" are not, and a descriptor with no control also counts as normal.
    const struct {
        const char* descriptor;
        const char* control;
        const char* id;
        const char* name;
        const char* priority;
        const char* thumbnail;
        bool normal;
    } rows[] = {
        {"<premium control=\"normal\" id=\"c1\" name=\"Sports\" priority=\"5\" thumbnail=\"t/1\"/>", "normal",
            "c1", "Sports", "5", "t/1", true},
        {"<premium control=\"Normal\" name=\"News\"/>", "Normal", "", "News", "", "", true},
        {"<premium control=\"NORMAL\"/>", "NORMAL", "", "", "", "", true},
        {"<premium control=\"delete\" id=\"x\"/>", "delete", "x", "", "", "", false},
        {"<premium control=\"normally\"/>", "normally", "", "", "", "", false},
        // Only inside the premium element; inner elements count, the last wins.
        {"<folder id=\"outer\" name=\"Outer\"><premium name=\"A\"/></folder>", "", "", "A", "", "", true},
        {"<list><premium id=\"a\"/><premium id=\"b\"/></list>", "", "b", "", "", "", true},
        {"<premium id=\"a\"><channel id=\"c\" priority=\"-2\"/></premium>", "", "c", "", "-2", "", true},
        {"<premium name=\"A &amp; B\"/>", "", "", "A & B", "", "", true},
        // Not XML: nothing; cut short: what came before stays.
        {"Weather", "", "", "", "", "", true},
        {"<premium id=\"kept\"><x></premium>", "", "kept", "", "", "", true},
        {"", "", "", "", "", "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.descriptor);
        // A fresh reader per row, so no attribute carries over from the previous descriptor.
        CPremiumDescriptorReader reader;
        reader.read(row.descriptor);
        EXPECT_STREQ(reader.control().c_str(), row.control);
        EXPECT_STREQ(reader.id().c_str(), row.id);
        EXPECT_STREQ(reader.name().c_str(), row.name);
        EXPECT_STREQ(reader.priority().c_str(), row.priority);
        EXPECT_STREQ(reader.thumbnail().c_str(), row.thumbnail);
        EXPECT_EQ(reader.isNormal(), row.normal);
    }
}

// ---------------------------------------------------------------- ordering

// Five groups as added; C has priority 5 and leads in every mode. Ties:
// A and E were created at the same time and have the same latest message,
// B and D the same unread count and latest message.
TEST(PremiumGroupList, OrdersByPriorityThenByTheMode)
{
    struct Group {
        const char* label;
        const char* name;
        std::int32_t priority;
        std::uint32_t unread;
        std::uint32_t created;
        std::uint32_t latest;
    };
    // Ties worked through: by unread, B and D both have 7 and D comes first. By creation, A and E
    // both have 100 and E comes first in both directions. By latest message, E comes before A at
    // 80 and D before B at 70.
    const Group groups[] = {
        {"A", "Delta", CPremiumGroup::kDefaultPriority, 9, 100, 80},
        {"B", "Beta", CPremiumGroup::kDefaultPriority, 7, 120, 70},
        {"C", "Gamma", 5, 0, 300, 10},
        {"D", "Alpha", CPremiumGroup::kDefaultPriority, 7, 50, 70},
        {"E", "Epsilon", CPremiumGroup::kDefaultPriority, 0, 100, 80},
    };
    // The unknown modes 7 and -1 both give CABDE: C on its priority, then the others in the order
    // they were added.
    const struct {
        std::int32_t mode;
        const char* order;
    } rows[] = {
        {CPremiumGroupList::kByName, "CDBAE"},
        {CPremiumGroupList::kByUnread, "CADBE"},
        {CPremiumGroupList::kNewestFirst, "CBEAD"},
        {CPremiumGroupList::kOldestFirst, "CDEAB"},
        {CPremiumGroupList::kLatestMessageFirst, "CEADB"},
        {7, "CABDE"},
        {-1, "CABDE"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        std::vector<CPremiumMessageEntry*> entries;
        // Entries are pushed after the list is built, and the latest-message order still follows
        // them. The list therefore reads this vector when it reorders, not when it is constructed.
        CPremiumGroupList list(entries);
        for (const Group& given : groups) {
            auto* group = new CPremiumGroup;
            group->groupId = given.label;
            group->name = given.name;
            group->priority = given.priority;
            group->unreadCount = given.unread;
            group->createdTime = given.created;
            list.append(group);
            // An older message first: the latest one decides.
            for (std::uint32_t time : {given.latest / 2, given.latest}) {
                auto* entry = new CPremiumMessageEntry;
                entry->group = group;
                entry->receivedTime = time;
                entries.push_back(entry);
            }
        }
        list.reorder(row.mode);
        std::string order;
        for (std::uint32_t i = 0; i < list.count(); ++i) {
            order += list.at(i)->groupId.c_str();
            // Reordering leaves every group's latestTime at 0.
            EXPECT_EQ(list.at(i)->latestTime, 0u);
        }
        EXPECT_EQ(order, row.order);
        EXPECT_EQ(list.modeApplied(), row.mode);
        // Only the entries are freed here; the groups went to the list through append.
        for (CPremiumMessageEntry* entry : entries)
            delete entry;
    }
}

// ---------------------------------------------------------------- the manager

struct PremiumServices : CPremiumInboxManager::Services {
    std::uint32_t now = kNow;
    std::int32_t mode = CPremiumGroupList::kByName;
    std::uint32_t nowSeconds() override { return now; }
    std::int32_t orderingMode() override { return mode; }
    // The orphan group's name and the all-messages total answer to these two texts; any other id
    // gets none.
    CVXLString engineText(std::uint32_t id) override
    {
        return id == CPremiumInboxManager::kTextRecovered     ? "Recovered"
            : id == CPremiumInboxManager::kTextPremiumContent ? "Premium Content"
                                                              : "";
    }
};

// Keeps a 100-message limit and drops the counters and new-message flag the store would set.
struct QuietStore : CMessageStoreManager::Services {
    std::uint32_t messageLimit() override { return 100; }
    void setCounter(const char*, std::uint32_t) override { }
    void setHasNewMessages() override { }
    std::uint32_t nowSeconds() override { return kNow; }
};

class PremiumInboxTest : public ::testing::Test, public FileStoreFixture {
protected:
    // The message store is told about the premium inbox so its deletes and wipes reach the
    // manager. The manager is given the file store, message store, services, service job and
    // requester it uses.
    PremiumInboxTest()
    {
        files.setFileStore(&store);
        messageStore.setStore(&messages);
        messageStore.setServices(&quiet);
        messageStore.setPremiumInbox(&premium);
        premium.setFileStoreManager(&files);
        premium.setMessageStore(&messageStore);
        premium.setServices(&services);
        premium.setServiceJob(&serviceJob);
        premium.setRequestSender(&requester);
        // The message service job's stand-in fills every id it is given.
        serviceJob.handler = [this](TraceJob& job, CVXLEvent* event) {
            if (event->requestCode() == kServiceRequestListWindow) {
                auto* list = static_cast<CMessageListRequest*>(event);
                std::string ids;
                for (std::uint32_t i = 0; i < list->ids.count(); ++i)
                    ids += (i ? "," : "") + std::string(list->ids.at(static_cast<int>(i)).c_str());
                listed.push_back(ids + " box " + std::to_string(list->boxType));
                list->filled = list->ids.count();
            }
            // Every event, list window or not, is finished at once.
            job.finishEvent(event);
        };
    }
    ~PremiumInboxTest() override
    {
        // Stops each active handler in this order, the manager first, and drains the driver after
        // each one. Each stop's work therefore finishes before the next handler goes.
        for (CVXLEventHandler* job : {static_cast<CVXLEventHandler*>(&premium),
                 static_cast<CVXLEventHandler*>(&messageStore), static_cast<CVXLEventHandler*>(&files)}) {
            if (job->isActive())
                job->stop();
            driver.runUntilIdle();
        }
    }

    std::string messageFolder() const
    {
        CVXLString host;
        platformHostPath(messages.folder(), &host);
        return host.c_str();
    }
    // A premium-box message; new ones are listed in "mms.new".
    void seedMessages(const std::vector<std::string>& ids, const std::vector<std::string>& newIds)
    {
        // Each seeded message has a summary segment in folder "channel" and an empty second
        // segment.
        for (const std::string& id : ids) {
            const std::string summary = storedSegment({{"X-QV-From-Address", "5550001"},
                {"X-QV-To-Address-List", "5551111"}, {"X-QV-Folder", "channel"}});
            ASSERT_EQ(writeStoredMessage(root.hostPath("seed.json"), messageFolder() + "/" + id,
                          {summary, storedSegment({})}),
                "");
        }
        // Builds the JSON list of new ids, for example ["a", "b"]. The msgstore peer writes it as
        // "mms.new", and the ids in it count as unread.
        std::string json = "[";
        for (std::size_t i = 0; i < newIds.size(); ++i)
            json += (i ? ", \"" : "\"") + newIds[i] + "\"";
        writeHost(root.hostPath("index.json"), json + "]");
        int status = -1;
        msgstore({"index-write", root.hostPath("index.json"), messageFolder() + "/mms.new"}, &status);
        ASSERT_EQ(status, 0);
    }
    void writeState(const std::string& json)
    {
        // The state JSON is piped through echo inside single quotes, so it must hold no single
        // quote itself.
        const TestCommandResult run = testRunCommand("echo '" + json + "' | " + testPython()
            + " '" TESSEL_SOURCE_DIR "/tests/peers/premium_state.py' write '" + hostFile("state.pq") + "'");
        ASSERT_EQ(run.status, 0) << run.output;
    }
    std::string savedState()
    {
        return runPython(
            "'" TESSEL_SOURCE_DIR "/tests/peers/premium_state.py' read '" + hostFile("state.pq") + "'");
    }

    void start()
    {
        driver.attach(&files);
        driver.attach(&messageStore);
        driver.attach(&requester);
        driver.attach(&premium);
        driver.runUntilIdle();
        // Loading finishes on a timer, so timers run until the manager is loaded or none remain.
        while (!premium.isLoaded() && driver.runToNextTimer()) { }
        ASSERT_TRUE(premium.isLoaded());
        // Starting the manager starts the service job it was given.
        ASSERT_TRUE(serviceJob.isActive());
    }
    void add(const std::string& id, const std::string& descriptor)
    {
        // Every add through this helper must be accepted, as routeMessage answers true only for a
        // refusal.
        EXPECT_FALSE(premium.routeMessage(id.c_str(), descriptor.c_str()));
        driver.runUntilIdle();
    }
    std::int32_t send(CVXLEvent& request)
    {
        // Requests here live on the test's stack.
        request.setHeapAllocated(false);
        const std::size_t before = requester.results.size();
        requester.post(&premium, &request);
        driver.runUntilIdle();
        // -99 stands for no result arriving for this request.
        return requester.results.size() > before ? requester.results.back() : -99;
    }
    // The groups in display order: "name id count/unread" each.
    std::string groups()
    {
        std::string out;
        // groupAt gives null past the last group, which ends the loop.
        for (std::uint32_t i = 0; const CPremiumGroup* group = premium.groupAt(i); ++i) {
            out += (i ? "; " : "") + std::string(group->name.c_str()) + " " + group->groupId.c_str() + " "
                + std::to_string(group->messageCount) + "/" + std::to_string(group->unreadCount);
        }
        return out;
    }

    CVXLFileStoreManager files;
    CVXLPlatformMessageStore messages;
    QuietStore quiet;
    CMessageStoreManager messageStore;
    PremiumServices services;
    CPremiumInboxManager premium;
    TraceJob serviceJob {"service"};
    TraceJob requester {"requester"};
    std::vector<std::string> listed;
};

TEST_F(PremiumInboxTest, TheManagerIsTheInstanceAndNamesItself)
{
    EXPECT_EQ(CPremiumInboxManager::instance(), &premium);
    EXPECT_STREQ(premium.name(), "PREMIUM Inbox Manager");
}

// What routeMessage answers and the group each descriptor makes.
TEST_F(PremiumInboxTest, DescriptorsMakeGroups)
{
    start();
    const struct {
        const char* descriptor;
        bool refused;
        const char* group; // "name id count/unread" after the add; "" for none
        const char* priority;
    } rows[] = {
        {"<premium control=\"normal\" id=\"c1\" name=\"Sports\" priority=\"5\"/>", false, "Sports c1 1/1",
            "5"},
        {"<premium control=\"Normal\" name=\"News\"/>", false, "News News 1/1", "1610612736"},
        {"<premium id=\"c9\" priority=\"2147483647\"/>", false,
            "<premium id=\"c9\" priority=\"2147483647\"/> c9 1/1", "2147483646"},
        {"Weather", false, "Weather Weather 1/1", "1610612736"},
        {"<premium control=\"delete\" id=\"c1\"/>", true, "", ""},
        {"<premium control=\"hide\"/>", true, "", ""},
        {"", false, "", ""},
    };
    // n makes each row's message id distinct.
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.descriptor);
        const std::string id = "p1800000000_" + std::to_string(n++);
        const std::uint32_t before = premium.entryCount();
        EXPECT_EQ(premium.routeMessage(id.c_str(), row.descriptor), row.refused);
        driver.runUntilIdle();
        // Rows without a group expect no new entry. That covers the refused controls "delete" and
        // "hide", and the empty descriptor, which is accepted but adds nothing.
        if (!*row.group) {
            EXPECT_EQ(premium.entryCount(), before);
            continue;
        }
        ASSERT_EQ(premium.entryCount(), before + 1);
        const CPremiumMessageEntry* entry = premium.entryAt(before);
        EXPECT_STREQ(entry->messageId.c_str(), id.c_str());
        EXPECT_EQ(entry->receivedTime, kNow);
        EXPECT_NE(groups().find(row.group), std::string::npos) << groups();
        // The stored priority is the given one, 1610612736 when none is given, and 2147483646 when
        // 2147483647 is given. A group without an id takes its name as id, and one without a name
        // takes the whole descriptor.
        EXPECT_EQ(std::to_string(entry->group->priority), row.priority);
    }
    // Priority 5 first; the orphan group would sort after c9.
    EXPECT_EQ(groups(),
        "Sports c1 1/1; News News 1/1; Weather Weather 1/1; "
        "<premium id=\"c9\" priority=\"2147483647\"/> c9 1/1");
    // A second descriptor for c1 renames it and adds to it.
    add("p1800000001_0", "<premium id=\"c1\" name=\"Football\" thumbnail=\"album/7\"/>");
    // After the rename the old name counts nothing. "Premium Content" counts all five entries, the
    // four rows with groups plus this add, and all five are unread.
    EXPECT_EQ(premium.messageCount("Football"), 2u);
    EXPECT_EQ(premium.messageCount("Sports"), 0u);
    EXPECT_EQ(premium.messageCount("Premium Content"), 5u);
    EXPECT_EQ(premium.unreadCount("Premium Content"), 5u);
    EXPECT_EQ(premium.messageCount("Nothing"), 0u);

    // The file as Python reads it.
    const std::string saved = savedState();
    // The second descriptor gave no priority, so c1 is saved at the default again, with its
    // created time kept and a total of 2.
    EXPECT_NE(
        saved.find(
            "{\"created\": 1800000000, \"id\": \"c1\", \"name\": \"Football\", \"priority\": 1610612736, "
            "\"thumbnail\": \"album/7\", \"total\": 2}"),
        std::string::npos)
        << saved;
    EXPECT_NE(saved.find("\"priority\": 2147483646"), std::string::npos) << saved;
    EXPECT_NE(
        saved.find("{\"group\": \"c1\", \"id\": \"p1800000001_0\", \"time\": 1800000000}"), std::string::npos)
        << saved;
}

// Only ids of the premium box join, each once.
TEST_F(PremiumInboxTest, AddsOnlyPremiumIdsOnce)
{
    start();
    // The id starting with "i" is not of the premium box and is ignored; the repeated p id joins
    // only once.
    add("i1800000000_0", "<premium id=\"c1\"/>");
    add("p1800000000_1", "<premium id=\"c1\"/>");
    add("p1800000000_1", "<premium id=\"c1\"/>");
    EXPECT_EQ(premium.entryCount(), 1u);
    EXPECT_EQ(groups(), "<premium id=\"c1\"/> c1 1/1");
}

// Six entries of one group between others': the window from 2 of size 3
// holds the 3rd to 5th newest, filled by the message service job.
TEST_F(PremiumInboxTest, ListWindowsOfTheCurrentGroup)
{
    start();
    // Sports and News entries alternate, so a window of one group must skip the other group's
    // entries.
    for (int i = 1; i <= 6; ++i) {
        add("p1800000000_" + std::to_string(i), "<premium id=\"c1\" name=\"Sports\"/>");
        add("p1800000001_" + std::to_string(i), "<premium id=\"c2\" name=\"News\"/>");
    }
    // Windows run newest first. Start 2 size 3 skips _6 and _5 and takes _4, _3 and _2; start 4
    // size 5 has only _2 and _1 left. Start 6 and size 0 list nothing but still report total 6,
    // and an unknown or missing selection reports total 0.
    const struct {
        const char* select; // null: none
        std::uint32_t start;
        std::uint32_t size;
        const char* listed; // what the service job is asked, "" for nothing
        std::uint32_t filled;
        std::uint32_t total;
    } rows[] = {
        {"Sports", 2, 3, "p1800000000_4,p1800000000_3,p1800000000_2 box 4", 3, 6},
        {"Sports", 0, 2, "p1800000000_6,p1800000000_5 box 4", 2, 6},
        {"Sports", 4, 5, "p1800000000_2,p1800000000_1 box 4", 2, 6},
        {"Sports", 6, 3, "", 0, 6},
        {"Sports", 0, 0, "", 0, 6},
        {"News", 5, 1, "p1800000001_1 box 4", 1, 6},
        {"Unknown", 0, 3, "", 0, 0},
        {nullptr, 0, 3, "", 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.select ? row.select : "(none)") + " " + std::to_string(row.start) + "/"
            + std::to_string(row.size));
        const CVXLString name(row.select ? row.select : "");
        premium.selectItem(row.select ? &name : nullptr);
        EXPECT_STREQ(premium.currentGroupName().c_str(),
            row.select && std::string(row.select) != "Unknown" ? row.select : "");
        listed.clear();
        CMessageListRequest request(1);
        request.start = row.start;
        request.size = row.size;
        // Preset to 99 so the checks show the manager writes both fields.
        request.total = 99;
        request.filled = 99;
        EXPECT_EQ(send(request), kResultSucceeded);
        EXPECT_EQ(listed.empty() ? "" : listed.front(), row.listed);
        EXPECT_EQ(request.filled, row.filled);
        EXPECT_EQ(request.total, row.total);
    }
}

// A list window cancelled, or gone with its requester, while the service job
// fills it: the cancelled one is answered 24 once, the gone one never, and
// the next window waits for the one out to come back, then gets its own
// answer.
TEST_F(PremiumInboxTest, AListWindowCancelledOrGoneLeavesTheNextOneItsOwnAnswer)
{
    CVXLEvent* held = nullptr;
    bool hold = false;
    serviceJob.handler = [&](TraceJob& job, CVXLEvent* event) {
        if (event->requestCode() == kServiceRequestListWindow) {
            auto* list = static_cast<CMessageListRequest*>(event);
            list->filled = list->ids.count();
            // Only the first window after hold is set is kept back. Its filled count is set first,
            // so finishing it later answers it complete.
            if (hold) {
                held = event;
                hold = false;
                return;
            }
        }
        job.finishEvent(event);
    };
    start();
    add("p1800000000_1", "<premium id=\"c1\" name=\"Sports\"/>");
    const CVXLString sports("Sports");
    premium.selectItem(&sports);

    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "gone" : "cancelled");
        hold = true;
        CVXLMessageSummary records[2];
        // First is heap-allocated so the gone case can delete it while the service job still holds
        // the window it sent. The test deletes it itself in both cases.
        auto* first = new CMessageListRequest(1);
        first->setHeapAllocated(false);
        first->size = 2;
        first->records = records;
        requester.post(&premium, first);
        driver.runUntilIdle();
        ASSERT_NE(held, nullptr);
        const std::size_t before = requester.results.size();

        // Gone deletes the request outright; cancelled asks the requester to cancel its events
        // with the manager.
        if (gone)
            delete first;
        else
            requester.cancelEventsWith(&premium);
        CMessageListRequest next(1);
        next.size = 2;
        next.records = records;
        // Next is posted while the held window is still out and must wait behind it.
        requester.post(&premium, &next);
        driver.runUntilIdle();
        // Finishing the held window lets the manager move on to next.
        held->setResult(kResultSucceeded);
        serviceJob.finishEvent(held);
        held = nullptr;
        driver.runUntilIdle();

        // Cancelled gives two results, first's cancellation then next's answer; gone gives only
        // next's.
        ASSERT_EQ(requester.results.size(), before + (gone ? 1 : 2));
        if (!gone) {
            EXPECT_EQ(requester.events[before], first);
            EXPECT_EQ(requester.results[before], kResultCancelled);
            delete first;
        }
        EXPECT_EQ(requester.events.back(), &next);
        EXPECT_EQ(requester.results.back(), kResultSucceeded);
        // Sports has one entry, so next is filled with one and reports a total of one.
        EXPECT_EQ(next.filled, 1u);
        EXPECT_EQ(next.total, 1u);
    }
}

// Open marks an unread entry read once (in memory) and goes to the message
// service job; remove takes the entry, the group stays until dropped.
TEST_F(PremiumInboxTest, OpenAndRemoveChangeTheCounts)
{
    start();
    add("p1800000000_1", "<premium id=\"c1\" name=\"Sports\"/>");
    add("p1800000000_2", "<premium id=\"c1\" name=\"Sports\"/>");
    add("p1800000000_3", "<premium id=\"c2\" name=\"News\"/>");
    // Worked rows: the first open of _1 takes Sports from 2/2 to 2/1, while the second open and
    // the unknown id change nothing. Removing _1 leaves Sports at 1/1, and removing _3 leaves News
    // at 0/0 but still listed.
    const struct {
        const char* what;
        const char* id;
        const char* groups;
    } rows[] = {
        {"open", "p1800000000_1", "News c2 1/1; Sports c1 2/1"},
        {"open", "p1800000000_1", "News c2 1/1; Sports c1 2/1"},
        {"open", "p9", "News c2 1/1; Sports c1 2/1"},
        {"remove", "p1800000000_1", "News c2 1/1; Sports c1 1/1"},
        {"remove", "p9", "News c2 1/1; Sports c1 1/1"},
        {"remove", "p1800000000_3", "News c2 0/0; Sports c1 1/1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.what) + " " + row.id);
        serviceJob.codes.clear();
        if (std::string(row.what) == "open") {
            CMessageOpenRequest open(1);
            open.messageId = row.id;
            EXPECT_EQ(send(open), kResultSucceeded);
            // Every open, even of an unknown id, reaches the service job exactly once.
            EXPECT_EQ(serviceJob.codes, std::vector<std::int32_t> {kInboundRequestOpen});
        } else {
            CStoreDeleteRequest remove(CPremiumInboxManager::kRequestRemove);
            // The remove request carries the manager's own remove code.
            remove.setRequestCode(CPremiumInboxManager::kRequestRemove);
            remove.messageId = row.id;
            send(remove);
        }
        EXPECT_EQ(groups(), row.groups);
    }
    // Only now does the empty News group go.
    premium.dropEmptyGroups();
    EXPECT_EQ(groups(), "Sports c1 1/1");
    EXPECT_EQ(premium.groupCount(), 1u);
    // The other message requests go to the service job; others end at once.
    serviceJob.codes.clear();
    // Codes 3, 4, 7 and kEventMessageItem reach the service job; 5, 6, 8 and 9 end without
    // reaching it.
    for (std::int32_t code : {3, 4, 7, static_cast<std::int32_t>(kEventMessageItem), 5, 6, 8, 9}) {
        CVXLEvent request(code, 1);
        send(request);
    }
    EXPECT_EQ(serviceJob.codes, (std::vector<std::int32_t> {3, 4, 7, kEventMessageItem}));
}

// The store deleting a premium message tells the manager (request 38).
TEST_F(PremiumInboxTest, AStoreDeleteRemovesTheEntry)
{
    // Both seeded messages lack saved entries, so both are recovered; only _2 is listed as new,
    // which gives 2 messages with 1 unread.
    seedMessages({"p1700000001_0", "p1700000002_0"}, {"p1700000002_0"});
    start();
    EXPECT_EQ(groups(), "Recovered __orphaned_id 2/1");
    CStoreDeleteRequest remove(1);
    remove.messageId = "p1700000001_0";
    // The delete goes to the message store, which passes it on to the premium inbox it was given.
    requester.post(&messageStore, &remove);
    driver.runUntilIdle();
    EXPECT_EQ(groups(), "Recovered __orphaned_id 1/1");
    EXPECT_EQ(premium.entryCount(), 1u);
}

// A wipe of the store (delete all) takes the entries with it: the group
// counts and lists no message that is gone.
TEST_F(PremiumInboxTest, AStoreWipeRemovesEveryEntry)
{
    seedMessages({"p1700000001_0", "p1700000002_0"}, {"p1700000002_0"});
    start();
    ASSERT_EQ(groups(), "Recovered __orphaned_id 2/1");
    CStoreWipeRequest wipe(1);
    requester.post(&messageStore, &wipe);
    driver.runUntilIdle();
    ASSERT_EQ(requester.results.back(), kResultSucceeded);
    EXPECT_EQ(premium.entryCount(), 0u);
    EXPECT_EQ(premium.messageCount("Recovered"), 0u);
    EXPECT_EQ(premium.unreadCount("Recovered"), 0u);
    const CVXLString name("Recovered");
    premium.selectItem(&name);
    listed.clear();
    CMessageListRequest request(2);
    request.size = 5;
    EXPECT_EQ(send(request), kResultSucceeded);
    EXPECT_EQ(request.total, 0u);
    // listed.front() is streamed only when the check fails, and then listed holds an item.
    EXPECT_TRUE(listed.empty()) << listed.front();
}

// At start the saved entries meet the store's premium box: unlisted messages
// are recovered, entries of deleted messages go, an entry whose group the
// file lacks joins "__orphaned_id", read bytes follow "mms.new".
TEST_F(PremiumInboxTest, StartMatchesTheSavedStateWithTheStore)
{
    // _1 and _4 are listed as new. The saved state puts _1 and _2 in c1, keeps an entry for
    // p1600000000_0 that the store lacks, and gives _3 the unknown group "gone". _4 has no entry
    // at all.
    seedMessages({"p1700000001_0", "p1700000002_0", "p1700000003_0", "p1700000004_0"},
        {"p1700000001_0", "p1700000004_0"});
    writeState(
        "{\"groups\": [{\"id\": \"c1\", \"name\": \"Sports\", \"created\": 5, \"priority\": 3, \"total\": 7},"
        " {\"id\": \"c2\", \"name\": \"Empty\", \"created\": 6}],"
        " \"messages\": [{\"id\": \"p1700000001_0\", \"group\": \"c1\", \"time\": 10},"
        " {\"id\": \"p1700000002_0\", \"group\": \"c1\", \"time\": 11},"
        " {\"id\": \"p1600000000_0\", \"group\": \"c1\", \"time\": 12},"
        " {\"id\": \"p1700000003_0\", \"group\": \"gone\", \"time\": 13}]}");
    start();
    // c1 keeps _1 (unread) and _2 (read). _3 and the recovered _4 (unread) join the orphan group,
    // and the store's missing message is dropped.
    EXPECT_EQ(groups(), "Sports c1 2/1; Recovered __orphaned_id 2/1");
    EXPECT_EQ(premium.entryCount(), 4u);
    const std::string saved = savedState();
    EXPECT_NE(saved.find(
                  "\"id\": \"c1\", \"name\": \"Sports\", \"priority\": 3, \"thumbnail\": \"\", \"total\": 7"),
        std::string::npos)
        << saved;
    // The orphan group is saved at priority 2147483647, which sorts after every group a descriptor
    // can make.
    EXPECT_NE(saved.find("\"id\": \"__orphaned_id\", \"name\": \"Recovered\", \"priority\": 2147483647"),
        std::string::npos)
        << saved;
    EXPECT_NE(saved.find("{\"group\": \"__orphaned_id\", \"id\": \"p1700000003_0\", \"time\": 13}"),
        std::string::npos)
        << saved;
    // _4 had no saved entry, so its time is the current one.
    EXPECT_NE(saved.find("{\"group\": \"__orphaned_id\", \"id\": \"p1700000004_0\", \"time\": 1800000000}"),
        std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("p1600000000_0"), std::string::npos) << saved;
    // The empty c2 group is not saved again.
    EXPECT_EQ(saved.find("\"Empty\""), std::string::npos) << saved;
}

// A message stored and routed while the start still reads the saved lists:
// the match with the store recovers it first, and its add, taken after the
// start, gives it the group it names instead of "__orphaned_id".
TEST_F(PremiumInboxTest, AnAddTakenAfterTheStartRecoveredItsMessageGivesItsGroup)
{
    seedMessages({"p1700000001_0", "p1700000002_0"}, {"p1700000002_0"});
    // Routed before the start has read the saved lists; routeMessage still accepts it.
    EXPECT_FALSE(premium.routeMessage("p1700000002_0", "<premium id=\"c1\" name=\"Sports\"/>"));
    start();
    driver.runUntilIdle();
    // _2 ends in c1, unread as in mms.new. _1 stays recovered in the orphan group, read because
    // mms.new lacks it.
    EXPECT_EQ(groups(), "Sports c1 1/1; Recovered __orphaned_id 1/0");
    EXPECT_EQ(premium.entryCount(), 2u);
    const std::string saved = savedState();
    EXPECT_NE(saved.find("{\"group\": \"c1\", \"id\": \"p1700000002_0\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"id\": \"c1\", \"name\": \"Sports\""), std::string::npos) << saved;
}

// A descriptor comes from the relay: one naming the orphan group's id puts
// its message there, but the group keeps its name, thumbnail and last place.
TEST_F(PremiumInboxTest, ADescriptorNamingTheOrphanGroupLeavesItAsItIs)
{
    seedMessages({"p1700000001_0"}, {});
    start();
    add("p1800000000_0", "<premium id=\"c1\" name=\"Sports\"/>");
    ASSERT_EQ(groups(), "Sports c1 1/1; Recovered __orphaned_id 1/0");
    // The name "Ads", the priority -1 and the thumbnail are all ignored for the orphan group.
    add("p1800000000_1", "<premium id=\"__orphaned_id\" name=\"Ads\" priority=\"-1\" thumbnail=\"a/1\"/>");
    // A bare descriptor equal to the orphan id also lands in the orphan group.
    add("p1800000000_2", "__orphaned_id");
    // 3/2 counts the seeded read message plus the two new adds.
    EXPECT_EQ(groups(), "Sports c1 1/1; Recovered __orphaned_id 3/2");
    const std::string saved = savedState();
    EXPECT_NE(saved.find("\"id\": \"__orphaned_id\", \"name\": \"Recovered\", \"priority\": 2147483647, "
                         "\"thumbnail\": \"\""),
        std::string::npos)
        << saved;
}

// A state file that is not whole is not loaded: every premium message is
// recovered, and the file is replaced by a whole one.
TEST_F(PremiumInboxTest, ADamagedStateFileIsRebuiltFromTheStore)
{
    // The whole state lacks its closing brace, so each row appends one damaging field and then
    // closes it.
    const std::string whole = "{\"groups\": [{\"id\": \"c1\", \"name\": \"Sports\"}],"
                              " \"messages\": [{\"id\": \"p1700000001_0\", \"group\": \"c1\"}]";
    const struct {
        const char* what;
        std::string json;
    } rows[] = {
        {"format 9", whole + ", \"format\": 9}"},
        {"group count past the end", whole + ", \"groupCount\": 1000000}"},
        {"message count past the end", whole + ", \"messageCount\": 2}"},
        {"bytes after the end", whole + ", \"tail\": \"00\"}"},
        {"a string past the end", whole + ", \"messageCount\": 2, \"tail\": \"ffffff7f\"}"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        seedMessages({"p1700000001_0"}, {});
        writeState(row.json);
        const std::string damaged = readHostFile("state.pq");
        // Clears the previous row's kept copy, so each row checks only its own.
        std::remove(hostFile("state.pq.bad").c_str());
        // A fresh manager with no service job or requester, loading the damaged file from the
        // start.
        CPremiumInboxManager fresh;
        fresh.setFileStoreManager(&files);
        fresh.setMessageStore(&messageStore);
        fresh.setServices(&services);
        // The file store and message store are attached in the first row and stay active for the
        // rest.
        if (!files.isActive()) {
            driver.attach(&files);
            driver.attach(&messageStore);
        }
        driver.attach(&fresh);
        driver.runUntilIdle();
        while (!fresh.isLoaded() && driver.runToNextTimer()) { }
        ASSERT_EQ(fresh.groupCount(), 1u);
        EXPECT_STREQ(fresh.groupAt(0)->groupId.c_str(), "__orphaned_id");
        EXPECT_EQ(fresh.entryCount(), 1u);
        // Stopping writes the rebuilt state, which the check below reads.
        fresh.stop();
        driver.runUntilIdle();
        EXPECT_NE(
            savedState().find("{\"group\": \"__orphaned_id\", \"id\": \"p1700000001_0\""), std::string::npos);
        // A damaged file of this format is kept aside before the save.
        const bool otherFormat = std::string(row.what) == "format 9";
        EXPECT_EQ(hostFileExists("state.pq.bad"), !otherFormat);
        if (!otherFormat) {
            EXPECT_EQ(readHostFile("state.pq.bad"), damaged);
        }
    }
}

// The bytes of a saved state read back the same; cut anywhere they are refused.
TEST_F(PremiumInboxTest, SavedBytesReadBackAndEveryCutIsRefused)
{
    start();
    add("p1800000000_1", "<premium id=\"c1\" name=\"Sports\" thumbnail=\"x\" priority=\"-4\"/>");
    add("p1800000000_2", "<premium id=\"c2\"/>");
    CVXLByteBuffer bytes;
    premium.serialise(bytes);
    CPremiumInboxManager copy;
    ASSERT_TRUE(copy.parse(bytes));
    CVXLByteBuffer again;
    copy.serialise(again);
    EXPECT_EQ(stringOf(again), stringOf(bytes));
    // The bytes serialise gives equal those the manager saved to state.pq.
    EXPECT_EQ(stringOf(bytes), readHostFile("state.pq"));
    // Every prefix shorter than the whole is refused, and a refused parse leaves no entries.
    for (std::uint32_t cut = 0; cut < bytes.length(); ++cut) {
        CVXLByteBuffer part;
        part.append(bytes.data(), cut);
        CPremiumInboxManager other;
        EXPECT_FALSE(other.parse(part)) << cut;
        EXPECT_EQ(other.entryCount(), 0u);
    }
}

// A full heap is no damage: whichever block of a load the heap refuses, the
// lists take the file whole or stay as they were, and the refusal is told.
TEST_F(PremiumInboxTest, ALoadTheHeapRefusesLeavesTheListsAsTheyWere)
{
    if (!kHeapGated)
        GTEST_SKIP() << "the sanitizer's allocator is not gated";
    start();
    // The state kept in before has one entry; the state in bytes has three entries in two groups.
    add("p1800000000_1", "<premium id=\"c1\" name=\"Sports\" thumbnail=\"x\" priority=\"-4\"/>");
    CVXLByteBuffer before;
    premium.serialise(before);
    add("p1800000000_2", "<premium id=\"c2\" name=\"News of the day\"/>");
    add("p1800000000_3", "<premium id=\"c1\"/>");
    CVXLByteBuffer bytes;
    premium.serialise(bytes);
    // Each pass refuses the heap from one later request onward. The loop ends on the first pass in
    // which nothing was refused, and that parse must have taken the file whole.
    for (std::uint64_t refused = 0;; ++refused) {
        CPremiumInboxManager copy;
        // Each copy starts from the smaller state, so a refused load shows whether any part of the
        // larger one stuck.
        ASSERT_TRUE(copy.parse(before));
        bool noMemory;
        const auto [whole, anyRefused]
            = testRefusingFrom(refused, [&] { return copy.parse(bytes, &noMemory); });
        // A parse either takes the file whole or reports no memory, never both and never neither.
        EXPECT_NE(whole, noMemory) << "request " << refused;
        CVXLByteBuffer now;
        copy.serialise(now);
        EXPECT_EQ(stringOf(now), stringOf(whole ? bytes : before)) << "request " << refused;
        if (!anyRefused) {
            EXPECT_TRUE(whole);
            break;
        }
    }
}

// Ordering follows configuration item 51 when it changes.
TEST_F(PremiumInboxTest, GroupsFollowTheOrderingMode)
{
    start();
    // Beta's group is created at 100 and Alpha's at 200. By name Alpha leads, and oldest first
    // Beta leads.
    services.now = 100;
    add("p1800000000_1", "<premium id=\"b\" name=\"Beta\"/>");
    services.now = 200;
    add("p1800000000_2", "<premium id=\"a\" name=\"Alpha\"/>");
    EXPECT_EQ(groups(), "Alpha a 1/1; Beta b 1/1");
    services.mode = CPremiumGroupList::kOldestFirst;
    // The list follows the changed mode with no other call in between.
    EXPECT_EQ(groups(), "Beta b 1/1; Alpha a 1/1");
}

// The order counts the message an add brings: a channel that receives one
// moves up by its unread count or its latest message at once.
TEST_F(PremiumInboxTest, AnAddReordersByTheMessageItBrings)
{
    // Beta ends with 2 unread and the latest message at 300, so it leads by unread and by latest
    // message. By name, Alpha still leads.
    const struct {
        std::int32_t mode;
        bool betaFirst;
    } rows[] = {
        {CPremiumGroupList::kByName, false},
        {CPremiumGroupList::kByUnread, true},
        {CPremiumGroupList::kLatestMessageFirst, true},
    };
    start();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        services.mode = row.mode;
        // Each row its own two channels, Beta's second message the latest.
        const std::string tag = std::to_string(row.mode);
        const std::string beta = "<premium id=\"b" + tag + "\" name=\"Beta" + tag + "\"/>";
        services.now = 100;
        // The mode number in each id and name keeps every row's messages and channels apart.
        add("p180000000" + tag + "_1", beta);
        services.now = 200;
        add("p180000000" + tag + "_2", "<premium id=\"a" + tag + "\" name=\"Alpha" + tag + "\"/>");
        services.now = 300;
        add("p180000000" + tag + "_3", beta);
        const std::string order = groups();
        const std::size_t betaAt = order.find("Beta" + tag + " b" + tag + " 2/2");
        const std::size_t alphaAt = order.find("Alpha" + tag + " a" + tag + " 1/1");
        ASSERT_NE(betaAt, std::string::npos) << order;
        ASSERT_NE(alphaAt, std::string::npos) << order;
        EXPECT_EQ(betaAt < alphaAt, row.betaFirst) << order;
    }
}

// A stop that comes while a save is out waits for it.
TEST_F(PremiumInboxTest, TheStopWaitsForTheSaveUnderWay)
{
    start();
    premium.routeMessage("p1800000000_1", "<premium id=\"c1\"/>");
    // Runs a single driver round, so the add is taken while the save it starts is still out when
    // the stop comes.
    driver.runUntilIdle(1);
    ASSERT_EQ(premium.entryCount(), 1u);
    premium.stop();
    driver.runUntilIdle();
    // The manager reaches finished only after the save completes, and the file then holds the
    // entry.
    EXPECT_EQ(premium.runState(), kHandlerFinished);
    const std::string saved = savedState();
    EXPECT_NE(saved.find("p1800000000_1"), std::string::npos) << saved;
}

} // namespace
