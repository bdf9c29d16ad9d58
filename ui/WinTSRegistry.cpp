/*
 * Wraps the platform registry for the product key under the current user. A section names a
 * subkey, and an empty section means the product key itself. Every call first makes sure the
 * product key exists. Text is stored as UTF-16 little-endian bytes of the text type, and reads of
 * it are bounded in length and end at the first NUL.
 */
#include "ui/WinTSRegistry.h"

#include "platform/kernel/Registry.h"
#include "platform/kernel/TextCodec.h"
#include "ui/WinTSLog.h"

#include <vector>

using tessel::kernel::RegistryHive;
using tessel::kernel::wideToUtf8;

namespace {

std::string utf8(const std::u16string& text)
{
    return wideToUtf8(text);
}

} // namespace

// Opens nothing: it only checks for the key and creates it if missing. The callers here ignore the
// result.
bool OpenProductKey()
{
    if (tessel::kernel::registryKeyExists(RegistryHive::CurrentUser, kProductKey))
        return true;
    return tessel::kernel::registryCreateKey(RegistryHive::CurrentUser, kProductKey);
}

std::string registrySectionKey(const std::u16string& section)
{
    // For example, the section "Recent" gives kProductKey + "\Recent".
    std::string key = kProductKey;
    if (!section.empty())
        key += "\\" + utf8(section);
    return key;
}

bool registryRead(const std::u16string& section, const std::u16string& name, std::u16string* text)
{
    text->clear();
    OpenProductKey();
    const std::string key = registrySectionKey(section);
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // The first query passes a null buffer to learn the size and type. A missing value or one of
    // another type gives false with the text left empty.
    if (tessel::kernel::registryQueryValue(RegistryHive::CurrentUser, key, utf8(name), &type, nullptr, &size)
            != tessel::kernel::RegistryRead::Ok
        || type != tessel::kernel::kRegText) {
        winTSLog(kLogTrace, "Failed: registryRead: " + utf8(section) + ":" + utf8(name));
        return false;
    }
    std::vector<unsigned char> bytes(size);
    if (size > 0
        && tessel::kernel::registryQueryValue(
               RegistryHive::CurrentUser, key, utf8(name), &type, bytes.data(), &size)
            != tessel::kernel::RegistryRead::Ok)
        return false;
    // A longer value is cut, never read past nor between the halves of a
    // pair; it ends at its first NUL.
    const auto unitAt
        = [&bytes](std::size_t i) { return static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8); };
    // Halving drops a stray odd byte. Example: 11 stored bytes under the limit give 5 units.
    const std::size_t units = std::min<std::size_t>(size, kMaxRegistryTextBytes) / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t c = unitAt(i);
        if (c == 0)
            break;
        text->push_back(c);
    }
    // When the text was cut at the limit and the next stored unit is a low surrogate, the trailing
    // high surrogate is dropped so that no half pair is returned.
    if (text->size() == units && size / 2 > units && tessel::kernel::isLowSurrogate(unitAt(units))
        && !text->empty() && tessel::kernel::isHighSurrogate(text->back()))
        text->pop_back();
    return true;
}

// Raw bytes with no type check; *size is the buffer's capacity going in and the stored length
// coming out.
bool registryReadData(
    const std::u16string& section, const std::u16string& name, void* buffer, std::uint32_t* size)
{
    OpenProductKey();
    std::uint32_t type = 0;
    return tessel::kernel::registryQueryValue(
               RegistryHive::CurrentUser, registrySectionKey(section), utf8(name), &type, buffer, size)
        == tessel::kernel::RegistryRead::Ok;
}

bool registryReadDword(
    const std::u16string& section, const std::u16string& name, std::uint32_t* value, std::uint32_t fallback)
{
    *value = fallback;
    OpenProductKey();
    const std::string key = registrySectionKey(section);
    if (!tessel::kernel::registryKeyExists(RegistryHive::CurrentUser, key))
        return false;
    std::uint32_t stored = 0;
    if (tessel::kernel::registryQueryDword(RegistryHive::CurrentUser, key, utf8(name), &stored))
        *value = stored;
    return true;
}

void registryWrite(const std::u16string& section, const std::u16string& name, const std::u16string& text)
{
    OpenProductKey();
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    // Empty text is stored as one NUL unit, which registryRead reads back as empty.
    if (bytes.empty())
        bytes.assign(2, '\0');
    if (!tessel::kernel::registrySetValue(RegistryHive::CurrentUser, registrySectionKey(section), utf8(name),
            tessel::kernel::kRegText, bytes.data(), static_cast<std::uint32_t>(bytes.size())))
        winTSLog(kLogFailure, "Failed: registryWrite: " + utf8(section) + ":" + utf8(name));
}

void registryWriteData(
    const std::u16string& section, const std::u16string& name, const void* data, std::uint32_t size)
{
    OpenProductKey();
    if (!tessel::kernel::registrySetValue(RegistryHive::CurrentUser, registrySectionKey(section), utf8(name),
            tessel::kernel::kRegBinary, data, size))
        winTSLog(kLogFailure, "Failed: registryWrite (data): " + utf8(section) + ":" + utf8(name));
}

void registryWriteDword(const std::u16string& section, const std::u16string& name, std::uint32_t value)
{
    OpenProductKey();
    if (!tessel::kernel::registrySetDword(
            RegistryHive::CurrentUser, registrySectionKey(section), utf8(name), value))
        winTSLog(kLogFailure, "Failed: registryWrite: " + utf8(section) + ":" + utf8(name));
}

// Gives the index-th value name in the section; false when there is none at that index, which ends
// a walk over it.
bool registryReadKey(const std::u16string& section, std::uint32_t index, std::u16string* name)
{
    name->clear();
    OpenProductKey();
    std::string found;
    if (!tessel::kernel::registryValueName(
            RegistryHive::CurrentUser, registrySectionKey(section), index, &found))
        return false;
    // A longer name is cut rather than ending the walk over the section,
    // before a pair the cut would split.
    const std::u16string wide = tessel::kernel::utf8ToWide(found);
    *name = wide.substr(0, tessel::kernel::wideCharacterBoundary(wide, kMaxRegistryValueName));
    return true;
}
