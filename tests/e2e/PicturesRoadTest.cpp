#include "tests/e2e/DemoRoad.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Named apart from the other roads' helpers, which share its unity build.
namespace {
namespace pictures_road {

using namespace std::chrono_literals;

constexpr const char* kShellHost = TESSEL_BINARY_DIR "/bin/tessel-shellhost";
constexpr const char* kState = "Application Data/Tessel";
constexpr const char* kPictures = "My Documents/My Pictures/";

std::string sha256Of(const DemoRoad& road, const std::string& picture)
{
    return testSha256OfFile(road.root().hostPath(kPictures + picture));
}

// The pictures the composer on the screen lists, in order, one blank
// between them: the rows between its "Pictures" and "Subject" lines.
std::string composerPictures(const std::string& screen)
{
    const std::size_t from = screen.find("    Pictures\n");
    const std::size_t to = screen.find("    Subject", from);
    if (from == std::string::npos || to == std::string::npos)
        return "<no composer>";
    std::string names;
    for (std::string row : testLines(screen.substr(from + 13, to - from - 13))) {
        const std::size_t name = row.find_first_not_of(" >*");
        if (name == std::string::npos)
            continue;
        names += (names.empty() ? "" : " ") + row.substr(name);
    }
    return names;
}

// "Send Tessel" on a picture of My Pictures, as the phone's file manager
// offers it (tessel-shellhost menu); the composer then lists `shown`.
bool share(DemoRoad& road, const std::string& picture, const std::string& shown)
{
    const TestCommandResult menu
        = testRunCommand(std::string(kShellHost) + " menu file '\\My Documents\\My Pictures\\" + picture
            + "' 'Send Tessel' 2>>'" + road.root().hostPath("shellhost.err") + "'");
    EXPECT_NE(menu.output.find("invoked Send In Tessel 0"), std::string::npos) << menu.output;
    return road.step({"Send To Contacts", "Pictures\n"})
        && road.until(
            [&] { return composerPictures(road.screen()) == shown; }, "the composer holding " + shown)
        && road.step({"Send To Contacts", "Pictures\n"});
}

// On a composer whose To: is focused: the contact's mobile number taken
// from the contact chooser (reached by the Contacts soft key, or from its
// menu once Recent holds someone), the subject typed, Send: the notice
// that the message is being sent.
bool toContactAndSend(DemoRoad& road, bool recentHoldsSomeone, const std::string& contact, int below,
    const std::string& subject)
{
    road.keys("F1");
    if (recentHoldsSomeone) {
        if (!road.step({"menu:", "  > Contacts"}))
            return false;
        road.keys("Enter");
    }
    if (!road.step({"== Contacts ==", "Smith, Anna", "Jones, Bob"}))
        return false;
    for (int i = 0; i < below; ++i)
        road.keys("Down");
    if (!road.step({"> * " + contact}))
        return false;
    road.keys("Enter");
    if (!road.step({"== " + contact + " ==", "Mobile: "}))
        return false;
    if (road.screen().find("> * Mobile: ") == std::string::npos)
        road.keys("Down");
    if (!road.step({"> * Mobile: "}))
        return false;
    road.keys("Enter");
    if (!road.step({"To:\n    * " + contact}))
        return false;
    road.keys("Down");
    if (!road.step({"Pictures\n    > * "}))
        return false;
    return road.sendWithSubject(subject);
}

std::vector<std::string> serviceLines(const DemoRoad& road, const char* request)
{
    return DemoRoad::linesWith(road.serviceLog(), {std::string(" request=") + request + " "});
}

// The sha256 of each picture the service server received, in order.
std::vector<std::string> uploadedSha256s(const DemoRoad& road)
{
    std::vector<std::string> sums;
    for (const std::string& line : serviceLines(road, "media-xfer")) {
        const std::size_t at = line.find(" sha256=");
        sums.push_back(at == std::string::npos ? "<none>" : line.substr(at + 8, 64));
    }
    return sums;
}

std::string queueRead(const DemoRoad& road)
{
    return road.peerScript("msgstore.py queue-read '" + road.root().hostPath(kState) + "'");
}

// A flow's pictures are what it was given and what the user picked in it.
// "Send Tessel" on sea.png gives the composer sea.png; `launcher Compose`
// ends that flow, and the media browser without a window goes on with its
// newest picture: sunset.png alone; "Send Tessel" on sea.png again: sea.png
// alone, and sent, the server receives sea.png and nothing else. After
// that send, "Send Tessel" on forest.png gives forest.png alone.
TEST(PicturesRoad, ASharedPictureGoesAloneWhateverAnEarlierFlowPicked)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.begin());
    ASSERT_TRUE(share(road, "sea.png", "sea.png"));
    EXPECT_EQ(road.runLauncher("Compose"), 0) << road.root().readFile("launcher.out");
    ASSERT_TRUE(road.step({"Send To Contacts", "sunset.png", "    Subject"}));
    EXPECT_EQ(composerPictures(road.screen()), "sunset.png") << road.screen();

