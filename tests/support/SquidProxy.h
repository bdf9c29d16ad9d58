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

    // Writes the configuration and waits until the proxy accepts connections
    // (the password kPassword for `user`). False with a reason in error()
    // when it did not come up in time.
    bool start(const std::string& user = kUser);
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
    bool waitForPort(int timeoutMs);

    std::string dir_;
    std::string error_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};
