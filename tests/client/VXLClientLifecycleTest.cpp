/*
 * Drives the engine client through whole lifecycles on temporary device roots: start-up state by
 * state, the run marker that counts runs without a clean shut-down, the settings file's load,
 * identity check and saves, and the shut-down chain. Most cases use EngineDriver to create, tick
 * and stop the client. Others hand CVXLClient::create a platform factory whose file streams fail
 * to open or read one named file, then tick the client by hand and take its screen requests. The
 * checks read back the files under the store folder, the persistent settings and the engine log.
 */
#include "engine/client/VXLClient.h"

#include "engine/client/KORVClientServices.h"
#include "engine/client/program/KORVAlbumSummaryRequest.h"
#include "engine/core/base/VXLByteStream.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/platform/VXLPlatformFactory.h"
#include "engine/core/platform/VXLPlatformFileStream.h"
#include "engine/core/platform/VXLPlatformMediaSource.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/support/EngineDriver.h"
#include "tests/support/HeapGate.h"
#include "tests/support/JobTreeDriver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Folder under the device root where the checks look for the settings file, the run marker, the
// thread database and the premium state; storePath joins a file name onto it.
constexpr const char* kStoreFolder = "Application Data/Tessel/";

std::string storePath(const char* name)
{
    return std::string(kStoreFolder) + name;
}

// Reads a persistent setting as a std::string; the checks that call empty() on it expect a key
// with no value yet to read as empty.
std::string setting(CVXLClient& client, const char* key)
{
    CVXLString out;
    client.settings().getPersistentString(key, &out);
    return out.c_str();
}

