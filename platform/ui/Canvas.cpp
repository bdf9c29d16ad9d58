/*
 * A software device context: every drawing call takes coordinates relative to the context's
 * origin, adds the origin to reach the target bitmap, and writes only pixels inside clip_. The
 * pen, brush, font and colours are state kept between calls; the select functions swap in a new
 * value and hand back the old one so that callers can restore it. Text passes through codePoints,
 * prefix stripping, paragraphsOf, optional wrapSpans and ellipsis cutting, then goes to Font::draw
 * one code point at a time. caretPoint repeats the same layout to find where a caret stands. A
 * memory context keeps its bitmap alive through own_, which contexts made by within share.
 */
#include "platform/ui/Canvas.h"

#include "platform/ui/SystemMetrics.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tessel::ui {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Inside a rectangle with elliptic corners ew by eh (pixel centres).
bool insideRound(int x, int y, const Rect& r, int ew, int eh)
{
    // The radii are clamped to half the rectangle so that opposite corners never overlap; a zero
    // radius gives a plain rectangle.
    if (!r.contains(x, y))
        return false;
    const double rx = std::min(ew, r.width()) / 2.0;
    const double ry = std::min(eh, r.height()) / 2.0;
    if (rx <= 0 || ry <= 0)
        return true;
    // The test uses pixel centres, and a centre inside the straight middle band on either axis is
    // inside without an ellipse test. With r from 0 to 10 and ew = eh = 4, pixel (0,0) has its
    // centre at 0.5 against a corner centre of 2, giving 0.5625 + 0.5625 > 1, so it is outside.
    const double px = x + 0.5;
    const double py = y + 0.5;
    double cx;
    double cy;
    if (px < r.left + rx)
        cx = r.left + rx;
    else if (px > r.right - rx)
        cx = r.right - rx;
    else
        return true;
    if (py < r.top + ry)
        cy = r.top + ry;
    else if (py > r.bottom - ry)
        cy = r.bottom - ry;
    else
        return true;
    const double dx = (px - cx) / rx;
    const double dy = (py - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

Rect inset(const Rect& r, int by)
{
    return Rect {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

int lineWidth(Font& font, const std::u32string& line)
{
    // A plain sum of advances; no kerning between neighbours.
    int width = 0;
    for (char32_t c : line)
        width += font.advance(c);
    return width;
}

std::u32string trimEnd(std::u32string s)
{
    // Only U+0020 is trimmed; tabs and other blanks stay.
    while (!s.empty() && s.back() == U' ')
        s.pop_back();
    return s;
}

// Greedy word wrap: a word wider than the limit keeps a line of its own.
// Each line as the span of the paragraph it starts at and the end it runs
// to, its trailing blanks included.
std::vector<std::pair<std::size_t, std::size_t>> wrapSpans(
    Font& font, const std::u32string& paragraph, int limit)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t start = 0;
    std::size_t i = 0;
    // Each pass takes one word and its trailing blanks as [i, end). If adding that word makes the
    // trimmed line wider than limit, the line ends before it. With advance 10 and limit 30, "ab
    // cd" gives spans (0,3) and (3,5), which become the lines "ab" and "cd". The i > start test
    // stops an empty span from being cut before a wide first word.
    while (i < paragraph.size()) {
        std::size_t end = i;
        while (end < paragraph.size() && paragraph[end] != U' ')
            ++end;
        while (end < paragraph.size() && paragraph[end] == U' ')
            ++end;
        if (i > start && lineWidth(font, trimEnd(paragraph.substr(start, end - start))) > limit) {
            spans.emplace_back(start, i);
            start = i;
        }
        i = end;
    }
    // Always at least one span, even (0,0) for an empty paragraph, so a blank paragraph still
    // takes a line.
    spans.emplace_back(start, paragraph.size());
    return spans;
}

void wrap(Font& font, const std::u32string& paragraph, int limit, std::vector<std::u32string>* lines)
{
    // Appends to lines without clearing it, so the lines of each paragraph follow those of the one
    // before.
    for (const auto& [start, end] : wrapSpans(font, paragraph, limit))
        lines->push_back(trimEnd(paragraph.substr(start, end - start)));
}

// The text's paragraphs: a line break (CR LF, a lone CR or LF) ends one;
// on a single line it is one blank instead.
std::vector<std::u32string> paragraphsOf(const std::u32string& chars, bool singleLine)
{
    std::vector<std::u32string> paragraphs;
    // Empty text gives no paragraphs, so drawText draws nothing and reports height 0. Otherwise n
    // breaks give n + 1 paragraphs, and a trailing break gives an empty last one.
    if (chars.empty())
        return paragraphs;
    paragraphs.emplace_back();
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == U'\r' || c == U'\n') {
            if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n')
                ++i;
            if (singleLine)
                paragraphs.back().push_back(U' ');
            else
                paragraphs.emplace_back();
        } else {
            paragraphs.back().push_back(c);
        }
    }
    return paragraphs;
}

std::u32string withEllipsis(Font& font, std::u32string line, int limit)
{
    if (lineWidth(font, line) <= limit)
        return line;
    const std::u32string dots = U"...";
    // Drops trailing code points until the text plus "..." fits. If even "..." alone is too wide,
    // the result is "..." and it still overflows.
    while (!line.empty() && lineWidth(font, line + dots) > limit)
        line.pop_back();
    return line + dots;
}

} // namespace

