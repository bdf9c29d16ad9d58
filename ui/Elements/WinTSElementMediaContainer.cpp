/*
 * Keeps a grid of picture and video thumbnails in step with an engine media list. Refresh rebuilds
 * the slots and rows from the engine, AddFile and RemoveSelected change only the slots and the
 * grid, and Store carries at most one of those changes back to the engine per call. The first 30
 * engine items that have a phone path fill slots 0 to 29 in order, and any later ones stay in
 * unlisted_ and count against the limits that ReadLimits clamps. Each row's item data is its slot
 * index, which ties rows, slots and thumbnails together. Thumbnail decodes into the shared image
 * list, whose image 0 is blank, and ForgetThumbnails rebuilds that list when the cache fills.
 */
#include "ui/Elements/WinTSElementMediaContainer.h"

#include "engine/core/base/VXLElement.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/screens/elements/VXLMediaListElement.h"
#include "platform/kernel/DeviceFacts.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/TextCodec.h"
#include "platform/shell/FilePicker.h"
#include "platform/shell/ShellFolder.h"
#include "platform/tesselres/DialogTemplates.h"
#include "platform/tesselres/TesselRes.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/WindowSystem.h"
#include "ui/WinTSHelpers.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSPicture.h"
#include "ui/WinTSRegistry.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

using tessel::kernel::utf8ToWide;
using tessel::kernel::wideToUtf8;
using tessel::ui::Rect;

