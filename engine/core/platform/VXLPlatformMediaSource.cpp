/*
 * Lists, describes, removes and streams media files in the phone's picture stores, turning
 * backslash-separated phone paths into host paths through the kernel's device-root map. stores()
 * rebuilds the store list on every call, so the card store comes and goes with deviceFacts, and
 * current() picks the selected store, falling back to the first. listItems walks the store folder
 * in name order, bounded by kMaxFolderDepth and kMaxItems. firstItemName snapshots that walk into
 * items_ and resets itemCursor_ for nextItemName; firstStore likewise resets storeCursor_ for
 * nextStore. Open streams are counted against kMaxOpenStreams.
 */
#include "engine/core/platform/VXLPlatformMediaSource.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/platform/VXLPlatform.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "platform/kernel/DeviceFacts.h"
#include "platform/kernel/DeviceRoot.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>

namespace {

// Phone paths, not host paths: mapPhonePath turns them into host folders, and formerItemName
// matches names against kPhoneFolder ignoring case.
constexpr const char* kPhoneFolder = "\\My Documents\\My Pictures";
constexpr const char* kCardFolder = "\\Storage Card\\DCIM";

// The values index the four counts in listAlbums, so None must stay first and the enum must keep
// four values.
enum class MediaKind { None, Image, Video, Sound };

// Classifies by the prefix of the MIME type found for the name: a type "video/mp4" gives Video,
// while "text/plain" or no known type gives None.
MediaKind kindOf(const char* name)
{
    CVXLString type;
    if (!platformMimeTypeOf(name, &type))
        return MediaKind::None;
    const char* text = type.c_str();
    if (std::strncmp(text, "image/", 6) == 0)
        return MediaKind::Image;
    if (std::strncmp(text, "video/", 6) == 0)
        return MediaKind::Video;
    if (std::strncmp(text, "audio/", 6) == 0)
        return MediaKind::Sound;
    return MediaKind::None;
}

// A regular file's size, or false when the phone path names none.
bool fileSize(const CVXLString& phonePath, std::uint32_t* size)
{
    std::string host;
    struct stat st;
    // stat follows links, so a link to a regular file counts. The size is clamped to 32 bits:
    // 5000000000 bytes reports 4294967295.
    if (!tessel::kernel::mapPhonePath(phonePath.c_str(), &host) || ::stat(host.c_str(), &st) != 0
        || !S_ISREG(st.st_mode))
        return false;
    *size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
    return true;
}

// names is the caller's result vector; cut records that a depth or item limit stopped part of the
// walk, so listItems can log it.
struct Walk {
    std::vector<std::string>* names;
    bool cut = false;
};

// Adds the media files under a folder.
void walkFolder(const std::string& host, const std::string& phone, int depth, Walk* walk)
{
    DIR* dir = ::opendir(host.c_str());
    if (!dir)
        return;
    // Names are gathered and the handle closed before any recursion, so only one directory is open
    // at a time and each folder's items come out sorted.
    std::vector<std::string> entries;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            entries.push_back(entry->d_name);
    }
    ::closedir(dir);
    // Byte order, so "B.jpg" comes before "a.jpg".
    std::sort(entries.begin(), entries.end());
    for (const std::string& entry : entries) {
        struct stat st;
        // lstat makes a link neither a folder nor a regular file, so links are skipped. A host
        // name holding a backslash would split into wrong phone path parts, so it is skipped too.
        if (::lstat((host + "/" + entry).c_str(), &st) != 0 || entry.find('\\') != std::string::npos)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // Depth 0 is the store folder itself, so sub-folders are followed down to depth 8;
            // deeper ones are skipped and marked as cut.
            if (depth < CVXLPlatformMediaSource::kMaxFolderDepth)
                walkFolder(host + "/" + entry, phone + "\\" + entry, depth + 1, walk);
            else
                walk->cut = true;
        } else if (S_ISREG(st.st_mode) && kindOf(entry.c_str()) != MediaKind::None) {
            // Checked before adding, so the list stops at kMaxItems. The return leaves only this
            // folder; enclosing folders go on, but each further media file meets the same check.
            if (walk->names->size() >= CVXLPlatformMediaSource::kMaxItems) {
                walk->cut = true;
                return;
            }
            // An item name is its whole phone path, for example "\Storage Card\DCIM\100\a.jpg".
            walk->names->push_back(phone + "\\" + entry);
        }
    }
}