// Ticked one job-tree step at a time, the Client passes through its states in
// order; each row holds when its state is first seen. StartingScenarioManager,
// StartingDialer and StoppingScenarioManager end within the step that enters
// them.
TEST(VXLClientLifecycle, TicksPassTheStatesInOrder)
{
    TempDeviceRoot root;
    // A settings file holding only kPersItemShare is written first, so the ReadingRunMarker row
    // can tell loaded settings from the StartingFileStore row's nothing-read-yet.
    CVXLPersStore stored;
    stored.set(kPersItemShare, "1");
    CVXLByteStream image;
    stored.save(image);
    ASSERT_TRUE(root.writeFile(
        storePath("_vxl.reg"), std::string(reinterpret_cast<const char*>(image.data()), image.length())));
    // A marker of 2 says two earlier runs ended uncleanly: the WritingRunMarker row expects the
    // fail count "2" and the LoadingScenario row expects the marker rewritten as 3.
    ASSERT_TRUE(root.writeFile(storePath("_vxl.run"), "\x02"));
    EngineDriver driver(&root);
    ASSERT_TRUE(driver.create());
    // The driven clock moves by one tick slice per reading, so each tick runs a single job-tree
    // step and the states show up one at a time.
    driver.clock().autoAdvance = CVXLClient::kTickSliceMs;
    CVXLClient& client = *driver.client();

    using State = CVXLClient::State;
    // One expected state: its name as it goes into the seen list, a fact printed when the check
    // fails, and the check run when the state is first seen.
    struct Row {
        State state;
        const char* name;
        const char* fact;
        std::function<bool()> holds;
        // Entered and left inside one tick, so a tick may not show it.
        bool mayPassWithinATick = false;
    };
    // Kept in the order the states must pass; the expected list below is built from this order, so
    // a state seen out of place fails the comparison.
    const Row rows[] = {
        {State::StartingFileStore, "StartingFileStore", "nothing read yet",
            [&] { return setting(client, kPersItemShare).empty(); }},
        {State::ReadingSettings, "ReadingSettings", "the file store has started",
            [&] { return client.getFileStoreManager().isActive(); }},
        {State::ReadingRunMarker, "ReadingRunMarker", "the settings are loaded, the runs not yet counted",
            [&] {
                // Item share "1" proves the settings file was read; an empty fail count proves the
                // run marker has not been counted yet.
                return setting(client, kPersItemShare) == "1"
                    && setting(client, kPersShutdownFailCount).empty();
            }},
        {State::WritingRunMarker, "WritingRunMarker", "two runs ended without a clean shut-down",
            [&] { return setting(client, kPersShutdownFailCount) == "2"; }},
        {State::LoadingScenario, "LoadingScenario", "the marker counts this run too",
            [&] { return root.readFile(storePath("_vxl.run")) == "\x03" && client.scenarioPending(); }},
        {State::Running, "Running", "the members run",
            [&] {
                // Every member must be active, the three singletons must point at this client's
                // own managers, the inbound task processor must run 5 processors and the
                // MDN-changed flag must read "false".
                return client.membersStarted() && client.getNetworkDialer().isActive()
                    && client.getJobRunner().isActive() && client.getProducer().isActive()
                    && client.getVraxJob().isActive() && client.getThreadDB().isActive()
                    && client.getMessageStoreManager().isActive() && client.getWapPushQueue().isActive()
                    && client.getWapPushSource().isActive() && client.getLocalMediaManager().isActive()
                    && client.getOnlineMediaManager().isActive() && client.getMediaStoreManager().isActive()
                    && client.getMediaAccessManager().isActive()
                    && CMediaAccessManager::instance() == &client.getMediaAccessManager()
                    && client.getBackgroundUploadManager().isActive()
                    && client.getMediaUploadManager().isActive()
                    && CMediaUploadManager::instance() == &client.getMediaUploadManager()
                    && CBackgroundUploadManager::instance() == &client.getBackgroundUploadManager()
                    && client.getInboundMessageManager().isActive()
                    && client.getOutboundQueueManager().isActive() && client.getMessageServiceJob().isActive()
                    && client.getInboundMessageManager().taskProcessor().processorCount() == 5
                    && client.getPremiumInboxManager().isActive() && client.getExpirationJob().isActive()
                    && setting(client, kPersVraxMdnChanged) == "false";
            }},
        {State::StoppingProducer, "StoppingProducer", "the Producer is stopping",
            [&] { return client.getProducer().stopRequested() && client.getJobRunner().isActive(); }},
        {State::StoppingServiceJob, "StoppingServiceJob",
            "the Producer has ended, the message service job stops before the managers it posts to",
            [&] {
                // Each stopping row also checks the next manager has not been asked to stop yet,
                // which pins the order: a manager stops only after the ones that post to it have
                // finished.
                return client.getProducer().runState() == kHandlerFinished
                    && client.getMessageServiceJob().stopRequested()
                    && !client.getInboundMessageManager().stopRequested();
            },
            true},
        {State::StoppingInboundManager, "StoppingInboundManager",
            "the message service job has ended, the inbound manager stops before the message store it posts "
            "to",
            [&] {
                return client.getMessageServiceJob().runState() == kHandlerFinished
                    && client.getInboundMessageManager().stopRequested()
                    && !client.getMessageStoreManager().stopRequested();
            },
            true},
        {State::StoppingExpirationJob, "StoppingExpirationJob",
            "the inbound manager has ended, the expiration job stops before the message store it reads",
            [&] {
                return client.getInboundMessageManager().runState() == kHandlerFinished
                    && client.getExpirationJob().stopRequested()
                    && !client.getPremiumInboxManager().stopRequested()
                    && !client.getMessageStoreManager().stopRequested();
            },
            true},
        {State::StoppingPremiumInbox, "StoppingPremiumInbox",
            "the expiration job has ended, the premium inbox stops before the message store that tells it",
            [&] {
                return client.getExpirationJob().runState() == kHandlerFinished
                    && client.getPremiumInboxManager().stopRequested()
                    && !client.getMessageStoreManager().stopRequested();
            },
            true},
        {State::StoppingMessageStore, "StoppingMessageStore",
            "the inbound manager and the premium inbox have ended, the message store stops before the thread "
            "database",
            [&] {
                return client.getInboundMessageManager().runState() == kHandlerFinished
                    && client.getPremiumInboxManager().runState() == kHandlerFinished
                    && client.getMessageStoreManager().stopRequested()
                    && !client.getThreadDB().stopRequested();
            },
            true},
        {State::StoppingThreadDB, "StoppingThreadDB", "the Producer has ended, the thread database is saving",
            [&] {
                return client.getProducer().runState() == kHandlerFinished
                    && client.getThreadDB().stopRequested() && !client.getScenarioManager().stopRequested();
            }},
        {State::StoppingOutboundQueue, "StoppingOutboundQueue",
            "the thread database has ended, the outbound queue stops while the file store runs",
            [&] {
                return client.getThreadDB().runState() == kHandlerFinished
                    && client.getOutboundQueueManager().stopRequested()
                    && client.getFileStoreManager().isActive() && !client.getWapPushQueue().stopRequested();
            },
            true},
        {State::StoppingWapPushQueue, "StoppingWapPushQueue",
            "the outbound queue has ended, the push source and the push queue are stopping",
            [&] {
                return client.getOutboundQueueManager().runState() == kHandlerFinished
                    && client.getWapPushSource().stopRequested() && client.getWapPushQueue().stopRequested()
                    && client.getFileStoreManager().isActive() && !client.getJobRunner().stopRequested();
            },
            true},
        {State::StoppingBackgroundUpload, "StoppingBackgroundUpload",
            "the push queue has ended, the background upload stops before the managers it posts to",
            [&] {
                return client.getWapPushQueue().runState() == kHandlerFinished
                    && client.getBackgroundUploadManager().stopRequested()
                    && !client.getMediaUploadManager().stopRequested()
                    && client.getFileStoreManager().isActive();
            },
            true},
        {State::StoppingMediaUpload, "StoppingMediaUpload",
            "the background upload has ended, the media upload stops before the media managers",
            [&] {
                return client.getBackgroundUploadManager().runState() == kHandlerFinished
                    && client.getMediaUploadManager().stopRequested()
                    && !client.getJobRunner().stopRequested() && client.getLocalMediaManager().isActive();
            },
            true},
        {State::StoppingJobRunner, "StoppingJobRunner",
            "the push queue has ended, the Scenario Manager is stopping",
            [&] {
                // Same precondition as StoppingBackgroundUpload, the push queue having finished,
                // plus the Scenario Manager and the Job Runner both asked to stop.
                return client.getWapPushQueue().runState() == kHandlerFinished
                    && client.getScenarioManager().stopRequested() && client.getJobRunner().stopRequested();
            },
            true},
        {State::StoppingVraxJob, "StoppingVraxJob", "the Job Runner has ended, the VRAX job is stopping",
            [&] {
                return client.getJobRunner().runState() == kHandlerFinished
                    && client.getVraxJob().stopRequested() && client.getNetworkDialer().isActive();
            },
            true},
        {State::StoppingMediaAccess, "StoppingMediaAccess",
            "the VRAX job has ended, the Media Access Manager stops before the media managers it posts to",
            [&] {
                return client.getVraxJob().runState() == kHandlerFinished
                    && client.getMediaAccessManager().stopRequested()
                    && !client.getLocalMediaManager().stopRequested();
            },
            true},
        {State::StoppingLocalMedia, "StoppingLocalMedia",
            "the Media Access Manager has ended, the local media manager is stopping",
            [&] {
                return client.getMediaAccessManager().runState() == kHandlerFinished
                    && client.getLocalMediaManager().stopRequested()
                    && client.getMediaStoreManager().isActive();
            },
            true},
        {State::StoppingOnlineMedia, "StoppingOnlineMedia",
            "the local media manager has ended, the online media manager is stopping",
            [&] {
                return client.getLocalMediaManager().runState() == kHandlerFinished
                    && client.getOnlineMediaManager().stopRequested()
                    && client.getMediaStoreManager().isActive();
            },
            true},
        {State::StoppingMediaStore, "StoppingMediaStore",
            "the online media manager has ended, the media store manager is stopping",
            [&] {
                return client.getOnlineMediaManager().runState() == kHandlerFinished
                    && client.getMediaStoreManager().stopRequested() && client.getNetworkDialer().isActive();
            },
            true},
        {State::StoppingDialer, "StoppingDialer", "the media managers have ended, the dialer is stopping",
            [&] {
                // The dialer may stop only once the media store manager and the VRAX job have both
                // finished.
                return client.getMediaStoreManager().runState() == kHandlerFinished
                    && client.getVraxJob().runState() == kHandlerFinished
                    && client.getNetworkDialer().stopRequested();
            }},
        {State::DeletingRunMarker, "DeletingRunMarker", "the dialer has ended, the thread database is saved",
            [&] {
                // The thread database is expected saved as thread2.db with thread1.db gone and
                // threaddb.run holding 2.
                return client.getNetworkDialer().runState() == kHandlerFinished
                    && root.readFile(storePath("threaddb.run")) == "\x02"
                    && root.exists(storePath("thread2.db")) && !root.exists(storePath("thread1.db"));
            }},
        {State::StoppingFileStore, "StoppingFileStore", "the marker is gone",
            [&] {
                return !root.exists(storePath("_vxl.run")) && client.getFileStoreManager().stopRequested();
            }},
        {State::Terminated, "Terminated", "every tick answers terminated",
            [&] {
                // This check ticks once more itself, so it also proves a finished client keeps
                // answering kTickTerminated.
                return client.runState() == kHandlerFinished && driver.tick() == CVXLClient::kTickTerminated;
            }},
    };

    // Names of the states in the order they were first seen; a state with no row goes in as "state
    // N", so it shows up in the comparison below.
    std::vector<std::string> seen;
    State last = State::Terminated;
    auto look = [&] {
        // Records only on a change of state; the empty check lets the very first look record even
        // though last starts as Terminated.
        if (!seen.empty() && last == client.state())
            return;
        last = client.state();
        seen.push_back("state " + std::to_string(static_cast<int>(last)));
        for (const Row& row : rows) {
            if (row.state == last) {
                seen.back() = row.name;
                EXPECT_TRUE(row.holds()) << row.name << ": " << row.fact;
            }
        }
    };
    // Records the state before any tick, so StartingFileStore is seen.
    look();
    // Ticks until the members have started, at most 1000 times, then asks for the shut-down and
    // ticks until Terminated.
    for (int i = 0; i < 1000 && !client.membersStarted(); ++i) {
        driver.tick();
        look();
    }
    client.requestShutdown();
    for (int i = 0; i < 1000 && client.state() != State::Terminated; ++i) {
        driver.tick();
        look();
    }
    // A row that may pass within one tick is expected only if it was seen; every other row must
    // appear, so a missing, extra or reordered state makes the lists differ.
    std::vector<std::string> expected;
    for (const Row& row : rows) {
        if (!row.mayPassWithinATick || std::find(seen.begin(), seen.end(), row.name) != seen.end())
            expected.push_back(row.name);
    }
    EXPECT_EQ(seen, expected);
}

