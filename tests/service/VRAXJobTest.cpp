/*
 * Tests the VRAX job end to end against a scripted local server that VraxJobRig runs. Each test
 * gives a comma-separated script of replies, one per request reaching the server, then posts a
 * request and checks the result code, the server's log lines, and what the job left in the rig's
 * environment and host files. rig.run returns a request's result, and rig.pump drives events until
 * a condition holds or its time runs out. The configuration tests check that the file is kept or
 * replaced whole and that the reload follows the write. Other tests bound peak memory, kill a real
 * process, use a refused port, and capture traffic through a proxy.
 */
#include "engine/media/VXLMediaItem.h"
#include "engine/service/VRAXContainerOperation.h"
#include "engine/service/VRAXMessageRecord.h"
#include "tests/service/VraxJobRig.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/RefusedPort.h"
#include "tests/support/SquidProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

// Registration replies carry this configuration part, and the file contents and the reloaded text
// are compared with it byte for byte.
constexpr const char* kConfigSent = "<?xml version=\"1.0\"?>\n<config><screen id=\"1\"/></config>\n";
// A previous file content that differs from kConfigSent, so a check can tell a kept file from a
// replaced one.
constexpr const char* kOldConfig = "<config>old</config>\n";

// Substring test on the server's log lines; an empty part always matches.
bool has(const std::string& line, const std::string& part)
{
    return line.find(part) != std::string::npos;
}

// The rig starts unregistered, so the list request first causes a registration exchange; the log
// shows the two exchanges with sequence numbers 1 and 2.
TEST(VRAXJob, TheFirstRequestRegistersThenRunsWithTheNextSequenceAndTheHeadersInOrder)
{
    VraxJobRig rig;
    ASSERT_TRUE(rig.serve("mgmt,albums-last"));
    EXPECT_EQ(kResultLastPage, rig.run(rig.albumList()));
    // Five items counted on the page from the albums-last reply.
    EXPECT_EQ(5, rig.page.received);
    // The registration stores the id from the reply and sets the completion flag to "1".
    EXPECT_EQ("D42", rig.environment.get(kPersVraxId));
    EXPECT_EQ("1", rig.environment.get(kPersVraxRegComplete));
    const auto lines = rig.log();
    ASSERT_EQ(2u, lines.size());
    EXPECT_TRUE(has(lines[0], "seq=1 ") && has(lines[0], "request=mgmt-req identity=validate")) << lines[0];
    EXPECT_TRUE(has(lines[1], "seq=2 ") && has(lines[1], "request=list-req identity=dest-deviceid"))
        << lines[1];
    // The header order is compared as one string, so any change in the order in which the job adds
    // headers fails this check.
    EXPECT_TRUE(
        has(lines[1], "headers=Content-Length,Content-Type,x-vxl-ver,User-Agent,Accept,Cache-Control,Host"))
        << lines[1];
    EXPECT_FALSE(has(lines[1], "bad")) << lines[1];
}

