#pragma once

#include "engine/core/platform/VXLPlatformFileStore.h"
#include "engine/core/platform/VXLPlatformFileStream.h"
#include "engine/core/platform/VXLPlatformStatus.h"

#include <string>
#include <utility>

// Streams that refuse to open one name for reading, as a file without read
// permission or on a failing medium does.
class RefusingOpenStream : public CVXLPlatformFileStream {
public:
    RefusingOpenStream(const CVXLString& folder, std::string refused)
        : CVXLPlatformFileStream(folder, PlatformNameRule::InFolder)
        , refused_(std::move(refused))
    {
    }
    void open(const char* name, std::uint32_t mode, CVXLCallback* sink) override
    {
        if (mode == kStreamRead && refused_ == name)
            return vxlReport(sink, kPlatformOpenFailed);
        CVXLPlatformFileStream::open(name, mode, sink);
    }

private:
    std::string refused_;
};

// A file store whose streams refuse to open `refused` for reading.
class RefusingOpenFileStore : public CVXLPlatformFileStore {
public:
    std::string refused;
    CVXLPlatformFileStream* openStream() override { return new RefusingOpenStream(folder(), refused); }
};
