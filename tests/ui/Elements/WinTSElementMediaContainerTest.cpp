/*
 * Tests the media grid element, CWinTSElementMediaContainer, as it adds files, keeps its limits,
 * stores changes into its media list, handles keys and the file chooser, and draws thumbnails.
 * Each test works in a TempDeviceRoot and builds a Grid fixture: a CVXLMediaListElement with image
 * and video limits and optional engine items, a modeless dialog, and the element created over
 * both. Files are added with backslash phone paths and reach the engine list only through Store,
 * which the tests call repeatedly because each call makes one change. Refusals raise a
 * notification that mediaNotice reads and dismisses, so each check sees only the notice from the
 * action just before it.
 */
#include "ui/Elements/WinTSElementMediaContainer.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/screens/elements/VXLMediaListElement.h"
#include "platform/kernel/TextCodec.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListPicker.h"
#include "platform/ui/Notification.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/JpegFixture.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"
#include "tests/ui/Elements/ScreenColours.h"
#include "ui/WinTSMessages.h"
#include "ui/WinTSRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tessel;
using Paths = std::vector<std::u16string>;
using MediaContainer = CWinTSElementMediaContainer;

// A media container over its own media list, in a dialog.
struct Grid {
    explicit Grid(std::int32_t images, std::int32_t videos, const std::vector<std::string>& engineItems = {})
    {
        // setLimits takes videos before images, the reverse of the constructor's parameter order.
        media.setLimits(videos, images);
        for (const std::string& id : engineItems) {
            // Each engine item is allocated here and handed to the media list through adopt; the
            // Store test relies on the list deleting the items it was handed.
            auto* item = new CVXLMediaItem;
            item->setId(id.c_str());
            media.adopt(item);
        }
        host.createModeless(u"Compose");
        element = std::make_unique<MediaContainer>(WinTSElementLink {
            kWmLayoutSetElement, kWmElementResized, kWmElementChanged, kWmElementCommandsChanged, nullptr});
        // Create binds the element to both the dialog and the media list, so engine items adopted
        // above are already there when it is created.
        element->Create(&host, &media, ui::Rect {0, 30, 240, 300}, 0xE00, 0x50000000);
    }
    ~Grid()
    {
        // The element is destroyed first, while the dialog it was created in still exists.
        element.reset();
        host.destroy();
    }
    std::vector<std::string> engine() const
    {
        // The engine list's ids, in its order, as narrow strings; tests compare them with the ids
        // they expect after each Store.
        std::vector<std::string> ids;
        for (std::uint32_t i = 0; i < media.count(); ++i)
            ids.push_back(media.at(i)->id().c_str());
        return ids;
    }
    std::vector<std::u16string> menu() const
    {
        std::vector<std::u16string> texts;
        for (int n = 0; n < element->GetMenuItemCount(); ++n) {
            // Only each item's text is kept; flags and command are read and dropped.
            std::uint32_t flags = 0;
            std::uint32_t command = 0;
            std::u16string text;
            element->GetMenuItem(n, &flags, &command, &text);
            texts.push_back(text);
        }
        return texts;
    }

    // Declared before element, so the media list and dialog are built before the element's
    // constructor runs.
    CVXLMediaListElement media;
    ui::Dialog host;
    std::unique_ptr<MediaContainer> element;
};

std::u16string mediaNotice()
{
    // With no notification up the result is empty, which the refusal tables use to mean
    // "accepted".
    ui::Notification* shown = ui::Notification::current();
    if (!shown)
        return u"";
    std::vector<std::u16string> lines;
    shown->describe(&lines);
    // Dismissing means the next call sees only a notice raised after this one.
    ui::Notification::dismiss();
    // Only the second described line is returned; a notice with one line or none reads as empty.
    return lines.size() > 1 ? lines[1] : u"";
}

std::string pictures(const std::string& name)
{
    // Forward-slash path relative to the device root, the form writeFile takes.
    return "My Documents/My Pictures/" + name;
}

std::u16string phonePath(const std::string& name)
{
    // The same file as the element sees it: rooted, backslash-separated, UTF-16.
    return u"\\My Documents\\My Pictures\\" + kernel::utf8ToWide(name);
}

