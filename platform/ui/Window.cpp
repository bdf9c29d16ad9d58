/*
 * Keeps the process-wide window registry and the base window behaviour. Each created window gets a
 * handle with the process id in its upper 32 bits and a serial in the lower, and an Entry in a map
 * guarded by one mutex that records its object, its creating thread's queue, whether it is
 * top-level, and copies of its class and title. create registers the window, links it to its
 * parent and sends kWmCreate; destroy tears the children down newest first, sends kWmDestroy, then
 * detach unregisters it and zeroes the handle so the object can be created again. windowProc gives
 * the default answers, and the top-level listener is told, outside the lock, whenever a top-level
 * window appears, goes or is retitled.
 */
#include "platform/ui/Window.h"

#include "platform/kernel/TextCodec.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowSystem.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace tessel::ui {

namespace {

// Registry record read through the mutex, so lookups by handle never touch the Window object; the
// name and title are copies served by topLevelEntries.
struct Entry {
    Window* window;
    // The queue that was current on the creating thread; windowQueue returns it and the snapshots
    // filter by it.
    std::shared_ptr<MessageQueue> queue;
    // True when the window was created with no parent.
    bool topLevel;
    std::u16string className;
    std::u16string title;
    // Set once by startDestroying so a nested close cannot start a second teardown.
    bool destroying = false;
};

// Never destroyed: a window that outlives main (a static of some other
// file) still detaches itself at exit.
std::mutex& windowsMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Handles of one process share their upper half, so ordering by handle is ordering by serial.
std::map<WindowHandle, Entry>& windows() // handles grow, so this is creation order
{
    static auto* all = new std::map<WindowHandle, Entry>;
    return *all;
}
// Serial of the newest handle, read and bumped only under windowsMutex.
std::uint32_t gLastSerial = 0;
// Atomic so it can be set from any thread and read without taking the registry mutex.
std::atomic<TopLevelListener> gTopLevelListener {nullptr};

// Marks the window as being destroyed; false when it was already (a close
// from its own kWmDestroy, or from a child's, must not destroy it again).
bool startDestroying(WindowHandle handle)
{
    std::lock_guard<std::mutex> lock(windowsMutex());
    auto it = windows().find(handle);
    if (it == windows().end() || it->second.destroying)
        return false;
    it->second.destroying = true;
    return true;
}

bool beingDestroyed(WindowHandle handle)
{
    std::lock_guard<std::mutex> lock(windowsMutex());
    auto it = windows().find(handle);
    return it != windows().end() && it->second.destroying;
}

void tellTopLevelListener()
{
    // Every caller in this file calls this after releasing windowsMutex, so a listener can call
    // topLevelEntries without deadlocking on the non-recursive mutex.
    if (TopLevelListener listener = gTopLevelListener.load())
        listener();
}

} // namespace

Window::~Window()
{
    destroy();
}

bool Window::create(
    const std::u16string& className, const std::u16string& text, Window* parent, int controlId)
{
    // A live window cannot be created again; it has to be destroyed first.
    if (handle_ != 0)
        return false;
    className_ = className;
    text_ = text;
    parent_ = parent;
    controlId_ = controlId;
    // A window made again on the same object is a new one: a disabled or
    // hidden last window must not leave it so (a modal run's owner destroyed
    // during the run is never enabled again by the run's end).
    enabled_ = true;
    visible_ = true;
    font_ = nullptr;
    shownAt_ = Rect {};
    {
        std::lock_guard<std::mutex> lock(windowsMutex());
        // Skips serial 0 when the counter wraps around.
        if (++gLastSerial == 0)
            ++gLastSerial;
        handle_ = (static_cast<WindowHandle>(::getpid()) << 32) | gLastSerial;
        // Registered before kWmCreate is sent, so onCreate can already look up its own handle.
        windows()[handle_] = Entry {this, MessageQueue::current(), parent == nullptr, className, text};
    }
    // Children are appended in creation order, which destroy walks backwards.
    if (parent_)
        parent_->children_.push_back(this);
    windowProc(kWmCreate, 0, 0);
    if (!parent_)
        tellTopLevelListener();
    return true;
}

bool Window::create(const std::u16string& className, const std::u16string& text, Window* parent,
    int controlId, const Rect& rect)
{
    if (handle_ != 0)
        return false;
    // The handle is checked first so a live window's rectangle is not overwritten by a failing
    // call.
    rect_ = rect;
    hasRect_ = true;
    return create(className, text, parent, controlId);
}

void Window::destroy()
{
    // Not created, or already being destroyed: a kWmDestroy handler that closes its own window, or
    // a child's that closes the parent, returns here.
    if (handle_ == 0 || !startDestroying(handle_))
        return;
    // A child already on its way out finishes by itself.
    for (;;) {
        // Picks the newest child that is still live and not already being destroyed; its destroy
        // removes it from children_ in detach, so the search restarts until none is left. A child
        // that is midway through its own destroy is skipped: its destroy returns at once without
        // removing it, so picking it would repeat forever.
        const auto left = std::find_if(children_.rbegin(), children_.rend(),
            [](const Window* child) { return child->handle_ != 0 && !beingDestroyed(child->handle_); });
        if (left == children_.rend())
            break;
        (*left)->destroy();
    }
    // Sent after the children are gone but before detach, so the handler still finds its own
    // handle registered.
    windowProc(kWmDestroy, 0, 0);
    detach();
}