namespace {

constexpr const char16_t* kTooManyVideos = u"This message is limited to %d videos";
constexpr const char16_t* kTooManyImages = u"This message is limited to %d images";
constexpr tessel::ui::Color kWhite = tessel::ui::rgb(255, 255, 255);
constexpr int kMimeChars = 128;

// Returns the part after the last backslash, so \Photos\a.jpg gives a.jpg; a path without a
// backslash is returned whole.
std::u16string nameOf(const std::u16string& path)
{
    const std::size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string mimeTypeOf(const std::u16string& name)
{
    // The buffer is zeroed, so if the lookup writes nothing the type is empty and callers treat
    // the file as a picture.
    char16_t type[kMimeChars] = {};
    WinTS_getMimeType(name.c_str(), type, kMimeChars);
    return type;
}

bool startsWith(const std::u16string& text, const char16_t* prefix)
{
    // An rfind starting from position 0 can only match at the start, so this tests the prefix
    // without scanning the rest of the text.
    return text.rfind(prefix, 0) == 0;
}

// Each "%d" in turn takes the next number.
std::u16string formatNumbers(std::u16string text, std::initializer_list<long long> numbers)
{
    // With kTooManyImages and {10} the text becomes "This message is limited to 10 images". The
    // search resumes after the inserted digits; numbers beyond the last %d are dropped, and a %d
    // beyond the last number stays.
    std::size_t from = 0;
    for (long long n : numbers) {
        const std::size_t at = text.find(u"%d", from);
        if (at == std::u16string::npos)
            break;
        const std::u16string digits = utf8ToWide(std::to_string(n));
        text.replace(at, 2, digits);
        from = at + digits.size();
    }
    return text;
}

// The file's size in bytes, or -1 when its attributes cannot be read.
long long fileSize(const std::u16string& path)
{
    // The phone path is mapped to a host path first, and a path that cannot be mapped also gives
    // -1, which AddFile takes as no size test.
    std::string host;
    if (!tessel::kernel::mapPhonePath(wideToUtf8(path), &host))
        return -1;
    std::error_code error;
    const auto size = std::filesystem::file_size(host, error);
    return error ? -1 : static_cast<long long>(size);
}

} // namespace

CWinTSElementMediaContainer::CWinTSElementMediaContainer(const WinTSElementLink& link)
    : CWinTSElement(u"CWinTSElementMediaContainer", link)
    , menu_(tessel::tesselres::loadMenu(kMenuResource))
{
    std::u16string patterns;
    registryRead(u"UIConfig", u"MediaFilter", &patterns);
    // The chooser's one filter pair: the description and the patterns.
    filter_ = u"Tessel Files_" + patterns;
    // The first '_' is always the one after the description, because the patterns come after it.
    // Replacing it with a null and pushing another null gives description, null, patterns, null,
    // plus the string's own terminator: a double-null end to the filter list.
    filter_[filter_.find(u'_')] = u'\0';
    filter_.push_back(u'\0');
}

CWinTSElementMediaContainer::~CWinTSElementMediaContainer()
{
    destroy();
}

CVXLMediaListElement* CWinTSElementMediaContainer::media() const
{
    // Null when the element has no value or its value is no media list, and every caller checks
    // for that.
    CVXLElement* value = fieldValue();
    return value ? value->asMediaList() : nullptr;
}

void CWinTSElementMediaContainer::ReadLimits()
{
    CVXLMediaListElement* list = media();
    if (!list)
        return;
    // A limit below 0 takes nothing; the grid holds at most 30 in all.
    maxPictures_ = std::clamp(list->maxImages(), 0, kMaxSlots);
    maxVideos_ = std::clamp(list->maxVideos(), 0, kMaxSlots);
    // For example, maxImages 10 and maxVideos 25 give a capacity of 30, not 35, while 3 and 2 give
    // 5.
    capacity_ = std::min(maxPictures_ + maxVideos_, kMaxSlots);
}

int CWinTSElementMediaContainer::OnCreate()
{
    CWinTSElement::OnCreate();
    // The limits are read before anything is counted against them.
    ReadLimits();
    const Rect content = contentRect();
    list_.create(this, kListId, tessel::ui::ListView::kIcon, content);
    addChildControl(kListId);
    // Layout sets listRect_, and the thumbnail size below is derived from its width.
    Layout(content);
    std::uint32_t perRow = kDefaultPerRow;
    registryReadDword(u"UIConfig", u"thumbNailsPerRow", &perRow, kDefaultPerRow);
    // A stored 0 per row is taken as 1. For a 240-wide list and 4 per row, each thumbnail is
    // 240/4-2 = 58 pixels with an icon spacing of 60, and the size is never below 1.
    thumbnailSize_ = std::max(1, listRect_.width() / static_cast<int>(std::max(perRow, 1u)) - 2);
    // The image list must exist before Refresh, because Thumbnail adds to it.
    images_ = std::make_shared<tessel::ui::ImageList>(thumbnailSize_, thumbnailSize_);
    // Image 0 is blank: what a file that is no picture shows.
    images_->add(tessel::ui::Bitmap(thumbnailSize_, thumbnailSize_, kWhite), kWhite);
    list_.setImageList(images_);
    list_.show(true);
    list_.setIconSpacing(thumbnailSize_ + 2, thumbnailSize_ + 2);
    Refresh(element());
    Layout(contentRect());
    AddMenuItem(kCommandAdd, u"Add");
    AddMenuItem(kCommandRemove, u"Remove");
    UpdateCommands();
    return 0;
}

int CWinTSElementMediaContainer::Layout(const Rect& rect)
{
    // The list takes the given width less the margins, but its top comes from the content
    // rectangle; UpdateHeight then replaces its bottom.
    listRect_ = Rect {rect.left + kMargin, contentRect().top + kListTop, rect.right - kMargin, rect.bottom};
    if (list_.exists())
        list_.moveWindow(listRect_);
    ForgetPostedHeight();
    UpdateHeight();
    return 1;
}

void CWinTSElementMediaContainer::UpdateHeight()
{
    if (!list_.exists())
        return;
    const int items = list_.itemCount();
    std::uint32_t fit = 0;
    registryReadDword(u"UIConfig", u"MediaViewCount", &fit, 0);
    // Compared unsigned: a count beyond 31 bits makes room for every item.
    const int shown = fit == 0 || fit > static_cast<std::uint32_t>(items) ? items : static_cast<int>(fit);
    // Rows round up, so 7 items in 3 columns need 3 rows. With MediaViewCount 4, the list is sized
    // for only 2 rows.
    const int gridRows = (shown + list_.columns() - 1) / list_.columns();
    // The list is never less than one line high, even with no items.
    const int listHeight = std::max(lineHeight(), gridRows * list_.rowHeight());
    listRect_.bottom = listRect_.top + listHeight;
    list_.moveWindow(listRect_);
    PostHeight(listRect_.bottom + kBottomPadding);
    list_.show(items > 0);
}

int CWinTSElementMediaContainer::UsedSlots() const
{
    return static_cast<int>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.used; }));
}