TEST(VRAXJob, EveryRequestKindIsSentWithItsElementAndReadWithItsReader)
{
    // One row per request kind: the event code, the reply script, the element that must appear in
    // the logged request, and the expected result.
    struct Case {
        std::int32_t code;
        const char* reply;
        const char* element;
        std::int32_t result;
    } cases[] = {
        {kEventVraxAlbumContents, "items", "request=list-req", kResultSucceeded},
        {kEventVraxAlbumContents, "items-empty", "request=list-req", kResultAlbumEmpty},
        {kEventVraxContainerOperation, "done", "request=delete-req", kResultSucceeded},
        {kEventVraxItemOperation, "done", "request=move-req", kResultSucceeded},
        {kEventVraxMessageXfer, "done", "request=mm-msg-xfer", kResultSucceeded},
        {kEventVraxQueuedMessage, "queued-uri", "request=mm-msg-xfer", kResultSucceeded},
        {kEventVraxQueuedMessage, "queued-uri-other", "request=mm-msg-xfer", kResultSucceeded},
        {kEventVraxMediaRecord, "upload-ack", "request=media-xfer", kResultSucceeded},
        {kEventVraxRegister, "mgmt", "request=mgmt-req identity=validate", kResultSucceeded},
    };
    // Each case gets a fresh, already registered rig, so the log holds just the one request of
    // that case.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + c.reply);
        VraxJobRig rig;
        rig.registered();
        ASSERT_TRUE(rig.serve(c.reply));
        CVRAXJobRequest request(c.code, 42);
        CVRAXContainerOperation operation;
        // Item operations are sent as moves and the others as album deletes, which matches the
        // move-req and delete-req elements in the table.
        operation.kind = c.code == kEventVraxItemOperation ? CVRAXContainerOperation::kMoveItems
                                                           : CVRAXContainerOperation::kDeleteAlbum;
        operation.containerId = "A7";
        operation.text = "B9";
        operation.itemUids.insertAt("U1", 0);
        // Every subject pointer is set in every case, so only the event code decides which one is
        // sent and read.
        CVRAXMessageRecord message;
        message.scenarioId = "S3";
        CVXLMediaItem item;
        item.setUid("U1");
        // Page window from 0 to 3 for the list kinds.
        rig.page.setWindow(0, 3);
        request.page = &rig.page;
        request.operation = &operation;
        request.message = &message;
        request.item = &item;
        EXPECT_EQ(c.result, rig.run(request));
        const auto lines = rig.log();
        ASSERT_EQ(1u, lines.size());
        EXPECT_TRUE(has(lines[0], c.element)) << lines[0];
        // The upload acknowledgement rewrites the item's uid from U1 to U77.
        if (c.code == kEventVraxMediaRecord) {
            EXPECT_STREQ("U77", item.uid().c_str());
        }
        // Only the "queued-uri" reply adds a URL to the environment, while "queued-uri-other" adds
        // none; both still succeed.
        if (c.code == kEventVraxQueuedMessage) {
            EXPECT_EQ(std::string(c.reply) == "queued-uri" ? 1u : 0u, rig.environment.urls.size());
        }
    }
}

TEST(VRAXJob, ARequestWithoutItsSubjectOrOfAKindServedElsewhereIsRefusedAtOnce)
{
    VraxJobRig rig;
    // A list request with no page attached fails without an exchange.
    CVRAXJobRequest bare(kEventVraxAlbumList, 42);
    EXPECT_EQ(kResultFailed, rig.run(bare));
    // The job refuses the fetch-media kind outright.
    CVRAXJobRequest fetch(kEventVraxFetchMedia, 43);
    EXPECT_EQ(kResultFailed, rig.run(fetch));
    // After both refusals the job is still in Idle.
    EXPECT_TRUE(rig.job.isIn(&CVRAXJob::Idle));
}

TEST(VRAXJob, RefusedRepliesEndTheRequestWithTheirCode)
{
    // Each script makes the server answer badly in one way, and the row gives the result code the
    // job must end with.
    struct Case {
        const char* script;
        std::int32_t result;
    } cases[] = {
        {"status302", kResultHttpStatus},
        {"no-dash-boundary", kResultVraxNoBoundary},
        {"bad-boundary", kResultVraxFraming},
        {"error-info273", kResultNetworkNotice},
        // The protocol has no document types; one with nested entities is
        // refused before they are read.
        {"doctype", kResultVraxFraming},
        {"offset-minus-one", kResultVraxFraming},
        {"count-max", kResultVraxFraming},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        VraxJobRig rig;
        rig.registered();
        ASSERT_TRUE(rig.serve(c.script));
        EXPECT_EQ(c.result, rig.run(rig.albumList()));
        // The result is also stored as the environment's error code.
        EXPECT_EQ(c.result, rig.environment.errorCode);
        // One log line: a refused reply is not retried.
        EXPECT_EQ(1u, rig.log().size());
        // The job is back in Idle: a second request is served.
        EXPECT_TRUE(rig.job.isIn(&CVRAXJob::Idle));
    }
}