    ASSERT_TRUE(share(road, "sea.png", "sea.png")) << "composer: " << composerPictures(road.screen());
    ASSERT_TRUE(toContactAndSend(road, false, "Smith, Anna", 0, "Sea"));
    ASSERT_TRUE(road.until([&] { return !serviceLines(road, "mm-msg-xfer").empty(); }, "the message sent"));
    EXPECT_EQ(uploadedSha256s(road), std::vector<std::string> {sha256Of(road, "sea.png")})
        << "sunset.png's: " << sha256Of(road, "sunset.png") << "\n"
        << road.report();
    const std::vector<std::string> message = serviceLines(road, "mm-msg-xfer");
    ASSERT_EQ(message.size(), 1u) << road.report();
    EXPECT_NE(road.serviceDocument(message[0]).find("Sea"), std::string::npos);

    road.keys("Enter");
    ASSERT_TRUE(road.step({"== Start =="}));
    ASSERT_TRUE(share(road, "forest.png", "forest.png")) << "composer: " << composerPictures(road.screen());
    EXPECT_EQ(road.close(), "0\n");
}

// A message to Bob holding sunset.png, which a message to Anna sent in the
// same run, is sent while the service server has hung and gone: the
// notice's Continue answers, and the queued message keeps its picture
// across the program's end. With the server back on its port, a new start
// sends it: each message's picture reached the server once.
TEST(PicturesRoad, APictureSentBeforeStaysInAMessageQueuedWhileTheServiceIsDown)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.begin({"== Start ==", "Compose"}));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"Send To Contacts", "sunset.png", "    Subject"}));
    ASSERT_TRUE(toContactAndSend(road, false, "Smith, Anna", 0, "First"));
    ASSERT_TRUE(
        road.until([&] { return !serviceLines(road, "mm-msg-xfer").empty(); }, "the first message sent"));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"== Start ==", "Compose"}));

    road.keys("Enter");
    ASSERT_TRUE(road.step({"Send To Contacts", "sunset.png", "    Subject"}));
    EXPECT_EQ(composerPictures(road.screen()), "sunset.png") << road.screen();
    road.stopService();
    ASSERT_TRUE(toContactAndSend(road, true, "Jones, Bob", 1, "Second"));
    ASSERT_TRUE(road.until([&] { return queueRead(road).find("\"entries\": [{") != std::string::npos; },
        "the second message queued"));
    EXPECT_NE(queueRead(road).find("sunset.png"), std::string::npos) << queueRead(road);
    // The notice's Continue (Enter) answers.
    road.keys("Enter");
    ASSERT_TRUE(road.step({"== Start ==", "Compose"}));
    EXPECT_EQ(road.close(), "0\n");
    EXPECT_NE(queueRead(road).find("sunset.png"), std::string::npos) << queueRead(road);

    ASSERT_TRUE(road.restartService());
    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    ASSERT_TRUE(
        road.until([&] { return serviceLines(road, "mm-msg-xfer").size() == 2; }, "the second message sent"));
    EXPECT_TRUE(road.until([&] { return queueRead(road).find("\"entries\": []") != std::string::npos; },
        "an empty outbound queue"))
        << queueRead(road);
    EXPECT_EQ(road.close(), "0\n");
    const std::string sunset = sha256Of(road, "sunset.png");
    EXPECT_EQ(uploadedSha256s(road), (std::vector<std::string> {sunset, sunset})) << road.report();
    const std::vector<std::string> messages = serviceLines(road, "mm-msg-xfer");
    ASSERT_EQ(messages.size(), 2u);
    const std::string second = road.serviceDocument(messages[1]);
    EXPECT_NE(second.find("Second"), std::string::npos) << second;
    EXPECT_NE(second.find("4255550102"), std::string::npos) << second;
    EXPECT_EQ(second.find("<field fid=\"pics\"/>"), std::string::npos) << second;
    EXPECT_NE(second.find("<field fid=\"pics\">\n   <li>U"), std::string::npos) << second;
}

