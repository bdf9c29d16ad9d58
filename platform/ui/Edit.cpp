#include "platform/ui/Edit.h"

#include "platform/kernel/TextCodec.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/SystemMetrics.h"

#include <algorithm>
#include <mutex>

namespace tessel::ui {

namespace {

// Edit rectangle inset from the control's edges.
constexpr int kEditMargin = 1;

std::mutex gClipboardMutex;
std::u16string gClipboard;

using tessel::kernel::isHighSurrogate;
using tessel::kernel::isLowSurrogate;

// Between the CR and the LF of a line break.
bool insideLineBreak(const std::u16string& text, std::size_t at)
{
    return at > 0 && at < text.size() && text[at - 1] == u'\r' && text[at] == u'\n';
}

// The character boundary before (or after) the caret: a pair and a CR LF
// are one character each.
std::size_t stepBack(const std::u16string& text, std::size_t caret)
{
    if (caret >= 2 && insideLineBreak(text, caret - 1))
        return caret - 2;
    return tessel::kernel::wideCharacterStart(text, caret);
}

std::size_t stepForward(const std::u16string& text, std::size_t caret)
{
    if (caret >= text.size())
        return text.size();
    if (insideLineBreak(text, caret + 1))
        return caret + 2;
    return caret + 1 < text.size() && isHighSurrogate(text[caret]) && isLowSurrogate(text[caret + 1])
        ? caret + 2
        : caret + 1;
}

// The text's lines: CR LF, a lone LF or a lone CR ends one.
std::vector<std::u16string> splitLines(const std::u16string& text)
{
    std::vector<std::u16string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            lines.emplace_back();
            continue;
        }
        lines.back().push_back(text[i]);
    }
    return lines;
}

// What the box shows, and where its caret stands in it: a password is one
// star per character, as the limit counts them, so a pair is one star.
std::u16string shownText(const std::u16string& text, bool password)
{
    return password ? std::u16string(characterCount(text), u'*') : text;
}

std::size_t shownCaret(const std::u16string& text, std::size_t caret, bool password)
{
    caret = std::min(caret, text.size());
    return password ? characterCount(std::u16string_view(text).substr(0, caret)) : caret;
}

} // namespace

std::size_t characterCount(std::u16string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
            ++i;
        ++count;
    }
    return count;
}

std::size_t wholeUnits(std::u16string_view text, std::size_t count)
{
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n)
        i += isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]) ? 2 : 1;
    // A CR cut off from its LF stays out with it.
    if (i > 0 && i < text.size() && text[i - 1] == u'\r' && text[i] == u'\n')
        --i;
    return i;
}

std::u16string clipboardText()
{
    std::lock_guard<std::mutex> lock(gClipboardMutex);
    return gClipboard;
}

void setClipboardText(const std::u16string& text)
{
    std::lock_guard<std::mutex> lock(gClipboardMutex);
    gClipboard = text;
}

bool Edit::create(Window* parent, int controlId, unsigned style, EditRect rect)
{
    style_ = style;
    rect_ = rect;
    caret_ = 0;
    return Window::create(kClassName, u"", parent, controlId);
}

void Edit::describe(std::vector<std::u16string>* lines) const
{
    const bool password = style_ & kPassword;
    std::u16string shown = shownText(text(), password);
    shown.insert(shownCaret(text(), caret_, password), 1, u'|');
    if (!(style_ & kMultiline)) {
        lines->push_back(u"[" + shown + u"]");
        return;
    }
    std::vector<std::u16string> rows = splitLines(shown);
    rows.front().insert(0, 1, u'[');
    rows.back().push_back(u']');
    lines->insert(lines->end(), rows.begin(), rows.end());
}

