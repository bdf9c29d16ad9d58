/*
 * Shows a modal dialog that lists the menu's cool-site entries and its "Tap to Add" entry in a
 * report-style list view with icons, and turns the user's choice into the dialog's result.
 * onCreate builds the image list, fills the list through BuildMenu, then lays it out with
 * ArrangeControls. A site's icon is read from the "FunSites" registry section when stored.
 * Otherwise a media request is submitted with a CWinTSMainMenuTransfer kept in transfers_, and the
 * later kIconReceived message stores the bytes and swaps that row's image. Each row carries its
 * entry's menu position, which the selection and tap-and-hold results are built from.
 */
#include "ui/WinTSMainMenu.h"

#include "engine/client/menu/GlobalMenuCoolSiteEntry.h"
#include "engine/client/menu/GlobalMenuList.h"
#include "engine/media/VXLMediaRef.h"
#include "platform/kernel/TextCodec.h"
#include "platform/tesselres/DialogTemplates.h"
#include "platform/tesselres/ResourceImages.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowSystem.h"
#include "ui/WinTSHelpers.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSMainMenuTransfer.h"
#include "ui/WinTSPicture.h"
#include "ui/WinTSRegistry.h"
#include "ui/WinTSVersion.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

using tessel::kernel::utf8ToWide;
using tessel::ui::Rect;

namespace {

// Compared with each entry's caption after conversion to UTF-16; a matching entry is listed even
// when it is not a cool site.
constexpr const char16_t* kTapToAdd = u"Tap to Add";
// Loaded first in onCreate so that it takes image-list index 0, which BuildMenu uses as the
// default image.
constexpr int kStockIcon = 1030;
// Loaded second so that it takes index 1, the image BuildMenu gives the "Tap to Add" row.
constexpr int kTapToAddIcon = 1032;
// Resource id of the bitmap that paint stretches behind the list.
constexpr int kBackground = 104;
// Pixels kept between the list and the dialog's edges; ArrangeControls also adds it to the list's
// width whenever it clamps the list.
constexpr int kMenuArrangeMargin = 10;

// The image list, the placeholders and every scaled site icon use this size, so all images in the
// list match.
int menuIconWidth()
{
    return tessel::ui::systemMetric(tessel::ui::kMetricIconWidth);
}

int menuIconHeight()
{
    return tessel::ui::systemMetric(tessel::ui::kMetricIconHeight);
}

// Fills the icon box on a white background with no margin; gives nullopt when the bytes do not
// decode as a picture.
std::optional<tessel::ui::Bitmap> iconOf(const std::uint8_t* data, std::size_t size)
{
    return LoadPictureScaled(
        data, size, menuIconWidth(), menuIconHeight(), true, tessel::ui::rgb(255, 255, 255), 0);
}

} // namespace

// The unnamed text argument is ignored. The font comes from the "MenuList" registry entry, and a
// missing background bitmap only makes paint draw nothing.
CWinTSMainMenu::CWinTSMainMenu(CGlobalMenuList* menu, const std::u16string&, tessel::ui::Window* parentDialog)
    : parent_(parentDialog)
    , base_(u"Fun Menu")
    , menu_(menu)
{
    if (const auto* t = tessel::tesselres::dialogTemplate(kTemplate))
        setTemplate(t->controls);
    LogFont font;
    LoadFontFromRegistry(u"MenuList", &font);
    font_ = tessel::ui::Font::create(font.description());
    if (auto bitmap = tessel::tesselres::loadBitmap(kBackground))
        background_ = std::make_shared<tessel::ui::Bitmap>(std::move(*bitmap));
}

// Closes any transfers still held, as onDestroy does too.
CWinTSMainMenu::~CWinTSMainMenu()
{
    transfers_.closeAll();
}

// Returns what endDialog was given: 1 for cancel or close, kSelectBase plus a menu position for a
// choice, or kHoldBase plus one for tap-and-hold.
int CWinTSMainMenu::run()
{
    return doModal(u"Configure Tessel", parent_);
}

// Null when the kList child is missing or is not a ListView; every caller checks for that.
tessel::ui::ListView* CWinTSMainMenu::list() const
{
    return dynamic_cast<tessel::ui::ListView*>(child(kList));
}