TEST(VXLClientStartUp, FirstStartWritesTheRunMarkerAndStartsTheMembers)
{
    EngineDriver driver;
    ASSERT_TRUE(driver.startUp());
    CVXLClient& client = *driver.client();
    EXPECT_EQ(setting(client, kPersShutdownFailCount), "0");
    // With no marker on disk the count is 0 and the marker is written as one byte of value 1.
    EXPECT_EQ(driver.root().readFile(storePath("_vxl.run")), std::string("\x01", 1));
    EXPECT_EQ(setting(client, kPersVraxMdnChanged), "false");
    EXPECT_TRUE(client.getFileStoreManager().isActive());
    EXPECT_TRUE(client.getJobRunner().isActive());
    // Starting changed nothing that needs saving, so the settings store is expected clean right
    // after start-up.
    EXPECT_FALSE(client.settings().store().isDirty());
    // Nothing under "pers." changed, so no settings file is written.
    driver.runUntilIdle();
    // The media store manager has the phone's and the card's stores, the
    // local media manager serves them.
    EXPECT_EQ(client.getMediaStoreManager().getStoreCount(), 2u);
    // The media store manager's singleton must be this client's own member.
    EXPECT_EQ(CVXLMediaStoreManager::instance(), &client.getMediaStoreManager());
    EXPECT_TRUE(client.getLocalMediaManager().isActive());
    // With nothing to save, no settings file appears on a fresh root.
    EXPECT_FALSE(driver.root().exists(storePath("_vxl.reg")));
}

// The message store starts with the members: on a fresh device root it
// makes its indexes and writes its counters.
// The scenario's album summary (code 119) reaches the started engine's
// local media manager and is answered with the phone store's one album: its
// pictures and videos counted, its sounds not.
TEST(VXLClientStartUp, TheLocalMediaManagerAnswersTheAlbumSummary)
{
    EngineDriver driver;
    // Three files in the phone's pictures folder: a picture, a video in a subfolder and a sound;
    // the summary below is expected to count the first two, giving 2.
    for (const char* name : {"Beach.jpg", "Trip/clip.3gp", "memo.amr"})
        ASSERT_TRUE(driver.root().writeFile(std::string("My Documents/My Pictures/") + name, "media"));
    ASSERT_TRUE(driver.startUp());
    driver.runUntilIdle();
    CVXLClient& client = *driver.client();
    // A traced job started under the client posts the request, so the answer comes back through
    // the job tree.
    TraceJob asker("asker");
    client.startChild(&asker);
    CKORVAlbumSummaryRequest summary(
        vxlPackLocation(CVXLPlatformMediaSource::kStoreId, CVXLPlatformMediaSource::kStoreKind));
    // The services wrapper must resolve to the same local media manager the client holds.
    CKORVClientServices services(&client);
    ASSERT_EQ(services.localMediaManager(), &client.getLocalMediaManager());
    asker.post(services.localMediaManager(), &summary);
    driver.runUntilIdle();
    EXPECT_FALSE(summary.isBusy());
    EXPECT_EQ(summary.result(), 0);
    EXPECT_EQ(summary.itemCount(), 2u);
    EXPECT_STREQ(summary.album().name().c_str(), "My Media");
    // The asker is stopped and the tree run until idle before the driver goes out of scope.
    asker.stop();
    driver.runUntilIdle();
}

