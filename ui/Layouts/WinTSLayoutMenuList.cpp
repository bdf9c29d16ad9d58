#include "ui/Layouts/WinTSLayoutMenuList.h"

#include "engine/media/VXLMediaRef.h"
#include "engine/screens/elements/VXLEditTextElement.h"
#include "engine/screens/elements/VXLMenuItemElement.h"
#include "engine/screens/layouts/VXLLayoutMenuList.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/TextCodec.h"
#include "platform/tesselres/ResourceImages.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowSystem.h"
#include "ui/Layouts/WinTSLayoutMenuListTransfer.h"
#include "ui/WinTSHelpers.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSPicture.h"
#include "ui/WinTSRegistry.h"

#include <algorithm>
#include <cstdio>
#include <string>

using tessel::kernel::utf8ToWide;
using tessel::ui::Rect;

namespace {

constexpr int kDefaultStockIcon = 1019;
constexpr int kArrangeMargin = 10;

int iconWidth()
{
    return tessel::ui::systemMetric(tessel::ui::kMetricIconWidth);
}

int iconHeight()
{
    return tessel::ui::systemMetric(tessel::ui::kMetricIconHeight);
}

} // namespace

CWinTSLayoutMenuList::CWinTSLayoutMenuList(CVXLLayout* layout, const WinTSDialogLink& link)
    : CWinTSLayout(kTemplate, u"CWinTSLayoutMenuList", layout, link)
{
    LogFont font;
    LoadFontFromRegistry(u"MenuList", &font);
    font_ = tessel::ui::Font::create(font.description());
    checkList_ = layout && layout->state() == kCheckListState;
}

bool CWinTSLayoutMenuList::isListedKind(std::int32_t kind)
{
    switch (kind) {
    case 0:
    case 1:
    case 6:
    case 7:
    case 8:
    case 11:
    case 13:
    case 14:
    case 15:
        return true;
    default:
        return false;
    }
}

int CWinTSLayoutMenuList::stockIcon(std::int32_t kind)
{
    return kind >= 11 && kind <= 15 ? 1028 + (kind - 11) : kDefaultStockIcon;
}

std::int32_t CWinTSLayoutMenuList::entryKind(const CVXLElement* entry)
{
    const auto* text = dynamic_cast<const CVXLEditTextElement*>(entry);
    return text ? text->value() : 0;
}

CVXLLayoutMenuList* CWinTSLayoutMenuList::menu() const
{
    return layout_ ? layout_->asMenuList() : nullptr;
}

tessel::ui::ListView* CWinTSLayoutMenuList::list() const
{
    return dynamic_cast<tessel::ui::ListView*>(child(kList));
}

bool CWinTSLayoutMenuList::submitOnLayout(std::uint32_t eventId)
{
    // A refused action reached no one: the dialog is told of none.
    if (layout_->submitAction(eventId) != 1) {
        winTSLog(kLogFailure, "SubmitAction failure");
        return false;
    }
    tessel::ui::postMessage(link_.dialog, link_.actionSubmitted, eventId, 0);
    return true;
}

void CWinTSLayoutMenuList::onCreate()
{
    CWinTSLayout::onCreate();
    tessel::ui::ListView* view = list();
    // Entries of kind 1 are picked at once and the window never shows.
    CVXLLayoutMenuList* entries = menu();
    for (std::uint32_t n = 0; entries && n < entries->getItemCount(); ++n) {
        CVXLElement* entry = entries->itemAt(n);
        if (entryKind(entry) != static_cast<std::int32_t>(kAutoSelectKind))
            continue;
        if (view)
            view->show(false);
        layout_->setCurrentElement(entry);
        // As a pick by hand, only what the screen takes: a plain menu has no
        // Continue, a destination menu no Select on this entry.
        for (const std::uint32_t action : {kSelect, kContinue}) {
            if (layout_->hasAction(action) && layout_->canSubmitAction(action))
                submitOnLayout(action);
        }
        enable(false);
        autoSelected_ = true;
    }
    if (autoSelected_) {
        show(false);
        moveWindow(Rect {1, 1, 2, 2});
        return;
    }
    if (!view)
        return;
    if (font_)
        view->windowProc(tessel::ui::kWmSetFont, reinterpret_cast<std::uintptr_t>(font_.get()), 1);
    // A check list draws its rows itself, with their check boxes.
    view->setStyle(checkList_ ? tessel::ui::ListView::kReport | tessel::ui::ListView::kCheckBoxes
                | tessel::ui::ListView::kOwnerDraw
                              : tessel::ui::ListView::kReport);
    BuildList();
    ArrangeList();
    focusShownControl();
    show(true);
}

