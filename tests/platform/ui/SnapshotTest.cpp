/*
 * Tests how composed frames become PNG files. The ScreenDriver composes the picture dialog's
 * windows into a Compositor frame, and SnapshotWriter writes one numbered PNG for each frame that
 * changed. The output of writePng is checked by an external Python reader and by pngcheck.
 * PictureDialog builds a checkbox list whose rows share one 16x16 icon: a red square on white.
 * readerSays runs the reader and returns its lines. snapshotHex formats a Color as six lowercase
 * hex digits, the form the reader prints, so pixels compare as text.
 */
#include "platform/ui/Compositor.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Notification.h"
#include "platform/ui/PngFile.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/SnapshotWriter.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/DialogScreen.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>

namespace tessel::ui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A list with icons and two soft keys, on its own thread.
class PictureDialog : public Dialog {
public:
    ListView list;

protected:
    void onCreate() override
    {
        auto bar = std::make_shared<Menu>();
        bar->add(100, u"Send").add(101, u"Back");
        setMenuBar(bar);
        list.create(this, 1006, ListView::kCheckBoxes);
        auto icons = std::make_shared<ImageList>(16, 16);
        Bitmap icon(16, 16, rgb(255, 255, 255));
        icon.fill(Rect {4, 4, 12, 12}, rgb(200, 0, 0));
        // White is passed as the mask colour, so only the red square from 4 to 12 is opaque.
        icons->add(icon, rgb(255, 255, 255));
        list.setImageList(icons);
        for (const char16_t* row : {u"Beach.jpg", u"Harbour.png", u"Cat.gif"})
            list.setItemImage(list.insertItem(-1, row), 0);
        setFocus(list.handle());
    }
};

struct PictureScreen : DialogScreen<PictureDialog> {
    PictureScreen()
        : DialogScreen(u"Pictures")
    {
    }
};

