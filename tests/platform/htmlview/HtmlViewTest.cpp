/*
 * Checks HtmlView, a child window that turns a small HTML subset into wrapped lines with marked
 * links, by reading its laid-out lines and link targets back through describe and links. Cases
 * cover entity and tag handling, blanks around links, unclosed less-than signs, layout height and
 * wrapping, surrogate pairs at cuts, and link activation by keyboard and tap. ViewParent stands in
 * for the owning dialog and records hotspot notifications. The fixture creates the parent and then
 * the view, and destroys them in the reverse order.
 */
#include "platform/htmlview/HtmlView.h"
#include "platform/ui/Font.h"
#include "platform/ui/WindowSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessel;
using namespace tessel::htmlview;

namespace {

// The layout window's stand-in: keeps the targets of the links it is told of.
class ViewParent : public ui::Window {
public:
    std::vector<std::u16string> hotspots;
    // Taken from the notification header, so a test can check which control id the view reports.
    int hotspotControl = 0;
    // When set, the handler empties this view from inside the hotspot notification itself.
    HtmlView* clearOnHotspot = nullptr;

    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == ui::kWmNotify) {
            // Every notification starts with a NotifyHeader, so the header is read first; only for
            // kNmHotspot is the same pointer read as the larger HtmlViewNotify.
            const auto* header = reinterpret_cast<const ui::NotifyHeader*>(lParam);
            if (header->code == kNmHotspot) {
                hotspots.push_back(reinterpret_cast<const HtmlViewNotify*>(lParam)->target);
                hotspotControl = header->controlId;
                if (clearOnHotspot)
                    clearOnHotspot->setText(u"");
            }
            // All notifications are answered with 0, whatever their code; other messages go on to
            // the base window.
            return 0;
        }
        return Window::windowProc(message, wParam, lParam);
    }
};

// describe writes the shown lines as text, with links marked: brackets for a link and braces for
// the focused one, as the cases below expect.
std::vector<std::u16string> shown(const HtmlView& view)
{
    std::vector<std::u16string> lines;
    view.describe(&lines);
    return lines;
}

std::vector<std::u16string> targets(const HtmlView& view)
{
    std::vector<std::u16string> out;
    for (const HtmlView::Link& link : view.links())
        out.push_back(link.target);
    return out;
}

// Sums each character's advance in the system font, or 7 per character when there is none, to
// predict where text lands in pixels.
int textWidth(const std::u16string& text)
{
    auto font = ui::Font::system();
    int width = 0;
    for (char16_t c : text)
        width += font ? font->advance(c) : 7;
    return width;
}

// A layout window with one view of the given width as its child.
class HtmlViewTest : public ::testing::Test {
protected:
    void open(int controlId, int width)
    {
        parent.create(u"Dialog", u"Tessel");
        // A height of 100 is fixed here; only the width varies between tests.
        ASSERT_TRUE(view.create(&parent, controlId, {0, 0, width, 100}));
    }
    ~HtmlViewTest() override
    {
        // The view is a child of the parent, so it is destroyed first.
        view.destroy();
        parent.destroy();
    }

    ViewParent parent;
    HtmlView view;
};

// A text given to a view, the lines it shows and its links' targets.
struct HtmlViewCase {
    const char* name;
    std::u16string html;
    std::vector<std::u16string> lines;
    std::vector<std::u16string> targets;
};

void expectViewShows(ViewParent& parent, const HtmlViewCase& c)
{
    SCOPED_TRACE(c.name);
    HtmlView view;
    // A 2000-pixel width keeps every case on as few lines as its breaks allow, so wrapping never
    // shows in these expectations.
    ASSERT_TRUE(view.create(&parent, 1007, {0, 0, 2000, 200}));
    view.setText(c.html);
    EXPECT_EQ(shown(view), c.lines);
    EXPECT_EQ(targets(view), c.targets);
    view.destroy();
}

