/*
 * Reads the recipients another part left in the registry's Compose "To:" value, adds them to the
 * engine's global contact list, and then submits Continue at once from a window shrunk to one
 * pixel. A value that starts with kOutlookPrefix names an object id that PickFromOutlook opens in
 * the phone's contact chooser; any other value is a ";"-separated list of addresses. While the
 * chooser runs, hard keys are only recorded, and a recorded key's action replaces the Continue.
 * OpenContacts makes a contact container element on a screen setting change; its resize and change
 * messages come back through windowProc.
 */
#include "ui/Layouts/WinTSLayoutContactChooser.h"

#include "engine/messaging/store/VXLAddressee.h"
#include "engine/screens/elements/VXLContactListElement.h"
#include "engine/screens/layouts/VXLLayoutMessageComposer.h"
#include "platform/kernel/TextCodec.h"
#include "platform/pim/ContactChooser.h"
#include "platform/pim/ContactStore.h"
#include "platform/ui/WindowSystem.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSMessages.h"
#include "ui/WinTSRegistry.h"

#include <cstdint>
#include <vector>

using tessel::kernel::utf8ToWide;
using tessel::kernel::wideToUtf8;
using tessel::ui::Rect;

namespace {

// The chooser's property, as the selector of the phone's chooser answer.
int selectorOf(std::uint32_t property)
{
    // 0 marks a phone number and 1 to 3 an e-mail address; -1 means the property gives no address.
    switch (property) {
    case tessel::pim::kPropMobile:
        return 0;
    case tessel::pim::kPropEmail1:
        return 1;
    case tessel::pim::kPropEmail2:
        return 2;
    case tessel::pim::kPropEmail3:
        return 3;
    default:
        return -1;
    }
}

} // namespace

CWinTSLayoutContactChooser::CWinTSLayoutContactChooser(CVXLLayout* layout, const WinTSDialogLink& link)
    : CWinTSLayout(kTemplate, u"CWinTSLayoutContactChooser", layout, link)
{
}

CWinTSLayoutContactChooser::~CWinTSLayoutContactChooser() = default;

void CWinTSLayoutContactChooser::onCreate()
{
    setShowTitle(false);
    CWinTSLayout::onCreate();
    std::u16string to;
    registryRead(u"Compose", u"To:", &to);
    if (!to.empty()) {
        // Cleared as soon as it is read, so the same recipients are not added again the next time
        // this screen opens.
        registryWrite(u"Compose", u"To:", u"");
        if (to.rfind(kOutlookPrefix, 0) == 0) {
            // An object id is 32 bits: a longer one is refused, not wrapped
            // onto another contact.
            std::uint64_t oid = 0;
            // Digits are read up to the first other character: "12x" gives 12. oid is at most
            // UINT32_MAX before each step, so oid * 10 + 9 stays far inside 64 bits.
            for (char16_t c : to.substr(std::char_traits<char16_t>::length(kOutlookPrefix))) {
                if (c < u'0' || c > u'9' || oid > UINT32_MAX)
                    break;
                oid = oid * 10 + static_cast<std::uint64_t>(c - u'0');
            }
            if (oid <= UINT32_MAX) {
                PickFromOutlook(static_cast<std::uint32_t>(oid));
                // The lists were left with the end-call key: its action
                // (Exit), posted now, goes in place of the Continue.
                if (keyDuringPick_ != 0 && OnMappedKey(keyDuringPick_)) {
                    moveWindow(Rect {0, 0, 1, 1});
                    return;
                }
            } else
                winTSLog(kLogWarning, "an Outlook object id beyond 32 bits is refused: " + wideToUtf8(to));
        } else {
            // Every piece before a ";" is an address, and so is a last one
            // without it; empty pieces are none.
            std::size_t from = 0;
            // <= lets a last piece without ";" be read: "a;;b;" gives "a", "", "b" and "", so only
            // a and b are added.
            while (from <= to.size()) {
                std::size_t end = to.find(u';', from);
                if (end == std::u16string::npos)
                    end = to.size();
                const std::u16string piece = to.substr(from, end - from);
                if (!piece.empty())
                    AddAddress(CVXLAddressee::kOther, piece, piece);
                from = end + 1;
            }
        }
    }
    // Shrinks the window to one pixel at the origin before the Continue.
    moveWindow(Rect {0, 0, 1, 1});
    // A refused Continue reached no one: the dialog is told of none.
    if (layout_->submitAction(kContinue) != 1) {
        winTSLog(kLogFailure, "SubmitAction failure");
        return;
    }
    tessel::ui::postMessage(link_.dialog, link_.actionSubmitted, kContinue, 0);
    // It waits for the engine as after any choice: a key meanwhile would
    // send a second action after the Continue.
    enable(false);
    winTSLog(kLogTrace, "CWinTSLayoutContactChooser complete");
}

void CWinTSLayoutContactChooser::AddAddress(
    std::int32_t kind, const std::u16string& name, const std::u16string& value)
{
    std::u16string address = value;
    std::u16string shown = value;
    if (kind == CVXLAddressee::kPhone) {
        // A phone address keeps only its digits: "(12) 345-6" becomes "123456", shown after the
        // name.
        address.clear();
        for (char16_t c : value) {
            if (c >= u'0' && c <= u'9')
                address += c;
        }
        shown = name + u" " + address;
    }
    CVXLContactListElement* contacts = layout_->globalContactContainer();
    // Either the list or a new entry can be missing; the recipient is then logged and dropped.
    CVXLAddressee* entry = contacts ? contacts->addNew() : nullptr;
    if (!entry) {
        winTSLog(kLogFailure, "the global contact list took no recipient: " + wideToUtf8(address));
        return;
    }
    entry->set(kind, wideToUtf8(address).c_str(), wideToUtf8(shown).c_str());
}

