#pragma once

#include <cstdint>

class TempDeviceRoot;

// The port a program's push router wrote below the root (run/push.port, one
// decimal line). 0 while the file is not there, or when what it holds is no
// port. A caller that waits for the file polls.
std::uint16_t testPushPort(const TempDeviceRoot& root);