TEST(VXLClientStartUp, TheMessageStoreLoadsAFreshStore)
{
    EngineDriver driver;
    ASSERT_TRUE(driver.startUp());
    driver.runUntilIdle();
    CVXLClient& client = *driver.client();
    EXPECT_TRUE(client.getMessageStoreManager().loaded());
    const std::string messages = "Storage Card/Tessel/Messages/";
    // The pending index holds two zero-ended names, "mms.new" and "mms.notyet": 8 + 11 = 19 bytes.
    EXPECT_EQ(driver.root().readFile(messages + "mms.notyet"), std::string("mms.new\0mms.notyet\0", 19));
    EXPECT_TRUE(driver.root().exists(messages + "mms.new"));
    for (const char* key : {kPersInboxNewCount, kPersInboxTotalCount, kPersPremiumNewCount,
             kPersPremiumTotalCount, kPersSentTotalCount})
        EXPECT_EQ(setting(client, key), "0") << key;
    // The expected store usage of 19 equals the 19 bytes of that index.
    EXPECT_EQ(setting(client, kPersMessageStoreUsage), "19");
}

// The premium inbox exists with the Client; at start a premium message that
// "state.pq" does not list is shown under "Recovered" and saved, and the
// expiration job waits for its first pass.
TEST(VXLClientStartUp, ThePremiumInboxRecoversUnlistedMessages)
{
    TempDeviceRoot root;
    const std::string messages = "Storage Card/Tessel/Messages/";
    std::filesystem::create_directories(root.hostPath(messages));
    // The message's summary segment carries sender, recipient list and a "channel" folder; a
    // second, empty segment follows it.
    const std::string summary = storedSegment(
        {{"X-QV-From-Address", "5550001"}, {"X-QV-To-Address-List", "5551111"}, {"X-QV-Folder", "channel"}});
    // writeStoredMessage is expected to return an empty string, so any error text from the helper
    // lands in the failure message.
    ASSERT_EQ(writeStoredMessage(root.hostPath("seed.json"), root.hostPath(messages + "p1700000001_0"),
                  {summary, storedSegment({})}),
        "");
    EngineDriver driver(&root);
    ASSERT_TRUE(driver.startUp());
    CVXLClient& client = *driver.client();
    EXPECT_EQ(CPremiumInboxManager::instance(), &client.getPremiumInboxManager());
    // The premium inbox loads on a timer: up to 10 timer firings are run until it reports loaded.
    for (int i = 0; i < 10 && !client.getPremiumInboxManager().isLoaded(); ++i)
        driver.runToNextTimer();
    CPremiumInboxManager& premium = client.getPremiumInboxManager();
    ASSERT_TRUE(premium.isLoaded());
    ASSERT_EQ(premium.groupCount(), 1u);
    EXPECT_STREQ(premium.groupAt(0)->name.c_str(), "Recovered");
    // The recovered message is also expected under "Premium Content", one message there.
    EXPECT_EQ(premium.messageCount("Premium Content"), 1u);
    // Not listed in "mms.new": read.
    EXPECT_EQ(premium.unreadCount("Recovered"), 0u);
    // The saved premium state is decoded by the peers' Python script and must list the recovered
    // message's id.
    const TestCommandResult saved
        = testRunCommand(testPython() + " '" TESSEL_SOURCE_DIR "/tests/peers/premium_state.py' read '"
            + root.hostPath(storePath("state.pq")) + "'");
    EXPECT_NE(saved.output.find("\"id\": \"p1700000001_0\""), std::string::npos) << saved.output;
    // The expiration job has armed its timer and has not yet made its first pass.
    EXPECT_TRUE(client.getExpirationJob().timerArmed());
}

TEST(VXLClientStartUp, RunMarkerCountsRunsWithoutACleanShutdown)
{
    struct Case {
        const char* what;
        bool present;
        std::string marker;
        const char* count;
        std::string rewritten;
    };
    // Each case gives the marker before start, the fail count expected after it and the marker
    // expected on disk. "three" counts 3 and is rewritten as 4; an empty marker and a single zero
    // byte both count 1 and become 2; the two-byte "\xff\x07" counts 255 from its first byte and
    // becomes one zero byte, the count plus one wrapping past 255.
    const Case cases[] = {
        {"missing", false, "", "0", std::string("\x01", 1)},
        {"three", true, "\x03", "3", "\x04"},
        {"empty", true, "", "1", "\x02"},
        {"zero", true, std::string("\x00", 1), "1", "\x02"},
        {"wraps", true, "\xff\x07", "255", std::string("\x00", 1)},
    };
    for (const Case& c : cases) {
        // A fresh root per case, so no marker carries over between cases.
        TempDeviceRoot root;
        if (c.present) {
            ASSERT_TRUE(root.writeFile(storePath("_vxl.run"), c.marker));
        }
        EngineDriver driver(&root);
        ASSERT_TRUE(driver.startUp()) << c.what;
        EXPECT_EQ(setting(*driver.client(), kPersShutdownFailCount), c.count) << c.what;
        EXPECT_EQ(root.readFile(storePath("_vxl.run")), c.rewritten) << c.what;
    }
}

