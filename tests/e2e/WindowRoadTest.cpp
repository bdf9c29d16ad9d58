#include "tests/e2e/DemoRoad.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Pixels of exactly the colour in a picture (ImageMagick's convert).
long pixelsOfColour(const std::string& picture, const std::string& colour)
{
    const TestCommandResult run = testRunCommand("convert '" + picture + "' -alpha off -fill black +opaque '"
        + colour + "' -fill white -opaque '" + colour + "' -format '%[fx:round(mean*w*h)]' info: 2>&1");
    return run.status == 0 ? std::atol(run.output.c_str()) : -1;
}

// A captured window read apart from the program: ImageMagick turns the
// capture into plain RGB bytes, which the checks below read pixel by pixel
// against what a person measures on the phone's screen.
struct Capture {
    int width = 0;
    int height = 0;
    std::string rgb;

    // 0xRRGGBB; 0 outside the picture.
    std::uint32_t at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[i])) << 16
            | static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[i + 1])) << 8
            | static_cast<unsigned char>(rgb[i + 2]);
    }
    // Dark enough to be a glyph's or a frame's stroke.
    bool ink(int x, int y) const
    {
        const std::uint32_t c = at(x, y);
        return ((c >> 16 & 0xFF) * 299 + (c >> 8 & 0xFF) * 587 + (c & 0xFF) * 114) / 1000 < 160;
    }
};

// The capture as ImageMagick reads it (a binary PPM in between).
Capture readCapture(const std::string& png)
{
    Capture picture;
    const std::string ppm = png + ".ppm";
    if (testRunCommand("convert '" + png + "' -alpha off -depth 8 'ppm:" + ppm + "' 2>&1").status != 0)
        return picture;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> picture.width >> picture.height >> maximum;
    in.get();
    if (magic != "P6" || maximum != 255)
        return Capture {};
    picture.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (picture.rgb.size() != static_cast<std::size_t>(picture.width) * picture.height * 3)
        return Capture {};
    return picture;
}

// The phone's screen as a person measures it: 240 by 320, the caption 24
// pixels tall over each window's client area, the soft-key bar the bottom
// 26. A full-screen window's hard-key button stands at the right of the band
// above the bar, clear of the scroll bar; the content leaves that band free.
constexpr int kCaption = 24;
struct Box {
    int left, top, right, bottom;
};
constexpr Box kHardKeyButton {150, kCaption + 252, 226, kCaption + 270};

// The window roads: the tools they drive the display with, the peers and
// the demo root.
class WindowRoad : public testing::Test {
protected:
    void SetUp() override
    {
        for (const ExternalTool* tool : {&testToolSquid(), &testToolTmux(), &testToolXvfbRun(),
                 &testToolXdotool(), &testToolImport(), &testToolCompare(), &testToolConvert()})
            TESSEL_REQUIRE_TOOL(*tool);
        ASSERT_TRUE(road.ready()) << road.error();
    }
    // The window's capture after the last of `steps` keyed steps (`keys`), read by
    // readCapture; empty when the road failed on the way.
    Capture captureAfter(const std::string& keys, std::size_t steps)
    {
        const TestCommandResult run = road.runInWindow(keys);
        EXPECT_EQ(run.status, 0) << run.output << road.report();
        if (run.status != 0)
            return Capture {};
        DemoRoad::expectEveryStepShown(run.output, steps);
        return readCapture(road.root().hostPath("window/step" + std::to_string(steps) + ".png"));
    }
    DemoRoad road;
};