void CWinTSLayoutMenuList::focusShownControl()
{
    tessel::ui::ListView* view = list();
    if (view && view->visible()) {
        if (!view->focused())
            tessel::ui::setFocus(view->handle());
        return;
    }
    // Nothing listed hides the list, and a hidden list's keys go nowhere.
    tessel::ui::Window* button = child(kButton);
    tessel::ui::setFocus(button && button->visible() ? button->handle() : handle());
}

// One image per entry, at its position: the cached icon, else the stock
// icon of its kind. An icon that is not cached is fetched, once for this
// window whatever becomes of it: until it comes, and when it is refused or
// does not decode, the stock icon stands in. True when the rows show their
// images: some entry has an icon of its own (cached or fetched) or a stock
// icon of kinds 11 to 15.
bool CWinTSLayoutMenuList::BuildImages()
{
    CVXLLayoutMenuList* entries = menu();
    images_ = std::make_shared<tessel::ui::ImageList>(iconWidth(), iconHeight());
    bool iconsPresent = false;
    const std::uint32_t count = entries ? entries->getItemCount() : 0;
    for (std::uint32_t n = 0; n < count; ++n) {
        CVXLElement* entry = entries->itemAt(n);
        const std::int32_t kind = entryKind(entry);
        bool own = false;
        auto* item = dynamic_cast<CVXLMenuItemElement*>(entry);
        CVXLMediaRef* media = item && item->hasMenuMedia() ? item->menuMedia().get() : nullptr;
        if (media) {
            const CVXLString mimeType = media->getMimeType();
            const char* rendition = media->getRenditionName(CVXLMediaRef::kSizePreview);
            const std::u16string iconName
                = CWinTSLayoutMenuListTransfer::iconFileName(utf8ToWide(rendition ? rendition : ""));
            std::u16string path;
            if (iconName.empty()) {
                winTSLog(
                    kLogWarning, std::string("a menu icon name is refused: ") + (rendition ? rendition : ""));
            } else if (registryRead(u"MenuIcons", iconName, &path) && !path.empty()) {
                if (auto bitmap = LoadPictureFile(path, iconWidth(), iconHeight(), true, kIconMask, 0)) {
                    own = images_->add(*bitmap, kIconMask) >= 0;
                } else if (!CWinTSLayoutMenuListTransfer::isCachedIconFile(path, iconName)) {
                    // A stored path to any other file is fetched again but never deleted.
                    winTSLog(kLogWarning,
                        "a menu icon's stored path is no cached icon and is left: "
                            + tessel::kernel::wideToUtf8(path));
                } else {
                    // What does not decode is fetched again (by a window that
                    // has not asked for it yet), into a new file.
                    std::string host;
                    if (tessel::kernel::mapPhonePath(tessel::kernel::wideToUtf8(path), &host))
                        std::remove(host.c_str());
                    winTSLog(kLogWarning,
                        "a cached menu icon did not decode and was deleted: "
                            + tessel::kernel::wideToUtf8(path));
                }
            }
            iconsPresent = iconsPresent || !iconName.empty();
            if (!own && !iconName.empty() && asked_.insert(iconName).second) {
                auto* transfer = new CWinTSLayoutMenuListTransfer(static_cast<int>(n), iconName);
                transfer->setWindow(handle());
                media->setRequestPath(mimeType);
                media->setSizeClass(CVXLMediaRef::kSizePreview);
                media->setListener(transfer);
                if (media->submitRequest() != 1) {
                    winTSLog(kLogWarning, "a menu icon request was refused");
                    delete transfer;
                }
            }
        }
        if (!own) {
            // Every entry adds one image, so an entry's image is its position.
            std::optional<tessel::ui::Bitmap> stock = tessel::tesselres::loadIcon(stockIcon(kind));
            if (!stock || images_->add(*stock, kIconMask) < 0)
                images_->add(
                    tessel::ui::Bitmap(iconWidth(), iconHeight(), tessel::ui::rgb(255, 255, 255)), kIconMask);
            iconsPresent = iconsPresent || (kind >= 11 && kind <= 15);
        }
    }
    return iconsPresent;
}