TEST(VXLClientStartUp, SecondStartAfterACrashCountsIt)
{
    TempDeviceRoot root;
    {
        // The first engine starts on a root with no marker, leaving a marker of 1.
        EngineDriver first(&root);
        ASSERT_TRUE(first.startUp());
        // Destroyed without a shut-down: the run marker stays behind.
    }
    {
        EngineDriver second(&root);
        ASSERT_TRUE(second.startUp());
        // The marker of 1 left by the first engine counts one unclean run and is rewritten as 2.
        EXPECT_EQ(setting(*second.client(), kPersShutdownFailCount), "1");
        EXPECT_EQ(root.readFile(storePath("_vxl.run")), "\x02");
        // A clean shut-down deletes the marker, so the third start finds none and counts 0.
        EXPECT_TRUE(second.shutDown());
    }
    EngineDriver third(&root);
    ASSERT_TRUE(third.startUp());
    EXPECT_EQ(setting(*third.client(), kPersShutdownFailCount), "0");
}

TEST(VXLClientStartUp, SettingsFileIsLoadedAndTheIdentityChecked)
{
    struct Case {
        const char* what;
        bool keyMatches;
        const char* idAfter;
    };
    const Case cases[] = {
        {"identity of this configuration", true, "phone-1"},
        {"identity of another configuration", false, ""},
    };
    for (const Case& c : cases) {
        TempDeviceRoot root;
        CVXLString key;
        {
            // The identity key of the default configuration.
            CVXLClientSettings defaults;
            defaults.writeConfigDefaults();
            key = defaults.buildIdHashKey();
        }
        CVXLPersStore stored;
        stored.set(kPersItemShare, "1");
        stored.set(kPersVraxId, "phone-1");
        // A mismatched key is expected to clear the VRAX id to "" while other pairs such as item
        // share still load.
        stored.set(kPersVraxIdHashKey, c.keyMatches ? key : CVXLString("old key"));
        CVXLByteStream image;
        stored.save(image);
        ASSERT_TRUE(root.writeFile(
            storePath("_vxl.reg"), std::string(reinterpret_cast<const char*>(image.data()), image.length())));

        EngineDriver driver(&root);
        ASSERT_TRUE(driver.startUp()) << c.what;
        CVXLClient& client = *driver.client();
        EXPECT_EQ(setting(client, kPersItemShare), "1") << c.what;
        EXPECT_EQ(setting(client, kPersVraxId), c.idAfter) << c.what;
        // After idle the store is clean: whatever the identity check changed is already written.
        driver.runUntilIdle();
        EXPECT_FALSE(client.settings().store().isDirty()) << c.what;

        // What is on disk now is what the store holds.
        CVXLPersStore reread;
        const std::string bytes = root.readFile(storePath("_vxl.reg"));
        CVXLByteBuffer buffer;
        buffer.append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        CVXLByteStream reader(buffer);
        reread.load(reader);
        CVXLString id;
        reread.get(kPersVraxId, &id);
        EXPECT_STREQ(id.c_str(), c.idAfter) << c.what;
    }
}

TEST(VXLClientShutDown, RunsTheWholeChainAndSavesTheSettings)
{
    EngineDriver driver;
    ASSERT_TRUE(driver.startUp());
    CVXLClient& client = *driver.client();
    client.settings().setPersistentString(kPersMediaBrowse, "1");
    // One tick before the shut-down, with the changed setting pending.
    driver.tick();
    ASSERT_TRUE(driver.shutDown());
    EXPECT_EQ(client.runState(), kHandlerFinished);
    EXPECT_EQ(client.getJobRunner().runState(), kHandlerFinished);
    EXPECT_EQ(client.getFileStoreManager().runState(), kHandlerFinished);
    EXPECT_FALSE(driver.root().exists(storePath("_vxl.run")));
    // The saved image names the key as "root.pers.media_browse".
    EXPECT_NE(
        driver.root().readFile(storePath("_vxl.reg")).find("root.pers.media_browse"), std::string::npos);
    // Ticks after the end keep answering terminated.
    EXPECT_EQ(driver.tick(), CVXLClient::kTickTerminated);
    EXPECT_EQ(driver.tick(), CVXLClient::kTickTerminated);
    // Every media source the factory made has been destroyed by the end.
    EXPECT_EQ(driver.factory().liveMediaSources(), 0);
}

// A change made at any point of the shut-down reaches the file: the last
// one is written before the File Store Manager stops.
TEST(VXLClientShutDown, TheLastChangeBeforeTheEndIsSaved)
{
    EngineDriver driver;
    ASSERT_TRUE(driver.startUp());
    CVXLClient& client = *driver.client();
    client.requestShutdown();
    std::string last;
    // A new value on every tick of the shut-down, up to 1000 ticks, until the client finishes.
    for (int n = 0; n < 1000 && client.runState() != kHandlerFinished; ++n) {
        last = "v" + std::to_string(n);
        client.settings().setPersistentString(kPersMediaBrowse, last.c_str());
        driver.tick();
    }
    ASSERT_EQ(client.runState(), kHandlerFinished);
    const std::string image = driver.root().readFile(storePath("_vxl.reg"));
    // The value is looked up with its ending zero byte, so "v1" cannot match inside a later "v12".
    EXPECT_NE(image.find(last + '\0'), std::string::npos) << "last value " << last;
}

// A job that notes its end in the settings, as a manager's stop notes its
// counters.
class SettingNotedAtItsEndJob : public CVXLEventHandler {
public:
    explicit SettingNotedAtItsEndJob(CVXLClient& client)
        : client_(client)
    {
    }
    std::int32_t onFinished() override
    {
        // Sets a persistent value during onFinished, after the tick's save, then finishes as the
        // base handler does.
        client_.settings().setPersistentString(kPersItemShare, "noted at the end");
        return CVXLEventHandler::onFinished();
    }

private:
    CVXLClient& client_;
};

