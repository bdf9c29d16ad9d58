/*
 * Edits the recipients of a contact list element, keeping up to 30 slots that each hold a kind and
 * a normalised address, with one list row per used slot whose item data is that slot's index.
 * Refresh empties the slots and rows and refills them from the engine's list. It skips duplicates
 * and the edit box's own text, and keeps entries that find no slot in overflow_. Typing, the
 * chooser, recent entries, Remove and Edit change the slots and rows and call NotifyEdited. Store
 * rewrites the engine's list in this order: slots, then the typed text, then overflow.
 * storedTyped_ remembers the typed address Store wrote, so that later changes to the box tell the
 * engine.
 */
#include "ui/Elements/WinTSElementContactContainer.h"

#include "engine/core/base/VXLElement.h"
#include "engine/messaging/store/VXLAddressee.h"
#include "engine/screens/elements/VXLContactListElement.h"
#include "platform/kernel/TextCodec.h"
#include "platform/pim/ContactChooser.h"
#include "platform/pim/ContactStore.h"
#include "platform/tesselres/DialogTemplates.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/WindowSystem.h"
#include "ui/WinTSHelpers.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSRegistry.h"

#include <algorithm>

using tessel::kernel::utf8ToWide;
using tessel::kernel::wideToUtf8;
using tessel::ui::Rect;

namespace {

constexpr const char16_t* kInvalidTyped = u"The entered address\n%s\nDoes not appear to be valid.";
constexpr const char16_t* kInvalidChosen = u"The selected email address\n%s\nDoes not appear to be valid.";
constexpr std::uint32_t kChooserFlags = tessel::pim::kChooseReturnName | tessel::pim::kChooseReturnValue;

std::u16string format(const char16_t* pattern, const std::u16string& address)
{
    std::u16string text = pattern;
    const std::size_t at = text.find(u"%s");
    if (at != std::u16string::npos)
        text.replace(at, 2, address);
    return text;
}

// Falls back to the address itself when the lookup leaves the name empty, so a row or menu item
// never shows blank for a known address.
std::u16string contactName(const std::u16string& address)
{
    std::u16string name;
    LookupContactName(address, &name);
    return name.empty() ? address : name;
}

// An empty text counts as digits here, because all_of holds on an empty range; Validate refuses
// empty addresses before it calls this.
bool isDigits(const std::u16string& text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool isEmail(const std::u16string& text)
{
    const std::size_t at = text.find(u'@');
    const std::size_t dot = text.rfind(u'.');
    return at != std::u16string::npos && at == text.rfind(u'@') && at != 0 && dot != std::u16string::npos
        && dot > at;
}

// True for an empty text too, so AddAddress shows no notice for an empty box.
bool isBlank(const std::u16string& text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' ' || c == u'\t'; });
}

// Compares each engine entry after normalising it, the same way the typed text is normalised. A
// null list holds nothing.
bool holds(const CVXLContactListElement* list, const std::u16string& address)
{
    for (std::uint32_t i = 0; list && i < list->count(); ++i) {
        const CVXLAddressee* entry = list->at(i);
        if (entry && NormalizeAddress(utf8ToWide(entry->address().c_str())) == address)
            return true;
    }
    return false;
}

} // namespace

CWinTSElementContactContainer::CWinTSElementContactContainer(const WinTSElementLink& link)
    : CWinTSElement(u"CWinTSElementContactContainer", link)
    , editMenu_(tessel::tesselres::loadMenu(kEditMenu))
    , listFont_(RegistryFont(u"Contacts"))
    , editFont_(RegistryFont(u"ElementEdit"))
    , recent_(std::make_unique<CWinTSRecent>())
{
    // The line height comes from measuring a sample text in the edit font, plus 2.
    Rect measured {0, 0, 1000, 1000};
    MeasureText(u"Xy", &measured, editFont_, false);
    editLineHeight_ = 2 + measured.height();
    // The phone loads "MSASN1.dll", "rsaenh.dll", "crypt32.dll" and
    // "exsmime.dll" here for its contact store; nothing here needs them.
}