// A well-formed reply of 100 MB whose document never ends within the bound:
// refused with the framing error once the bound is passed, the bytes let go,
// and the peak memory of the whole exchange a few MB above where it began.
TEST(VRAXJob, AReplyPastTheBoundIsRefusedWithoutHoldingIt)
{
    // The "huge" script sends 100 MB whose document never closes.
    VraxJobRig rig;
    rig.registered();
    ASSERT_TRUE(rig.serve("huge"));
    // The high-water mark is reset before the baseline is taken, so the peak measures only this
    // exchange.
    ASSERT_TRUE(testResetHighWater());
    const long idle = testResidentKilobytes();
    // 20000 ms is the time the run may take.
    EXPECT_EQ(kResultVraxFraming, rig.run(rig.albumList(), 20000));
    const long peak = testHighWaterKilobytes();
    // A rise of 6 * 1024 KB, that is 6 MB, is the most allowed.
    testExpectRiseBelow(idle, peak, 6 * 1024);
    EXPECT_TRUE(rig.job.isIn(&CVRAXJob::Idle));
    // Closed early, not read to the end: the server got to write a few MB
    // (the bound and the socket buffers) of the 100.
    ASSERT_TRUE(rig.pump([&] { return rig.log().size() == 2; })) << "the server's end of the reply";
    const std::string end = rig.log()[1];
    long sent = -1;
    // The line reports the bytes written before the connection closed, e.g. "huge closed after
    // 4194304".
    ASSERT_EQ(std::sscanf(end.c_str(), "huge closed after %ld", &sent), 1) << end;
    // Under 16,000,000 bytes of the 100 MB shows that the job closed the connection instead of
    // draining it.
    EXPECT_LT(sent, 16 * 1000 * 1000) << end;
}

