#include "platform/kernel/WakeListener.h"

#include "platform/kernel/DeviceRoot.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

namespace tessel::kernel {

namespace {

std::string wakePath(const char* name)
{
    if (!name || !*name || std::strchr(name, '/') || std::strcmp(name, ".") == 0
        || std::strcmp(name, "..") == 0)
        return {};
    const std::string folder = deviceFolder("run/wake");
    return folder.empty() ? std::string() : folder + "/" + name;
}

// Reads whatever wakes are waiting; true when there was one.
bool drain(int fd)
{
    bool woken = false;
    char bytes[64];
    ssize_t n;
    while ((n = ::read(fd, bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR))
        woken = woken || n > 0;
    return woken;
}

} // namespace

WakeListener::WakeListener(const char* name)
{
    const std::string path = wakePath(name);
    if (path.empty() || (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST))
        return;
    // Open for writing too: the FIFO never reads as ended, and the open
    // does not wait for a writer.
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISFIFO(st.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0)
        drain(fd_);
}

WakeListener::~WakeListener()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool WakeListener::wait(std::uint32_t timeoutMs)
{
    if (fd_ < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (drain(fd_))
            return true;
        // Rounded up: a wait never ends before its time.
        const auto left
            = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready {fd_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            return false;
    }
}

bool sendWake(const char* name)
{
    const std::string path = wakePath(name);
    if (path.empty())
        return false;
    // Fails (ENXIO) when nobody has the FIFO open to read.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // A listener gone since the open must not end this process by SIGPIPE.
    sigset_t pipe;
    sigset_t before;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, &before);
    const char wake = 1;
    ssize_t n;
    while ((n = ::write(fd, &wake, 1)) < 0 && errno == EINTR) { }
    // A full FIFO holds wakes already.
    const bool sent = n == 1 || (n < 0 && errno == EAGAIN);
    if (n < 0 && errno == EPIPE && !sigismember(&before, SIGPIPE)) {
        const timespec none {0, 0};
        ::sigtimedwait(&pipe, nullptr, &none);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(fd);
    return sent;
}

} // namespace tessel::kernel
