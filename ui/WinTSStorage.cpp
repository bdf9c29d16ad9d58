/*
 * Resolves storage folders and manages temporary files. GetStoragePath takes a store's folder from
 * the registry "Path" section and creates it. The name functions hand out WTS<n> names from
 * counters kept in "UIConfig". DeleteTempFiles removes the program's temporary names from the last
 * temporary folder given out, sparing held files; ReleaseTempFile deletes a spared file once its
 * last hold goes. gFoldersMutex guards the folder and the holds.
 */
#include "ui/WinTSStorage.h"

#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/TextCodec.h"
#include "platform/tesselres/TesselRes.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSRegistry.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <mutex>

namespace {

constexpr int kCardFolderCapacity = 260;

std::mutex gFoldersMutex;
// The temporary folder, known once a temporary name was given out.
std::u16string gTempFolder;
// Stays false until NextTempFileName runs; before that, DeleteTempFiles does nothing.
bool gTempFolderKnown = false;

// Held temporary files by host path: how many holds, and whether a clean-up
// spared the file.
struct TempHold {
    // Count of HoldTempFile calls not yet matched by ReleaseTempFile.
    int holds = 0;
    // Set when DeleteTempFiles found the file held, so the last release deletes it.
    bool spared = false;
};
std::map<std::string, TempHold> gTempHolds;

std::u16string nextName(
    const char16_t* store, const char16_t* counter, const char16_t* suffix, std::u16string* folder)
{
    *folder = GetStoragePath(store);
    std::uint32_t number = 0;
    // The counter is written back before the name is built, so numbering continues across
    // restarts. A stored 41 gives WTS42.tmp.
    registryReadDword(u"UIConfig", counter, &number, 0);
    ++number;
    registryWriteDword(u"UIConfig", counter, number);
    return *folder + u"\\WTS" + tessel::kernel::utf8ToWide(std::to_string(number)) + suffix;
}

// WTS<digits>.tmp or WTS<digits>.wav, in any case.
bool ownTemporaryName(const std::string& name)
{
    // Eight is "WTS", one digit and a four-character extension. "wts7.TMP" matches; "WTS.tmp" is
    // too short.
    if (name.size() < 8 || !tessel::kernel::equalsIgnoringAsciiCase(name.substr(0, 3), "WTS"))
        return false;
    const std::string extension = name.substr(name.size() - 4);
    if (!tessel::kernel::equalsIgnoringAsciiCase(extension, ".tmp")
        && !tessel::kernel::equalsIgnoringAsciiCase(extension, ".wav"))
        return false;
    for (std::size_t i = 3; i < name.size() - 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

} // namespace

std::u16string GetStoragePath(const std::u16string& store)
{
    std::u16string value;
    registryRead(u"Path", store, &value);
    std::u16string path;
    // A leading '!' marks a complete path, used as it is. Any other value is appended to the
    // storage card folder, or used alone when no card is reported.
    if (!value.empty() && value[0] == u'!') {
        path = value.substr(1);
    } else {
        char16_t card[kCardFolderCapacity] = {};
        if (WinTS_GetStorageCard(card, kCardFolderCapacity))
            path = card;
        path += value;
    }
    CreateDirectoryPath(path);
    return path;
}

std::u16string NextTempFileName()
{
    std::u16string folder;
    std::u16string name = nextName(u"TempStore", u"nextTempName", u".tmp", &folder);
    std::lock_guard<std::mutex> lock(gFoldersMutex);
    gTempFolder = folder;
    gTempFolderKnown = true;
    return name;
}

std::u16string NextSupportFileName()
{
    std::u16string folder;
    return nextName(u"SupportStore", u"nextSupportName", u"", &folder);
}

void DeleteTempFiles()
{
    std::u16string folder;
    {
        std::lock_guard<std::mutex> lock(gFoldersMutex);
        if (!gTempFolderKnown)
            return;
        folder = gTempFolder;
    }
    std::string host;
    if (!tessel::kernel::mapPhonePath(tessel::kernel::wideToUtf8(folder), &host))
        return;
    DIR* dir = ::opendir(host.c_str());
    if (!dir)
        return;
    // The lock is held for the whole walk, so a hold cannot appear between its check and the
    // unlink.
    std::lock_guard<std::mutex> lock(gFoldersMutex);
    while (dirent* entry = ::readdir(dir)) {
        if (!ownTemporaryName(entry->d_name))
            continue;
        const std::string file = host + "/" + entry->d_name;
        if (auto held = gTempHolds.find(file); held != gTempHolds.end())
            held->second.spared = true;
        else
            ::unlink(file.c_str());
    }
    ::closedir(dir);
}

void HoldTempFile(const std::u16string& path)
{
    std::string host;
    if (!tessel::kernel::mapPhonePath(tessel::kernel::wideToUtf8(path), &host))
        return;
    std::lock_guard<std::mutex> lock(gFoldersMutex);
    ++gTempHolds[host].holds;
}

void ReleaseTempFile(const std::u16string& path)
{
    std::string host;
    if (!tessel::kernel::mapPhonePath(tessel::kernel::wideToUtf8(path), &host))
        return;
    std::lock_guard<std::mutex> lock(gFoldersMutex);
    auto held = gTempHolds.find(host);
    // Only the release that brings the count to zero acts; it deletes the file only if a clean-up
    // spared it, then forgets the entry.
    if (held == gTempHolds.end() || --held->second.holds > 0)
        return;
    if (held->second.spared)
        ::unlink(host.c_str());
    gTempHolds.erase(held);
}

void CreateDirectoryPath(const std::u16string& path)
{
    std::string host;
    // A path that cannot be mapped is logged, and nothing is created.
    if (tessel::kernel::mapPhonePath(tessel::kernel::wideToUtf8(path), &host))
        tessel::kernel::makeHostFolders(host);
    else
        winTSLog(kLogWarning, "CreateDirectoryPath refused: " + tessel::kernel::wideToUtf8(path));
}
