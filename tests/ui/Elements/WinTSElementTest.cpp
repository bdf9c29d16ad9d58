/*
 * Tests of the base CWinTSElement: how it reads its empty tips, corner size and label font from
 * the registry, when it builds a label, how it filters its menu, how it draws its focus frame and
 * what it posts to its layout window. Each test first creates a TempDeviceRoot, so that registry
 * writes and the composed screen image go to a fresh root. Elements are created over a modeless
 * ui::Dialog and destroyed before that dialog. composerLink supplies the four message numbers the
 * element posts, and the message test catches exactly that range.
 */
#include "ui/Elements/WinTSElement.h"
#include "engine/core/scenario/ScenarioField.h"
#include "engine/core/scenario/ScenarioLayout.h"
#include "engine/screens/elements/VXLEditTextElement.h"
#include "engine/screens/elements/VXLFieldElement.h"
#include "platform/kernel/TextCodec.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"
#include "tests/ui/Elements/ScreenColours.h"
#include "ui/WinTSMessages.h"
#include "ui/WinTSRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tessel;

// Lists the four message ids in the order set-element, resized, changed, commands-changed, with a
// null last member. The layout test filters on the range from the first id to the last, so it
// depends on this order.
WinTSElementLink composerLink()
{
    return WinTSElementLink {
        kWmLayoutSetElement, kWmElementResized, kWmElementChanged, kWmElementCommandsChanged, nullptr};
}

// An element that draws its frame around its content, as concrete ones do.
class FramedElement : public CWinTSElement {
public:
    using CWinTSElement::CWinTSElement;
    // Draws the base element first, then a frame inset by 4 pixels on every side of the content
    // rectangle. With no label the content starts at the element's left, so the focus test probes
    // the frame at shownAt().left + 4.
    int paint(ui::Canvas& canvas, const ui::Rect& area) const override
    {
        CWinTSElement::paint(canvas, area);
        const ui::Rect r = contentRect();
        DrawFrame(canvas, ui::Rect {r.left + 4, r.top + 4, r.right - 4, r.bottom - 4});
        return 0;
    }
};

// Gives six lowercase hex digits, red then green then blue, the form pngColours returns. Eight
// bytes hold the six digits and the terminator.
std::string hexOf(ui::Color c)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", ui::red(c), ui::green(c), ui::blue(c));
    return text;
}

// A class-specific value named with a "_<class name>" suffix is taken before the general value. An
// empty class-specific value falls back to the general one, and a class with no value of its own,
// such as WINTS_Placeholder, gets the general values.
TEST(WinTSElement, EmptyTipsTakeTheClassValueFirst)
{
    TempDeviceRoot root;
    registryWrite(u"UIConfig", u"ElementEmptyTip", u"Nothing yet");
    registryWrite(u"UIConfig", u"ElementEmptyTip_CWinTSElementText", u"No text");
    registryWrite(u"UIConfig", u"ElementEmptyTipFocus", u"Press Enter");
    // Empty on purpose: the first case expects the general "Press Enter", so an empty class value
    // counts as unset.
    registryWrite(u"UIConfig", u"ElementEmptyTipFocus_CWinTSElementText", u"");
    registryWrite(u"UIConfig", u"ElementEmptyTipFocus_CWinTSElementAudioInput", u"Record");
    struct Case {
        const char16_t* className;
        const char* tip;
        const char* focusedTip;
    };
    const Case cases[] = {
        {u"CWinTSElementText", "No text", "Press Enter"},
        {u"CWinTSElementAudioInput", "Nothing yet", "Record"},
        {u"WINTS_Placeholder", "Nothing yet", "Press Enter"},
    };
    for (const Case& c : cases) {
        CWinTSElement element(c.className, composerLink());
        EXPECT_EQ(kernel::wideToUtf8(element.emptyTip()), c.tip) << kernel::wideToUtf8(c.className);
        EXPECT_EQ(kernel::wideToUtf8(element.focusedEmptyTip()), c.focusedTip)
            << kernel::wideToUtf8(c.className);
    }
}