// The first start in tessel's window under Xvfb, on DemoRoad's root and
// peers, keyed with xdotool by tests/harness/xvfb_window.sh: the Configure
// shortcut, Tap to Add (registration), a destination ticked, Continue. After
// every step the captured window equals the newest PNG snapshot, and each
// step brought a new one; closing the window ends the program with 0. The
// road did its work: one registration through squid under the NAI, the
// configuration the server sent kept, the ticked destination saved; a start
// in the terminal on the same root finds them and asks the server nothing.
TEST_F(WindowRoad, FirstStartInTheWindowEqualsItsSnapshotsAtEveryStep)
{
    constexpr const char* kConfig = "Application Data/Tessel/vxlcfg.xml";
    // The server hands over the configuration the demo root had.
    const std::string served = road.root().readFile(kConfig);
    ASSERT_NE(served, "");
    ASSERT_EQ(::unlink(road.root().hostPath(kConfig).c_str()), 0);

    const TestCommandResult run = road.runInWindow("'Down Down Return' Return Return F1");
    ASSERT_EQ(run.status, 0) << run.output << road.report();
    DemoRoad::expectEveryStepShown(run.output, 4);
    EXPECT_EQ(road.programs(), std::vector<pid_t> {});

    const std::vector<std::string> service = road.serviceLog();
    ASSERT_EQ(service.size(), 1u) << road.report();
    for (const char* field : {"request 1 ", " seq=1 ", " request=mgmt-req ", " identity=validate "})
        EXPECT_NE(service[0].find(field), std::string::npos) << field << " in " << service[0];
    EXPECT_EQ(road.proxiedServicePosts().size(), 1u) << road.report();
    EXPECT_EQ(road.root().readFile(kConfig), served);
    const std::string settings = road.peerScript(
        "vxl_reg_reader.py '" + road.root().hostPath("Application Data/Tessel/_vxl.reg") + "'");
    EXPECT_NE(settings.find("root.pers.cool_sites.ids.0=__vxl_sendto_recipients\n"), std::string::npos)
        << settings;

    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    road.keys("Down Down Enter");
    ASSERT_TRUE(road.step({"== Configure Tessel ==", "Tap to Add\n    Send to contacts"}));
    EXPECT_EQ(road.close(), "0\n");
    EXPECT_EQ(road.serviceLog().size(), 1u) << road.report();
}

// The compose road in the window: the Compose shortcut opens the composer,
// its Contacts the contact chooser, Back returns to the composer, and Add on
// Pictures (Enter; the field holds the newest picture, which the windowless
// media browser went on with) opens the picker of "\My Documents\My
// Pictures", whose first picture (forest.png, a plain green) comes back into
// the composer with its thumbnail. Every capture equals its snapshot; the
// thumbnail's green is in the last one and in no earlier screen. The keys come at a person's pace,
// the Add within the first seconds of the composer, while the engine still
// updates it under the picker.
TEST_F(WindowRoad, ComposeWithAPictureInTheWindowEqualsItsSnapshotsAtEveryStep)
{

    const TestCommandResult run = road.runInWindow("Return F1 Escape Down Return Return");
    ASSERT_EQ(run.status, 0) << run.output << road.report();
    DemoRoad::expectEveryStepShown(run.output, 6);
    EXPECT_EQ(road.programs(), std::vector<pid_t> {});
    EXPECT_NE(road.root().readFile("log/ui.log").find("Global Menu Option 0 of SEND_MESSAGE_GENERIC runs"),
        std::string::npos)
        << road.report();
    const std::string green = "rgb(40,150,60)";
    for (const char* capture : {"first", "step1", "step2", "step3", "step4", "step5"})
        EXPECT_EQ(pixelsOfColour(road.root().hostPath("window/") + capture + ".png", green), 0) << capture;
    EXPECT_GT(pixelsOfColour(road.root().hostPath("window/step6.png"), green), 100) << "no thumbnail";
}

