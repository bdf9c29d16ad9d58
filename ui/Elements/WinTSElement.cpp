/*
 * Base window for one element of a composed screen. It binds a window to an engine element and
 * draws a label taken from the field's caption, a rounded frame and a grey tip for an empty
 * element. It keeps a fixed-size list of child control ids and menu entries. It tells the parent
 * about focus requests, command changes, edits and height changes by posting messages whose ids
 * come from the link. The corner size and line height are shared by every instance; computeShared
 * fills each of them once under a mutex. Create stores the engine element that OnCreate,
 * fieldValue and the subclasses later read.
 */
#include "ui/Elements/WinTSElement.h"

#include "engine/core/base/VXLElement.h"
#include "engine/screens/elements/VXLFieldElement.h"
#include "platform/kernel/TextCodec.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ListView.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowSystem.h"
#include "ui/WinTSHelpers.h"
#include "ui/WinTSRegistry.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

using tessel::ui::Rect;

namespace {

// Window class name that Create passes to Window::create for every element.
constexpr const char16_t* kWindowClass = u"WinTSElement";
// Pixels added to the measured height of one text line to give gLineHeight.
constexpr int kLineHeightPadding = 5;
// The default corner is the screen width divided by this, e.g. a 480-pixel-wide screen gives 16.
constexpr int kCornerDivisor = 30;

// -1 means not yet computed; computeShared replaces it once.
int gCornerSize = -1;
// 0 means not yet measured; computeShared replaces it once.
int gLineHeight = 0;
// Guards both shared globals while computeShared tests and fills them.
std::mutex gSharedMutex;

// The class's own value, else the general one.
std::u16string tipFor(const std::u16string& value, const std::u16string& className)
{
    std::u16string tip;
    registryRead(u"UIConfig", value + u"_" + className, &tip);
    // An empty class value counts as absent, so it also falls back to the general key.
    if (tip.empty())
        registryRead(u"UIConfig", value, &tip);
    return tip;
}

// Each call takes the lock and reads the screen metrics, but each global is set only while it
// still holds its sentinel, so later calls change nothing.
void computeShared()
{
    std::lock_guard<std::mutex> lock(gSharedMutex);
    const int screenWidth = tessel::ui::systemMetric(tessel::ui::kMetricScreenWidth);
    const int screenHeight = tessel::ui::systemMetric(tessel::ui::kMetricScreenHeight);
    if (gCornerSize < 0) {
        // The default for the registry read when ElementCornerSize is not stored; a stored value
        // of 1000 on a 480-wide screen ends as 480.
        std::uint32_t corner = static_cast<std::uint32_t>(screenWidth / kCornerDivisor);
        registryReadDword(u"UIConfig", u"ElementCornerSize", &corner, corner);
        // No wider than the screen, where it could not show; beyond 31 bits
        // it would turn negative and draw square corners.
        gCornerSize
            = static_cast<int>(std::min(corner, static_cast<std::uint32_t>(std::max(screenWidth, 0))));
    }
    // The padding keeps the result above zero for any non-negative measured height, so the
    // measurement normally runs only once.
    if (gLineHeight == 0) {
        // A 1x1 scratch surface is enough because only the rectangle computed by kDtCalcRect is
        // used, not the drawing.
        tessel::ui::Canvas measure(std::make_shared<tessel::ui::Bitmap>(1, 1));
        measure.selectFont(CWinTSElement::RegistryFont(u"ElementEdit"));
        // The screen-sized box bounds word breaking; kDtCalcRect rewrites it to the size of one
        // "X" in the edit font.
        Rect box {0, 0, screenWidth, screenHeight};
        measure.drawText(u"X", &box, tessel::ui::kDtCalcRect | tessel::ui::kDtWordBreak);
        gLineHeight = kLineHeightPadding + box.height();
    }
}

} // namespace

// The label text starts as a single space until OnCreate replaces it; computeShared runs here, so
// DrawFrame can read gCornerSize directly afterwards.
CWinTSElement::CWinTSElement(const std::u16string& className, const WinTSElementLink& link)
    : base_(className)
    , className_(className)
    , link_(link)
    , labelText_(u" ")
    , labelFont_(RegistryFont(u"ElementLabel"))
    , emptyFont_(RegistryFont(u"ElementEmpty"))
{
    computeShared();
    emptyTip_ = tipFor(u"ElementEmptyTip", className_);
    focusedEmptyTip_ = tipFor(u"ElementEmptyTipFocus", className_);
}

