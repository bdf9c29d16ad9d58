#include "platform/phone/CallLog.h"

#include "platform/kernel/DeviceLog.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/PlainFile.h"
#include "platform/kernel/TextCodec.h"

#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string_view>

namespace tessel::phone {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The rest of fd into bytes, closing it; false when a read fails.
bool readToEnd(int fd, std::string* bytes)
{
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            bytes->append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return n == 0;
}

} // namespace

bool CallLog::open()
{
    entries_.clear();
    position_ = 0;
    const std::string path = kernel::deviceRoot() + "/calllog.txt";
    std::string bytes;
    kernel::PlainFileOpen outcome;
    const int fd = kernel::openPlainFile(path, &outcome);
    if (outcome == kernel::PlainFileOpen::Absent)
        return true;
    // A read that fails part-way is no end of the file: what was read is not
    // the whole log.
    if (fd < 0 || !readToEnd(fd, &bytes)) {
        kernel::appendDeviceLog("phone", "calllog.txt cannot be read");
        return false;
    }
    std::istringstream file(bytes);
    std::string line;
    for (std::size_t number = 1; std::getline(file, line) && entries_.size() < kMaxCallLogEntries; ++number) {
        // Editors may open the file with a UTF-8 byte-order mark.
        if (number == 1 && line.starts_with(kUtf8Bom))
            line.erase(0, kUtf8Bom.size());
        const std::string text = kernel::trimBlanks(line);
        if (text.empty() || text[0] == '#')
            continue;
        const std::size_t tab = line.find('\t');
        CallLogEntry entry;
        entry.number = kernel::trimBlanks(line.substr(0, tab));
        if (tab != std::string::npos)
            entry.name = kernel::trimBlanks(line.substr(tab + 1));
        if (entry.number.empty()) {
            kernel::appendDeviceLog(
                "phone", "calllog.txt line " + std::to_string(number) + ": no number; skipped");
            continue;
        }
        entries_.push_back(std::move(entry));
    }
    return true;
}

bool CallLog::seek(std::size_t index)
{
    if (index >= entries_.size())
        return false;
    position_ = index;
    return true;
}

bool CallLog::next(CallLogEntry* entry)
{
    if (position_ >= entries_.size())
        return false;
    *entry = entries_[position_++];
    return true;
}

} // namespace tessel::phone
