/*
 * Checks how Canvas draws text and how Font picks a DejaVu face. It covers the file a
 * FontDescription maps to, both with the installed fonts and with a folder missing some faces. It
 * also covers how drawText measures wrapped, single-line, ellipsis and prefix text, how it places,
 * clips and backs text, and how it handles surrogates, missing glyphs and extreme heights. Most
 * tests draw onto a TextSurface: a white bitmap whose canvas already has the default font, a
 * transparent background and black text, and whose ink is found by scanning for non-white pixels.
 * Measuring calls pass kDtCalcRect and read the rectangle back instead of pixels.
 */
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tessel::ui {
namespace {

// The paper colour: inked() counts every pixel that differs from it as ink, so it must match the
// colour the bitmap is filled with.
constexpr Color kTextPaper = rgb(255, 255, 255);
constexpr Color kTextBlack = rgb(0, 0, 0);

// Defaults give the surface's standard font: a character height of 12, weight 400, upright, pitch
// 0; pitch 1 selects the mono faces in the cases below. Whatever Font::create returns, null
// included, is passed on unchanged.
std::shared_ptr<Font> font(int height = -12, int weight = 400, bool italic = false, int pitch = 0)
{
    FontDescription d;
    d.height = height;
    d.weight = weight;
    d.italic = italic;
    d.pitchAndFamily = pitch;
    return Font::create(d);
}

// bitmap is declared before canvas, so it is built first and the canvas is constructed on an
// existing bitmap; swapping the two fields would hand the canvas an empty pointer.
struct TextSurface {
    explicit TextSurface(int width = 200, int height = 120)
        : bitmap(std::make_shared<Bitmap>(width, height, kTextPaper))
        , canvas(bitmap)
    {
        // The state each test starts from; tests that need an opaque background or another font
        // change it after construction.
        canvas.selectFont(font());
        canvas.setBackgroundMode(BackgroundMode::Transparent);
        canvas.setTextColor(kTextBlack);
    }
    // The box around every pixel that is not white.
    Rect inked() const
    {
        // Starts inverted (left at the width, right at 0) so the first inked pixel sets all four
        // edges; with no ink it is returned inverted. Example: a single ink pixel at (3,4) gives
        // {3,4,4,5}.
        Rect r {bitmap->width(), bitmap->height(), 0, 0};
        for (int y = 0; y < bitmap->height(); ++y)
            for (int x = 0; x < bitmap->width(); ++x)
                if (opaque(bitmap->pixel(x, y)) != kTextPaper)
                    r = Rect {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                        std::max(r.bottom, y + 1)};
        return r;
    }
    std::shared_ptr<Bitmap> bitmap;
    Canvas canvas;
};

TEST(DrawTextTest, FontDescriptionsChooseTheDejaVuFace)
{
    struct Case {
        int weight;
        bool italic;
        int pitch;
        const char* file;
    };
    // Weight 700 is where bold begins (699 stays regular), italic selects the Oblique face, and
    // pitch 1 selects the Mono family.
    const Case cases[] = {
        {400, false, 0, "DejaVuSans.ttf"},
        {700, false, 0, "DejaVuSans-Bold.ttf"},
        {699, false, 0, "DejaVuSans.ttf"},
        {400, true, 0, "DejaVuSans-Oblique.ttf"},
        {900, true, 0, "DejaVuSans-BoldOblique.ttf"},
        {400, false, 1, "DejaVuSansMono.ttf"},
        {700, false, 1, "DejaVuSansMono-Bold.ttf"},
    };
    for (const Case& c : cases) {
        FontDescription d;
        d.weight = c.weight;
        d.italic = c.italic;
        d.pitchAndFamily = c.pitch;
        // fontFileFor returns a full path; only the part after the last '/' is compared, so the
        // install folder does not matter.
        const std::string file = fontFileFor(d);
        // The oblique faces come with fonts-dejavu-extra (tools/deps.d).
        EXPECT_EQ(file.substr(file.rfind('/') + 1), c.file);
        // Checks that the chosen file actually opens as a font, not only that a name was built.
        EXPECT_NE(Font::create(d), nullptr) << c.file;
    }
    // A negative height is the character height; a positive one the cell's.
    EXPECT_EQ(font(20)->lineHeight(), 20);
    EXPECT_GT(font(-20)->lineHeight(), 20);
    EXPECT_EQ(font(0)->lineHeight(), kSystemFontCellHeight);
    // Mono: every character the same advance.
    auto mono = font(-12, 400, false, 1);
    EXPECT_EQ(mono->advance(U'i'), mono->advance(U'W'));
}

// A folder short of some faces: each description takes the nearest plainer
// face that is there, and with none there the exact path, which no font opens.
TEST(DrawTextTest, AMissingFaceGivesWayToAPlainerOne)
{
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array and
    // afterwards holds the created folder's name.
    char pattern[] = "/tmp/tessel-fonts-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    // The trailing slash matters: the result is compared with folder + file by plain string
    // concatenation.
    const std::string folder = dir.string() + "/";
    struct Case {
        std::vector<const char*> present;
        int weight;
        bool italic;
        int pitch;
        const char* file;
    };
    // Traces: with Sans and Sans-Bold, italic 400 falls to Sans and italic 700 to Bold. With Sans
    // and Oblique, bold italic falls to Oblique. Mono bold italic with only Mono falls to Mono.
    // Mono with no Mono face falls to Sans. With only Sans-Bold present, italic 400 has no plainer
    // face (Bold is not plainer), so the exact Oblique path comes back, as with an empty folder.
    const Case cases[] = {
        {{"DejaVuSans", "DejaVuSans-Bold"}, 400, true, 0, "DejaVuSans.ttf"},
        {{"DejaVuSans", "DejaVuSans-Bold"}, 700, true, 0, "DejaVuSans-Bold.ttf"},
        {{"DejaVuSans", "DejaVuSans-Oblique"}, 700, true, 0, "DejaVuSans-Oblique.ttf"},
        {{"DejaVuSans", "DejaVuSansMono"}, 700, true, 1, "DejaVuSansMono.ttf"},
        {{"DejaVuSans"}, 400, false, 1, "DejaVuSans.ttf"},
        {{"DejaVuSans-Bold"}, 400, true, 0, "DejaVuSans-Oblique.ttf"},
        {{}, 700, true, 1, "DejaVuSansMono-BoldOblique.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case starts from an empty folder, so files from the previous case cannot be found.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        for (const char* name : c.present)
            std::ofstream(dir / (std::string(name) + ".ttf")) << "face";
        FontDescription d;
        d.weight = c.weight;
        d.italic = c.italic;
        d.pitchAndFamily = c.pitch;
        EXPECT_EQ(fontFileFor(d, folder), folder + c.file);
    }
    // Removes the temporary folder and everything left in it.
    std::filesystem::remove_all(dir);
}

TEST(DrawTextTest, CalcRectGivesOneLineHeightPerWrappedLine)
{
    TextSurface s;
    // Line height and the box width (eight 'w' advances) come from the selected font, so the
    // expectations hold for whatever size DejaVu gives.
    const int line = s.canvas.font()->lineHeight();
    const int width = s.canvas.font()->advance(U'w') * 8;
    struct Case {
        const char16_t* text;
        int lines;
    };
    // Eight 'w' widths hold about two of these words per line; CR LF counts as one break, while a
    // lone LF or CR each count as one; empty text gives no lines at all.
    const Case cases[] = {
        {u"one", 1},
        {u"wide words wrap here", 2},
        {u"wide words wrap here and here", 3},
        {u"line\r\nbreaks", 2},
        {u"line\nbreaks\rthree", 3},
        {u"", 0},
    };
    for (const Case& c : cases) {
        // The box has zero height at top 5; measuring moves the bottom to 5 plus the text height,
        // e.g. three lines of height L give bottom 5 + 3L.
        Rect r {10, 5, 10 + width, 5};
        const unsigned flags = kDtCalcRect | kDtWordBreak | kDtNoPrefix | kDtCenter; // the measure's 0xC11
        // Pins the OR of the four flags to the literal value named in the comment above, so a
        // change to any flag constant fails here first.
        ASSERT_EQ(flags, 0xC11u);
        const int height = s.canvas.drawText(c.text, &r, flags);
        // Traces the character count of the case's text, enough to tell the cases apart.
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)).size());
        EXPECT_EQ(height, c.lines * line);
        EXPECT_EQ(r.bottom, 5 + c.lines * line);
        // The measured right edge may shrink to the widest line but never passes the box.
        EXPECT_LE(r.right, 10 + width);
    }
    // Measuring draws nothing.
    EXPECT_TRUE(s.inked().empty());
}

