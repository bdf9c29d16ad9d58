/*
 * Reads the push router's port file below a device root and accepts it only as one decimal line.
 */
#include "tests/support/PushPortFile.h"

#include "platform/push/PushRouter.h"
#include "tests/support/TempDeviceRoot.h"

#include <charconv>
#include <string>

std::uint16_t testPushPort(const TempDeviceRoot& root)
{
    const std::string text = root.readFile(tessel::push::PushRouter::kBoundPortFile);
    if (text.size() < 2 || text.back() != '\n')
        return 0;
    // Parsing stops before the final newline, and from_chars must end exactly there: "80\n" gives
    // 80, while "80x\n", "\n" or "70000\n" give 0.
    const char* const end = text.data() + text.size() - 1;
    std::uint32_t port = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, port);
    return error == std::errc() && stop == end && port <= 0xFFFF ? static_cast<std::uint16_t>(port) : 0;
}