std::u32string codePoints(const std::u16string& text)
{
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Only a high surrogate followed by a low one forms a pair. For example, D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone low surrogate, or a high one at the
        // end, becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back(kReplacement);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The clip is cut to the target's bounds, so plot never writes outside the bitmap; target must not
// be null.
Canvas::Canvas(Bitmap* target, int originX, int originY, const Rect& clip)
    : target_(target)
    , originX_(originX)
    , originY_(originY)
    , clip_(clip.intersect(target->bounds()))
{
}

// target_ is declared before own_, so it is taken from selected before selected is moved from.
Canvas::Canvas(std::shared_ptr<Bitmap> selected)
    : target_(selected.get())
    , own_(std::move(selected))
    , clip_(target_->bounds())
{
}

Canvas Canvas::within(const Rect& r) const
{
    // Only the origin, clip and bitmap ownership carry over; the inner context starts with the
    // default pen, brush, font, colours and background mode.
    Canvas inner(target_, originX_ + r.left, originY_ + r.top, toTarget(r).intersect(clip_));
    inner.own_ = own_;
    return inner;
}

std::unique_ptr<Canvas> Canvas::compatible(int width, int height) const
{
    // The new bitmap starts white with its origin at 0,0; only the font is copied from this
    // context.
    auto canvas = std::make_unique<Canvas>(std::make_shared<Bitmap>(width, height, rgb(255, 255, 255)));
    canvas->font_ = font_;
    return canvas;
}

Brush Canvas::selectBrush(Brush brush)
{
    // The previous brush comes back so that callers can reselect it when done; selectPen and
    // selectFont work the same way.
    std::swap(brush, brush_);
    return brush;
}

Pen Canvas::selectPen(Pen pen)
{
    std::swap(pen, pen_);
    return pen;
}

std::shared_ptr<Font> Canvas::selectFont(std::shared_ptr<Font> font)
{
    std::swap(font, font_);
    return font;
}

Color Canvas::setTextColor(Color color)
{
    return std::exchange(textColor_, opaque(color));
}

Color Canvas::setBackgroundColor(Color color)
{
    return std::exchange(backgroundColor_, opaque(color));
}

BackgroundMode Canvas::setBackgroundMode(BackgroundMode mode)
{
    return std::exchange(backgroundMode_, mode);
}

Rect Canvas::toTarget(const Rect& r) const
{
    // Context to target coordinates; visibleOf clips in target space and subtracts the origin
    // again, giving an empty rectangle when nothing shows.
    return Rect {r.left + originX_, r.top + originY_, r.right + originX_, r.bottom + originY_};
}

Rect Canvas::visibleOf(const Rect& r) const
{
    const Rect t = toTarget(r).intersect(clip_);
    return Rect {t.left - originX_, t.top - originY_, t.right - originX_, t.bottom - originY_};
}

void Canvas::plot(int x, int y, Color color)
{
    // All opaque pixel writes go through this clip test.
    const int tx = x + originX_;
    const int ty = y + originY_;
    if (clip_.contains(tx, ty))
        target_->setPixel(tx, ty, color);
}

void Canvas::fillPixel(int x, int y, const Brush& brush)
{
    switch (brush.kind) {
    case Brush::Kind::Null:
        return;
    case Brush::Kind::Solid:
        plot(x, y, brush.color);
        return;
    case Brush::Kind::Pattern: {
        const Bitmap& p = *brush.pattern;
        if (p.empty())
            return;
        // Tiles line up with the context's origin.
        const int px = ((x % p.width()) + p.width()) % p.width();
        const int py = ((y % p.height()) + p.height()) % p.height();
        plot(x, y, opaque(p.pixel(px, py)));
        return;
    }
    }
}

void Canvas::fillRect(const Rect& rect, const Brush& brush)
{
    // A pattern brush with no bitmap draws nothing here instead of being dereferenced in
    // fillPixel.
    if (brush.kind == Brush::Kind::Null || (brush.kind == Brush::Kind::Pattern && !brush.pattern))
        return;
    const Rect area = toTarget(rect).intersect(clip_);
    // Loops over the clipped area in target coordinates and converts each pixel back, because
    // fillPixel expects context coordinates.
    for (int ty = area.top; ty < area.bottom; ++ty)
        for (int tx = area.left; tx < area.right; ++tx)
            fillPixel(tx - originX_, ty - originY_, brush);
}

void Canvas::rectangle(const Rect& rect)
{
    roundRect(rect, 0, 0);
}

void Canvas::roundRect(const Rect& rect, int ellipseWidth, int ellipseHeight)
{
    // An invisible pen counts as zero width, so the whole shape is brush.
    const int w = pen_.visible ? pen_.width : 0;
    // A pixel is pen colour when it lies inside the outer shape but outside the shape inset by the
    // pen width, whose radii shrink by twice that width. For a rectangle 0..20 and a pen 2 wide,
    // columns 0, 1, 18 and 19 are outline.
    const Rect inner = inset(rect, w);
    const int iw = std::max(0, ellipseWidth - 2 * w);
    const int ih = std::max(0, ellipseHeight - 2 * w);
    const Rect visible = visibleOf(rect);
    for (int y = visible.top; y < visible.bottom; ++y) {
        for (int x = visible.left; x < visible.right; ++x) {
            if (!insideRound(x, y, rect, ellipseWidth, ellipseHeight))
                continue;
            if (w > 0 && !insideRound(x, y, inner, iw, ih))
                plot(x, y, pen_.color);
            else if (brush_.kind != Brush::Kind::Null)
                fillPixel(x, y, brush_);
        }
    }
}

void Canvas::moveTo(int x, int y)
{
    penX_ = x;
    penY_ = y;
}

void Canvas::lineTo(int x, int y)
{
    if (pen_.visible) {
        // Bresenham; the end point is left out. A wide pen draws squares.
        int x0 = penX_;
        int y0 = penY_;
        const int dx = std::abs(x - x0);
        const int dy = -std::abs(y - y0);
        const int sx = x0 < x ? 1 : -1;
        const int sy = y0 < y ? 1 : -1;
        int err = dx + dy;
        // The square is centred on each point: width 3 covers offsets -1..1, and width 2 covers
        // 0..1. A zero-length line draws nothing, and the position still moves when the pen is
        // hidden.
        const int half = (pen_.width - 1) / 2;
        while (x0 != x || y0 != y) {
            for (int oy = 0; oy < pen_.width; ++oy)
                for (int ox = 0; ox < pen_.width; ++ox)
                    plot(x0 - half + ox, y0 - half + oy, pen_.color);
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    moveTo(x, y);
}

// A picture's pixels go over what is there by their alpha: a transparent
// one (a GIF's transparent index, a PNG's alpha) leaves the background.
void Canvas::over(int x, int y, Color color)
{
    const int tx = x + originX_;
    const int ty = y + originY_;
    if (clip_.contains(tx, ty))
        target_->blend(tx, ty, color, alpha(color));
}

void Canvas::bitBlt(int x, int y, int width, int height, const Bitmap& source, int sx, int sy)
{
    // Only the part that lands inside the clip and comes from the source.
    Rect area = visibleOf(Rect {x, y, x + width, y + height});
    // This places the source so that (sx, sy) lands on (x, y) and keeps only pixels the source
    // has. With a source 10 wide, sx = 8 and width 5, only 2 columns are copied.
    area = area.intersect(Rect {x - sx, y - sy, x - sx + source.width(), y - sy + source.height()});
    for (int dy = area.top; dy < area.bottom; ++dy)
        for (int dx = area.left; dx < area.right; ++dx)
            over(dx, dy, source.pixel(dx - x + sx, dy - y + sy));
}

void Canvas::stretchBlt(const Rect& dest, const Bitmap& source, const Rect& from)
{
    if (dest.empty() || from.empty())
        return;
    const Rect visible = visibleOf(dest);
    // Nearest-neighbour by floor(row * from.height / dest.height), computed in long long to avoid
    // overflow. With dest 20 high and from 10, row 7 reads source row 3.
    for (int row = visible.top - dest.top; row < visible.bottom - dest.top; ++row) {
        const int sy
            = from.top + static_cast<int>(static_cast<long long>(row) * from.height() / dest.height());
        for (int col = visible.left - dest.left; col < visible.right - dest.left; ++col) {
            const int sx
                = from.left + static_cast<int>(static_cast<long long>(col) * from.width() / dest.width());
            // from may reach past the source, and pixels outside it are skipped.
            if (source.bounds().contains(sx, sy))
                over(dest.left + col, dest.top + row, source.pixel(sx, sy));
        }
    }
}

void Canvas::maskedBlt(int x, int y, const Bitmap& source, Color maskColor)
{
    // Pixels whose colorRef equals the mask's are skipped; the rest go through over, which clips.
    for (int row = 0; row < source.height(); ++row) {
        for (int col = 0; col < source.width(); ++col) {
            const Color c = source.pixel(col, row);
            if (colorRef(c) != colorRef(maskColor))
                over(x + col, y + row, c);
        }
    }
}

void Canvas::checkBoxFrame(const Rect& rect, bool checked)
{
    // The largest square at the left edge, centred vertically: a 30 by 20 rectangle gives side 20
    // at the top, and a 20 by 30 one gives side 20 moved down 5.
    const int side = std::min(rect.width(), rect.height());
    const Rect box {rect.left, rect.top + (rect.height() - side) / 2, rect.left + side,
        rect.top + (rect.height() - side) / 2 + side};
    // A black pen and white brush are selected for the frame and the caller's are put back at the
    // end; boxes smaller than 6 get no tick.
    const Pen pen = selectPen(Pen::solid(rgb(0, 0, 0)));
    const Brush brush = selectBrush(Brush::solid(rgb(255, 255, 255)));
    rectangle(box);
    if (checked && side >= 6) {
        // A tick from the left middle down to the lower third, then up right.
        const int s = side;
        // With side 12, the tick runs from (3,6) to (5,9) to (9,3), relative to the box.
        moveTo(box.left + s / 4, box.top + s / 2);
        lineTo(box.left + s * 5 / 12, box.top + s * 3 / 4);
        lineTo(box.left + s * 3 / 4, box.top + s / 4);
    }
    selectPen(pen);
    selectBrush(brush);
}

int Canvas::drawText(const std::u16string& text, Rect* rect, unsigned flags)
{
    // Uses the system font when none is selected; returns 0 when there is no font or no rect.
    std::shared_ptr<Font> font = font_ ? font_ : Font::system();
    if (!font || !rect)
        return 0;
    std::u32string chars = codePoints(text);
    if (!(flags & kDtNoPrefix)) {
        // "&x" underlines x on the phone; here it shows x, and "&&" one "&".
        std::u32string plain;
        // Each "&" with a following character is dropped and that character kept; a trailing "&"
        // is dropped. "&&A&b&" becomes "&Ab".
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (chars[i] == U'&' && i + 1 < chars.size())
                ++i;
            else if (chars[i] == U'&')
                continue;
            plain.push_back(chars[i]);
        }
        chars = std::move(plain);
    }
    const std::vector<std::u32string> paragraphs = paragraphsOf(chars, flags & kDtSingleLine);
    // The width serves both as the wrap limit and as the ellipsis limit.
    const int limit = rect->width();
    std::vector<std::u32string> lines;
    for (const std::u32string& p : paragraphs) {
        if ((flags & kDtWordBreak) && !(flags & kDtSingleLine))
            wrap(*font, p, limit, &lines);
        else
            lines.push_back(p);
    }
    if (flags & kDtEndEllipsis) {
        // Applied after wrapping, so a single word too wide for the box is also cut with "...".
        for (std::u32string& line : lines)
            line = withEllipsis(*font, line, std::max(0, limit));
    }
    const int lineHeight = font->lineHeight();
    const int total = lineHeight * static_cast<int>(lines.size());
    // Measures without drawing: left and top stay, right and bottom are set to the widest line and
    // the total height.
    if (flags & kDtCalcRect) {
        int widest = 0;
        for (const std::u32string& line : lines)
            widest = std::max(widest, lineWidth(*font, line));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }
    int y = rect->top;
    // When the text is taller than rect, the offset goes negative and the lines start above the
    // top; the clip below keeps drawing inside rect and the context clip.
    if (flags & kDtVCenter)
        y = rect->top + (rect->height() - total) / 2;
    else if (flags & kDtBottom)
        y = rect->bottom - total;
    const Rect clip = toTarget(*rect).intersect(clip_);
    for (const std::u32string& line : lines) {
        const int width = lineWidth(*font, line);
        int x = rect->left;
        if (flags & kDtCenter)
            x = rect->left + (rect->width() - width) / 2;
        else if (flags & kDtRight)
            x = rect->right - width;
        // In opaque mode only each line's own text box is filled, not the whole rect.
        if (backgroundMode_ == BackgroundMode::Opaque)
            fillRect(Rect {x, y, x + width, y + lineHeight}, Brush::solid(backgroundColor_));
        int tx = x + originX_;
        for (char32_t c : line)
            tx = font->draw(target_, tx, y + originY_ + font->ascent(), c, textColor_, clip);
        y += lineHeight;
    }
    return total;
}

TextPoint Canvas::caretPoint(const std::u16string& text, std::size_t caret, int width, unsigned flags) const
{
    std::shared_ptr<Font> font = font_ ? font_ : Font::system();
    if (!font)
        return TextPoint {};
    // Code points before the caret: the paragraphs hold one per code point,
    // a line break (one or two) ends a paragraph.
    const std::u32string chars = codePoints(text);
    // A caret between the halves of a surrogate pair leaves a lone high surrogate in the prefix,
    // which still counts as one code point, so it is treated as standing after that character.
    const std::size_t before = codePoints(text.substr(0, std::min(caret, text.size()))).size();
    const bool singleLine = flags & kDtSingleLine;
    const bool wraps = (flags & kDtWordBreak) && !singleLine;
    const std::vector<std::u32string> paragraphs = paragraphsOf(chars, singleLine);
    int line = 0;
    std::size_t at = 0; // in chars
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        const std::u32string& paragraph = paragraphs[p];
        std::size_t breakLength = 0;
        // breakLength is the one or two characters of the break that ended this paragraph, which
        // keeps at aligned with indexes into chars. On a single line the breaks became blanks
        // inside the paragraph, so nothing is skipped.
        if (!singleLine && at + paragraph.size() < chars.size())
            breakLength = chars[at + paragraph.size()] == U'\r' && at + paragraph.size() + 1 < chars.size()
                    && chars[at + paragraph.size() + 1] == U'\n'
                ? 2
                : 1;
        // The last paragraph also takes any caret beyond the text. A caret between CR and LF fails
        // this test, and the next paragraph gives it offset 0, the start of that line.
        if (before <= at + paragraph.size() || p + 1 == paragraphs.size()) {
            const std::size_t offset = std::min(before - std::min(before, at), paragraph.size());
            // The caret at a wrap stands at the start of the next line.
            const auto spans = wraps
                ? wrapSpans(*font, paragraph, width)
                : std::vector<std::pair<std::size_t, std::size_t>> {{0, paragraph.size()}};
            std::size_t start = 0;
            int row = 0;
            for (std::size_t i = 0; i < spans.size() && spans[i].first <= offset; ++i) {
                start = spans[i].first;
                row = static_cast<int>(i);
            }
            const int x = lineWidth(*font, paragraph.substr(start, offset - start));
            return TextPoint {
                wraps ? std::min(x, std::max(0, width - 1)) : x, (line + row) * font->lineHeight()};
        }
        // Lines before the caret's paragraph are counted exactly as drawText would produce them.
        line += wraps ? static_cast<int>(wrapSpans(*font, paragraph, width).size()) : 1;
        at += paragraph.size() + breakLength;
    }
    // Reached only for empty text, which has no paragraphs, giving 0,0.
    return TextPoint {0, line * font->lineHeight()};
}

int paintRow(Canvas& canvas, const Rect& row, const std::u16string& text, bool focused, bool enabled)
{
    std::shared_ptr<Font> font = canvas.font() ? canvas.font() : Font::system();
    // The row height comes from the font, not from row: row.bottom is ignored. The canvas is left
    // in transparent mode with the chosen text colour.
    const int height = (font ? font->lineHeight() : kSystemFontCellHeight) + kRowPadding;
    Rect line {row.left, row.top, row.right, row.top + height};
    if (focused)
        canvas.fillRect(line, Brush::solid(systemColor(kColorHighlight)));
    canvas.setBackgroundMode(BackgroundMode::Transparent);
    canvas.setTextColor(systemColor(!enabled ? kColorGrayText
            : focused                        ? kColorHighlightText
                                             : kColorWindowText));
    Rect textRect {line.left + kRowPadding, line.top, line.right - kRowPadding, line.bottom};
    canvas.drawText(text, &textRect, kDtVCenter | kDtSingleLine | kDtNoPrefix | kDtEndEllipsis);
    return height;
}

} // namespace tessel::ui
