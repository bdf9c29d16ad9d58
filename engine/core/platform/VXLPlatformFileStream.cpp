/*
 * Gives the engine streams onto files of a store folder, each call reporting its status through a
 * callback or sink. A replace never writes the named file: open creates a hidden temporary beside
 * it, writes go there, and close syncs the bytes, renames the temporary over the name and syncs
 * the folder, or deletes the temporary and keeps the old file. platformKeepCopy copies a file the
 * same way. platformSweepTemporaries deletes temporaries left by processes that no longer run,
 * recognising them by the pid that temporaryFor puts into their names.
 */
#include "engine/core/platform/VXLPlatformFileStream.h"

#include "engine/core/platform/VXLPlatformStatus.h"
#include "platform/kernel/DeviceRoot.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace {

// Paired with the pid, this counter keeps temporary names distinct between threads of this
// process; the pid keeps them distinct between processes.
std::atomic<std::uint32_t> gTemporaryCount {0};
constexpr const char* kTemporaryMark = ".tmp-";
// Folders below a store are a few levels deep; the sweep goes no deeper.
constexpr int kMaxSweepDepth = 8;
constexpr std::size_t kCopyChunkBytes = 64 * 1024;

// Example: "/store/a.dat" gives "/store"; "/a.dat" or a path without a slash gives "/".
std::string parentOf(const std::string& hostPath)
{
    std::size_t slash = hostPath.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : hostPath.substr(0, slash);
}