void CWinTSElementMediaContainer::UpdateCommands()
{
    // Unlisted engine items take capacity too, so Add is disabled once listed and unlisted items
    // together reach it.
    const int held = UsedSlots() + static_cast<int>(unlisted_.size());
    EnableMenuItem(kCommandAdd, held < capacity_);
    EnableMenuItem(kCommandRemove, UsedSlots() > 0);
}

void CWinTSElementMediaContainer::ForgetThumbnails()
{
    if (!images_)
        return;
    // The blank image 0 is added back first, so a failed or empty thumbnail still maps to index 0.
    images_->clear();
    images_->add(tessel::ui::Bitmap(thumbnailSize_, thumbnailSize_, kWhite), kWhite);
    cacheCount_ = 0;
    // At most kMaxSlots listed: these fill the cache only part way.
    for (int i = 0; i < list_.itemCount(); ++i) {
        const std::int64_t slot = list_.itemData(i);
        if (slot >= 0 && slot < kMaxSlots)
            list_.setItemImage(i, Thumbnail(slots_[static_cast<std::size_t>(slot)]));
    }
}

int CWinTSElementMediaContainer::Thumbnail(const Slot& slot)
{
    // Searches the filled part of the cache by path, giving -1 when the path is absent.
    auto cached = [this, &slot]() {
        for (int i = 0; i < cacheCount_; ++i) {
            if (cache_[static_cast<std::size_t>(i)].path == slot.path)
                return cache_[static_cast<std::size_t>(i)].image;
        }
        return -1;
    };
    if (const int image = cached(); image >= 0)
        return image;
    // The image list grows with the cache only: a full cache starts again.
    if (cacheCount_ == kMaxCached) {
        ForgetThumbnails();
        // After the rebuild this slot may already be cached again, if it is listed.
        if (const int image = cached(); image >= 0)
            return image;
    }
    winTSLog(kLogTrace, "Loading bitmap for :" + wideToUtf8(slot.path));
    std::u16string picture = slot.path;
    // Videos are not decoded: their thumbnail is the picture named by UIConfig videoIcon, or the
    // blank image when none is named.
    if (slot.video) {
        picture.clear();
        registryRead(u"UIConfig", u"videoIcon", &picture);
    }
    // Index 0, the blank image, stands for a failed load or an empty path, and a negative index
    // from the image list also becomes 0.
    int image = 0;
    if (images_ && !picture.empty()) {
        if (auto bitmap = LoadPictureFile(picture, thumbnailSize_, thumbnailSize_, true, kWhite, 0)) {
            winTSLog(kLogTrace, "Loaded bitmap for : " + wideToUtf8(slot.path));
            image = std::max(0, images_->add(*bitmap, kWhite));
        }
    }
    // Failures are cached as well, so a file that would not load is not tried again while the
    // cache lasts.
    if (cacheCount_ < kMaxCached)
        cache_[static_cast<std::size_t>(cacheCount_++)] = CachedThumbnail {slot.path, image};
    return image;
}

void CWinTSElementMediaContainer::ShowSlot(int slot)
{
    const Slot& s = slots_[static_cast<std::size_t>(slot)];
    // The row is appended at the end whatever its slot, with the slot index stored as its item
    // data.
    const int item = list_.insertItem(list_.itemCount(), s.name, slot);
    list_.setItemImage(item, Thumbnail(s));
    setShowEmptyTip(false);
}

