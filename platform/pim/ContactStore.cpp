/*
 * Loads contacts from contacts.txt in the device root and answers lookups by index, object id,
 * phone number or e-mail. The file is "key = value" text in which each oid line starts a new
 * contact and the lines after it set that contact's fields. logon has to run before any lookup.
 * Each logon clears the list first, as logoff does, and the pointers handed out point into it, so
 * they do not outlive the next logon or logoff.
 */
#include "platform/pim/ContactStore.h"

#include "platform/kernel/DeviceLog.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/PlainFile.h"
#include "platform/kernel/TextCodec.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string_view>
#include <unordered_set>

namespace tessel::pim {

namespace {

constexpr std::size_t kPhoneDigits = 10;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The last 10 digits of the text, digits only.
std::string phoneKey(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    // For "0012345678901" the digits are 13 long and the key is "2345678901".
    return digits.size() > kPhoneDigits ? digits.substr(digits.size() - kPhoneDigits) : digits;
}

void logSkipped(std::size_t line, const std::string& why)
{
    kernel::appendDeviceLog("pim", "contacts.txt line " + std::to_string(line) + ": " + why);
}

bool parseOid(const std::string& text, std::uint32_t* oid)
{
    // Ten digits at most, so strtoull cannot overflow; the range kept is 1 to 0xFFFFFFFF.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value == 0 || value > 0xFFFFFFFFull)
        return false;
    *oid = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace

std::string Contact::property(std::uint32_t tag) const
{
    switch (tag) {
    case kPropEmail1:
        return email1;
    case kPropEmail2:
        return email2;
    case kPropEmail3:
        return email3;
    case kPropMobile:
        return mobile;
    default:
        return {};
    }
}

bool ContactStore::logon()
{
    contacts_.clear();
    const std::string path = kernel::deviceRoot() + "/contacts.txt";
    std::string bytes;
    kernel::PlainFileOpen outcome;
    const int fd = kernel::openPlainFile(path, &outcome);
    // A missing file is an empty store, not an error.
    if (outcome == kernel::PlainFileOpen::Absent)
        return true;
    // A read that fails part-way is no end of the file: what was read is not
    // the whole list.
    const bool read = fd >= 0 && kernel::readWhole(fd, &bytes);
    // The descriptor is closed whether or not the read succeeded.
    if (fd >= 0)
        ::close(fd);
    if (!read) {
        kernel::appendDeviceLog("pim", "contacts.txt cannot be read");
        return false;
    }
    Contact* current = nullptr;
    bool skipping = false;
    // The ids read so far: searching the contacts for each new one would
    // take time growing with the square of the file.
    std::unordered_set<std::uint32_t> oids;
    std::istringstream file(bytes);
    std::string line;
    for (std::size_t number = 1; std::getline(file, line); ++number) {
        // Editors may open the file with a UTF-8 byte-order mark.
        if (number == 1 && line.starts_with(kUtf8Bom))
            line.erase(0, kUtf8Bom.size());
        const std::string text = kernel::trimBlanks(line);
        if (text.empty() || text[0] == '#')
            continue;
        // Splits at the first '=', so a value may itself contain '='.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            logSkipped(number, "not \"key = value\"");
            continue;
        }
        const std::string key = kernel::trimBlanks(line.substr(0, equals));
        const std::string value = kernel::trimBlanks(line.substr(equals + 1));
        if (key == "oid") {
            std::uint32_t oid = 0;
            // An invalid or repeated id also skips the lines after it, until the next oid line.
            skipping = !parseOid(value, &oid) || !oids.insert(oid).second;
            if (skipping) {
                logSkipped(
                    number, "object id \"" + value + "\" is not a new positive number; contact skipped");
                current = nullptr;
                continue;
            }
            contacts_.emplace_back();
            // emplace_back may move the vector, but current is set again at each oid and only ever
            // points at the last element.
            current = &contacts_.back();
            current->oid = oid;
            continue;
        }
        if (skipping)
            continue;
        // Lines before any oid line have no contact to go to.
        if (!current) {
            logSkipped(number, "\"" + key + "\" before the first oid");
            continue;
        }
        // A key given twice for one contact keeps its last value.
        if (key == "file-as")
            current->fileAs = value;
        else if (key == "name")
            current->name = value;
        else if (key == "email1")
            current->email1 = value;
        else if (key == "email2")
            current->email2 = value;
        else if (key == "email3")
            current->email3 = value;
        else if (key == "mobile")
            current->mobile = value;
        else
            logSkipped(number, "unknown key \"" + key + "\"");
    }
    return true;
}

void ContactStore::logoff()
{
    contacts_.clear();
}

bool ContactStore::defaultFolder(int folder, std::vector<Contact>* items) const
{
    items->clear();
    // Any other folder gives false and an empty list.
    if (folder != kFolderContacts)
        return false;
    *items = contacts_;
    return true;
}

const Contact* ContactStore::item(std::size_t index) const
{
    // Indexes from 1; 0 or past the end gives null.
    return index >= 1 && index <= contacts_.size() ? &contacts_[index - 1] : nullptr;
}

const Contact* ContactStore::itemFromOid(std::uint32_t oid) const
{
    for (const Contact& contact : contacts_)
        if (contact.oid == oid)
            return &contact;
    return nullptr;
}

const Contact* ContactStore::findByPhone(const std::string& address) const
{
    const std::string key = phoneKey(address);
    // An address with '@' or without digits is not looked up as a phone number.
    if (key.empty() || address.find('@') != std::string::npos)
        return nullptr;
    for (const Contact& contact : contacts_)
        if (phoneKey(contact.mobile) == key)
            return &contact;
    return nullptr;
}

const Contact* ContactStore::findByEmail(const std::string& address) const
{
    const std::string wanted = kernel::trimBlanks(address);
    if (wanted.empty())
        return nullptr;
    for (const Contact& contact : contacts_)
        for (const std::string* email : {&contact.email1, &contact.email2, &contact.email3})
            if (kernel::equalsIgnoringAsciiCase(*email, wanted))
                return &contact;
    return nullptr;
}

const Contact* ContactStore::findMatching(const std::string& address) const
{
    const Contact* byPhone = findByPhone(address);
    // A phone match is preferred over an e-mail match.
    return byPhone ? byPhone : findByEmail(address);
}

} // namespace tessel::pim
