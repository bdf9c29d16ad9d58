/*
 * Runs a top-level window either modeless or through its own message pump, which stops once
 * endDialog sets ended_, the window is gone, or the pump reports a quit. Once the pump stops, the
 * owner's enabled state and the earlier focus are restored and the window is destroyed. On
 * kWmCreate the dialog records the focus and builds its template controls, which items_ keeps
 * alive. A single set of menu fields (openMenu_, menuSelection_, trackedMenu_, menuTarget_,
 * menuAtPoint_) is shared by the soft keys, tracked popups and setMenuBar, and closeMenu resets
 * all of it.
 */
#include "platform/ui/Dialog.h"

#include "platform/ui/Button.h"
#include "platform/ui/Edit.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/Static.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/WindowSystem.h"

#include <string_view>

namespace tessel::ui {

bool Dialog::createModeless(const std::u16string& title, Window* owner)
{
    ownerHandle_ = owner ? owner->handle() : 0;
    modal_ = false;
    return create(kClassName, title);
}

int Dialog::doModal(const std::u16string& title, Window* owner)
{
    ownerHandle_ = owner ? owner->handle() : 0;
    modal_ = true;
    // Both are reset so that a dialog run a second time starts unanswered; -1 is the answer for a
    // run that ends without endDialog.
    ended_ = false;
    result_ = -1;
    // A dialog that already exists runs as it is, so the title is not applied to it.
    if (!exists() && !create(kClassName, title))
        return -1;
    Window* const runOwner = this->owner();
    // The owner is re-enabled afterwards only if it was enabled before, so an owner that was
    // already disabled stays disabled.
    const bool ownerWasEnabled = runOwner && runOwner->enabled();
    if (runOwner)
        runOwner->enable(false);
    // The keys go to the dialog while it runs, and back afterwards to the
    // control that had them before the dialog was made (its onCreate may
    // have moved the focus already).
    const WindowHandle previousFocus = focusBeforeCreate_;
    // The focus moves in only when neither the dialog nor any window under it holds the keys. It
    // then goes to the first child, or to the dialog itself when it has no children.
    if (!focused()
        && !(focusWindow() && windowFromHandle(focusWindow())
            && windowFromHandle(focusWindow())->topLevel() == this))
        setFocus(children().empty() ? handle() : children().front()->handle());
    // A window closed under its run ends it unanswered: nothing could
    // answer it any more, and the loop would wait for the quit request.
    while (!ended_ && exists() && UiThread::pumpMessage()) { }
    // Looked up again: runOwner may be gone by now.
    Window* const ownerAfter = this->owner();
    if (ownerAfter && ownerWasEnabled)
        ownerAfter->enable(true);
    // The focus is given back only if that window still exists and is not inside this dialog,
    // which is about to be destroyed.
    if (windowFromHandle(previousFocus) && windowFromHandle(previousFocus)->topLevel() != this)
        setFocus(previousFocus);
    destroy();
    modal_ = false;
    // ended_ is false when the window closed or the pump returned false, and either case answers
    // -1.
    return ended_ ? result_ : -1;
}

void Dialog::createTemplateItems()
{
    // Cleared so that a re-created dialog does not keep the controls of its earlier window.
    items_.clear();
    for (const DialogItem& item : template_) {
        // A null class or text counts as empty, and an empty class falls through to the
        // plain-window branch.
        const std::u16string_view kind = item.className ? item.className : u"";
        const std::u16string text = item.text ? item.text : u"";
        std::unique_ptr<Window> control;
        if (kind == Static::kClassName) {
            auto s = std::make_unique<Static>();
            s->create(this, item.id, text, item.rect);
            control = std::move(s);
        } else if (kind == Button::kClassName) {
            auto b = std::make_unique<Button>();
            b->create(this, item.id, text, item.rect);
            control = std::move(b);
        } else if (kind == ListView::kClassName) {
            auto l = std::make_unique<ListView>();
            l->create(this, item.id, 0, item.rect);
            control = std::move(l);
        } else if (kind == ProgressBar::kClassName) {
            auto p = std::make_unique<ProgressBar>();
            p->create(this, item.id, item.rect);
            control = std::move(p);
        } else if (kind == Edit::kClassName) {
            auto e = std::make_unique<Edit>();
            e->create(this, item.id, 0,
                EditRect {item.rect.left, item.rect.top, item.rect.right, item.rect.bottom});
            // The edit is made with its own rectangle type and then placed at the item's
            // rectangle.
            e->moveWindow(item.rect);
            control = std::move(e);
        } else {
            control = std::make_unique<Window>();
            control->create(std::u16string(kind), text, this, item.id, item.rect);
        }
        control->show(item.visible);
        items_.push_back(std::move(control));
    }
}

std::int64_t Dialog::windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    if (message == kWmCreate) {
        // The focus is captured before the template controls exist, so doModal can later give the
        // keys back to the control that had them.
        focusBeforeCreate_ = focusWindow();
        createTemplateItems();
    }
    return Window::windowProc(message, wParam, lParam);
}

