#include "engine/core/settings/VXLPersKeys.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/screens/elements/VXLContactListElement.h"
#include "engine/screens/jobs/VXLMessageListJob.h"
#include "engine/screens/jobs/VXLMessageViewJob.h"
#include "engine/screens/jobs/VXLUiJob.h"
#include "engine/screens/layouts/VXLLayoutContactChooser.h"
#include "engine/screens/layouts/VXLLayoutError.h"
#include "engine/screens/layouts/VXLLayoutInformation.h"
#include "engine/screens/layouts/VXLLayoutMessageList.h"
#include "tests/e2e/DemoRoad.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/RoadEngine.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kSendRoadSender = "+15550001111";
constexpr const char* kState = "Application Data/Tessel";
constexpr const char* kSunsetFile = "My Documents/My Pictures/sunset.png";
constexpr const char* kForestFile = "My Documents/My Pictures/forest.png";
// The colours tools/demo_root.py paints sunset.png and forest.png with.
constexpr const char* kSunset = "e67828";
constexpr const char* kForest = "28963c";

std::string queue(const DemoRoad& road)
{
    return road.peerScript("msgstore.py queue-read '" + road.root().hostPath(kState) + "'");
}

// Recent's values as tests/peers/registry_reader.py prints them.
std::string recent(const DemoRoad& road)
{
    return road.peerScript("registry_reader.py '" + road.root().hostPath("registry/HKEY_CURRENT_USER.reg")
        + "' 'Software\\Halvard\\Tessel\\Recent'");
}

// Compose: a recipient from the contacts through the chooser; the picture
// the media browser went on with taken out with the composer's Remove, and
// another from My Pictures put in with its Add (its thumbnail in the PNG
// snapshot, the removed one's gone); a subject typed, Send: "Your message
// is being sent.".
// The service server gets the picture (media-xfer, the file's sha256) and
// then the message (mm-msg-xfer naming the contact's number and the
// subject), both through squid under the NAI; the outbound queue empties
// and Recent holds the address. After Ctrl-C a start on the same root sends
// nothing again and keeps both.
TEST(SendRoad, APictureMessageToAContactReachesTheServiceThroughTheProxy)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.begin({"== Start ==", "Compose"}));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"Send To Contacts", "softkeys: [Contacts]"}));

    road.keys("F1");
    ASSERT_TRUE(road.step({"== Contacts ==", "> * Smith, Anna", "Jones, Bob"}));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"== Smith, Anna ==", "E-mail: anna@example.com", "Mobile: +1 (425) 555-0101"}));
    road.keys("Down");
    ASSERT_TRUE(road.step({"> * Mobile: +1 (425) 555-0101"}));
    road.keys("Enter");
    // The pick is stored at once; the engine's refresh lists it, selected.
    ASSERT_TRUE(road.step({"To:\n    * Smith, Anna"}));

    // The media browser has no window and goes on at once with its focused
    // item, the newest picture: the composer holds it from the start.
    road.keys("Down");
    ASSERT_TRUE(road.step({"Pictures\n", "sunset.png", "softkeys: [Menu]"}));
    EXPECT_TRUE(road.until([&] { return DemoRoad::snapshotPixels(road.newestSnapshot(), kSunset) > 40; },
        "the browser's picture in the newest PNG snapshot"));
    // The composer's Remove takes it out...
    road.keys("F1");
    ASSERT_TRUE(road.step({"menu:", "Add", "Remove"}));
    road.keys("Down");
    ASSERT_TRUE(road.step({"  > Remove"}));
    road.keys("Enter");
    EXPECT_TRUE(road.until([&] { return DemoRoad::snapshotPixels(road.newestSnapshot(), kSunset) == 0; },
        "the removed picture off the screen"));
    // With nothing to remove, Add is the field's one soft key.
    ASSERT_TRUE(road.step({"Pictures\n", "softkeys: [Add]"}));
    EXPECT_EQ(road.screen().find("sunset.png"), std::string::npos) << road.screen();
    // ... and its Add (Enter on the pictures) picks another one.
    road.keys("Enter");
    ASSERT_TRUE(road.step({"== Open ==", "forest.png", "sea.png", "sunset.png"}));
    ASSERT_TRUE(road.step({"> * forest.png"}));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"Pictures\n", "forest.png", "softkeys: [Menu]"}));
    // The thumbnail: the picture's colour in the screen's PNG.
    EXPECT_TRUE(road.until(
        [&] {
            const std::string png = road.newestSnapshot();
            return DemoRoad::snapshotPixels(png, kForest) > 40 && DemoRoad::snapshotPixels(png, kSunset) == 0;
        },
        "the added picture's thumbnail, and no other, in the newest PNG snapshot"));
    // The engine's items are named by their phone paths: the composer keeps
    // them instead of dropping them.
    EXPECT_EQ(road.root().readFile("log/ui.log").find("without a phone path"), std::string::npos)
        << road.root().readFile("log/ui.log");

    // Past the picture (the list's one row, then its end) to the subject.
    // The text is typed once the subject's edit has the focus mark: while
    // the mark still sits on the picture's button, the blank in the text
    // would press it and send the message.
    road.keys("Down Down");
    ASSERT_TRUE(road.step({"Subject\n    > [|]", "softkeys: [Send]"}));
    road.keys("-l 'Road trip'");
    ASSERT_TRUE(road.step({"Subject\n    ", "[Road trip|]"}));
    road.keys("F1");
    ASSERT_TRUE(road.step({"Your message is being", "sent."}));
    ASSERT_TRUE(
        road.until([&] { return !DemoRoad::linesWith(road.serviceLog(), {" request=mm-msg-xfer "}).empty(); },
            "the message sent"));
    const std::vector<std::string> service = road.serviceLog();
    const std::vector<std::string> upload = DemoRoad::linesWith(service, {" request=media-xfer "});
    ASSERT_EQ(upload.size(), 1u) << road.report();
    // The added picture, not the removed one.
    EXPECT_NE(upload[0].find(" sha256=" + testSha256OfFile(road.root().hostPath(kForestFile)) + " "),
        std::string::npos)
        << upload[0] << "\nsunset.png's: " << testSha256OfFile(road.root().hostPath(kSunsetFile));
    const std::vector<std::string> message = DemoRoad::linesWith(service, {" request=mm-msg-xfer "});
    ASSERT_EQ(message.size(), 1u) << road.report();
    EXPECT_LT(std::find(service.begin(), service.end(), upload[0]),
        std::find(service.begin(), service.end(), message[0]))
        << "the picture first";
    // The message's document, as the server kept it.
    const std::string document = road.serviceDocument(message[0]);
    EXPECT_NE(document.find("4255550101"), std::string::npos) << document;
    EXPECT_NE(document.find("Road trip"), std::string::npos) << document;
    // squid writes a transaction's line when it has ended, which may be after the server logged it.
    EXPECT_TRUE(road.until([&] { return road.proxiedServicePosts().size() == service.size(); },
        "each request through squid under the NAI"));

    EXPECT_TRUE(road.until(
        [&] { return queue(road).find("\"entries\": []") != std::string::npos; }, "an empty outbound queue"))
        << queue(road);
    // The composer's recipients go to Recent as its window ends.
    EXPECT_EQ(road.close(), "0\n");
    EXPECT_NE(recent(road).find("4255550101"), std::string::npos)
        << recent(road) << road.root().readFile("registry/HKEY_CURRENT_USER.reg");

    // What the road left: nothing sent again, nothing queued, Recent kept.
    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    EXPECT_EQ(road.close(), "0\n");
    EXPECT_EQ(road.serviceLog(), service) << road.report();
    EXPECT_NE(queue(road).find("\"entries\": []"), std::string::npos) << queue(road);
    EXPECT_NE(recent(road).find("4255550101"), std::string::npos) << recent(road);
}

