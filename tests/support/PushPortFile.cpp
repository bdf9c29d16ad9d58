#include "tests/support/PushPortFile.h"

#include "platform/push/PushRouter.h"
#include "tests/support/TempDeviceRoot.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

std::uint16_t testPushPort(const TempDeviceRoot& root)
{
    // "65535\n" and one byte more, to tell a longer text.
    constexpr std::size_t kMaxText = 7;
    const int fd
        = ::open(root.hostPath(tessel::push::PushRouter::kBoundPortFile).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::string text;
    char buffer[kMaxText];
    ssize_t n = 0;
    while (text.size() < kMaxText && (n = ::read(fd, buffer, kMaxText - text.size())) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    if (text.size() < 2 || text.size() >= kMaxText || text.back() != '\n')
        return 0;
    text.pop_back();
    std::uint32_t port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return port <= 0xFFFF ? static_cast<std::uint16_t>(port) : 0;
}