// The window goes first, while the recent list that takes its recipients is
// still there.
CWinTSElementContactContainer::~CWinTSElementContactContainer()
{
    destroy();
}

void CWinTSElementContactContainer::SetEditText(const std::u16string& text)
{
    // The message carries a pointer into text's buffer, so text must outlive the call.
    edit_.windowProc(tessel::ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(text.c_str()));
}

CVXLContactListElement* CWinTSElementContactContainer::contacts() const
{
    // Null when the element has no value or its value is not a contact list; callers check before
    // use.
    CVXLElement* value = fieldValue();
    return value ? value->asContactList() : nullptr;
}

int CWinTSElementContactContainer::OnCreate()
{
    CWinTSElement::OnCreate();
    // The engine gives -1 for a field without a maximum: as many as fit.
    if (CVXLContactListElement* list = contacts())
        maximum_ = list->maximum() < 0 ? kMaxSlots : std::min(list->maximum(), kMaxSlots);
    const Rect content = contentRect();
    // Created zero rows high; UpdateHeight sizes it once rows exist. kEdgeKeysToParent is what
    // routes Up and Down at the list's ends to windowProc.
    list_.create(this, kListId, tessel::ui::ListView::kReport | tessel::ui::ListView::kEdgeKeysToParent,
        Rect {content.left, content.top, content.right, content.top});
    list_.windowProc(tessel::ui::kWmSetFont, reinterpret_cast<std::uintptr_t>(listFont_.get()), 1);
    edit_.create(
        this, kEditId, 0, tessel::ui::EditRect {content.left, content.top, content.right, content.top});
    edit_.windowProc(tessel::ui::kWmSetFont, reinterpret_cast<std::uintptr_t>(editFont_.get()), 1);
    addChildControl(kListId);
    addChildControl(kEditId);
    AddMenuItem(kCommandContacts, u"Contacts");
    AddMenuItem(kCommandRemove, u"Remove");
    AddMenuItem(kCommandEdit, u"Edit");
    // Layout has to set the rectangles first, because Refresh ends in UpdateHeight, which grows
    // them from listRect_.top.
    Layout(contentRect());
    Refresh(element());
    return 0;
}

int CWinTSElementContactContainer::Layout(const Rect& rect)
{
    // The top is the element's own, below its label: a layout window hands
    // over its content rectangle, whose top is below its title.
    const int top = contentRect().top + kListTop;
    // The list starts empty and the edit box sits directly under it; UpdateHeight then moves both.
    listRect_ = Rect {rect.left + kMargin, top, rect.right - kMargin, top};
    editRect_ = Rect {listRect_.left, listRect_.bottom, listRect_.right, listRect_.bottom + editLineHeight_};
    ForgetPostedHeight();
    UpdateHeight();
    UpdateCommands();
    return 1;
}

void CWinTSElementContactContainer::UpdateHeight()
{
    std::uint32_t fit = 0;
    // A missing value reads as 0, which shows every row.
    registryReadDword(u"UIConfig", u"ContactViewCount", &fit, 0);
    const int rows = list_.itemCount();
    // Compared unsigned: a count beyond 31 bits shows every row.
    const int shown = fit == 0 || fit > static_cast<std::uint32_t>(rows) ? rows : static_cast<int>(fit);
    // The padding is added only when a row shows. For example, 3 rows of 20 give 65, and no rows
    // give 0.
    const int listHeight = shown * list_.rowHeight() + (shown ? kListPadding : 0);
    listRect_.bottom = listRect_.top + listHeight;
    editRect_ = Rect {editRect_.left, listRect_.bottom, editRect_.right, listRect_.bottom + editLineHeight_};
    if (list_.exists())
        list_.moveWindow(listRect_);
    if (edit_.exists())
        edit_.moveWindow(editRect_);
    PostHeight(editRect_.bottom + kBottomPadding);
    if (edit_.exists())
        edit_.show(isFocused() || !edit_.text().empty());
    if (list_.exists())
        list_.show(rows > 0);
}