// Builds the font stored under name and falls back to Font::system when Font::create returns null.
std::shared_ptr<tessel::ui::Font> CWinTSElement::RegistryFont(const std::u16string& name)
{
    LogFont font;
    LoadFontFromRegistry(name, &font);
    std::shared_ptr<tessel::ui::Font> made = tessel::ui::Font::create(font.description());
    return made ? made : tessel::ui::Font::system();
}

// Calls computeShared first, so the value is ready even before any element has been constructed.
int CWinTSElement::cornerSize()
{
    computeShared();
    return gCornerSize;
}

int CWinTSElement::lineHeight()
{
    computeShared();
    return gLineHeight;
}

CVXLElement* CWinTSElement::fieldValue() const
{
    // A field slot yields the field's value element; any other element, null included, is returned
    // as it is.
    CVXLFieldElement* field = element_ ? element_->asReference() : nullptr;
    return field ? field->value() : element_;
}

bool CWinTSElement::Create(
    tessel::ui::Window* parent, CVXLElement* element, const Rect& rect, int id, std::uint32_t)
{
    element_ = element;
    // The element is stored before the window is created.
    return Window::create(kWindowClass, className_, parent, id, rect);
}

int CWinTSElement::OnCreate()
{
    // Only a field slot has a label: the field's caption, or the value of
    // that name in section Labels when it has one.
    CVXLFieldElement* field = element_ ? element_->asReference() : nullptr;
    if (!field)
        return 0;
    // The caption is converted from UTF-8 and kept as the Labels key; the label shows the caption
    // until the lookup below replaces it.
    labelKey_ = tessel::kernel::utf8ToWide(field->fieldLabel().c_str());
    labelText_ = labelKey_;
    std::u16string named;
    if (!labelKey_.empty() && registryRead(u"Labels", labelKey_, &named) && !named.empty())
        labelText_ = named;
    // With neither a caption nor a named label, no label control is made and contentRect keeps the
    // whole client area.
    if (labelText_.empty())
        return 0;
    // A stored height is any 32-bit value: the label is held to the line of
    // the font drawn in it.
    const std::int64_t stored = labelFont_->description().height;
    // Stored -20 with a line height of 16 gives 16, stored 12 gives 12, and stored 0 gives 16; abs
    // is taken on 64 bits, so even the most negative 32-bit value stays in range.
    const int height = stored != 0
        ? static_cast<int>(std::min<std::int64_t>(std::abs(stored), labelFont_->lineHeight()))
        : labelFont_->lineHeight();
    const Rect client = clientRect();
    labelControl_ = std::make_unique<tessel::ui::Static>();
    // The label spans the full client width at the top and is one pixel taller than the chosen
    // height.
    labelControl_->create(
        this, kLabelId, labelText_, Rect {client.left, client.top, client.right, client.top + height + 1});
    addChildControl(kLabelId);
    // Only the raw font pointer is handed over; labelFont_ keeps the font alive for as long as
    // this element exists.
    labelControl_->windowProc(tessel::ui::kWmSetFont, reinterpret_cast<std::uintptr_t>(labelFont_.get()), 1);
    labelControl_->show(true);
    return 0;
}

// Ids beyond kMaxChildControls are dropped without notice, so isChildControl returns false for
// them; the same id can be stored twice.
void CWinTSElement::addChildControl(int id)
{
    if (childCount_ < kMaxChildControls)
        childIds_[childCount_++] = id;
}

bool CWinTSElement::isChildControl(int id) const
{
    for (int i = 0; i < childCount_; ++i) {
        if (childIds_[i] == id)
            return true;
    }
    return false;
}

// Subtracts the label's height from the client area only when the label window exists.
Rect CWinTSElement::contentRect() const
{
    Rect r = clientRect();
    if (labelControl_ && labelControl_->exists())
        r.top += labelControl_->windowRect().height();
    return r;
}

void CWinTSElement::SetFocused(bool focused)
{
    // Only records the flag; DrawFrame and describe read it, and subclasses may add more.
    focused_ = focused;
}

void CWinTSElement::RequestFocus()
{
    // Nothing is posted while the element is focused, so repeated clicks stay quiet; wParam
    // carries this pointer so the parent can tell which element asked.
    if (!focused_ && parent())
        tessel::ui::postMessage(
            parent()->handle(), link_.focusRequest, reinterpret_cast<std::uintptr_t>(this), 0);
}

void CWinTSElement::NotifyCommandsChanged()
{
    if (parent())
        tessel::ui::postMessage(
            parent()->handle(), link_.commandsChanged, reinterpret_cast<std::uintptr_t>(this), 0);
}

void CWinTSElement::NotifyEdited()
{
    if (parent())
        tessel::ui::postMessage(parent()->handle(), link_.edited, reinterpret_cast<std::uintptr_t>(this), 0);
}

