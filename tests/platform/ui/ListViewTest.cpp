/*
 * Drives ListView inside dialogs on a UI thread through a ScreenDriver and checks scrolling from
 * two sides: the text snapshot (title, row lines, a scroll line) and the pixels of the composed
 * frame. LongListDialog fills a list with thirty rows and, when owner-drawn, records each DrawItem
 * request; LongListScreen runs it and exposes the list. Tests move the selection with keys, send
 * kWmVScroll requests on the dialog's thread through callOnThread, and tap at frame coordinates.
 * Results in topRow, selected and scrollInfo are checked against values worked out from pageRows
 * and rowHeight. The icon-grid test builds its dialog and list directly on the test thread.
 */
#include "platform/ui/ListView.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/TextSnapshot.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/DialogScreen.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel::ui {
namespace {

using Lines = std::vector<std::string>;

// A colour no system element uses, so frame pixels painted with it can only come from the
// owner-draw handler.
constexpr Color kOwnerColor = rgb(90, 0, 120);

// One DrawItem request as the parent saw it. The defaulted == lets whole vectors of requests be
// compared, and operator<< below lets gtest print a mismatch.
struct Drawn {
    int item;
    Rect rect;
    unsigned state;
    bool operator==(const Drawn&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Drawn& d)
{
    return out << "item " << d.item << " at " << d.rect.left << "," << d.rect.top << "-" << d.rect.right
               << "," << d.rect.bottom << " state " << d.state;
}

// Thirty rows "Row 1" to "Row 30": in rows below the title, or owner-drawn
// at a rectangle, the parent writing down every row it is asked to draw.
template <unsigned Style, bool Placed> class LongListDialog : public Dialog {
public:
    ListView list;
    std::vector<Drawn> drawn;

    // lParam carries a pointer to the DrawItem. The request is recorded, its rectangle is painted
    // solid, and 1 is returned as the handled answer; every other message goes to Dialog.
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == kWmDrawItem) {
            const auto* item = reinterpret_cast<const DrawItem*>(lParam);
            drawn.push_back(Drawn {item->item, item->rect, item->state});
            item->canvas->fillRect(item->rect, Brush::solid(kOwnerColor));
            return 1;
        }
        return Dialog::windowProc(message, wParam, lParam);
    }

protected:
    void onCreate() override
    {
        // Placed puts the list at {0,20,200,120}: 20 pixels below the dialog's client top and 100
        // tall. Tests use this for page = 100 / rowHeight and for frame y = caption + 20. Unplaced
        // uses create's default area.
        if (Placed)
            list.create(this, 1006, Style, Rect {0, 20, 200, 120});
        else
            list.create(this, 1006, Style);
        // Two digits built from u'0', so 1 gives "Row 01" and 30 gives "Row 30", the same text
        // rowName makes; this works only up to 99.
        for (int i = 1; i <= 30; ++i)
            list.insertItem(
                -1, u"Row " + std::u16string(1, u'0' + i / 10) + std::u16string(1, u'0' + i % 10));
        // Focus on the list, so the driver's key presses reach it.
        setFocus(list.handle());
    }
};

template <class D> struct LongListScreen : DialogScreen<D> {
    LongListScreen()
        : DialogScreen<D>(u"Long")
    {
    }
    // Reaches the list inside the dialog held by the screen's thread; the test thread reads it
    // without a thread hop.
    ListView& list() { return this->thread.dialog->list; }
};

std::string rowName(int n)
{
    // Matches the two-digit names the dialog inserts: 7 becomes "Row 07".
    return std::string("Row ") + (n < 10 ? "0" : "") + std::to_string(n);
}

// The lines of the list in the snapshot (between the title and the scroll line).
Lines listLines(const Lines& snapshot)
{
    // Keeps only lines containing "Row ", which leaves out the title and the scroll line because
    // neither contains that text.
    Lines rows;
    for (const std::string& line : snapshot) {
        if (line.find("Row ") != std::string::npos)
            rows.push_back(line);
    }
    return rows;
}

