#pragma once

#include "tests/support/ExternalTool.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// A real squid on 127.0.0.1 with its own configuration in a temporary folder:
// Basic proxy authentication through the NCSA helper, no disk cache, nothing
// outside the folder. Start and stop are bounded in time; the destructor
// stops a proxy that is still running. Tests first require testToolSquid()
// (tests/support/ExternalTool.h), which decides whether they skip or fail.
class SquidProxy {
public:
    static constexpr const char* kUser = "user@nai.example";
    static constexpr const char* kPassword = "qtz";

    SquidProxy() = default;
    ~SquidProxy();
    SquidProxy(const SquidProxy&) = delete;
    SquidProxy& operator=(const SquidProxy&) = delete;

    // Whether squid is there and runs (benchmarks go without it).
    static bool available();

    // Writes the configuration and waits until the proxy says it accepts
    // connections on its port and the port listens (the password kPassword
    // for `user`); a port taken before squid bound it is replaced by
    // another, a few times. False with a reason in error() when it did not
    // come up in time. A test of that gives the first port to try.
    bool start(const std::string& user = kUser, std::uint16_t firstPort = 0);
    void stop();

    std::uint16_t port() const { return port_; }
    const std::string& error() const { return error_; }
    // "http://user:password@127.0.0.1:port/" for a request's proxy URI.
    std::string proxyUri(const char* user = kUser, const char* password = kPassword) const;
    // The proxy's access log so far (one line per request it served).
    std::string accessLog() const;
    // Its lines that hold `text`. squid writes a request's line once the
    // request has ended, which can be after its client has the reply: with
    // `atLeast`, waits up to ten seconds for that many lines.
    std::vector<std::string> accessLogLines(const std::string& text, std::size_t atLeast = 0) const;

private:
    // Starts tried on ports that were taken before squid bound them.
    static constexpr int kStartTries = 5;
    enum class Start { Up, PortTaken, Failed };

    Start startOnPort(const std::string& program, const std::string& helper);
    std::string cacheLog() const;
    void removeSharedMemory() const;

    std::string dir_;
    std::string error_;
    // squid's service name (-n), which names its shared memory segments.
    std::string name_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};
