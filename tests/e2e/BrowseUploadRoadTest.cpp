#include "engine/access/BackgroundUploadManager.h"
#include "engine/access/MediaSelection.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/media/VXLAlbum.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/screens/elements/VXLMenuItemElement.h"
#include "engine/screens/jobs/VXLAlbumPickJob36.h"
#include "engine/screens/jobs/VXLAlbumSummaryJob.h"
#include "engine/screens/jobs/VXLMediaBrowseJob38.h"
#include "engine/screens/jobs/VXLPreselectedAlbumJob.h"
#include "engine/screens/jobs/VXLUploadScenarioJob.h"
#include "engine/screens/layouts/VXLLayoutInformation.h"
#include "tests/e2e/DemoRoad.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/RoadEngine.h"
#include "tests/support/ScreenText.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kPicture = "My Documents/My Pictures/sunset.png";
constexpr const char* kQueued = "My Documents/My Pictures/forest.png";
// The engine's name of it: its phone path.
constexpr const char* kQueuedItem = "\\My Documents\\My Pictures\\forest.png";
constexpr std::int32_t kActivityReviewMedia = 75;
constexpr std::int32_t kActivityMyAlbums = 74;

// The settings file as tests/peers/vxl_reg_reader.py reads it.
std::string settings(const DemoRoad& road)
{
    return road.peerScript(
        "vxl_reg_reader.py '" + road.root().hostPath("Application Data/Tessel/_vxl.reg") + "'");
}

// tessel started, then Post to Service: the picker titled for it offers
// My Pictures; the chosen picture starts the upload flow, whose destination
// menu has only "Add Cool Site"; a destination ticked there comes back
// listed, and choosing it opens its composer holding the picture with no
// key pressed (the spinner over the menu ends by itself); Send: "Your media
// will be sent.". The service server gets the picture once (media-xfer, the
// file's sha256) and then the posting.
void postToCoolSite(DemoRoad& road)
{
    road.start();
    ASSERT_TRUE(road.step({"== Start ==", "Post to Service"}));
    road.keys("Down Enter");
    ASSERT_TRUE(
        road.step({"== Select Image to Post ==", "My Pictures\\forest.png", "My Pictures\\sunset.png"}));
    road.keys("Down Down");
    ASSERT_TRUE(road.step({"> * My Pictures\\sunset.png"}));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"> * Add Cool Site", "Upload Destination"}));

    road.keys("Enter");
    ASSERT_TRUE(road.step({"[ ] Send to contacts", "[ ] Gallery", "softkeys: [Continue]"}));
    road.keys("Down Enter");
    ASSERT_TRUE(road.step({"> * [x] Gallery"}));
    road.keys("F1");
    ASSERT_TRUE(road.step({"> * Gallery\n    Add Cool Site", "Upload Destination"}));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"Gallery\n    Media", "sunset.png", "Caption"}));

    road.keys("Down Down");
    ASSERT_TRUE(road.step({"Caption\n", "softkeys: [Send]"}));
    road.keys("F1");
    ASSERT_TRUE(road.step({"Your media will be", "sent."}));
    // The picture, then the posting that names it.
    ASSERT_TRUE(
        road.until([&] { return !DemoRoad::linesWith(road.serviceLog(), {" request=mm-msg-xfer "}).empty(); },
            "the posting at the service server"));
    const std::vector<std::string> upload = DemoRoad::linesWith(road.serviceLog(), {" request=media-xfer "});
    ASSERT_EQ(upload.size(), 1u) << road.report();
    EXPECT_NE(upload[0].find(" sha256=" + testSha256OfFile(road.root().hostPath(kPicture)) + " "),
        std::string::npos)
        << upload[0];
}

// The road of a picture posted to the service through a cool site (above).
// The service server gets the picture and the posting through squid under
// the NAI. After Ctrl-C a start on the same root keeps the cool site and
// sends nothing again.
TEST(BrowseUploadRoad, APictureChosenForTheServiceReachesItThroughACoolSite)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.ready()) << road.error();
    ASSERT_NO_FATAL_FAILURE(postToCoolSite(road));
    const std::vector<std::string> service = road.serviceLog();
    // squid writes a transaction's line when it has ended, which may be after the server logged it.
    EXPECT_TRUE(road.until([&] { return road.proxiedServicePosts().size() == service.size(); },
        "each request through squid under the NAI"));
    EXPECT_EQ(road.close(), "0\n");
    EXPECT_NE(settings(road).find("root.pers.cool_sites.ids.0=gallery\n"), std::string::npos)
        << settings(road);

    // What the road left: the cool site kept, nothing sent again.
    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    EXPECT_EQ(road.close(), "0\n");
    EXPECT_EQ(road.serviceLog(), service) << road.report();
    EXPECT_NE(settings(road).find("root.pers.cool_sites.ids.0=gallery\n"), std::string::npos)
        << settings(road);
}