bool CWinTSElementContactContainer::EditFocused() const
{
    return edit_.exists() && tessel::ui::focusWindow() == edit_.handle();
}

bool CWinTSElementContactContainer::Validate(const std::u16string& address, bool quiet)
{
    // Expects an address that is already normalised. An empty address is refused even when quiet
    // is false, and it is shown in the notice as empty.
    if (!address.empty() && (isDigits(address) || isEmail(address)))
        return true;
    if (!quiet)
        ShowHtmlNotification(format(kInvalidTyped, address));
    return false;
}

bool CWinTSElementContactContainer::IsDuplicate(const std::u16string& address) const
{
    // An exact comparison against the used slots only; overflow entries and the edit box's text
    // are not checked.
    for (const Slot& slot : slots_) {
        if (slot.used && slot.address == address) {
            winTSLog(kLogTrace, "duplicate found");
            return true;
        }
    }
    return false;
}

// Takes the lowest unused index, so a removed slot is reused before any higher one.
int CWinTSElementContactContainer::FreeSlot() const
{
    for (int i = 0; i < kMaxSlots; ++i) {
        if (!slots_[static_cast<std::size_t>(i)].used)
            return i;
    }
    return -1;
}

void CWinTSElementContactContainer::InsertRow(int slot)
{
    // Row 0 makes the newest recipient the top row. The item data ties the row back to its slot
    // for RemoveSelected and EditSelected.
    list_.insertItem(0, contactName(slots_[static_cast<std::size_t>(slot)].address), slot);
    setShowEmptyTip(false);
    // Closes the edit box once the rows reach the maximum; RemoveSelected and Refresh open it
    // again.
    if (list_.itemCount() >= maximum_)
        edit_.enable(false);
}

bool CWinTSElementContactContainer::AddAddress(const std::u16string& text)
{
    const std::u16string address = NormalizeAddress(text);
    bool added = false;
    // A text with nothing of an address in it is refused too, not dropped unseen.
    if (address.empty() && !isBlank(text)) {
        ShowHtmlNotification(format(kInvalidTyped, text));
    } else if (!address.empty() && Validate(address, false) && !IsDuplicate(address)) {
        // When the list is full, the address is only logged, with no notice, and the box keeps its
        // text because CommitTyped sees false.
        const int slot = list_.itemCount() < maximum_ ? FreeSlot() : -1;
        if (slot < 0) {
            winTSLog(kLogWarning, "no room for another recipient: " + wideToUtf8(address));
        } else {
            slots_[static_cast<std::size_t>(slot)] = Slot {kKindTyped, address, true};
            InsertRow(slot);
            added = true;
        }
    }
    // Runs even when nothing was added, so the height and commands always match the rows.
    Layout(contentRect());
    UpdateCommands();
    // The engine must have the row before its next refresh rebuilds the list.
    if (added)
        NotifyEdited();
    return added;
}

bool CWinTSElementContactContainer::CommitTyped()
{
    // The box is cleared only on success, so a refused or duplicate address stays there to be
    // corrected.
    if (!AddAddress(edit_.text()))
        return false;
    SetEditText(u"");
    tessel::ui::setFocus(edit_.handle());
    return true;
}