// On one line a line break shows as one space, CR LF as much as a lone CR
// or LF.
TEST(DrawTextTest, ALineBreakOnASingleLineIsOneSpace)
{
    TextSurface s;
    const unsigned flags = kDtCalcRect | kDtSingleLine | kDtNoPrefix;
    // A 500-pixel box is wide enough that nothing gets cut; "a b" sets the width and height each
    // break variant must match.
    Rect spaced {0, 0, 500, 0};
    s.canvas.drawText(u"a b", &spaced, flags);
    for (const char16_t* text : {u"a\r\nb", u"a\nb", u"a\rb"}) {
        SCOPED_TRACE(std::char_traits<char16_t>::length(text));
        Rect r {0, 0, 500, 0};
        s.canvas.drawText(text, &r, flags);
        EXPECT_EQ(r.width(), spaced.width());
        EXPECT_EQ(r.height(), spaced.height());
    }
}

TEST(DrawTextTest, EllipsisPrefixAndCentring)
{
    TextSurface s;
    Font& f = *s.canvas.font();
    // Sums per-character advances, with no kerning, so each expectation assumes drawText's width
    // is that plain sum.
    auto widthOf = [&](const std::u32string& t) {
        int w = 0;
        for (char32_t c : t)
            w += f.advance(c);
        return w;
    };
    // END_ELLIPSIS: a line too wide for the box is cut and ends in "...".
    Rect narrow {0, 0, widthOf(U"Hello..."), 0};
    s.canvas.drawText(u"Hello wonderful world", &narrow, kDtCalcRect | kDtSingleLine | kDtEndEllipsis);
    EXPECT_EQ(narrow.width(), widthOf(U"Hello..."));
    Rect fits {0, 0, 500, 0};
    // Text that fits gets no ellipsis even with kDtEndEllipsis, and without kDtSingleLine.
    s.canvas.drawText(u"Hello", &fits, kDtCalcRect | kDtEndEllipsis);
    EXPECT_EQ(fits.width(), widthOf(U"Hello"));

    // NOPREFIX keeps "&"; without it "&" goes and "&&" is one "&".
    struct Case {
        const char16_t* text;
        unsigned flags;
        std::u32string shown;
    };
    // Without kDtNoPrefix a single '&' is dropped, and "&&" shows as one '&'; with the flag the
    // text is measured as it is.
    const Case cases[] = {
        {u"Save & Send", kDtNoPrefix, U"Save & Send"},
        {u"&Save", 0, U"Save"},
        {u"A&&B", 0, U"A&B"},
    };
    for (const Case& c : cases) {
        Rect r {0, 0, 500, 0};
        s.canvas.drawText(c.text, &r, kDtCalcRect | c.flags);
        EXPECT_EQ(r.width(), widthOf(c.shown));
    }

    // CENTER and VCENTER put the ink in the middle of the box.
    TextSurface centred(200, 100);
    Rect box {0, 0, 200, 100};
    centred.canvas.drawText(u"Centre", &box, kDtCenter | kDtVCenter | kDtSingleLine);
    const Rect ink = centred.inked();
    // The ink's centre must be within 3 pixels of x 100 and 4 of y 50, the slack for glyph side
    // bearings and the gap between ascent and ink.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 50, 4);
    TextSurface left(200, 100);
    Rect box2 {0, 0, 200, 100};
    // Flags 0 align left and top, so the ink starts within a few pixels of the box's corner.
    left.canvas.drawText(u"Centre", &box2, 0);
    EXPECT_LT(left.inked().left, 3);
    EXPECT_LT(left.inked().top, 6);
}