TEST(ListViewScrolling, AfterTwentyDownsTheSelectedRowIsInTheFrame)
{
    TempDeviceRoot root;
    LongListScreen<LongListDialog<ListView::kReport, false>> screen;
    ScreenDriver driver(screen.thread.threadId());
    ASSERT_TRUE(driver.settle());
    // No rectangle was given, so the page size comes from the list's default area.
    const int page = screen.list().pageRows();
    // Twenty rows must not fit, or the selection would never force a scroll.
    ASSERT_LT(page, 20) << "the screen cannot hold thirty rows";
    for (int i = 0; i < 20; ++i)
        driver.key(kVkDown);
    // Twenty presses end on index 19, "Row 20", so the first press selects the first row instead
    // of moving past it.
    EXPECT_EQ(screen.list().selected(), 19);

    // The text: the page of rows ending at the selection, and where it is.
    const Lines snapshot = driver.snapshot();
    const Lines rows = listLines(snapshot);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(page));
    // The selected row is marked "  > * " and the others are indented four spaces. With a page of
    // 7, the rows shown are "Row 14" to "Row 20", and the scroll line reads "scroll 14-20 of 30".
    EXPECT_EQ(rows.back(), "  > * Row 20");
    EXPECT_EQ(rows.front(), "    " + rowName(20 - page + 1));
    EXPECT_NE(std::find(snapshot.begin(), snapshot.end(),
                  "  scroll " + std::to_string(20 - page + 1) + "-20 of 30"),
        snapshot.end());

    // The frame: the highlighted row inside the content, above the soft-key bar.
    Compositor compositor;
    driver.compose(&compositor);
    const Bitmap& frame = compositor.frame();
    const int row = screen.list().rowHeight();
    // The unplaced list starts right under the caption, and the selection is the last row of the
    // page, (page - 1) rows down.
    const int selectedTop = systemMetric(kMetricCaptionHeight) + (page - 1) * row;
    EXPECT_LE(selectedTop + row, frame.height() - systemMetric(kMetricMenuHeight));
    // The middle of the selected row is highlight at x 1 and scroll-bar colour two pixels from the
    // right edge.
    EXPECT_EQ(frame.pixel(1, selectedTop + row / 2), systemColor(kColorHighlight));
    EXPECT_EQ(frame.pixel(frame.width() - 2, selectedTop + row / 2), systemColor(kColorScrollbar))
        << "a scroll bar beside the rows";

    // Back up to the top: the view follows.
    for (int i = 0; i < 19; ++i)
        driver.key(kVkUp);
    // Nineteen presses take index 19 back to 0, and the view scrolls along until row 0 is at the
    // top.
    EXPECT_EQ(screen.list().topRow(), 0);
    EXPECT_EQ(listLines(driver.snapshot()).front(), "  > * Row 01");
}

TEST(ListViewScrolling, VScrollMovesTheViewAndLeavesTheSelection)
{
    TempDeviceRoot root;
    LongListScreen<LongListDialog<ListView::kReport, true>> screen;
    ScreenDriver driver(screen.thread.threadId());
    ASSERT_TRUE(driver.settle());
    ListView& list = screen.list();
    // The placed list is 100 pixels tall, so the page is the number of whole rows that fit in it.
    const int page = 100 / list.rowHeight();
    EXPECT_EQ(list.pageRows(), page) << "the rectangle's height sets the page";
    // Selects row 0; every request below must leave it there.
    driver.key(kVkDown);
    struct Case {
        std::uint32_t code;
        int thumb;
        int top;
    };
    // With a page of 5, the tops go 1, 6, 5, 25, 25 (already at the bottom), 7, 2 and then 0.
    // kSbBottom stops at 30 - page, so the last page is full.
    const Case cases[] = {
        {kSbLineDown, 0, 1},
        {kSbPageDown, 0, 1 + page},
        {kSbLineUp, 0, page},
        {kSbBottom, 0, 30 - page},
        {kSbLineDown, 0, 30 - page},
        {kSbThumbPosition, 7, 7},
        {kSbPageUp, 0, std::max(0, 7 - page)},
        {kSbTop, 0, 0},
    };
    const WindowHandle handle = list.handle();
    for (const Case& c : cases) {
        callOnThread(screen.thread.threadId(), [&] {
            // wParam carries the thumb position from bit 16 up and the request code in the low
            // bits; the send runs on the dialog's thread through callOnThread.
            return sendMessage(handle, kWmVScroll, (static_cast<std::uint64_t>(c.thumb) << 16) | c.code, 0);
        });
        EXPECT_EQ(list.topRow(), c.top) << "request " << c.code;
        // The scroll bar's position must follow topRow for each request.
        EXPECT_EQ(list.scrollInfo().position, c.top) << "request " << c.code;
        EXPECT_EQ(list.selected(), 0) << "request " << c.code;
    }
    // Row 0 is still selected but now out of view, so no line in the snapshot is marked.
    callOnThread(screen.thread.threadId(), [&] { return sendMessage(handle, kWmVScroll, kSbBottom, 0); });
    const Lines rows = listLines(driver.snapshot());
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(page));
    EXPECT_EQ(rows.back(), "    Row 30") << "the selection scrolled out of view";
    driver.key(kVkDown);
    // Down selects row 1, and the list scrolls back just far enough to put it at the top.
    EXPECT_EQ(list.topRow(), 1) << "moving the selection brings it back into view";
}