void Dialog::endDialog(int result)
{
    result_ = result;
    ended_ = true;
    // A modal dialog is destroyed by doModal once its loop sees ended_, and a modeless one is
    // destroyed here.
    if (!modal_)
        destroy();
}

bool Dialog::onUnusedKey(std::uint32_t key)
{
    switch (key) {
    case kVkReturn:
        // The key goes through windowProc as a command, reaching onCommand and then onOk, which
        // ends the dialog by default.
        windowProc(kWmCommand, kIdOk, 0);
        return true;
    case kVkEscape:
        windowProc(kWmCommand, kIdCancel, 0);
        return true;
    case kVkF1:
        return onSoftKey(0);
    case kVkF2:
        return onSoftKey(1);
    default:
        return false;
    }
}

void Dialog::setMenuBar(std::shared_ptr<Menu> bar)
{
    // A tracked popup is held apart from the bar and stays. A soft key's
    // popup stays open, where it was, when the new bar gives that key the
    // same popup (a screen refreshed under the user's open menu).
    if (openMenu_ && !trackedMenu_) {
        Menu* same = nullptr;
        // Only the two soft keys are compared. For example, if a refreshed bar has the same text
        // and an identical popup on the key whose popup is open, openMenu_ moves to the new popup
        // and menuSelection_ is kept.
        for (int i = 0; menuBar_ && bar && i < 2 && !same; ++i) {
            const MenuItem* was = menuBar_->at(i);
            const MenuItem* now = bar->at(i);
            if (was && now && was->popup.get() == openMenu_ && now->popup && was->text == now->text
                && now->popup->sameItems(*openMenu_))
                same = now->popup.get();
        }
        if (same)
            openMenu_ = same;
        else
            closeMenu();
    }
    menuBar_ = std::move(bar);
}

bool Dialog::pressSoftKey(int index)
{
    MenuItem* item = menuBar_ ? menuBar_->at(index) : nullptr;
    if (!item || item->grayed)
        return false;
    if (item->popup) {
        // Pressing the key whose popup is open closes it, while any other popup replaces the open
        // one, starting at its first choosable row.
        const bool wasOpen = openMenu_ == item->popup.get();
        closeMenu();
        if (!wasOpen) {
            openMenu_ = item->popup.get();
            menuSelection_ = openMenu_->choosable(0, 1);
        }
        return true;
    }
    closeMenu();
    // The command is posted, not sent, so it arrives after the key handling has returned.
    postMessage(handle(), kWmCommand, item->id, item->data);
    return true;
}

void Dialog::closeMenu()
{
    openMenu_ = nullptr;
    menuSelection_ = -1;
    trackedMenu_.reset();
    menuTarget_ = 0;
    menuAtPoint_ = false;
}

