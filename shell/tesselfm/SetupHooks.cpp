/*
 * Closes a running Inbox and deletes a phone folder tree on the host. CloseInbox finds the Inbox
 * window and posts kWmClose to it; if its process is still alive after kInboxCloseWaitMs, it kills
 * that process. DeleteFolderTree maps the phone path and refuses one whose parent resolves outside
 * the device root. It then removes a file or link directly, or empties a folder through
 * emptyFolder before removing it.
 */
#include "shell/tesselfm/SetupHooks.h"

#include "platform/ipc/WindowExchange.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/ui/UiMessages.h"
#include "shell/tesselfm/FmModule.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

namespace tessel::fm {

namespace {

// Empties the folder open as fd, never following a link; true when all went.
bool emptyFolder(int fd)
{
    // fdopendir takes fd over, so closedir closes it; when fdopendir fails, fd is closed here, so
    // the caller gives fd up either way.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool whole = true;
    // A failed entry is skipped rather than ending the walk: the rest are still removed, and only
    // the result turns false.
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info { };
        if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            whole = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const int child
                = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !emptyFolder(child)) {
                whole = false;
                continue;
            }
            // The unlink comes before && whole, so it is still tried after an earlier failure.
            whole = ::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR) == 0 && whole;
        } else {
            whole = ::unlinkat(::dirfd(dir), name.c_str(), 0) == 0 && whole;
        }
    }
    ::closedir(dir);
    return whole;
}

std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    // Empty when the path cannot be resolved, which the caller takes as a refusal.
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

} // namespace

bool CloseInbox()
{
    const ui::WindowHandle window = ipc::findWindow(kInboxWindowClass, nullptr);
    if (!window)
        return false;
    const std::uint32_t pid = ui::handleProcess(window);
    // No one reads the window's posts: the table was left by an Inbox that
    // ended, and its id may now be another program's.
    if (!ipc::postToProcess(window, ui::kWmClose, 0, 0)) {
        fmLog("CloseInbox: process %d takes no posts, left alone", static_cast<int>(pid));
        return false;
    }
    // Polled every 10 ms. The answer stays true once the post went, whether the process closed or
    // was killed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kInboxCloseWaitMs);
    while (ipc::processAlive(pid)) {
        if (std::chrono::steady_clock::now() >= until) {
            fmLog("CloseInbox: process %d did not close, killed", static_cast<int>(pid));
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool DeleteFolderTree(const std::string& phoneFolder)
{
    std::string host;
    if (!kernel::mapPhonePath(phoneFolder, &host))
        return false;
    const std::size_t slash = host.rfind('/');
    const std::string root = realPath(kernel::deviceRoot());
    const std::string parent = realPath(host.substr(0, slash));
    // A folder above it that is a link out of the device root is not followed.
    if (root.empty() || parent.empty() || (parent != root && parent.rfind(root + "/", 0) != 0)) {
        fmLog("DeleteFolderTree: %s leaves the device root, not deleted", phoneFolder.c_str());
        return false;
    }
    // Only the parent is resolved and the last part is kept as given, so lstat sees a link itself
    // and unlink removes the link, not what it points to.
    const std::string path = parent + host.substr(slash);
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(path.c_str()) == 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool whole = emptyFolder(fd);
    return ::rmdir(path.c_str()) == 0 && whole;
}

} // namespace tessel::fm