TEST(HtmlView, ShowsTheConvertedTextsOfTheViewAsWrappedTextWithLinksMarked)
{
    // Entities are decoded with or without a trailing semicolon, other tags are dropped while
    // their text is kept, script text is shown, and runs of blanks and line ends collapse to one
    // blank.
    const HtmlViewCase cases[] = {
        {"markup characters", u"<body bgcolor=\"#FFFFFF\">a &lt b &amp c &gt d</body>", {u"a < b & c > d"},
            {}},
        {"entities with and without a semicolon", u"<body>&lt;&ltx&amp;&quot&#65;&#x42&nbsp;!</body>",
            {u"<<x&\"AB\u00A0!"}, {}},
        {"a tilde", u"<body bgcolor=\"#FFFFFF\">x ~ y</body>", {u"x ~ y"}, {}},
        {"a collapsed run of breaks", u"<body bgcolor=\"#FFFFFF\">one<br/>two</body>", {u"one", u"two"}, {}},
        {"a phone number of 7 digits", u"<body>Call <a href='tel:555-1234'>555-1234</a> now</body>",
            {u"Call [555-1234] now"}, {u"tel:555-1234"}},
        {"six digits stay text", u"<body>Code 123456</body>", {u"Code 123456"}, {}},
        {"a date becomes a link", u"<body>On <a href='tel:2024-01-31'>2024-01-31</a></body>",
            {u"On [2024-01-31]"}, {u"tel:2024-01-31"}},
        {"a web address with an ampersand in its query",
            u"<body>See <a href='url:WWW.Example.com/a?b=1&c=2'>WWW.Example.com/a?b=1&c=2</a> then go</body>",
            {u"See [WWW.Example.com/a?b=1&c=2] then go"}, {u"url:WWW.Example.com/a?b=1&c=2"}},
        {"an address shown by its contact's name",
            u"<body>Mail <a href='mailto:bob@example.com'>Bob Smith</a>, <a "
            u"href=\"mailto:x@y.z\">x@y.z</a></body>",
            {u"Mail [Bob Smith], [x@y.z]"}, {u"mailto:bob@example.com", u"mailto:x@y.z"}},
        {"plain text only broken into lines",
            u"<body bgcolor=\"#102030\">first line<br/>second  line\r\nsame</body>",
            {u"first line", u"second line same"}, {}},
        {"a script shows its text", u"<body><script>alert('x'); location='http://a.b/'</script>done</body>",
            {u"alert('x'); location='http://a.b/'done"}, {}},
        {"other tags dropped, their text kept",
            u"<body><img src='http://example.com/x.gif'><b>bold</b> <!-- note --><p>para</p> "
            u"<a>bare</a></body>",
            {u"bold para bare"}, {}},
        {"a lone less-than sign", u"<body>1 < 2</body>", {u"1 < 2"}, {}},
        {"an unclosed link ends with the text", u"<body><a href='tel:5551234'>555 1234</body>",
            {u"[555 1234]"}, {u"tel:5551234"}},
    };
    ViewParent parent;
    parent.create(u"Dialog", u"Error");
    for (const HtmlViewCase& c : cases)
        expectViewShows(parent, c);
    parent.destroy();
}

// A blank at the end of a link's text is shown after its mark, where it
// still parts the link from the next word.
TEST(HtmlView, ABlankEndingALinksTextStillPartsItFromWhatFollows)
{
    // The blank that ends a link's text moves outside the closing bracket and merges with a blank
    // that follows; at the end of the text, or with no blank, none is added.
    const HtmlViewCase cases[] = {
        {"a word after", u"<a href='tel:1'>call </a>now", {u"[call] now"}, {u"tel:1"}},
        {"a blank after too", u"<a href='tel:1'>call </a> now", {u"[call] now"}, {u"tel:1"}},
        {"another link after", u"<a href='tel:1'>one </a><a href='tel:2'>two</a>", {u"[one] [two]"},
            {u"tel:1", u"tel:2"}},
        {"a break after", u"<a href='tel:1'>call </a><br>now", {u"[call]", u"now"}, {u"tel:1"}},
        {"the end of the text", u"<a href='tel:1'>call </a>", {u"[call]"}, {u"tel:1"}},
        {"no blank, none added", u"<a href='tel:1'>call</a>now", {u"[call]now"}, {u"tel:1"}},
    };
    ViewParent parent;
    parent.create(u"Dialog", u"Error");
    for (const HtmlViewCase& c : cases)
        expectViewShows(parent, c);
    parent.destroy();
}

