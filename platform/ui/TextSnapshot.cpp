/*
 * Builds the text view of the calling thread's screen. addWindow walks a window and its shown
 * children depth first, indenting two spaces per level and marking focus, disabled state and
 * scroll range. addMenus appends a dialog's open menu and its first two menu-bar items as soft
 * keys. textSnapshot lists every visible top-level window of the caller's queue in registry order.
 * activeFirstSnapshot lists only the active window in full, then the titles of the windows under
 * it until one that coversTheScreen.
 */
#include "platform/ui/TextSnapshot.h"

#include "platform/kernel/TextCodec.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Notification.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

namespace tessel::ui {

namespace {

// A child placed wholly outside its parent's client area (scrolled away)
// shows nothing.
bool clippedAway(const Window& window)
{
    // Returns false, so the window shows, when it is unplaced, has no parent, or its parent is an
    // unplaced control: such a parent's clientRect is empty and would hide every child. An
    // unplaced top-level parent still clips, its client area being the screen less caption and
    // menu.
    const Window* parent = window.parent();
    if (!window.hasRect() || !parent || (!parent->hasRect() && parent->parent()))
        return false;
    return window.windowRect().intersect(parent->clientRect()).empty();
}

void addWindow(const Window& window, int depth, std::vector<std::string>* out)
{
    if (!window.visible() || clippedAway(window))
        return;
    std::vector<std::u16string> lines;
    window.describe(&lines);
    // Two spaces per nesting level: a depth-2 control's lines start with four spaces, before any
    // focus mark.
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    // An unfocused window uses lines.size(), an index no line has, so none of its lines gets the
    // mark.
    const std::size_t focusLine
        = window.focused() ? static_cast<std::size_t>(window.focusLine()) : lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string mark = i == focusLine ? "> " : "";
        std::string line = indent + mark + kernel::wideToUtf8(lines[i]);
        // Only the first line, normally the window's text, carries the disabled mark.
        if (i == 0 && !window.enabled())
            line += " (disabled)";
        out->push_back(line);
    }
    if (window.hasScrollBar()) {
        const ScrollInfo& info = window.scrollInfo();
        // Positions are shown counting from 1: min 0, position 10, page 5 and max 29 give "scroll
        // 11-15 of 30".
        const int first = info.position - info.min + 1;
        out->push_back(indent + "scroll " + std::to_string(first) + "-"
            + std::to_string(first + info.page - 1) + " of " + std::to_string(info.max - info.min + 1));
    }
    // A hidden or clipped window has already returned above, so its whole subtree is left out.
    for (const Window* child : window.children())
        addWindow(*child, depth + 1, out);
}

void addMenus(const Dialog& dialog, bool softKeys, std::vector<std::string>* out)
{
    if (const Menu* open = dialog.openMenu()) {
        out->push_back("menu:");
        for (int i = 0; i < open->size(); ++i) {
            const MenuItem& item = open->items()[i];
            if (item.separator) {
                // A separator still takes an index, so the selection compared below counts it.
                out->push_back("    ----");
                continue;
            }
            std::string line = i == dialog.menuSelection() ? "  > " : "    ";
            line += (item.checked ? "[x] " : "") + kernel::wideToUtf8(item.text);
            if (item.grayed)
                line += " (grayed)";
            if (item.popup)
                line += " >>";
            out->push_back(line);
        }
    }
    if (const Menu* bar = dialog.menuBar(); bar && softKeys) {
        std::string keys = "softkeys:";
        // Only the first two bar items are soft keys (left and right); any further items are not
        // listed.
        for (int i = 0; i < bar->size() && i < 2; ++i)
            keys += " [" + kernel::wideToUtf8(bar->items()[i].text) + "]";
        out->push_back(keys);
    }
}

// Whether the window hides every window under it, as the compositor draws
// it: a box or the notification is a panel over the screen, a placed window
// covers its rectangle, any other the whole screen.
bool coversTheScreen(const Window& window)
{
    // A box or the notification never hides what is under it, whatever its rectangle.
    if (dynamic_cast<const MessageBoxDialog*>(&window) || dynamic_cast<const Notification*>(&window))
        return false;
    if (!window.hasRect())
        return true;
    // The area to cover leaves out a band of menu height at the bottom: a window spanning {0, 0,
    // width, height - menu} or more hides everything below it.
    const Rect screen {0, 0, systemMetric(kMetricScreenWidth),
        systemMetric(kMetricScreenHeight) - systemMetric(kMetricMenuHeight)};
    return window.windowRect().intersect(screen) == screen;
}

} // namespace

std::vector<std::string> textSnapshot()
{
    std::vector<std::string> out;
    const auto self = MessageQueue::current();
    // A notification that is up has the soft-key bar.
    const Notification* notice = Notification::current();
    for (const TopLevelEntry& entry : topLevelEntries()) {
        // Windows created on other threads' queues are skipped, so each user-interface thread sees
        // only its own.
        if (windowQueue(entry.handle) != self)
            continue;
        const Window* window = windowFromHandle(entry.handle);
        if (!window || !window->visible())
            continue;
        addWindow(*window, 0, &out);
        if (const auto* dialog = dynamic_cast<const Dialog*>(window))
            addMenus(*dialog, !notice, &out);
        if (window == notice)
            out.push_back("softkeys: [" + kernel::wideToUtf8(notice->softKey()) + "]");
    }
    return out;
}

std::vector<std::string> activeFirstSnapshot()
{
    const auto self = MessageQueue::current();
    std::vector<const Window*> shown;
    for (const TopLevelEntry& entry : topLevelEntries()) {
        const Window* window = windowFromHandle(entry.handle);
        if (window && window->visible() && windowQueue(entry.handle) == self)
            shown.push_back(window);
    }
    const Notification* notice = Notification::current();
    // A visible notification wins; otherwise the last visible window of this thread, since the
    // registry is in creation order.
    const Window* active = notice && notice->visible() ? notice : shown.empty() ? nullptr : shown.back();
    std::vector<std::string> out;
    if (!active)
        return out;
    addWindow(*active, 0, &out);
    if (const auto* dialog = dynamic_cast<const Dialog*>(active))
        addMenus(*dialog, true, &out);
    if (active == notice)
        out.push_back("softkeys: [" + kernel::wideToUtf8(notice->softKey()) + "]");
    // What still shows beside it, down to the first window that fills the screen.
    bool hidden = coversTheScreen(*active);
    for (auto it = shown.rbegin(); it != shown.rend() && !hidden; ++it) {
        if (*it == active)
            continue;
        std::vector<std::u16string> lines;
        (*it)->describe(&lines);
        // Only the first described line is added; a window that describes nothing adds no line but
        // can still end the walk.
        if (!lines.empty())
            out.push_back(kernel::wideToUtf8(lines.front()));
        // Example: a box over a full-screen dialog over another dialog gives the box in full, then
        // the first dialog's title, and stops there because that dialog covers the screen.
        hidden = coversTheScreen(**it);
    }
    return out;
}

} // namespace tessel::ui