// Once the reply's last part is read nothing of it is used: 24 MB more
// before its closing line leave the outcome as it was, without being held.
// The clock is held, so that a loaded machine, on which the bytes take
// longer than the job's time-outs, changes no outcome; each case has a third
// of the test's time.
TEST(VRAXJob, BytesAfterTheLastPartAreNotHeld)
{
    // 90000 ms per case, as run() allows.
    constexpr int kCaseMs = 90000;
    struct Case {
        const char* script;
        bool registered;
        std::int32_t result;
    } cases[] = {
        // Read, then waiting for the exchange to end.
        {"albums-last-tail", true, kResultLastPage},
        // The configuration part written, then waiting to close the file.
        {"mgmt-config-tail,albums-last", false, kResultLastPage},
        // A password to ask for once the exchange has ended.
        {"error-info266-tail,mgmt,albums-last", true, kResultLastPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        VraxJobRig rig;
        // The clock is held for the whole case, so the job's time-outs do not fire while the extra
        // bytes arrive.
        rig.holdClock = true;
        // The second case starts unregistered, so its first reply is the registration carrying the
        // configuration part.
        if (c.registered)
            rig.registered();
        ASSERT_TRUE(rig.serve(c.script));
        // The memory is measured the same way as in the previous test, with the same 6 MB limit.
        ASSERT_TRUE(testResetHighWater());
        const long idle = testResidentKilobytes();
        EXPECT_EQ(c.result, rig.run(rig.albumList(), kCaseMs));
        const long peak = testHighWaterKilobytes();
        testExpectRiseBelow(idle, peak, 6 * 1024);
        EXPECT_TRUE(rig.job.isIn(&CVRAXJob::Idle));
    }
}

TEST(VRAXJob, ServerErrorsReachTheRequesterWithTheirCodeAndText)
{
    VraxJobRig rig;
    rig.registered();
    ASSERT_TRUE(rig.serve("error-info273"));
    EXPECT_EQ(kResultNetworkNotice, rig.run(rig.albumList()));
    // The server's error number and text are stored on the list request itself.
    EXPECT_EQ(273, rig.list.serverErrorCode);
    EXPECT_STREQ("Item refused", rig.list.serverErrorText.c_str());
}

TEST(VRAXJob, AnUnknownSubscriberIsAskedForThePasswordRegisteredAgainAndTheRequestRepeated)
{
    VraxJobRig rig;
    rig.registered();
    // Error 266 makes the job prompt for the password, register again, then repeat the list
    // request; this takes three log lines.
    ASSERT_TRUE(rig.serve("error-info266,mgmt,albums-last"));
    EXPECT_EQ(kResultLastPage, rig.run(rig.albumList()));
    // Exactly one password prompt is raised.
    EXPECT_EQ(std::vector<std::int32_t>({kEventVraxPasswordPrompt}), rig.prompts);
    // The password given to the prompt is stored and sent in the new registration.
    EXPECT_EQ("s3cret", rig.environment.get(kPersVraxPassword));
    const auto lines = rig.log();
    ASSERT_EQ(3u, lines.size());
    EXPECT_TRUE(has(lines[1], "request=mgmt-req identity=validate passwd=s3cret")) << lines[1];
    EXPECT_TRUE(has(lines[2], "request=list-req")) << lines[2];
}

TEST(VRAXJob, ARefusedPasswordPromptCancelsTheRequest)
{
    VraxJobRig rig;
    rig.registered();
    // The producer fails every prompt and finishes each event it is sent.
    rig.producer.handler = [](TraceJob& self, CVXLEvent* event) {
        if (VraxJobRig::isPrompt(event))
            event->setResult(kResultFailed);
        self.finishEvent(event);
    };
    ASSERT_TRUE(rig.serve("error-info266"));
    EXPECT_EQ(kResultCancelled, rig.run(rig.albumList()));
    // The refused prompt also clears the stored id.
    EXPECT_EQ("", rig.environment.get(kPersVraxId)) << "the server no longer knows the id";
}

TEST(VRAXJob, AListChoiceIsAnsweredThenTheRequestRunsAgainOrEnds)
{
    // repeat is passed to albumList, choice is what the rig answers to the prompt, and requests is
    // the number of log lines expected.
    struct Case {
        const char* script;
        std::uint8_t repeat;
        const char* choice;
        std::int32_t result;
        std::size_t requests;
    } cases[] = {
        {"alert,choice-ack,albums-last", 1, "a2", kResultLastPage, 3},
        {"alert,choice-ack", 0, "a2", kResultUploadNotRepeated, 2},
        {"alert", 1, "", kResultChoiceDeclined, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        VraxJobRig rig;
        rig.registered();
        rig.choice = c.choice;
        ASSERT_TRUE(rig.serve(c.script));
        EXPECT_EQ(c.result, rig.run(rig.albumList(c.repeat)));
        EXPECT_EQ(std::vector<std::int32_t>({kEventVraxChoicePrompt}), rig.prompts);
        const auto lines = rig.log();
        ASSERT_EQ(c.requests, lines.size());
        // Whenever the choice is sent, it is the second request.
        if (c.requests > 1) {
            EXPECT_TRUE(has(lines[1], "request=list-choice-resp")) << lines[1];
        }
    }
}

TEST(VRAXJob, ARegistrationWithAConfigurationPartReplacesTheFileAndReloadsIt)
{
    VraxJobRig rig;
    // The old file is written first, so the check below shows it was replaced.
    rig.writeHostFile(CVRAXJob::kConfigFileName, kOldConfig);
    ASSERT_TRUE(rig.serve("mgmt-config,albums-last"));
    EXPECT_EQ(kResultLastPage, rig.run(rig.albumList()));
    EXPECT_EQ(kConfigSent, rig.readHostFile(CVRAXJob::kConfigFileName));
    // The reload must see the whole new file, not a partial one.
    EXPECT_EQ(kConfigSent, rig.reloadedConfig) << "the reload comes after the file is whole";
    // The progress total holds the size of the configuration part in bytes.
    EXPECT_EQ(
        std::to_string(std::string(kConfigSent).size()), rig.environment.get(kPersDestlistProgressTotal));
}

// A configuration part of no bytes is no configuration: the file in use is
// kept, not replaced by an empty one, and nothing is reloaded.
TEST(VRAXJob, AnEmptyConfigurationPartKeepsTheOldFile)
{
    VraxJobRig rig;
    rig.writeHostFile(CVRAXJob::kConfigFileName, kOldConfig);
    ASSERT_TRUE(rig.serve("mgmt-config-empty"));
    // A registration on its own, with no list request after it.
    EXPECT_EQ(kResultSucceeded, rig.run(rig.registration));
    EXPECT_EQ("D42", rig.environment.get(kPersVraxId));
    EXPECT_EQ(kOldConfig, rig.readHostFile(CVRAXJob::kConfigFileName));
    // "<not reloaded>" is the rig's value when no reload was sent.
    EXPECT_EQ("<not reloaded>", rig.reloadedConfig);
    EXPECT_TRUE(rig.job.isIn(&CVRAXJob::Idle));
}

TEST(VRAXJob, ARegistrationCutInsideTheConfigurationPartKeepsTheOldFile)
{
    VraxJobRig rig;
    rig.writeHostFile(CVRAXJob::kConfigFileName, kOldConfig);
    // The first reply is cut inside the configuration part; the second is whole and serves the
    // later registration.
    ASSERT_TRUE(rig.serve("mgmt-config-cutlast,mgmt-config"));
    const std::int32_t result = rig.run(rig.registration);
    EXPECT_EQ(kResultVraxReplyCut, result);
    // A pump that never finishes early gives 300 ms to any file work still pending before the file
    // is checked.
    rig.pump([] { return false; }, 300);
    EXPECT_EQ(kOldConfig, rig.readHostFile(CVRAXJob::kConfigFileName));
    EXPECT_EQ("<not reloaded>", rig.reloadedConfig);
    // The file writer given up on is ready for the next registration.
    EXPECT_EQ(kResultSucceeded, rig.run(rig.registration));
    EXPECT_EQ(kConfigSent, rig.readHostFile(CVRAXJob::kConfigFileName));
}

TEST(VRAXJob, AStopInsideTheConfigurationPartKeepsTheOldFile)
{
    VraxJobRig rig;
    rig.writeHostFile(CVRAXJob::kConfigFileName, kOldConfig);
    // The reply stalls inside its last configuration part.
    ASSERT_TRUE(rig.serve("mgmt-config-stalllast"));
    rig.requester.post(&rig.job, &rig.registration);
    // Wait until the progress counter shows bytes written, so the stop lands in the middle of the
    // file write.
    ASSERT_TRUE(rig.pump([&] {
        return rig.environment.get(kPersDestlistProgressCurrent) != ""
            && rig.environment.get(kPersDestlistProgressCurrent) != "0";
    }));
    rig.job.stop();
    // The cancelled answer must come within 4000 ms.
    ASSERT_TRUE(rig.pump([&] { return !rig.requester.results.empty(); }, 4000));
    EXPECT_EQ(kResultCancelled, rig.requester.results.back());
    // As above, extra time lets any late write happen before the file is read.
    rig.pump([] { return false; }, 300);
    EXPECT_EQ(kOldConfig, rig.readHostFile(CVRAXJob::kConfigFileName));
    EXPECT_EQ("<not reloaded>", rig.reloadedConfig);
}

// The Scenario Manager holds the reload while the request is stopped or
// cancelled: the request is answered once the reload is back, so a later
// registration never sends the reload again while it is out.
TEST(VRAXJob, AStopOrCancelWhileTheConfigurationReloadsWaitsForTheReload)
{
    // The same checks run once with a stop and once with a cancel.
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stop" : "cancel");
        VraxJobRig rig;
        std::vector<CVXLEvent*> held;
        // The scenario handler keeps each reload event without finishing it, which holds the
        // reload out.
        rig.scenario.handler = [&](TraceJob&, CVXLEvent* event) { held.push_back(event); };
        ASSERT_TRUE(rig.serve("mgmt-config"));
        rig.requester.post(&rig.job, &rig.registration);
        // Wait until the reload has been sent.
        ASSERT_TRUE(rig.pump([&] { return held.size() == 1; }));
        if (stop)
            rig.job.stop();
        else
            EXPECT_GT(rig.requester.cancelEventsWith(&rig.job), 0);
        rig.pump([] { return false; }, 300);
        // Id 41 is the registration's request; it must get no answer while the reload is held.
        EXPECT_TRUE(rig.requester.resultsOf(41).empty()) << "answered while the reload is out";
        // Finishing the held reload lets the cancelled registration be answered.
        rig.scenario.finishEvent(held[0]);
        ASSERT_TRUE(rig.pump([&] { return !rig.requester.resultsOf(41).empty(); }, 4000));
        EXPECT_EQ(kResultCancelled, rig.environment.errorCode);
        // Exactly one answer, the cancelled result.
        EXPECT_EQ(std::vector<std::int32_t> {kResultCancelled}, rig.requester.resultsOf(41));
    }
}

// A real process dies at a random moment while it registers again and again,
// each reply's configuration part arriving seven bytes per write: the wait
// is real time, as the point is a kill in the middle of the file work.
TEST(VRAXJob, AKilledEngineLeavesTheOldConfigurationFileOrTheNewOneWhole)
{
    // A fixed seed of 11 makes the kill delays repeat from run to run.
    std::mt19937 random(11);
    int replaced = 0;
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        VraxJobRig rig;
        rig.writeHostFile(CVRAXJob::kConfigFileName, kOldConfig);
        // One reply plus 20 more, so the process can register 21 times.
        std::string script = "mgmt-config-split";
        for (int i = 0; i < 20; ++i)
            script += ",mgmt-config-split";
        ASSERT_TRUE(rig.serve(script));
        const std::string output = rig.root.hostPath("vraxcrash.out");
        // vraxcrash runs as its own process against the rig's server and writes its output to the
        // given file.
        const pid_t pid
            = testSpawn({TESSEL_BINARY_DIR "/bin/vraxcrash", rig.environment.items[kCfgServerUri]}, output);
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Wait up to 10 s for the process's first output before timing the kill.
        while (std::ifstream(output).peek() == EOF && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Random delay of 5 to 154 ms (5 + 0..149).
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + static_cast<int>(random() % 150)));
        // On a busy machine every kill may come before the first new file:
        // the last round then waits for one, and kills during the next.
        const auto written = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Only in the last round, and only if no round has seen a new file yet, wait up to 30 s
        // for one before the kill.
        while (round == kRounds - 1 && replaced == 0
            && rig.readHostFile(CVRAXJob::kConfigFileName) != kConfigSent
            && std::chrono::steady_clock::now() < written)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Whenever the kill lands, the file must be either the old content or the new one, never
        // partial.
        const std::string file = rig.readHostFile(CVRAXJob::kConfigFileName);
        EXPECT_TRUE(file == kOldConfig || file == kConfigSent) << "round " << round << ": " << file;
        // Counts the rounds that ended with the new file.
        replaced += file == kConfigSent;
    }
    EXPECT_GT(replaced, 0) << "no round got as far as a new file";
}

