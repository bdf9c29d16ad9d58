#include "tests/e2e/DemoRoad.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kSendState = "Application Data/Tessel";

// The outbound queue as tests/peers/msgstore.py reads it.
std::string outboundQueue(const DemoRoad& road)
{
    return road.peerScript("msgstore.py queue-read '" + road.root().hostPath(kSendState) + "'");
}

// Compose, Anna's mobile from the contacts, the picture the composer holds
// from the start, the subject, Send: the notice that it is being sent.
bool composeAndSend(DemoRoad& road, const std::string& subject)
{
    if (!road.composeToAnna())
        return false;
    road.keys("Down");
    if (!road.step({"Pictures\n    > * sunset.png", "softkeys: [Menu]"}))
        return false;
    return road.sendWithSubject(subject);
}

// The road started with the carrier's proxy refusing every connection, and a
// message composed and sent there: the notice says it is being sent.
bool sendWhileTheProxyRefuses(DemoRoad& road)
{
    if (!road.ready()) {
        ADD_FAILURE() << road.error();
        return false;
    }
    road.stopProxy();
    road.start();
    return composeAndSend(road, "Held back");
}

// A message sent while the carrier's proxy refuses every connection stays
// in the outbound queue across the program's end; started again once the
// proxy is back, the program sends it once (the picture, then the message)
// and the queue empties.
TEST(SendRestartRoad, AMessageSentWhileTheProxyRefusesGoesOnceAfterARestart)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(sendWhileTheProxyRefuses(road));
    ASSERT_TRUE(road.until(
        [&] { return outboundQueue(road).find("\"entries\": [{") != std::string::npos; }, "a queued entry"))
        << outboundQueue(road);
    EXPECT_EQ(road.close(), "0\n");
    EXPECT_TRUE(road.serviceLog().empty()) << road.report();
    EXPECT_NE(outboundQueue(road).find("\"entries\": [{"), std::string::npos) << outboundQueue(road);

    ASSERT_TRUE(road.restartProxy());
    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    ASSERT_TRUE(
        road.until([&] { return !DemoRoad::linesWith(road.serviceLog(), {" request=mm-msg-xfer "}).empty(); },
            "the queued message sent"));
    EXPECT_TRUE(road.until(
        [&] { return outboundQueue(road).find("\"entries\": []") != std::string::npos; }, "an empty queue"))
        << outboundQueue(road);
    EXPECT_EQ(road.close(), "0\n");
    const std::vector<std::string> service = road.serviceLog();
    EXPECT_EQ(DemoRoad::linesWith(service, {" request=media-xfer "}).size(), 1u) << road.report();
    const std::vector<std::string> message = DemoRoad::linesWith(service, {" request=mm-msg-xfer "});
    ASSERT_EQ(message.size(), 1u) << road.report();
    EXPECT_NE(road.serviceDocument(message[0]).find("Held back"), std::string::npos);
}

// With the notice that a message is being sent on screen and the proxy
// refusing, `launcher Compose` stops that flow under its notice: the
// launch's composer takes its place, the end-call key leaves it for the
// start screen, and Compose there opens a fresh composer. The message stays
// queued across the program's end.
TEST(SendRestartRoad, ALaunchOverTheSendingNoticeLeavesAFreshComposerAndTheMessageQueued)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(sendWhileTheProxyRefuses(road));
    EXPECT_EQ(road.runLauncher("Compose"), 0) << road.root().readFile("launcher.out");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the launch's composer" : "Compose from the start screen");
        ASSERT_TRUE(road.step({"Send To Contacts", "To:\n    > [|]"}));
        EXPECT_EQ(road.screen().find("Your message"), std::string::npos) << road.screen();
        road.keys("F4");
        ASSERT_TRUE(road.step({"== Start ==", "* Compose"}));
        if (round == 0)
            road.keys("Enter");
    }
    EXPECT_EQ(road.close(), "0\n");
    EXPECT_NE(outboundQueue(road).find("\"entries\": [{"), std::string::npos) << outboundQueue(road);
    EXPECT_TRUE(road.serviceLog().empty()) << road.report();
}

} // namespace
