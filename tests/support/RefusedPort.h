#pragma once

#include <cstdint>

// A TCP port on 127.0.0.1 that refuses connections for the object's life: a
// socket bound to it that never listens holds it, so no other program can
// bind it meanwhile, as it could a port found free and let go.
class RefusedPort {
public:
    RefusedPort();
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    // Host byte order; 0 when no port could be bound.
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};