// The send road in the window: Compose, Anna's mobile from the contacts
// through the chooser, sunset.png through the composer's Add (Enter; its
// thumbnail in the capture and the snapshot), a subject typed, Send. Every capture
// equals its snapshot. The window closed, a start in the terminal on the
// same root has the message sent once (the picture's sha256, then the
// document naming the contact's number and the subject, each through squid
// under the NAI) and the outbound queue empty.
TEST_F(WindowRoad, ThePictureMessageSentInTheWindowEqualsItsSnapshotsAtEveryStep)
{

    // Compose; Contacts, Anna, her mobile; Pictures, Add, sunset.png; the
    // subject; Send.
    const TestCommandResult run = road.runInWindow(
        "Return F1 Return Down Return Down Return 'Down Down' Return 'Down Down' 'R o a d space t r i p' F1");
    ASSERT_EQ(run.status, 0) << run.output << road.report();
    DemoRoad::expectEveryStepShown(run.output, 12);
    EXPECT_EQ(road.programs(), std::vector<pid_t> {});
    const std::string sunset = "rgb(230,120,40)";
    EXPECT_EQ(pixelsOfColour(road.root().hostPath("window/step8.png"), sunset), 0) << "the picker";
    EXPECT_GT(pixelsOfColour(road.root().hostPath("window/step9.png"), sunset), 100) << "no thumbnail";

    // Whatever the window's end left queued goes out now, once.
    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    ASSERT_TRUE(
        road.until([&] { return !DemoRoad::linesWith(road.serviceLog(), {" request=mm-msg-xfer "}).empty(); },
            "the message sent"));
    const std::string state = road.root().hostPath("Application Data/Tessel");
    EXPECT_TRUE(road.until(
        [&] {
            return road.peerScript("msgstore.py queue-read '" + state + "'").find("\"entries\": []")
                != std::string::npos;
        },
        "an empty outbound queue"));
    EXPECT_EQ(road.close(), "0\n");
    const std::vector<std::string> service = road.serviceLog();
    const std::vector<std::string> upload = DemoRoad::linesWith(service, {" request=media-xfer "});
    ASSERT_EQ(upload.size(), 1u) << road.report();
    EXPECT_NE(upload[0].find(" sha256="
                  + testSha256OfFile(road.root().hostPath("My Documents/My Pictures/sunset.png")) + " "),
        std::string::npos)
        << upload[0];
    const std::vector<std::string> message = DemoRoad::linesWith(service, {" request=mm-msg-xfer "});
    ASSERT_EQ(message.size(), 1u) << road.report();
    const std::string document = road.serviceDocument(message[0]);
    EXPECT_NE(document.find("4255550101"), std::string::npos) << document;
    EXPECT_NE(document.find("Road trip"), std::string::npos) << document;
    EXPECT_TRUE(road.until([&] { return road.proxiedServicePosts().size() == service.size(); },
        "each request through squid under the NAI"));
}

