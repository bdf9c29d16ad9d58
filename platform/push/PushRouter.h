#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Our stand-in for the phone's WAP push router: a UDP socket on 127.0.0.1
// that takes connectionless WSP push datagrams. The port comes from
// device.conf ("push.port"; 0: one the system picks; absent: no push
// router). While open, the bound port is written to the device root's
// run/push.port, so a sender learns a port that was picked here: a port
// chosen free beforehand may be taken by another program before the bind.
namespace tessel::push {

class PushRouter {
public:
    static constexpr const char* kPortKey = "push.port";
    // Below the device root: the bound port as one decimal line.
    static constexpr const char* kBoundPortFile = "run/push.port";
    // The largest datagram kept whole; a longer one is refused.
    static constexpr std::size_t kMaxDatagram = 65507;
    // The socket's receive buffer asked for, in bytes.
    static constexpr int kReceiveBuffer = 1 << 20;

    PushRouter() = default;
    ~PushRouter();
    PushRouter(const PushRouter&) = delete;
    PushRouter& operator=(const PushRouter&) = delete;

    // What a receive found.
    enum class Received { Nothing, Datagram, NoMemory };

    // The port of device.conf into *port (0: any free port); none when the
    // key is absent or its value is no port. False when the heap refuses the
    // file.
    static bool configuredPort(std::optional<std::uint16_t>* port);
    // Binds 127.0.0.1:port (0 picks a free port) and writes the bound port
    // to kBoundPortFile; false with the reason in error(), also when a
    // picked port cannot be written there or the heap refuses.
    bool open(std::uint16_t port);
    // Unbinds, and removes kBoundPortFile while it still names this port
    // (where the heap refuses, the file is left).
    void close();
    bool isOpen() const { return fd_ >= 0; }
    std::uint16_t port() const { return port_; }
    int fd() const { return fd_; }
    const std::string& error() const { return error_; }

    // The next datagram waiting, without blocking. One the heap refuses room
    // for is taken off the socket and dropped (NoMemory): left there, it
    // would keep the socket readable.
    Received receive(std::string* datagram);

private:
    bool bindAndPublish(std::uint16_t port);

    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::string error_;
};

} // namespace tessel::push