TEST(VRAXJob, ARegistrationWithoutAnIdEndsWithNoResultInsteadOfRegisteringAgain)
{
    VraxJobRig rig;
    // Three replies without an id are available, but only one request goes out.
    ASSERT_TRUE(rig.serve("mgmt-no-id,mgmt-no-id,mgmt-no-id"));
    // 5000 ms for the run.
    EXPECT_EQ(kResultVraxNoResult, rig.run(rig.albumList(), 5000));
    EXPECT_EQ(1u, rig.log().size());
}

TEST(VRAXJob, AStopDuringTheExchangeAnswersTheRequestOnceTheHttpJobLetsGo)
{
    VraxJobRig rig;
    rig.registered();
    // The list reply stalls after the request reaches the server.
    ASSERT_TRUE(rig.serve("albums-last-stall"));
    rig.requester.post(&rig.job, &rig.albumList());
    // Wait until the request is logged, so the stop lands during the exchange.
    ASSERT_TRUE(rig.pump([&] { return rig.log().size() == 1; }));
    rig.job.stop();
    // The cancelled answer comes within 4000 ms, ahead of the end of the server's stall.
    ASSERT_TRUE(rig.pump([&] { return !rig.requester.results.empty(); }, 4000))
        << "answered before the server's stall ends";
    EXPECT_EQ(kResultCancelled, rig.requester.results.back());
    // After answering, the job also stops being active.
    ASSERT_TRUE(rig.pump([&] { return !rig.job.isActive(); }, 4000));
}

