/*
 * Tests of CWinTSElementText over a CVXLDisplayTextElement: when its text control is shown, and
 * what heights it posts to an ElementHost as its text changes, wraps or gets a new width.
 * TextField sets the record text before Create, so creation posts a first height; show sets new
 * text and calls Refresh. As the expectations show, each host.heights() call yields only the
 * heights posted since the previous call. Heights are checked as the first height plus whole font
 * lines.
 */
#include "ui/Elements/WinTSElementText.h"
#include "engine/screens/elements/VXLDisplayTextElement.h"
#include "platform/kernel/TextCodec.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/ui/Elements/ElementHost.h"
#include "ui/WinTSHelpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tessel;

// A text element over its own display text, 200 pixels wide.
struct TextField {
    // The text is set before Create, so the element is laid out with it and posts its first height
    // during creation.
    explicit TextField(const char* text)
    {
        value.setRecordText(text);
        element = std::make_unique<CWinTSElementText>(ElementHost::link());
        element->Create(&host, &value, ui::Rect {0, 0, 200, 100}, 0xE00, 0);
    }
    ~TextField() { element.reset(); }
    void show(const char* text)
    {
        value.setRecordText(text);
        element->Refresh(&value);
    }

    ElementHost host;
    CVXLDisplayTextElement value;
    std::unique_ptr<CWinTSElementText> element;
};

// With no text, the text control is hidden and the posted height is the padding alone: kMargin +
// kTextPadding + kBottomPadding. Any text posts a greater height, and clearing the text returns to
// the empty height.
TEST(WinTSElementText, AnEmptyTextIsHiddenAndStillTellsItsHeight)
{
    TempDeviceRoot root;
    TextField field("");
    const std::int64_t empty
        = CWinTSElementText::kMargin + CWinTSElementText::kTextPadding + CWinTSElementText::kBottomPadding;
    EXPECT_EQ(field.host.heights(), std::vector<std::int64_t> {empty}) << "no lines, its padding only";
    EXPECT_FALSE(field.element->text().visible());

    field.show("Hello");
    EXPECT_TRUE(field.element->text().visible());
    EXPECT_EQ(field.element->text().text(), u"Hello");
    const std::vector<std::int64_t> one = field.host.heights();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_GT(one[0], empty);

    field.show("");
    EXPECT_FALSE(field.element->text().visible());
    EXPECT_EQ(field.host.heights(), std::vector<std::int64_t> {empty});
}

// Each extra wrapped line adds one ElementText line height to the posted height. The text control
// is three lines plus kTextPadding high. Showing the same text again posts nothing, but an
// explicit Layout posts the height again.
TEST(WinTSElementText, ThreeWrappedLinesPostTwoLinesMoreAndTheSameTextPostsNothing)
{
    TempDeviceRoot root;
    TextField field("One line");
    const std::vector<std::int64_t> first = field.host.heights();
    ASSERT_EQ(first.size(), 1u);

    // Three words each wider than half the text's width: one per line.
    const std::shared_ptr<ui::Font> font = CWinTSElement::RegistryFont(u"ElementText");
    const int width = field.element->textRect().width();
    const auto widthOf = [&](const std::u16string& word) {
        ui::Rect box {0, 0, width, 0};
        MeasureText(word, &box, font, true);
        return box.width();
    };
    std::u16string word = u"W";
    // Widens the word until it is more than half the text width, so that no two words share a
    // line. The ASSERT_LT then makes sure one word alone still fits.
    while (widthOf(word) <= width / 2)
        word += u"w";
    ASSERT_LT(widthOf(word), width);
    const std::string text = kernel::wideToUtf8(word + u" " + word + u" " + word);
    field.show(text.c_str());
    EXPECT_EQ(field.host.heights(), std::vector<std::int64_t> {first[0] + 2 * font->lineHeight()});
    EXPECT_EQ(field.element->text().windowRect().height(),
        3 * font->lineHeight() + CWinTSElementText::kTextPadding);

    field.show(text.c_str());
    EXPECT_TRUE(field.host.heights().empty()) << "the same text posts nothing";
    field.element->Layout(field.element->contentRect());
    EXPECT_EQ(field.host.heights(), std::vector<std::int64_t> {first[0] + 2 * font->lineHeight()})
        << "a new layout tells its height again";
}

// A screen turned sideways lays the element out again in its new width.
TEST(WinTSElementText, ALayoutInAnotherWidthWrapsTheTextAgain)
{
    TempDeviceRoot root;
    TextField field("One line");
    const std::vector<std::int64_t> first = field.host.heights();
    ASSERT_EQ(first.size(), 1u);
    const std::shared_ptr<ui::Font> font = CWinTSElement::RegistryFont(u"ElementText");
    const auto widthOf = [&font](const std::u16string& word) {
        ui::Rect box {0, 0, 400, 0};
        MeasureText(word, &box, font, true);
        return box.width();
    };
    // Two words that share a line of 380 pixels and not one of 180.
    std::u16string word = u"W";
    // Each word is wider than 100 pixels, so two words with a space need more than 200 pixels.
    // They cannot share a line in the 200-pixel layout, and the ASSERT_LT makes sure they fit
    // within the 400-pixel one.
    while (widthOf(word) <= 100)
        word += u"w";
    ASSERT_LT(widthOf(word + u" " + word), 380);
    field.show(kernel::wideToUtf8(word + u" " + word).c_str());
    // The field is still 200 wide, so the two words wrap: one line more than the first height.
    EXPECT_EQ(field.host.heights(), std::vector<std::int64_t> {first[0] + font->lineHeight()});

    struct Case {
        int width;
        int lines;
    };
    for (const Case c : {Case {400, 1}, Case {200, 2}}) {
        SCOPED_TRACE(c.width);
        const ui::Rect at {0, 0, c.width, 100};
        field.element->moveWindow(at);
        field.element->Layout(at);
        EXPECT_EQ(field.element->textRect().width(), c.width - 2 * CWinTSElementText::kMargin);
        EXPECT_EQ(
            field.host.heights(), std::vector<std::int64_t> {first[0] + (c.lines - 1) * font->lineHeight()});
    }
}

} // namespace