void CWinTSElementContactContainer::PickFromContacts()
{
    tessel::pim::ChooseContactRequest request;
    request.flags = kChooserFlags;
    request.requiredProperties = {tessel::pim::kPropEmail1, tessel::pim::kPropEmail2,
        tessel::pim::kPropEmail3, tessel::pim::kPropMobile};
    // The chooser opens only while there is room. When it is cancelled, focus and commands are
    // still restored below.
    if (list_.itemCount() < maximum_ && tessel::pim::chooseContact(this, &request) == tessel::pim::kPimOk) {
        const std::u16string value = utf8ToWide(request.value);
        const bool phone = request.chosenProperty == tessel::pim::kPropMobile;
        const std::u16string address = NormalizeAddress(value);
        bool valid = !address.empty();
        // A mobile number skips the e-mail test and needs only a non-empty normalised value. A
        // chosen e-mail that fails the test is shown in a notice.
        if (!phone && !isEmail(address)) {
            ShowHtmlNotification(format(kInvalidChosen, address));
            valid = false;
        }
        // A duplicate is dropped without any notice.
        const int slot = valid && !IsDuplicate(address) ? FreeSlot() : -1;
        if (slot >= 0) {
            slots_[static_cast<std::size_t>(slot)] = Slot {phone ? kKindPhone : kKindEmail, address, true};
            InsertRow(slot);
            UpdateHeight();
            NotifyEdited();
        }
    }
    SetFocused(true);
    UpdateCommands();
}

void CWinTSElementContactContainer::RemoveSelected()
{
    // Opens the box even when no row is selected, since the full-list case closed it.
    edit_.enable(true);
    const int row = list_.selected();
    if (row >= 0) {
        // The item data maps the row back to its slot; an index out of range only deletes the row.
        const auto slot = static_cast<std::size_t>(list_.itemData(row));
        list_.deleteItem(row);
        if (slot < slots_.size())
            slots_[slot] = Slot {};
        UpdateHeight();
        RequestFocus();
        NotifyEdited();
    }
    SetFocused(true);
    UpdateCommands();
    // The empty tip returns only when there are neither rows nor typed text.
    if (list_.itemCount() == 0 && edit_.text().empty())
        setShowEmptyTip(true);
}

void CWinTSElementContactContainer::EditSelected()
{
    const int row = list_.selected();
    if (row < 0)
        return;
    const auto slot = static_cast<std::size_t>(list_.itemData(row));
    const std::u16string address = slot < slots_.size() ? slots_[slot].address : u"";
    if (address.empty())
        return;
    // RemoveSelected notifies the engine of the removal. The box then holds the address fully
    // selected, so typing replaces it and Enter adds it back.
    RemoveSelected();
    SetEditText(address);
    edit_.windowProc(tessel::ui::kEmSetSel, 0, -1);
}

void CWinTSElementContactContainer::Cut()
{
    edit_.windowProc(tessel::ui::kWmCut, 0, 0);
}

void CWinTSElementContactContainer::Paste()
{
    edit_.windowProc(tessel::ui::kWmPaste, 0, 0);
}

void CWinTSElementContactContainer::Copy()
{
    edit_.windowProc(tessel::ui::kWmCopy, 0, 0);
}

void CWinTSElementContactContainer::OnEditFocus()
{
    RequestFocus();
    UpdateCommands();
}

void CWinTSElementContactContainer::OnEditChange()
{
    // The engine's list still has the text as it was stored; its next
    // refresh would bring that back as a row.
    if (!storedTyped_.empty() && NormalizeAddress(edit_.text()) != storedTyped_)
        NotifyEdited();
}

void CWinTSElementContactContainer::UpdateCommands()
{
    const int rows = list_.itemCount();
    const bool editFocused = EditFocused();
    // Contacts needs room. Remove needs typed text in the focused box or any row. Edit works only
    // while the box is not focused.
    EnableMenuItem(kCommandContacts, rows < maximum_);
    EnableMenuItem(kCommandRemove, (editFocused && !edit_.text().empty()) || rows > 0);
    EnableMenuItem(kCommandEdit, !editFocused);
    NotifyCommandsChanged();
}