// One item of an online album as the server holds it.
struct ServedItem {
    std::string album;
    std::string id;
    std::string title;
    std::string sha256;
};

// The demo albums' items as the service server starts with them
// (vrax_server.py --demo-albums), in order.
std::vector<ServedItem> servedItems(const DemoRoad& road)
{
    std::vector<ServedItem> items;
    for (const std::string& line : testLines(road.peerScript("vrax_server.py --demo-albums"))) {
        const std::size_t id = line.find(' ');
        const std::size_t title = line.find(' ', id + 1);
        const std::size_t sha = line.rfind(' ');
        if (id == std::string::npos || title == std::string::npos || sha <= title)
            continue;
        items.push_back({line.substr(0, id), line.substr(id + 1, title - id - 1),
            line.substr(title + 1, sha - title - 1), line.substr(sha + 1)});
    }
    return items;
}

// "state.uq" as tests/peers/upload_queue_file.py lists it.
std::vector<std::string> uploadQueue(const DemoRoad& road)
{
    return testLines(road.peerScript("upload_queue_file.py --dump '"
        + road.root().hostPath(
            std::string("Application Data/Tessel/") + CBackgroundUploadManager::kQueueFileName)
        + "'"));
}

// The entry of a menu list with that text focused; false when none has it.
bool focusEntry(CVXLLayoutMenuList& menu, const std::string& text)
{
    for (std::uint32_t i = 0; i < menu.getItemCount(); ++i) {
        auto* entry = dynamic_cast<CVXLMenuItemElement*>(menu.itemAt(i));
        if (entry && entry->text().c_str() == text) {
            menu.setCurrentElement(entry);
            return true;
        }
    }
    return false;
}

// The first album of a list layout that `wanted` holds for, focused (null
// when none is).
CVXLAlbum* focusAlbum(CVXLLayoutList& layout, const std::function<bool(CVXLAlbum&)>& wanted)
{
    CVXLListModel& list = layout.list();
    for (std::int32_t i = list.first(); i < list.first() + list.length(); ++i) {
        CVXLElement* element = list.itemAt(i);
        CVXLAlbum* album = element ? element->asType0() : nullptr;
        if (album && wanted(*album)) {
            layout.setCurrentElement(element);
            return album;
        }
    }
    return nullptr;
}