// The note comes after the tick's one save, in the tick whose steps run the
// rest of the chain: it is written before the File Store Manager stops. A
// file that cannot be written does not hold the end back.
TEST(VXLClientShutDown, AChangeAfterTheTicksSaveIsWrittenBeforeTheEnd)
{
    for (const bool writable : {true, false}) {
        EngineDriver driver;
        ASSERT_TRUE(driver.startUp());
        CVXLClient& client = *driver.client();
        // The job runs under the client and finishes before the shut-down, so its onFinished note
        // is already pending.
        client.runJob(new SettingNotedAtItsEndJob(client));
        driver.runUntilIdle();
        // A folder in the file's place makes every write of it fail.
        const std::string path = driver.storeFile("_vxl.reg");
        if (!writable) {
            // The settings file is swapped for a folder of the same name in the unwritable pass.
            std::filesystem::remove(path);
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        }
        client.requestShutdown();
        for (int n = 0; n < 1000 && client.runState() != kHandlerFinished; ++n) {
            client.settings().setPersistentString(kPersMediaBrowse, ("v" + std::to_string(n)).c_str());
            driver.tick();
        }
        ASSERT_EQ(client.runState(), kHandlerFinished) << "writable " << writable;
        // Only the unwritable pass ends with unsaved changes: the shut-down still reaches
        // kHandlerFinished though the save failed.
        EXPECT_EQ(client.settings().store().isDirty(), !writable);
        if (writable) {
            const std::string image = driver.root().readFile(storePath("_vxl.reg"));
            EXPECT_NE(image.find(std::string("noted at the end") + '\0'), std::string::npos);
        }
    }
}

TEST(VXLClientShutDown, OpenConnectionsHoldItBackOnlyForTheCountdown)
{
    EngineDriver driver;
    ASSERT_TRUE(driver.startUp());
    CVXLClient& client = *driver.client();
    // Three open sessions recorded in the settings hold the shut-down back.
    client.settings().setPersistentString(kPersNetSessions, "3");
    client.requestShutdown();
    // For the first kShutdownCountdown - 1 ticks the client must not end; the Job Runner is still
    // active and one count is left.
    for (int i = 0; i < CVXLClient::kShutdownCountdown - 1; ++i)
        ASSERT_NE(driver.tick(), CVXLClient::kTickTerminated) << i;
    EXPECT_TRUE(client.getJobRunner().isActive());
    EXPECT_EQ(client.shutdownCountdown(), 1);
    int ticks = 0;
    // Once the countdown runs out the client must end within 100 ticks and remove the run marker.
    while (driver.tick() != CVXLClient::kTickTerminated && ticks < 100)
        ++ticks;
    EXPECT_LT(ticks, 100);
    EXPECT_FALSE(driver.root().exists(storePath("_vxl.run")));
}

TEST(VXLClientShutDown, ShutdownRequestedDuringStartUpStillEnds)
{
    EngineDriver driver;
    ASSERT_TRUE(driver.create());
    // Asked to stop before start-up has run at all; the client must still end within 1000 ticks
    // and leave no marker behind.
    driver.client()->requestShutdown();
    int ticks = 0;
    while (driver.tick() != CVXLClient::kTickTerminated && ticks < 1000)
        ++ticks;
    EXPECT_LT(ticks, 1000);
    EXPECT_FALSE(driver.root().exists(storePath("_vxl.run")));
}

TEST(VXLClientSettingsSave, AFailedWriteIsRetriedUntilItSucceeds)
{
    EngineDriver driver;
    ASSERT_TRUE(driver.startUp());
    CVXLClient& client = *driver.client();
    // A folder in the file's place makes every write of it fail.
    const std::string path = driver.storeFile("_vxl.reg");
    // The folder makes every write of the settings file fail, so five ticks leave the store dirty.
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    client.settings().setPersistentString(kPersAccountMgmt, "1");
    for (int i = 0; i < 5; ++i)
        driver.tick();
    EXPECT_TRUE(client.settings().store().isDirty());
    // With the folder gone, the pending change must be saved once the tree goes idle, without a
    // second change to trigger it.
    ASSERT_EQ(::rmdir(path.c_str()), 0);
    driver.runUntilIdle();
    EXPECT_FALSE(client.settings().store().isDirty());
    EXPECT_NE(
        driver.root().readFile(storePath("_vxl.reg")).find("root.pers.account_mgmt"), std::string::npos);
}

// A settings image of three pairs, item share "1", VRAX id "phone-1" and media browse "7", used as
// the intact file and as the base of the damaged ones.
std::string goodImage()
{
    CVXLPersStore stored;
    stored.set(kPersItemShare, "1");
    stored.set(kPersVraxId, "phone-1");
    stored.set(kPersMediaBrowse, "7");
    CVXLByteStream image;
    stored.save(image);
    return std::string(reinterpret_cast<const char*>(image.data()), image.length());
}

