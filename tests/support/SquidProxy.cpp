#include "tests/support/SquidProxy.h"

#include "tests/support/ExternalTool.h"
#include "tests/support/TestProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// MD5-crypt of the password "qtz" (salt "tessel"), as basic_ncsa_auth reads it.
constexpr const char* kPasswordHash = "$1$tessel$2MU.1prIl0rbEe7FlRLBX0";
// Bounded only against a hang: squid's start took more than 20 s at a load
// of ten times the cores.
constexpr int kStartTimeoutMs = 60000;
constexpr int kStopTimeoutMs = 10000;

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// Whether a socket listens on 127.0.0.1:port, as the kernel's table says
// (address and port in hex, state 0A). Asking by connecting would leave a
// line in squid's access log.
bool squidPortListens(std::uint16_t port)
{
    char wanted[24];
    std::snprintf(wanted, sizeof wanted, "%08X:%04X", static_cast<unsigned>(htonl(INADDR_LOOPBACK)), port);
    std::ifstream table("/proc/net/tcp");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A")
            return true;
    }
    return false;
}

} // namespace

SquidProxy::~SquidProxy()
{
    stop();
}

bool SquidProxy::available()
{
    return testCheckTool(testToolSquid()).verdict == ToolVerdict::Ready;
}

std::string SquidProxy::proxyUri(const char* user, const char* password) const
{
    return std::string("http://") + user + ":" + password + "@127.0.0.1:" + std::to_string(port_) + "/";
}

bool SquidProxy::start(const std::string& user, std::uint16_t firstPort)
{
    const ToolCheck& check = testCheckTool(testToolSquid());
    if (check.verdict != ToolVerdict::Ready) {
        error_ = check.message;
        return false;
    }
    char pattern[] = "/tmp/tessel-squid-XXXXXX";
    if (!mkdtemp(pattern)) {
        error_ = "no temporary folder";
        return false;
    }
    dir_ = pattern;
    // squid started as root drops to its own user, which must read and
    // write here.
    chmod(dir_.c_str(), 0777);
    if (!writeFile(dir_ + "/passwd", user + ":" + kPasswordHash + "\n")) {
        error_ = "cannot write the password file";
        return false;
    }
    chmod((dir_ + "/passwd").c_str(), 0644);
    // squid takes no port 0, so it gets one that was free a moment ago;
    // another program may bind it first, and then squid tries another.
    for (int tries = 0; tries < kStartTries; ++tries) {
        port_ = tries == 0 && firstPort != 0 ? firstPort : testFreePort();
        switch (startOnPort(check.path, testToolSquid().companion)) {
        case Start::Up:
            return true;
        case Start::PortTaken:
            continue;
        case Start::Failed:
            stop();
            return false;
        }
    }
    error_ = "squid found every port it tried taken: " + error_;
    stop();
    return false;
}

SquidProxy::Start SquidProxy::startOnPort(const std::string& program, const std::string& helper)
{
    name_ = "tessel" + std::to_string(getpid()) + "p" + std::to_string(port_);
    std::ostringstream conf;
    conf << "http_port 127.0.0.1:" << port_ << "\n"
         << "pid_filename " << dir_ << "/squid.pid\n"
         << "cache_log " << dir_ << "/cache.log\n"
         << "access_log stdio:" << dir_ << "/access.log\n"
         << "cache_store_log none\n"
         << "coredump_dir " << dir_ << "\n"
         << "netdb_filename none\n"
         << "pinger_enable off\n"
         << "cache deny all\n"
         << "cache_mem 1 MB\n"
         << "visible_hostname tessel-test-proxy\n"
         << "shutdown_lifetime 0 seconds\n"
         << "dns_nameservers 127.0.0.1\n"
         << "auth_param basic program " << helper << " " << dir_ << "/passwd\n"
         << "auth_param basic children 2\n"
         << "auth_param basic realm tessel\n"
         << "acl authenticated proxy_auth REQUIRED\n"
         << "http_access allow authenticated\n"
         << "http_access deny all\n";
    ::unlink((dir_ + "/cache.log").c_str());
    if (!writeFile(dir_ + "/squid.conf", conf.str())) {
        error_ = "cannot write the configuration";
        return Start::Failed;
    }
    chmod((dir_ + "/squid.conf").c_str(), 0644);

    pid_ = testSpawn({program, "-N", "-n", name_, "-f", dir_ + "/squid.conf"}, dir_ + "/squid.out");
    if (pid_ < 0) {
        error_ = "cannot start squid";
        return Start::Failed;
    }
    // Only squid's own line says the port is its: a connection that is
    // accepted may come from whoever took the port. squid writes the line
    // before it listens, and a connect in between is refused.
    const std::string accepting = "Accepting HTTP Socket connections at ";
    const std::string local = " local=127.0.0.1:" + std::to_string(port_) + " ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    for (;;) {
        const std::string log = cacheLog();
        const std::size_t at = log.find(accepting);
        if (at != std::string::npos && log.find(local, at) != std::string::npos && squidPortListens(port_))
            return Start::Up;
        int status = 0;
        const bool ended = waitpid(pid_, &status, WNOHANG) == pid_;
        if (ended || std::chrono::steady_clock::now() >= deadline) {
            if (!ended)
                testStopProcess(pid_, kStopTimeoutMs);
            pid_ = -1;
            removeSharedMemory();
            const std::string last = cacheLog();
            error_ = "squid did not come up on port " + std::to_string(port_) + ": " + last;
            return ended && last.find("Address already in use") != std::string::npos ? Start::PortTaken
                                                                                     : Start::Failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// squid leaves them behind when it ends otherwise than by its own shut-down.
void SquidProxy::removeSharedMemory() const
{
    DIR* shm = ::opendir("/dev/shm");
    if (!shm)
        return;
    while (dirent* entry = ::readdir(shm)) {
        if (std::string(entry->d_name).rfind(name_ + "-", 0) == 0)
            ::unlink(("/dev/shm/" + std::string(entry->d_name)).c_str());
    }
    ::closedir(shm);
}

std::string SquidProxy::cacheLog() const
{
    std::ifstream log(dir_ + "/cache.log");
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
}

void SquidProxy::stop()
{
    if (pid_ > 0) {
        // squid's own shut-down ends a second after it begins, whatever its
        // lifetime; nothing of it is read once stopped, so it is killed at
        // once and the shared memory segments it would remove go here.
        testStopProcess(pid_, 0);
        pid_ = -1;
        removeSharedMemory();
    }
    if (!dir_.empty()) {
        std::string command = "rm -rf '" + dir_ + "'";
        if (std::getenv("TESSEL_KEEP_SQUID_DIR") == nullptr)
            (void)std::system(command.c_str());
        dir_.clear();
    }
}

std::string SquidProxy::accessLog() const
{
    std::ifstream log(dir_ + "/access.log");
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
}

std::vector<std::string> SquidProxy::accessLogLines(const std::string& text, std::size_t atLeast) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        std::ifstream log(dir_ + "/access.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);)
            if (line.find(text) != std::string::npos)
                lines.push_back(line);
        if (lines.size() >= atLeast || std::chrono::steady_clock::now() >= deadline)
            return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
