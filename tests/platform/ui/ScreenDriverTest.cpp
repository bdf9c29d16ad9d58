/*
 * Tests ScreenDriver against a small inbox dialog that runs on its own UI thread, with the test
 * acting as the user. The driver sends keys, soft keys, menu picks and box answers to that thread,
 * and it reads the screen back as text lines. InboxDialog's onCreate builds a menu bar with Select
 * and an Options popup, fills a three-row report list and gives the list focus. Its onCommand
 * turns each command into a new caption, a Yes/No box or a notification. Each test makes a
 * TempDeviceRoot before the screen and later reads log files back from it.
 */
#include "platform/ui/ScreenDriver.h"
#include "platform/kernel/Clock.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Notification.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/DialogScreen.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace tessel::ui {
namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

// These are the command ids that onCommand matches. kSelect is the first soft key, and kReset and
// kNotify are entries of the Options popup.
constexpr std::uint32_t kSelect = 100;
constexpr std::uint32_t kReset = 32781;
constexpr std::uint32_t kNotify = 32783;

// A small screen: a list, "Select" and an "Options" popup; Reset asks first.
class InboxDialog : public Dialog {
public:
    ListView list;

protected:
    void onCreate() override
    {
        auto options = std::make_shared<Menu>();
        // Delete gets true as its third argument. The snapshot lists it as "(grayed)", and
        // driver.menu refuses to pick it.
        options->add(kReset, u"Reset").add(32782, u"Delete", true).add(kNotify, u"Notify");
        auto bar = std::make_shared<Menu>();
        bar->add(kSelect, u"Select").addPopup(u"Options", options);
        setMenuBar(bar);
        list.create(this, 1006, ListView::kReport);
        for (const char16_t* row : {u"Alice", u"Bob", u"Carol"})
            list.insertItem(-1, row);
        // Down keys move the selection mark only because the list has focus.
        setFocus(list.handle());
    }
    std::int64_t onCommand(std::uint32_t id, std::uint32_t code) override
    {
        // Select builds the caption from the row at the selection mark, so two Downs from Alice
        // give "Chose Bob". Reset's box defaults to kIdNo, and only kIdYes gives "Reset". Notify
        // shows for 20, which the third test reads as 20 seconds of advanced clock. Any other id
        // goes to Dialog::onCommand.
        if (id == kSelect)
            setText(u"Chose " + list.itemText(list.selectionMark()));
        else if (id == kReset)
            setText(messageBox(this, u"Reset all?", u"Inbox", BoxButtons::YesNo, kIdNo) == kIdYes ? u"Reset"
                                                                                                  : u"Kept");
        else if (id == kNotify)
            Notification::show(u"Tessel", u"<HTML><BODY>Sent.<br>3 pictures</BODY></HTML>", 20, u"Dismiss");
        else
            return Dialog::onCommand(id, code);
        // Every command handled here answers 0.
        return 0;
    }
};

// The screen runs on its own thread; the test drives it as a person would.
struct DriverScreen : DialogScreen<InboxDialog> {
    DriverScreen()
        : DialogScreen(u"Inbox")
    {
    }
};

// Two Downs move the mark to Bob, and soft key 0 runs Select. Soft key 1 opens Options with Reset
// marked. After Escape closes the menu, picking the grayed Delete fails and the caption stays the
// same.
TEST(ScreenDriver, KeysSoftKeysAndTheOptionsMenuChangeTheSnapshot)
{
    TempDeviceRoot root;
    DriverScreen screen;
    ScreenDriver driver(screen.thread.threadId());
    ASSERT_TRUE(driver.settle());
    EXPECT_EQ(driver.snapshot(),
        (Lines {"== Inbox ==", "  >   Alice", "    Bob", "    Carol", "softkeys: [Select] [Options]"}));
    driver.key(kVkDown);
    driver.key(kVkDown);
    driver.softKey(0);
    EXPECT_EQ(driver.snapshot().front(), "== Chose Bob ==");
    driver.softKey(1);
    // While the menu is open, its entries are listed after the list rows and before the soft-key
    // line.
    EXPECT_EQ(driver.snapshot(),
        (Lines {"== Chose Bob ==", "    Alice", "  > * Bob", "    Carol", "menu:", "  > Reset",
            "    Delete (grayed)", "    Notify", "softkeys: [Select] [Options]"}));
    driver.key(kVkEscape);
    EXPECT_FALSE(driver.menu(u"Options", u"Delete"));
    EXPECT_EQ(driver.snapshot().front(), "== Chose Bob ==");
}

