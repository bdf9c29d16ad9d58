/*
 * Receives a menu icon that the engine fetched for one list entry and stores it as a file, then
 * records that file's path in registry section MenuIcons under the icon's name. When the transfer
 * ends it posts kIconEnded to its window, if it has one, with the entry's position and whether the
 * icon was cached. iconFileName turns a link into a bare file name, and isCachedIconFile
 * recognises the files this cache writes.
 */
#include "ui/Layouts/WinTSLayoutMenuListTransfer.h"

#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/TextCodec.h"
#include "platform/ui/WindowSystem.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSRegistry.h"
#include "ui/WinTSStorage.h"

#include <cstdio>
#include <string>

CWinTSLayoutMenuListTransfer::CWinTSLayoutMenuListTransfer(int entry, const std::u16string& iconName)
    : CWinTSTransfer(nullptr, entry)
    , base_(u"CWinTSLayoutMenuListTransfer")
{
    setName(iconName);
}

std::u16string CWinTSLayoutMenuListTransfer::iconFileName(const std::u16string& link)
{
    // Both separators count: "img/a\b.png" gives "b.png".
    const std::size_t slash = link.find_last_of(u"/\\");
    const std::u16string name = slash == std::u16string::npos ? link : link.substr(slash + 1);
    // An empty result tells callers the name is refused.
    if (name.empty() || name == u"." || name == u"..")
        return {};
    for (char16_t c : name) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'-' || c == u'_' || c == u'.';
        if (!allowed)
            return {};
    }
    return name;
}

bool CWinTSLayoutMenuListTransfer::isCachedIconFile(
    const std::u16string& path, const std::u16string& iconName)
{
    const std::u16string prefix = GetStoragePath(u"SupportStore") + u"\\WTS";
    const std::u16string suffix = u"_" + iconName;
    // With name "a.png", a path of prefix + "12_a.png" passes, while prefix + "_a.png" fails: at
    // least one character must sit between prefix and suffix.
    if (iconName.empty() || path.size() <= prefix.size() + suffix.size() || path.rfind(prefix, 0) != 0
        || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    // Only digits may stand between the prefix and the suffix.
    for (std::size_t i = prefix.size(); i < path.size() - suffix.size(); ++i) {
        if (path[i] < u'0' || path[i] > u'9')
            return false;
    }
    return true;
}

void CWinTSLayoutMenuListTransfer::onEnded()
{
    winTSLog(kLogTrace, "Received menu icon for index " + std::to_string(index()));
    // Caching happens before the post, so the window's rebuild already finds the new registry
    // path.
    const bool cached = cache();
    if (window_)
        tessel::ui::postMessage(window_, kIconEnded, static_cast<std::uint64_t>(index()), cached ? 1 : 0);
    // The transfer was made with new by the window's image build; nothing may touch it after this.
    delete this;
}

bool CWinTSLayoutMenuListTransfer::cache()
{
    // A failed or empty transfer, or a name that iconFileName refuses, is never written.
    if (failed() || getSize() == 0 || iconFileName(name()).empty()) {
        winTSLog(kLogWarning,
            "a menu icon that did not arrive whole is not kept: " + tessel::kernel::wideToUtf8(name()));
        return false;
    }
    const std::u16string path = NextSupportFileName() + u"_" + name();
    std::string host;
    std::FILE* file = nullptr;
    if (tessel::kernel::mapPhonePath(tessel::kernel::wideToUtf8(path), &host))
        file = std::fopen(host.c_str(), "wb+");
    if (!file) {
        winTSLog(kLogFailure, "a menu icon file could not be made: " + tessel::kernel::wideToUtf8(path));
        return false;
    }
    const bool written = std::fwrite(getData(), 1, getSize(), file) == getSize();
    // Close is checked too, since buffered bytes can fail to reach the file only when it closes.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // A half-written icon is no icon: the next build fetches it again.
        std::remove(host.c_str());
        winTSLog(kLogFailure, "a menu icon could not be written: " + tessel::kernel::wideToUtf8(path));
        return false;
    }
    // Every build before the icon came fetched it again: a later
    // arrival replaces the file an earlier one left.
    std::u16string before;
    // The previous path is read before it is overwritten so that its file can be removed
    // afterwards.
    registryRead(u"MenuIcons", name(), &before);
    registryWrite(u"MenuIcons", name(), path);
    // A stored path is deleted only when it is one of this cache's files.
    std::string old;
    // A different earlier path is deleted only when isCachedIconFile accepts it; any other file is
    // logged and left.
    if (!before.empty() && before != path && !isCachedIconFile(before, name()))
        winTSLog(kLogWarning,
            "a menu icon's stored path is no cached icon and is left: " + tessel::kernel::wideToUtf8(before));
    else if (!before.empty() && before != path
        && tessel::kernel::mapPhonePath(tessel::kernel::wideToUtf8(before), &old))
        std::remove(old.c_str());
    return true;
}