// The text in the box and, while the box has the keys, the caret: a line
// tall stroke where it stands. A single line slides left so that the caret
// stays in the box; with kAutoVScroll a multi-line box scrolls so that the
// caret's line is the last one shown, once the text up to it is taller than
// the box. An edit without a rectangle takes its lines' rows in the flow.
int Edit::paint(Canvas& canvas, const Rect& area) const
{
    const bool password = style_ & kPassword;
    const bool multiline = style_ & kMultiline;
    const std::u16string shown = shownText(text(), password);
    std::shared_ptr<Font> before = font() ? canvas.selectFont(font()) : canvas.font();
    std::shared_ptr<Font> drawn = canvas.font() ? canvas.font() : Font::system();
    const int line = drawn ? drawn->lineHeight() : kSystemFontCellHeight;
    int used = 0;
    Rect box {
        area.left + kEditMargin, area.top + kEditMargin, area.right - kEditMargin, area.bottom - kEditMargin};
    if (!hasRect()) {
        const int rows = multiline ? static_cast<int>(splitLines(shown).size()) : 1;
        used = rows * line + kRowPadding;
        box = Rect {area.left + kRowPadding, area.top + kRowPadding / 2, area.right - kRowPadding,
            area.top + kRowPadding / 2 + rows * line};
    }
    const unsigned flags = kDtNoPrefix | (multiline ? kDtWordBreak : kDtSingleLine);
    const TextPoint caret
        = canvas.caretPoint(shown, shownCaret(text(), caret_, password), box.width(), flags);
    // From the top of the box, as the phone's edit draws.
    int dx = 0;
    int top = 0;
    if (multiline) {
        if (style_ & kAutoVScroll)
            top = -std::max(0, caret.y + line - box.height());
    } else {
        dx = std::max(0, caret.x + 1 - box.width());
    }
    Canvas inside = canvas.within(box);
    inside.selectFont(drawn);
    inside.setBackgroundMode(BackgroundMode::Transparent);
    const Color ink = systemColor(enabled() ? kColorWindowText : kColorGrayText);
    inside.setTextColor(ink);
    Rect textRect {
        -dx, top, box.width() + (multiline ? 0 : dx), top + (multiline ? box.height() - top : line)};
    inside.drawText(shown, &textRect, flags);
    if (focused() && enabled())
        inside.fillRect(
            Rect {caret.x - dx, top + caret.y, caret.x - dx + 1, top + caret.y + line}, Brush::solid(ink));
    canvas.selectFont(std::move(before));
    return used;
}

void Edit::changed()
{
    if (parent())
        parent()->windowProc(kWmCommand, (static_cast<std::uint64_t>(kEnChange) << 16) | controlId(),
            static_cast<std::int64_t>(handle()));
}

// The limit counts characters, and what does not fit is left out whole: a
// surrogate pair is never split, nor a line break.
bool Edit::insert(std::u16string_view piece)
{
    std::u16string current = text();
    const std::size_t have = characterCount(current);
    const std::size_t room = limit_ == 0 ? characterCount(piece) : (have < limit_ ? limit_ - have : 0);
    const std::size_t count = wholeUnits(piece, room);
    if (count == 0)
        return false;
    current.insert(caret_, piece.substr(0, count));
    caret_ += count;
    Window::windowProc(kWmSetText, 0, reinterpret_cast<std::int64_t>(current.c_str()));
    changed();
    return true;
}