void CWinTSMainMenu::onCreate()
{
    // Set before BuildMenu so that the handle is already in place when the first icon request is
    // submitted.
    transfers_.setWindow(handle());
    images_ = std::make_shared<tessel::ui::ImageList>(menuIconWidth(), menuIconHeight());
    // A failed load or add is replaced by a white placeholder, so that the tap-to-add icon still
    // lands at index 1 rather than 0.
    for (int id : {kStockIcon, kTapToAddIcon}) {
        auto icon = tessel::tesselres::loadIcon(id);
        if (!icon || images_->add(*icon, kIconMask) < 0)
            images_->add(
                tessel::ui::Bitmap(menuIconWidth(), menuIconHeight(), tessel::ui::rgb(255, 255, 255)),
                kIconMask);
    }
    if (tessel::ui::ListView* view = list()) {
        view->setStyle(tessel::ui::ListView::kReport);
        // The font goes through the set-font message with a redraw flag of 1; the step is skipped
        // when the font could not be created.
        if (font_)
            view->windowProc(tessel::ui::kWmSetFont, reinterpret_cast<std::uintptr_t>(font_.get()), 1);
        view->setImageList(images_);
    }
    // Must run before ArrangeControls, which sizes the list from its item count.
    BuildMenu();
    show(true);
    if (tessel::ui::ListView* view = list())
        tessel::ui::setFocus(view->handle());
    ArrangeControls();
    setText(u"Configure Tessel");
}

void CWinTSMainMenu::onDestroy()
{
    // Icons still on their way end without a screen to tell.
    transfers_.closeAll();
    Dialog::onDestroy();
}

// Clears and refills the list. Each row's item data is the entry's position n in the menu list,
// not the row number, and OnIconReceived and OnSelect both rely on that. For example, entries at
// positions 0 (another kind), 1 (a cool site) and 2 ("Tap to Add") give rows 0 and 1 with data 1
// and 2. Null entries, other kinds and positions past kMaxListedPosition are skipped.
void CWinTSMainMenu::BuildMenu()
{
    tessel::ui::ListView* view = list();
    if (!view || !menu_)
        return;
    view->deleteAllItems();
    for (std::uint32_t n = 0; n < menu_->getEntryCount(); ++n) {
        CGlobalMenuEntry* entry = menu_->entryAt(n);
        if (!entry)
            continue;
        const std::u16string text = utf8ToWide(entry->caption().c_str());
        const bool tapToAdd = text == kTapToAdd;
        const bool coolSite = entry->action() == kCoolSiteKind;
        if (!coolSite && !tapToAdd)
            continue;
        if (n > kMaxListedPosition) {
            winTSLog(kLogWarning,
                "a cool site past position 255 is not listed: " + std::string(entry->caption().c_str()));
            continue;
        }
        // Index 1 is the tap-to-add icon and 0 the stock icon; a cool site's own icon replaces
        // this below when one is found.
        int image = tapToAdd ? 1 : 0;
        auto* site = dynamic_cast<CGlobalMenuCoolSiteEntry*>(entry);
        if (coolSite && site && site->button().length() > 0) {
            winTSLog(kLogTrace, "Fun menu icon is ready.");
            std::array<std::uint8_t, kMaxIconBytes> buffer {};
            // Passed in as the buffer's capacity and set to the stored length on return; it is
            // checked again before decoding.
            std::uint32_t size = kMaxIconBytes;
            if (registryReadData(u"FunSites", text, buffer.data(), &size) && size <= kMaxIconBytes) {
                winTSLog(kLogTrace, "Found Fun menu icon in Registry.");
                if (auto bitmap = iconOf(buffer.data(), size)) {
                    const int added = images_->add(*bitmap, kIconMask);
                    if (added >= 0)
                        image = added;
                }
            } else if (CVXLMediaRef* media = site->iconMedia().get()) {
                auto* transfer = new CWinTSMainMenuTransfer(&transfers_, static_cast<int>(n), text);
                media->setRequestPath("image/jpg");
                media->setSizeClass(CVXLMediaRef::kSizeOriginal);
                media->setListener(transfer);
                // Any result but 1 counts as refused, and the transfer is deleted here; on
                // acceptance, kRunEngine is posted to the parent window.
                if (media->submitRequest() != 1) {
                    winTSLog(kLogWarning, "a cool-site icon request was refused");
                    delete transfer;
                } else if (parent_) {
                    tessel::ui::postMessage(parent_->handle(), kRunEngine, 0, 0);
                }
            }
        }
        // Rows are appended at the end, so the row order follows the menu order.
        const int row = view->insertItem(view->itemCount(), text, n);
        if (row < 0) {
            winTSLog(kLogFailure, "Failure to Append Menu");
            continue;
        }
        view->setItemImage(row, image);
        // The first row is preselected so that Select works without a tap.
        if (row == 0)
            view->select(0);
    }
}