void CWinTSLayoutMenuList::BuildList()
{
    tessel::ui::ListView* view = list();
    CVXLLayoutMenuList* entries = menu();
    if (!view || !entries)
        return;
    const bool iconsPresent = BuildImages();
    view->setImageList(iconsPresent ? images_ : nullptr);

    view->deleteAllItems();
    int selectRow = -1;
    const std::uint32_t count = entries->getItemCount();
    for (std::uint32_t n = 0; n < count; ++n) {
        CVXLElement* entry = entries->itemAt(n);
        if (!isListedKind(entryKind(entry)))
            continue;
        const auto* text = dynamic_cast<const CVXLEditTextElement*>(entry);
        const int row
            = view->insertItem(view->itemCount(), utf8ToWide(text ? text->getText().c_str() : ""), n);
        if (row < 0) {
            winTSLog(kLogFailure, "Failure to Append Menu");
            continue;
        }
        view->setItemImage(row, iconsPresent ? static_cast<int>(n) : -1);
        if (checkList_)
            view->setChecked(row, text && text->isChecked());
        if (selectRow < 0 && (selected_ < 0 || static_cast<std::int64_t>(n) == selected_))
            selectRow = row;
    }
    if (selectRow < 0 && view->itemCount() > 0)
        selectRow = 0;
    view->select(selectRow);
    view->show(view->itemCount() > 0);
}

// A fetched icon has been cached (or came to nothing): the images are made
// again and the rows, as they stand, show them.
void CWinTSLayoutMenuList::OnIconEnded(std::uint64_t position, bool cached)
{
    winTSLog(
        kLogTrace, "menu icon for index " + std::to_string(position) + (cached ? " cached" : " not cached"));
    tessel::ui::ListView* view = list();
    if (!view || !menu() || !cached)
        return;
    const bool iconsPresent = BuildImages();
    view->setImageList(iconsPresent ? images_ : nullptr);
    for (int row = 0; row < view->itemCount(); ++row)
        view->setItemImage(row, iconsPresent ? static_cast<int>(view->itemData(row)) : -1);
}

void CWinTSLayoutMenuList::ArrangeList()
{
    tessel::ui::ListView* view = list();
    if (!view || !view->exists())
        return;
    const Rect content = GetContentRect();
    const int width = content.right - content.left;
    const int height = content.bottom - content.top;
    int cw = view->clientRect().width() - (checkList_ ? 0 : iconWidth());
    if (cw <= 0)
        cw = width - iconWidth();
    int ch = view->itemCount() * view->rowHeight();
    if (ch > height) {
        cw += kArrangeMargin;
        ch = height;
    }
    if (cw > width - 2 * kArrangeMargin)
        cw = width - 2 * kArrangeMargin;
    // The rows are centred and the icon column stands past their right, so
    // the rows leave that column's room on both sides of the content.
    const int column = checkList_ ? 2 : iconWidth() + 5;
    cw = std::max(0, std::min(cw, width - 2 * column));
    // The content starts under the title: the middle is counted from there.
    const int y = std::max(content.top + height / 2 - ch / 2, content.top + kArrangeMargin);
    const int listWidth = cw + column;
    const int listHeight = std::min(ch + 2, content.bottom - kArrangeMargin - y);
    // The content starts past its left margin: the middle is counted from there.
    const int x = content.left + width / 2 - cw / 2;
    view->moveWindow(Rect {x, y, x + listWidth, y + std::max(0, listHeight)});
    view->show(view->itemCount() > 0);
}

void CWinTSLayoutMenuList::OnSelect()
{
    tessel::ui::ListView* view = list();
    CVXLLayoutMenuList* entries = menu();
    if (!view || !entries)
        return;
    const int mark = view->selectionMark();
    if (mark < 0 || mark >= view->itemCount())
        return;
    const std::int64_t data = view->itemData(mark);
    winTSLog(kLogTrace, "CWinTSLayoutMenuList select: " + std::to_string(mark) + "/" + std::to_string(data));
    selected_ = static_cast<std::int32_t>(data);
    layout_->setCurrentElement(entries->itemAt(static_cast<std::uint32_t>(data)));
    bool submitted = false;
    if (layout_->hasAction(kSelect) && layout_->canSubmitAction(kSelect))
        submitted = submitOnLayout(kSelect);
    if (checkList_)
        return;
    if (layout_->hasAction(kContinue) && layout_->canSubmitAction(kContinue))
        submitted = submitOnLayout(kContinue) || submitted;
    // Without a submission no answer comes to wait for.
    if (submitted)
        enable(false);
}

bool CWinTSLayoutMenuList::OnHardKey(std::uint32_t key)
{
    if (key == tessel::ui::kVkReturn) {
        if (enabled())
            OnSelect();
        return true;
    }
    return CWinTSLayout::OnHardKey(key);
}