TEST(HtmlView, LessThanSignsWithoutAClosingSignAfterThemStayText)
{
    const HtmlViewCase cases[] = {
        {"none closed", u"a<b<c</d<!e", {u"a<b<c</d<!e"}, {}},
        {"tags before, none after", u"x<b>bold</b> <a<b", {u"xbold <a<b"}, {}},
        {"a link before", u"<a href='t:1'>one</a> <b <i <u", {u"[one] <b <i <u"}, {u"t:1"}},
        {"an unclosed link", u"<a href='t:2'>two <b <i", {u"[two <b <i]"}, {u"t:2"}},
        {"a later tag's sign closes an open one", u"1 <b 2 <br> 3 <i", {u"1 3 <i"}, {}},
        {"an entity inside an unclosed tag", u"a &lt;b <b c&amp;d", {u"a <b <b c&d"}, {}},
        {"an unended comment", u"v <!-- w <b <i", {u"v"}, {}},
        {"a sign at the very end", u"end <", {u"end <"}, {}},
    };
    ViewParent parent;
    parent.create(u"Dialog", u"Error");
    for (const HtmlViewCase& c : cases)
        expectViewShows(parent, c);

    // Searching for ">" from every sign through the unended comment, this
    // took over ten minutes; read once, it takes a moment.
    std::u16string many;
    for (int i = 0; i < 100'000; ++i)
        many += u"<b";
    HtmlView view;
    ASSERT_TRUE(view.create(&parent, 1007, {0, 0, 2000, 200}));
    // Twenty million characters after the unended comment make any rescan from each of the 100,000
    // signs far too slow to finish.
    view.setText(many + u"<!--" + std::u16string(20'000'000, u'x'));
    std::u16string joined;
    for (const std::u16string& line : shown(view))
        joined += line;
    // Each unclosed "<b" stays text and the comment shows nothing, so the joined lines equal the
    // signs alone.
    EXPECT_TRUE(joined == many) << "the signs shown as text, the comment not at all";
    view.destroy();
    parent.destroy();
}

TEST_F(HtmlViewTest, TheBodysColourAndTheLaidOutHeight)
{
    open(1007, 240);
    // With no text, the laid-out height is 0.
    EXPECT_EQ(ui::sendMessage(view.handle(), kDtmLayoutHeight, 0, 0), 0) << "nothing to show";
    view.setText(u"<body bgcolor=\"#3A5F7C\">one</body>");
    EXPECT_EQ(view.backgroundColor(), 0x3A5F7Cu);
    const std::int64_t oneLine = ui::sendMessage(view.handle(), kDtmLayoutHeight, 0, 0);
    EXPECT_GT(oneLine, 0);
    view.setText(u"<body>a<br/>b<br>c</body>");
    // Both break forms count, and three one-line rows take exactly three times the height of one.
    EXPECT_EQ(ui::sendMessage(view.handle(), kDtmLayoutHeight, 0, 0), 3 * oneLine);

    // Long text wraps at blanks to the width, and narrower means taller.
    const std::u16string words = u"The quick brown fox jumps over the lazy dog and keeps running far away";
    view.setText(u"<body>" + words + u"</body>");
    const std::vector<std::u16string> lines = shown(view);
    ASSERT_GT(lines.size(), 1u);
    std::u16string joined;
    for (const std::u16string& line : lines) {
        // A margin of 4 pixels on each side leaves 232 of the 240 for text.
        EXPECT_LE(textWidth(line), 240 - 2 * 4) << "fits the width less its margins";
        joined += (joined.empty() ? u"" : u" ") + line;
    }
    EXPECT_EQ(joined, words) << "no word cut or lost";
    const std::int64_t wide = ui::sendMessage(view.handle(), kDtmLayoutHeight, 0, 0);
    // Halving the width to 120 makes more lines, so the laid-out height grows.
    view.move({0, 0, 120, 100});
    EXPECT_GT(ui::sendMessage(view.handle(), kDtmLayoutHeight, 0, 0), wide);

    // Text added in pieces, as plain text or markup, until the end of the source.
    view.setText(u"");
    // wParam 1 adds the piece as plain text, so "<b>&" shows literally; with 0 the next piece is
    // parsed, and "<br/>" breaks the line.
    ui::sendMessage(view.handle(), kDtmAddTextW, 1, reinterpret_cast<std::int64_t>(u"<b>&"));
    ui::sendMessage(view.handle(), kDtmAddTextW, 0, reinterpret_cast<std::int64_t>(u"<br/>x"));
    ui::sendMessage(view.handle(), kDtmEndOfSource, 0, 0);
    EXPECT_EQ(shown(view), (std::vector<std::u16string> {u"<b>&", u"x"}));
}

TEST_F(HtmlViewTest, AWordCutToTheWidthKeepsEachCharacterWhole)
{
    // Characters beyond the 16-bit range, raw and as entities, in words
    // wider than the line; both halves of a pair go on the same line.
    std::u16string word;
    for (int i = 0; i < 12; ++i)
        word += i % 2 ? u"\U0001F600" : u"a\U0001D11E";
    const std::u16string html = u"<body>" + word + u" &#x1F601;&#128514;x&#x1F603;</body>";
    // whole leaves out the blank between word and the entities, so every width tried must break
    // there and drop it; the entities are hex and decimal forms of characters beyond the 16-bit
    // range.
    const std::u16string whole = word + u"\U0001F601\U0001F602x\U0001F603";
    open(1007, 240);
    // Widths from 12 to 60 pixels force cuts inside both words at many different places.
    for (int width = 12; width <= 60; ++width) {
        SCOPED_TRACE(width);
        view.move({0, 0, width, 100});
        view.setText(html);
        std::u16string joined;
        for (const std::u16string& line : shown(view)) {
            ASSERT_FALSE(line.empty());
            // A low surrogate (DC00 to DFFF) at the start of a line, or a high one (D800 to DBFF)
            // at its end, would mean a pair was split across the cut.
            EXPECT_FALSE(line.front() >= 0xDC00 && line.front() <= 0xDFFF)
                << "a line starts inside a character";
            EXPECT_FALSE(line.back() >= 0xD800 && line.back() <= 0xDBFF) << "a line ends inside a character";
            joined += line;
        }
        EXPECT_EQ(joined, whole) << "nothing lost";
    }
}

TEST_F(HtmlViewTest, EnterOnAFocusedLinkOrATapOnOneSendsTheHotspotToTheParent)
{
    open(1100, 2000);
    // Changing the id after creation must change what the notifications carry: 12321, not 1100.
    view.setControlId(12321);
    view.setText(
        u"<body>Call <a href='tel:5551234'>555 1234</a> or <a href='url:www.a.b'>www.a.b</a></body>");

    // With no link focused, Enter returns kKeyLeft, which hands the key back to the dialog.
    EXPECT_EQ(view.windowProc(ui::kWmKeyDown, ui::kVkReturn, 0), ui::kKeyLeft)
        << "no link focused: Enter is the dialog's";
    // The first Down focuses the first link, which then shows in braces.
    EXPECT_EQ(view.windowProc(ui::kWmKeyDown, ui::kVkDown, 0), 0);
    EXPECT_EQ(shown(view), (std::vector<std::u16string> {u"Call {555 1234} or [www.a.b]"}));
    EXPECT_EQ(view.windowProc(ui::kWmKeyDown, ui::kVkDown, 0), 0);
    // A third Down goes past the last link and returns kKeyLeft; the Enter that follows still
    // sends the second link, so focus stayed on it.
    EXPECT_EQ(view.windowProc(ui::kWmKeyDown, ui::kVkDown, 0), ui::kKeyLeft) << "past the last link";
    EXPECT_EQ(view.windowProc(ui::kWmKeyDown, ui::kVkReturn, 0), 0);
    EXPECT_EQ(parent.hotspots, (std::vector<std::u16string> {u"url:www.a.b"}));
    EXPECT_EQ(parent.hotspotControl, 12321) << "the id set after creation";

    // A tap on the first link's text; a tap on plain text does nothing.
    parent.hotspots.clear();
    // The tap lands inside the first link's marked text, "Call [55" wide plus the 4-pixel margin.
    const int x = 4 + textWidth(u"Call [55");
    // A tap on plain text reports false and sends nothing.
    EXPECT_FALSE(view.tapAt(4 + textWidth(u"Ca"), 3));
    // lParam carries y in its high 16 bits and x in its low ones, here y = 3.
    view.windowProc(ui::kWmLButtonDown, 0, (3 << 16) | x);
    EXPECT_EQ(parent.hotspots, (std::vector<std::u16string> {u"tel:5551234"}));

    // The parent clears the view while it handles the link, as the layout windows do.
    parent.clearOnHotspot = &view;
    // The parent empties the view while the tap's notification is still running; afterwards the
    // lines and links are both empty.
    view.windowProc(ui::kWmLButtonDown, 0, (3 << 16) | x);
    EXPECT_TRUE(shown(view).empty());
    EXPECT_TRUE(view.links().empty());
}

} // namespace