void CWinTSLayoutContactChooser::PickFromOutlook(std::uint32_t oid)
{
    oid_ = oid;
    tessel::pim::ChooseContactRequest request;
    request.flags = kChooserFlags;
    request.oid = oid;
    request.requiredProperties = {tessel::pim::kPropEmail1, tessel::pim::kPropEmail2,
        tessel::pim::kPropEmail3, tessel::pim::kPropMobile};
    // picking_ brackets the chooser call so OnHardKey records keys; clearing keyDuringPick_ keeps
    // an earlier key from counting.
    picking_ = true;
    keyDuringPick_ = 0;
    const bool chosen = tessel::pim::chooseContact(this, &request) == tessel::pim::kPimOk;
    picking_ = false;
    // The keys come back to this window once the chooser's lists are gone.
    tessel::ui::setFocus(handle());
    // The chooser's answer names only the chosen property; the name and value come from the
    // store's item with the same oid.
    const int selector = chosen ? selectorOf(request.chosenProperty) : -1;
    if (selector < 0) {
        winTSLog(kLogInfo, "Could not find outlook item");
        return;
    }
    tessel::pim::ContactStore store;
    if (!store.logon()) {
        winTSLog(kLogWarning, "Could not connect to Outlook");
        return;
    }
    std::vector<tessel::pim::Contact> items;
    store.defaultFolder(tessel::pim::kFolderContacts, &items);
    const tessel::pim::Contact* found = nullptr;
    // The store's items are numbered from 1 to count.
    for (std::size_t i = 1; i <= store.count() && !found; ++i) {
        if (store.item(i)->oid == oid)
            found = store.item(i);
    }
    if (found)
        AddAddress(selector == 0 ? CVXLAddressee::kPhone : CVXLAddressee::kEmail, utf8ToWide(found->name),
            utf8ToWide(found->property(request.chosenProperty)));
    else
        winTSLog(kLogInfo, "Could not find outlook item");
    // Reached whether or not the item was found; a failed logon returns before it.
    store.logoff();
}

bool CWinTSLayoutContactChooser::OnHardKey(std::uint32_t key)
{
    // Only the end-call key that ended the lists comes while they run; its
    // action would be posted behind the Continue that follows them.
    if (picking_) {
        keyDuringPick_ = key;
        return true;
    }
    return CWinTSLayout::OnHardKey(key);
}

void CWinTSLayoutContactChooser::SubmitAction(std::uint32_t command)
{
    // The container's list is stored first, so the engine sees the latest recipients before any
    // action, including one passed to the base.
    if (container_)
        container_->Store();
    const std::uint32_t n = command - kFirstActionCommand;
    if (command > kFirstActionCommand && n <= actionCount() && action(n).eventId == kContinue) {
        CVXLContactListElement* contacts = layout_->globalContactContainer();
        // Continue waits for enough recipients: a minimum of 1 and none in the list logs and
        // returns, and the window stays enabled.
        if (contacts && contacts->minimum() > static_cast<std::int32_t>(contacts->count())) {
            winTSLog(kLogInfo, "Continue needs more recipients");
            return;
        }
    }
    CWinTSLayout::SubmitAction(command);
}

void CWinTSLayoutContactChooser::OpenContacts()
{
    containerRect_ = GetContentRect();
    // A later call only moves the existing container and lays it out again, so there is never a
    // second one.
    if (container_) {
        container_->moveWindow(containerRect_);
        container_->Layout(container_->contentRect());
        return;
    }
    container_ = std::make_unique<CWinTSElementContactContainer>(WinTSElementLink {
        kWmLayoutSetElement, kWmElementResized, kWmElementChanged, kWmElementCommandsChanged, wallpaper()});
    container_->Create(this, layout_->globalContactContainer(), containerRect_, kContainerId, 0x50000000);
    addTransparentControl(kContainerId);
    SetCurrentElement(container_.get());
}

void CWinTSLayoutContactChooser::OnSettingChange(std::uint32_t flags)
{
    CWinTSLayout::OnSettingChange(flags);
    if (flags == kSettingScreen)
        OpenContacts();
}

void CWinTSLayoutContactChooser::OnContainerResized(int height)
{
    if (!container_)
        return;
    // Only the bottom follows the element's new height; the rest stays as OpenContacts placed it.
    containerRect_.bottom = containerRect_.top + height;
    container_->moveWindow(containerRect_);
}

void CWinTSLayoutContactChooser::OnContactPicked()
{
    if (!container_)
        return;
    // The list is stored before the dialog hears of it through elementStored.
    container_->Store();
    tessel::ui::postMessage(link_.dialog, link_.elementStored, 0, 0);
}

std::int64_t CWinTSLayoutContactChooser::windowProc(
    std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    switch (message) {
    case kWmElementResized:
        OnContainerResized(static_cast<int>(lParam));
        return 0;
    case kWmElementChanged:
        OnContactPicked();
        return 0;
    default:
        return CWinTSLayout::windowProc(message, wParam, lParam);
    }
}
