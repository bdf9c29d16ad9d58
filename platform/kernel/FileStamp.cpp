/*
 * Builds file stamps from stat, compares them, and decides whether a stamp is settled. A stamp is
 * settled when both of its times lie before the moment reading began, less a margin for the file
 * system's clock tick.
 */
#include "platform/kernel/FileStamp.h"

namespace tessel::kernel {

namespace {

// Longer than any file system's tick for file times, with room for the
// coarse clock the kernel stamps files by lagging the one read here.
constexpr long kSettleNanoseconds = 50'000'000;

bool before(const timespec& a, const timespec& b)
{
    // Seconds first, then nanoseconds; tv_nsec is taken to lie in [0, 1e9).
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool same(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

FileStamp FileStamp::of(const struct stat& st)
{
    return FileStamp {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

FileStamp FileStamp::at(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? of(st) : FileStamp {};
}

bool FileStamp::settledBefore(const timespec& readFrom) const
{
    if (!present)
        return true;
    // Worked example: readFrom 10.020 s gives tv_nsec 20,000,000 − 50,000,000 = −30,000,000, which
    // borrows to 9.970 s.
    timespec settled = readFrom;
    settled.tv_nsec -= kSettleNanoseconds;
    if (settled.tv_nsec < 0) {
        settled.tv_nsec += 1'000'000'000;
        --settled.tv_sec;
    }
    return before(modified, settled) && before(changed, settled);
}

bool FileStamp::operator==(const FileStamp& other) const
{
    if (present != other.present)
        return false;
    // Two absent stamps are equal whatever their other fields hold.
    return !present
        || (device == other.device && inode == other.inode && size == other.size
            && same(modified, other.modified) && same(changed, other.changed));
}

timespec realTimeNow()
{
    // The file times are on this clock; if the call fails the result stays zero.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

} // namespace tessel::kernel