void Window::detach()
{
    const WindowHandle handle = handle_;
    // Focus is dropped while the handle is still valid.
    if (focused())
        setFocus(0);
    killWindowTimers(handle);
    bool topLevel;
    {
        std::lock_guard<std::mutex> lock(windowsMutex());
        topLevel = windows()[handle].topLevel;
        windows().erase(handle);
    }
    if (parent_)
        std::erase(parent_->children_, this);
    parent_ = nullptr;
    // A zero handle makes the destructor's destroy return at once and lets create run on this
    // object again.
    handle_ = 0;
    if (topLevel)
        tellTopLevelListener();
}

Window* Window::child(int controlId) const
{
    for (Window* child : children_) {
        if (child->controlId_ == controlId)
            return child;
    }
    return nullptr;
}

Window* Window::topLevel()
{
    Window* window = this;
    // Follows parent links to the root; a window without a parent returns itself.
    while (window->parent_)
        window = window->parent_;
    return window;
}

void Window::setText(const std::u16string& text)
{
    windowProc(kWmSetText, 0, reinterpret_cast<std::int64_t>(text.c_str()));
}

void Window::show(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    windowProc(kWmShowWindow, visible ? 1 : 0, 0);
}

bool Window::focused() const
{
    return handle_ != 0 && focusWindow() == handle_;
}

Rect Window::clientRect() const
{
    // A placed window's own size at the origin: a rect of {10, 20, 110, 70} gives {0, 0, 100, 50}.
    if (hasRect_)
        return Rect {0, 0, rect_.width(), rect_.height()};
    // An unplaced control has an empty client area.
    if (parent_)
        return Rect {};
    // An unplaced top-level window gets the screen less caption and menu heights, starting at the
    // origin.
    return Rect {0, 0, systemMetric(kMetricScreenWidth),
        systemMetric(kMetricScreenHeight) - systemMetric(kMetricCaptionHeight)
            - systemMetric(kMetricMenuHeight)};
}

void Window::moveWindow(const Rect& rect)
{
    // Computed before rect_ is overwritten; a first placement always counts as a resize.
    const bool resized = !hasRect_ || rect.width() != rect_.width() || rect.height() != rect_.height();
    rect_ = rect;
    hasRect_ = true;
    // On a window not yet created only the rectangle is stored; no messages are sent.
    if (handle_ == 0)
        return;
    // Each coordinate keeps its low 16 bits, so a top of -5 is packed as 0xFFFB.
    windowProc(kWmMove, 0, (static_cast<std::int64_t>(rect.top & 0xFFFF) << 16) | (rect.left & 0xFFFF));
    if (resized)
        windowProc(
            kWmSize, 0, (static_cast<std::int64_t>(rect.height() & 0xFFFF) << 16) | (rect.width() & 0xFFFF));
}