void CWinTSLayoutMenuList::SubmitAction(std::uint32_t command)
{
    const std::uint32_t n = command - kFirstActionCommand;
    if (command > kFirstActionCommand && n <= actionCount() && action(n).eventId == kSelect) {
        if (enabled())
            OnSelect();
        return;
    }
    CWinTSLayout::SubmitAction(command);
}

void CWinTSLayoutMenuList::EndLayout(CWinTSLayoutWindow* window)
{
    CWinTSLayout::EndLayout(window);
    // The nested window gave the keys back to where they were when it came,
    // which is the button if the list was then empty; it may be filled now.
    focusShownControl();
}

void CWinTSLayoutMenuList::SetLayout(CVXLLayout* layout)
{
    rebuilding_ = true;
    if (layout)
        holdLayout(layout);
    // A list may be named only after it came (the destinations once the
    // phone has registered); the band takes its room before the rows do.
    ShowTitle();
    BuildList();
    ArrangeList();
    rebuilding_ = false;
    CWinTSLayout::Refresh(layout);
    focusShownControl();
}

void CWinTSLayoutMenuList::OnSettingChange(std::uint32_t flags)
{
    CWinTSLayout::OnSettingChange(flags);
    if (flags == kSettingScreen)
        ArrangeList();
}

bool CWinTSLayoutMenuList::DrawItem(const tessel::ui::DrawItem& item)
{
    using namespace tessel::ui;
    CVXLLayoutMenuList* entries = menu();
    if (!item.canvas || !entries)
        return false;
    const auto* entry = dynamic_cast<const CVXLEditTextElement*>(
        entries->itemAt(static_cast<std::uint32_t>(item.itemData)));
    Canvas& canvas = *item.canvas;
    const bool selected = (item.state & kOdsSelected) != 0;
    const Color background = systemColor(selected ? kColorHighlight : kColorWindow);
    const Color textColor = systemColor(selected ? kColorHighlightText : kColorWindowText);
    canvas.fillRect(item.rect, Brush::solid(background));
    const int top = item.rect.top + std::max(0, (item.rect.height() - iconHeight()) / 2);
    canvas.checkBoxFrame(Rect {item.rect.left, top, item.rect.left + iconWidth(), top + iconHeight()},
        entry && entry->isChecked());
    const int imageLeft = item.rect.left + iconWidth();
    if (images_)
        images_->draw(canvas, static_cast<int>(item.itemData), imageLeft, top);
    std::shared_ptr<Font> before = font_ ? canvas.selectFont(font_) : canvas.font();
    canvas.setBackgroundMode(BackgroundMode::Transparent);
    const Color previous = canvas.setTextColor(textColor);
    Rect text {imageLeft + iconWidth() + 5, item.rect.top, item.rect.right, item.rect.bottom};
    canvas.drawText(
        utf8ToWide(entry ? entry->getText().c_str() : ""), &text, kDtVCenter | kDtSingleLine | kDtNoPrefix);
    canvas.setTextColor(previous);
    canvas.selectFont(std::move(before));
    return true;
}

std::int64_t CWinTSLayoutMenuList::windowProc(
    std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    switch (message) {
    case CWinTSLayoutMenuListTransfer::kIconEnded:
        OnIconEnded(wParam, lParam != 0);
        return 0;
    case tessel::ui::kWmDrawItem:
        if (checkList_ && lParam)
            return DrawItem(*reinterpret_cast<const tessel::ui::DrawItem*>(lParam)) ? 1 : 0;
        return 0;
    case tessel::ui::kWmMeasureItem:
        if (!checkList_ || !lParam)
            return 0;
        // A row holds a check box and an icon, each an icon tall, and a line.
        reinterpret_cast<tessel::ui::MeasureItem*>(lParam)->itemHeight
            = std::max(iconHeight(), font_ ? font_->lineHeight() : 0) + 2;
        return 1;
    case tessel::ui::kWmNotify: {
        const std::int64_t answer = CWinTSLayout::windowProc(message, wParam, lParam);
        const auto* header = reinterpret_cast<const tessel::ui::NotifyHeader*>(lParam);
        if (!header || header->controlId != kList)
            return answer;
        if (header->code == tessel::ui::kNotifyGestureQuery)
            return 1;
        // A check list's boxes show its entries: Space picks the row as Enter
        // does, and the box follows the entry when the engine answers.
        if (header->code == tessel::ui::kNotifyItemChanging && checkList_) {
            if (enabled())
                OnSelect();
            return 1;
        }
        if (header->code == tessel::ui::kNotifyClick && enabled())
            OnSelect();
        return answer;
    }
    default:
        return CWinTSLayout::windowProc(message, wParam, lParam);
    }
}