TEST(VRAXJob, ACancelledRequestFreesTheJobOnceTheHttpJobLetsGo)
{
    VraxJobRig rig;
    rig.registered();
    ASSERT_TRUE(rig.serve("albums-last-stall"));
    rig.requester.post(&rig.job, &rig.albumList());
    ASSERT_TRUE(rig.pump([&] { return rig.log().size() == 1; }));
    // Cancelling instead of stopping: at least one event is cancelled.
    EXPECT_GT(rig.requester.cancelEventsWith(&rig.job), 0);
    // Both the VRAX job and its HTTP job must return to Idle.
    ASSERT_TRUE(rig.pump(
        [&] { return rig.job.isIn(&CVRAXJob::Idle) && rig.job.httpJob().isIn(&CHTTPv2Job::Idle); }, 4000))
        << "free before the server's stall ends";
    EXPECT_EQ(kResultCancelled, rig.environment.errorCode);
    // A cancel frees the job but leaves it active, unlike a stop.
    EXPECT_TRUE(rig.job.isActive());
}

// A requester that dies with its request, as a job that goes away without
// cancelling does.
struct VraxRequesterWithRequest : TraceJob {
    // The requester owns its page and request, so destroying it destroys the request too.
    VraxRequesterWithRequest()
        : TraceJob("gone")
    {
        page.setWindow(0, 5);
        list.page = &page;
    }
    CVRAXPageRequest page;
    // Request id 40 for an album list over a page window of 0 to 5.
    CVRAXJobRequest list {kEventVraxAlbumList, 40};
};