TEST(WinTSElementMediaContainer, TheElementsLimitsRefuseWithTheirMessage)
{
    TempDeviceRoot root;
    struct Add {
        const char* file;
        const char16_t* refusal; // empty: accepted
    };
    struct Case {
        std::int32_t images;
        std::int32_t videos;
        std::vector<Add> adds;
        // Expected capacity() for the limits; the rows below show min(30, images + videos), with a
        // negative limit counting as 0, e.g. {-1, 1} gives 1 and {25, 25} gives 30.
        int capacity;
    };
    const Case cases[] = {
        {0, 1,
            {{"a.jpg", u"This message is limited to 0 images"}, {"v.3gp", u""},
                {"w.3gp", u"This message is limited to 1 videos"}},
            1},
        {2, 0,
            {{"a.jpg", u""}, {"v.3gp", u"This message is limited to 0 videos"}, {"b.png", u""},
                {"c.jpg", u"This message is limited to 2 images"}},
            2},
        {1, 1, {{"v.3gp", u""}, {"a.jpg", u""}, {"b.jpg", u"This message is limited to 1 images"}}, 2},
        // The grid holds 30 whatever the limits say.
        {25, 25, {{"a.jpg", u""}}, 30},
        // A limit below 0 takes nothing.
        {-1, 1, {{"a.jpg", u"This message is limited to 0 images"}}, 1},
    };
    // Every file is one byte, so the size limit never refuses anything here.
    for (const char* file : {"a.jpg", "b.png", "c.jpg", "v.3gp", "w.3gp"})
        root.writeFile(pictures(file), "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.images) + " images, " + std::to_string(c.videos) + " videos");
        // A fresh grid per case, so one case's adds cannot use up another's limit.
        Grid grid(c.images, c.videos);
        EXPECT_EQ(grid.element->capacity(), c.capacity);
        Paths accepted;
        for (const Add& add : c.adds) {
            SCOPED_TRACE(add.file);
            const bool taken = grid.element->AddFile(phonePath(add.file));
            // A file counts as taken exactly when its expected refusal text is empty.
            EXPECT_EQ(taken, *add.refusal == u'\0');
            // An accepted add must raise no notice, and a refused one exactly its own message.
            EXPECT_EQ(mediaNotice(), add.refusal);
            if (taken)
                accepted.push_back(phonePath(add.file));
        }
        EXPECT_EQ(grid.element->paths(), accepted);
        EXPECT_TRUE(grid.engine().empty()) << "a refused or an accepted file waits for Store";
    }
}