// What tests/peers/png_reader.py makes of a file: "W H" and the pixels asked.
std::vector<std::string> readerSays(const std::string& file, const std::string& spots = "")
{
    // The file name is quoted for the shell and stderr is merged into the output, so a failed run
    // shows its message in the status check. The reader prints "W H" first, then one "x,y hex"
    // line for each spot asked.
    const TestCommandResult run = testRunCommand(
        testPython() + " " TESSEL_SOURCE_DIR "/tests/peers/png_reader.py '" + file + "' " + spots + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    return testLines(run.output);
}

std::string snapshotHex(Color c)
{
    char text[8];
    // Each channel becomes two hex digits, so rgb(250, 128, 3) gives "fa8003".
    std::snprintf(text, sizeof text, "%02x%02x%02x", red(c), green(c), blue(c));
    return text;
}

// Five steps write three files: the first frame, the frame after Down and the frame after the
// space. The repeat and the Enter leave the frame as it was.
TEST(SnapshotTest, OnePngPerChangedFrame)
{
    TempDeviceRoot root;
    PictureScreen screen;
    ScreenDriver driver(screen.thread.threadId());
    ASSERT_TRUE(driver.settle());
    Compositor compositor;
    SnapshotWriter snapshots(root.hostPath("shots"));
    auto step = [&] {
        // compose returns true only when the frame differs from the last one, and only then is a
        // file written.
        if (driver.compose(&compositor))
            snapshots.write(compositor.frame());
    };
    step();
    step(); // unchanged: no file
    driver.key(kVkDown);
    step();
    driver.key(kVkReturn); // the list leaves Enter; nothing on screen changes
    step();
    driver.chars(u" ");
    step();
    EXPECT_EQ(compositor.frame().width(), 240);
    EXPECT_EQ(compositor.frame().height(), 320);
    EXPECT_EQ(snapshots.written(), 3);
    EXPECT_TRUE(fs::exists(snapshots.pathOf(1)));
    EXPECT_TRUE(fs::exists(snapshots.pathOf(3)));
    EXPECT_FALSE(fs::exists(snapshots.pathOf(4)));
    // Files are numbered from 1 in four digits.
    EXPECT_EQ(fs::path(snapshots.pathOf(2)).filename(), "0002.png");
    // Only .png files may be left in the folder, with no temporaries.
    for (const auto& entry : fs::directory_iterator(root.hostPath("shots")))
        EXPECT_EQ(entry.path().extension(), ".png") << "left behind: " << entry.path();

    // The last one, read back by the independent reader, pixel for pixel where asked.
    const Bitmap& frame = compositor.frame();
    // The spots are space-separated "x,y" pairs: both corners and two inner points.
    const auto lines = readerSays(snapshots.pathOf(3), "0,0 10,40 120,310 239,319");
    // The reader gives one size line plus one line for each of the four spots.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "240 320");
    EXPECT_EQ(lines[1], "0,0 " + snapshotHex(frame.pixel(0, 0)));
    EXPECT_EQ(lines[2], "10,40 " + snapshotHex(frame.pixel(10, 40)));
    EXPECT_EQ(lines[3], "120,310 " + snapshotHex(frame.pixel(120, 310)));
    EXPECT_EQ(lines[4], "239,319 " + snapshotHex(frame.pixel(239, 319)));
}

TEST(SnapshotTest, FramesShowWindowsSoftKeysAndTheNotification)
{
    TempDeviceRoot root;
    // This device config makes the screen 176x220 instead of 240x320.
    root.writeDeviceConf("screen.width = 176\nscreen.height = 220\n");
    PictureScreen screen;
    ScreenDriver driver(screen.thread.threadId());
    ASSERT_TRUE(driver.settle());
    Compositor compositor;
    ASSERT_TRUE(driver.compose(&compositor));
    const Bitmap first = compositor.frame();
    EXPECT_EQ(first.width(), 176);
    EXPECT_EQ(first.height(), 220);
    // Caption at the top, soft-key bar at the bottom, an icon's red in the list.
    EXPECT_EQ(first.pixel(1, 1), systemColor(kColorActiveCaption));
    // The bottom row belongs to the soft-key bar, which is drawn in the button-face colour.
    EXPECT_EQ(first.pixel(1, 219), systemColor(kColorButtonFace));
    bool red = false;
    // The icon's red is looked for in the region below the caption where the first rows start.
    for (int y = 24; y < 80 && !red; ++y)
        for (int x = 0; x < 60 && !red; ++x)
            red = first.pixel(x, y) == rgb(200, 0, 0);
    EXPECT_TRUE(red);

    // callOnThread runs the lambda on the screen thread and hands back its int64 result.
    callOnThread(screen.thread.threadId(), [] {
        Notification::show(u"Tessel", u"Sent.<br>3 pictures", 20, u"Dismiss");
        return std::int64_t(0);
    });
    EXPECT_TRUE(driver.compose(&compositor));
    // Nothing changed since the last compose, so it returns false.
    EXPECT_FALSE(driver.compose(&compositor));
    callOnThread(screen.thread.threadId(), [] { return std::int64_t(Notification::dismiss()); });
    EXPECT_TRUE(driver.compose(&compositor));
    // After dismiss, the frame matches the first one pixel for pixel, so the overlay leaves no
    // trace.
    EXPECT_EQ(compositor.frame(), first);
}

TEST(SnapshotTest, PngcheckAndTheReaderAgreeOnWrittenFiles)
{
    TESSEL_REQUIRE_TOOL(testToolPngcheck());
    TempDeviceRoot root;
    struct Case {
        int width;
        int height;
    };
    // The sizes include 1x1 and the odd width 333. The last pixel of each case has its own colour,
    // so a cut or shifted row would show there.
    for (const Case c : {Case {240, 320}, Case {1, 1}, Case {333, 7}}) {
        Bitmap b(c.width, c.height, rgb(10, 20, 30));
        b.setPixel(c.width - 1, c.height - 1, rgb(250, 128, 3));
        const std::string file = root.hostPath("f.png");
        ASSERT_TRUE(writePng(file, b));
        const TestCommandResult check = testRunCommand("pngcheck '" + file + "' 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
        // pngcheck prints the size as "(WxH," and that text must appear in its output.
        const std::string size = "(" + std::to_string(c.width) + "x" + std::to_string(c.height) + ",";
        EXPECT_NE(check.output.find(size), std::string::npos) << check.output;
        const auto lines = readerSays(file, std::to_string(c.width - 1) + "," + std::to_string(c.height - 1));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::to_string(c.width) + " " + std::to_string(c.height));
        // The reader's line is "x,y hex", and only the part after the space is compared.
        EXPECT_EQ(lines[1].substr(lines[1].find(' ') + 1), "fa8003");
    }
    // Nothing is written for an empty bitmap or into a missing folder, and
    // no temporary file stays.
    EXPECT_FALSE(writePng(root.hostPath("empty.png"), Bitmap()));
    EXPECT_FALSE(writePng(root.hostPath("missing/x.png"), Bitmap(2, 2)));
    EXPECT_FALSE(fs::exists(root.hostPath("empty.png.tmp")));
    EXPECT_FALSE(fs::exists(root.hostPath("missing")));
}

} // namespace
} // namespace tessel::ui