// The composer's picture Menu, Add, and a file picked in the chooser, which
// lists forest.png, sea.png and sunset.png: `below` rows down.
bool addInChooser(DemoRoad& road, const std::string& picture, int below)
{
    road.keys("F1");
    if (!road.step({"menu:", "  > Add"}))
        return false;
    road.keys("Enter");
    if (!road.step({"== Open ==", "> * forest.png"}))
        return false;
    for (int i = 0; i < below; ++i)
        road.keys("Down");
    if (!road.step({"> * " + picture}))
        return false;
    road.keys("Enter");
    return road.step({"Send To Contacts", "softkeys: [Menu]"});
}

// Add in the composer, twice, with the picture it already holds and then
// with another: each is listed once, the one added twice once, and the
// message carries what the composer lists. The second row of a picture held
// once was neither stored nor sent, and Remove on another row took it
// away with that one.
TEST(PicturesRoad, APictureAddedTwiceIsListedAndSentOnce)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.begin({"== Start ==", "Compose"}));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"Send To Contacts", "sunset.png", "    Subject"}));
    road.keys("Down");
    ASSERT_TRUE(road.step({"Pictures\n    > * sunset.png", "softkeys: [Menu]"}));
    const std::pair<const char*, int> adds[] = {{"sunset.png", 2}, {"sea.png", 1}, {"sea.png", 1}};
    for (const auto& [picture, below] : adds) {
        SCOPED_TRACE(picture);
        ASSERT_TRUE(addInChooser(road, picture, below));
    }
    // Listed by name, in any order.
    const auto listed = [&road] {
        std::istringstream row(composerPictures(road.screen()));
        std::vector<std::string> names {std::istream_iterator<std::string>(row), {}};
        std::sort(names.begin(), names.end());
        return names;
    };
    road.until(
        [&] {
            road.step({"Send To Contacts"});
            return composerPictures(road.screen()).find("sea.png") != std::string::npos;
        },
        "sea.png in the composer");
    EXPECT_EQ(listed(), (std::vector<std::string> {"sea.png", "sunset.png"})) << road.screen();
    for (int i = 0; i < 4 && road.screen().find("To:\n    > [|]") == std::string::npos; ++i) {
        road.keys("Up");
        road.step({"Send To Contacts"});
    }
    ASSERT_TRUE(road.step({"To:\n    > [|]"}));
    ASSERT_TRUE(toContactAndSend(road, false, "Smith, Anna", 0, "Twice"));
    ASSERT_TRUE(road.until([&] { return !serviceLines(road, "mm-msg-xfer").empty(); }, "the message sent"));
    EXPECT_EQ(road.close(), "0\n");
    std::vector<std::string> sent = uploadedSha256s(road);
    std::sort(sent.begin(), sent.end());
    std::vector<std::string> shown {sha256Of(road, "sunset.png"), sha256Of(road, "sea.png")};
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(sent, shown) << road.report();
    EXPECT_NE(road.root().readFile("log/ui.log").find("media already in the message, not added again"),
        std::string::npos);
}