int CWinTSElementMediaContainer::Refresh(CVXLElement*)
{
    // The marked picture stays marked where the engine still lists it. Its
    // row is not its slot: a file added after a removal takes the freed slot
    // but the last row.
    const int mark = list_.selectionMark();
    const std::int64_t markedSlot = mark >= 0 ? list_.itemData(mark) : -1;
    const std::u16string marked
        = markedSlot >= 0 && markedSlot < kMaxSlots ? slots_[static_cast<std::size_t>(markedSlot)].path : u"";
    list_.deleteAllItems();
    // Clearing every slot means the slots end up holding engine items in engine order.
    for (Slot& slot : slots_)
        slot = Slot {};
    unlisted_.clear();
    unlistedPictures_ = unlistedVideos_ = 0;
    ReadLimits();
    CVXLMediaListElement* list = media();
    // The items are copied first because the loop below can remove items from the engine list,
    // which would shift the indices of a loop running over it.
    std::vector<CVXLMediaItem*> items;
    for (std::uint32_t j = 0; list && j < list->count(); ++j)
        items.push_back(list->at(j));
    int next = 0;
    for (CVXLMediaItem* item : items) {
        if (!item)
            continue;
        const std::u16string path = utf8ToWide(item->id().c_str());
        const bool video = startsWith(mimeTypeOf(nameOf(path)), u"video");
        // A path without a backslash is dropped from the engine list itself, not only from the
        // grid.
        if (path.find(u'\\') == std::u16string::npos) {
            winTSLog(kLogWarning, "Removing media without a phone path: " + wideToUtf8(path));
            list->remove(item);
            continue;
        }
        // From the 31st item on, items are kept unlisted and counted by kind.
        if (next >= kMaxSlots) {
            unlisted_.push_back(item);
            ++(video ? unlistedVideos_ : unlistedPictures_);
            continue;
        }
        slots_[static_cast<std::size_t>(next)] = Slot {true, nameOf(path), path, video};
        ShowSlot(next++);
    }
    if (!unlisted_.empty())
        winTSLog(
            kLogWarning, std::to_string(unlisted_.size()) + " media beyond the 30 shown are kept unlisted");
    setShowEmptyTip(next == 0);
    // After the rebuild, row j holds slot j, so the slot index is also the row to select; the
    // marked picture is found again by its path.
    for (int j = 0; !marked.empty() && j < next; ++j) {
        if (slots_[static_cast<std::size_t>(j)].path == marked)
            Select(j);
    }
    UpdateHeight();
    UpdateCommands();
    return 1;
}

bool CWinTSElementMediaContainer::AddFile(const std::u16string& path)
{
    const std::u16string name = nameOf(path);
    const bool video = startsWith(mimeTypeOf(name), u"video");
    // The engine holds a file once: a second row of it would be neither
    // stored nor sent, yet count against the limits.
    for (int row = 0; row < list_.itemCount(); ++row) {
        const std::int64_t slot = list_.itemData(row);
        if (slot >= 0 && slot < kMaxSlots && slots_[static_cast<std::size_t>(slot)].used
            && slots_[static_cast<std::size_t>(slot)].path == path) {
            winTSLog(kLogWarning, "media already in the message, not added again: " + wideToUtf8(path));
            // The existing row is selected instead, so the user sees where the file already is.
            Select(row);
            return false;
        }
    }
    // Counting starts from the unlisted items, so engine items beyond the grid still use up the
    // limits. For example, with maxPictures_ 10, 8 listed and 2 unlisted pictures refuse another
    // picture.
    int pictures = unlistedPictures_;
    int videos = unlistedVideos_;
    for (const Slot& slot : slots_) {
        if (slot.used)
            ++(slot.video ? videos : pictures);
    }
    if (video && videos >= maxVideos_) {
        ShowHtmlNotification(formatNumbers(kTooManyVideos, {maxVideos_}));
        return false;
    }
    if (!video && pictures >= maxPictures_) {
        ShowHtmlNotification(formatNumbers(kTooManyImages, {maxPictures_}));
        return false;
    }
    std::uint32_t limit = kDefaultMaxKilobytes;
    registryReadDword(u"UIConfig", u"MediaMaxSize", &limit, kDefaultMaxKilobytes);
    const long long bytes = fileSize(path);
    // The division truncates: 2,100,000 bytes is 2050 KB and is refused at the default limit of
    // 2048. A size that cannot be read (-1) skips this test.
    if (bytes >= 0 && bytes / 1024 > static_cast<long long>(limit)) {
        ShowHtmlNotification(formatNumbers(
            tessel::tesselres::loadString(kSizeMessage), {bytes / 1024, static_cast<long long>(limit)}));
        return false;
    }
    auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.used; });
    // A free slot can exist while capacity is already reached (for example, a capacity of 5 with 5
    // slots used), so both conditions are checked.
    if (free == slots_.end() || pictures + videos >= capacity_) {
        winTSLog(kLogWarning, "no room for more media: " + wideToUtf8(path));
        return false;
    }
    *free = Slot {true, name, path, video};
    // The grid shows the file at once; the engine takes it with the next Store.
    ShowSlot(static_cast<int>(free - slots_.begin()));
    UpdateCommands();
    // The engine learns of the new file only at the next Store.
    NotifyEdited();
    return true;
}