void CWinTSElement::PostHeight(int height)
{
    // Heights equal to the last one posted are skipped; a height is recorded only when a parent
    // exists to receive it.
    if (height == postedHeight_ || !parent())
        return;
    postedHeight_ = height;
    tessel::ui::postMessage(
        parent()->handle(), link_.resized, reinterpret_cast<std::uintptr_t>(this), height);
}

void CWinTSElement::AddMenuItem(std::uint32_t command, const std::u16string& text)
{
    // Fills the first unused slot and starts it enabled; when every slot is used the item is
    // dropped.
    for (MenuEntry& entry : menu_) {
        if (!entry.used) {
            entry = MenuEntry {true, true, command, text};
            return;
        }
    }
}

void CWinTSElement::EnableMenuItem(std::uint32_t command, bool enabled)
{
    // Changes every used entry with that command.
    for (MenuEntry& entry : menu_) {
        if (entry.used && entry.command == command)
            entry.enabled = enabled;
    }
}

int CWinTSElement::GetMenuItemCount() const
{
    int count = 0;
    // Only used and enabled entries count, matching the positions that GetMenuItem walks.
    for (const MenuEntry& entry : menu_)
        count += entry.used && entry.enabled ? 1 : 0;
    return count;
}

bool CWinTSElement::GetMenuItem(
    int n, std::uint32_t* flags, std::uint32_t* command, std::u16string* text) const
{
    for (const MenuEntry& entry : menu_) {
        if (!entry.used || !entry.enabled)
            continue;
        // n counts enabled entries only: with slots enabled A, disabled B, enabled C, n = 1 gives
        // C; a negative or too-large n returns false and leaves the outputs untouched.
        if (n-- == 0) {
            *flags = kMenuFlagsByPosition;
            *command = entry.command;
            *text = entry.text;
            return true;
        }
    }
    return false;
}

void CWinTSElement::describe(std::vector<std::u16string>* lines) const
{
    // Uses the focused or unfocused tip to match DrawFrame, and adds it only while the empty tip
    // is shown.
    const std::u16string& tip = focused_ ? focusedEmptyTip_ : emptyTip_;
    if (showEmptyTip_ && !tip.empty())
        lines->push_back(tip);
}

int CWinTSElement::paint(tessel::ui::Canvas& canvas, const Rect&) const
{
    // The layout's picture behind the window; the child controls draw
    // transparently over it.
    if (link_.background) {
        // The window rectangle is the source offset into the layout picture, so the copy is the
        // part lying under this window.
        const Rect at = windowRect();
        canvas.bitBlt(0, 0, at.width(), at.height(), *link_.background, at.left, at.top);
    }
    return 0;
}

void CWinTSElement::DrawFrame(tessel::ui::Canvas& canvas, const Rect& r) const
{
    using namespace tessel::ui;
    // A focused element gets a 2-pixel highlight pen, any other a 1-pixel grey one; the previous
    // pen is returned and put back after the frame is drawn.
    const Pen pen = canvas.selectPen(
        focused_ ? Pen::solid(systemColor(kColorHighlight), 2) : Pen::solid(systemColor(kColorGrayText), 1));
    canvas.roundRect(r, gCornerSize, gCornerSize);
    canvas.selectPen(pen);
    if (!showEmptyTip_)
        return;
    // The previous font and text colour are saved and restored; the background mode is left
    // transparent.
    std::shared_ptr<Font> before = canvas.selectFont(emptyFont_);
    canvas.setBackgroundMode(BackgroundMode::Transparent);
    const Color color = canvas.setTextColor(systemColor(kColorGrayText));
    Rect box = r;
    // The tip is centred in the whole frame, and kDtNoPrefix keeps any '&' literal.
    canvas.drawText(focused_ ? focusedEmptyTip_ : emptyTip_, &box, kDtCenter | kDtVCenter | kDtNoPrefix);
    canvas.setTextColor(color);
    canvas.selectFont(std::move(before));
}

std::int64_t CWinTSElement::windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    switch (message) {
    case tessel::ui::kWmLButtonDown:
        // A click asks for focus and then still gets the default handling.
        RequestFocus();
        return Window::windowProc(message, wParam, lParam);
    case tessel::ui::kWmNotify: {
        // lParam is read as the notify header of a child control; every notify ends here with 0
        // and never reaches the default handling.
        const auto* header = reinterpret_cast<const tessel::ui::NotifyHeader*>(lParam);
        if (header
            && (header->code == tessel::ui::kNotifyClick || header->code == tessel::ui::kNotifySetFocus
                || header->code == tessel::ui::kNotifyItemActivate))
            RequestFocus();
        return 0;
    }
    default:
        return Window::windowProc(message, wParam, lParam);
    }
}
