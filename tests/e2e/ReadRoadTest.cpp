#include "engine/core/settings/VXLPersKeys.h"
#include "engine/media/VXLMediaRef.h"
#include "engine/screens/jobs/VXLMessageListJob.h"
#include "engine/screens/jobs/VXLMessageViewJob.h"
#include "engine/screens/layouts/VXLLayoutMessageView.h"
#include "engine/screens/smil/VXLSlideMediaItem.h"
#include "engine/screens/smil/VXLSmilPresentation.h"
#include "tests/e2e/DemoRoad.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/RoadEngine.h"
#include "tests/support/ScreenText.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kSender = "+15550001111";

// Each medium of the slide as "region src", in the slide's order.
std::string slideRegions(const CVXLMessageViewJob& view, std::int32_t position)
{
    std::int32_t n = 0;
    for (const CVXLList::Node* node = view.presentation().slides().head(); node; node = node->next) {
        if (++n != position)
            continue;
        std::string out;
        const auto* slide = static_cast<const CVXLSmilNode*>(node->object);
        for (const CVXLList::Node* m = slide->media.head(); m; m = m->next) {
            const auto* media = static_cast<const CVXLSmilMedia*>(m->object);
            out += std::string(out.empty() ? "" : ", ") + media->region.c_str() + " " + media->src.c_str();
        }
        return out;
    }
    return "<no slide " + std::to_string(position) + ">";
}

// The layout's regions as "id top+height", in map order.
std::string layoutRegions(const CVXLMessageViewJob& view)
{
    std::string out;
    const CVXLStringMap& regions = view.presentation().regions();
    for (std::uint32_t i = 0; i < regions.count(); ++i) {
        const auto* region = static_cast<const CVXLSmilRegion*>(regions.valueAt(static_cast<int>(i)));
        out += std::string(out.empty() ? "" : ", ") + region->id.c_str() + " " + std::to_string(region->top)
            + "+" + std::to_string(region->height);
    }
    return out;
}

// tessel on the road's root is pushed the relay's notification of message
// `id`, fetches and stores it, answers the relay and is closed on its start
// screen.
void receiveByTessel(DemoRoad& road, const std::string& id)
{
    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    road.peerScript("mms_relay.py push " + std::to_string(road.pushPort()) + " " + id
        + " --location http://127.0.0.1:" + std::to_string(road.relayPort()) + "/retrieve/" + id);
    ASSERT_TRUE(road.until(
        [&] {
            return DemoRoad::linesWith(road.relayLog(), {"POST /mms type=83 tid=" + id + " "}).size() == 1u;
        },
        "the notify response"));
    ASSERT_TRUE(road.step({"== Start ==", "Compose"}));
    EXPECT_EQ(road.close(), "0\n");
}

