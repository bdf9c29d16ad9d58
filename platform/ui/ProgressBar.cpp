/*
 * Draws and describes a progress bar control whose range and position are set through messages.
 * windowProc keeps low_, high_ and position_, clamping the position into the range on each change.
 * percent turns them into 0 to 100, which paint uses for the filled width and describe for a
 * ten-cell text bar followed by the number.
 */
#include "platform/ui/ProgressBar.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/SystemMetrics.h"

#include <algorithm>
#include <string>

namespace tessel::ui {

namespace {

constexpr int kBarCells = 10;

} // namespace

bool ProgressBar::create(Window* parent, int controlId)
{
    return Window::create(kClassName, u"", parent, controlId);
}

bool ProgressBar::create(Window* parent, int controlId, const Rect& rect)
{
    return Window::create(kClassName, u"", parent, controlId, rect);
}

int ProgressBar::paint(Canvas& canvas, const Rect& area) const
{
    // Without a rectangle the plain window painting is used.
    if (!hasRect())
        return Window::paint(canvas, area);
    canvas.fillRect(area, Brush::solid(systemColor(kColorWindow)));
    const Rect inner {area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    // The fill grows from the left edge; e.g. an inner width of 98 at 50 percent fills 49 pixels.
    canvas.fillRect(Rect {inner.left, inner.top, inner.left + inner.width() * percent() / 100, inner.bottom},
        Brush::solid(systemColor(kColorHighlight)));
    // The pen and brush that selectPen and selectBrush hand back are selected again after the
    // frame is drawn.
    const Pen pen = canvas.selectPen(Pen::solid(systemColor(kColorButtonShadow)));
    const Brush brush = canvas.selectBrush(Brush::null());
    canvas.rectangle(area);
    canvas.selectPen(pen);
    canvas.selectBrush(brush);
    return 0;
}

int ProgressBar::percent() const
{
    // An empty or reversed range reads as 0 percent.
    if (high_ <= low_)
        return 0;
    // In 64 bits: a 32-bit range's width does not fit an int.
    const std::int64_t low = low_;
    // E.g. low -100, high 100 and position 0 give 100 * 100 / 200 = 50.
    return static_cast<int>((position_ - low) * 100 / (high_ - low));
}

void ProgressBar::describe(std::vector<std::u16string>* lines) const
{
    // E.g. 47 percent fills 4 cells and gives "[####      ] 47%".
    const int filled = percent() * kBarCells / 100;
    std::u16string line
        = u"[" + std::u16string(filled, u'#') + std::u16string(kBarCells - filled, u' ') + u"] ";
    for (char c : std::to_string(percent()))
        line += static_cast<char16_t>(c);
    lines->push_back(line + u"%");
}

std::int64_t ProgressBar::windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    switch (message) {
    case kPbmSetRange:
    case kPbmSetRange32: {
        // The old range comes back with high in bits 16 to 31 and low in bits 0 to 15, each cut to
        // 16 bits even after a 32-bit range was set.
        const std::int64_t previous = (static_cast<std::int64_t>(high_ & 0xFFFF) << 16) | (low_ & 0xFFFF);
        if (message == kPbmSetRange) {
            // The 16-bit form takes low from lParam's low word and high from its high word, both
            // unsigned.
            low_ = static_cast<int>(lParam & 0xFFFF);
            high_ = static_cast<int>((lParam >> 16) & 0xFFFF);
        } else {
            low_ = static_cast<int>(wParam);
            high_ = static_cast<int>(lParam);
        }
        // min and max let the clamp work when high is below low; the position is moved into the
        // new range.
        position_ = std::clamp(position_, std::min(low_, high_), std::max(low_, high_));
        return previous;
    }
    case kPbmSetPos: {
        const int previous = position_;
        position_ = std::clamp(static_cast<int>(wParam), std::min(low_, high_), std::max(low_, high_));
        return previous;
    }
    case kPbmGetPos:
        return position_;
    default:
        return Window::windowProc(message, wParam, lParam);
    }
}

} // namespace tessel::ui