// A damaged settings file loads what can be read, is copied aside before any
// save, and a later save never leaves the only copy of the lost pairs gone.
TEST(VXLClientDamagedSettings, ADamagedFileIsKeptAsideBeforeASaveReplacesIt)
{
    const std::string good = goodImage();
    std::string wrongFormat = good;
    // Replaces the first byte with 11; the case expects nothing to load and a "no format byte" log
    // line.
    wrongFormat[0] = 11;
    struct Case {
        const char* what;
        std::string bytes;
        const char* itemShare; // what loads
        const char* log; // the log line names the damage
    } cases[] = {
        {"cut inside the last pair", good.substr(0, good.size() - 3), "1", "damaged at byte"},
        {"unknown format byte", wrongFormat, "", "no format byte"},
        {"garbage", std::string("\x0a\xff\xff\xff\x7f garbage", 10), "", "damaged at byte"},
        {"bytes after the last pair", good + "xx", "1", "damaged at byte"},
        {"empty", "", "", "no format byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDeviceRoot root;
        ASSERT_TRUE(root.writeFile(storePath("_vxl.reg"), c.bytes));
        EngineDriver driver(&root);
        ASSERT_TRUE(driver.startUp());
        CVXLClient& client = *driver.client();
        EXPECT_EQ(setting(client, kPersItemShare), c.itemShare);
        // The copy aside must hold the bytes exactly as read, before anything is saved.
        EXPECT_EQ(root.readFile(storePath("_vxl.reg.bad")), c.bytes) << "kept aside as read";
        CVXLLog::flush();
        const std::string log = root.readFile("log/engine.log");
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        EXPECT_NE(log.find("kept as _vxl.reg.bad"), std::string::npos) << log;

        // A change saves what loaded; the copy stays.
        client.settings().setPersistentString(kPersNetSessions, "3");
        driver.tick();
        driver.runUntilIdle();
        // A change is saved over the damaged file while the copy keeps the original bytes.
        EXPECT_NE(root.readFile(storePath("_vxl.reg")), c.bytes);
        EXPECT_EQ(root.readFile(storePath("_vxl.reg.bad")), c.bytes);
    }
}

TEST(VXLClientDamagedSettings, AnIntactFileLeavesNoCopyAndNoLogLine)
{
    TempDeviceRoot root;
    ASSERT_TRUE(root.writeFile(storePath("_vxl.reg"), goodImage()));
    EngineDriver driver(&root);
    ASSERT_TRUE(driver.startUp());
    EXPECT_EQ(setting(*driver.client(), kPersMediaBrowse), "7");
    EXPECT_FALSE(root.exists(storePath("_vxl.reg.bad")));
    CVXLLog::flush();
    // No "settings:" line in the log for a file that reads whole.
    EXPECT_EQ(root.readFile("log/engine.log").find("settings:"), std::string::npos);
}

// Without the copy the store must not be saved over the damaged file.
TEST(VXLClientDamagedSettings, WithoutACopyTheDamagedFileIsNeverReplaced)
{
    TempDeviceRoot root;
    // The image cut after 30 bytes, damaged inside its pairs.
    const std::string cut = goodImage().substr(0, 30);
    ASSERT_TRUE(root.writeFile(storePath("_vxl.reg"), cut));
    // A folder in the copy's place: the copy cannot be made.
    root.makeFolder(storePath("_vxl.reg.bad/x").c_str());
    EngineDriver driver(&root);
    ASSERT_TRUE(driver.startUp());
    CVXLClient& client = *driver.client();
    client.settings().setPersistentString(kPersNetSessions, "3");
    driver.tick();
    driver.runUntilIdle();
    // With no copy made, the change must not be saved over the damaged file, which keeps its 30
    // bytes; the log must say saves are held.
    EXPECT_EQ(root.readFile(storePath("_vxl.reg")), cut);
    CVXLLog::flush();
    EXPECT_NE(root.readFile("log/engine.log").find("saves held"), std::string::npos);
}

// A settings file whose reading the heap refused at any point is sound: it
// is never copied aside as damaged, and a store that lacks any of its pairs
// is never saved over it.
TEST(VXLClientDamagedSettings, AReadTheHeapRefusesNeverReplacesTheFile)
{
    // Runs only where the allocator can be made to refuse requests.
    if (!kHeapGated)
        GTEST_SKIP() << "the sanitizer's allocator is not gated";
    const std::string good = goodImage();
    // Ticks of one step each, the same in every run: the gate stands over
    // the step that takes the read's reply, the one that leaves the state.
    auto created = [&](TempDeviceRoot& root, EngineDriver& driver) {
        EXPECT_TRUE(root.writeFile(storePath("_vxl.reg"), good));
        EXPECT_TRUE(driver.create());
        driver.clock().autoAdvance = CVXLClient::kTickSliceMs;
        return driver.client();
    };
    int steps = 0;
    {
        TempDeviceRoot root;
        EngineDriver driver(&root);
        // Counts ticks until the client is past ReadingSettings; the last tick counted is the one
        // that takes the read's reply and leaves the state.
        for (CVXLClient* client = created(root, driver);
             steps < 100 && client->state() <= CVXLClient::State::ReadingSettings; ++steps)
            driver.tick();
        ASSERT_LT(steps, 100);
    }
    int cutShort = 0;
    // Each pass refuses heap requests from request number `from` onward during that one tick: 0
    // refuses all of them, 1 lets the first through, and so on.
    for (std::uint64_t from = 0;; ++from) {
        SCOPED_TRACE("refused from request " + std::to_string(from));
        TempDeviceRoot root;
        EngineDriver driver(&root);
        CVXLClient& client = *created(root, driver);
        // The ticks before that step run unrefused, ending in ReadingSettings.
        for (int i = 1; i < steps; ++i)
            driver.tick();
        ASSERT_EQ(client.state(), CVXLClient::State::ReadingSettings);
        // anyRefused is false once the tick makes no more than `from` requests, which means every
        // refusal point has been tried and the loop ends.
        const auto refused = testRefusingFrom(from, [&] { return driver.tick(); }).anyRefused;
        ASSERT_TRUE(driver.startUp());
        // Whole only if both pairs loaded; a refusal that cut the load short must leave the file
        // on disk as the intact image after the save attempt.
        const bool whole = setting(client, kPersItemShare) == "1" && setting(client, kPersMediaBrowse) == "7";
        client.settings().setPersistentString(kPersNetSessions, "3");
        driver.tick();
        driver.runUntilIdle();
        // Whatever was refused, the sound file is never copied aside as damaged.
        EXPECT_FALSE(root.exists(storePath("_vxl.reg.bad")));
        if (!whole) {
            EXPECT_EQ(root.readFile(storePath("_vxl.reg")), good);
            ++cutShort;
        }
        if (!refused)
            break;
    }
    // The walk reached the load.
    EXPECT_GT(cutShort, 0);
}

// A settings file (or another file named) that is there but cannot be read:
// its open is refused, or its read fails part way, as an I/O error does.
class UnreadableSettingsStream : public CVXLPlatformFileStream {
public:
    UnreadableSettingsStream(const CVXLString& folder, bool openFails, const char* fileName)
        : CVXLPlatformFileStream(folder, PlatformNameRule::InFolder)
        , openFails_(openFails)
        , fileName_(fileName)
    {
    }
    void open(const char* name, std::uint32_t mode, CVXLCallback* sink) override
    {
        // Recomputed on every open: only a read-mode open of the named file makes this stream
        // fail; other files open and read as usual.
        settingsRead_ = mode == kStreamRead && std::string(name) == fileName_;
        if (settingsRead_ && openFails_)
            return vxlReport(sink, kPlatformOpenFailed);
        CVXLPlatformFileStream::open(name, mode, sink);
    }
    void read(CVXLDataSink* sink, std::uint32_t size) override
    {
        if (settingsRead_)
            return sink->complete(kPlatformReadFailed);
        CVXLPlatformFileStream::read(sink, size);
    }

private:
    bool openFails_;
    std::string fileName_;
    bool settingsRead_ = false;
};

class UnreadableSettingsFileStore : public CVXLPlatformFileStore {
public:
    UnreadableSettingsFileStore(bool openFails, const char* fileName)
        : openFails_(openFails)
        , fileName_(fileName)
    {
    }
    CVXLPlatformFileStream* openStream() override
    {
        // Each stream gets the store's folder and the same failure mode and file name.
        return new UnreadableSettingsStream(folder(), openFails_, fileName_);
    }

private:
    bool openFails_;
    // Kept as a pointer and passed on to each stream; the constants used here, the settings and
    // run-marker file names, serve as its targets.
    const char* fileName_;
};

class UnreadableSettingsFactory : public CVXLPlatformFactory {
public:
    // Fails the settings file by default; the marker case passes the run-marker name instead.
    explicit UnreadableSettingsFactory(bool openFails, const char* fileName = CVXLPersStore::kFileName)
        : openFails_(openFails)
        , fileName_(fileName)
    {
    }
    CVXLPlatformFileStore* createFileStore() override
    {
        return new UnreadableSettingsFileStore(openFails_, fileName_);
    }
    void destroyFileStore(CVXLPlatformFileStore* store) override { delete store; }
    // The factory hands out its own driven clock and destroys nothing for it, since the clock is a
    // member of the factory.
    CVXLPlatformClock* createClock() override { return &clock; }
    void destroyClock(CVXLPlatformClock*) override { }

    EngineDriver::DrivenClock clock;

private:
    bool openFails_;
    const char* fileName_;
};

// Only a file that is not there reads as absent: one that is there but cannot
// be read must not be replaced by a store that starts empty.
TEST(VXLClientDamagedSettings, AFileThatCannotBeReadIsNeverReplaced)
{
    struct Case {
        const char* what;
        bool openFails;
    } cases[] = {
        {"the open is refused", true},
        {"the read fails", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDeviceRoot root;
        const std::string good = goodImage();
        ASSERT_TRUE(root.writeFile(storePath("_vxl.reg"), good));
        UnreadableSettingsFactory factory(c.openFails);
        // Created straight from the factory, with no EngineDriver, so the host's ticks are written
        // out by hand below.
        std::unique_ptr<CVXLClient> client(CVXLClient::create(&factory));
        ASSERT_TRUE(client);
        client->init();
        // Ticked as the host thread does, taking the screen requests.
        auto run = [&client] {
            // A thousand ticks, popping each screen request so none stays pending.
            for (int i = 0; i < 1000; ++i) {
                client->tick();
                if (client->hasUIRequest())
                    client->popUIRequest();
            }
        };
        run();
        ASSERT_TRUE(client->membersStarted());
        client->settings().setPersistentString(kPersAccountMgmt, "1");
        run();
        // After the change and more ticks the file still holds the intact image: an unreadable
        // file reads as unread, not absent, and saves are held.
        EXPECT_EQ(root.readFile(storePath("_vxl.reg")), good);
        CVXLLog::flush();
        const std::string log = root.readFile("log/engine.log");
        EXPECT_NE(log.find("settings: _vxl.reg not read"), std::string::npos) << log;
        EXPECT_NE(log.find("saves held"), std::string::npos) << log;
    }
}

// A run marker that is there but cannot be read still says that the last run
// ended without a clean shut-down.
TEST(VXLClientStartUp, AMarkerThatCannotBeReadCountsAnUncleanRun)
{
    for (const bool openFails : {true, false}) {
        SCOPED_TRACE(openFails ? "the open is refused" : "the read fails");
        TempDeviceRoot root;
        // The marker says 3; read normally it would count 3 and become 4.
        ASSERT_TRUE(root.writeFile(storePath("_vxl.run"), "\x03"));
        UnreadableSettingsFactory factory(openFails, CVXLClient::kRunMarkerFileName);
        std::unique_ptr<CVXLClient> client(CVXLClient::create(&factory));
        ASSERT_TRUE(client);
        client->init();
        for (int i = 0; i < 1000 && !client->membersStarted(); ++i) {
            client->tick();
            if (client->hasUIRequest())
                client->popUIRequest();
        }
        ASSERT_TRUE(client->membersStarted());
        // Unreadable, it counts 1 and is rewritten as 2, as an empty marker does in the run-marker
        // cases.
        EXPECT_EQ(setting(*client, kPersShutdownFailCount), "1");
        EXPECT_EQ(root.readFile(storePath("_vxl.run")), "\x02");
    }
}

} // namespace
