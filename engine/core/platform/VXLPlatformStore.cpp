#include "engine/core/platform/VXLPlatformStore.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "platform/kernel/DeviceRoot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The folder's entries whose names do not start with "."; false when the
// folder cannot be listed.
bool listFolder(const CVXLString& folder, std::vector<std::string>* names)
{
    std::string host;
    if (!tessel::kernel::mapPhonePath(folder.c_str(), &host))
        return false;
    DIR* dir = ::opendir(host.c_str());
    if (!dir)
        return false;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            names->emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return true;
}

// Cuts a name to the bytes a report may carry, never inside a character.
std::string reportable(std::string name)
{
    if (name.size() <= kMaxReportedNameBytes)
        return name;
    std::size_t cut = kMaxReportedNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    name.resize(cut);
    return name;
}

} // namespace

// The folder's entries and the sizes of its files, listed once and then kept
// up to date from the changes the system notes for the folder (by this
// process or any other): only the files named there are looked at again.
struct CVXLPlatformStore::Usage {
    static constexpr std::uint32_t kChanges
        = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
    static constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

    ~Usage() { stop(); }

    void stop()
    {
        if (changes >= 0)
            ::close(changes);
        changes = -1;
        if (directory >= 0)
            ::close(directory);
        directory = -1;
        known = false;
        sizes.clear();
        unnoted.clear();
        folded.clear();
        foldedKept = false;
        bytes = 0;
    }

    // The watch first, so that nothing changed during the listing is missed.
    bool start(const std::string& folder)
    {
        stop();
        host = folder;
        root = tessel::kernel::deviceRoot();
        owner = ::getpid();
        struct stat st;
        if (::stat(host.c_str(), &st) != 0)
            return false;
        device = st.st_dev;
        inode = st.st_ino;
        changes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (changes < 0)
            return false;
        if (::inotify_add_watch(changes, host.c_str(), kChanges | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR)
            < 0) {
            stop();
            return false;
        }
        // Files are looked at through the folder, not their whole paths.
        directory = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = directory < 0 ? nullptr : ::opendir(host.c_str());
        if (!dir) {
            stop();
            return false;
        }
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.')
                note(entry->d_name);
        }
        ::closedir(dir);
        known = true;
        return true;
    }

    // False when the notes were lost or the folder went: then only a new
    // listing tells.
    bool catchUp()
    {
        std::set<std::string> changed;
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t got = ::read(changes, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                break;
            if (got <= 0)
                return false;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & (IN_Q_OVERFLOW | kFolderGone))
                    return false;
                if (event->len > 0 && event->name[0] != '.')
                    changed.insert(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        for (const std::string& name : changed)
            note(name);
        // A link's target may have changed unnoted, here or elsewhere.
        const std::set<std::string> again = unnoted;
        for (const std::string& name : again)
            note(name);
        return true;
    }

    void note(const std::string& name)
    {
        const auto at = sizes.find(name);
        if (at != sizes.end()) {
            if (at->second > 0)
                bytes -= at->second;
            sizes.erase(at);
            if (foldedKept)
                folded.erase({foldCase(name), name});
        }
        unnoted.erase(name);
        struct stat st;
        bool seen = ::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        // An entry that cannot be looked at is there all the same.
        if (!seen && (errno == ENOENT || errno == ENOTDIR))
            return;
        if (seen && S_ISLNK(st.st_mode)) {
            unnoted.insert(name);
            seen = ::fstatat(directory, name.c_str(), &st, 0) == 0;
        }
        const std::int64_t size = seen && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : -1;
        sizes.emplace(name, size);
        if (foldedKept)
            folded.emplace(foldCase(name), name);
        if (size > 0)
            bytes += size;
    }

    // The entry spelled like name as the device root's map finds it: the
    // exact spelling, else the smallest match ignoring ASCII case, else the
    // name itself.
    std::string spelling(const std::string& name)
    {
        if (sizes.count(name))
            return name;
        // Made at the first name not spelled as listed, then kept.
        if (!foldedKept) {
            for (const auto& entry : sizes)
                folded.emplace(foldCase(entry.first), entry.first);
            foldedKept = true;
        }
        const std::string key = foldCase(name);
        const auto match = folded.lower_bound({key, std::string()});
        return match != folded.end() && match->first == key ? match->second : name;
    }

    static std::string foldCase(std::string name)
    {
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return name;
    }

    int changes = -1;
    int directory = -1; // the folder, open
    bool known = false;
    std::string host;
    std::string root; // the device root the folder was mapped under
    pid_t owner = 0; // a forked child shares the notes and must not read them
    dev_t device = 0;
    ino_t inode = 0;
    std::unordered_map<std::string, std::int64_t> sizes; // -1: not a file
    // Links: the folder's notes miss the changes of their targets.
    std::set<std::string> unnoted;
    std::set<std::pair<std::string, std::string>> folded; // (case folded, name)
    bool foldedKept = false;
    std::int64_t bytes = 0;
};

