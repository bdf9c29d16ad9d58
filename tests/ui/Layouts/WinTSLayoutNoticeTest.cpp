/*
 * Checks the error and information notice windows: each test builds an engine layout, wraps it in
 * a CWinTSLayoutError or CWinTSLayoutInformation with an all-zero dialog link, creates it
 * modeless, compares what it shows and where its icon and text view sit, then destroys it. Each
 * test opens its TempDeviceRoot before writing any registry value. The error text is the code
 * text, a colon and the message, which an Error registry value for that code may replace. The
 * information text gains a blank after each comma. shownText flattens the view's described lines
 * so they can be compared with displayText.
 */
#include "engine/screens/layouts/VXLLayoutError.h"
#include "engine/screens/layouts/VXLLayoutInformation.h"
#include "platform/tesselres/ResourceImages.h"
#include "platform/ui/Static.h"
#include "platform/ui/SystemMetrics.h"
#include "tests/support/TempDeviceRoot.h"
#include "ui/Layouts/WinTSLayoutError.h"
#include "ui/Layouts/WinTSLayoutInformation.h"
#include "ui/WinTSRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tessel;

// All five fields are zero, so there is no dialog handle and no message ids; these tests never
// look at what a window posts.
const WinTSDialogLink kNoDialog {0, 0, 0, 0, 0};

// What the view shows, its lines joined by blanks.
std::u16string shownText(const CHTMLView& view)
{
    // describe fills the vector. The blank goes only between lines, so {"M7:Try", "later"} gives
    // "M7:Try later", one line gives itself, and no lines give an empty string.
    std::vector<std::u16string> lines;
    view.describe(&lines);
    std::u16string text;
    for (const std::u16string& line : lines)
        text += (text.empty() ? u"" : u" ") + line;
    return text;
}

