/*
 * Takes flock locks on a folder's ".lock" file for as long as the descriptor is open. It also
 * replaces files whole: write a temporary, fsync it, rename it over the target, then fsync the
 * folder.
 */
#include "platform/kernel/FolderLock.h"

#include "platform/kernel/PlainFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace tessel::kernel {

namespace {

void syncFolder(const std::string& folder)
{
    // Syncing the folder makes the rename itself durable; if the folder cannot be opened this is
    // skipped, and the replace still reports success.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

int flockThroughSignals(int fd, int operation)
{
    int taken;
    do {
        // Only EINTR repeats; any other error is returned to the caller.
        taken = ::flock(fd, operation);
    } while (taken != 0 && errno == EINTR);
    return taken;
}

FolderLock::FolderLock(const std::string& folder, bool exclusive)
{
    const std::string path = folder + "/.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return;
    // A caught signal is no reason to go on without the lock.
    if (flockThroughSignals(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        ::close(fd_);
        // With fd_ at -1, held() reports false and the destructor closes nothing.
        fd_ = -1;
    }
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool replaceFileWhole(const std::string& path, const std::string& temp, const std::string& text)
{
    const int fd = createFileAfresh(temp);
    if (fd < 0)
        return false;
    bool ok = writeWhole(fd, text) && ::fsync(fd) == 0;
    // close is checked too, since it can report a deferred write error, and the descriptor is
    // closed on every path.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // The folder is everything before the last slash: "/r/registry/x.reg" syncs "/r/registry".
    syncFolder(path.substr(0, path.rfind('/')));
    return true;
}

} // namespace tessel::kernel
