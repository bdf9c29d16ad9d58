#pragma once

#include <sys/stat.h>

#include <ctime>
#include <string>

// What tells the versions of a file apart without reading it: its identity
// (device and inode), size and times. File times move by the clock's tick, so
// a file changed shortly before it was read may change again within the same
// tick and keep its stamp: contents read then are only known to be current
// once the file is read again after the stamp has settled.
namespace tessel::kernel {

struct FileStamp {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    timespec changed {};

    static FileStamp of(const struct stat& st);
    // The file at path now; not present when nothing (or nothing readable) is there.
    static FileStamp at(const std::string& path);

    // Whether no change made after `readFrom` (when its reading began, from
    // realTimeNow) can leave the file with this stamp.
    bool settledBefore(const timespec& readFrom) const;

    bool operator==(const FileStamp& other) const;
};

timespec realTimeNow();

} // namespace tessel::kernel