void CWinTSElementMediaContainer::Choose(bool video)
{
    std::u16string folder;
    // The chooser opens in the user's videos or pictures folder, depending on the kind asked for.
    tessel::shell::shellFolderPath(
        video ? tessel::shell::kCsidlMyVideo : tessel::shell::kCsidlMyPictures, &folder, true);
    tessel::shell::OpenFileNameEx request;
    request.owner = handle();
    request.filter = filter_;
    request.filterIndex = 1;
    request.initialDir = folder;
    request.exFlags = kChooserFlags | (video ? kChooserVideos : 0);
    // The extra flag is added on every device except the one whose OEM info equals
    // kOemWithoutFlag.
    if (tessel::kernel::deviceFacts().oemInfo != kOemWithoutFlag)
        request.exFlags |= kChooserNotOnOem;
    // A cancelled chooser adds nothing, but the height is updated either way.
    if (tessel::shell::getOpenFileNameEx(&request))
        AddFile(request.file);
    UpdateHeight();
}

void CWinTSElementMediaContainer::AddPicture()
{
    // The Add command opens the picture chooser; videos are chosen through the kChooseVideo window
    // command.
    Choose(false);
}

void CWinTSElementMediaContainer::RemoveSelected()
{
    const int item = list_.selected();
    if (item < 0)
        return;
    // Item data of -1 wraps to a huge unsigned index and fails the bound check, so such a row is
    // only deleted from the grid.
    const auto slot = static_cast<std::size_t>(list_.itemData(item));
    if (slot < slots_.size())
        slots_[slot] = Slot {};
    // The thumbnail goes at once: one still shown would look as if it were sent.
    list_.deleteItem(item);
    setShowEmptyTip(list_.itemCount() == 0);
    UpdateCommands();
    // The engine learns of the removal only at the next Store.
    NotifyEdited();
    UpdateHeight();
}

int CWinTSElementMediaContainer::Store()
{
    CVXLMediaListElement* list = media();
    if (list) {
        // Engine items are matched by their id, decoded to UTF-16, against the slot's phone path.
        auto findItem = [list](const std::u16string& path) {
            for (std::uint32_t j = 0; j < list->count(); ++j) {
                CVXLMediaItem* item = list->at(j);
                if (item && utf8ToWide(item->id().c_str()) == path)
                    return item;
            }
            return static_cast<CVXLMediaItem*>(nullptr);
        };
        bool added = false;
        // The first used slot that the engine lacks is handed to the list, and the loop then
        // stops.
        for (const Slot& slot : slots_) {
            if (!slot.used || findItem(slot.path))
                continue;
            winTSLog(kLogTrace, "Adding media to the container");
            // The id is the phone path and the name is the file name: the same values Refresh
            // reads back.
            auto* item = new CVXLMediaItem;
            const std::string mime = wideToUtf8(mimeTypeOf(slot.name));
            item->setId(wideToUtf8(slot.path).c_str());
            item->setName(wideToUtf8(slot.name).c_str());
            item->setIsImage(mime.c_str());
            item->mediaRef().setMimeType(mime.c_str());
            if (!list->adopt(item))
                winTSLog(kLogFailure, "the media list took no more media: " + wideToUtf8(slot.path));
            added = true;
            break;
        }
        // This runs only when nothing was added. The first engine item that is neither unlisted
        // nor in a used slot is removed; unlisted items are never removed here.
        for (std::uint32_t j = 0; !added && j < list->count(); ++j) {
            CVXLMediaItem* item = list->at(j);
            if (!item || std::find(unlisted_.begin(), unlisted_.end(), item) != unlisted_.end())
                continue;
            const std::u16string path = utf8ToWide(item->id().c_str());
            const bool shown = std::any_of(
                slots_.begin(), slots_.end(), [&path](const Slot& s) { return s.used && s.path == path; });
            if (shown)
                continue;
            winTSLog(kLogTrace, "Removing media from the container");
            list->remove(item);
            break;
        }
    }
    UpdateCommands();
    NotifyCommandsChanged();
    return 1;
}

