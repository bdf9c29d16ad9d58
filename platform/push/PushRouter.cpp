#include "platform/push/PushRouter.h"

#include "platform/kernel/DeviceFacts.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/FolderLock.h"
#include "platform/kernel/PlainFile.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <new>
#include <sys/socket.h>
#include <unistd.h>

namespace tessel::push {

namespace {

std::string boundPortPath()
{
    const std::string root = tessel::kernel::deviceRoot();
    return root.empty() ? std::string() : root + "/" + PushRouter::kBoundPortFile;
}

std::string readWhole(const std::string& path)
{
    std::string text;
    tessel::kernel::PlainFileOpen outcome;
    const int fd = tessel::kernel::openPlainFile(path, &outcome);
    if (fd < 0)
        return text;
    char buffer[32];
    ssize_t n = 0;
    while (text.size() < 64 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

} // namespace

PushRouter::~PushRouter()
{
    close();
}

bool PushRouter::configuredPort(std::optional<std::uint16_t>* port)
{
    std::string text;
    if (!tessel::kernel::deviceFact(kPortKey, "", &text))
        return false;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || text[0] == '+' || !end || *end != '\0' || value > 65535)
        *port = std::nullopt;
    else
        *port = static_cast<std::uint16_t>(value);
    return true;
}

bool PushRouter::open(std::uint16_t port)
{
    close();
    error_.clear();
    try {
        return bindAndPublish(port);
    } catch (const std::bad_alloc&) {
        close();
        // Short enough to need no block of its own.
        error_ = "no memory";
        return false;
    }
}

bool PushRouter::bindAndPublish(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    // Room for a burst between two polls; the kernel caps it at its own
    // limit, and a smaller buffer still works.
    const int room = kReceiveBuffer;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        const int error = errno;
        ::close(fd);
        error_ = std::strerror(error);
        return false;
    }
    fd_ = fd;
    port_ = ntohs(address.sin_port);
    const std::string path = boundPortPath();
    const std::string folder = path.substr(0, path.rfind('/'));
    bool written = !path.empty() && tessel::kernel::makeHostFolders(folder);
    if (written) {
        tessel::kernel::FolderLock lock(folder, true);
        written = tessel::kernel::replaceFileWhole(
            path, path + "." + std::to_string(::getpid()), std::to_string(port_) + "\n");
    }
    // A port picked here is no use to a sender that cannot learn it.
    if (!written && port == 0) {
        error_ = std::string("bound, but ") + kBoundPortFile + " not written";
        close();
        return false;
    }
    return true;
}

void PushRouter::close()
{
    if (fd_ >= 0) {
        // The file goes while the port is still held, so no sender learns a
        // closed port and no other router can have written the same number;
        // the lock keeps another router from writing its port between the
        // read and the unlink.
        try {
            const std::string path = boundPortPath();
            if (!path.empty()) {
                tessel::kernel::FolderLock lock(path.substr(0, path.rfind('/')), true);
                if (readWhole(path) == std::to_string(port_) + "\n")
                    ::unlink(path.c_str());
            }
        } catch (const std::bad_alloc&) {
        }
        ::close(fd_);
    }
    fd_ = -1;
    port_ = 0;
}

PushRouter::Received PushRouter::receive(std::string* datagram)
{
    if (fd_ < 0)
        return Received::Nothing;
    bool room = true;
    try {
        datagram->resize(kMaxDatagram + 1);
    } catch (const std::bad_alloc&) {
        datagram->clear();
        room = false;
    }
    char dropped[1];
    char* into = room ? datagram->data() : dropped;
    const std::size_t size = room ? datagram->size() : sizeof dropped;
    for (;;) {
        const ssize_t n = ::recv(fd_, into, size, MSG_TRUNC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            datagram->clear();
            return Received::Nothing;
        }
        if (!room)
            return Received::NoMemory;
        // A truncated datagram is reported by its full length; it is passed
        // on cut to one byte over the limit, so the reader sees it is too long.
        datagram->resize(static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size);
        return Received::Datagram;
    }
}

} // namespace tessel::push
