#pragma once

// For targets that read a file of the device root: one temporary root per
// process (under $TMPDIR, else /tmp), removed when the process exits, and
// the input written whole to a file in it before each run.
#include "platform/kernel/DeviceRoot.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

inline const std::string& fuzzDeviceRoot()
{
    static const std::string root = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessel-fuzz-root-XXXXXX";
        const char* dir = mkdtemp(pattern.data());
        if (!dir)
            std::abort();
        tessel::kernel::setDeviceRoot(dir);
        return std::string(dir);
    }();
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
