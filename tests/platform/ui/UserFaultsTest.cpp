// Faults a new user met in the window layer, each as a small scripted screen
// driven as a person would through ScreenDriver.

#include "platform/media/Image.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListPicker.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Notification.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/Static.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/DialogScreen.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace tessel::ui {
namespace {

using Lines = std::vector<std::string>;

// Ids of the menu commands, each matched in onCommand below; kAsk, kFaultNotify and kPick sit in
// the Options popup, and kFaultSelect sits on the bar itself.
constexpr std::uint32_t kFaultSelect = 100;
constexpr std::uint32_t kAsk = 200;
constexpr std::uint32_t kFaultNotify = 201;
constexpr std::uint32_t kPick = 202;
// Control ids given to the list and the picture static when onCreate makes them.
constexpr int kListId = 1006;
constexpr int kPictureId = 1008;

// Long enough that the message box must wrap it; the first case counts at least three lines of ink
// for it.
const char16_t* const kLongQuestion
    = u"Send the three pictures to Alice, Bob and Carol now, or keep them in the "
      u"outbox for later?";

// A list (Alice, Bob, Carol) with "Select" and an "Options" popup that asks
// a question (default No), shows a notice or opens the platform's picker;
// the title tells what happened. A picture static shows what a test puts in.
class FaultDialog : public Dialog {
public:
    // Public so FaultScreen::list() can read its row height and shownHole can reach the picture.
    ListView list;
    Static picture;

protected:
    void onCreate() override
    {
        // The popup's entries keep this order as rows 0, 1 and 2; the tap case aims at row 1 to
        // choose Notify.
        auto options = std::make_shared<Menu>();
        options->add(kAsk, u"Ask").add(kFaultNotify, u"Notify").add(kPick, u"Pick");
        auto bar = std::make_shared<Menu>();
        // Select comes first and Options second, which the soft-key bar shows as "[Select]
        // [Options]", so softKey(0) chooses and softKey(1) opens the popup.
        bar->add(kFaultSelect, u"Select").addPopup(u"Options", options);
        setMenuBar(bar);
        list.create(this, kListId, ListView::kReport);
        // Rows keep this order, so the third row is Carol and one Down from no selection lands on
        // Alice.
        for (const char16_t* row : {u"Alice", u"Bob", u"Carol"})
            list.insertItem(-1, row);
        // A 40 by 40 static, so a 4x4 picture centred in it starts 18 pixels in: (40 - 4) / 2 =
        // 18.
        picture.create(this, kPictureId, u"", Rect {100, 150, 140, 190});
        // The list takes the keys, so Down and Enter move and open rows once no other window holds
        // the focus.
        setFocus(list.handle());
    }
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        // Each notification is answered with 0 and never reaches Dialog::windowProc; only item
        // activation changes the title.
        if (message == kWmNotify) {
            // For kWmNotify, lParam carries the address of the header.
            const auto* header = reinterpret_cast<const NotifyHeader*>(lParam);
            if (header->code == kNotifyItemActivate)
                setText(u"Opened " + list.itemText(header->item));
            return 0;
        }
        return Dialog::windowProc(message, wParam, lParam);
    }
    // Every command writes its outcome into the title, which snapshot() shows as its first line,
    // "== ... ==".
    std::int64_t onCommand(std::uint32_t id, std::uint32_t code) override
    {
        if (id == kFaultSelect)
            setText(u"Chose " + list.itemText(list.selectionMark()));
        else if (id == kAsk)
            setText(messageBox(this, kLongQuestion, u"Send", BoxButtons::YesNo, kIdNo) == kIdYes ? u"Sent"
                                                                                                 : u"Kept");
        else if (id == kFaultNotify)
            Notification::show(u"Tessel", u"Sent.", 0, u"Dismiss");
        else if (id == kPick)
            setText(
                u"Picked " + std::u16string(1, u'0' + pickFromList(this, u"Folder", {u"Camera", u"Saved"})));
        else
            return Dialog::onCommand(id, code);
        return 0;
    }
};

// The dialog runs on a thread of its own, titled "Faults"; the tests reach it through
// thread.dialog.
struct FaultScreen : DialogScreen<FaultDialog> {
    FaultScreen()
        : DialogScreen(u"Faults")
    {
    }
    ListView& list() { return thread.dialog->list; }
};

// References to the objects one case builds in the loop below; a Fixture lives no longer than that
// case.
struct Fixture {
    TempDeviceRoot& root;
    FaultScreen& screen;
    ScreenDriver& driver;
};