int CWinTSElementContactContainer::Refresh(CVXLElement*)
{
    // Everything is rebuilt from the engine, including the overflow, so rows the user removed come
    // back unless Store ran first.
    list_.deleteAllItems();
    // A list that was full closed the box; the rows below close it again
    // only when they fill it.
    edit_.enable(true);
    for (Slot& slot : slots_)
        slot = Slot {};
    overflow_.clear();
    // The box's text survives Refresh; its entry in the engine is skipped so that it stays in the
    // box rather than becoming a row.
    const std::u16string typed = NormalizeAddress(edit_.text());
    CVXLContactListElement* list = contacts();
    const std::uint32_t count = list ? list->count() : 0;
    bool storedHeld = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const CVXLAddressee* entry = list->at(i);
        if (!entry)
            continue;
        const std::u16string address = NormalizeAddress(utf8ToWide(entry->address().c_str()));
        const bool stored = !storedTyped_.empty() && address == storedTyped_;
        storedHeld = storedHeld || stored;
        // The text still in the edit box goes back with Store; a row for it,
        // or for what the box held when it was stored, would show it twice.
        if (IsDuplicate(address) || (!typed.empty() && (address == typed || stored)))
            continue;
        const int slot = FreeSlot();
        if (slot < 0) {
            // Keeps the engine's own strings and display name, so Store writes this entry back
            // unchanged.
            overflow_.push_back(
                Overflow {entry->kind(), entry->address().c_str(), entry->displayName().c_str()});
            continue;
        }
        slots_[static_cast<std::size_t>(slot)] = Slot {entry->kind(), address, true};
        // Each engine entry goes to row 0, so the list shows the engine's order reversed, while
        // the slots keep it in order.
        InsertRow(slot);
    }
    // Once the engine no longer holds the stored text, OnEditChange stops notifying it.
    if (!storedHeld)
        storedTyped_.clear();
    if (!overflow_.empty())
        winTSLog(kLogWarning,
            std::to_string(overflow_.size()) + " recipients beyond the 30 rows are kept unlisted");
    if (count > 0) {
        if (isFocused())
            tessel::ui::setFocus(edit_.handle());
        // Selects the top row, which is the engine's last listed entry.
        list_.select(0);
    }
    UpdateHeight();
    UpdateCommands();
    return 1;
}

int CWinTSElementContactContainer::Store()
{
    CVXLContactListElement* list = contacts();
    // Without a contact list there is nothing to write, and the call still reports 1.
    if (!list)
        return 1;
    list->clear();
    auto append = [list](std::int32_t kind, const std::string& address, const std::string& name) {
        if (CVXLAddressee* entry = list->addNew())
            entry->set(kind, address.c_str(), name.c_str());
        else
            winTSLog(kLogFailure, "the contact list took no more recipients: " + address);
    };
    // The order is slot order, not row order: an address added after a removal fills the lowest
    // free slot and is written at that position.
    for (Slot& slot : slots_) {
        if (!slot.used)
            continue;
        if (slot.address.empty()) {
            winTSLog(kLogTrace, "Filtering out empty addressee");
            slot = Slot {};
            continue;
        }
        append(slot.kind, wideToUtf8(slot.address), wideToUtf8(contactName(slot.address)));
    }
    const std::u16string typed = NormalizeAddress(edit_.text());
    storedTyped_.clear();
    // The typed text is checked quietly, since Store shows no notices. A text that fails, or that
    // duplicates a slot, is not written, and storedTyped_ stays empty.
    if (!typed.empty() && Validate(typed, true) && !IsDuplicate(typed)) {
        append(kKindTyped, wideToUtf8(typed), wideToUtf8(contactName(typed)));
        storedTyped_ = typed;
    }
    // The overflow comes last, after the slots and the typed text.
    for (const Overflow& entry : overflow_)
        append(entry.kind, entry.address, entry.displayName);
    UpdateCommands();
    return 1;
}

void CWinTSElementContactContainer::SetFocused(bool focused)
{
    CWinTSElement::SetFocused(focused);
    if (!edit_.exists())
        return;
    // Focus shows the box and puts the caret in it; losing focus hides it unless it holds text.
    if (focused) {
        edit_.show(true);
        tessel::ui::setFocus(edit_.handle());
    } else {
        edit_.show(!edit_.text().empty());
    }
}