bool Dialog::trackPopup(std::shared_ptr<Menu> popup, int x, int y, Window* target)
{
    // choosable(0, 1) below zero means the popup has no row that can be chosen.
    if (!popup || !target || popup->choosable(0, 1) < 0)
        return false;
    closeMenu();
    // trackedMenu_ owns the popup while openMenu_ only points at it. The earlier closeMenu has
    // already released any previous tracked popup.
    trackedMenu_ = std::move(popup);
    openMenu_ = trackedMenu_.get();
    menuSelection_ = openMenu_->choosable(0, 1);
    menuTarget_ = target->handle();
    menuAtPoint_ = true;
    menuX_ = x;
    menuY_ = y;
    return true;
}

bool trackPopupMenu(std::shared_ptr<Menu> popup, int x, int y, Window* owner)
{
    // The popup can only open when the owner's top-level window is a Dialog.
    auto* dialog = owner ? dynamic_cast<Dialog*>(owner->topLevel()) : nullptr;
    return dialog && dialog->trackPopup(std::move(popup), x, y, owner);
}

bool Dialog::onKeyBeforeFocus(std::uint32_t key)
{
    if (!openMenu_)
        return false;
    switch (key) {
    case kVkDown: {
        // When no choosable row lies further on, the selection stays where it is and does not
        // wrap.
        const int next = openMenu_->choosable(menuSelection_ + 1, 1);
        if (next >= 0)
            menuSelection_ = next;
        return true;
    }
    case kVkUp: {
        const int next = openMenu_->choosable(menuSelection_ - 1, -1);
        if (next >= 0)
            menuSelection_ = next;
        return true;
    }
    case kVkReturn: {
        MenuItem* item = openMenu_->at(menuSelection_);
        // Enter on a row that cannot be chosen is swallowed without closing the menu.
        if (!item || item->grayed || item->separator)
            return true;
        if (item->popup) {
            // A submenu replaces the open menu in place, so Escape closes the whole chain at once.
            openMenu_ = item->popup.get();
            menuSelection_ = openMenu_->choosable(0, 1);
            return true;
        }
        // The target, id and data are copied first because closeMenu clears menuTarget_ and drops
        // trackedMenu_, which may own the item.
        const WindowHandle target = menuTarget_ ? menuTarget_ : handle();
        const std::uint32_t id = item->id;
        const std::int64_t data = item->data;
        closeMenu();
        postMessage(target, kWmCommand, id, data);
        return true;
    }
    case kVkEscape:
        closeMenu();
        return true;
    case kVkF1:
    case kVkF2:
        return pressSoftKey(key == kVkF1 ? 0 : 1);
    default:
        return true; // an open menu keeps the keys from the screen below
    }
}

bool Dialog::chooseMenuRow(int row)
{
    // A grayed row passes this check, and Enter then ignores it while still returning true.
    if (!openMenu_ || row < 0 || row >= openMenu_->size() || openMenu_->items()[row].separator)
        return false;
    menuSelection_ = row;
    return onKeyBeforeFocus(kVkReturn);
}

bool Dialog::chooseMenu(const std::u16string& softKey, const std::u16string& item)
{
    if (!menuBar_)
        return false;
    const MenuItem* key = menuBar_->find(softKey);
    // The index comes from the item's offset in the bar, and only 0 and 1 are soft keys. A menu
    // that is already open makes the call fail.
    const int index = key ? static_cast<int>(key - menuBar_->items().data()) : -1;
    if (index < 0 || index > 1 || !key->popup || openMenu_)
        return false;
    pressSoftKey(index);
    const MenuItem* chosen = openMenu_ ? openMenu_->find(item) : nullptr;
    if (!chosen || chosen->grayed) {
        // A missing or grayed item closes the popup that was just opened.
        onKeyBeforeFocus(kVkEscape);
        return false;
    }
    menuSelection_ = static_cast<int>(chosen - openMenu_->items().data());
    return onKeyBeforeFocus(kVkReturn);
}

void Dialog::describe(std::vector<std::u16string>* lines) const
{
    lines->push_back(u"== " + text() + u" ==");
}

std::int64_t Dialog::onCommand(std::uint32_t id, std::uint32_t)
{
    if (id == kIdOk)
        onOk();
    else if (id == kIdCancel)
        onCancel();
    // Every id answers 0, whether or not it was handled.
    return 0;
}

} // namespace tessel::ui