TEST(DrawTextTest, SurrogatesAndMissingGlyphsRender)
{
    // A valid pair decodes to one code point; a high half at the end or a lone low half each
    // become U+FFFD, and the neighbouring characters are kept.
    EXPECT_EQ(codePoints(u"a\U0001F600b"), U"a\U0001F600b");
    EXPECT_EQ(codePoints(std::u16string {u'a', char16_t(0xD83D)}), U"a\uFFFD");
    EXPECT_EQ(codePoints(std::u16string {char16_t(0xDE00), u'b'}), U"\uFFFDb");

    // A pair is measured as one character, not two halves.
    TextSurface s;
    Rect pair {0, 0, 500, 0};
    // Measured as a single character: the width equals one advance of U+1F600.
    s.canvas.drawText(u"\U0001F600", &pair, kDtCalcRect);
    EXPECT_EQ(pair.width(), s.canvas.font()->advance(U'\U0001F600'));

    // Characters DejaVu lacks draw its box: ink, nothing thrown or lost.
    for (const char16_t* text : {u"\U0001F600", u"\u4E2D\u6587", u"\xD800", u"x\U0010FFFF"}) {
        TextSurface d(100, 40);
        Rect box {0, 0, 100, 40};
        d.canvas.drawText(text, &box, kDtNoPrefix);
        EXPECT_FALSE(d.inked().empty());
    }
    // Drawing clips to the rectangle given.
    TextSurface clipped(100, 40);
    // A 10 by 10 box far too small for eight 'W's: left, right and bottom of the ink must stay
    // inside it.
    Rect tiny {10, 10, 20, 20};
    clipped.canvas.drawText(u"WWWWWWWW", &tiny, 0);
    const Rect ink = clipped.inked();
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 20);
    EXPECT_LE(ink.bottom, 20);
}