// Matches whole lines only, so "[Yes] [No]" is not found inside "softkeys: [Yes] [No]".
bool contains(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Text lines drawn in the frame between two heights: rows holding ink of
// the window text colour, counted as runs.
int inkRuns(const Bitmap& frame, int top, int bottom, int left, int right)
{
    // A run starts at a row with ink after a row without, so three wrapped lines with blank rows
    // between them give 3, while lines touching with no blank row count as one.
    int runs = 0;
    bool inRun = false;
    for (int y = top; y < bottom; ++y) {
        bool ink = false;
        // The scan of a row stops at its first pixel of text colour.
        for (int x = left; x < right && !ink; ++x)
            ink = frame.pixel(x, y) == systemColor(kColorWindowText);
        runs += ink && !inRun;
        inRun = ink;
    }
    return runs;
}

// A 4x4 picture made by ImageMagick: red, with a transparent pixel at 1,1.
std::vector<std::uint8_t> transparentPicture(const TempDeviceRoot& root, const std::string& format)
{
    const std::string file = root.hostPath("hole." + format);
    // The "format:file" argument makes convert write that format whatever the file is named.
    const TestCommandResult made
        = testRunCommand("convert -size 4x4 xc:red -alpha set -fill none -draw 'color 1,1 point' '" + format
            + ":" + file + "' 2>&1");
    // EXPECT rather than ASSERT, as the helper returns a value; if convert failed, the bytes read
    // may be empty and the caller's checks then fail.
    EXPECT_EQ(made.status, 0) << made.output;
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The picture's pixel 1,1 as shown, the static 40 by 40 over a white window
// and the 4x4 picture at its centre.
Color shownHole(Fixture& f, const std::vector<std::uint8_t>& bytes)
{
    auto image = media::Image::fromBuffer(bytes.data(), bytes.size());
    EXPECT_NE(image, nullptr);
    // Returning 0 makes the caller's colour check fail instead of going on with no image.
    if (!image)
        return 0;
    auto bitmap = image->bitmap();
    EXPECT_TRUE(bitmap.has_value());
    if (!bitmap)
        return 0;
    auto shared = std::make_shared<const Bitmap>(*bitmap);
    // The bitmap is handed to the static on the dialog's own thread, before the frame below is
    // composed.
    callOnThread(f.screen.thread.threadId(), [&] {
        f.screen.thread.dialog->picture.setBitmap(shared);
        return std::int64_t(0);
    });
    Compositor compositor;
    f.driver.compose(&compositor);
    // Static left 100, plus 18 to centre the picture, plus 1 for pixel 1,1; y also adds the
    // caption height, as client coordinates start below the caption.
    const int x = 100 + 18 + 1;
    const int y = systemMetric(kMetricCaptionHeight) + 150 + 18 + 1;
    // Pixel 2,1 must be opaque red, so a wrong colour at the hole cannot come from a sample taken
    // off the picture.
    EXPECT_EQ(compositor.frame().pixel(x + 1, y), rgb(255, 0, 0)) << "the opaque neighbour";
    return compositor.frame().pixel(x, y);
}

TEST(UserFaults, EachScriptedScreenBehavesAsAPersonExpects)
{
    struct Case {
        const char* what;
        std::function<void(Fixture&)> run;
    };
    const Case cases[] = {
        {"a message box wraps its text over as many lines as it needs",
            [](Fixture& f) {
                // Set before the box opens; the loop clears it after every case.
                setFrontEndPresent(true);
                f.driver.menu(u"Options", u"Ask");
                Compositor compositor;
                f.driver.compose(&compositor);
                // Ink is counted from y 100 down to the soft-key bar, so the bar's own labels are
                // left out.
                const int barTop = compositor.frame().height() - systemMetric(kMetricMenuHeight);
                EXPECT_GE(inkRuns(compositor.frame(), 100, barTop, 14, 226), 3);
                // Escape closes the box before the case ends.
                f.driver.key(kVkEscape);
            }},
        {"a message box shows its answers in the soft-key bar",
            [](Fixture& f) {
                setFrontEndPresent(true);
                f.driver.menu(u"Options", u"Ask");
                const Lines shown = f.driver.snapshot();
                EXPECT_EQ(shown.back(), "softkeys: [Yes] [No]");
                // The answers appear only in the soft-key bar, not as a line of the box.
                EXPECT_FALSE(contains(shown, "[Yes] [No]"));
                f.driver.softKey(0);
                EXPECT_EQ(f.driver.snapshot().front(), "== Sent ==") << "the left soft key is Yes";
            }},
        {"Enter gives the box's default answer",
            [](Fixture& f) {
                setFrontEndPresent(true);
                f.driver.menu(u"Options", u"Ask");
                f.driver.key(kVkReturn);
                EXPECT_EQ(f.driver.snapshot().front(), "== Kept ==");
            }},
        {"while a notification is up the soft-key bar shows its key",
            [](Fixture& f) {
                f.driver.menu(u"Options", u"Notify");
                const Lines shown = f.driver.snapshot();
                EXPECT_EQ(shown.back(), "softkeys: [Dismiss]");
                EXPECT_FALSE(contains(shown, "softkeys: [Select] [Options]"));
                Compositor compositor;
                f.driver.compose(&compositor);
                const Bitmap& frame = compositor.frame();
                const int barTop = frame.height() - systemMetric(kMetricMenuHeight);
                EXPECT_GT(inkRuns(frame, barTop, frame.height(), 0, frame.width() / 2), 0)
                    << "its key on the left";
                EXPECT_EQ(inkRuns(frame, barTop, frame.height(), frame.width() / 2, frame.width()), 0)
                    << "nothing on the right";
                // While the notice is up, the right soft key must not open Options under it; the
                // bar still shows only Dismiss.
                f.driver.softKey(1);
                EXPECT_EQ(f.driver.snapshot().back(), "softkeys: [Dismiss]")
                    << "F2 did not open Options below";
                f.driver.softKey(0);
                EXPECT_EQ(f.driver.snapshot().back(), "softkeys: [Select] [Options]");
            }},
        {"after the platform's own picker the focus is back on the list",
            [](Fixture& f) {
                setFrontEndPresent(true);
                f.driver.menu(u"Options", u"Pick");
                // Enter picks the picker's first entry, index 0.
                f.driver.key(kVkReturn);
                EXPECT_EQ(f.driver.snapshot().front(), "== Picked 0 ==");
                f.driver.key(kVkDown);
                f.driver.key(kVkReturn);
                EXPECT_EQ(f.driver.snapshot().front(), "== Opened Alice ==")
                    << "Down and Enter reached the list";
            }},
        {"the focus mark sits on the selected row",
            [](Fixture& f) {
                f.driver.key(kVkDown);
                f.driver.key(kVkDown);
                EXPECT_EQ(f.driver.snapshot()[1], "    Alice");
                EXPECT_EQ(f.driver.snapshot()[2], "  > * Bob");
            }},
        {"the terminal shows the active window and its soft keys first, the covered one by its title",
            [](Fixture& f) {
                setFrontEndPresent(true);
                f.driver.menu(u"Options", u"Ask");
                // Four lines: the box title marked active, its question, its soft keys, then only
                // the title of the covered screen.
                const Lines shown = f.driver.activeSnapshot();
                // An ASSERT returns from this lambda alone, so the loop still clears the front-end
                // flag.
                ASSERT_EQ(shown.size(), 4u);
                EXPECT_EQ(shown[0], "> == Send ==");
                EXPECT_EQ(shown[2], "softkeys: [Yes] [No]");
                EXPECT_EQ(shown[3], "== Faults ==");
                f.driver.key(kVkEscape);
            }},
        {"a tap on a row reaches the list under it and opens the row",
            [](Fixture& f) {
                Compositor compositor;
                f.driver.compose(&compositor);
                const int row = f.screen.list().rowHeight();
                // Aims at the middle of the third row: with a caption of 24 and rows of 20, y = 24
                // + 40 + 10 = 74, which is Carol.
                f.driver.tap(60, systemMetric(kMetricCaptionHeight) + 2 * row + row / 2);
                EXPECT_EQ(f.driver.snapshot().front(), "== Opened Carol ==");
            }},
        {"a tap on the left soft key presses it",
            [](Fixture& f) {
                Compositor compositor;
                f.driver.compose(&compositor);
                const int row = f.screen.list().rowHeight();
                // The first tap selects Bob in row 1; the second lands 5 pixels above the frame's
                // bottom at x 20, on the left soft key (Select).
                f.driver.tap(60, systemMetric(kMetricCaptionHeight) + row + row / 2);
                f.driver.tap(20, compositor.frame().height() - 5);
                EXPECT_EQ(f.driver.snapshot().front(), "== Chose Bob ==");
            }},
        {"a tap on a menu entry chooses it",
            [](Fixture& f) {
                f.driver.softKey(1);
                Compositor compositor;
                f.driver.compose(&compositor);
                const int barTop = compositor.frame().height() - systemMetric(kMetricMenuHeight);
                const int row = Compositor::menuRowHeight();
                // The popup's three rows plus 2 pixels of border sit just above the bar; with rows
                // of 16, menuTop = barTop - 50 and the tap below lands at barTop - 25.
                const int menuTop = barTop - (3 * row + 2);
                f.driver.tap(200, menuTop + 1 + 1 * row + row / 2); // Notify
                EXPECT_EQ(f.driver.snapshot().back(), "softkeys: [Dismiss]");
            }},
        {"transparent pixels of a GIF are blended over the background",
            [](Fixture& f) {
                // The case is skipped when ImageMagick's convert is not available.
                TESSEL_REQUIRE_TOOL(testToolConvert());
                // The transparent pixel must show the window colour beneath it, not a colour of
                // its own.
                EXPECT_EQ(shownHole(f, transparentPicture(f.root, "gif")), systemColor(kColorWindow));
            }},
        {"transparent pixels of a PNG are blended over the background",
            [](Fixture& f) {
                TESSEL_REQUIRE_TOOL(testToolConvert());
                EXPECT_EQ(shownHole(f, transparentPicture(f.root, "png")), systemColor(kColorWindow));
            }},
    };
    // Each case gets its own device root, screen and driver, and runs only after the driver has
    // settled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the screen, so the root outlives the dialog's thread.
        TempDeviceRoot root;
        FaultScreen screen;
        ScreenDriver driver(screen.thread.threadId());
        ASSERT_TRUE(driver.settle());
        Fixture fixture {root, screen, driver};
        c.run(fixture);
        setFrontEndPresent(false);
    }
}

} // namespace
} // namespace tessel::ui