// A message of three slides pushed to the running tessel at the location
// the demo prints is fetched and stored, and tessel answers what the
// arrival shows and stays on its start screen. After tessel has ended the
// engine, on the same root with its own job pool and program, opens the
// thread list (activity 88, job 30), the sender's thread (job 26) and views
// the message (job 35, the view of a thread's message): three slides, Next
// walks them and wraps to the first, and each slide shows its media in the
// regions the message gives, with the bytes the relay sent. A start of
// tessel after that fetches nothing and the store holds the one message.
TEST(ReadRoad, AReceivedMessageIsReadSlideBySlide)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road("three-slides", "M9");
    ASSERT_TRUE(road.ready()) << road.error();
    // The parts the relay serves, by Content-ID, as hex.
    const std::vector<std::pair<std::string, std::string>> parts = road.relayParts();
    const std::map<std::string, std::string> served(parts.begin(), parts.end());
    ASSERT_EQ(served.size(), 5u);

    ASSERT_NO_FATAL_FAILURE(receiveByTessel(road, "M9"));

    // The road's root, on which tessel ran: the engine opens its files.
    auto reading = std::make_unique<RoadEngine>(road.root());
    RoadEngine& engine = *reading;
    ASSERT_TRUE(engine.start());
    // The phone's configuration is current, so the view's registration
    // check asks nothing of the service server (registering is the first
    // start's road).
    engine.client().settings().setPersistentString(kPersVraxVerId, "1");
    CVXLMessageViewJob* view = engine.viewMessage(kSender);
    ASSERT_NE(view, nullptr) << engine.topText() << "\nthreads: " << engine.threadsListed() << "\n"
                             << road.report();
    // The one thread, the sender's: the thread list, the thread's messages,
    // the view of a thread's message.
    EXPECT_EQ(engine.threadsListed(), kSender);
    EXPECT_EQ(engine.jobsWalked(), "30 26 35");
    CVXLLayoutMessageView& layout = view->layout();
    EXPECT_EQ(layout.slideCount(), 3);
    EXPECT_EQ(layoutRegions(*view), "Image 0+60, Text 60+40");

    struct Slide {
        std::int32_t duration;
        const char* regions; // each medium's region and source
        std::vector<const char*> pictures; // the Content-IDs of its pictures
        const char* text; // the Content-ID of its text, "" for none
    };
    const Slide slides[] = {
        {3000, "Image cid:pic1@tessel, Text cid:text1@tessel", {"pic1@tessel"}, "text1@tessel"},
        {2000, "Image cid:pic2@tessel", {"pic2@tessel"}, ""},
        {1000, "Text cid:text2@tessel", {}, "text2@tessel"},
    };
    // Next walks the three and wraps to the first.
    for (std::int32_t step = 0; step < 4; ++step) {
        const std::int32_t position = step % 3 + 1;
        const Slide& slide = slides[position - 1];
        SCOPED_TRACE("slide " + std::to_string(position));
        if (step > 0) {
            ASSERT_TRUE(engine.press("Next Slide", [&] {
                return layout.position() == position && !layout.isBusy();
            })) << engine.topText();
        }
        EXPECT_EQ(layout.position(), position);
        EXPECT_EQ(layout.duration(), slide.duration);
        EXPECT_EQ(slideRegions(*view, position), slide.regions);
        ASSERT_EQ(layout.elementCount(), slide.pictures.size()) << engine.topText();
        for (std::uint32_t i = 0; i < layout.elementCount(); ++i)
            EXPECT_EQ(engine.mediumBytes(layout.elementAt(i)->medium()), served.at(slide.pictures[i]));
        const std::string text = *slide.text ? served.at(slide.text) : "";
        EXPECT_EQ(testHex(layout.slideText().c_str()), text);
    }
    ASSERT_TRUE(engine.press("Back", [&] { return dynamic_cast<CVXLMessageListJob*>(engine.currentJob()); }))
        << engine.topText();
    reading.reset();

    // What the road left: tessel starts again on the root and fetches
    // nothing; the store holds the one message.
    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    EXPECT_EQ(road.close(), "0\n");
    EXPECT_EQ(road.relayLog().size(), 3u) << road.report();
    const std::string stored = road.storeRead();
    EXPECT_TRUE(DemoRoad::holdsOneMessageInTheFirstBox(stored)) << stored;
}

// Phones write a slide of one picture as the picture alone in the SMIL
// body, with no par around it. Received by tessel and viewed by the engine
// as in the road above, it is one slide that shows that picture with the
// bytes the relay sent.
TEST(ReadRoad, APictureStandingInTheBodyIsASlideOfItsOwn)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road("body-picture", "M10");
    ASSERT_TRUE(road.ready()) << road.error();
    const std::vector<std::pair<std::string, std::string>> parts = road.relayParts();
    const std::map<std::string, std::string> served(parts.begin(), parts.end());
    ASSERT_EQ(served.count("pic1@tessel"), 1u);

    ASSERT_NO_FATAL_FAILURE(receiveByTessel(road, "M10"));

    RoadEngine engine(road.root());
    ASSERT_TRUE(engine.start());
    engine.client().settings().setPersistentString(kPersVraxVerId, "1");
    CVXLMessageViewJob* view = engine.viewMessage(kSender);
    ASSERT_NE(view, nullptr) << engine.topText() << "\n" << road.report();
    CVXLLayoutMessageView& layout = view->layout();
    EXPECT_EQ(layout.slideCount(), 1);
    EXPECT_EQ(layout.position(), 1);
    EXPECT_EQ(slideRegions(*view, 1), "Image cid:pic1@tessel");
    ASSERT_EQ(layout.elementCount(), 1u) << engine.topText();
    EXPECT_EQ(engine.mediumBytes(layout.elementAt(0)->medium()), served.at("pic1@tessel"));
    EXPECT_EQ(layout.slideText().length(), 0u);
}

} // namespace