// The text a field tshark does not decode carries: "header NAME: raw
// xx:xx:..." as bytes.
std::string rawBytes(const std::string& line)
{
    std::string bytes;
    const std::size_t raw = line.find(": raw ");
    if (raw == std::string::npos)
        return bytes;
    for (std::size_t at = raw + 6; at + 1 < line.size(); at += 3)
        bytes += static_cast<char>(std::stoi(line.substr(at, 2), nullptr, 16));
    return bytes;
}

// The value after `name` in the text up to its NUL, its %XX escapes undone.
std::string escapedValue(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find(name);
    if (at == std::string::npos)
        return "<no " + name + ">";
    std::string value;
    for (std::size_t i = at + name.size(); i < text.size() && text[i]; ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            value += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            value += text[i];
        }
    }
    return value;
}

// A message pushed to the running tessel is fetched and stored. After
// tessel has ended the engine on the same root, with its own job pool and
// program, walks to it (the thread list, the sender's thread, the view of a
// thread's message, job 35) and forwards it: the program's contact chooser
// (job 4) takes Anna's mobile number as its window hands it over, the view
// asks to confirm, then sends and says so. The relay gets one
// m-forward-req through squid under the NAI, which tshark reads as naming
// the recipient, the phone as sender, the message's location at the relay
// and the subject "Fw:" and the message's. A start of tessel after that
// sends nothing: the outbound queue is empty and the store holds the
// message once.
TEST(SendRoad, AReceivedMessageForwardedFromItsViewReachesTheRelayThroughTheProxy)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    TESSEL_REQUIRE_TOOL(testToolTshark());
    DemoRoad road("slides", "M5");
    ASSERT_TRUE(road.ready()) << road.error();
    const std::string location = "http://127.0.0.1:" + std::to_string(road.relayPort()) + "/retrieve/M5";
    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    road.peerScript("mms_relay.py push " + std::to_string(road.pushPort()) + " M5 --location " + location);
    ASSERT_TRUE(road.until(
        [&] { return DemoRoad::linesWith(road.relayLog(), {"POST /mms type=83 tid=M5 "}).size() == 1u; },
        "the notify response"));
    ASSERT_TRUE(road.step({"== Start ==", "Compose"}));
    EXPECT_EQ(road.close(), "0\n");
    const std::size_t received = road.relayLog().size();

    auto forwarding = std::make_unique<RoadEngine>(road.root());
    RoadEngine& engine = *forwarding;
    ASSERT_TRUE(engine.start()) << road.report();
    // The phone's configuration is current: the view's registration check
    // asks nothing of the service server.
    engine.client().settings().setPersistentString(kPersVraxVerId, "1");
    CVXLMessageViewJob* view = engine.viewMessage(kSendRoadSender);
    ASSERT_NE(view, nullptr) << engine.topText() << "\n" << road.report();
    EXPECT_EQ(engine.jobsWalked(), "30 26 35");
    const CVXLMessageSummary* record = engine.messageList()->layout().selectedRecord();
    ASSERT_NE(record, nullptr);
    const std::string subject = record->subject().c_str();

    // The notice over the view: its text ("" for none).
    auto notice = [&]() -> std::string {
        CVXLLayoutInformation* shown = engine.top() ? engine.top()->asInformation() : nullptr;
        return shown ? shown->message().c_str() : "";
    };
    // The top screen, its notice or error text, and the road's report.
    auto screen = [&] {
        CVXLLayoutError* error = engine.top() ? engine.top()->asError() : nullptr;
        const std::string text = error ? std::string(1, error->errorClass())
                + std::to_string(error->errorCode()) + " " + error->messageText().c_str()
                                       : notice();
        return engine.topText() + "\n" + text + "\n" + road.report();
    };
    ASSERT_TRUE(engine.press("Forward", [&] {
        return engine.currentJob() && engine.currentJob()->typeId() == 4
            && dynamic_cast<CVXLLayoutContactChooser*>(engine.top());
    })) << screen();
    // The chooser's window puts the chosen number in the global list, then
    // submits.
    CVXLAddressee* entry = engine.top()->globalContactContainer()->addNew();
    ASSERT_NE(entry, nullptr);
    entry->set(CVXLAddressee::kPhone, "14255550101", "Smith, Anna 14255550101");
    ASSERT_TRUE(engine.press("Continue", [&] {
        return engine.currentJob() == view
            && notice() == "Your message is ready to be forwarded to 14255550101.";
    })) << screen();
    ASSERT_TRUE(engine.press("Continue", [&] {
        return notice() == "Your message was successfully forwarded.";
    })) << screen();
    ASSERT_TRUE(engine.press("Continue", [&] { return engine.top() == &view->layout(); })) << screen();
    ASSERT_TRUE(engine.press("Back", [&] { return engine.currentJob() == engine.messageList(); }))
        << screen();
    forwarding.reset();

    const std::vector<std::string> relay = road.relayLog();
    ASSERT_EQ(relay.size(), received + 1) << road.report();
    ASSERT_EQ(DemoRoad::linesWith(relay, {" POST /mms type=89 "}), std::vector<std::string> {relay.back()})
        << road.report();
    const std::string decoded = road.peerScript(
        "mms_tshark.py '" + road.root().hostPath("peers/relay/" + relay.back().substr(0, 3)) + ".body'");
    const std::vector<std::string> facts = testLines(decoded);
    // Each once: the type, the message at the relay, the recipient as the
    // chooser gave it, the phone's number as sender.
    const std::vector<std::string> expected {"header X-Mms-Message-Type: 0x89",
        "header X-Mms-Content-Location: " + location, "header To: 14255550101", "header From: 4255550100",
        "malformed: no"};
    for (const std::string& fact : expected)
        EXPECT_EQ(std::count(facts.begin(), facts.end(), fact), 1) << fact << "\n" << decoded;
    std::string flags;
    for (const std::string& fact : DemoRoad::linesWith(facts, {"header X-Mms-MM-Flags: "}))
        flags += rawBytes(fact);
    EXPECT_EQ(escapedValue(flags, ".mmforward.subject="), "Fw:" + subject) << decoded;
    // The notify response (204) and the forward, both under the NAI.
    const std::vector<std::string> posts = road.proxyLines(
        "POST http://127.0.0.1:" + std::to_string(road.relayPort()) + "/mms " + DemoRoad::kNai + " ", 2);
    ASSERT_EQ(posts.size(), 2u) << road.report();
    EXPECT_EQ(DemoRoad::linesWith(posts, {"/200 "}), std::vector<std::string> {posts.back()})
        << road.report();

    // What the road left: tessel starts again and sends nothing; nothing
    // queued, the message stored once.
    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    EXPECT_EQ(road.close(), "0\n");
    EXPECT_EQ(road.relayLog(), relay) << road.report();
    // The forward did not go through the outbound queue: it has no file, or
    // one without entries.
    EXPECT_TRUE(road.root().readFile(std::string(kState) + "/state.oq").empty()
        || queue(road).find("\"entries\": []") != std::string::npos)
        << queue(road);
    const std::string stored = road.storeRead();
    EXPECT_TRUE(DemoRoad::holdsOneMessageInTheFirstBox(stored)) << stored;
}

} // namespace