// The picture of the shipped demo posted through a cool site on tessel
// (the road above); after tessel has ended the engine, on the same root
// with its own job pool and program, uploads a second picture in the
// background: Review/Send Media (activity 75) shows the phone album (job
// 13), Upload on the picture and "Upload" in the destination launcher (job
// 46) queue it; "state.uq" holds its record while the album is shown
// (tests/peers/upload_queue_file.py) and nothing once the server has it.
// My Albums (activity 74) then lists the online albums (job 45, then job
// 36: the server's two) and opens "Uploads" in the online browser (job 38),
// whose window ends on the album's last row: the server's twenty pictures
// and, after them, the two uploads. Previous and Next page and a
// page past the end move the window; each item shown has the id and title
// the server gives it and its bytes fetched from the server have the sha256
// the server holds (the uploads': their files'). A start of tessel after
// that sends nothing again.
TEST(BrowseUploadRoad, UploadedPicturesArePagedInTheirOnlineAlbum)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.ready()) << road.error();
    ASSERT_NO_FATAL_FAILURE(postToCoolSite(road));
    EXPECT_EQ(road.close(), "0\n");

    auto running = std::make_unique<RoadEngine>(road.root());
    RoadEngine& engine = *running;
    // A step past its bound shows the engine's screen, then the road's.
    auto seen = [&] { return engine.topText() + "\n" + road.report(); };
    ASSERT_TRUE(engine.start()) << road.report();

    // The background upload of the second picture.
    auto* phone = engine.startActivity<CVXLAlbumSummaryJob>(
        kActivityReviewMedia, [](CVXLAlbumSummaryJob& job) { return job.isBrowsing(); });
    ASSERT_NE(phone, nullptr) << seen();
    CVXLMediaItem* queued = nullptr;
    for (std::uint32_t i = 0; i < phone->total() && !queued; ++i) {
        CVXLElement* element = phone->layout().elementAt(static_cast<std::int32_t>(i));
        CVXLMediaItem* item = element ? element->asMediaItem() : nullptr;
        if (item && std::string(item->name().c_str()) == kQueuedItem) {
            phone->layout().setCurrentElement(element);
            queued = item;
        }
    }
    ASSERT_NE(queued, nullptr) << seen();
    // Its record in "state.uq": at the start, the picture's packed location,
    // its name (its phone path) and no album (My Uploads).
    const std::string record
        = "0 " + std::to_string(CMediaSelection::packedLocationOf(*queued)) + " " + kQueuedItem + " ";
    auto* destination = engine.pressInto<CVXLUploadScenarioJob>("Upload", [](auto&) { return true; });
    ASSERT_NE(destination, nullptr) << seen();
    ASSERT_TRUE(focusEntry(destination->layout(), "Upload")) << seen();
    ASSERT_TRUE(engine.press("Select", [&] {
        auto* notice = dynamic_cast<CVXLLayoutInformation*>(engine.top());
        return notice && std::string(notice->message().c_str()) == "Your media is queued for uploading.";
    })) << seen();
    // Queued while the album is up: one record, for My Uploads.
    EXPECT_EQ(uploadQueue(road), std::vector<std::string> {record});
    ASSERT_TRUE(engine.press("Continue", [&] { return engine.top() == &phone->layout(); })) << seen();
    ASSERT_TRUE(engine.press("Back", [&] { return engine.currentJob() == nullptr; })) << seen();
    ASSERT_TRUE(engine.follow(
        [&] {
            return DemoRoad::linesWith(road.serviceLog(), {" request=media-xfer "}).size() == 2
                && !engine.client().getBackgroundUploadManager().hasPending();
        },
        RoadEngine::kStepMs))
        << seen();
    const std::vector<std::string> uploads = DemoRoad::linesWith(road.serviceLog(), {" request=media-xfer "});
    ASSERT_EQ(uploads.size(), 2u) << road.report();
    EXPECT_NE(uploads[1].find(" sha256=" + testSha256OfFile(road.root().hostPath(kQueued)) + " "),
        std::string::npos)
        << uploads[1];
    // Nothing left in the queue.
    EXPECT_EQ(uploadQueue(road), std::vector<std::string> {});

    // My Albums: the online albums are picked in the album chooser.
    auto* chooser = engine.startActivity<CVXLPreselectedAlbumJob>(
        kActivityMyAlbums, [](CVXLPreselectedAlbumJob& job) { return job.isListShown(); });
    ASSERT_NE(chooser, nullptr) << seen();
    ASSERT_NE(focusAlbum(chooser->layout(),
                  [](CVXLAlbum& album) {
                      return CVXLMediaBrowseJob::storageClassOf(album.location())
                          == CVXLMediaBrowseJob::kStorageOnline;
                  }),
        nullptr)
        << seen();
    auto* albums = engine.pressInto<CVXLAlbumPickJob36>(
        "Continue", [](CVXLAlbumPickJob36& job) { return job.isBrowsing(); });
    ASSERT_NE(albums, nullptr) << seen();
    // Each album listed as "id name pictures", as the server counts them.
    std::vector<std::string> listed;
    for (std::int32_t i = 0; i < albums->layout().list().length(); ++i) {
        CVXLElement* element = albums->layout().list().itemAt(albums->layout().list().first() + i);
        if (CVXLAlbum* album = element ? element->asType0() : nullptr)
            listed.push_back(std::string(album->identifier().c_str()) + " " + album->name().c_str() + " "
                + std::to_string(album->counter(1)));
    }
    EXPECT_EQ(listed, (std::vector<std::string> {"C1 Uploads 22", "C2 Holiday 3"}));
    ASSERT_NE(focusAlbum(albums->layout(),
                  [](CVXLAlbum& album) { return album.name().c_str() == std::string("Uploads"); }),
        nullptr)
        << seen();
    auto* browser = engine.pressInto<CVXLMediaBrowseJob38>(
        "Continue", [](CVXLMediaBrowseJob38& job) { return job.isBrowsing(); });
    ASSERT_NE(browser, nullptr) << seen();

    // The album as the server holds it: its own pictures, then the uploads.
    std::vector<ServedItem> served;
    for (const ServedItem& item : servedItems(road))
        if (item.album == "C1")
            served.push_back(item);
    // (The uploads carry no title: the server titles them by their ids.)
    served.push_back({"C1", "U77", "U77", testSha256OfFile(road.root().hostPath(kPicture))});
    served.push_back({"C1", "U78", "U78", testSha256OfFile(road.root().hostPath(kQueued))});
    ASSERT_EQ(served.size(), 22u);
    CVXLLayoutMediaBrowser& layout = browser->layout();
    EXPECT_EQ(browser->total(), served.size());
    const std::uint32_t w = layout.windowSize();
    ASSERT_GT(w, 0u);
    // The window's items as "id title sha256", the bytes fetched from the
    // server through each item's media reference.
    auto shown = [&] {
        std::vector<std::string> items;
        for (std::uint32_t i = layout.first();
             i < std::min<std::uint32_t>(browser->total(), layout.first() + w); ++i) {
            CVXLElement* element = layout.elementAt(static_cast<std::int32_t>(i));
            CVXLMediaItem* item = element ? element->asMediaItem() : nullptr;
            if (!item) {
                items.push_back("<no item " + std::to_string(i) + ">");
                continue;
            }
            const std::string hex = engine.mediumBytes(item->mediaRef());
            std::string bytes;
            for (std::size_t at = 0; at + 1 < hex.size() && hex[0] != '<'; at += 2)
                bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
            road.root().writeFile("peers/fetched.bin", bytes);
            items.push_back(std::string(item->id().c_str()) + " " + item->title().c_str() + " "
                + (hex[0] == '<' ? hex : testSha256OfFile(road.root().hostPath("peers/fetched.bin"))));
        }
        return items;
    };
    auto held = [&](std::uint32_t first) {
        std::vector<std::string> items;
        for (std::uint32_t i = first; i < std::min<std::uint32_t>(served.size(), first + w); ++i)
            items.push_back(served[i].id + " " + served[i].title + " " + served[i].sha256);
        return items;
    };
    // The window starts on the album's last row: the uploads are in it.
    EXPECT_EQ(layout.first(), 8u);
    EXPECT_EQ(shown(), held(8));

    struct Page {
        const char* what;
        std::int32_t first; // where the user moves the window's first item
        std::uint32_t lands; // where the window lands
    };
    const std::uint32_t lastItem = static_cast<std::uint32_t>(served.size()) - 1;
    const Page pages[] = {
        {"previous page", static_cast<std::int32_t>(layout.first()) - static_cast<std::int32_t>(w), 0},
        {"next page", static_cast<std::int32_t>(w), w},
        {"a page past the end", static_cast<std::int32_t>(2 * w), lastItem},
        {"previous page from the end", static_cast<std::int32_t>(lastItem - w), lastItem - w},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.what);
        layout.setFirst(static_cast<std::uint32_t>(std::max(0, page.first)));
        ASSERT_TRUE(engine.press("Update",
            [&] {
                return browser->isBrowsing() && !layout.isBusy() && layout.first() == page.lands
                    && layout.elementAt(static_cast<std::int32_t>(page.lands)) != nullptr;
            }))
            << "first " << layout.first() << "\n"
            << seen();
        EXPECT_EQ(shown(), held(page.lands));
    }
    // The album list, then each page the cache lacked, asked of the server
    // by its window once: the first window to the end, the rows before it.
    std::vector<std::string> windows;
    for (const std::string& line : DemoRoad::linesWith(road.serviceLog(), {" request=list-req "})) {
        const std::size_t at = line.find(" window=");
        windows.push_back(
            at == std::string::npos ? "-" : line.substr(at + 8, line.find(' ', at + 1) - at - 8));
    }
    EXPECT_EQ(windows, (std::vector<std::string> {"0,10", "8,14", "0,8"})) << road.report();
    ASSERT_TRUE(engine.press("Exit", [&] { return engine.currentJob() == nullptr; })) << seen();
    running.reset();

    // What the road left: tessel starts again on the root and sends nothing;
    // the queue stays empty.
    const std::vector<std::string> service = road.serviceLog();
    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    EXPECT_EQ(road.close(), "0\n");
    EXPECT_EQ(road.serviceLog(), service) << road.report();
    EXPECT_EQ(uploadQueue(road), std::vector<std::string> {});
    EXPECT_NE(settings(road).find("root.pers.bkg_upload_cursor=0\n"), std::string::npos) << settings(road);
}

} // namespace