TEST(ListViewScrolling, OwnerDrawnRowsGetDrawItemWithTheirRectanglesAndState)
{
    TempDeviceRoot root;
    LongListScreen<LongListDialog<ListView::kReport | ListView::kOwnerDraw, true>> screen;
    ScreenDriver driver(screen.thread.threadId());
    ASSERT_TRUE(driver.settle());
    ListView& list = screen.list();
    const int page = list.pageRows();
    const int row = list.rowHeight();
    // page + 2 presses select index page + 1, so the view has scrolled by two rows.
    for (int i = 0; i < page + 2; ++i)
        driver.key(kVkDown);
    ASSERT_EQ(list.topRow(), 2);
    Compositor compositor;
    driver.compose(&compositor);
    std::vector<Drawn> expected;
    // Row rectangles are in list coordinates and stop short of the vertical scroll bar.
    const int width = 200 - systemMetric(kMetricVScrollWidth);
    for (int k = 0; k < page; ++k)
        expected.push_back(Drawn {2 + k, Rect {0, k * row, width, (k + 1) * row},
            2 + k == page + 1 ? kOdsSelected | kOdsFocus : 0u});
    // The window front end draws what the compositor made, so one compose
    // asks each row shown once, and no row out of view.
    EXPECT_EQ(screen.thread.dialog->drawn, expected);
    // The list's top in the frame: caption, then the 20-pixel offset from the list's placement.
    const int top = systemMetric(kMetricCaptionHeight) + 20;
    EXPECT_EQ(compositor.frame().pixel(5, top + 1), kOwnerColor);
    // The first pixel row below the page is the dialog's window colour: owner drawing stays within
    // the list.
    EXPECT_EQ(compositor.frame().pixel(5, top + page * row + 1), systemColor(kColorWindow))
        << "nothing below the list's rectangle";
}