int CWinTSElementContactContainer::GetMenuItemCount() const
{
    const int base = CWinTSElement::GetMenuItemCount();
    // The recent entries follow a separator only while there is room. For example, with 3 base
    // items and 2 recent entries the count is 6.
    if (list_.itemCount() < maximum_ && recent_->Count() > 0)
        return base + 1 + recent_->Count();
    return base;
}

bool CWinTSElementContactContainer::GetMenuItem(
    int n, std::uint32_t* flags, std::uint32_t* command, std::u16string* text) const
{
    const int base = CWinTSElement::GetMenuItemCount();
    if (n < base)
        return CWinTSElement::GetMenuItem(n, flags, command, text);
    // With base 3, n 3 is the separator and n 4 is recent entry 0 with command 4; the command
    // equals kFirstRecent plus the recent index whatever base is.
    if (n >= GetMenuItemCount())
        return false;
    if (n == base) {
        *flags = kMenuFlagsSeparator;
        *command = 0;
        text->clear();
        return true;
    }
    *flags = kMenuFlagsByPosition;
    *command = static_cast<std::uint32_t>(n - base + 3);
    *text = contactName(recent_->Get(n - base - 1));
    return true;
}

void CWinTSElementContactContainer::ExecuteMenuItem(std::uint32_t command)
{
    switch (command) {
    case kCommandContacts:
        PickFromContacts();
        break;
    case kCommandRemove:
        if (EditFocused()) {
            // Its text may have been stored already.
            SetEditText(u"");
            NotifyEdited();
        } else {
            RemoveSelected();
        }
        break;
    case kCommandEdit:
        EditSelected();
        break;
    default:
        // Command 3 matches nothing. A recent entry is added only while there is room, through the
        // same checks as typed text.
        if (command >= kFirstRecent && list_.itemCount() < maximum_)
            AddAddress(recent_->Get(static_cast<int>(command - kFirstRecent)));
        break;
    }
    UpdateCommands();
}

bool CWinTSElementContactContainer::OnKey(std::uint32_t key)
{
    bool handled = false;
    const int rows = list_.itemCount();
    const int selected = list_.selected();
    switch (key) {
    // Enter commits the typed text, and the key counts as handled even when the address is
    // refused.
    case tessel::ui::kVkReturn:
        CommitTyped();
        handled = true;
        break;
    case tessel::ui::kVkEscape: {
        // The Back key takes back the character before the caret.
        std::u16string text = edit_.text();
        std::uint32_t caret = 0;
        edit_.windowProc(tessel::ui::kEmGetSel, reinterpret_cast<std::uintptr_t>(&caret), 0);
        if (caret > 0 && caret <= text.size()) {
            // Store put the text in the engine's list unless a row has it.
            const std::u16string typed = NormalizeAddress(text);
            // Worked out before the erase, from the whole text that Store would have written.
            const bool wasStored = !typed.empty() && !IsDuplicate(typed) && holds(contacts(), typed);
            // A character beyond the first plane goes whole, never half of it.
            const auto start = static_cast<std::uint32_t>(tessel::kernel::wideCharacterStart(text, caret));
            text.erase(start, caret - start);
            SetEditText(text);
            edit_.windowProc(tessel::ui::kEmSetSel, 0, start);
            // The engine's list would bring the old text back as a row.
            if (wasStored)
                NotifyEdited();
        }
        handled = true;
        break;
    }
    case tessel::ui::kVkUp: {
        // From the edit box or with no selection, Up goes to the bottom row. For example, with 3
        // rows and no selection it selects row 2, and from row 0 the key is left unhandled.
        const int target = EditFocused() || selected < 0 ? rows - 1 : selected - 1;
        if (target >= 0) {
            list_.select(target);
            tessel::ui::setFocus(list_.handle());
            handled = true;
        }
        break;
    }
    case tessel::ui::kVkDown:
        // Down in the edit box is left unhandled, since the box is already below the last row.
        if (EditFocused())
            break;
        if (selected + 1 < rows) {
            list_.select(selected + 1);
            tessel::ui::setFocus(list_.handle());
        } else {
            // Down from the bottom row clears the selection and returns to the edit box.
            list_.select(-1);
            SetFocused(true);
            tessel::ui::setFocus(edit_.handle());
        }
        handled = true;
        break;
    default:
        break;
    }
    UpdateCommands();
    return handled;
}