// How the composer came up on one device root: the fastest of a few starts
// of the program, each opening it from the start screen (a loaded machine
// slows some of them), the largest peak resident size of the program and the
// pictures row the composer showed.
struct ComposerRun {
    std::chrono::steady_clock::duration fastest = std::chrono::hours(1);
    long peakKilobytes = -1;
    std::string pictures;
};

ComposerRun openComposer(const std::uint64_t bigFileBytes)
{
    constexpr int kOpenings = 3;
    ComposerRun run;
    DemoRoad road;
    if (!road.ready()) {
        ADD_FAILURE() << road.error();
        return run;
    }
    if (bigFileBytes != 0) {
        // A picture of the camera with a sparse tail, newer than the others,
        // so the composer opens with it.
        const std::string big = road.root().hostPath(std::string(kPictures) + "zoo.jpg");
        std::ofstream(big, std::ios::binary) << testJpeg(640, 480, 3, 90, [](unsigned y, unsigned char* row) {
            for (int x = 0; x < 640; ++x) {
                row[3 * x] = static_cast<unsigned char>(x);
                row[3 * x + 1] = static_cast<unsigned char>(y);
                row[3 * x + 2] = 128;
            }
        });
        std::filesystem::resize_file(big, bigFileBytes);
        std::filesystem::last_write_time(
            big, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    }
    for (int i = 0; i < kOpenings; ++i) {
        road.start();
        if (!road.step({"== Start ==", "Compose"}))
            return run;
        const auto asked = std::chrono::steady_clock::now();
        road.keys("Enter");
        if (!road.step({"Send To Contacts", "    Subject"}))
            return run;
        run.fastest = std::min(run.fastest, std::chrono::steady_clock::now() - asked);
        run.pictures = composerPictures(road.screen());
        for (const pid_t pid : road.programs()) {
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "tessel")
                run.peakKilobytes
                    = std::max(run.peakKilobytes, testStatusKilobytesOf(std::to_string(pid), "VmHWM"));
        }
        EXPECT_EQ(road.close(), "0\n");
    }
    if (bigFileBytes != 0)
        std::filesystem::remove(road.root().hostPath(std::string(kPictures) + "zoo.jpg"));
    return run;
}

// A file of a gigabyte among the pictures, the newest (a picture with a
// sparse tail): the composer opens with it as quickly as with the demo's
// pictures alone, shows its name over a blank thumbnail, and the program's
// peak resident size stays near that run's. Reading the file whole on the
// screen's thread took 45 s and twice the file's size.
TEST(PicturesRoad, AGigabyteFileAmongThePicturesNeitherHoldsNorFillsTheComposer)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    const ComposerRun plain = openComposer(0);
    const ComposerRun big = openComposer(std::uint64_t {1} << 30);
    EXPECT_EQ(plain.pictures, "sunset.png");
    EXPECT_EQ(big.pictures, "zoo.jpg");
    const auto ms = [](std::chrono::steady_clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    std::printf(
        "composer: %lld ms and %ld kB with the demo's pictures, %lld ms and %ld kB with a 1 GB file\n",
        static_cast<long long>(ms(plain.fastest)), plain.peakKilobytes,
        static_cast<long long>(ms(big.fastest)), big.peakKilobytes);
    ASSERT_GT(plain.peakKilobytes, 0);
    EXPECT_LT(big.fastest, 2 * plain.fastest);
    EXPECT_LT(big.peakKilobytes, 2 * plain.peakKilobytes);
}

} // namespace pictures_road
} // namespace
