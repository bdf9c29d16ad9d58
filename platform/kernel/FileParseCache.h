#pragma once

#include "platform/kernel/FileStamp.h"

#include <memory>
#include <mutex>
#include <string>

// What was made of a small file's contents, made again only when they
// changed. While the file keeps a settled stamp it is not read at all;
// otherwise it is read again, and parsed only when its bytes differ from
// those parsed last.
namespace tessel::kernel {

template <typename Parsed> class FileParseCache {
public:
    // read(&contents, &stamp) reads the file at path whole with the stamp of
    // what it read (false: it cannot be read, and nothing is kept);
    // parse(contents) makes a Parsed. Null when the file cannot be read.
    template <typename Read, typename Parse>
    std::shared_ptr<const Parsed> get(const std::string& path, Read read, Parse parse)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (parsed_ && settled_ && path == path_ && FileStamp::at(path) == stamp_)
            return parsed_;
        const timespec readFrom = realTimeNow();
        std::string contents;
        FileStamp stamp;
        if (!read(&contents, &stamp)) {
            parsed_.reset();
            return nullptr;
        }
        if (!parsed_ || path != path_ || contents != contents_) {
            parsed_ = std::make_shared<const Parsed>(parse(contents));
            contents_ = std::move(contents);
            path_ = path;
            ++parses_;
        }
        stamp_ = stamp;
        settled_ = stamp.settledBefore(readFrom);
        return parsed_;
    }

    // What was made of the contents just written to path (with the stamp
    // of the file written), so the next read finds them without a parse.
    void wrote(const std::string& path, std::string contents, const FileStamp& stamp, Parsed parsed)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        path_ = path;
        contents_ = std::move(contents);
        stamp_ = stamp;
        settled_ = false;
        parsed_ = std::make_shared<const Parsed>(std::move(parsed));
    }

    // How many times the contents were parsed.
    unsigned long parses() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return parses_;
    }

private:
    mutable std::mutex mutex_;
    std::string path_;
    std::string contents_;
    FileStamp stamp_;
    bool settled_ = false;
    std::shared_ptr<const Parsed> parsed_;
    unsigned long parses_ = 0;
};

} // namespace tessel::kernel