// Syncs the folder a file lies in; the folder's path is cut out on the
// stack, so a close whose rename is done never waits for the heap.
void syncParentOf(const char* hostPath)
{
    char folder[PATH_MAX];
    const char* slash = std::strrchr(hostPath, '/');
    // Example: "/s/f" has its slash at 2, giving the folder "/s"; "/f" gives length 1 and the
    // folder "/".
    const std::size_t length = !slash || slash == hostPath ? 1 : static_cast<std::size_t>(slash - hostPath);
    // A folder path too long for the buffer is not synced, and no error is reported.
    if (length >= sizeof folder)
        return;
    std::memcpy(folder, slash && slash != hostPath ? hostPath : "/", length);
    folder[length] = '\0';
    int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A name that listings skip (it starts with ".") and no other writer uses.
std::string temporaryFor(const std::string& hostPath)
{
    std::size_t slash = hostPath.rfind('/');
    // Example: "/s/file" gives "/s/.file.tmp-1234-7". The ".tmp-" written here must stay equal to
    // kTemporaryMark, or sweeps would never recognise these names.
    return hostPath.substr(0, slash + 1) + "." + hostPath.substr(slash + 1) + ".tmp-"
        + std::to_string(::getpid()) + "-" + std::to_string(gTemporaryCount.fetch_add(1));
}

bool allDigits(std::string_view text)
{
    // At most ten digits, which covers every 32-bit value.
    if (text.empty() || text.size() > 10)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The pid of a name temporaryFor made, or 0 for any other name.
pid_t temporaryOwner(std::string_view name)
{
    // The last mark is taken, so a target name that itself contains ".tmp-" still parses. mark < 2
    // demands at least one character between the leading dot and the mark. Example:
    // ".f.tmp-1234-7" has its mark at 2, giving tail "1234-7" and pid 1234.
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2)
        return 0;
    const std::string_view tail = name.substr(mark + std::char_traits<char>::length(kTemporaryMark));
    const std::size_t dash = tail.find('-');
    if (dash == std::string_view::npos || !allDigits(tail.substr(0, dash))
        || !allDigits(tail.substr(dash + 1)))
        return 0;
    const unsigned long pid = std::stoul(std::string(tail.substr(0, dash)));
    // A zero pid, or one beyond the positive range of pid_t, marks no temporary.
    return pid > 0 && pid <= 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

bool processAlive(pid_t pid)
{
    // Signal 0 only probes for the process. Any failure other than ESRCH (such as EPERM) still
    // means the process exists, and this process counts as alive, so only temporaries whose writer
    // is certainly gone are removed.
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH;
}

// The entry's type from the listing where the file system gives it, so only
// names of the temporary pattern cost a look at the file.
bool entryIs(DIR* dir, const dirent* entry, mode_t type)
{
    // DTTOIF turns the listing's type into mode bits. Without it, lstat-style lookup makes a
    // symbolic link neither a folder nor a regular file, so links are never followed or deleted.
    if (entry->d_type != DT_UNKNOWN)
        return static_cast<mode_t>(DTTOIF(entry->d_type)) == type;
    struct stat st;
    return ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
        && (st.st_mode & S_IFMT) == type;
}

// Returns how many temporaries were removed; a folder that cannot be opened counts 0.
std::uint32_t sweepHostFolder(const std::string& folder, int depth)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    std::uint32_t removed = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // Folders are searched, not deleted, down to kMaxSweepDepth levels below the starting
        // folder.
        if (entryIs(dir, entry, S_IFDIR)) {
            if (depth < kMaxSweepDepth)
                removed += sweepHostFolder(folder + "/" + entry->d_name, depth + 1);
            continue;
        }
        const pid_t owner = temporaryOwner(name);
        // The name test comes first, so the type lookup and liveness check run only for names of
        // the temporary pattern.
        if (owner != 0 && entryIs(dir, entry, S_IFREG) && !processAlive(owner)
            && ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

// Resumes after short writes and interrupted calls; a write returning 0 counts as failure, so the
// loop cannot spin forever.
bool writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies from into a temporary beside to, then renames it over to.
bool copyReplacing(const std::string& from, const std::string& to)
{
    // Every block is taken before a file is opened: a refusal leaves none open.
    const std::string temporary = temporaryFor(to);
    std::string chunk(kCopyChunkBytes, '\0');
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // O_EXCL makes the open fail rather than write into an existing file of that name.
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    while (ok) {
        const ssize_t n = ::read(in, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // End of file (0) ends the copy successfully; a read error fails it.
            ok = n == 0;
            break;
        }
        ok = writeAll(out, chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(in);
    if (out >= 0) {
        // fsync runs before the &&, so the descriptor is synced and closed even when copying
        // already failed.
        ok = ::fsync(out) == 0 && ok;
        ok = ::close(out) == 0 && ok;
    }
    // The rename replaces the destination in one step, so a reader sees either the old file or the
    // whole copy; syncing the folder makes the new name durable.
    if (ok && ::rename(temporary.c_str(), to.c_str()) == 0) {
        syncParentOf(to.c_str());
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

} // namespace

// Both names are joined with the InFolder rule, so neither can leave the folder. A heap failure
// while building the paths or the copy buffer returns false.
bool platformKeepCopy(const CVXLString& folder, const char* name, const char* copyName)
{
    CVXLString from;
    CVXLString to;
    std::string hostFrom;
    std::string hostTo;
    try {
        return platformJoinName(folder, name, PlatformNameRule::InFolder, &from)
            && platformJoinName(folder, copyName, PlatformNameRule::InFolder, &to)
            && tessel::kernel::mapPhonePath(from.c_str(), &hostFrom)
            && tessel::kernel::mapPhonePath(to.c_str(), &hostTo) && copyReplacing(hostFrom, hostTo);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::uint32_t platformSweepTemporaries(const CVXLString& folder)
{
    std::string host;
    // A folder that cannot be mapped sweeps nothing.
    return tessel::kernel::mapPhonePath(folder.c_str(), &host) ? sweepHostFolder(host, 0) : 0;
}

CVXLPlatformFileStream::CVXLPlatformFileStream(const CVXLString& folder, PlatformNameRule rule)
    : folder_(folder)
    , rule_(rule)
{
}

CVXLPlatformFileStream::~CVXLPlatformFileStream()
{
    // A replace never closed is abandoned: the old file stays.
    discardTemporary();
    if (fd_ >= 0)
        ::close(fd_);
}

// Clearing the path makes later calls, including the destructor's, do nothing.
void CVXLPlatformFileStream::discardTemporary()
{
    if (temporaryPath_.length() > 0)
        ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
}

void CVXLPlatformFileStream::open(const char* name, std::uint32_t mode, CVXLCallback* sink)
{
    // A second open is refused and leaves the open file untouched.
    if (fd_ >= 0)
        return vxlReport(sink, kPlatformAlreadyOpen);
    CVXLString phonePath;
    std::string host;
    // Not blocking: a pipe under the name would wait for its other end.
    int flags = O_CLOEXEC | O_NONBLOCK;
    std::string target;
    // The paths are made before anything is opened; one the heap refuses
    // fails the open.
    try {
        // When set, hostPathOf_ maps the name on its own; otherwise the folder and rule join it
        // and the result is mapped to a host path.
        const bool named = hostPathOf_ ? hostPathOf_(name, &host)
                                       : platformJoinName(folder_, name, rule_, &phonePath)
                && tessel::kernel::mapPhonePath(phonePath.c_str(), &host);
        // Modes above kStreamReplace are refused; every accepted mode other than read, write and
        // append is a replace.
        if (mode > kStreamReplace || !named)
            return vxlReport(sink, kPlatformOpenFailed);
        // Writing modes create any missing parent folders first.
        if (mode != kStreamRead && !tessel::kernel::makeHostFolders(parentOf(host)))
            return vxlReport(sink, kPlatformOpenFailed);
        target = host;
        switch (mode) {
        case kStreamRead:
            flags |= O_RDONLY;
            break;
        case kStreamWrite:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case kStreamAppend:
            flags |= O_WRONLY | O_CREAT | O_APPEND;
            break;
        default:
            flags |= O_WRONLY | O_CREAT | O_EXCL;
            // A replace opens a fresh temporary exclusively; hostPath_ keeps the real name for
            // close.
            target = temporaryFor(host);
            break;
        }
    } catch (const std::bad_alloc&) {
        return vxlReport(sink, kPlatformOpenFailed);
    }
    int fd;
    // Retried while a signal interrupts the open.
    do {
        fd = ::open(target.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    struct stat st;
    // Folders and FIFOs are refused once opened; non-blocking mode let a FIFO's open return
    // instead of waiting.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0)
        return vxlReport(sink, kPlatformOpenFailed);
    // A replace that could not keep its paths could neither finish nor
    // take back its temporary.
    if (!hostPath_.assign(host.data(), static_cast<std::uint32_t>(host.size()))
        || (mode == kStreamReplace
            && !temporaryPath_.assign(target.data(), static_cast<std::uint32_t>(target.size())))) {
        ::close(fd);
        // A replace's temporary is deleted so nothing of the failed open remains.
        if (mode == kStreamReplace)
            ::unlink(target.c_str());
        return vxlReport(sink, kPlatformOpenFailed);
    }
    // The stream's state changes only after everything succeeded, and an earlier write failure is
    // forgotten.
    fd_ = fd;
    mode_ = mode;
    writeFailed_ = false;
    vxlReport(sink, kPlatformOk);
}

void CVXLPlatformFileStream::close(CVXLCallback* sink)
{
    // A replace syncs its bytes before the rename (after a power cut the name
    // never stands for a short file) and the folder after it (the name is on
    // the disk when the close reports success).
    if (fd_ >= 0 && mode_ == kStreamReplace) {
        // A write that failed earlier fails the close, so the old file is kept. The descriptor is
        // closed whatever fsync returned.
        bool ok = !writeFailed_ && ::fsync(fd_) == 0;
        ok = ::close(fd_) == 0 && ok;
        // Cleared before the rename, so every path out leaves the stream closed.
        fd_ = -1;
        if (ok && ::rename(temporaryPath_.c_str(), hostPath_.c_str()) == 0) {
            // Cleared so discardTemporary cannot later unlink a file under that name.
            temporaryPath_.clear();
            syncParentOf(hostPath_.c_str());
            return vxlReport(sink, kPlatformOk);
        }
        discardTemporary();
        return vxlReport(sink, kPlatformCloseFailed);
    }
    if (fd_ < 0)
        return vxlReport(sink, kPlatformNotOpen);
    // Read, write and append streams only close their descriptor.
    int result = ::close(fd_);
    fd_ = -1;
    vxlReport(sink, result == 0 ? kPlatformOk : kPlatformCloseFailed);
}

// Reads until size bytes arrive, end of file or an error, then passes the bytes to one dataArrived
// call before complete. Example: asking 100 with 40 left gives dataArrived(40) and kPlatformOk,
// and the next read gives kPlatformEndOfData. The buffer is freed right after dataArrived, so the
// sink must copy what it keeps.
void CVXLPlatformFileStream::read(CVXLDataSink* sink, std::uint32_t size)
{
    if (!sink)
        return;
    if (fd_ < 0)
        return sink->complete(kPlatformNotOpen);
    // A zero-byte read succeeds without touching the file.
    if (size == 0)
        return sink->complete(kPlatformOk);
    auto* buffer = static_cast<std::uint8_t*>(vxlAlloc(size));
    if (!buffer)
        return sink->complete(kPlatformNoBuffer);
    std::uint32_t got = 0;
    bool failed = false;
    while (got < size) {
        ssize_t n = ::read(fd_, buffer + got, size - got);
        if (n > 0) {
            got += static_cast<std::uint32_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            failed = n < 0;
            break;
        }
    }
    if (got > 0)
        sink->dataArrived(buffer, got);
    vxlFree(buffer);
    // Bytes read before an error are still delivered before the failure is reported.
    if (failed)
        sink->complete(kPlatformReadFailed);
    else
        sink->complete(got > 0 ? kPlatformOk : kPlatformEndOfData);
}

void CVXLPlatformFileStream::write(CVXLSinkInterface* source)
{
    if (!source)
        return;
    if (fd_ < 0)
        return source->consume(0, kPlatformNotOpen);
    // consume always learns how many bytes were written, also when only part of them were.
    const std::uint32_t length = source->getLength();
    const std::uint8_t* data = source->getData();
    if (length > 0 && !data)
        return source->consume(0, kPlatformWriteFailed);
    std::uint32_t written = 0;
    while (written < length) {
        ssize_t n = ::write(fd_, data + written, length - written);
        if (n > 0)
            written += static_cast<std::uint32_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    if (written < length) {
        // Sticks until the next open: flush then reports the failure, and a replace's close
        // discards its temporary.
        writeFailed_ = true;
        return source->consume(written, kPlatformWriteFailed);
    }
    source->consume(written, kPlatformOk);
}

void CVXLPlatformFileStream::flush(CVXLCallback* sink)
{
    // A replace is synced by its close; a read has nothing to sync.
    if (fd_ < 0 || mode_ == kStreamRead || mode_ == kStreamReplace)
        return vxlReport(sink, kPlatformOk);
    int result;
    do {
        result = ::fdatasync(fd_);
    } while (result != 0 && errno == EINTR);
    // A write failure reported earlier fails the flush even when the sync succeeds.
    vxlReport(sink, result == 0 && !writeFailed_ ? kPlatformOk : kPlatformWriteFailed);
}

void CVXLPlatformFileStream::seek(std::int32_t offset, bool fromCurrent, CVXLCallback* sink)
{
    if (fd_ < 0)
        return vxlReport(sink, kPlatformNotOpen);
    // Offsets are measured from the start or the current position only; a negative resulting
    // position fails.
    off_t position = ::lseek(fd_, offset, fromCurrent ? SEEK_CUR : SEEK_SET);
    vxlReport(sink, position < 0 ? kPlatformSeekFailed : kPlatformOk);
}

void CVXLPlatformFileStream::deleteFile(const char* name, CVXLCallback* sink)
{
    // Uses the same folder and rule as open, so a name this stream could open is the one deleted.
    vxlReport(sink, platformDeleteName(folder_, name, rule_));
}