// Each out-pointer may be null; that value is then not written.
void fillStore(const char* name, std::uint16_t id, std::int32_t kind, bool isDefault, std::uint16_t* idOut,
    const char** nameOut, std::int32_t* kindOut, std::uint8_t* defaultOut)
{
    if (idOut)
        *idOut = id;
    if (nameOut)
        *nameOut = name;
    if (kindOut)
        *kindOut = kind;
    if (defaultOut)
        *defaultOut = isDefault ? 1 : 0;
}

} // namespace

CVXLPlatformMediaSource::~CVXLPlatformMediaSource() = default;

std::vector<CVXLPlatformMediaSource::Store> CVXLPlatformMediaSource::stores()
{
    std::vector<Store> list {{kStoreId, "My Media", kStoreKind, kPhoneFolder}};
    if (tessel::kernel::deviceFacts().memoryCardPresent)
        list.push_back({kCardStoreId, "Storage Card", kCardStoreKind, kCardFolder});
    return list;
}

// An unselected id (0) or the card's id while no card is in falls back to the phone store. front()
// always exists because the phone store is always listed.
CVXLPlatformMediaSource::Store CVXLPlatformMediaSource::current() const
{
    const std::vector<Store> list = stores();
    for (const Store& store : list) {
        if (store.id == selectedStore_)
            return store;
    }
    return list.front();
}

std::vector<std::string> CVXLPlatformMediaSource::listItems() const
{
    std::vector<std::string> names;
    const Store store = current();
    std::string host;
    // A folder the map refuses gives an empty listing, with no log.
    if (!tessel::kernel::mapPhonePath(store.folder, &host))
        return names;
    Walk walk {&names};
    walkFolder(host, store.folder, 0, &walk);
    if (walk.cut)
        VXL_LOG_INFO(
            "media source: \"%s\" holds more than %zu items or %d levels of folders; the rest is not listed",
            store.folder, kMaxItems, kMaxFolderDepth);
    return names;
}

void CVXLPlatformMediaSource::setListingOptions(std::uint32_t flags)
{
    listingOptions_ = flags;
}

void CVXLPlatformMediaSource::enableOption(std::uint32_t option)
{
    // Options 1 to 3 set bits 0 to 2 (option 3 gives 0x4); any other value is ignored.
    if (option >= 1 && option <= 3)
        enabledOptions_ |= 1u << (option - 1);
}

int CVXLPlatformMediaSource::firstStore(
    std::uint16_t* id, const char** name, std::int32_t* kind, std::uint8_t* isDefault)
{
    const std::vector<Store> list = stores();
    storeCursor_ = 0;
    const Store& store = list.front();
    fillStore(store.name, store.id, store.kind, true, id, name, kind, isDefault);
    // Only the first store is reported as default.
    return list.size() == 1;
}

int CVXLPlatformMediaSource::nextStore(
    std::uint16_t* id, const char** name, std::int32_t* kind, std::uint8_t* isDefault)
{
    const std::vector<Store> list = stores();
    // Past the last store the caller's values stay as they are.
    if (storeCursor_ + 1 >= list.size())
        return 1;
    const Store& store = list[++storeCursor_];
    fillStore(store.name, store.id, store.kind, false, id, name, kind, isDefault);
    return storeCursor_ + 1 == list.size();
}

void CVXLPlatformMediaSource::selectStore(std::uint16_t id)
{
    selectedStore_ = id;
    // Until firstItemName lists again, nextItemName reports no more entries.
    items_.clear();
    itemCursor_ = 0;
}

int CVXLPlatformMediaSource::listAlbums(CVXLAlbumListener* listener)
{
    if (!listener)
        return 1;
    std::uint32_t counts[4] = {};
    for (const std::string& name : listItems())
        ++counts[static_cast<int>(kindOf(name.c_str()))];
    listener->albumFound(current().name, 1, 1, 1);
    listener->summary(counts[static_cast<int>(MediaKind::Image)], counts[static_cast<int>(MediaKind::Video)],
        counts[static_cast<int>(MediaKind::Sound)], 0, 0);
    listener->done(kPlatformOk);
    return 1;
}

