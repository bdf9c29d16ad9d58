/*
 * Drives the cool-sites screen on a test window system over a temporary device root. It checks
 * which global menu entries the screen lists, what each way of ending its modal run returns, what
 * Reset and About do, and how site icons are fetched, stored and shown. drainMainMenu pumps the
 * queue until it is empty, rowsOf flattens the list into "text@data" strings, and runWith posts
 * steps to a helper window so they run inside the screen's modal loop. Each case builds its own
 * screen with createModeless before sending it commands.
 */
#include "ui/WinTSMainMenu.h"
#include "engine/client/menu/GlobalMenuCoolSiteEntry.h"
#include "engine/client/menu/GlobalMenuList.h"
#include "engine/media/VXLMediaRef.h"
#include "platform/kernel/TextCodec.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"
#include "tests/ui/IconRig.h"
#include "ui/WinTSRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tessel;

// Dispatches every queued message until the queue is empty. A quit message is counted, when a
// counter is given, but not dispatched, so draining never ends a loop that a later step still
// needs.
void drainMainMenu(int* quits = nullptr)
{
    ui::Message message;
    while (ui::peekMessage(&message, true)) {
        if (message.id == ui::kWmQuit) {
            if (quits)
                ++*quits;
            continue;
        }
        ui::dispatchMessage(message);
    }
}

// Each row becomes its label joined by "@" to its item data. A row's text and its global menu
// position are then compared in one string, for example "Site B@2".
std::vector<std::string> rowsOf(const CWinTSMainMenu& screen)
{
    std::vector<std::string> rows;
    for (int i = 0; i < screen.list()->itemCount(); ++i)
        rows.push_back(kernel::wideToUtf8(screen.list()->itemText(i)) + "@"
            + std::to_string(screen.list()->itemData(i)));
    return rows;
}

// Runs the screen modally with the steps posted first; its result, or
// "still open" (-2) when the steps did not end it.
int runWith(CWinTSMainMenu& screen, const std::function<void()>& steps)
{
    // The posted kWmApp message is only handled once screen.run() pumps messages, so the steps run
    // inside the modal loop. If they leave the screen in its run, endDialog(-2) ends it, so run()
    // always returns.
    struct Driver : ui::Window {
        std::function<void()> steps;
        CWinTSMainMenu* screen = nullptr;
        std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
        {
            if (message == ui::kWmApp) {
                steps();
                if (screen->inModalRun())
                    screen->endDialog(-2);
            }
            return Window::windowProc(message, wParam, lParam);
        }
    } driver;
    driver.create(u"Driver", u"");
    driver.show(false);
    driver.steps = steps;
    driver.screen = &screen;
    // Posted before run() starts, so the first pump of the modal loop delivers it.
    ui::postMessage(driver.handle(), ui::kWmApp, 0, 0);
    const int result = screen.run();
    driver.destroy();
    return result;
}