CVXLPlatformStore::CVXLPlatformStore(const CVXLString& folder, PlatformNameRule rule)
    : folder_(folder)
    , rule_(rule)
{
    platformMakeFolder(folder_);
    // Replaces cut off by a kill leave their temporaries behind; only this
    // process's own start can tell they are dead.
    if (const std::uint32_t removed = platformSweepTemporaries(folder_))
        VXL_LOG_INFO("store %s: removed %u temporaries of ended processes", folder_.c_str(), removed);
}

CVXLPlatformStore::~CVXLPlatformStore()
{
    clearNames();
    delete usage_;
}

void CVXLPlatformStore::clearNames()
{
    for (std::uint32_t i = 0; i < entryCount_; ++i)
        names_[i].~CVXLString();
    vxlFree(names_);
    names_ = nullptr;
    entryCount_ = 0;
    cursor_ = 0;
}

// True when the kept listing is up to date. The folder is listed afresh
// when the device root changed, the folder is no longer the one watched or
// the one the map reaches, the notes were lost, or in a forked child (whose
// reads would take its parent's notes).
bool CVXLPlatformStore::listingKept()
{
    if (!usage_)
        usage_ = new (std::nothrow) Usage;
    if (!usage_)
        return false;
    try {
        // The map may reach another folder now: one spelled exactly as ours
        // appeared beside the one of another spelling.
        std::string host;
        if (!tessel::kernel::mapPhonePath(folder_.c_str(), &host))
            return false;
        if (usage_->known && usage_->owner == ::getpid() && usage_->root == tessel::kernel::deviceRoot()
            && usage_->host == host) {
            struct stat st;
            if (::stat(host.c_str(), &st) == 0 && st.st_dev == usage_->device && st.st_ino == usage_->inode
                && usage_->catchUp())
                return true;
        }
        return usage_->start(host);
    } catch (const std::bad_alloc&) {
        forgetListing();
        return false;
    }
}

// A kept listing the heap refused a part of may have lost a change: the next
// call lists the folder afresh.
void CVXLPlatformStore::forgetListing()
{
    if (usage_)
        usage_->stop();
}

CVXLPlatformStore::HostPath CVXLPlatformStore::hostPathOf(
    const char* name, std::string* host, std::string* listed)
{
    CVXLString phonePath;
    if (!platformJoinName(folder_, name, rule_, &phonePath))
        return HostPath::Refused;
    try {
        // Only a plain name of this folder is in the listing.
        if (name[0] != '.' && !std::strchr(name, '\\') && listingKept()) {
            const std::string spelled = usage_->spelling(name);
            *host = usage_->host + "/" + spelled;
            if (listed)
                *listed = spelled;
            return HostPath::Found;
        }
    } catch (const std::bad_alloc&) {
        forgetListing();
        return HostPath::NoMemory;
    }
    // The join refused every name the map refuses for itself: a refusal
    // here is the heap's.
    return tessel::kernel::mapPhonePath(phonePath.c_str(), host) ? HostPath::Found : HostPath::NoMemory;
}

// Where the heap refuses the listing, the answers are those for a folder
// that cannot be listed.
void CVXLPlatformStore::info(CVXLCallback* sink)
{
    std::uint32_t entries = 0;
    std::uint32_t spaceLeft = kFolderSpaceUnknown;
    if (listingKept()) {
        entries = static_cast<std::uint32_t>(usage_->sizes.size());
        spaceLeft = folderSpaceLeftAfter(usage_->host.c_str(), usage_->bytes);
    } else {
        try {
            std::vector<std::string> names;
            listFolder(folder_, &names);
            entries = static_cast<std::uint32_t>(names.size());
        } catch (const std::bad_alloc&) {
            entries = 0;
        }
        spaceLeft = folderSpaceLeft(folder_);
    }
    vxlReport(sink, entries);
    vxlReport(sink, spaceLeft);
    vxlReport(sink, kPlatformOk);
}

