#include "platform/kernel/DeviceLog.h"

#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tessel::kernel {

namespace {

// Not blocking: a pipe put under the name, with nothing reading it, would
// hold the writer (and every later one) for good.
int openLog(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

void appendDeviceLog(const char* name, std::string_view line)
{
    std::string folder = deviceFolder("log");
    if (folder.empty())
        return;
    std::string path = folder + "/" + name + ".log";
    int fd = openLog(path);
    if (fd < 0)
        return;
    // A full log moves aside, replacing the one before, so logs that are
    // written for as long as the phone runs keep a bounded size. Writers
    // that meet it full at once move it only once: the others find the name
    // on a new file under the lock, and a line written to the old one is in
    // the file set aside.
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && opened.st_size >= kMaxDeviceLogBytes) {
        // Moving the log without the lock could move another writer's fresh
        // log over the full one.
        flockThroughSignals(fd, LOCK_EX);
        struct stat named;
        if (::stat(path.c_str(), &named) == 0 && sameFile(opened, named))
            std::rename(path.c_str(), (path + ".old").c_str());
        ::close(fd);
        fd = openLog(path);
        if (fd < 0)
            return;
    }
    // One write per line, so lines of concurrent writers never interleave.
    std::string text(line);
    text += '\n';
    [[maybe_unused]] ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

} // namespace tessel::kernel
