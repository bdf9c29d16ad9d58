/*
 * Opens files by name without blocking, then classifies what was opened through fstat on that
 * descriptor, so a name swapped to a pipe or device is refused. Stream and whole-file reads build
 * on the same open. Temporaries are made by unlinking and then creating exclusively.
 */
#include "platform/kernel/PlainFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessel::kernel {

int openPlainFile(const std::string& path, PlainFileOpen* outcome)
{
    // Not blocking: opening a pipe put under the name would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // ENXIO: a socket, or a device without its driver.
        *outcome = errno == ENOENT ? PlainFileOpen::Absent
            : errno == ENXIO       ? PlainFileOpen::NotPlain
                                   : PlainFileOpen::CannotOpen;
        return -1;
    }
    struct stat st { };
    // fstat on the descriptor, not the name, judges what was actually opened, not what the name
    // points to now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *outcome = PlainFileOpen::NotPlain;
        return -1;
    }
    *outcome = PlainFileOpen::Opened;
    return fd;
}

std::FILE* openPlainStream(const std::string& path, PlainFileOpen* outcome)
{
    const int fd = openPlainFile(path, outcome);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = ::fdopen(fd, "r");
    // On failure fdopen has not taken the descriptor, so it is closed here.
    if (!stream) {
        ::close(fd);
        *outcome = PlainFileOpen::CannotOpen;
    }
    return stream;
}

PlainFileOpen readPlainFile(const std::string& path, std::string* text)
{
    // Cleared first, so an absent or refused file leaves text empty.
    text->clear();
    PlainFileOpen outcome;
    const int fd = openPlainFile(path, &outcome);
    if (fd < 0)
        return outcome;
    // A failed read still reports Opened, keeping the text read up to that point.
    readWhole(fd, text);
    ::close(fd);
    return outcome;
}

int createFileAfresh(const std::string& path)
{
    ::unlink(path.c_str());
    // With O_EXCL and O_NOFOLLOW, anything that reappears under the name after the unlink makes
    // the open fail rather than being reused or followed.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

bool writeWhole(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so a stuck descriptor cannot loop forever.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool readWhole(int fd, std::string* bytes)
{
    char buffer[65536];
    ssize_t n;
    // The loop goes on while reads return bytes or are interrupted; it ends on 0 (end of file) or
    // on another error.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            bytes->append(buffer, static_cast<std::size_t>(n));
    // True only when the loop reached end of file.
    return n == 0;
}

} // namespace tessel::kernel