void CVXLPlatformMediaSource::firstItemName(CVXLNameListener* sink)
{
    // The listing is taken and the cursor reset even when sink is null.
    items_ = listItems();
    itemCursor_ = 0;
    if (!sink)
        return;
    if (items_.empty())
        return sink->done(kPlatformNoMoreEntries);
    sink->setName(items_[0].c_str());
    sink->done(kPlatformOk);
}

void CVXLPlatformMediaSource::nextItemName(CVXLNameListener* sink)
{
    if (!sink)
        return;
    // With no items, 1 >= 0 stops at once; with 3 items, the call at cursor 2 stops.
    if (itemCursor_ + 1 >= items_.size())
        return sink->done(kPlatformNoMoreEntries);
    ++itemCursor_;
    sink->setName(items_[itemCursor_].c_str());
    sink->done(kPlatformOk);
}

void CVXLPlatformMediaSource::itemInfo(const char* name, CVXLItemDetailsSink* sink, std::uint32_t)
{
    if (!sink)
        return;
    CVXLString phonePath;
    CVXLString type;
    // The MIME type is looked up from the name before the file is looked at, so an unknown type
    // never touches the disk.
    if (!platformJoinName(CVXLString(current().folder), name, PlatformNameRule::NameOrPath, &phonePath)
        || !platformMimeTypeOf(name, &type))
        return sink->done(kPlatformUnknownType);
    // A file gone since it was listed is no item of size 0.
    std::uint32_t size = 0;
    if (!fileSize(phonePath, &size)) {
        VXL_LOG_INFO("media source: \"%s\" is not there", phonePath.c_str());
        return sink->done(kPlatformNoSuchItem);
    }
    sink->setName(phonePath.c_str());
    sink->setSize(size);
    sink->setMimeType(type.c_str());
    sink->done(kPlatformOk);
}

bool CVXLPlatformMediaSource::formerItemName(const char* name, CVXLString* former) const
{
    CVXLString phonePath;
    // Always joined against the phone folder, whatever store is selected.
    if (!platformJoinName(CVXLString(kPhoneFolder), name, PlatformNameRule::NameOrPath, &phonePath))
        return false;
    const std::string path(phonePath.c_str());
    const std::size_t folder = std::strlen(kPhoneFolder);
    // Only a path exactly one level below the folder passes: "\My Documents\My Pictures\a.jpg"
    // gives "a.jpg", while "...\x\a.jpg" is refused. The length test comes before path[folder] is
    // read.
    if (path.size() <= folder + 1 || path[folder] != '\\' || path.find('\\', folder + 1) != std::string::npos
        || strncasecmp(path.c_str(), kPhoneFolder, folder) != 0)
        return false;
    *former = CVXLString(path.c_str() + folder + 1);
    return true;
}

void CVXLPlatformMediaSource::deleteItem(const char* name, CVXLCallback* sink)
{
    CVXLString phonePath;
    std::string host;
    std::uint32_t status = kPlatformDeleteFailed;
    if (platformJoinName(CVXLString(current().folder), name, PlatformNameRule::NameOrPath, &phonePath)
        && tessel::kernel::mapPhonePath(phonePath.c_str(), &host))
        status = ::unlink(host.c_str()) == 0 || errno == ENOENT ? kPlatformOk : kPlatformDeleteFailed;
    if (sink)
        sink->call(status);
}

CVXLPlatformFileStream* CVXLPlatformMediaSource::openStream()
{
    if (openStreams_ >= kMaxOpenStreams)
        return nullptr;
    // The stream keeps the folder of the store selected now, so a later selectStore does not move
    // it.
    auto* stream = new CVXLPlatformFileStream(CVXLString(current().folder), PlatformNameRule::NameOrPath);
    if (stream)
        ++openStreams_;
    return stream;
}

void CVXLPlatformMediaSource::closeStream(CVXLPlatformFileStream* stream)
{
    if (!stream)
        return;
    delete stream;
    // The count never goes below zero.
    if (openStreams_ > 0)
        --openStreams_;
}
