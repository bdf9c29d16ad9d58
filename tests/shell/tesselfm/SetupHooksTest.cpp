/*
 * Tests the library's setup hooks. installExit asks through a message box whether to reset and
 * logs a reboot only on yes. uninstallExit closes a running Inbox, ending it by process id if it
 * ignores the close, then removes Application Data/Tessel inside the device root. Each case builds
 * its own TempDeviceRoot or ShellHostRig, plants files, links, window tables or sockets, calls the
 * hook and checks what remains on disk and which processes still run.
 */
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowSystem.h"
#include "tests/shell/tesselfm/FmLibrary.h"
#include "tests/shell/tesselfm/ShellHostRig.h"
#include "tests/support/DialogScreen.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace tessel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(SetupHooks, InstallExitResetsOnlyWhenTheUserSaysYes)
{
    struct Case {
        int answer;
        std::string reboots;
    };
    // Yes must log one reboot and No none; in both cases the hook returns 0.
    for (const Case& c : {Case {ui::kIdYes, "reboot\n"}, Case {ui::kIdNo, ""}}) {
        TempDeviceRoot root;
        FmLibrary library;
        ASSERT_TRUE(library.loaded()) << library.error;
        DialogScreen<ui::Dialog> screen(u"Installer");
        // The answer is scripted on the dialog's thread before installExit, so the message box it
        // shows there takes that answer.
        const std::int64_t answer = ui::callOnThread(screen.thread.threadId(), [&] {
            ui::scriptBoxAnswer(c.answer);
            return static_cast<std::int64_t>(
                library.installExit(screen.thread.dialog->handle(), u"", 0, 0, 0, 0, 0));
        });
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(root.readFile("log/reboot.log"), c.reboots) << c.answer;
    }
}

TEST(SetupHooks, UninstallExitClosesTheInboxAndRemovesTheDataFolderNeverFollowingALink)
{
    ShellHostRig rig;
    // A sibling folder outside the device root, reached only through a link planted in Outbox.
    const std::string away
        = rig.root.hostPath("../" + fs::path(rig.root.path()).filename().string() + "-away");
    fs::create_directories(away);
    rig.root.writeFile("Application Data/Tessel/_vxl.reg", "settings");
    rig.root.writeFile("Application Data/Tessel/Outbox/item_1.oq", "item");
    rig.root.writeFile("My Documents/keep.jpg", "a picture");
    rig.root.writeFile("Application Data/Volatile/note.txt", "volatile");
    std::ofstream(away + "/outside.txt") << "outside";
    // Three links inside the data folder, to My Documents, to a picture file and to the outside
    // folder: removing the folder must take the links and leave their targets.
    fs::create_directory_symlink(
        rig.root.hostPath("My Documents"), rig.root.hostPath("Application Data/Tessel/docs"));
    fs::create_symlink(
        rig.root.hostPath("My Documents/keep.jpg"), rig.root.hostPath("Application Data/Tessel/pic"));
    fs::create_directory_symlink(away, rig.root.hostPath("Application Data/Tessel/Outbox/away"));

    const pid_t inbox = rig.startInbox();
    ASSERT_GT(inbox, 0) << rig.root.readFile("inbox.out");

    FmLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error;
    // The running Inbox exits with 0 after its close, the data folder goes, and the linked files,
    // the volatile note and the outside file all remain.
    EXPECT_EQ(library.uninstallExit(0), 0);
    EXPECT_EQ(testAwaitExit(inbox, 10s), 0) << "closed by its WM_CLOSE";
    EXPECT_FALSE(rig.root.exists("Application Data/Tessel"));
    EXPECT_EQ(rig.root.readFile("My Documents/keep.jpg"), "a picture");
    EXPECT_EQ(rig.root.readFile("Application Data/Volatile/note.txt"), "volatile");
    EXPECT_TRUE(fs::exists(away + "/outside.txt"));
    fs::remove_all(away);

    // Without an Inbox only the folder goes.
    rig.root.writeFile("Application Data/Tessel/_vxl.reg", "settings");
    // A second call with no Inbox running still removes the rewritten folder and leaves the
    // volatile folder.
    EXPECT_EQ(library.uninstallExit(0), 0);
    EXPECT_FALSE(rig.root.exists("Application Data/Tessel"));
    EXPECT_TRUE(rig.root.exists("Application Data/Volatile/note.txt"));
}