// wParam is the entry's menu position and lParam the key transfers_ holds the transfer under; an
// unknown key ends the call. The raw bytes are written to "FunSites" before decoding, so a later
// BuildMenu finds them even if the list is gone.
void CWinTSMainMenu::OnIconReceived(std::uint64_t position, std::int64_t lParam)
{
    auto* transfer = static_cast<CWinTSMainMenuTransfer*>(transfers_.take(lParam));
    if (!transfer)
        return;
    std::optional<tessel::ui::Bitmap> bitmap;
    // Kept exactly as received, even what does not decode; never a part.
    if (transfer->getSize() > 0 && !transfer->failed()) {
        registryWriteData(u"FunSites", transfer->text(), transfer->getData(), transfer->getSize());
        bitmap = iconOf(transfer->getData(), transfer->getSize());
    }
    // Deleted here once taken out of transfers_, after its data has been stored and decoded.
    delete transfer;
    tessel::ui::ListView* view = list();
    if (!view || !bitmap)
        return;
    const int image = images_->add(*bitmap, kIconMask);
    // Only the first row whose item data equals the position is updated; a failed add (a negative
    // index) skips the loop.
    for (int row = 0; image >= 0 && row < view->itemCount(); ++row) {
        if (view->itemData(row) == static_cast<std::int64_t>(position)) {
            view->setItemImage(row, image);
            break;
        }
    }
}

// Uses the selection mark, not a tap position. A mark outside the rows does nothing; a row with
// data 3 ends the dialog with kSelectBase + 3.
void CWinTSMainMenu::OnSelect()
{
    tessel::ui::ListView* view = list();
    if (!view)
        return;
    const int mark = view->selectionMark();
    if (mark < 0 || mark >= view->itemCount())
        return;
    const std::int64_t data = view->itemData(mark);
    winTSLog(kLogTrace, "CWinTSMainMenu select: " + std::to_string(mark) + "/" + std::to_string(data));
    endDialog(kSelectBase + static_cast<int>(data));
}

void CWinTSMainMenu::onOk()
{
    // On a Pocket PC, OK chooses the marked row; elsewhere it ends like Cancel, with 1.
    if (IsPocketPC())
        OnSelect();
    else
        endDialog(1);
}

bool CWinTSMainMenu::PreTranslateMessage(const tessel::ui::Message& message)
{
    // A key-up of End or F4 closes the dialog with 1; returning false lets the message still be
    // handled normally.
    if (message.id == tessel::ui::kWmKeyUp
        && (message.wParam == tessel::ui::kVkEnd || message.wParam == tessel::ui::kVkF4))
        endDialog(1);
    return false;
}

void CWinTSMainMenu::OnReset()
{
    // No is the default button, so dismissing the box does not reset.
    const int answer = tessel::ui::messageBox(this,
        u"This action will force re-authentication with the Tessel Server.\nDo you want to Reset Tessel?",
        u"Tessel", tessel::ui::BoxButtons::YesNo, tessel::ui::kIdNo);
    if (answer != tessel::ui::kIdYes)
        return;
    // An empty section puts ForceReset on the product key itself, as registrySectionKey builds it.
    registryWriteDword(u"", u"ForceReset", 1);
    QuitApplication();
}

// Lists each of the three file names with the same version text, then the library line.
void CWinTSMainMenu::OnAbout()
{
    // The program's files are of one build and carry its version; the
    // library line is the fixed one.
    const std::u16string version = tessel::kernel::utf8ToWide(WinTSVersionText());
    std::u16string text;
    for (const char16_t* name : {u"Tessel.exe", u"Tessel.dll", u"TesselRes.dll"})
        text += std::u16string(name) + u": " + version + u"\n";
    text += u"Vantor.lib: 5.5.6.f\n";
    if (IsPocketPC())
        ShowHtmlNotification(text);
    else
        tessel::ui::messageBox(this, text, u"Tessel", tessel::ui::BoxButtons::Ok, tessel::ui::kIdOk);
}