// The composer as it first shows, read from the window's capture apart from
// the renderer. Its Continue is a button at the place of the hard-key
// button: a frame of one colour all round that rectangle, a face of another
// inside it with its label's ink, and beside it in the band nothing but the
// wallpaper (no field runs down into it). The To: box (the first white box
// under the title) holds only the caret: at most one thin stroke at its
// left, no bracket or other mark of a text form.
TEST_F(WindowRoad, TheComposerShowsItsContinueButtonAndAnEmptyToBoxAsAPersonSeesThem)
{
    const Capture screen = captureAfter("Return", 1);
    ASSERT_EQ(screen.width, 240);
    ASSERT_EQ(screen.height, 320);

    const Box b = kHardKeyButton;
    const std::uint32_t wallpaper = screen.at(2, b.top + 4);
    const std::uint32_t frame = screen.at(b.left, b.top);
    std::vector<std::pair<int, int>> offFrame;
    for (int x = b.left; x < b.right; ++x) {
        for (int y : {b.top, b.bottom - 1}) {
            if (screen.at(x, y) != frame)
                offFrame.push_back({x, y});
        }
    }
    for (int y = b.top; y < b.bottom; ++y) {
        for (int x : {b.left, b.right - 1}) {
            if (screen.at(x, y) != frame)
                offFrame.push_back({x, y});
        }
    }
    if (!offFrame.empty())
        ADD_FAILURE() << offFrame.size() << " pixels off the frame round the button, the first at "
                      << offFrame[0].first << "," << offFrame[0].second;
    std::map<std::uint32_t, int> inside;
    int label = 0;
    for (int y = b.top + 1; y < b.bottom - 1; ++y) {
        for (int x = b.left + 1; x < b.right - 1; ++x) {
            ++inside[screen.at(x, y)];
            label += screen.ink(x, y) ? 1 : 0;
        }
    }
    const auto face = std::max_element(
        inside.begin(), inside.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_NE(frame, wallpaper);
    EXPECT_NE(face->first, frame);
    EXPECT_NE(face->first, wallpaper);
    EXPECT_GT(label, 20) << "the label's ink";
    for (int y = b.top; y < b.bottom; ++y) {
        for (int x = 10; x < b.left - 5; ++x)
            ASSERT_EQ(screen.at(x, y), wallpaper)
                << "something drawn in the button's band at " << x << "," << y;
    }

    // The To: box: the first rows under the title with white across most of
    // the width.
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    auto whiteRun = [&](int y, int* left, int* right) {
        *left = *right = 120;
        if (screen.at(120, y) != kWhite)
            return 0;
        while (screen.at(*left - 1, y) == kWhite)
            --*left;
        while (screen.at(*right, y) == kWhite)
            ++*right;
        return *right - *left;
    };
    int top = -1;
    int bottom = -1;
    int left = 240;
    int right = 0;
    for (int y = kCaption + 16; y < 200 && (top < 0 || bottom < 0); ++y) {
        int l = 0;
        int r = 0;
        const bool white = whiteRun(y, &l, &r) >= 150;
        if (white && top < 0)
            top = y;
        if (!white && top >= 0)
            bottom = y;
        if (white) {
            left = std::min(left, l);
            right = std::max(right, r);
        }
    }
    ASSERT_GE(top, 0) << "no white box under the title";
    ASSERT_GT(bottom, top + 10) << "the box is a line tall";
    int labelInk = 0;
    for (int y = kCaption + 16; y < top - 2; ++y) {
        for (int x = 0; x < 60; ++x)
            labelInk += screen.ink(x, y) ? 1 : 0;
    }
    EXPECT_GT(labelInk, 10) << "the \"To:\" above the box is seen as ink";
    // Inside the box's rounded frame.
    left += 2;
    right -= 2;
    std::vector<int> inked;
    for (int x = left; x < right; ++x) {
        for (int y = top + 1; y < bottom - 1; ++y) {
            if (screen.ink(x, y)) {
                inked.push_back(x);
                break;
            }
        }
    }
    std::ostringstream where;
    for (int x : inked)
        where << x << " ";
    EXPECT_LE(inked.size(), 2u) << "ink in the To: box (" << left << ".." << right << ") at " << where.str();
    if (!inked.empty()) {
        EXPECT_LE(inked.back() - inked.front(), 1) << where.str();
        EXPECT_LE(inked.front() - left, 4) << "the caret stands at the box's left: " << where.str();
    }
}

// Add Cool Site's check list as it shows after Post to Service and a
// picture, read from the window's capture apart from the renderer: down the
// check boxes' left edge (the leftmost column of the list holding the
// frame's black), each row gives one black run as tall as an icon (32), apart
// from the next; the selected row's highlight spans its box.
TEST_F(WindowRoad, AddCoolSitesRowsHoldTheirCheckBoxesWholeAsAPersonSeesThem)
{
    const Capture screen = captureAfter("'Down Return' 'Down Down Return' Return", 3);
    ASSERT_EQ(screen.width, 240);
    ASSERT_EQ(screen.height, 320);

    constexpr std::uint32_t kBlack = 0;
    const int bar = 320 - 26;
    int edge = -1;
    for (int x = 0; x < 120 && edge < 0; ++x) {
        for (int y = kCaption; y < bar && edge < 0; ++y) {
            if (screen.at(x, y) == kBlack)
                edge = x;
        }
    }
    ASSERT_GE(edge, 0) << "no check box";
    std::vector<std::pair<int, int>> runs;
    for (int y = kCaption; y <= bar; ++y) {
        const bool black = y < bar && screen.at(edge, y) == kBlack;
        if (black && (runs.empty() || runs.back().second != y))
            runs.push_back({y, y + 1});
        else if (black)
            runs.back().second = y + 1;
    }
    ASSERT_FALSE(runs.empty());
    std::ostringstream seen;
    for (const auto& [from, to] : runs)
        seen << from << ".." << to << " ";
    EXPECT_GE(runs.size(), 2u) << "a box for each of the demo's cool sites: " << seen.str();
    for (const auto& [from, to] : runs)
        EXPECT_EQ(to - from, 32) << "the boxes' edges: " << seen.str();

    // The highlight: the colour at the selected row's right end, the first
    // pixel from the screen's right edge that is not the wallpaper.
    const int middle = (runs[0].first + runs[0].second) / 2;
    const std::uint32_t wallpaper = screen.at(2, middle);
    int column = 239;
    while (column > edge && screen.at(column, middle) == wallpaper)
        --column;
    const std::uint32_t highlight = screen.at(column, middle);
    ASSERT_NE(highlight, 0xFFFFFFu) << "the first row is the selected one";
    int from = middle;
    int to = middle;
    while (screen.at(column, from - 1) == highlight)
        --from;
    while (screen.at(column, to) == highlight)
        ++to;
    EXPECT_LE(from, runs[0].first) << "the highlight " << from << ".." << to << " holds the box "
                                   << seen.str();
    EXPECT_GE(to, runs[0].second) << "the highlight " << from << ".." << to << " holds the box "
                                  << seen.str();
}

} // namespace