void CVXLPlatformStore::usedBytes(CVXLCallback* sink)
{
    std::int64_t bytes = 0;
    bool listed = listingKept();
    if (listed)
        bytes = usage_->bytes;
    else
        listed = folderUsedBytes(folder_, &bytes);
    vxlReport(sink, bytes > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes));
    vxlReport(sink, listed ? kPlatformOk : kPlatformNoSuchItem);
}

void CVXLPlatformStore::first(CVXLNameListener* sink)
{
    clearNames();
    // A listing the heap refuses ends at once, as an empty one.
    try {
        std::vector<std::string> names;
        if (listingKept()) {
            names.reserve(usage_->sizes.size());
            for (const auto& entry : usage_->sizes)
                names.push_back(entry.first);
        } else {
            listFolder(folder_, &names);
        }
        if (!names.empty()) {
            // The system lists in no stable order; callers page through the list.
            std::sort(names.begin(), names.end());
            names_ = static_cast<CVXLString*>(
                vxlAlloc(static_cast<std::uint32_t>(names.size() * sizeof(CVXLString))));
            if (names_) {
                for (const std::string& name : names)
                    new (&names_[entryCount_++]) CVXLString(reportable(name).c_str());
            }
        }
    } catch (const std::bad_alloc&) {
        clearNames();
    }
    cursor_ = 0;
    reportEntry(sink);
}

void CVXLPlatformStore::next(CVXLNameListener* sink)
{
    if (cursor_ < entryCount_)
        ++cursor_;
    reportEntry(sink);
}

void CVXLPlatformStore::reportEntry(CVXLNameListener* sink)
{
    if (!sink)
        return;
    if (cursor_ >= entryCount_)
        return sink->done(kPlatformNoMoreEntries);
    sink->setName(names_[cursor_].c_str());
    sink->done(kPlatformOk);
}

void CVXLPlatformStore::itemInfo(const char* name, CVXLCallback* sink)
{
    constexpr std::int64_t kMissing = -1;
    constexpr std::int64_t kNotAFile = -2; // or an entry that cannot be looked at
    std::string host;
    std::string listed;
    struct stat st;
    std::uint32_t status = kPlatformNoSuchItem;
    std::int64_t found = kMissing;
    const HostPath path = hostPathOf(name, &host, &listed);
    if (path == HostPath::Found) {
        std::int64_t kept = kMissing;
        if (!listed.empty()) {
            const auto entry = usage_->sizes.find(listed);
            // What stands at a name that is no file is looked at: a link to
            // nothing is missing.
            kept = entry == usage_->sizes.end() ? kMissing : entry->second < 0 ? kNotAFile : entry->second;
        }
        if (!listed.empty() && kept != kNotAFile) {
            found = kept;
        } else if (::stat(host.c_str(), &st) == 0) {
            found = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : kNotAFile;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            found = kNotAFile;
        }
    } else if (path == HostPath::NoMemory) {
        // Not looked at: never "missing".
        found = kNotAFile;
    }
    std::uint32_t size = 0;
    if (found >= 0) {
        status = kPlatformOk;
        size = found > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(found);
    } else if (found == kNotAFile) {
        // Not "missing": a caller would take the name as free and save over
        // what stands there.
        status = kPlatformOpenFailed;
    }
    vxlReport(sink, size);
    vxlReport(sink, status);
    // The file store's reader takes its result from a third call.
    if (rule_ == PlatformNameRule::InFolder)
        vxlReport(sink, status);
}

void CVXLPlatformStore::deleteItem(const char* name, CVXLCallback* sink)
{
    std::string host;
    if (hostPathOf(name, &host) != HostPath::Found)
        return vxlReport(sink, kPlatformDeleteFailed);
    vxlReport(sink, ::unlink(host.c_str()) == 0 || errno == ENOENT ? kPlatformOk : kPlatformDeleteFailed);
}

CVXLPlatformFileStream* CVXLPlatformStore::openStream()
{
    if (openStreams_ >= kMaxOpenStreams)
        return nullptr;
    auto* stream = new CVXLPlatformFileStream(folder_, rule_);
    if (!stream)
        return nullptr;
    stream->setHostPathOf(
        [this](const char* name, std::string* host) { return hostPathOf(name, host) == HostPath::Found; });
    ++openStreams_;
    return stream;
}

void CVXLPlatformStore::closeStream(CVXLPlatformFileStream* stream)
{
    if (!stream)
        return;
    delete stream;
    if (openStreams_ > 0)
        --openStreams_;
}