// The list's width is its own client width less one icon width, or the dialog's width when the
// list has none yet; its height is the row count times the row height. Example: client 240×300,
// list width 0, icon 32 and 5 rows of 20 give cw 208 and ch 100, so y = 100, x = 16, and the
// rectangle is 16,100 to 234,210.
void CWinTSMainMenu::ArrangeControls()
{
    tessel::ui::ListView* view = list();
    if (view) {
        const Rect client = clientRect();
        const int w = client.width();
        const int h = client.height();
        const int cw = view->clientRect().width() > 0 ? view->clientRect().width() - menuIconWidth()
                                                      : w - menuIconWidth();
        const int ch = view->itemCount() * view->rowHeight();
        int y = h / 2 - ch / 2;
        int width = cw + kMenuArrangeMargin;
        int height = ch + kMenuArrangeMargin;
        // Example: 20 rows of 20 give y = 150 − 200 = −50, clamped to 10. The height of 410 is
        // then cut to 280, and each clamp adds 10 to the width.
        if (y < kMenuArrangeMargin) {
            y = kMenuArrangeMargin;
            width += kMenuArrangeMargin;
        }
        if (height > h - 2 * kMenuArrangeMargin) {
            height = h - 2 * kMenuArrangeMargin;
            width += kMenuArrangeMargin;
        }
        const int x = w / 2 - cw / 2;
        view->moveWindow(Rect {x, y, x + width, y + height});
        view->show(true);
    }
    // The menu bar is rebuilt on every call, including the call made after a setting change.
    auto options = std::make_shared<tessel::ui::Menu>();
    options->add(kReset, u"Reset").add(kAbout, u"About...").add(kCancel, u"Cancel");
    auto bar = std::make_shared<tessel::ui::Menu>();
    bar->add(kSelect, u"Select");
    bar->addPopup(u"Options", options);
    setMenuBar(bar);
}

int CWinTSMainMenu::paint(tessel::ui::Canvas& canvas, const Rect& area) const
{
    // Stretches the whole bitmap over the area to repaint; with no bitmap, nothing is drawn.
    if (background_)
        canvas.stretchBlt(area, *background_, background_->bounds());
    return 0;
}

std::int64_t CWinTSMainMenu::onCommand(std::uint32_t id, std::uint32_t code)
{
    switch (id) {
    case kCancel:
        endDialog(1);
        return 0;
    case kSelect:
        OnSelect();
        return 0;
    case kAbout:
        OnAbout();
        return 0;
    case kReset:
        OnReset();
        return 0;
    default:
        // Commands other than the four menu ids go to the base dialog.
        return Dialog::onCommand(id, code);
    }
}

std::int64_t CWinTSMainMenu::windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    switch (message) {
    case kIconReceived:
        OnIconReceived(wParam, lParam);
        return 1;
    case tessel::ui::kWmSettingChange:
        // Only this one setting-change code rearranges the controls; any other is consumed without
        // action.
        if (wParam == 0x3002)
            ArrangeControls();
        return 0;
    case tessel::ui::kWmNotify: {
        const auto* header = reinterpret_cast<const tessel::ui::NotifyHeader*>(lParam);
        // Notifications from controls other than the list go to the base dialog unchanged.
        if (!header || header->controlId != kList)
            return Dialog::windowProc(message, wParam, lParam);
        switch (header->code) {
        case tessel::ui::kNotifyTapAndHold: {
            tessel::ui::ListView* view = list();
            // With no view the mark is −1, so the range check fails before the view is used.
            const int mark = view ? view->selectionMark() : -1;
            if (mark >= 0 && mark < view->itemCount())
                endDialog(kHoldBase + static_cast<int>(view->itemData(mark)));
            return 0;
        }
        case tessel::ui::kNotifyGestureQuery:
            // Returning 1 to the gesture query lets the list report tap-and-hold.
            return 1;
        case tessel::ui::kNotifyClick:
        case tessel::ui::kNotifyReturn:
            // A click or Return chooses the marked row, and the notification then still reaches
            // the base dialog.
            OnSelect();
            return Dialog::windowProc(message, wParam, lParam);
        default:
            return Dialog::windowProc(message, wParam, lParam);
        }
    }
    default:
        return Dialog::windowProc(message, wParam, lParam);
    }
}