TEST(WinTSElementMediaContainer, AFileOfExactlyTheSizeLimitIsTakenAndOneKilobyteMoreIsNot)
{
    TempDeviceRoot root;
    // 2'097'152 bytes is exactly 2048 KB and is accepted; 2'098'176 is 2049 KB, one kilobyte over,
    // and is refused.
    root.writeFile(pictures("limit.jpg"), std::string(2'097'152, 'x'));
    root.writeFile(pictures("over.jpg"), std::string(2'098'176, 'x'));
    root.writeFile(pictures("small.jpg"), std::string(20'480, 'x'));
    Grid grid(5, 0);
    EXPECT_TRUE(grid.element->AddFile(phonePath("limit.jpg")));
    EXPECT_EQ(mediaNotice(), u"");
    EXPECT_FALSE(grid.element->AddFile(phonePath("over.jpg")));
    EXPECT_EQ(mediaNotice(), u"This file is 2049 KB; files over 2048 KB cannot be added.");

    // The limit is UIConfig's, in kilobytes.
    registryWriteDword(u"UIConfig", u"MediaMaxSize", 19);
    // The grid was built before the registry write, so the element reads MediaMaxSize when a file
    // is added, not when it is created; the 20 KB file is now over the 19 KB limit.
    EXPECT_FALSE(grid.element->AddFile(phonePath("small.jpg")));
    EXPECT_EQ(mediaNotice(), u"This file is 20 KB; files over 19 KB cannot be added.");
    // Neither refused file gets a slot.
    EXPECT_EQ(grid.element->paths(), (Paths {phonePath("limit.jpg")}));
}

// Store makes one change per call: the first slot the engine lacks, else
// the first engine item no slot shows. Removed items the list was handed
// are deleted with it (ASan sees a leak or a double delete).
TEST(WinTSElementMediaContainer, EachStoreMakesOneChange)
{
    TempDeviceRoot root;
    root.writeFile(pictures("a.jpg"), "x");
    root.writeFile(pictures("b.jpg"), "x");
    // The engine starts with old.jpg, and the limit of 3 leaves room for exactly a and b.
    Grid grid(3, 0, {"\\My Documents\\My Pictures\\old.jpg"});
    ASSERT_TRUE(grid.element->AddFile(phonePath("a.jpg")));
    ASSERT_TRUE(grid.element->AddFile(phonePath("b.jpg")));
    const std::string old = "\\My Documents\\My Pictures\\old.jpg";
    const std::string a = "\\My Documents\\My Pictures\\a.jpg";
    const std::string b = "\\My Documents\\My Pictures\\b.jpg";
    // First Store: the engine lacks a's slot, so a is appended; b waits for the next call.
    grid.element->Store();
    EXPECT_EQ(grid.engine(), (std::vector<std::string> {old, a}));
    // The stored a.jpg item is marked as an image.
    EXPECT_TRUE(grid.media.at(1)->isImage());
    grid.element->Store();
    EXPECT_EQ(grid.engine(), (std::vector<std::string> {old, a, b}));
    grid.element->Store();
    EXPECT_EQ(grid.engine(), (std::vector<std::string> {old, a, b})) << "nothing left to do";

    // Removing two thumbnails takes two Stores too.
    grid.element->list().select(0);
    // Removing row 0 twice takes old and then a, because after the first removal the rows shift up
    // and a is in row 0.
    grid.element->RemoveSelected();
    grid.element->list().select(0);
    grid.element->RemoveSelected();
    EXPECT_EQ(grid.element->list().itemCount(), 1) << "the removed thumbnails go at once";
    // With nothing left to add, each Store removes the first engine item no slot shows: old first,
    // then a.
    grid.element->Store();
    EXPECT_EQ(grid.engine(), (std::vector<std::string> {a, b}));
    grid.element->Store();
    EXPECT_EQ(grid.engine(), (std::vector<std::string> {b}));
    // One file against a limit of 3 leaves room to add, and a row remains to remove.
    EXPECT_EQ(grid.menu(), (std::vector<std::u16string> {u"Add", u"Remove"}));
}

// A grid of three; the selection before the key, the key, whether the
// element takes it and the selection after it.
TEST(WinTSElementMediaContainer, ArrowKeysWalkTheGridAndUpAndDownLeaveItAtItsEnds)
{
    TempDeviceRoot root;
    struct Case {
        int before;
        std::uint32_t key;
        bool handled;
        int after;
    };
    const Case cases[] = {
        {1, ui::kVkLeft, true, 0},
        {0, ui::kVkLeft, true, -1},
        {-1, ui::kVkLeft, true, 2},
        {0, ui::kVkUp, false, 0},
        {2, ui::kVkUp, true, 1},
        {-1, ui::kVkUp, true, 2},
        {1, ui::kVkRight, true, 2},
        {2, ui::kVkRight, true, -1},
        {-1, ui::kVkRight, true, 0},
        {2, ui::kVkDown, false, 2},
        {0, ui::kVkDown, true, 1},
        {1, ui::kVkEscape, false, 1},
    };
    // Three rows under a limit of 5; every case reuses this grid.
    Grid grid(5, 0, {"\\a\\1.jpg", "\\a\\2.jpg", "\\a\\3.jpg"});
    ASSERT_EQ(grid.element->list().itemCount(), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " key " + std::to_string(c.key));
        // Each case sets its own starting selection, so no case depends on the one before it.
        grid.element->list().select(c.before);
        EXPECT_EQ(grid.element->OnKey(c.key), c.handled);
        EXPECT_EQ(grid.element->list().selected(), c.after);
    }

    Grid empty(5, 0);
    // Up and Down are not taken by an empty grid, but Left is, matching the -1 cases in the table:
    // Left and Right cycle through "nothing selected".
    EXPECT_FALSE(empty.element->OnKey(ui::kVkUp));
    EXPECT_FALSE(empty.element->OnKey(ui::kVkDown));
    EXPECT_TRUE(empty.element->OnKey(ui::kVkLeft));
}

TEST(WinTSElementMediaContainer, EnterOpensTheChooserAndItsFileJoinsTheGrid)
{
    TempDeviceRoot root;
    // Only .jpg and .png files are offered, so c.gif never appears in the chooser.
    registryWrite(u"UIConfig", u"MediaFilter", u"*.jpg;*.png");
    root.writeFile(pictures("a.jpg"), "x");
    root.writeFile(pictures("Trip/b.png"), "x");
    root.writeFile(pictures("c.gif"), "x");
    Grid grid(5, 0);
    // An empty grid offers Add alone, since there is nothing to remove.
    EXPECT_EQ(grid.menu(), (std::vector<std::u16string> {u"Add"}));
    // Answer 0 picks Trip\b.png rather than a.jpg, so the entry from the subfolder comes first in
    // the chooser.
    ui::scriptPickerAnswer(0);
    EXPECT_TRUE(grid.element->OnKey(ui::kVkReturn));
    EXPECT_EQ(grid.element->paths(), (Paths {u"\\My Documents\\My Pictures\\Trip\\b.png"}));
    ASSERT_EQ(grid.element->list().itemCount(), 1);
    // A row shows only the file name, not its folder.
    EXPECT_EQ(grid.element->list().itemText(0), u"b.png");
    EXPECT_EQ(grid.menu(), (std::vector<std::u16string> {u"Add", u"Remove"}));

    // A cancelled chooser changes nothing.
    ui::scriptPickerAnswer(-1);
    // The Add menu command opens the same chooser as Enter.
    grid.element->ExecuteMenuItem(MediaContainer::kCommandAdd);
    EXPECT_EQ(grid.element->paths().size(), 1u);
}

// The chooser's extended flags by the device's OEM text and by what is chosen.
TEST(WinTSElementMediaContainer, OneDevicesChooserOpensWithoutFlag0x200)
{
    TempDeviceRoot root;
    struct Case {
        const char* oem;
        std::uint32_t command;
        const char* logged;
    };
    const Case cases[] = {
        {"SPH-i325", MediaContainer::kChoosePicture,
            "\\My Documents\\My Pictures: flags 0x0, extended 0x30002"},
        {"SPH-i325", MediaContainer::kChooseVideo, "\\My Documents\\My Videos: flags 0x0, extended 0x30012"},
        {"SPH-i330", MediaContainer::kChoosePicture,
            "\\My Documents\\My Pictures: flags 0x0, extended 0x30202"},
        {"Tessel Phone", MediaContainer::kChooseVideo,
            "\\My Documents\\My Videos: flags 0x0, extended 0x30212"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oem);
        // The OEM text is written before the grid is made, for each case separately.
        root.writeDeviceConf(std::string("oem.info = ") + c.oem + "\n");
        Grid grid(5, 5);
        // The choose command is sent straight to the window procedure, with no menu involved.
        grid.element->windowProc(ui::kWmCommand, c.command, 0);
        const std::vector<std::string> lines = testLines(root.readFile("log/openfile.log"));
        ASSERT_FALSE(lines.empty());
        // Only the last log line counts, since every case appends to the same log.
        EXPECT_EQ(lines.back(), c.logged);
    }
}

// 31 engine items: the grid lists 30, Store removes none of them, and the
// one beyond counts against the limit.
TEST(WinTSElementMediaContainer, AnEngineItemBeyondThirtyIsKeptAndCounted)
{
    TempDeviceRoot root;
    std::vector<std::string> ids;
    for (int i = 0; i < 31; ++i)
        ids.push_back("\\My Documents\\My Pictures\\p" + std::to_string(i) + ".jpg");
    root.writeFile(pictures("new.jpg"), "x");
    Grid grid(40, 0, ids);
    // Only 30 rows are shown, though the engine holds 31 items.
    EXPECT_EQ(grid.element->list().itemCount(), 30);
    grid.element->Store();
    // Neither Store removes the unlisted item, although no slot shows it.
    grid.element->Store();
    EXPECT_EQ(grid.engine(), ids);
    // 30 shown plus one unlisted leaves no room, so Add is gone from the menu.
    EXPECT_EQ(grid.menu(), (std::vector<std::u16string> {u"Remove"})) << "30 shown and one more: full";

    grid.element->list().select(29);
    // Row 29 is the last row shown, p29.jpg.
    grid.element->RemoveSelected();
    EXPECT_FALSE(grid.element->AddFile(phonePath("new.jpg"))) << "29 shown and the unlisted one are 30";
    grid.element->Store();
    std::vector<std::string> left = ids;
    // p29.jpg is the only id that goes; p30.jpg, never shown, stays.
    left.erase(left.begin() + 29);
    EXPECT_EQ(grid.engine(), left) << "only the removed one goes";
}

// A file added after a removal takes the freed slot but shows in the last
// row; a refresh keeps that file marked, so Remove takes it and no other.
TEST(WinTSElementMediaContainer, ARefreshKeepsMarkedTheFileInAFreedSlot)
{
    TempDeviceRoot root;
    root.writeFile(pictures("d.jpg"), "x");
    Grid grid(5, 0, {"\\a\\a.jpg", "\\a\\b.jpg", "\\a\\c.jpg"});
    grid.element->list().select(0);
    // Removing row 0 frees a.jpg's slot for the next file added.
    grid.element->RemoveSelected();
    ASSERT_TRUE(grid.element->AddFile(phonePath("d.jpg")));
    ASSERT_EQ(grid.element->list().itemText(2), u"d.jpg");
    // The new file, in the last row, is selected before the Stores and the Refresh.
    grid.element->list().select(2);
    grid.element->Store();
    // Two Stores: one removes a.jpg and one appends d.jpg.
    grid.element->Store();
    ASSERT_EQ(grid.engine(),
        (std::vector<std::string> {"\\a\\b.jpg", "\\a\\c.jpg", "\\My Documents\\My Pictures\\d.jpg"}));

    grid.element->Refresh(&grid.media);
    // After Refresh the selection mark still points at d.jpg's row.
    const int mark = grid.element->list().selectionMark();
    ASSERT_GE(mark, 0);
    EXPECT_EQ(grid.element->list().itemText(mark), u"d.jpg");
    grid.element->RemoveSelected();
    EXPECT_EQ(grid.element->paths(), (Paths {u"\\a\\b.jpg", u"\\a\\c.jpg"}));
}

// The engine holds a file once. A file the grid shows already, from the
// engine or added and not yet stored, is not added again: no second row,
// no notice, its own row selected, and the limit still has room for
// another file; once stored, the engine holds each file once.
TEST(WinTSElementMediaContainer, AFileTheGridShowsAlreadyIsNotAddedAgain)
{
    TempDeviceRoot root;
    for (const char* file : {"a.jpg", "b.jpg", "c.jpg"})
        root.writeFile(pictures(file), "x");
    const std::string a = "\\My Documents\\My Pictures\\a.jpg";
    const std::string b = "\\My Documents\\My Pictures\\b.jpg";
    const std::string c = "\\My Documents\\My Pictures\\c.jpg";
    Grid grid(3, 0, {a});
    // Clears a notice left up by an earlier grid, so the empty-notice checks below see only this
    // test's adds.
    mediaNotice(); // one an earlier grid left up
    grid.element->Refresh(&grid.media);
    ASSERT_TRUE(grid.element->AddFile(phonePath("b.jpg")));
    struct Case {
        const char* file;
        int row;
    };
    const Case cases[] = {{"a.jpg", 0}, {"b.jpg", 1}, {"a.jpg", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The other row is selected first, so the check below shows that the element moved the
        // selection to the file's own row.
        grid.element->list().select(c.row == 0 ? 1 : 0);
        // Both the engine's a.jpg and the added but unstored b.jpg are refused, with no notice.
        EXPECT_FALSE(grid.element->AddFile(phonePath(c.file)));
        EXPECT_EQ(mediaNotice(), u"");
        EXPECT_EQ(grid.element->list().itemCount(), 2);
        EXPECT_EQ(grid.element->list().selected(), c.row);
    }
    // a and b count once each against the limit of 3, so c still fits.
    EXPECT_TRUE(grid.element->AddFile(phonePath("c.jpg"))) << "the limit of 3 counts each file once";
    for (int i = 0; i < 3; ++i)
        grid.element->Store();
    EXPECT_EQ(grid.engine(), (std::vector<std::string> {a, b, c}));
    EXPECT_NE(
        root.readFile("log/ui.log").find("media already in the message, not added again"), std::string::npos);
}

TEST(WinTSElementMediaContainer, RefreshDropsAnItemWithoutAPhonePath)
{
    TempDeviceRoot root;
    Grid grid(5, 0, {"\\a\\1.jpg", "plain.jpg", "\\a\\2.jpg"});
    // Creating the grid alone drops "plain.jpg", which has no leading backslash, from the engine
    // list itself, not just from the rows.
    EXPECT_EQ(grid.engine(), (std::vector<std::string> {"\\a\\1.jpg", "\\a\\2.jpg"}));
    EXPECT_EQ(grid.element->paths(), (Paths {u"\\a\\1.jpg", u"\\a\\2.jpg"}));
}

// "RRGGBB" as the channel that clearly leads, or "mixed".
std::string leading(const std::string& hex)
{
    // Each channel is two hex digits; e.g. "DC1414" gives r = 220, g = 20, b = 20, which reads as
    // red.
    const int r = std::stoi(hex.substr(0, 2), nullptr, 16);
    const int g = std::stoi(hex.substr(2, 2), nullptr, 16);
    const int b = std::stoi(hex.substr(4, 2), nullptr, 16);
    if (r > 200 && g < 60 && b < 60)
        return "red";
    if (b > 200 && r < 60 && g < 60)
        return "blue";
    if (g > 200 && r < 60 && b < 60)
        return "green";
    if (r > 230 && g > 230 && b > 230)
        return "white";
    // The hex is kept in the fallback so a failed check shows the sampled colour.
    return "mixed " + hex;
}

// "MediaViewCount" caps the items the grid is tall enough for; a cap of 0 or
// above the items makes room for them all, whatever its size.
TEST(WinTSElementMediaContainer, TheGridIsTallEnoughForAtMostMediaViewCountItems)
{
    TempDeviceRoot root;
    Grid grid(30, 0);
    constexpr int kItems = 10;
    for (int i = 0; i < kItems; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        root.writeFile(pictures(name), "x");
        ASSERT_TRUE(grid.element->AddFile(phonePath(name)));
    }
    // Columns per row, as laid out; the test needs more than one row of items.
    const int columns = grid.element->list().columns();
    ASSERT_GT(columns, 0);
    ASSERT_LT(columns, kItems) << "more than one row";
    struct Case {
        std::uint32_t viewCount;
        int items;
    };
    const Case cases[] = {
        {0, kItems},
        {1, 1},
        {static_cast<std::uint32_t>(columns + 1), columns + 1},
        {kItems, kItems},
        {kItems + 1, kItems},
        {0x7FFFFFFF, kItems},
        {0x80000000, kItems},
        {0xFFFFFFFF, kItems},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewCount);
        registryWriteDword(u"UIConfig", u"MediaViewCount", c.viewCount);
        // Layout runs again after each registry write, so the element reads MediaViewCount while
        // laying out.
        grid.element->Layout(grid.element->contentRect());
        // Ceiling division: with 4 columns, 5 items need (5 + 3) / 4 = 2 rows.
        const int rows = (c.items + columns - 1) / columns;
        // Even a one-item cap leaves the list at least one line tall.
        EXPECT_EQ(grid.element->listRect().height(),
            std::max(CWinTSElement::lineHeight(), rows * grid.element->list().rowHeight()));
    }
}

// The colours at the middle of the first four cells the grid shows; none
// when it shows nothing.
std::vector<std::string> firstRowColours(const TempDeviceRoot& root, Grid& grid)
{
    ui::Compositor compositor;
    // Draws the screen so the grid's pixels can be sampled.
    compositor.compose();
    const ui::Rect at = grid.element->list().shownAt();
    if (at.empty())
        return {};
    const int cell = grid.element->list().rowHeight();
    std::vector<std::pair<int, int>> spots;
    for (int i = 0; i < 4; ++i)
        spots.emplace_back(at.left + i * cell + cell / 2, at.top + cell / 2);
    return pngColours(root, spots);
}

TEST(WinTSElementMediaContainer, ThumbnailsAreThePicturesThemselves)
{
    TempDeviceRoot root;
    auto solid = [](unsigned char r, unsigned char g, unsigned char b) {
        // The row callback fills every pixel of each row with the same colour.
        return testJpeg(640, 480, 3, 90, [=](unsigned, unsigned char* row) {
            for (int x = 0; x < 640; ++x) {
                row[x * 3] = r;
                row[x * 3 + 1] = g;
                row[x * 3 + 2] = b;
            }
        });
    };
    root.writeFile(pictures("red.jpg"), solid(220, 20, 20));
    root.writeFile(pictures("blue.jpg"), solid(20, 20, 220));
    // Not a picture at all; it has to fall back to the blank thumbnail.
    root.writeFile(pictures("broken.jpg"), "no picture at all");
    // A video shows UIConfig's video icon.
    root.writeFile("Windows/video.jpg", solid(20, 220, 20));
    registryWrite(u"UIConfig", u"videoIcon", u"\\Windows\\video.jpg");
    Grid grid(5, 5,
        {"\\My Documents\\My Pictures\\red.jpg", "\\My Documents\\My Pictures\\broken.jpg",
            "\\My Documents\\My Pictures\\blue.jpg", "\\My Documents\\My Videos\\clip.3gp"});
    // One thumbnail per item, the broken picture and the video included.
    EXPECT_EQ(grid.element->cachedThumbnails(), 4);
    grid.element->Refresh(&grid.media);
    EXPECT_EQ(grid.element->cachedThumbnails(), 4) << "each picture is decoded once";

    const std::vector<std::string> colours = firstRowColours(root, grid);
    ASSERT_FALSE(colours.empty()) << "the grid is shown";
    ASSERT_EQ(colours.size(), 4u);
    // The colours follow the engine's item order: red, broken, blue, video.
    EXPECT_EQ(leading(colours[0]), "red");
    EXPECT_EQ(leading(colours[1]), "white") << "a file that is no picture shows the blank thumbnail";
    EXPECT_EQ(leading(colours[2]), "blue");
    EXPECT_EQ(leading(colours[3]), "green");
}

// An album far larger than the cache, scrolled through by the engine a few
// items at a time: the image list holds no more than the blank one and the
// cached thumbnails, and the shown items still show their own pictures.
TEST(WinTSElementMediaContainer, ScrollingALargeAlbumKeepsTheImageListWithinTheCache)
{
    TempDeviceRoot root;
    auto solid = [](unsigned char r, unsigned char b) {
        // Tiny solid pictures, so 200 of them stay quick to decode.
        return testJpeg(16, 16, 3, 90, [=](unsigned, unsigned char* row) {
            for (int x = 0; x < 16; ++x) {
                row[x * 3] = r;
                row[x * 3 + 1] = 20;
                row[x * 3 + 2] = b;
            }
        });
    };
    const std::string red = solid(220, 20);
    const std::string blue = solid(20, 220);
    constexpr int kAlbum = 200;
    constexpr int kStep = 7;
    auto albumId = [](int i) { return "\\My Documents\\My Pictures\\album" + std::to_string(i) + ".jpg"; };
    // Odd-numbered album pictures are blue, even-numbered ones red.
    for (int i = 0; i < kAlbum; ++i)
        root.writeFile(pictures("album" + std::to_string(i) + ".jpg"), i % 2 ? blue : red);
    // The image limit equals the slot count, so each window of the album fills every slot.
    Grid grid(MediaContainer::kMaxSlots, 0);
    int first = 0;
    // The window slides by 7 while a full window still fits in the album.
    for (; first + MediaContainer::kMaxSlots <= kAlbum; first += kStep) {
        SCOPED_TRACE(first);
        // The engine list is emptied and refilled with the next window before each Refresh.
        while (grid.media.count() > 0)
            grid.media.remove(grid.media.at(0));
        for (int i = first; i < first + MediaContainer::kMaxSlots; ++i) {
            auto* item = new CVXLMediaItem;
            item->setId(albumId(i).c_str());
            grid.media.adopt(item);
        }
        grid.element->Refresh(&grid.media);
        ASSERT_EQ(grid.element->list().itemCount(), MediaContainer::kMaxSlots);
        // The blank image plus at most kMaxCached thumbnails, however many pictures the album has
        // passed through.
        EXPECT_LE(grid.element->list().imageList()->count(), 1 + MediaContainer::kMaxCached);
        EXPECT_LE(grid.element->cachedThumbnails(), MediaContainer::kMaxCached);
    }
    // The loop stops one step past the last window, so this steps back to the window still shown.
    first -= kStep;

    const std::vector<std::string> colours = firstRowColours(root, grid);
    ASSERT_FALSE(colours.empty()) << "the grid is shown";
    ASSERT_EQ(colours.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(leading(colours[static_cast<std::size_t>(i)]), (first + i) % 2 ? "blue" : "red")
            << "album" << first + i;
}

} // namespace
