#include "platform/phone/CallLog.h"

#include "platform/kernel/DeviceLog.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/PlainFile.h"
#include "platform/kernel/TextCodec.h"

#include <sstream>
#include <string_view>

namespace tessel::phone {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

} // namespace

bool CallLog::open()
{
    entries_.clear();
    position_ = 0;
    const std::string path = kernel::deviceRoot() + "/calllog.txt";
    std::string bytes;
    const kernel::PlainFileOpen outcome = kernel::readPlainFile(path, &bytes);
    if (outcome == kernel::PlainFileOpen::Absent)
        return true;
    if (outcome != kernel::PlainFileOpen::Opened) {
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
    // A failed read ends the lines as the file's end does: what was read is
    // not the whole log.
    if (file.bad()) {
        entries_.clear();
        kernel::appendDeviceLog("phone", "calllog.txt cannot be read");
        return false;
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