TEST(VRAXJob, ARequestThatDiesWithItsRequesterIsDroppedAndTheNextOneServedAfterIt)
{
    VraxJobRig rig;
    rig.registered();
    // The first reply stalls for the request that is dropped; the second serves the next request.
    ASSERT_TRUE(rig.serve("albums-last-stall,albums-last"));
    auto gone = std::make_unique<VraxRequesterWithRequest>();
    // The requester is attached and the driver runs until idle before it posts.
    rig.driver.attach(gone.get());
    rig.driver.runUntilIdle();
    gone->post(&rig.job, &gone->list);
    ASSERT_TRUE(rig.pump([&] { return rig.log().size() == 1; }));
    // The request must be in progress when its owner is destroyed.
    ASSERT_TRUE(rig.job.isInProgress(&gone->list));
    gone.reset();
    // Queued while the dead request's exchange winds down, then served.
    EXPECT_EQ(kResultLastPage, rig.run(rig.albumList()));
    // Two log lines: the dropped request and the one served after it.
    EXPECT_EQ(2u, rig.log().size());
}

TEST(VRAXJob, AServerThatCannotBeReachedPassesTheConnectionFailureOn)
{
    VraxJobRig rig;
    rig.registered();
    RefusedPort refused;
    // A port of 0 means no refused port could be set up.
    ASSERT_NE(refused.port(), 0);
    // The server URI points at a loopback port that refuses connections.
    rig.environment.items[kCfgServerUri] = testLoopbackUrl(refused.port(), "/vrax");
    EXPECT_EQ(kResultConnectFailed, rig.run(rig.albumList()));
    EXPECT_EQ(kResultConnectFailed, rig.environment.errorCode);
    EXPECT_TRUE(rig.job.isIn(&CVRAXJob::Idle));
}

TEST(VRAXJob, AfterAnHourTheNextRequestRegistersAgain)
{
    VraxJobRig rig;
    // Five replies in order: register, list, list, register, list.
    ASSERT_TRUE(rig.serve("mgmt,albums-last,albums-last,mgmt,albums-last"));
    EXPECT_EQ(kResultLastPage, rig.run(rig.albumList()));
    // One second short of the registration lifetime, the second list request goes out without
    // registering.
    rig.driver.advance(CVRAXJob::kRegistrationLifetimeMs - 1000);
    rig.driver.runUntilIdle();
    EXPECT_EQ(kResultLastPage, rig.run(rig.albumList()));
    // The last second crosses the lifetime, and the completion flag falls back to "0".
    rig.driver.advance(1000);
    rig.driver.runUntilIdle();
    EXPECT_EQ("0", rig.environment.get(kPersVraxRegComplete));
    EXPECT_EQ(kResultLastPage, rig.run(rig.albumList()));
    const auto lines = rig.log();
    // The fourth log line is the new registration that comes before the third list request.
    ASSERT_EQ(5u, lines.size());
    EXPECT_TRUE(has(lines[2], "request=list-req")) << lines[2];
    EXPECT_TRUE(has(lines[3], "request=mgmt-req")) << lines[3];
}