TEST(WinTSLayoutError, TheCodeTextAColonAndTheMessageTheRegistryMayReword)
{
    TempDeviceRoot root;
    struct Case {
        const char* name;
        const char16_t* override; // null: no registry value
        const char16_t* display;
        const char16_t* shown;
    };
    const Case cases[] = {
        {"no override", nullptr, u"M7:The message is broken.", u"M7:The message is broken."},
        {"an override", u"Try <again> later", u"M7:Try <again> later", u"M7:Try <again> later"},
        {"an empty override", u"", u"M7:The message is broken.", u"M7:The message is broken."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written on every case, so one case's override never carries into the next. A null
        // override writes an empty value, which the third case shows leaves the built-in message
        // in place.
        registryWrite(u"Error", u"M7", c.override ? c.override : u"");
        CVXLLayoutError layout;
        // The letter and the number make the code text: 'M' and 7 give "M7", and the display text
        // is "M7:" followed by the message or its override, with angle brackets kept as written.
        layout.setError('M', 7, "The message is broken.");
        CWinTSLayoutError window(&layout, kNoDialog);
        ASSERT_TRUE(window.createModeless(u"Error"));
        EXPECT_EQ(window.CodeText(), u"M7");
        EXPECT_EQ(window.displayText(), c.display);
        ASSERT_NE(window.view(), nullptr);
        EXPECT_EQ(shownText(*window.view()), c.shown);
        window.destroy();
    }
}

// An error without a class letter still shows its code and message: a
// scenario program may show the error screen before any code is set.
TEST(WinTSLayoutError, AnErrorWithoutAClassLetterStillShowsItsText)
{
    TempDeviceRoot root;
    struct Case {
        const char* name;
        bool set;
        const char16_t* code;
        const char16_t* shown;
    };
    const Case cases[] = {
        {"a code and a message", true, u"7", u"7:The message is broken."},
        {"nothing set", false, u"0", u"0:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVXLLayoutError layout;
        // Left unset in the second case, where the code reads "0" and the text "0:" with nothing
        // after the colon. With a '\0' letter the code is only the number, "7".
        if (c.set)
            layout.setError('\0', 7, "The message is broken.");
        CWinTSLayoutError window(&layout, kNoDialog);
        ASSERT_TRUE(window.createModeless(u"Error"));
        EXPECT_EQ(window.CodeText(), c.code);
        EXPECT_EQ(window.displayText(), c.shown);
        ASSERT_NE(window.view(), nullptr);
        EXPECT_EQ(shownText(*window.view()), c.shown);
        window.destroy();
    }
}

TEST(WinTSLayoutInformation, ABlankFollowsEveryComma)
{
    TempDeviceRoot root;
    CVXLLayoutInformation layout;
    layout.setMessage("Saved,sent, and,,done");
    CWinTSLayoutInformation window(&layout, kNoDialog);
    ASSERT_TRUE(window.createModeless(u"Information"));
    // Each comma gets one blank after it whether or not one already follows: ",sent" becomes ",
    // sent", ", and" becomes ",  and", and ",," becomes ", , ".
    EXPECT_EQ(window.displayText(), u"Saved, sent,  and, , done");
    window.destroy();
}

// Both windows: the icon at the top left, the text beside it over the
// wallpaper's colour, as tall as the text needs (twice for an error) and
// never taller than the screen.
TEST(WinTSLayoutNotice, TheIconAndTheTextSitBesideEachOtherAndALongTextStaysOnTheScreen)
{
    TempDeviceRoot root;
    // Written before any window is made; the text view's background must come back as this colour.
    registryWriteDword(u"UIConfig", u"RGBWallPaper", 0x203040);
    const int screenHeight = ui::systemMetric(ui::kMetricScreenHeight);
    const int iconWidth = ui::systemMetric(ui::kMetricIconWidth);
    std::string longText;
    // 300 words of five characters each, 1500 in all, enough that the text needs more than the
    // screen, as the long cases check.
    for (int i = 0; i < 300; ++i)
        longText += "word ";
    struct Case {
        const char* name;
        bool error;
        std::string text;
    };
    const Case cases[] = {
        {"short error", true, "Short."},
        {"short information", false, "Short."},
        {"long error", true, longText},
        {"long information", false, longText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both layouts are built in every case with the same text; only the one matching c.error
        // is wrapped in a window.
        CVXLLayoutError error;
        error.setError('G', 1000, c.text.c_str());
        CVXLLayoutInformation information;
        information.setMessage(c.text.c_str());
        std::unique_ptr<CWinTSLayoutNotice> window;
        if (c.error)
            window = std::make_unique<CWinTSLayoutError>(&error, kNoDialog);
        else
            window = std::make_unique<CWinTSLayoutInformation>(&information, kNoDialog);
        ASSERT_TRUE(window->createModeless(u"Notice"));
        const auto icon
            = tesselres::loadIcon(c.error ? CWinTSLayoutError::kIcon : CWinTSLayoutInformation::kIcon);
        ASSERT_TRUE(icon);
        auto* iconControl = dynamic_cast<ui::Static*>(window->child(CWinTSLayoutNotice::kIconControl));
        ASSERT_NE(iconControl, nullptr);
        ASSERT_NE(iconControl->image(), nullptr);
        EXPECT_EQ(*iconControl->image(), *icon);
        const ui::Rect content = window->GetContentRect();
        // The icon sits 10 pixels in from the top left corner of the content rectangle.
        EXPECT_EQ(iconControl->windowRect().left, content.left + 10);
        EXPECT_EQ(iconControl->windowRect().top, content.top + 10);
        // An error window counts one transparent control and an information window counts two.
        EXPECT_EQ(window->transparentCount(), c.error ? 1 : 2);

        CHTMLView* view = window->view();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->backgroundColor(), 0x203040u);
        const ui::Rect at = view->windowRect();
        EXPECT_EQ(at, window->viewRect());
        // The view's edges measured from the content rectangle: left is 16 + icon width - 3 (45
        // for a 32-pixel icon), top is 13 - 3 = 10, and right is 10 - 3 = 7 pixels in.
        EXPECT_EQ(at.left, content.left + 16 + iconWidth - 3);
        EXPECT_EQ(at.top, content.top + 13 - 3);
        EXPECT_EQ(at.right, content.right - 10 + 3);
        EXPECT_LE(at.height(), screenHeight) << "no taller than the screen";
        // The layout height, doubled for an error, plus 3. A 20-pixel layout gives 43 for an error
        // and 23 for information, and a short text's view is 6 taller, 49 or 29. A long text's
        // view stops with its bottom at screen height + 3.
        const int needed = (c.error ? 2 : 1) * view->GetLayoutHeight() + 3;
        if (c.text == longText) {
            EXPECT_GT(needed, screenHeight) << "the text needs more than the screen";
            EXPECT_EQ(at.bottom, screenHeight + 3);
        } else {
            EXPECT_EQ(at.height(), needed + 6);
        }
        window->destroy();
    }
}

} // namespace
