/*
 * Builds each screen frame from scratch. compose paints the visible top-level windows owned by the
 * calling thread's message queue into a new bitmap, in topLevelEntries order so that later windows
 * cover earlier ones, and keeps the frame only if it differs from the last. Each window's shown
 * rectangle is cleared before painting and set again as it is drawn, so tap hit tests see only
 * what this frame shows. Windows with their own rectangle are placed there; the rest flow downward
 * as a tree, indented by depth. Message boxes and notifications are drawn as measured panels, and
 * the last dialog found gets the menu and the soft keys, unless a notification takes the bar.
 */
#include "platform/ui/Compositor.h"

#include "platform/kernel/DeviceFacts.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Notification.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>

namespace tessel::ui {

namespace {

// Gap between a panel and the screen edges.
constexpr int kPanelMargin = 12;
// Horizontal indent per tree depth of a flowing child.
constexpr int kIndent = 8;

// The scroll bar of a window with one, at the right edge of its area.
void paintScrollBar(Canvas& canvas, const Window& window, const Rect& area)
{
    if (!window.hasScrollBar() || area.empty())
        return;
    const ScrollInfo& info = window.scrollInfo();
    const Rect bar {area.right - systemMetric(kMetricVScrollWidth), area.top, area.right, area.bottom};
    canvas.fillRect(bar, Brush::solid(systemColor(kColorScrollbar)));
    // The thumb is proportional, and never shorter than 8 pixels unless the bar is. With a bar 100
    // high, range 50 and page 10, the thumb is 20 high; a position 25 past min puts its top 50
    // down the bar.
    const long long range = static_cast<long long>(info.max) - info.min + 1;
    const int height = bar.height();
    const int thumbHeight
        = std::clamp(static_cast<int>(info.page * height / range), std::min(8, height), height);
    const int thumbTop = bar.top + static_cast<int>((info.position - info.min) * height / range);
    canvas.fillRect(
        Rect {bar.left + 2, thumbTop, bar.right - 2, std::min(bar.bottom, thumbTop + thumbHeight)},
        Brush::solid(systemColor(kColorButtonShadow)));
}

int paintTree(Canvas& canvas, const Window& window, Rect area, int depth);

// A window with a rectangle: drawn there, clipped to it (and to the area
// its parent gives it), its children placed in its client area.
void paintPlaced(Canvas& parent, const Window& window, const Rect& area)
{
    const Rect at = window.windowRect();
    // windowRect is read in the same coordinates as area. The first within keeps drawing inside
    // area, and the second moves the origin to the window's top left and clips to it.
    Canvas canvas = parent.within(area).within(
        Rect {at.left - area.left, at.top - area.top, at.right - area.left, at.bottom - area.top});
    window.setShownAt(Rect {canvas.originX(), canvas.originY(),
        canvas.originX() + window.windowRect().width(), canvas.originY() + window.windowRect().height()}
                          .intersect(canvas.clip()));
    const Rect client = window.clientRect();
    // The window paints its own content first and returns the height it used; its flowing children
    // go below that, and the scroll bar goes on top last.
    const int used = window.paint(canvas, client);
    paintTree(canvas, window, Rect {client.left, client.top + used, client.right, client.bottom}, 0);
    paintScrollBar(canvas, window, client);
}

int paintTree(Canvas& canvas, const Window& window, Rect area, int depth)
{
    // Flowing children stack by used, while placed children ignore it. A row starting below the
    // area is skipped together with its descendants, so their shown rectangles stay empty.
    int used = 0;
    for (const Window* child : window.children()) {
        if (!child->visible())
            continue;
        if (child->hasRect()) {
            paintPlaced(canvas, *child, window.childArea(*child));
            continue;
        }
        if (area.top + used >= area.bottom)
            continue;
        const Rect at {area.left + depth * kIndent, area.top + used, area.right, area.bottom};
        // The child's paint decides its height, and its shown rectangle is that row clipped, in
        // target coordinates.
        const int height = child->paint(canvas, at);
        child->setShownAt(Rect {canvas.originX() + at.left, canvas.originY() + at.top,
            canvas.originX() + at.right, canvas.originY() + at.top + height}
                              .intersect(canvas.clip()));
        paintScrollBar(canvas, *child, Rect {at.left, at.top, at.right, at.top + height});
        used += height;
        // A child's descendants flow right after it, one level deeper, and their height adds to
        // used.
        used += paintTree(
            canvas, *child, Rect {area.left, area.top + used, area.right, area.bottom}, depth + 1);
    }
    return used;
}

// A top-level window: caption, then its own painting below it (by default
// the lines it describes beyond its title), then its controls.
int paintTopLevel(Canvas& canvas, const Window& window, const Rect& area)
{
    // The whole area is cleared to the window colour first, so nothing under the window shows
    // through.
    canvas.fillRect(area, Brush::solid(systemColor(kColorWindow)));
    const int caption = systemMetric(kMetricCaptionHeight);
    // Its client area below the caption is where a tap reaches it.
    window.setShownAt(Rect {area.left, area.top + caption, area.right, area.bottom}.intersect(canvas.clip()));
    canvas.fillRect(Rect {area.left, area.top, area.right, area.top + caption},
        Brush::solid(systemColor(kColorActiveCaption)));
    canvas.setBackgroundMode(BackgroundMode::Transparent);
    canvas.setTextColor(systemColor(kColorCaptionText));
    Rect title {area.left + kRowPadding, area.top, area.right - kRowPadding, area.top + caption};
    canvas.drawText(window.text(), &title, kDtVCenter | kDtSingleLine | kDtNoPrefix | kDtEndEllipsis);
    Canvas client = canvas.within(Rect {area.left, area.top + caption, area.right, area.bottom});
    // inner is in the client canvas's coordinates, where the origin is just below the caption.
    const Rect inner {0, 0, area.width(), std::max(0, area.height() - caption)};
    int y = window.paint(client, inner);
    y += paintTree(client, window, Rect {inner.left, y, inner.right, inner.bottom}, 0);
    paintScrollBar(client, window, inner);
    // The total height, caption included; paintPanel measures with it.
    return caption + y;
}

// Draws a window as a bordered panel at the top of area, as high as it needs.
void paintPanel(Canvas& canvas, const Window& window, const Rect& area)
{
    // Measure first on a scratch frame, then draw at that height.
    Bitmap scratch(area.width(), area.height());
    // The origin -area.left, -area.top maps area's top left to the scratch bitmap's 0,0.
    Canvas measure(&scratch, -area.left, -area.top, scratch.bounds());
    // Padding is added at the bottom, and the result is capped to the area.
    const int height = std::min(area.height(), paintTopLevel(measure, window, area) + kRowPadding);
    const Rect panel {area.left, area.top, area.right, area.top + height};
    // Drawn after the measuring pass, so for the windows it draws its shown rectangles replace the
    // scratch-based ones.
    paintTopLevel(canvas, window, panel);
    const Pen pen = canvas.selectPen(Pen::solid(systemColor(kColorWindowFrame)));
    // A Null brush draws the frame as an outline only; the earlier pen and brush are restored
    // afterwards.
    const Brush brush = canvas.selectBrush(Brush::null());
    canvas.rectangle(panel);
    canvas.selectPen(pen);
    canvas.selectBrush(brush);
}

// Forgets where the windows were drawn, so that one not drawn now takes no tap.
void forgetShown(const Window& window)
{
    // Recurses through every child, hidden ones included.
    window.setShownAt(Rect {});
    for (const Window* child : window.children())
        forgetShown(*child);
}

void paintMenu(Canvas& canvas, const Dialog& dialog, int barTop, int width)
{
    const Menu* menu = dialog.openMenu();
    if (!menu)
        return;
    const int rowHeight = Compositor::menuRowHeight();
    const Rect box = Compositor::openMenuRect(dialog, width, barTop);
    canvas.fillRect(box, Brush::solid(systemColor(kColorMenu)));
    for (int i = 0; i < menu->size(); ++i) {
        const MenuItem& item = menu->items()[i];
        if (item.separator) {
            // A separator is a one-pixel line across the middle of its row; the + 1 skips the
            // box's frame.
            const int y = box.top + 1 + i * rowHeight + rowHeight / 2;
            canvas.fillRect(
                Rect {box.left + 4, y, box.right - 4, y + 1}, Brush::solid(systemColor(kColorGrayText)));
            continue;
        }
        // A check mark goes before checked items and an arrow after items that open a popup.
        std::u16string text = (item.checked ? u"\u2713 " : u"") + item.text + (item.popup ? u" \u25B8" : u"");
        paintRow(canvas, Rect {box.left + 1, box.top + 1 + i * rowHeight, box.right - 1, box.bottom}, text,
            i == dialog.menuSelection(), !item.grayed);
    }
    const Pen pen = canvas.selectPen(Pen::solid(systemColor(kColorWindowFrame)));
    const Brush brush = canvas.selectBrush(Brush::null());
    canvas.rectangle(box);
    canvas.selectPen(pen);
    canvas.selectBrush(brush);
}

void paintSoftKeys(Canvas& canvas, const Dialog* dialog, const Notification* notice, const Rect& bar)
{
    // A notification takes over the bar with its single key in the left half; the dialog's keys
    // are not drawn.
    canvas.fillRect(bar, Brush::solid(systemColor(kColorButtonFace)));
    canvas.setBackgroundMode(BackgroundMode::Transparent);
    canvas.setTextColor(systemColor(kColorButtonText));
    if (notice) {
        Rect left {bar.left, bar.top, bar.left + bar.width() / 2, bar.bottom};
        canvas.drawText(
            notice->softKey(), &left, kDtCenter | kDtVCenter | kDtSingleLine | kDtNoPrefix | kDtEndEllipsis);
        return;
    }
    const Menu* keys = dialog ? dialog->menuBar() : nullptr;
    // Only the first two menu-bar items are shown, one per half.
    for (int i = 0; keys && i < keys->size() && i < 2; ++i) {
        Rect half {bar.left + i * bar.width() / 2, bar.top, bar.left + (i + 1) * bar.width() / 2, bar.bottom};
        canvas.setTextColor(systemColor(keys->items()[i].grayed ? kColorGrayText : kColorButtonText));
        canvas.drawText(keys->items()[i].text, &half,
            kDtCenter | kDtVCenter | kDtSingleLine | kDtNoPrefix | kDtEndEllipsis);
    }
}

} // namespace

int Compositor::menuRowHeight()
{
    std::shared_ptr<Font> font = Font::system();
    // The same formula paintRow uses, so menu rows and painted rows line up.
    return (font ? font->lineHeight() : kSystemFontCellHeight) + kRowPadding;
}

Rect Compositor::openMenuRect(const Dialog& dialog, int width, int barTop)
{
    const Menu* menu = dialog.openMenu();
    if (!menu)
        return Rect {};
    // The + 2 is the one-pixel frame at top and bottom.
    const int height = menuRowHeight() * menu->size() + 2;
    if (dialog.menuAtPoint()) {
        // A context menu opens at its point, kept on the screen above the bar.
        const int boxWidth = width - width / 3;
        const int left = std::clamp(dialog.menuX(), 0, std::max(0, width - boxWidth));
        const int top = std::clamp(dialog.menuY(), 0, std::max(0, barTop - height));
        return Rect {left, top, left + boxWidth, std::min(barTop, top + height)};
    }
    // Otherwise the menu fills the right two thirds and sits on the bar; with a width of 240 it
    // starts at 80.
    return Rect {width / 3, std::max(0, barTop - height), width, barTop};
}

Compositor::Compositor()
    : Compositor(kernel::deviceFacts().screenWidth, kernel::deviceFacts().screenHeight)
{
}

Compositor::Compositor(int width, int height)
    : frame_(width, height, systemColor(kColorWindow))
{
}

bool Compositor::compose()
{
    // Painted from scratch every time and compared afterwards, never drawn over the previous
    // frame.
    Bitmap next(frame_.width(), frame_.height(), systemColor(kColorWindow));
    Canvas canvas(&next, 0, 0, next.bounds());
    const int barHeight = systemMetric(kMetricMenuHeight);
    const Rect content {0, 0, next.width(), next.height() - barHeight};
    const auto self = MessageQueue::current();
    const Dialog* top = nullptr;
    const Notification* notification = nullptr;
    // Only this queue's windows are forgotten, hidden ones included, so windows of other threads
    // keep their shown rectangles.
    for (const TopLevelEntry& entry : topLevelEntries()) {
        const Window* window = windowFromHandle(entry.handle);
        if (window && windowQueue(entry.handle) == self)
            forgetShown(*window);
    }
    for (const TopLevelEntry& entry : topLevelEntries()) {
        const Window* window = windowFromHandle(entry.handle);
        if (!window || !window->visible() || windowQueue(entry.handle) != self)
            continue;
        if (const auto* n = dynamic_cast<const Notification*>(window)) {
            // Only the last visible notification is kept; it is painted after the menu, over
            // everything.
            notification = n;
            continue;
        }
        // A message box is a panel starting a quarter of the way down the content area, inset by
        // the margin.
        if (dynamic_cast<const MessageBoxDialog*>(window)) {
            paintPanel(canvas, *window,
                Rect {content.left + kPanelMargin, content.top + content.height() / 4,
                    content.right - kPanelMargin, content.bottom - kPanelMargin});
        } else if (window->hasRect()) {
            const Rect at = window->windowRect();
            paintTopLevel(canvas, *window,
                Rect {content.left + at.left, content.top + at.top, content.left + at.right,
                    content.top + at.bottom});
        } else {
            paintTopLevel(canvas, *window, content);
        }
        if (const auto* dialog = dynamic_cast<const Dialog*>(window))
            top = dialog;
    }
    // Drawn after all windows so that the menu covers them.
    if (top)
        paintMenu(canvas, *top, content.bottom, next.width());
    if (notification)
        paintPanel(canvas, *notification,
            Rect {content.left + kPanelMargin / 2, content.top + kPanelMargin,
                content.right - kPanelMargin / 2, content.bottom});
    paintSoftKeys(canvas, top, notification, Rect {0, content.bottom, next.width(), next.height()});
    // The first call always reports a change; after that the new bitmap replaces the frame only
    // when it differs.
    const bool changed = !composed_ || !(next == frame_);
    composed_ = true;
    if (changed)
        frame_ = std::move(next);
    return changed;
}

} // namespace tessel::ui
