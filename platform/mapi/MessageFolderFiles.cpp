/*
 * Keeps each message as a whole file named by a 32-digit hex id, under the folder's FolderLock:
 * shared for reads, exclusive for changes. Listing goes through listIds, and reading through
 * readWhole and parseMessageRecord. Each store formats the record and checks its size, then takes
 * the exclusive lock, deletes temporary files left by killed writers, and replaces the file
 * through kernel::replaceFileWhole. New ids are random and are drawn again while a file already
 * holds one.
 */
#include "platform/mapi/MessageFolderFiles.h"

#include "platform/kernel/DeviceLog.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/FolderLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

namespace tessel::mapi {

namespace {

// A message file name is 32 hex digits plus ".msg", 36 characters in all; anything else in the
// folder, such as ".", ".lock" or a temporary file, is not a message.
constexpr std::size_t kIdDigits = 32;
constexpr const char* kSuffix = ".msg";

std::vector<std::string> listNames(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    // Names are sorted so that every listing, and therefore contentsTable, runs in id order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> listIds(const std::string& folder)
{
    std::vector<std::string> ids;
    const std::size_t suffix = std::char_traits<char>::length(kSuffix);
    for (const std::string& name : listNames(folder)) {
        if (name.size() != kIdDigits + suffix || name.compare(kIdDigits, suffix, kSuffix) != 0)
            continue;
        std::string id = name.substr(0, kIdDigits);
        // Upper-case or other non-hex names of the right length are skipped too.
        if (MessageFolderFiles::validId(id))
            ids.push_back(std::move(id));
    }
    return ids;
}

// 0 read, 1 missing, 2 unreadable, no plain file or too large.
int readWhole(const std::string& path, std::string* contents)
{
    // Not blocking: opening a pipe put under a message's name would wait for
    // a writer, with the folder's lock held.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? 1 : 2;
    // Only a regular file is read; a directory or device under a message's name counts as
    // unreadable.
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 2;
    }
    contents->clear();
    char buffer[65536];
    int result = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        // Reading stops at the limit instead of loading a file of any size, and a larger file
        // counts as unreadable.
        if (n < 0 || contents->size() + static_cast<std::size_t>(n) > kMaxMessageFileBytes) {
            result = 2;
            break;
        }
        contents->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return result;
}

// Under the exclusive lock no write is under way, so a temporary file is
// what a killed writer left behind.
void removeLeftovers(const std::string& folder)
{
    // Matches ".<something>.tmp" with at least one character in between; no message file matches,
    // since message names start with a hex digit.
    for (const std::string& name : listNames(folder))
        if (name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0) {
            ::unlink((folder + "/" + name).c_str());
            kernel::appendDeviceLog("mapi", "removed an unfinished write: " + folder + "/" + name);
        }
}

void logDamaged(const std::string& path, const std::string& why)
{
    kernel::appendDeviceLog("mapi", "skipped damaged message " + path + ": " + why);
}

} // namespace

MessageFolderFiles::MessageFolderFiles(std::string hostFolder)
    : folder_(std::move(hostFolder))
{
    kernel::makeHostFolders(folder_);
}

std::vector<std::string> MessageFolderFiles::ids() const
{
    // Takes a shared lock, so listing waits only for a change already under way.
    kernel::FolderLock lock(folder_, false);
    return listIds(folder_);
}

bool MessageFolderFiles::contains(const std::string& id) const
{
    struct stat st { };
    // Takes no lock and only checks that the file exists. validId runs first, so the path always
    // stays inside the folder.
    return validId(id) && ::stat((folder_ + "/" + id + kSuffix).c_str(), &st) == 0;
}

std::vector<MessageFolderFiles::Entry> MessageFolderFiles::readAll() const
{
    std::vector<Entry> entries;
    kernel::FolderLock lock(folder_, false);
    // Without the lock nothing is read, and the folder reads as empty.
    if (!lock.held())
        return entries;
    std::string contents;
    std::string why;
    for (std::string& id : listIds(folder_)) {
        const std::string path = folder_ + "/" + id + kSuffix;
        Entry entry;
        const int got = readWhole(path, &contents);
        // A file that is missing when read is skipped silently; only damaged ones are logged.
        if (got == 1)
            continue;
        if (got == 2) {
            logDamaged(path, "unreadable");
            continue;
        }
        if (!parseMessageRecord(contents, &entry.record, &why)) {
            logDamaged(path, why);
            continue;
        }
        entry.id = std::move(id);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::uint32_t MessageFolderFiles::read(const std::string& id, MessageRecord* record) const
{
    if (!validId(id))
        return kMapiNotFound;
    kernel::FolderLock lock(folder_, false);
    const std::string path = folder_ + "/" + id + kSuffix;
    std::string contents;
    std::string why;
    const int got = readWhole(path, &contents);
    if (got == 1)
        return kMapiNotFound;
    if (got == 2 || !parseMessageRecord(contents, record, &why)) {
        logDamaged(path, got == 2 ? "unreadable" : why);
        return kMapiCorruptData;
    }
    return kMapiOk;
}

bool MessageFolderFiles::write(const std::string& id, const MessageRecord& record) const
{
    std::string chosen = id;
    // An invalid id never reaches a path, so no file outside the folder can be named.
    return validId(id) && store(&chosen, record, false);
}

std::string MessageFolderFiles::writeNew(const MessageRecord& record) const
{
    std::string id = newId();
    // store may have redrawn the id, and the redrawn id is the one returned; the result is empty
    // when the store failed.
    return store(&id, record, true) ? id : std::string();
}

bool MessageFolderFiles::store(std::string* id, const MessageRecord& record, bool fresh) const
{
    std::string path = folder_ + "/" + *id + kSuffix;
    // Every reader takes a larger file for damaged: storing it would lose
    // the message, where refusing keeps its last save.
    const std::string text = formatMessageRecord(record);
    // The size is checked before the lock is taken, so a refused message costs no wait.
    if (text.size() > kMaxMessageFileBytes) {
        kernel::appendDeviceLog(
            "mapi", "refused to store message " + path + " of " + std::to_string(text.size()) + " bytes");
        return false;
    }
    kernel::FolderLock lock(folder_, true);
    if (!lock.held())
        return false;
    // This runs under the exclusive lock, where no other writer's temporary file can be in
    // progress.
    removeLeftovers(folder_);
    // Another process may have drawn the same id: renaming over its message
    // would lose it.
    struct stat st { };
    // Only a new message redraws its id; write replaces the existing file by design. lstat also
    // counts a link or any other entry under the name as taken.
    while (fresh && ::lstat(path.c_str(), &st) == 0) {
        *id = newId();
        path = folder_ + "/" + *id + kSuffix;
    }
    // The leading dot keeps the temporary name out of listIds and lets removeLeftovers find it;
    // the pid keeps each process's name distinct.
    const std::string temp = folder_ + "/." + *id + "." + std::to_string(::getpid()) + ".tmp";
    if (!kernel::replaceFileWhole(path, temp, text)) {
        kernel::appendDeviceLog("mapi", "could not store message " + path);
        return false;
    }
    return true;
}

std::size_t MessageFolderFiles::remove(const std::vector<std::string>& ids) const
{
    kernel::FolderLock lock(folder_, true);
    if (!lock.held())
        return 0;
    std::size_t removed = 0;
    // Invalid or already missing ids are not counted, so a caller can compare the count with the
    // number it asked for, as deleteMessages does.
    for (const std::string& id : ids)
        if (validId(id) && ::unlink((folder_ + "/" + id + kSuffix).c_str()) == 0)
            ++removed;
    return removed;
}

std::string MessageFolderFiles::newId()
{
    // Each thread seeds its own generator once and needs no lock. Each digit takes the low 4 bits
    // of one draw, 128 bits in all.
    static thread_local std::mt19937_64 generator {std::random_device {}()};
    constexpr const char* kHex = "0123456789abcdef";
    std::string id;
    for (std::size_t i = 0; i < kIdDigits; ++i)
        id += kHex[generator() & 0xF];
    return id;
}

bool MessageFolderFiles::validId(const std::string& id)
{
    // Only lower case is accepted, as newId writes; an upper-case id names no file here.
    return id.size() == kIdDigits && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

} // namespace tessel::mapi
