#pragma once

// For targets that read a file of the device root: one temporary root per
// process (under $TMPDIR, else /tmp), removed when the process ends, and the
// input written whole to a file in it before each run.
#include "platform/kernel/DeviceRoot.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// libFuzzer leaves by _Exit when it finds something (a crash, a timeout, too
// much memory), past the handlers atexit runs, and a process may be killed.
// So the root is made by a child in a session of its own, which tells its
// name and then waits on a pipe whose only writer is this process: the pipe
// closes when this process ends, however it ends, and the child removes the
// root. No root is there without the child that removes it.
inline std::string makeRootRemovedAtEnd(std::string pattern)
{
    int held[2];
    int named[2];
    if (pipe(held) != 0 || pipe(named) != 0)
        std::abort();
    const pid_t child = fork();
    if (child < 0)
        std::abort();
    if (child == 0) {
        close(held[1]);
        close(named[0]);
        setsid();
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2 && null >= 0; ++fd)
            dup2(null, fd);
        if (!mkdtemp(pattern.data())
            || write(named[1], pattern.data(), pattern.size()) != static_cast<ssize_t>(pattern.size()))
            _exit(1);
        close(named[1]);
        char byte;
        while (read(held[0], &byte, 1) < 0 && errno == EINTR) { }
        execlp("rm", "rm", "-rf", "--", pattern.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(held[0]);
    close(named[1]);
    fcntl(held[1], F_SETFD, FD_CLOEXEC);
    // The name is as long as the pattern; a child that failed tells nothing.
    for (std::size_t got = 0; got < pattern.size();) {
        const ssize_t n = read(named[0], pattern.data() + got, pattern.size() - got);
        if (n <= 0 && !(n < 0 && errno == EINTR))
            std::abort();
        got += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    close(named[0]);
    return pattern;
}

inline const std::string& fuzzDeviceRoot()
{
    static const std::string root = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string dir
            = makeRootRemovedAtEnd(std::string(tmp && *tmp ? tmp : "/tmp") + "/tessel-fuzz-root-XXXXXX");
        tessel::kernel::setDeviceRoot(dir);
        return dir;
    }();
    // Gone already when a normal exit returns.
    static const bool removedAtExit = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }) == 0;
    (void)removedAtExit;
    return root;
}

inline void fuzzWriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}