bool CWinTSElementContactContainer::OnChar(std::uint32_t character)
{
    // Only a blank, a comma or a semicolon reports the character as handled, whether or not the
    // commit succeeds.
    const bool separator = character == u' ' || character == u',' || character == u';';
    if (separator)
        CommitTyped();
    UpdateCommands();
    return separator;
}

void CWinTSElementContactContainer::OnDestroyWindow()
{
    // Every used slot and any valid typed text go to the recent list; the overflow entries do not.
    for (const Slot& slot : slots_) {
        if (slot.used)
            recent_->Add(slot.address);
    }
    const std::u16string typed = NormalizeAddress(edit_.text());
    if (!typed.empty() && Validate(typed, true))
        recent_->Add(typed);
}

std::vector<std::pair<std::int32_t, std::u16string>> CWinTSElementContactContainer::recipients() const
{
    std::vector<std::pair<std::int32_t, std::u16string>> out;
    // Slot order, which is not the order of the rows.
    for (const Slot& slot : slots_) {
        if (slot.used)
            out.emplace_back(slot.kind, slot.address);
    }
    return out;
}

int CWinTSElementContactContainer::paint(tessel::ui::Canvas& canvas, const Rect& area) const
{
    CWinTSElement::paint(canvas, area);
    // The frame encloses the list and the edit box together and reaches below the box by
    // kFrameBottom.
    DrawFrame(canvas,
        Rect {listRect_.left - kFrameMargin, listRect_.top - kFrameMargin, listRect_.right + kFrameMargin,
            editRect_.bottom + kFrameBottom});
    return 0;
}

std::int64_t CWinTSElementContactContainer::windowProc(
    std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    switch (message) {
    case tessel::ui::kWmDestroy:
        OnDestroyWindow();
        return CWinTSElement::windowProc(message, wParam, lParam);
    case tessel::ui::kWmContextMenu:
        // Only the edit box gets the menu. lParam carries x in its low 16 bits and y in the next
        // 16, so 0x00500020 gives x 32 and y 80.
        if (static_cast<tessel::ui::WindowHandle>(wParam) == edit_.handle() && editMenu_ && editMenu_->at(0))
            tessel::ui::trackPopupMenu(editMenu_->at(0)->popup, static_cast<int>(lParam & 0xFFFF),
                static_cast<int>((lParam >> 16) & 0xFFFF), this);
        return 0;
    // The list hands Up at its first row and Down at its last to us.
    case tessel::ui::kWmKeyDown:
        // A key OnKey did not handle returns kKeyLeft instead of 0.
        return OnKey(static_cast<std::uint32_t>(wParam)) ? 0 : tessel::ui::kKeyLeft;
    case tessel::ui::kWmCommand: {
        // The low word of wParam is the control or menu id; the high word is the notification
        // code.
        const auto id = static_cast<std::uint32_t>(wParam & 0xFFFF);
        const auto code = static_cast<std::uint32_t>(wParam >> 16);
        if (id == static_cast<std::uint32_t>(kEditId)) {
            if (code == tessel::ui::kEnSetFocus)
                OnEditFocus();
            else if (code == tessel::ui::kEnChange)
                OnEditChange();
            return 0;
        }
        switch (id) {
        case kCut:
            Cut();
            break;
        case kPaste:
            Paste();
            break;
        case kCopy:
            Copy();
            break;
        case kPickContacts:
            PickFromContacts();
            break;
        default:
            break;
        }
        // Runs after every command id, including ids that match nothing.
        UpdateCommands();
        return 0;
    }
    default:
        return CWinTSElement::windowProc(message, wParam, lParam);
    }
}