void Window::scrollChildren(int dx, int dy)
{
    for (Window* child : children_) {
        if (!child->hasRect_)
            continue;
        const Rect r = child->rect_;
        // The size is unchanged, so each child gets kWmMove but no kWmSize.
        child->moveWindow(Rect {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
    }
}

int Window::setScrollInfo(const ScrollInfo& info)
{
    scroll_ = info;
    // An inverted range collapses to the single position min.
    if (scroll_.max < scroll_.min)
        scroll_.max = scroll_.min;
    scroll_.page = std::clamp(scroll_.page, 0, scroll_.max - scroll_.min + 1);
    // Example: min 0, max 99, page 10 keeps page 10, makes last 90, and a position of 95 becomes
    // 90; with page 0 the last position is max itself.
    const int last = std::max(scroll_.min, scroll_.max - std::max(scroll_.page, 1) + 1);
    scroll_.position = std::clamp(scroll_.position, scroll_.min, last);
    return scroll_.position;
}

bool Window::hasScrollBar() const
{
    // A bar only when the range exceeds the page: min 0, max 9, page 10 has none.
    return scroll_.page > 0 && scroll_.max - scroll_.min + 1 > scroll_.page;
}

int Window::scrollTarget(std::uint32_t code, int thumb) const
{
    // One line step is one text row: the system font's cell height plus the row padding.
    const int line = kSystemFontCellHeight + kRowPadding;
    const int page = std::max(scroll_.page, 1);
    switch (code) {
    case kSbLineUp:
        return scroll_.position - line;
    case kSbLineDown:
        return scroll_.position + line;
    case kSbPageUp:
        return scroll_.position - page;
    case kSbPageDown:
        return scroll_.position + page;
    case kSbThumbPosition:
    case kSbThumbTrack:
        return thumb;
    case kSbTop:
        return scroll_.min;
    case kSbBottom:
        // Returns max; setScrollInfo then clamps it down to the last page's start.
        return scroll_.max;
    default:
        return scroll_.position;
    }
}

void Window::onScrolled(int delta)
{
    // Content scrolled forward by delta moves the placed children back by the same amount.
    scrollChildren(0, -delta);
}

void Window::describe(std::vector<std::u16string>* lines) const
{
    if (!text_.empty())
        lines->push_back(text_);
}

int Window::paint(Canvas& canvas, const Rect& area) const
{
    std::vector<std::u16string> lines;
    describe(&lines);
    // Siblings in rows share the canvas: its font is given back afterwards.
    std::shared_ptr<Font> before = font_ ? canvas.selectFont(font_) : canvas.font();
    int y = area.top;
    for (std::size_t i = parent_ ? 0 : 1; i < lines.size(); ++i)
        y += paintRow(
            canvas, Rect {area.left, y, area.right, area.bottom}, lines[i], i == 0 && focused(), enabled());
    canvas.selectFont(std::move(before));
    // The height used, so a caller can stack the next row below it.
    return y - area.top;
}

std::int64_t Window::onCommand(std::uint32_t, std::uint32_t)
{
    return 0;
}

std::int64_t Window::windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    switch (message) {
    case kWmCreate:
        onCreate();
        return 0;
    case kWmDestroy:
        onDestroy();
        return 0;
    case kWmSetText: {
        const auto* text = reinterpret_cast<const char16_t*>(lParam);
        // A null text clears the window's text.
        text_ = text ? std::u16string(text) : std::u16string();
        bool topLevel = false;
        {
            std::lock_guard<std::mutex> lock(windowsMutex());
            auto it = windows().find(handle_);
            if (it != windows().end()) {
                it->second.title = text_;
                topLevel = it->second.topLevel;
            }
        }
        if (topLevel)
            tellTopLevelListener();
        // Answers 1: the text was taken.
        return 1;
    }
    case kWmGetText: {
        auto* buffer = reinterpret_cast<char16_t*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        // A pair the buffer cannot hold whole stays out, never half of it.
        const std::size_t count
            = kernel::wideCharacterBoundary(text_, std::min<std::size_t>(text_.size(), wParam - 1));
        std::copy_n(text_.begin(), count, buffer);
        buffer[count] = u'\0';
        return static_cast<std::int64_t>(count);
    }
    case kWmGetTextLength:
        return static_cast<std::int64_t>(text_.size());
    case kWmSetFont: {
        auto* font = reinterpret_cast<Font*>(static_cast<std::uintptr_t>(wParam));
        // shared_from_this needs the font to already be owned by a shared_ptr; holding font_ keeps
        // it alive while set.
        font_ = font ? font->shared_from_this() : nullptr;
        return 0;
    }
    case kWmGetFont:
        // The raw pointer as an integer, 0 when no font is set; the window keeps ownership.
        return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(font_.get()));
    case kWmClose:
        destroy();
        return 0;
    case kWmCommand:
        // The low word of wParam is the command id, the high word the notification.
        return onCommand(
            static_cast<std::uint32_t>(wParam & 0xFFFF), static_cast<std::uint32_t>(wParam >> 16));
    case kWmVScroll: {
        const int before = scroll_.position;
        // The high word is read as signed 16 bits, so a packed negative thumb stays negative.
        const int thumb = static_cast<std::int16_t>(wParam >> 16);
        ScrollInfo next = scroll_;
        next.position = scrollTarget(static_cast<std::uint32_t>(wParam & 0xFFFF), thumb);
        // onScrolled runs only when the clamped position moved: a line up at min does nothing.
        if (setScrollInfo(next) != before)
            onScrolled(scroll_.position - before);
        return 0;
    }
    case kWmKeyDown:
    case kWmChar:
        // Keys are not handled here, so the dialog gets them.
        return kKeyLeft;
    case kWmContextMenu:
        // A control leaves its context menu to its parent.
        return parent_ ? parent_->windowProc(message, wParam, lParam) : 0;
    default:
        return 0;
    }
}

Window* windowFromHandle(WindowHandle handle)
{
    std::lock_guard<std::mutex> lock(windowsMutex());
    auto it = windows().find(handle);
    // Null for an unknown or already detached handle.
    return it == windows().end() ? nullptr : it->second.window;
}

std::shared_ptr<MessageQueue> windowQueue(WindowHandle handle)
{
    std::lock_guard<std::mutex> lock(windowsMutex());
    auto it = windows().find(handle);
    // A copy of the shared pointer, so the queue stays alive while the caller holds it.
    return it == windows().end() ? nullptr : it->second.queue;
}

std::vector<TopLevelEntry> topLevelEntries()
{
    std::vector<TopLevelEntry> entries;
    std::lock_guard<std::mutex> lock(windowsMutex());
    // Only top-level windows, in handle order, which is creation order within this process.
    for (const auto& [handle, entry] : windows()) {
        if (entry.topLevel)
            entries.push_back(TopLevelEntry {handle, entry.className, entry.title});
    }
    return entries;
}

void setTopLevelListener(TopLevelListener listener)
{
    // A null listener turns the notice off, since tellTopLevelListener checks for one.
    gTopLevelListener.store(listener);
}

} // namespace tessel::ui