void CWinTSElementMediaContainer::Select(int item)
{
    list_.select(item);
}

void CWinTSElementMediaContainer::SetFocused(bool focused)
{
    CWinTSElement::SetFocused(focused);
    if (!focused || !list_.exists())
        return;
    // Focus passes to the list control, and its first item is selected if there is one.
    tessel::ui::setFocus(list_.handle());
    if (list_.itemCount() > 0)
        Select(0);
}

void CWinTSElementMediaContainer::ExecuteMenuItem(std::uint32_t command)
{
    if (command == kCommandAdd)
        AddPicture();
    else if (command == kCommandRemove)
        RemoveSelected();
}

bool CWinTSElementMediaContainer::OnKey(std::uint32_t key)
{
    const int items = list_.itemCount();
    const int mark = list_.selectionMark();
    switch (key) {
    case tessel::ui::kVkReturn:
        // Return runs the Add command.
        ExecuteMenuItem(kCommandAdd);
        return true;
    case tessel::ui::kVkLeft:
    case tessel::ui::kVkUp:
        // Up on the first item or in an empty list, and Down on the last item, return false,
        // leaving the key to the caller; Left and Right always take the key.
        if (key == tessel::ui::kVkUp && (items == 0 || mark == 0))
            return false;
        // With no mark, Left or Up selects the last item.
        Select(mark < 0 ? items - 1 : mark - 1);
        return true;
    case tessel::ui::kVkRight:
    case tessel::ui::kVkDown:
        if (key == tessel::ui::kVkDown && (items == 0 || mark == items - 1))
            return false;
        // With no mark, Right or Down selects item 0 (mark -1 plus 1); past the last item, Right
        // selects -1.
        Select(mark + 1 < items ? mark + 1 : -1);
        return true;
    default:
        return false;
    }
}

std::vector<std::u16string> CWinTSElementMediaContainer::paths() const
{
    std::vector<std::u16string> out;
    for (const Slot& slot : slots_) {
        if (slot.used)
            out.push_back(slot.path);
    }
    return out;
}

void CWinTSElementMediaContainer::PaintFrame(tessel::ui::Canvas& canvas) const
{
    // The frame is drawn kFrameMargin pixels outside the list on every side.
    DrawFrame(canvas,
        Rect {listRect_.left - kFrameMargin, listRect_.top - kFrameMargin, listRect_.right + kFrameMargin,
            listRect_.bottom + kFrameMargin});
}

int CWinTSElementMediaContainer::paint(tessel::ui::Canvas& canvas, const Rect& area) const
{
    CWinTSElement::paint(canvas, area);
    PaintFrame(canvas);
    return 0;
}

std::int64_t CWinTSElementMediaContainer::windowProc(
    std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    if (message == tessel::ui::kWmCommand) {
        // The command id is the low word of wParam; both chooser commands are handled here, and
        // everything else goes to the base.
        const auto id = static_cast<std::uint32_t>(wParam & 0xFFFF);
        if (id == kChoosePicture || id == kChooseVideo) {
            Choose(id == kChooseVideo);
            return 0;
        }
    }
    return CWinTSElement::windowProc(message, wParam, lParam);
}