std::int64_t Edit::windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    switch (message) {
    case kWmSetText: {
        std::int64_t result = Window::windowProc(message, wParam, lParam);
        caret_ = text().size();
        return result;
    }
    case kEmLimitText:
        limit_ = static_cast<std::size_t>(wParam);
        return 0;
    case kEmGetSel:
        if (wParam)
            *reinterpret_cast<std::uint32_t*>(wParam) = static_cast<std::uint32_t>(caret_);
        if (lParam)
            *reinterpret_cast<std::uint32_t*>(lParam) = static_cast<std::uint32_t>(caret_);
        return static_cast<std::int64_t>((caret_ << 16) | caret_);
    case kEmSetSel: {
        // A caret asked for inside a pair or a line break stands before it.
        const std::size_t at = std::min<std::size_t>(
            static_cast<std::size_t>(lParam < 0 ? text().size() : lParam), text().size());
        caret_ = insideLineBreak(text(), at) ? at - 1 : tessel::kernel::wideCharacterBoundary(text(), at);
        return 0;
    }
    case kEmGetRect:
        // The formatting rectangle follows the control once it is placed.
        if (auto* rect = reinterpret_cast<EditRect*>(lParam)) {
            const int width = hasRect() ? windowRect().width() : rect_.right - rect_.left;
            const int height = hasRect() ? windowRect().height() : rect_.bottom - rect_.top;
            *rect = EditRect {kEditMargin, kEditMargin, std::max(kEditMargin, width - kEditMargin),
                std::max(kEditMargin, height - kEditMargin)};
        }
        return 0;
    case kWmCopy:
    case kWmCut:
        // A password never leaves its box.
        if (style_ & kPassword)
            return 0;
        setClipboardText(text());
        if (message == kWmCut && !text().empty()) {
            Window::windowProc(kWmSetText, 0, reinterpret_cast<std::int64_t>(u""));
            caret_ = 0;
            changed();
        }
        return 0;
    case kWmPaste:
        insert(clipboardText());
        return 0;
    case kEmReplaceSel:
        if (const auto* piece = reinterpret_cast<const char16_t*>(lParam))
            insert(piece);
        return 0;
    case kWmSetFocus:
        if (parent())
            parent()->windowProc(kWmCommand, (static_cast<std::uint64_t>(kEnSetFocus) << 16) | controlId(),
                static_cast<std::int64_t>(handle()));
        return 0;
    case kWmKeyDown:
        // A disabled box takes nothing from the keys: they go on to the
        // dialog as any key it leaves.
        if (!enabled())
            return kKeyLeft;
        switch (wParam) {
        case kVkLeft:
            caret_ = stepBack(text(), caret_);
            return 0;
        case kVkRight:
            caret_ = stepForward(text(), caret_);
            return 0;
        case kVkDelete:
            if (caret_ < text().size()) {
                std::u16string current = text();
                current.erase(caret_, stepForward(current, caret_) - caret_);
                Window::windowProc(kWmSetText, 0, reinterpret_cast<std::int64_t>(current.c_str()));
                changed();
            }
            return 0;
        case kVkReturn:
            if (!(style_ & kMultiline) || !(style_ & kWantReturn))
                return kKeyLeft;
            // The line break goes in whole or not at all.
            insert(u"\r\n");
            return 0;
        default:
            return kKeyLeft;
        }
    case kWmChar: {
        if (!enabled())
            return kKeyLeft;
        const auto c = static_cast<char16_t>(wParam);
        if (c == u'\b') {
            if (caret_ == 0)
                return 0;
            std::u16string current = text();
            const std::size_t start = stepBack(current, caret_);
            current.erase(start, caret_ - start);
            caret_ = start;
            Window::windowProc(kWmSetText, 0, reinterpret_cast<std::int64_t>(current.c_str()));
            changed();
            return 0;
        }
        // Enter comes as its key, which put the line break in.
        if (c == u'\r')
            return (style_ & kMultiline) && (style_ & kWantReturn) ? 0 : kKeyLeft;
        if (c < u' ')
            return kKeyLeft;
        // A character beyond the first plane comes as two messages: the
        // first waits for the second, and the pair goes in (or not) as one.
        if (isHighSurrogate(c)) {
            pendingHigh_ = c;
            return 0;
        }
        if (isLowSurrogate(c) && pendingHigh_) {
            const char16_t pair[2] = {pendingHigh_, c};
            pendingHigh_ = 0;
            insert(std::u16string_view(pair, 2));
            return 0;
        }
        pendingHigh_ = 0;
        insert(std::u16string_view(&c, 1));
        return 0;
    }
    default:
        return Window::windowProc(message, wParam, lParam);
    }
}

} // namespace tessel::ui
