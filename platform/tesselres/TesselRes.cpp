/*
 * Fills caller-supplied UTF-16 buffers with device information: the storage card folder, a MIME
 * type for a file name, the NAI, and a system refusal message. Each function returns 1 on success
 * and 0 otherwise, and empties a usable buffer before it does anything else. Every write goes
 * through copyOut, which writes only a whole string with its terminator. A MIME lookup tries the
 * small phone table first and then the system table, which is read from /etc/mime.types on first
 * use and kept for the life of the process.
 */
#include "platform/tesselres/TesselRes.h"

#include "platform/kernel/DeviceFacts.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// The phone-side path given back to callers; WinTS_GetStorageCard creates the host folder it maps
// to before returning it.
constexpr char16_t kCardFolder[] = u"\\Storage Card";

// Formats the phone's camera and recorder write that the system table lacks
// an extension for.
constexpr const char* kPhoneTypes[][2] = {
    {"3gp", "video/3gpp"},
    {"3g2", "video/3gpp2"},
};

// Only ASCII capitals change, so bytes of multibyte UTF-8 pass through untouched.
char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

const std::map<std::string, std::string>& systemTypes()
{
    // Built once, on the first call; if the file cannot be opened the table stays empty for the
    // rest of the run. The "e" in the mode is the glibc close-on-exec flag.
    static const std::map<std::string, std::string> types = [] {
        std::map<std::string, std::string> table;
        std::FILE* file = std::fopen("/etc/mime.types", "re");
        if (!file)
            return table;
        char line[1024];
        while (std::fgets(line, sizeof line, file)) {
            if (line[0] == '#')
                continue;
            char* save = nullptr;
            // The first token of a line is the type and every later token is one of its
            // extensions; a line with only a type adds nothing.
            char* type = ::strtok_r(line, " \t\r\n", &save);
            if (!type)
                continue;
            while (char* extension = ::strtok_r(nullptr, " \t\r\n", &save)) {
                std::string key;
                for (char* c = extension; *c; ++c)
                    key += asciiLower(*c);
                // The first type listed for an extension wins.
                table.emplace(key, type);
            }
        }
        std::fclose(file);
        return table;
    }();
    return types;
}

// Writes nothing when out is null or capacity is not positive; when the text does not fit, it
// leaves an empty string rather than a cut one. For example, "abc" needs capacity 4, and capacity
// 3 gives "" and false.
bool copyOut(const std::u16string& text, char16_t* out, int capacity)
{
    if (!out || capacity <= 0)
        return false;
    if (text.size() + 1 > static_cast<std::size_t>(capacity)) {
        out[0] = u'\0';
        return false;
    }
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    out[text.size()] = u'\0';
    return true;
}

std::u16string widen(const std::string& utf8)
{
    // The bytes are read back as little-endian pairs; an odd final byte is dropped.
    const std::string bytes = tessel::kernel::utf8ToUtf16Bytes(utf8);
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(
            static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

} // namespace

int WinTS_GetStorageCard(char16_t* folder, int capacity)
{
    if (!folder || capacity <= 0)
        return 0;
    folder[0] = u'\0';
    // Returns 1 only when a card is reported, its host path maps, its folders can be made, and the
    // path fits the buffer.
    if (!tessel::kernel::deviceFacts().memoryCardPresent)
        return 0;
    std::string hostPath;
    if (!tessel::kernel::mapPhonePath("\\Storage Card", &hostPath)
        || !tessel::kernel::makeHostFolders(hostPath))
        return 0;
    return copyOut(kCardFolder, folder, capacity) ? 1 : 0;
}

int WinTS_getMimeType(const char16_t* fileName, char16_t* mimeType, int capacity)
{
    if (mimeType && capacity > 0)
        mimeType[0] = u'\0';
    if (!fileName)
        return 0;
    // Extensions are ASCII; a name part with anything else has no type.
    std::string extension;
    bool ascii = true;
    // The extension is what follows the last dot of the last path segment, lower-cased. For
    // "a\b.tar.GZ", the backslash clears it, the first dot starts ".tar", the second restarts it,
    // and "gz" is left after the dot is erased.
    for (const char16_t* c = fileName; *c; ++c) {
        if (*c == u'\\' || *c == u'/') {
            extension.clear();
            ascii = true;
        } else if (*c == u'.') {
            extension = ".";
            ascii = true;
        } else if (!extension.empty()) {
            if (*c >= 0x80)
                ascii = false;
            // A non-ASCII unit is masked to seven bits only to keep the loop going; the flag set
            // above makes the name get no type.
            extension += asciiLower(static_cast<char>(*c & 0x7F));
        }
    }
    // Size below 2 means no dot, or a name that ends in a dot.
    if (extension.size() < 2 || !ascii)
        return 0;
    extension.erase(0, 1);
    std::string type;
    // Checked before the system table, so these entries take precedence over it.
    for (const auto& entry : kPhoneTypes) {
        if (extension == entry[0])
            type = entry[1];
    }
    if (type.empty()) {
        auto it = systemTypes().find(extension);
        if (it == systemTypes().end())
            return 0;
        type = it->second;
    }
    // Widened one byte per code unit.
    return copyOut(std::u16string(type.begin(), type.end()), mimeType, capacity) ? 1 : 0;
}

int WinTS_GetNAI(char16_t* nai, int capacity)
{
    if (!nai || capacity <= 0)
        return 0;
    nai[0] = u'\0';
    const std::u16string text = widen(tessel::kernel::deviceFacts().nai);
    // An empty NAI counts as a failure and leaves the buffer empty.
    return !text.empty() && copyOut(text, nai, capacity) ? 1 : 0;
}

int WinTS_CheckSystemState(char16_t* message, int capacity)
{
    if (message && capacity > 0)
        message[0] = u'\0';
    std::string refused;
    // A state that cannot be read is not taken for a ready one.
    if (!tessel::kernel::deviceFact("system.refuse", "", &refused))
        return 0;
    std::u16string refusal = widen(refused);
    // Ready (1) only when the fact can be read and is empty; a refusal returns 0 and puts its text
    // in message when there is room.
    if (refusal.empty())
        return 1;
    if (!message || capacity <= 0)
        return 0;
    // With capacity 5, at most 4 code units are kept, so the terminator always fits.
    const std::size_t keep
        = std::min<std::size_t>(kMaxSystemStateText, static_cast<std::size_t>(capacity - 1));
    // A cut never leaves half a surrogate pair.
    refusal.resize(tessel::kernel::wideCharacterBoundary(refusal, std::min(keep, refusal.size())));
    copyOut(refusal, message, capacity);
    return 0;
}
