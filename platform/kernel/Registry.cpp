/*
 * Keeps each registry hive as a text file in the device's registry folder and answers the public
 * registry calls from it. Reads go through readHive, which takes the folder lock shared and gets
 * the parsed hive from a per-hive cache that parses again only when the file changed. Writes go
 * through updateHive, which takes the lock exclusive, copies the cached hive and lets a change
 * function edit the copy. Only when that function reports a change does it format the whole hive,
 * replace the file and give the new text back to the cache. Parsing skips malformed lines but
 * counts them, so a rewrite first keeps the old file beside it as .bad.
 */
#include "platform/kernel/Registry.h"

#include "platform/kernel/DeviceFacts.h"
#include "platform/kernel/DeviceLog.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/FileParseCache.h"
#include "platform/kernel/FolderLock.h"
#include "platform/kernel/PlainFile.h"
#include "platform/kernel/TextCodec.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// File format, one hive per file, readable and editable by hand:
//
//   [Software\Halvard\Tessel\Compose]
//   To:<TAB>text<TAB>Configure
//   FastStartup<TAB>dword<TAB>1
//   Blob<TAB>hex<TAB>01ab
//   Odd<TAB>hex(7)<TAB>0000
//
// Names and text data escape "%", control characters and a leading "[" or
// "#" as %XX. A text value whose bytes are not valid UTF-16 is written as
// hex(1), so every value reads back byte for byte.
namespace tessel::kernel {

namespace {

// One named value; name is unique within its key without regard to ASCII case, because parseHive
// and registrySetValues both replace a same-named value instead of adding one.
struct Value {
    std::string name;
    // The registry type number (kRegText, kRegDword, kRegBinary or any other) and the raw bytes;
    // text data is UTF-16LE.
    std::uint32_t type = 0;
    std::string data;
};

struct Key {
    std::string path; // components joined by "\", as first created
    // In the order first set or read from the file, which is the order registryValueName indexes.
    std::vector<Value> values;
};

using Hive = std::vector<Key>;

// "\Software\\Halvard\" -> "Software\Halvard".
std::string normalisePath(std::string_view path)
{
    // Empty components are dropped, so leading, trailing and doubled backslashes vanish; an empty
    // or all-backslash path gives "".
    std::string out;
    std::size_t start = 0;
    // "<=" lets the last component (after the final backslash, or the whole path when there is
    // none) be taken when find gives npos.
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start) {
            if (!out.empty())
                out += '\\';
            out.append(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

// A key path is written as one "[...]" line, unescaped.
bool writablePath(const std::string& path)
{
    // An empty path is refused too: it has no key to create, and createKey returns null for it.
    return !path.empty() && path.find('\n') == std::string::npos;
}

// CurrentUser and LocalMachine are the only two hives, so every other value maps to the machine
// file.
const char* hiveFileName(RegistryHive hive)
{
    return hive == RegistryHive::CurrentUser ? "HKEY_CURRENT_USER.reg" : "HKEY_LOCAL_MACHINE.reg";
}

std::string escape(std::string_view text)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // A leading "[" or "#" would read back as a key line or a comment. Control characters
        // include tab and line end, which would split the field or line. For example "#a\tb" is
        // written "%23a%09b", and "50%" is written "50%25".
        bool special = c < 0x20 || c == 0x7F || c == '%' || (i == 0 && (c == '[' || c == '#'));
        if (special) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a "%" followed by two hex digits is decoded; a stray "%" or one cut off at the end
        // of the text is kept as it is.
        if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0
            && hexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Little-endian: bytes 01 00 00 00 give 1. Needs at least four bytes; every caller checks the size
// first.
std::uint32_t readLe32(std::string_view bytes)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
    return v;
}

std::string le32(std::uint32_t v)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

std::string formatValue(const Value& value)
{
    std::string line = escape(value.name) + "\t";
    std::string text;
    // A text that is not valid UTF-16LE falls through to "hex(1)", and a dword that is not exactly
    // four bytes falls through to "hex(4)". So the type and every byte survive a reread.
    if (value.type == kRegText && utf16BytesToUtf8(value.data, &text))
        return line + "text\t" + escape(text);
    if (value.type == kRegDword && value.data.size() == 4)
        return line + "dword\t" + std::to_string(readLe32(value.data));
    if (value.type == kRegBinary)
        return line + "hex\t" + hexEncode(value.data);
    return line + "hex(" + std::to_string(value.type) + ")\t" + hexEncode(value.data);
}

// *faithful is false when the value could only be read with U+FFFD in it.
bool parseValue(const std::string& line, Value* value, bool* faithful)
{
    *faithful = true;
    // Only the first two tabs split the line; the text after the second tab is the data, and any
    // tab inside it was escaped on writing.
    std::size_t tab1 = line.find('\t');
    std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos)
        return false;
    value->name = unescape(std::string_view(line).substr(0, tab1));
    std::string kind = line.substr(tab1 + 1, tab2 - tab1 - 1);
    std::string_view data = std::string_view(line).substr(tab2 + 1);
    if (value->name.empty())
        return false;
    if (kind == "text") {
        value->type = kRegText;
        const std::string text = unescape(data);
        value->data = utf8ToUtf16Bytes(text);
        std::string back;
        *faithful = utf16BytesToUtf8(value->data, &back) && back == text;
        return true;
    }
    if (kind == "dword") {
        char* end = nullptr;
        std::string digits(data);
        // Base 0 also accepts hand-written "0x10" (16) and a leading-zero octal "010" (8). A
        // negative "-1" wraps to a huge value that the range check rejects.
        unsigned long long v = std::strtoull(digits.c_str(), &end, 0);
        if (digits.empty() || *end != '\0' || v > 0xFFFFFFFFull)
            return false;
        value->type = kRegDword;
        value->data = le32(static_cast<std::uint32_t>(v));
        return true;
    }
    if (kind == "hex") {
        value->type = kRegBinary;
        return hexDecode(data, &value->data);
    }
    // The length must be above 5, so "hex()" with no digits is refused; "hex(7)" gives type 7.
    if (kind.size() > 5 && kind.compare(0, 4, "hex(") == 0 && kind.back() == ')') {
        // Decimal, as written; anything else would come back as another type.
        const std::string_view digits = std::string_view(kind).substr(4, kind.size() - 5);
        std::uint64_t type = 0;
        for (char c : digits) {
            // The range is checked before each multiplication, so the 64-bit total cannot
            // overflow: at most 0xFFFFFFFF * 10 + 9.
            if (c < '0' || c > '9' || type > 0xFFFFFFFFull)
                return false;
            type = type * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (type > 0xFFFFFFFFull)
            return false;
        value->type = static_cast<std::uint32_t>(type);
        return hexDecode(data, &value->data);
    }
    return false;
}

// False when the file is there but cannot be read whole (a read error, or
// fewer bytes than its size) or is no plain file (a pipe put under the name
// would hold the reader, and every writer behind the lock); a missing file
// reads as empty. *stamp is the stamp of what was read.
bool readWholeFile(const std::string& path, std::string* contents, FileStamp* stamp)
{
    contents->clear();
    *stamp = FileStamp {};
    PlainFileOpen outcome;
    std::FILE* file = openPlainStream(path, &outcome);
    if (!file)
        return outcome == PlainFileOpen::Absent;
    struct stat st;
    // A stream that is not a regular file gets no stamp and makes the read fail.
    const bool sized = ::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode);
    if (sized)
        *stamp = FileStamp::of(st);
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        contents->append(chunk, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // Comparing with the size from fstat catches a file that shrank or grew while it was read.
    return sized && !failed && contents->size() == static_cast<std::size_t>(st.st_size);
}

// Malformed lines (a hand edit gone wrong, a last line cut short) are
// skipped, never fatal; *skipped counts them, and the texts that are not
// UTF-8 (read with U+FFFD).
Hive parseHive(const std::string& contents, std::size_t* skipped = nullptr)
{
    std::size_t dropped = 0;
    Hive hive;
    Key* current = nullptr;
    std::size_t start = 0;
    // A final "\n" ends the loop exactly, so a file written by formatHive never ends in an
    // unterminated line.
    while (start < contents.size()) {
        std::size_t end = contents.find('\n', start);
        const bool ended = end != std::string::npos;
        if (!ended)
            end = contents.size();
        std::string line = contents.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // Every line is written with its end: a last line without one is a
        // file cut short, and its value may have lost bytes.
        if (!ended) {
            ++dropped;
            continue;
        }
        if (line[0] == '#')
            continue;
        if (line[0] == '[') {
            // A bad key line clears current, so the values below it are dropped and never added to
            // the previous key.
            current = nullptr;
            if (line.back() != ']') {
                ++dropped;
                continue;
            }
            // The inner text is normalised too, so "[\A\\B]" is found as "A\B".
            std::string path = normalisePath(line.substr(1, line.size() - 2));
            hive.push_back(Key {path, {}});
            current = &hive.back();
            continue;
        }
        Value value;
        bool faithful = true;
        if (!current || !parseValue(line, &value, &faithful)) {
            ++dropped;
            continue;
        }
        // The value is still kept, but the count grows so that updateHive sets the original file
        // aside before a rewrite changes that text.
        if (!faithful)
            ++dropped;
        bool replaced = false;
        // A later line with the same name (in any ASCII case) overwrites an earlier one, so at
        // most one value per name is kept.
        for (Value& existing : current->values) {
            if (equalsIgnoringAsciiCase(existing.name, value.name)) {
                existing = value;
                replaced = true;
            }
        }
        if (!replaced)
            current->values.push_back(value);
    }
    if (skipped)
        *skipped = dropped;
    return hive;
}

std::string formatHive(const Hive& hive)
{
    // Starts with "#", which parseHive skips.
    std::string out = "# Tessel device registry\n";
    for (const Key& key : hive) {
        out += "[" + key.path + "]\n";
        for (const Value& value : key.values)
            out += formatValue(value) + "\n";
    }
    return out;
}

// Key*, or const Key* for a hive read only.
template <typename Keys> auto findKey(Keys& hive, std::string_view path) -> decltype(&hive.front())
{
    for (auto& key : hive) {
        if (equalsIgnoringAsciiCase(key.path, path))
            return &key;
    }
    return nullptr;
}

template <typename K> auto findValue(K& key, std::string_view name) -> decltype(&key.values.front())
{
    for (auto& value : key.values) {
        if (equalsIgnoringAsciiCase(value.name, name))
            return &value;
    }
    return nullptr;
}

// Creates each missing ancestor first. For "A\B\C" the prefixes "A", "A\B" and "A\B\C" are looked
// up in turn and appended when absent. The pointer returned is valid only until the hive grows
// again.
Key* createKey(Hive& hive, const std::string& path)
{
    if (path.empty())
        return nullptr;
    Key* key = nullptr;
    // The search starts at slash + 1, so a normalised path, which never starts with a backslash,
    // yields its first component first; npos at the end takes the whole path and ends the loop.
    for (std::size_t slash = 0; slash != std::string::npos;) {
        slash = path.find('\\', slash + 1);
        std::string prefix = path.substr(0, slash);
        key = findKey(hive, prefix);
        if (!key) {
            hive.push_back(Key {prefix, {}});
            key = &hive.back();
        }
    }
    return key;
}

struct ParsedHive {
    Hive hive;
    std::size_t skipped = 0;
};

// Each hive as last read; it is parsed again only when its file changed.
FileParseCache<ParsedHive>& hiveCache(RegistryHive which)
{
    // Function-local statics, one cache per hive: index 0 for CurrentUser and 1 for LocalMachine.
    static FileParseCache<ParsedHive> caches[2];
    return caches[which == RegistryHive::CurrentUser ? 0 : 1];
}

// The hive's file, read (or found unchanged) under the lock the caller holds.
std::shared_ptr<const ParsedHive> currentHive(
    RegistryHive which, const std::string& path, std::string* contents)
{
    // contents is filled only when the reading function runs, so it stays empty when the cache
    // serves the hive it already holds.
    return hiveCache(which).get(
        path,
        [&](std::string* read, FileStamp* stamp) {
            if (!readWholeFile(path, read, stamp))
                return false;
            if (contents)
                *contents = *read;
            return true;
        },
        [&](const std::string& read) {
            if (!read.empty() && read.back() != '\n')
                appendDeviceLog(
                    "registry", std::string(hiveFileName(which)) + " cut short; its last line is not read");
            ParsedHive parsed;
            parsed.hive = parseHive(read, &parsed.skipped);
            return parsed;
        });
}

// Null when there is no device folder, the lock cannot be taken or the file cannot be read whole;
// every reading caller treats that as not found.
std::shared_ptr<const ParsedHive> readHive(RegistryHive which)
{
    std::string folder = deviceFolder("registry");
    if (folder.empty())
        return nullptr;
    FolderLock lock(folder, false);
    if (!lock.held())
        return nullptr;
    auto parsed = currentHive(which, folder + "/" + hiveFileName(which), nullptr);
    if (!parsed)
        appendDeviceLog("registry", std::string("unreadable hive ") + hiveFileName(which));
    return parsed;
}

// Declared ahead because updateHive uses it and it is defined further down.
bool replaceFile(const std::string& path, const std::string& text);

// Reads, changes and replaces a hive under the exclusive lock. change answers
// whether anything changed (nothing is written otherwise) and *result.
template <typename Change> bool updateHive(RegistryHive which, Change change)
{
    std::string folder = deviceFolder("registry");
    if (folder.empty())
        return false;
    FolderLock lock(folder, true);
    if (!lock.held())
        return false;
    std::string path = folder + "/" + hiveFileName(which);
    std::string contents;
    // A hive that cannot be read whole is never rewritten from the part read.
    const auto current = currentHive(which, path, &contents);
    if (!current) {
        appendDeviceLog("registry", std::string("unreadable hive ") + hiveFileName(which) + "; not changed");
        return false;
    }
    const std::size_t skipped = current->skipped;
    // A copy: the cached hive is shared and const, and is replaced only after the file has been
    // written.
    Hive hive = current->hive;
    bool result = false;
    // When change returns false, result still reaches the caller. registryCreateKey on an existing
    // key answers true without a write; registryDeleteValue on a missing value answers false.
    if (!change(hive, &result))
        return result;
    // The rewrite drops the lines that did not parse and changes the texts
    // that were not UTF-8: the file as it was goes aside first (its bytes
    // read again when the hive was found unchanged).
    if (skipped > 0) {
        const std::string aside = path + ".bad";
        FileStamp stamp;
        // An empty contents means the cache answered without reading, so the file is read here; if
        // that fails, the aside file is written empty.
        if (contents.empty() && !readWholeFile(path, &contents, &stamp))
            contents.clear();
        if (!replaceFile(aside, contents)) {
            appendDeviceLog(
                "registry", std::string("cannot keep ") + hiveFileName(which) + " aside; not changed");
            return false;
        }
        appendDeviceLog("registry",
            std::string(hiveFileName(which)) + ": " + std::to_string(skipped) + " malformed lines kept in "
                + hiveFileName(which) + ".bad");
    }
    std::string text = formatHive(hive);
    if (!replaceFile(path, text))
        return false;
    // Hands the cache what was just written with its new stamp and a skipped count of zero, so the
    // next read does not parse the file again.
    hiveCache(which).wrote(path, std::move(text), FileStamp::at(path), ParsedHive {std::move(hive), 0});
    return result;
}

bool replaceFile(const std::string& path, const std::string& text)
{
    // Writes a ".tmp" beside the file first.
    return replaceFileWhole(path, path + ".tmp", text);
}

// HKEY_LOCAL_MACHINE\System\State\Phone holds the phone's live state.
bool phoneStateValue(RegistryHive hive, const std::string& path, std::string_view name, Value* value)
{
    // Only this one key in the machine hive has live values; every other path answers false.
    if (hive != RegistryHive::LocalMachine || !equalsIgnoringAsciiCase(path, "System\\State\\Phone"))
        return false;
    // Read again on each call, so these values follow the device's current state.
    DeviceFacts facts = deviceFacts();
    if (equalsIgnoringAsciiCase(name, "Cellular System Available")) {
        *value = Value {std::string(name), kRegDword, le32(facts.cellularAvailable ? 1u : 0u)};
        return true;
    }
    if (equalsIgnoringAsciiCase(name, "Current Operator Name")) {
        *value = Value {std::string(name), kRegText, utf8ToUtf16Bytes(facts.operatorName)};
        return true;
    }
    return false;
}

bool lookUp(RegistryHive which, std::string_view keyPath, std::string_view name, Value* out)
{
    std::string path = normalisePath(keyPath);
    const auto parsed = readHive(which);
    if (!parsed)
        return false;
    // The file is checked first, so a value stored there takes the place of the live one.
    if (const Key* key = findKey(parsed->hive, path)) {
        if (const Value* value = findValue(*key, name)) {
            *out = *value;
            return true;
        }
    }
    return phoneStateValue(which, path, name, out);
}

} // namespace

bool registryCreateKey(RegistryHive hive, std::string_view keyPath)
{
    std::string path = normalisePath(keyPath);
    if (!writablePath(path))
        return false;
    // result is true whether the key is new or already there; the hive is written only when the
    // key was missing.
    return updateHive(hive, [&](Hive& h, bool* result) {
        *result = true;
        if (findKey(h, path))
            return false;
        createKey(h, path);
        return true;
    });
}

bool registryKeyExists(RegistryHive which, std::string_view keyPath)
{
    const auto parsed = readHive(which);
    return parsed && findKey(parsed->hive, normalisePath(keyPath)) != nullptr;
}

bool registrySetValue(RegistryHive hive, std::string_view keyPath, std::string_view name, std::uint32_t type,
    const void* data, std::uint32_t size)
{
    // One value goes through the same path as many, so validation and the skip of unchanged values
    // match.
    const RegistryValue one[] {{name, type, data, size}};
    return registrySetValues(hive, keyPath, one);
}

bool registrySetValues(RegistryHive hive, std::string_view keyPath, std::span<const RegistryValue> values)
{
    std::string path = normalisePath(keyPath);
    if (!writablePath(path))
        return false;
    for (const RegistryValue& value : values) {
        // All values are checked before the lock is taken, so one bad entry stores none of them. A
        // null data with size 0 is allowed and stores no bytes.
        if (value.name.empty() || (value.size > 0 && !value.data))
            return false;
    }
    return updateHive(hive, [&](Hive& h, bool* result) {
        *result = true;
        // The key (and a parent a hand edit left out) alone is no change to write.
        Key* key = createKey(h, path);
        bool changed = false;
        for (const RegistryValue& value : values) {
            std::string bytes = value.size > 0 ? std::string(static_cast<const char*>(value.data), value.size)
                                               : std::string();
            // A name given twice in one call finds the value the first one added, so the later
            // data wins.
            Value* existing = findValue(*key, value.name);
            if (!existing) {
                key->values.push_back(Value {std::string(value.name), value.type, std::move(bytes)});
            } else if (existing->type != value.type || existing->data != bytes) {
                existing->type = value.type;
                existing->data = std::move(bytes);
            } else {
                continue;
            }
            changed = true;
        }
        return changed;
    });
}

RegistryRead registryQueryValue(RegistryHive hive, std::string_view keyPath, std::string_view name,
    std::uint32_t* type, void* data, std::uint32_t* size)
{
    Value value;
    if (!lookUp(hive, keyPath, name, &value))
        return RegistryRead::Missing;
    if (type)
        *type = value.type;
    const auto needed = static_cast<std::uint32_t>(value.data.size());
    // A null size asks only whether the value exists and, through type, what type it is.
    if (!size)
        return RegistryRead::Ok;
    const std::uint32_t room = *size;
    *size = needed;
    if (!data)
        return RegistryRead::Ok;
    // Example: a 4-byte dword with room 2 sets *size to 4, returns MoreData and copies nothing.
    if (room < needed)
        return RegistryRead::MoreData;
    if (needed > 0)
        std::memcpy(data, value.data.data(), needed);
    return RegistryRead::Ok;
}

bool registryDeleteValue(RegistryHive hive, std::string_view keyPath, std::string_view name)
{
    std::string path = normalisePath(keyPath);
    return updateHive(hive, [&](Hive& h, bool* result) {
        Key* key = findKey(h, path);
        if (!key)
            return false;
        // Names are unique within a key, so erasing the first match and returning at once removes
        // the whole value and never steps past the erased iterator.
        for (auto it = key->values.begin(); it != key->values.end(); ++it) {
            if (equalsIgnoringAsciiCase(it->name, name)) {
                key->values.erase(it);
                *result = true;
                return true;
            }
        }
        return false;
    });
}

bool registryValueName(RegistryHive which, std::string_view keyPath, std::uint32_t index, std::string* name)
{
    const auto parsed = readHive(which);
    if (!parsed)
        return false;
    const Key* key = findKey(parsed->hive, normalisePath(keyPath));
    // The index follows the key's vector order, so a deletion shifts the names after it down by
    // one.
    if (!key || index >= key->values.size())
        return false;
    *name = key->values[index].name;
    return true;
}

bool registrySetText(
    RegistryHive hive, std::string_view keyPath, std::string_view name, std::string_view utf8)
{
    // "Hi" becomes the four bytes 48 00 69 00 with no terminator.
    std::string bytes = utf8ToUtf16Bytes(utf8);
    if (bytes.empty())
        bytes.assign(2, '\0');
    return registrySetValue(
        hive, keyPath, name, kRegText, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

bool registryQueryText(RegistryHive hive, std::string_view keyPath, std::string_view name, std::string* utf8)
{
    Value value;
    if (!lookUp(hive, keyPath, name, &value) || value.type != kRegText)
        return false;
    // Writers may or may not store a terminator; the text ends at the first NUL.
    std::string_view bytes(value.data);
    // A trailing odd byte is left out of the unit count. Example: bytes 48 00 69 00 00 00 stop at
    // unit 2 and give "Hi".
    std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        if (bytes[2 * i] == '\0' && bytes[2 * i + 1] == '\0') {
            units = i;
            break;
        }
    }
    *utf8 = utf16BytesToUtf8Lossy(bytes.substr(0, units * 2));
    return true;
}

bool registrySetDword(RegistryHive hive, std::string_view keyPath, std::string_view name, std::uint32_t value)
{
    std::string bytes = le32(value);
    return registrySetValue(hive, keyPath, name, kRegDword, bytes.data(), 4);
}

bool registryQueryDword(
    RegistryHive hive, std::string_view keyPath, std::string_view name, std::uint32_t* value)
{
    Value found;
    // The type is not checked: any 4-byte value, such as a 4-byte binary, reads as a number.
    if (!lookUp(hive, keyPath, name, &found) || found.data.size() != 4)
        return false;
    *value = readLe32(found.data);
    return true;
}

unsigned long registryHiveParses()
{
    // The sum over both hives, counting only parses done in this process.
    return hiveCache(RegistryHive::CurrentUser).parses() + hiveCache(RegistryHive::LocalMachine).parses();
}

} // namespace tessel::kernel