// A tap lands on the row drawn where it was made, though rows were removed
// between the frame and the tap; on nothing when that row has gone.
TEST(ListViewScrolling, ATapAfterRowsWereRemovedTakesTheRowItWasMadeOn)
{
    struct Case {
        const char* what;
        int scrolledTo; // the first row shown when the frame is made
        int removeFrom; // rows [removeFrom, removeFrom + 5) go after it
        int tappedLine; // line of the list in the frame
        std::string expected; // the row selected, empty for none
    };
    const Case cases[] = {
        {"rows removed below the view pull it up", 22, 25, 0, rowName(23)},
        {"rows removed above the view move its rows up", 10, 0, 0, rowName(11)},
        {"the tapped row itself removed", 0, 0, 2, ""},
        {"rows removed below a view that stays move nothing", 0, 20, 1, rowName(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDeviceRoot root;
        LongListScreen<LongListDialog<ListView::kReport, true>> screen;
        ScreenDriver driver(screen.thread.threadId());
        ASSERT_TRUE(driver.settle());
        ListView& list = screen.list();
        ASSERT_EQ(list.pageRows(), 100 / list.rowHeight());
        // Top 22 is reachable only if 22 + page ≤ 30, because kSbBottom's limit is 30 - page.
        ASSERT_LE(22 + list.pageRows(), 30) << "the first row shown can be 22";
        const WindowHandle handle = list.handle();
        callOnThread(screen.thread.threadId(), [&] {
            return sendMessage(
                handle, kWmVScroll, (static_cast<std::uint64_t>(c.scrolledTo) << 16) | kSbThumbPosition, 0);
        });
        ASSERT_EQ(list.topRow(), c.scrolledTo);
        Compositor compositor;
        driver.compose(&compositor);
        // Rows are removed on the list's thread after the frame was composed and before the tap,
        // so the list changes between what was seen and the tap.
        callOnThread(screen.thread.threadId(), [&] {
            for (int i = 0; i < 5; ++i)
                list.deleteItem(c.removeFrom);
            return std::int64_t(0);
        });
        const int row = list.rowHeight();
        // x 60 is inside the list; y is the caption, the list's 20-pixel offset, then the middle
        // of the tapped line.
        driver.tap(60, systemMetric(kMetricCaptionHeight) + 20 + c.tappedLine * row + row / 2);
        // A negative index means no selection and maps to empty text; the text is narrowed
        // character by character, which suits these ASCII names.
        const std::u16string chosen = list.selected() < 0 ? u"" : list.itemText(list.selected());
        EXPECT_EQ(std::string(chosen.begin(), chosen.end()), c.expected);
    }
}

TEST(ListViewScrolling, TheIconViewIsAGridThatScrollsByGridRows)
{
    TempDeviceRoot root;
    Dialog dialog;
    dialog.createModeless(u"Pictures");
    ListView grid;
    // A 240 by 140 list with 40-pixel icons spaced 56 by 64.
    ASSERT_TRUE(grid.create(&dialog, 0xF04, ListView::kIcon, Rect {0, 0, 240, 140}));
    auto icons = std::make_shared<ImageList>(40, 40);
    icons->add(Bitmap(40, 40, rgb(0, 0, 200)), rgb(255, 255, 255));
    grid.setImageList(icons);
    grid.setIconSpacing(56, 64);
    for (int i = 0; i < 10; ++i)
        grid.setItemImage(grid.insertItem(-1, u"P" + std::u16string(1, u'0' + i)), 0);
    // Four columns and two visible grid rows, the whole cells that fit in 240/56 and 140/64; ten
    // items make three grid rows.
    EXPECT_EQ(grid.columns(), 4);
    EXPECT_EQ(grid.pageRows(), 2);
    setFocus(grid.handle());
    struct Case {
        std::uint32_t key;
        std::int64_t answer;
        int selected;
        int top;
    };
    // windowProc answers 0 when it handles a key and kKeyLeft when the selection cannot move that
    // way. From no selection, the first Right selects index 0. Down adds a column count (1 → 5 →
    // 9) and scrolls grid row 2 into view. Down and Right at index 9, Up on the top grid row, and
    // Left at index 0 are refused.
    const Case cases[] = {
        {kVkRight, 0, 0, 0},
        {kVkRight, 0, 1, 0},
        {kVkDown, 0, 5, 0},
        {kVkDown, 0, 9, 1},
        {kVkDown, kKeyLeft, 9, 1},
        {kVkRight, kKeyLeft, 9, 1},
        {kVkUp, 0, 5, 1},
        {kVkUp, 0, 1, 0},
        {kVkUp, kKeyLeft, 1, 0},
        {kVkLeft, 0, 0, 0},
        {kVkLeft, kKeyLeft, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grid.windowProc(kWmKeyDown, c.key, 0), c.answer) << "key " << c.key;
        EXPECT_EQ(grid.selected(), c.selected) << "key " << c.key;
        EXPECT_EQ(grid.topRow(), c.top) << "key " << c.key;
    }
    // With the view at grid row 1, hit points are list coordinates. (60,10) is column 1 of the
    // first visible grid row, index 5. x 230 is past four 56-pixel columns. (60,70) is index 9.
    // (120,70) would be index 10, which does not exist.
    grid.select(9);
    EXPECT_EQ(grid.hitTest(60, 10), 5) << "second cell of the first grid row in view";
    EXPECT_EQ(grid.hitTest(230, 10), -1) << "right of the last column";
    EXPECT_EQ(grid.hitTest(60, 70), 9);
    EXPECT_EQ(grid.hitTest(120, 70), -1) << "past the last item";
    // The snapshot lists grid rows 1 and 2 (P4 to P9), with P9 marked, and counts scrolling in
    // grid rows: 2-3 of 3.
    EXPECT_EQ(textSnapshot(),
        (Lines {"== Pictures ==", "    P4", "    P5", "    P6", "    P7", "    P8", "  > * P9",
            "  scroll 2-3 of 3"}));
}

} // namespace
} // namespace tessel::ui