TEST(ScreenDriver, ABoxWaitsForItsAnswerAndShowsMeanwhile)
{
    TempDeviceRoot root;
    DriverScreen screen;
    ScreenDriver driver(screen.thread.threadId());
    // With a front end present, the box stays open after menu() returns. The snapshot then shows
    // the disabled screen and the box after it, marked with its own soft keys.
    setFrontEndPresent(true);
    ASSERT_TRUE(driver.menu(u"Options", u"Reset"));
    EXPECT_EQ(driver.snapshot(),
        (Lines {"== Inbox == (disabled)", "    Alice", "    Bob", "    Carol", "softkeys: [Select] [Options]",
            "> == Inbox ==", "Reset all?", "softkeys: [Yes] [No]"}));
    driver.answer(kIdYes);
    EXPECT_EQ(driver.snapshot().front(), "== Reset ==");
    // Once the box has closed, the list holds the "> " focus mark again.
    EXPECT_EQ(driver.snapshot()[1], "  >   Alice") << "the list has the keys again";

    // With a front end, Escape is the box's second button.
    ASSERT_TRUE(driver.menu(u"Options", u"Reset"));
    driver.key(kVkEscape);
    EXPECT_EQ(driver.snapshot().front(), "== Kept ==");
    setFrontEndPresent(false);

    // Scripted ahead, the box takes the answer once it shows.
    driver.answer(kIdYes);
    // The Down key in between does not use up the queued answer. The answer waits until the box
    // shows.
    driver.key(kVkDown);
    ASSERT_TRUE(driver.menu(u"Options", u"Reset"));
    EXPECT_EQ(driver.snapshot().front(), "== Reset ==");
    // msgbox.log is expected to be empty after all three boxes.
    EXPECT_EQ(root.readFile("log/msgbox.log"), "");
}

TEST(ScreenDriver, TheNotificationOverlayEndsWithItsDurationOrDismiss)
{
    TempDeviceRoot root;
    // The test drives the clock, so advance moves time by exact amounts. The clock is released
    // only after the screen and driver scope has closed.
    kernel::driveClock(5000, 0);
    {
        DriverScreen screen;
        ScreenDriver driver(screen.thread.threadId());
        const Lines shown {"== Inbox ==", "  >   Alice", "    Bob", "    Carol", "** Tessel **", "Sent.",
            "3 pictures", "softkeys: [Dismiss]"};
        ASSERT_TRUE(driver.menu(u"Options", u"Notify"));
        EXPECT_EQ(driver.snapshot(), shown);
        // 19999 ms leave the overlay up, and one more ms reaches the 20-second duration.
        driver.advance(19999);
        EXPECT_EQ(driver.snapshot(), shown);
        driver.advance(1);
        // The five lines left are the caption, three rows and the screen's soft keys. All four
        // overlay lines are gone.
        EXPECT_EQ(driver.snapshot().size(), 5u) << "gone after 20 seconds";

        ASSERT_TRUE(driver.menu(u"Options", u"Notify"));
        // Soft key 0 goes to the overlay's Dismiss and not to the dialog's Select.
        driver.softKey(0);
        EXPECT_EQ(driver.snapshot().size(), 5u) << "Dismiss took the soft key";
        EXPECT_EQ(driver.snapshot().front(), "== Inbox ==") << "and Select did not run";
    }
    kernel::releaseClock();
    // Each show logs its raw HTML body on one line, while the snapshot shows the text split at
    // <br> with the tags removed.
    EXPECT_EQ(root.readFile("log/notify.log"),
        "Tessel: <HTML><BODY>Sent.<br>3 pictures</BODY></HTML>\n"
        "Tessel: <HTML><BODY>Sent.<br>3 pictures</BODY></HTML>\n");
}

} // namespace
} // namespace tessel::ui
