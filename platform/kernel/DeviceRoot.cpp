/*
 * Works out the device root and maps phone paths onto it. The root is a test override kept under a
 * mutex, else $TESSEL_ROOT, else $HOME/.local/share/tessel. A phone path is split on backslashes
 * and each component is joined to the host path, using the spelling of an existing entry when one
 * matches. Folder creation makes each parent in turn and then checks that the result is a folder.
 * The public functions wrap the helpers so that a refused allocation becomes false or an empty
 * string rather than an exception.
 */
#include "platform/kernel/DeviceRoot.h"

#include "platform/kernel/TextCodec.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>

namespace tessel::kernel {

namespace {

// Guards gRootOverride, which setDeviceRoot writes and deviceRoot reads from any thread; an empty
// override means the environment decides.
std::mutex gRootMutex;
std::string gRootOverride;

std::string stripTrailingSlashes(std::string path)
{
    // Keeps at least one character, so "/" stays "/" while "/tmp/root//" becomes "/tmp/root".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The entry of folder spelled like name: the exact spelling when present,
// else the smallest of the case-insensitive matches (listing order is not
// stable, the answer must be), else empty.
std::string findEntry(const std::string& folder, std::string_view name)
{
    struct stat st;
    std::string exact = folder + "/" + std::string(name);
    // lstat, so an exactly spelled symlink counts as present even when its target is missing.
    if (::lstat(exact.c_str(), &st) == 0)
        return std::string(name);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    std::string best;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view candidate(entry->d_name);
        // Byte order picks the winner: for name "DOCS", entries "docs" and "Docs" both match and
        // "Docs" is kept because 'D' < 'd'.
        if (equalsIgnoringAsciiCase(candidate, name) && (best.empty() || candidate < best))
            best = std::string(candidate);
    }
    ::closedir(dir);
    return best;
}

bool mapUnder(std::string path, std::string_view phonePath, std::string* hostPath)
{
    bool lookUp = true;
    std::size_t start = 0;
    // The `<=` takes the last component. For "\A\b" the components are "", "A" and "b", and start
    // then becomes 5, past the size of 4, which ends the loop.
    while (start <= phonePath.size()) {
        std::size_t end = phonePath.find('\\', start);
        if (end == std::string_view::npos)
            end = phonePath.size();
        std::string_view component = phonePath.substr(start, end - start);
        start = end + 1;
        if (component.empty())
            continue;
        if (component == "." || component == ".." || component.find('/') != std::string_view::npos
            || component.find('\0') != std::string_view::npos)
            return false;
        std::string spelled;
        // Once one component is missing, later components are not listed, because findEntry would
        // only scan folders that do not exist.
        if (lookUp)
            spelled = findEntry(path, component);
        if (spelled.empty()) {
            // Nothing below a missing folder can exist either.
            lookUp = false;
            spelled = std::string(component);
        }
        path += "/";
        path += spelled;
    }
    *hostPath = path;
    return true;
}

bool makeFolders(const std::string& hostPath)
{
    struct stat st;
    if (::stat(hostPath.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Starts after the leading slash so the empty prefix is never made: "/a/b/c" makes "/a",
    // "/a/b", then "/a/b/c". EEXIST is accepted so that concurrent creators do not fail each
    // other.
    for (std::size_t slash = hostPath.find('/', 1); slash != std::string::npos;
         slash = hostPath.find('/', slash + 1)) {
        std::string prefix = hostPath.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    if (::mkdir(hostPath.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    // EEXIST may have come from a plain file of that name, so only this last stat tells whether a
    // folder is really there.
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string deviceRoot()
{
    {
        std::lock_guard<std::mutex> lock(gRootMutex);
        // The override is copied while the lock is held; the environment is read without it.
        if (!gRootOverride.empty())
            return gRootOverride;
    }
    if (const char* root = std::getenv("TESSEL_ROOT"); root && *root)
        return stripTrailingSlashes(root);
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives "/.local/share/tessel".
    return std::string(home && *home ? home : "") + "/.local/share/tessel";
}

void setDeviceRoot(const std::string& hostPath)
{
    std::lock_guard<std::mutex> lock(gRootMutex);
    gRootOverride = hostPath.empty() ? std::string() : stripTrailingSlashes(hostPath);
}

// The maps and folders refuse where the heap refuses, as the engine that
// calls them expects: they never throw std::bad_alloc into it.

bool mapPhonePath(std::string_view phonePath, std::string* hostPath)
{
    try {
        return mapUnder(deviceRoot(), phonePath, hostPath);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool makeHostFolders(const std::string& hostPath)
{
    try {
        return makeFolders(hostPath);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::string deviceFolder(const char* relative)
{
    try {
        std::string path = deviceRoot() + "/" + relative;
        return makeFolders(path) ? path : std::string();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace tessel::kernel