// A loopback capture by dumpcap while the rig's exchanges run.
struct LoopbackCapture {
    // Starts dumpcap on the loopback interface with the given capture filter, writing the capture
    // to path and its output to path + ".out".
    explicit LoopbackCapture(const std::string& path, const std::string& filter)
        : pcap(path)
    {
        pid = testSpawn(
            {"/usr/bin/env", "dumpcap", "-q", "-i", "lo", "-f", filter, "-w", pcap}, pcap + ".out");
    }
    ~LoopbackCapture() { stop(); }
    // Waits up to 10 s for dumpcap to begin writing the capture file.
    bool started(VraxJobRig& rig)
    {
        // dumpcap writes the file's header once it captures.
        return pid > 0 && rig.pump([&] { return std::ifstream(pcap).peek() != EOF; }, 10000);
    }
    // Setting pid to -1 makes stop a no-op after its first call, including from the destructor.
    void stop()
    {
        if (pid > 0)
            testStopProcess(pid, 5000);
        pid = -1;
    }
    std::string pcap;
    pid_t pid = -1;
};

TEST(VRAXJob, ThroughTheProxyPostsGoOutAsAbsoluteUrisUnderTheNai)
{
    // Skipped where squid or tshark is not installed.
    TESSEL_REQUIRE_TOOL(testToolSquid());
    TESSEL_REQUIRE_TOOL(testToolTshark());
    SquidProxy squid;
    ASSERT_TRUE(squid.start()) << squid.error();
    VraxJobRig rig;
    ASSERT_TRUE(rig.serve("mgmt-config,albums-last"));
    // The proxy is set after serve, so every exchange goes through squid.
    rig.environment.items[kCfgProxyUri] = squid.proxyUri();
    const std::string proxyPort = std::to_string(squid.port());
    // Only traffic on the proxy's port is captured.
    LoopbackCapture capture(rig.root.hostPath("proxy.pcap"), "tcp port " + proxyPort);
    ASSERT_TRUE(capture.started(rig)) << "dumpcap did not start";
    EXPECT_EQ(kResultLastPage, rig.run(rig.albumList()));
    // A 500 ms pump lets the last packets reach the capture before it stops.
    rig.pump([] { return false; }, 500);
    capture.stop();
    // The bodies as tshark's multipart dissector reads them, one line per
    // message: the requests' documents, the registration reply with its
    // configuration part.
    const TestCommandResult shown = testRunCommand("tshark -r " + capture.pcap + " -d tcp.port==" + proxyPort
        + ",http -Y mime_multipart -T fields -e mime_multipart.header.content-type 2>/dev/null");
    EXPECT_EQ(0, shown.status);
    const auto bodies = testLines(shown.output);
    // Exactly one body carries an XML part: the registration reply with its configuration.
    EXPECT_EQ(1, std::count(bodies.begin(), bodies.end(), "application/X-VRAX,text/xml")) << shown.output;
    // At least three bodies carry only the VRAX part.
    EXPECT_GE(std::count(bodies.begin(), bodies.end(), "application/X-VRAX"), 3) << shown.output;
    EXPECT_EQ(kConfigSent, rig.readHostFile(CVRAXJob::kConfigFileName));
    // Squid's access log must show a POST naming the server's absolute URI.
    const auto posts = squid.accessLogLines(std::string("POST ") + rig.environment.items[kCfgServerUri], 1);
    const std::string access = squid.accessLog();
    EXPECT_FALSE(posts.empty()) << access;
    // The proxy user name must appear in the access log.
    EXPECT_NE(std::string::npos, access.find(SquidProxy::kUser)) << access;
}

} // namespace