// The global menu holds Inbox at position 0, the two sites at 1 and 2, and "Tap to Add" at 3.
// Inbox is not listed, so each listed row keeps its global position as item data. Select and tap
// end the run with 0xFE00 plus that data, tap-and-hold with 0xFF00 plus it, and Cancel and the end
// key with 1.
TEST(WinTSMainMenu, OnlyCoolSitesAreListedAndAPickEndsWithItsGlobalPosition)
{
    TempDeviceRoot root;
    CGlobalMenuList menu(nullptr, nullptr);
    menu.addEntry("Inbox", kMenuEntryPlain, CGlobalMenuEntry::kOriginTable, 7);
    menu.addCoolSiteEntry("Site A", "a", "", "");
    menu.addCoolSiteEntry("Site B", "b", "", "");
    menu.addEntry("Tap to Add", kMenuEntryPlain, CGlobalMenuEntry::kOriginTable, 29);
    struct Case {
        const char* what;
        std::function<void(CWinTSMainMenu&)> act;
        int result;
    };
    const Case cases[] = {
        {"Select on the second listed row: 0xFE02, its global position",
            [](CWinTSMainMenu& s) {
                // The key-down is posted to the list itself and drained, so the selection moves
                // from row 0 to row 1 before Select is sent.
                ui::postMessage(s.list()->handle(), ui::kWmKeyDown, ui::kVkDown, 0);
                drainMainMenu();
                s.windowProc(ui::kWmCommand, CWinTSMainMenu::kSelect, 0);
            },
            0xFE02},
        {"a tap on a row selects it", [](CWinTSMainMenu& s) { s.list()->tap(2); }, 0xFE03},
        {"a tap-and-hold on the selected row", [](CWinTSMainMenu& s) { s.list()->tapAndHold(0); }, 0xFF01},
        {"Cancel", [](CWinTSMainMenu& s) { s.windowProc(ui::kWmCommand, CWinTSMainMenu::kCancel, 0); }, 1},
        {"an end key's release",
            [](CWinTSMainMenu& s) {
                // The key-up of F4 is given straight to PreTranslateMessage, which ends the run as
                // Cancel does.
                s.PreTranslateMessage(ui::Message {s.handle(), ui::kWmKeyUp, ui::kVkF4, 0, 0});
            },
            1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new screen for each case, since every case but the empty one ends its run.
        CWinTSMainMenu screen(&menu, u"", nullptr);
        ASSERT_TRUE(screen.createModeless(u"Configure Tessel"));
        EXPECT_EQ(rowsOf(screen), (std::vector<std::string> {"Site A@1", "Site B@2", "Tap to Add@3"}));
        EXPECT_EQ(screen.list()->selected(), 0) << "the first listed row is selected";
        EXPECT_EQ(kernel::wideToUtf8(screen.text()), "Configure Tessel");
        EXPECT_EQ(runWith(screen, [&] { c.act(screen); }), c.result);
    }

    // A menu whose only entry is not listed gives an empty list. Select then has no row to end
    // with, so runWith's fallback -2 comes back.
    CGlobalMenuList others(nullptr, nullptr);
    others.addEntry("Inbox", kMenuEntryPlain, CGlobalMenuEntry::kOriginTable, 7);
    CWinTSMainMenu empty(&others, u"", nullptr);
    ASSERT_TRUE(empty.createModeless(u"Configure Tessel"));
    EXPECT_EQ(empty.list()->itemCount(), 0);
    EXPECT_EQ(runWith(empty, [&] { empty.windowProc(ui::kWmCommand, CWinTSMainMenu::kSelect, 0); }), -2)
        << "Select on an empty list does nothing";
}

TEST(WinTSMainMenu, ResetAsksAndOnYesForcesReauthenticationAndQuits)
{
    TempDeviceRoot root;
    CGlobalMenuList menu(nullptr, nullptr);
    menu.addCoolSiteEntry("Site A", "a", "", "");
    // Runs the reader script over the host-side registry file and returns the text after
    // "\tForceReset\t", which is 12 characters long, for example "dword\t1". It returns "(none)"
    // when no line names the value.
    const auto forceReset = [&] {
        const TestCommandResult read
            = testRunCommand(testPython() + " " TESSEL_SOURCE_DIR "/tests/peers/registry_reader.py '"
                + root.hostPath("registry/HKEY_CURRENT_USER.reg") + "' 'Software\\Halvard\\Tessel' 2>&1");
        for (const std::string& line : testLines(read.output)) {
            if (line.find("\tForceReset\t") != std::string::npos)
                return line.substr(line.find("\tForceReset\t") + 12);
        }
        return std::string("(none)");
    };
    struct Case {
        int answer;
        std::string value;
        int quits;
    };
    // No leaves ForceReset unwritten and posts no quit. Yes writes DWORD 1 and posts one quit,
    // which drainMainMenu counts instead of dispatching.
    for (const Case& c : {Case {ui::kIdNo, "(none)", 0}, Case {ui::kIdYes, "dword\t1", 1}}) {
        SCOPED_TRACE(c.answer);
        CWinTSMainMenu screen(&menu, u"", nullptr);
        ASSERT_TRUE(screen.createModeless(u"Configure Tessel"));
        // Sets the answer the next message box gets, so the Reset question does not wait for
        // input.
        ui::scriptBoxAnswer(c.answer);
        screen.windowProc(ui::kWmCommand, CWinTSMainMenu::kReset, 0);
        int quits = 0;
        drainMainMenu(&quits);
        EXPECT_EQ(forceReset(), c.value);
        EXPECT_EQ(quits, c.quits);
        screen.destroy();
    }
}

// About names the build's version for each of the program's files, the one
// the engine is told in the phone information ("APP-1.0.0.0").
TEST(WinTSMainMenu, AboutShowsTheBuildsVersionOfEachFile)
{
    TempDeviceRoot root;
    CGlobalMenuList menu(nullptr, nullptr);
    CWinTSMainMenu screen(&menu, u"", nullptr);
    ASSERT_TRUE(screen.createModeless(u"Configure Tessel"));
    // The box's text and the answer given to it are appended to log/msgbox.log, which is compared
    // whole.
    screen.windowProc(ui::kWmCommand, CWinTSMainMenu::kAbout, 0);
    drainMainMenu();
    EXPECT_EQ(root.readFile("log/msgbox.log"),
        "Tessel: Tessel.exe: 1.0.0.0\nTessel.dll: 1.0.0.0\nTesselRes.dll: 1.0.0.0\nVantor.lib: 5.5.6.f\n -> "
        "OK\n");
    screen.destroy();
}

TEST(WinTSMainMenu, IconsAreKeptInFunSitesExactlyAsServedEvenUndecodable)
{
    IconRig rig;
    ASSERT_TRUE(rig.serve("icons"));
    CGlobalMenuList menu(nullptr, nullptr);
    for (const char* id : {"M1", "U1"}) {
        auto* site = static_cast<CGlobalMenuCoolSiteEntry*>(
            menu.addCoolSiteEntry((std::string("Site ") + id).c_str(), id, id, "image/jpeg"));
        CVXLMediaRefHandle icon;
        icon.setMimeType("image/jpeg");
        icon.addEntry(id, "image/jpeg", &rig.manager, -1, -1, -1, true);
        site->setIconMedia(icon);
    }
    struct Dialog : ui::Window {
        int runs = 0;
        std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
        {
            // Counts only the screen's requests to run the engine. Every message still reaches the
            // base procedure.
            runs += message == CWinTSMainMenu::kRunEngine ? 1 : 0;
            return Window::windowProc(message, wParam, lParam);
        }
    } dialog;
    dialog.create(u"Dialog", u"");
    dialog.show(false);
    // Writes the bytes to a file and keeps the first 64 characters of sha256sum's output, the hex
    // digest. This makes it comparable with served().
    const auto sha = [&](const std::string& bytes) {
        const std::string file = rig.root.hostPath("hashed.bin");
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return testRunCommand("sha256sum '" + file + "'").output.substr(0, 64);
    };
    // Hashes the icon bytes the server script gives for an id, so the stored registry data can be
    // checked byte for byte against what was served.
    const auto served = [&](const char* id) {
        return testRunCommand(
            testPython() + " " TESSEL_SOURCE_DIR "/tests/peers/vrax_server.py --icon " + id + " | sha256sum")
            .output.substr(0, 64);
    };
    {
        CWinTSMainMenu screen(&menu, u"", &dialog);
        ASSERT_TRUE(screen.createModeless(u"Configure Tessel"));
        drainMainMenu();
        EXPECT_EQ(dialog.runs, 2) << "each request asks the dialog to run the engine";
        // Pumps the icon rig until both FunSites values can be read. A value larger than the
        // buffer would not be read.
        const bool both = rig.pump([&] {
            drainMainMenu();
            std::uint8_t buffer[CWinTSMainMenu::kMaxIconBytes];
            std::uint32_t a = sizeof buffer;
            std::uint32_t b = sizeof buffer;
            return registryReadData(u"FunSites", u"Site M1", buffer, &a)
                && registryReadData(u"FunSites", u"Site U1", buffer, &b);
        });
        ASSERT_TRUE(both) << testing::PrintToString(rig.log());
        for (const char* id : {"M1", "U1"}) {
            SCOPED_TRACE(id);
            // The buffer starts at the largest icon size. After the read, size holds the stored
            // length and the string is cut to it.
            std::string bytes(CWinTSMainMenu::kMaxIconBytes, '\0');
            std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
            ASSERT_TRUE(
                registryReadData(u"FunSites", u"Site " + kernel::utf8ToWide(id), bytes.data(), &size));
            bytes.resize(size);
            EXPECT_EQ(sha(bytes), served(id));
        }
        // Only the icon that decodes adds an image, while the undecodable one is still stored.
        EXPECT_EQ(screen.images()->count(), 3) << "the decoded icon was added; the other was not";
        // With no unlisted entry ahead of them, the sites' global positions start at 0.
        EXPECT_EQ(rowsOf(screen), (std::vector<std::string> {"Site M1@0", "Site U1@1"}));
        screen.destroy();
    }

    // Cached: shown at once, nothing fetched.
    const std::size_t requests = rig.log().size();
    CWinTSMainMenu again(&menu, u"", &dialog);
    ASSERT_TRUE(again.createModeless(u"Configure Tessel"));
    // The predicate never holds, so the pump runs for its full 300 of waiting, giving any fetch
    // time to happen.
    rig.pump([] { return false; }, 300);
    EXPECT_EQ(rig.log().size(), requests);
    EXPECT_EQ(again.images()->count(), 3) << "the decodable cached icon at once";
    again.destroy();
    dialog.destroy();
}

} // namespace