TEST(SetupHooks, AnInboxThatDoesNotCloseIsEndedByItsProcessIdAfterASecond)
{
    ShellHostRig rig;
    // deafinbox shows its window and logs that it ignored WM_CLOSE, so only ending its process
    // stops it.
    const pid_t deaf = testSpawn({TESSEL_BINARY_DIR "/bin/deafinbox"}, rig.root.hostPath("deafinbox.out"));
    ASSERT_GT(deaf, 0);
    ASSERT_TRUE(rig.awaitInFile("log/deafinbox.log", "shown")) << rig.root.readFile("deafinbox.out");
    rig.root.writeFile("Application Data/Tessel/_vxl.reg", "settings");
    FmLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(library.uninstallExit(0), 0);
    // The call takes at least a second, the wait before the Inbox is killed; its exit status is
    // then 128 plus SIGKILL.
    EXPECT_GE(std::chrono::steady_clock::now() - began, 1000ms);
    EXPECT_EQ(testAwaitExit(deaf, 10s), 128 + SIGKILL);
    EXPECT_EQ(rig.root.readFile("log/deafinbox.log"), "shown\nignored WM_CLOSE\n");
    EXPECT_FALSE(rig.root.exists("Application Data/Tessel"));
}

TEST(SetupHooks, AnInboxTableLeftByACrashedInboxNeverEndsTheProcessNowBearingItsId)
{
    struct Case {
        const char* name;
        bool staleSocket; // the crashed Inbox's socket file left behind
    };
    const Case cases[] = {
        {"no socket", false},
        {"a socket no one reads", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDeviceRoot root;
        // Another program now runs under the id the crashed Inbox had.
        const pid_t other = testSpawn({"/bin/sleep", "60"}, root.hostPath("other.out"));
        ASSERT_GT(other, 0);
        char handle[32];
        // The handle holds the process id shifted up 32 bits with 1 below, e.g. id 4242 gives
        // 109200000001; the table line is that handle and two tab-separated fields.
        std::snprintf(handle, sizeof handle, "%llx", (static_cast<unsigned long long>(other) << 32) | 1);
        root.writeFile("run/win/" + std::to_string(other), std::string(handle) + "\tInbox.MainWnd\tInbox\n");
        if (c.staleSocket) {
            fs::create_directories(root.hostPath("run/sock"));
            const std::string path = root.hostPath("run/sock/" + std::to_string(other));
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            ASSERT_LT(path.size(), sizeof address.sun_path);
            // Binding creates the socket file; closing the descriptor leaves the file with no one
            // reading it.
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
        }
        root.writeFile("Application Data/Tessel/_vxl.reg", "settings");
        FmLibrary library;
        ASSERT_TRUE(library.loaded()) << library.error;
        EXPECT_EQ(library.uninstallExit(0), 0);
        EXPECT_FALSE(root.exists("Application Data/Tessel"));
        ::kill(other, SIGTERM);
        EXPECT_EQ(testAwaitExit(other, 10s), 128 + SIGTERM) << "the other program was left alone";
    }
}

TEST(SetupHooks, UninstallExitRemovesALinkInPlaceOfTheFolderAndNeverLeavesTheDeviceRoot)
{
    struct Case {
        const char* name;
        const char* link; // made a link to the target folder
        bool linkRemoved;
    };
    const Case cases[] = {
        {"the data folder is a link", "Application Data/Tessel", true},
        {"a folder above it leads out of the root", "Application Data", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDeviceRoot root;
        const std::string target = root.path() + "-target";
        fs::create_directories(target + "/Tessel");
        std::ofstream(target + "/Tessel/_vxl.reg") << "settings";
        fs::create_directories(fs::path(root.hostPath(c.link)).parent_path());
        // Either the data folder itself or Application Data above it is made a link to a folder
        // beside the root.
        fs::create_directory_symlink(
            std::string(c.link) == "Application Data" ? target : target + "/Tessel", root.hostPath(c.link));
        FmLibrary library;
        ASSERT_TRUE(library.loaded()) << library.error;
        EXPECT_EQ(library.uninstallExit(0), 0);
        // A link that is the data folder is removed; a link above it is left alone, so nothing
        // outside the root is reached; either way the target's file stays.
        EXPECT_EQ(fs::is_symlink(root.hostPath(c.link)), !c.linkRemoved);
        EXPECT_TRUE(fs::exists(target + "/Tessel/_vxl.reg")) << "the link's target stays whole";
        fs::remove_all(target);
    }
}

} // namespace