TEST(DrawTextTest, HeightsBeyondTheLargestFaceAreHeldToIt)
{
    // A height from the registry may be any 32-bit value; the face is never
    // drawn above an em of 1000 pixels, and its lines are spaced as drawn.
    const int largest = font(-1000)->lineHeight();
    // The extremes include INT_MIN, whose magnitude does not fit in an int, and heights of both
    // signs.
    for (int height : {std::numeric_limits<int>::min(), -1000000, 1000000, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(height);
        const std::shared_ptr<Font> f = font(height);
        ASSERT_TRUE(f);
        EXPECT_GT(f->ascent(), 0);
        // The ascent must stay positive and within the line, so lines are spaced by what is
        // actually drawn.
        EXPECT_LE(f->ascent(), f->lineHeight());
        EXPECT_EQ(f->lineHeight(), largest);
        TextSurface s(20, 20);
        s.canvas.selectFont(f);
        Rect r {0, 0, 20, 0};
        // Two lines at the clamped height, even on a 20-pixel surface: 2 * largest both as the
        // return value and as the bottom.
        EXPECT_EQ(s.canvas.drawText(u"a\nb", &r, kDtCalcRect), 2 * largest);
        EXPECT_EQ(r.bottom, 2 * largest);
    }
}

TEST(DrawTextTest, OpaqueModeFillsTheLineBackground)
{
    TextSurface s(100, 30);
    s.canvas.setBackgroundMode(BackgroundMode::Opaque);
    s.canvas.setBackgroundColor(rgb(255, 0, 0));
    Rect r {0, 0, 100, 30};
    // An "i" is narrow: the red fill reaches pixel (0,1) at the line's start but not x 90, so the
    // fill spans the drawn text, not the whole box width.
    s.canvas.drawText(u"i", &r, 0);
    EXPECT_EQ(opaque(s.bitmap->pixel(0, 1)), rgb(255, 0, 0));
    EXPECT_EQ(opaque(s.bitmap->pixel(90, 1)), kTextPaper);
}

} // namespace
} // namespace tessel::ui