// Both values are static and are fixed on first use. Rewriting ElementCornerSize afterwards leaves
// them unchanged, even for an element created later. An earlier test in the same process may
// already have fixed them, so the test checks only that later reads match the first ones.
TEST(WinTSElement, CornerAndLineHeightAreComputedOnceForAll)
{
    TempDeviceRoot root;
    registryWriteDword(u"UIConfig", u"ElementCornerSize", 7);
    CWinTSElement first(u"WINTS_Placeholder", composerLink());
    const int corner = CWinTSElement::cornerSize();
    const int line = CWinTSElement::lineHeight();
    EXPECT_GT(corner, 0);
    EXPECT_GT(line, 5) << "5 plus a text line";
    registryWriteDword(u"UIConfig", u"ElementCornerSize", corner + 9);
    CWinTSElement later(u"WINTS_Placeholder", composerLink());
    EXPECT_EQ(CWinTSElement::cornerSize(), corner);
    EXPECT_EQ(CWinTSElement::lineHeight(), line);
}

// The corner is computed once per process, so each value is read in a fresh
// one. A corner is at least none and at most the screen's width: a value
// beyond 31 bits must not make it negative, which draws square corners.
TEST(WinTSElementDeathTest, ElementCornerSizeIsBoundedToTheScreen)
{
    // The threadsafe style starts each child as a new run of the test binary, so every child
    // computes the corner afresh. The saved style is restored at the end so that other death tests
    // keep theirs.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Read in a root of its own that is gone before any child runs, so each child starts from an
    // empty registry.
    int screenWidth = 0;
    {
        TempDeviceRoot root;
        screenWidth = ui::systemMetric(ui::kMetricScreenWidth);
    }
    ASSERT_GT(screenWidth, 0);
    struct Case {
        std::uint32_t stored;
        int corner;
    };
    // The stored DWORD is treated as unsigned and capped at the screen width. For example,
    // 0x80000000 would be negative as a signed 32-bit value, but it still yields screenWidth, and
    // 0 yields 0.
    const Case cases[] = {
        {7, 7},
        {0, 0},
        {static_cast<std::uint32_t>(screenWidth), screenWidth},
        {static_cast<std::uint32_t>(screenWidth) + 1, screenWidth},
        {0x7FFFFFFF, screenWidth},
        {0x80000000, screenWidth},
        {0xFFFFFFFF, screenWidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each child prints its corner to stderr and exits with 0. The parent checks the exit code
        // and matches stderr against "corner N" with the expected N.
        EXPECT_EXIT(
            {
                int corner = -1;
                {
                    // Gone before the exit, which runs no destructor.
                    TempDeviceRoot root;
                    registryWriteDword(u"UIConfig", u"ElementCornerSize", c.stored);
                    corner = CWinTSElement::cornerSize();
                }
                std::fprintf(stderr, "corner %d\n", corner);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "corner " + std::to_string(c.corner) + "\n");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// A label exists only when the element is created over a CVXLFieldElement whose field has a
// non-empty caption. The Labels key maps that caption to the shown text, and an empty mapping
// keeps the caption. When there is a label, the content area starts right below it; when there is
// none, it starts at 0.
TEST(WinTSElement, OnlyAFieldSlotHasALabelAndSectionLabelsRenamesIt)
{
    TempDeviceRoot root;
    registryWrite(u"Labels", u"Subject", u"Topic");
    registryWrite(u"Labels", u"To", u"");
    CScenarioLayout scenario;
    for (const char* caption : {"Subject", "To", ""}) {
        auto* field = new CScenarioField();
        field->fieldDescription().setCaption(caption);
        scenario.addField(field);
    }
    // The slots take fields 0, 1 and 2, which match the captions "Subject", "To" and "" added
    // above.
    CVXLFieldElement subject, to, uncaptioned;
    subject.setField(&scenario, 0);
    to.setField(&scenario, 1);
    uncaptioned.setField(&scenario, 2);
    CVXLEditTextElement plain;
    struct Case {
        const char* what;
        CVXLElement* element;
        const char* label; // nullptr: no label control
    };
    const Case cases[] = {
        {"a field slot with a Labels value shows the value", &subject, "Topic"},
        {"an empty Labels value leaves the caption", &to, "To"},
        {"a field slot without a caption has no label", &uncaptioned, nullptr},
        {"an element that is no field slot has no label", &plain, nullptr},
    };
    ui::Dialog screen;
    ASSERT_TRUE(screen.createModeless(u"Composer"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses a new element, destroyed at the end of its iteration, so no label from an
        // earlier case remains.
        CWinTSElement element(u"CWinTSElementText", composerLink());
        ASSERT_TRUE(element.Create(&screen, c.element, ui::Rect {0, 0, 200, 60}, 100, 0));
        if (c.label) {
            ASSERT_NE(element.label(), nullptr);
            EXPECT_EQ(kernel::wideToUtf8(element.label()->text()), c.label);
            EXPECT_EQ(element.label()->controlId(), CWinTSElement::kLabelId);
            EXPECT_TRUE(element.isChildControl(CWinTSElement::kLabelId));
            EXPECT_NE(element.label()->font(), nullptr) << "the ElementLabel font";
            EXPECT_EQ(element.contentRect().top, element.label()->windowRect().height());
        } else {
            EXPECT_EQ(element.label(), nullptr);
            EXPECT_EQ(element.contentRect().top, 0);
        }
        element.destroy();
    }
    screen.destroy();
}

// The label's height follows its font's stored height, which is any 32-bit
// value: it is held to the line of the font the label is drawn in.
TEST(WinTSElement, TheLabelIsAsTallAsItsFontHoldsWhateverHeightIsStored)
{
    TempDeviceRoot root;
    CScenarioLayout scenario;
    auto* field = new CScenarioField();
    field->fieldDescription().setCaption("Subject");
    scenario.addField(field);
    CVXLFieldElement subject;
    subject.setField(&scenario, 0);
    ui::Dialog screen;
    ASSERT_TRUE(screen.createModeless(u"Composer"));
    for (const std::uint32_t stored :
        {20u, static_cast<std::uint32_t>(-12), 0x7FFFFFFFu, 0x80000000u, 0x80000001u}) {
        SCOPED_TRACE(stored);
        registryWriteDword(u"Font\\ElementLabel", u"lfHeight", stored);
        CWinTSElement element(u"CWinTSElementText", composerLink());
        ASSERT_TRUE(element.Create(&screen, &subject, ui::Rect {0, 0, 200, 60}, 100, 0));
        ASSERT_NE(element.label(), nullptr);
        ASSERT_NE(element.label()->font(), nullptr);
        // Cast to 32-bit signed and then widened, so 0x80000000 becomes -2^31 and llabs gives 2^31
        // without overflow. 0xFFFFFFF4 gives 12.
        const std::int64_t magnitude = std::llabs(static_cast<std::int32_t>(stored));
        const int line = element.label()->font()->lineHeight();
        // For example, stored 20 with a 16-pixel font line gives a label 17 pixels high. Stored
        // 0x7FFFFFFF gives line + 1.
        EXPECT_EQ(element.label()->windowRect().height(), std::min<std::int64_t>(magnitude, line) + 1);
        EXPECT_EQ(element.contentRect().top, element.label()->windowRect().height());
        element.destroy();
    }
    screen.destroy();
}

// AddMenuItem keeps only the first ten entries. Disabled entries are left out of both GetMenuItem
// and GetMenuItemCount, so positions close up. With commands 2 and 5 disabled, position 1 is
// command 3; after command 2 is enabled again, it returns to position 1.
TEST(WinTSElement, TheMenuHoldsTenAndNumbersOnlyEnabledEntries)
{
    TempDeviceRoot root;
    CWinTSElement element(u"CWinTSElementMediaContainer", composerLink());
    for (std::uint32_t i = 1; i <= 11; ++i)
        element.AddMenuItem(i, u"Item " + kernel::utf8ToWide(std::to_string(i)));
    EXPECT_EQ(element.GetMenuItemCount(), 10) << "the eleventh is ignored";
    element.EnableMenuItem(2, false);
    element.EnableMenuItem(5, false);
    std::vector<std::uint32_t> commands;
    std::uint32_t flags = 0;
    std::uint32_t command = 0;
    std::u16string text;
    // Stops at the first position GetMenuItem rejects, which is 8 here because 10 entries minus 2
    // disabled leaves 8.
    for (int n = 0; element.GetMenuItem(n, &flags, &command, &text); ++n) {
        commands.push_back(command);
        EXPECT_EQ(flags, CWinTSElement::kMenuFlagsByPosition);
    }
    EXPECT_EQ(commands, (std::vector<std::uint32_t> {1, 3, 4, 6, 7, 8, 9, 10}));
    EXPECT_EQ(element.GetMenuItemCount(), 8);
    EXPECT_FALSE(element.GetMenuItem(8, &flags, &command, &text));
    element.EnableMenuItem(2, true);
    ASSERT_TRUE(element.GetMenuItem(1, &flags, &command, &text));
    EXPECT_EQ(command, 2u);
    EXPECT_EQ(kernel::wideToUtf8(text), "Item 2");
}

// Focused, the frame is two highlight-coloured pixels, with window colour outside it and white
// inside. Unfocused, it is a single grey-text pixel followed by white.
TEST(WinTSElement, TheFocusedFrameIsTwoPixelsOfTheHighlightColour)
{
    TempDeviceRoot root;
    ui::Dialog screen;
    ASSERT_TRUE(screen.createModeless(u"Composer"));
    CVXLEditTextElement value;
    FramedElement element(u"CWinTSElementText", composerLink());
    ASSERT_TRUE(element.Create(&screen, &value, ui::Rect {10, 40, 210, 100}, 100, 0));
    // Turned off so that the probed pixels show only the frame and the background.
    element.setShowEmptyTip(false);
    const std::string highlight = hexOf(ui::systemColor(ui::kColorHighlight));
    const std::string grey = hexOf(ui::systemColor(ui::kColorGrayText));
    const std::string window = hexOf(ui::systemColor(ui::kColorWindow));

    element.SetFocused(true);
    ui::Compositor compositor;
    compositor.compose();
    const ui::Rect at = element.shownAt();
    // 200 is the width given to Create, from 10 to 210.
    ASSERT_EQ(at.width(), 200);
    // Along the left edge, half-way down: the frame starts 4 pixels in.
    const int y = at.top + at.height() / 2;
    const int x = at.left + 4;
    // Window colour at x-1, highlight at x and x+1, and white at x+2 show a 2-pixel frame that
    // starts exactly at x.
    EXPECT_EQ(pngColours(root, {{x - 1, y}, {x, y}, {x + 1, y}, {x + 2, y}}),
        (std::vector<std::string> {window, highlight, highlight, "ffffff"}));

    element.SetFocused(false);
    EXPECT_EQ(pngColours(root, {{x, y}, {x + 1, y}}), (std::vector<std::string> {grey, "ffffff"}))
        << "unfocused: one pixel of grey text";
    element.destroy();
    screen.destroy();
}

// The element posts rather than sends its messages, so the layout sees nothing until the queue is
// drained. The expectations show that a repeated PostHeight(40) is posted once, that
// SetFocused(true) posts nothing here, and that RequestFocus on an element already focused posts
// nothing.
TEST(WinTSElement, ItTellsItsLayoutWindowByPostedMessages)
{
    TempDeviceRoot root;
    struct Layout : ui::Dialog {
        std::vector<std::pair<std::uint32_t, std::int64_t>> got;
        std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
        {
            // Records only the element's message range, with lParam; every message still reaches
            // the dialog's own handling.
            if (message >= kWmLayoutSetElement && message <= kWmElementCommandsChanged)
                got.emplace_back(message, lParam);
            return Dialog::windowProc(message, wParam, lParam);
        }
    } layout;
    ASSERT_TRUE(layout.createModeless(u"Composer"));
    CVXLEditTextElement value;
    CWinTSElement element(u"CWinTSElementText", composerLink());
    ASSERT_TRUE(element.Create(&layout, &value, ui::Rect {0, 0, 200, 40}, 100, 0));
    element.windowProc(ui::kWmLButtonDown, 0, 0);
    element.PostHeight(40);
    element.PostHeight(40);
    element.PostHeight(52);
    element.NotifyEdited();
    element.NotifyCommandsChanged();
    element.SetFocused(true);
    element.RequestFocus(); // focused: nothing
    ui::Message message;
    // Drains the queue until peekMessage finds nothing left, delivering the posted messages to the
    // layout in order.
    while (ui::peekMessage(&message, true))
        ui::dispatchMessage(message);
    const std::vector<std::pair<std::uint32_t, std::int64_t>> expected = {
        {kWmLayoutSetElement, 0},
        {kWmElementResized, 40},
        {kWmElementResized, 52},
        {kWmElementChanged, 0},
        {kWmElementCommandsChanged, 0},
    };
    EXPECT_EQ(layout.got, expected);
    element.destroy();
    layout.destroy();
}

} // namespace
