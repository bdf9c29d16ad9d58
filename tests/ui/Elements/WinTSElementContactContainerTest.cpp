/*
 * Tests a contact container element: an address field made of an edit box, a list of added
 * recipients and an option menu, bound to a contact list element. Container builds one in a
 * modeless dialog. type() puts text into the edit box and ends it with a separator. The tests then
 * check the element's recipients, its list rows, what is left in the edit box, and the notice
 * shown. Each test builds its own TempDeviceRoot before any Container, and writes registry values
 * before the Container or Layout call that reads them, so every case starts from a fresh device
 * root.
 */
#include "ui/Elements/WinTSElementContactContainer.h"
#include "engine/messaging/store/VXLAddressee.h"
#include "engine/screens/elements/VXLContactListElement.h"
#include "platform/kernel/TextCodec.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListPicker.h"
#include "platform/ui/Notification.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"
#include "ui/WinTSMessages.h"
#include "ui/WinTSRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tessel;
using Recipients = std::vector<std::pair<std::int32_t, std::u16string>>;

// The kind every address typed into the box carries; recipients are compared as (kind, address)
// pairs, so typed rows must carry this kind.
constexpr std::int32_t kTyped = CWinTSElementContactContainer::kKindTyped;

// A single contact for the chooser test. It is written as contacts.txt; its file-as name becomes
// the row text, and its mobile and e-mail are added normalised, as 4255550100 and lower-cased.
const char* const kContacts = "oid = 101\n"
                              "file-as = Smith, Anna\n"
                              "name = Anna Smith\n"
                              "email1 = Anna.Smith@Example.COM\n"
                              "mobile = +1 (425) 555-0100\n";

// A contact container over its own contact list, in a dialog.
struct Container {
    // The default maximum is the list's own. Tests pass 1 to close the box after one recipient and
    // -1 for a field without a maximum, which the element turns into kMaxSlots.
    explicit Container(std::int32_t maximum = CVXLContactListElement::kMaximumEntries)
    {
        // The range goes on the list before Create hands the list to the element, and the
        // element's maximum() follows its upper bound.
        contacts.setRange(1, maximum);
        host.createModeless(u"Compose");
        element = std::make_unique<CWinTSElementContactContainer>(WinTSElementLink {
            kWmLayoutSetElement, kWmElementResized, kWmElementChanged, kWmElementCommandsChanged, nullptr});
        // The element sits 30 units down in the dialog; the layout test checks that its rows keep
        // their place when a later rectangle's top moves.
        element->Create(&host, &contacts, ui::Rect {0, 30, 240, 200}, 0xE00, 0x50000000);
        // Focused from the start, so the edit box holds the focus; the key navigation test asserts
        // this before its first key.
        element->SetFocused(true);
    }
    ~Container()
    {
        // The element goes before the dialog it was created in.
        element.reset();
        host.destroy();
    }
    // Types the text into the edit box and ends it with the character.
    bool type(const std::u16string& text, char16_t end)
    {
        // The text is set through the edit box's window procedure, not typed key by key. Only the
        // ending key goes through the element. The return value says whether the element took that
        // key.
        element->edit().windowProc(ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(text.c_str()));
        // Return is a key and goes through OnKey; the other separators (comma, semicolon, space)
        // are characters and go through OnChar.
        return end == u'\r' ? element->OnKey(ui::kVkReturn) : element->OnChar(end);
    }
    std::vector<std::u16string> rows()
    {
        // Rows are read in list order, which puts the newest first, unlike recipients(), which
        // keeps the order of adding.
        std::vector<std::u16string> texts;
        for (int i = 0; i < element->list().itemCount(); ++i)
            texts.push_back(element->list().itemText(i));
        return texts;
    }

    CVXLContactListElement contacts;
    ui::Dialog host;
    std::unique_ptr<CWinTSElementContactContainer> element;
};

std::u16string notice()
{
    // An empty string means no notice is showing; the tests use it for "accepted without
    // complaint".
    ui::Notification* shown = ui::Notification::current();
    if (!shown)
        return u"";
    std::vector<std::u16string> lines;
    shown->describe(&lines);
    std::u16string text;
    // Each line is followed by "|"; for example the markup test expects "** Tessel **|The entered
    // address|<b>x|Does not appear to be valid.|".
    for (const std::u16string& line : lines)
        text += line + u"|";
    // Dismissing the notice lets the next call to notice() see only what came after it.
    ui::Notification::dismiss();
    return text;
}

// Phone numbers lose their punctuation and a leading country code of 1, e.g. "+1 (425) 555-0199"
// gives 4255550199. E-mail addresses are lower-cased, and "Name <address>" keeps only the address.
// A refused address stays in the edit box and raises the invalid notice.
TEST(WinTSElementContactContainer, ATypedAddressIsNormalisedAndCheckedBeforeItIsAdded)
{
    TempDeviceRoot root;
    struct Case {
        const char16_t* typed;
        char16_t end;
        const char16_t* added; // null: refused
        const char16_t* left; // the edit box afterwards
    };
    const Case cases[] = {
        {u"(425) 555-0100", u',', u"4255550100", u""},
        {u"+1 (425) 555-0199", u';', u"4255550199", u""},
        {u"555.0100", u' ', u"5550100", u""},
        {u"Bo@Berg.Test", u'\r', u"bo@berg.test", u""},
        {u"Anna <anna.smith@example.com>", u'\r', u"anna.smith@example.com", u""},
        {u"anna@example", u',', nullptr, u"anna@example"},
        {u"anna.smith@example", u',', nullptr, u"anna.smith@example"},
        {u"@example.com", u',', nullptr, u"@example.com"},
        {u"a@b@c.com", u',', nullptr, u"a@b@c.com"},
        {u"nobody", u',', nullptr, u"nobody"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kernel::wideToUtf8(c.typed));
        // A fresh box for each case, so no case's address can count as a duplicate of an earlier
        // one.
        Container box;
        EXPECT_TRUE(box.type(c.typed, c.end)) << "the separator is taken";
        // A null added value means the case expects no recipient at all.
        const Recipients added = c.added ? Recipients {{kTyped, c.added}} : Recipients {};
        EXPECT_EQ(box.element->recipients(), added);
        EXPECT_EQ(box.element->edit().text(), c.left);
        const std::u16string shown = notice();
        // Checked both ways: a refused address shows the invalid line, and an accepted one shows
        // no such line.
        EXPECT_EQ(shown.find(u"Does not appear to be valid.") != std::u16string::npos, c.added == nullptr)
            << kernel::wideToUtf8(shown);
    }
}

TEST(WinTSElementContactContainer, DuplicatesAfterNormalisingAreListedOnce)
{
    TempDeviceRoot root;
    Container box;
    EXPECT_TRUE(box.type(u"bo@berg.test", u','));
    EXPECT_TRUE(box.type(u"BO@BERG.TEST", u','));
    EXPECT_TRUE(box.type(u"425 555 0100", u','));
    EXPECT_TRUE(box.type(u"1-425-555-0100", u','));
    EXPECT_EQ(box.element->recipients(), (Recipients {{kTyped, u"bo@berg.test"}, {kTyped, u"4255550100"}}));
    EXPECT_EQ(box.rows(), (std::vector<std::u16string> {u"4255550100", u"bo@berg.test"})) << "newest first";
    EXPECT_EQ(box.element->edit().text(), u"1-425-555-0100") << "a duplicate stays where it was typed";
    EXPECT_EQ(notice(), u"") << "a duplicate is refused without a notice";
}

// The notice shows the typed markup as plain text, while the notify log holds it with < and >
// escaped as &lt; and &gt;.
TEST(WinTSElementContactContainer, ATypedMarkupIsShownLiterallyInTheNotice)
{
    TempDeviceRoot root;
    Container box;
    box.type(u"<b>x", u',');
    EXPECT_EQ(notice(), u"** Tessel **|The entered address|<b>x|Does not appear to be valid.|");
    EXPECT_NE(root.readFile("log/notify.log").find("&lt;b&gt;x"), std::string::npos)
        << root.readFile("log/notify.log");
}

// The option menu's entries as the layout window reads them, "----" for a separator.
std::vector<std::u16string> menuTexts(const CWinTSElementContactContainer& element)
{
    std::vector<std::u16string> texts;
    for (int n = 0; n < element.GetMenuItemCount(); ++n) {
        std::uint32_t flags = 0;
        std::uint32_t command = 0;
        std::u16string text;
        EXPECT_TRUE(element.GetMenuItem(n, &flags, &command, &text));
        // A separator entry reads as "----" whatever text it carries.
        texts.push_back(flags == CWinTSElementContactContainer::kMenuFlagsSeparator ? u"----" : text);
    }
    return texts;
}

TEST(WinTSElementContactContainer, WithItsMaximumReachedTheBoxIsClosedAndNoRecentEntryOffered)
{
    TempDeviceRoot root;
    // Written before the Container, so the menu offers this recent address under a separator.
    registryWrite(u"Recent", u"SLOT0", u"a@example.com");
    Container box(1);
    ASSERT_EQ(box.element->maximum(), 1);
    EXPECT_EQ(
        menuTexts(*box.element), (std::vector<std::u16string> {u"Contacts", u"----", u"a@example.com"}));
    std::uint32_t flags = 0;
    std::uint32_t command = 0;
    std::u16string text;
    ASSERT_TRUE(box.element->GetMenuItem(2, &flags, &command, &text));
    EXPECT_EQ(flags, CWinTSElement::kMenuFlagsByPosition);
    EXPECT_EQ(command, CWinTSElementContactContainer::kFirstRecent);

    // kFirstRecent adds recent slot 0. That fills the maximum of 1, which disables the edit box
    // and leaves Remove as the only menu entry.
    box.element->ExecuteMenuItem(command);
    EXPECT_EQ(box.element->recipients(), (Recipients {{kTyped, u"a@example.com"}}));
    EXPECT_FALSE(box.element->edit().enabled());
    EXPECT_EQ(menuTexts(*box.element), (std::vector<std::u16string> {u"Remove"}))
        << "neither Contacts nor the recent entries";
    // With the box full, neither a recent entry nor a typed address is added; type() still reports
    // the separator as taken, but the count stays 1.
    box.element->ExecuteMenuItem(CWinTSElementContactContainer::kFirstRecent);
    EXPECT_TRUE(box.type(u"4255550100", u','));
    EXPECT_EQ(box.element->recipients().size(), 1u);

    // Removing the recipient opens the box again.
    box.element->OnKey(ui::kVkUp);
    // The Up before this selected the only row, and Remove takes that row out; with room again the
    // edit box is enabled.
    box.element->ExecuteMenuItem(CWinTSElementContactContainer::kCommandRemove);
    EXPECT_TRUE(box.element->recipients().empty());
    EXPECT_TRUE(box.element->edit().enabled());
}

// The composer gives the list a maximum of -1 when the screen writes none:
// such a field takes recipients up to what the box can hold.
TEST(WinTSElementContactContainer, AFieldWithoutAMaximumTakesRecipients)
{
    TempDeviceRoot root;
    // -1 means no maximum: maximum() reports kMaxSlots and the Contacts entry stays on offer.
    Container box(-1);
    EXPECT_EQ(box.element->maximum(), CWinTSElementContactContainer::kMaxSlots);
    EXPECT_TRUE(box.element->edit().enabled());
    const std::vector<std::u16string> menu = menuTexts(*box.element);
    EXPECT_NE(std::find(menu.begin(), menu.end(), u"Contacts"), menu.end());
    EXPECT_TRUE(box.type(u"4255550100", u','));
    EXPECT_TRUE(box.type(u"bo@berg.test", u','));
    EXPECT_EQ(box.element->recipients(), (Recipients {{kTyped, u"4255550100"}, {kTyped, u"bo@berg.test"}}));
}

TEST(WinTSElementContactContainer, ARefreshThatLeavesRoomOpensTheBoxAndContactsAgain)
{
    TempDeviceRoot root;
    Container box(1);
    auto offers = [&box](const std::u16string& entry) {
        const std::vector<std::u16string> menu = menuTexts(*box.element);
        return std::find(menu.begin(), menu.end(), entry) != menu.end();
    };
    EXPECT_TRUE(box.type(u"4255550100", u','));
    box.element->Store();
    ASSERT_FALSE(box.element->edit().enabled());

    // Store has just written the one recipient into the list; clearing the list and refreshing
    // empties the element and opens the box again.
    box.contacts.clear();
    box.element->Refresh(&box.contacts);
    EXPECT_TRUE(box.element->recipients().empty());
    EXPECT_TRUE(box.element->edit().enabled());
    EXPECT_TRUE(offers(u"Contacts"));

    // A full list from the engine closes it as one typed does.
    box.contacts.addNew()->set(CVXLAddressee::kPhone, "4255550199", "");
    // One addressee from the engine reaches the maximum of 1 just as a typed one does.
    box.element->Refresh(&box.contacts);
    EXPECT_FALSE(box.element->edit().enabled());
    EXPECT_FALSE(offers(u"Contacts"));
}

// The composer lays its elements out again in its own content rectangle,
// whose top is below its title: inside the element the rows stay where they
// were.
TEST(WinTSElementContactContainer, ALayoutTakesItsWidthAndNotItsTopFromTheRectangle)
{
    TempDeviceRoot root;
    Container box;
    EXPECT_TRUE(box.type(u"4255550100", u','));
    const ui::Rect rows = box.element->list().windowRect();
    const ui::Rect content = box.element->contentRect();
    // The rectangle is moved down by 40: the element takes only the width from it, so the list's
    // window rectangle does not change and the edit box still starts at the list's bottom.
    box.element->Layout(ui::Rect {content.left, content.top + 40, content.right, content.bottom + 40});
    EXPECT_EQ(box.element->list().windowRect(), rows);
    EXPECT_EQ(box.element->edit().windowRect().top, rows.bottom);
}

TEST(WinTSElementContactContainer, TheBackKeyTakesBackOneWholeCharacterBeforeTheCaret)
{
    TempDeviceRoot root;
    struct Case {
        const char16_t* text;
        std::uint32_t caret;
        const char16_t* left;
        std::uint32_t caretAfter;
    };
    // The back key arrives as kVkEscape. It removes the whole code point before the caret: two
    // UTF-16 units for the emoji, so the caret goes from 4 to 2, or from 2 to 0. At caret 0
    // nothing changes.
    const Case cases[] = {
        {u"bo@berg.t", 9, u"bo@berg.", 8},
        {u"bo\U0001F600", 4, u"bo", 2}, // a character beyond the first plane is two units
        {u"\U0001F600bo", 2, u"bo", 0},
        {u"bo", 0, u"bo", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kernel::wideToUtf8(c.text));
        Container box;
        ui::Edit& edit = box.element->edit();
        edit.windowProc(ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(c.text));
        edit.windowProc(ui::kEmSetSel, 0, c.caret);
        EXPECT_TRUE(box.element->OnKey(ui::kVkEscape));
        EXPECT_EQ(edit.text(), c.left);
        std::uint32_t caret = 0;
        edit.windowProc(ui::kEmGetSel, reinterpret_cast<std::uintptr_t>(&caret), 0);
        EXPECT_EQ(caret, c.caretAfter);
    }
}

TEST(WinTSElementContactContainer, DownFromTheLastRowGoesIntoTheEditBox)
{
    TempDeviceRoot root;
    Container box;
    box.type(u"4255550100", u',');
    box.type(u"4255550199", u',');
    ui::ListView& list = box.element->list();
    ui::Edit& edit = box.element->edit();
    ASSERT_EQ(ui::focusWindow(), edit.handle());
    // The key calls return false when the element leaves the key to the layout: Down from the edit
    // box, and Up from the first row.
    EXPECT_FALSE(box.element->OnKey(ui::kVkDown)) << "Down from the edit box is the layout's";
    EXPECT_TRUE(box.element->OnKey(ui::kVkUp));
    EXPECT_EQ(ui::focusWindow(), list.handle());
    EXPECT_EQ(list.selected(), 1) << "Up from the edit box selects the last row";
    EXPECT_TRUE(box.element->OnKey(ui::kVkUp));
    EXPECT_EQ(list.selected(), 0);
    EXPECT_FALSE(box.element->OnKey(ui::kVkUp)) << "nothing above the first row";
    EXPECT_TRUE(box.element->OnKey(ui::kVkDown));
    EXPECT_EQ(list.selected(), 1);
    EXPECT_TRUE(box.element->OnKey(ui::kVkDown));
    // Down from the last row moves the focus to the edit box and clears the list's selection to
    // -1.
    EXPECT_EQ(ui::focusWindow(), edit.handle());
    EXPECT_EQ(list.selected(), -1);
    EXPECT_FALSE(box.element->OnKey(ui::kVkDown));

    // The list itself hands its edge to the element.
    box.element->OnKey(ui::kVkUp);
    ASSERT_EQ(list.selected(), 1);
    // A key sent to the list window itself at its last row is handled (0) and moves the focus back
    // to the edit box, as the element's own key does.
    EXPECT_EQ(list.windowProc(ui::kWmKeyDown, ui::kVkDown, 0), 0);
    EXPECT_EQ(ui::focusWindow(), edit.handle());
    EXPECT_EQ(list.selected(), -1);
}

TEST(WinTSElementContactContainer, ContactsPickedThroughTheChooserKeepTheirKind)
{
    TempDeviceRoot root;
    root.writeFile("contacts.txt", kContacts);
    Container box;
    // The contact, then its property: e-mail first, mobile second.
    ui::scriptPickerAnswer(0);
    ui::scriptPickerAnswer(1);
    box.element->ExecuteMenuItem(CWinTSElementContactContainer::kCommandContacts);
    ui::scriptPickerAnswer(0);
    ui::scriptPickerAnswer(0);
    box.element->ExecuteMenuItem(CWinTSElementContactContainer::kCommandContacts);
    // A single -1 cancels the chooser, adding nothing; the element keeps the focus.
    ui::scriptPickerAnswer(-1);
    box.element->ExecuteMenuItem(CWinTSElementContactContainer::kCommandContacts);
    EXPECT_EQ(box.element->recipients(),
        (Recipients {{CWinTSElementContactContainer::kKindPhone, u"4255550100"},
            {CWinTSElementContactContainer::kKindEmail, u"anna.smith@example.com"}}));
    EXPECT_EQ(box.rows(), (std::vector<std::u16string> {u"Smith, Anna", u"Smith, Anna"}));
    EXPECT_TRUE(box.element->isFocused());

    // Store maps the element's kinds to CVXLAddressee kinds and keeps the file-as name as the
    // display name.
    box.element->Store();
    ASSERT_EQ(box.contacts.count(), 2u);
    EXPECT_EQ(box.contacts.at(0)->kind(), CVXLAddressee::kPhone);
    EXPECT_STREQ(box.contacts.at(0)->address().c_str(), "4255550100");
    EXPECT_STREQ(box.contacts.at(0)->displayName().c_str(), "Smith, Anna");
    EXPECT_EQ(box.contacts.at(1)->kind(), CVXLAddressee::kEmail);
}

TEST(WinTSElementContactContainer, RefreshListsEachAddressOnceAndStoreLosesNone)
{
    TempDeviceRoot root;
    Container box;
    box.element->edit().windowProc(ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(u"typed@example.com"));
    box.contacts.addNew()->set(CVXLAddressee::kOther, "(425) 555-0100", "");
    box.contacts.addNew()->set(CVXLAddressee::kOther, "425.555.0100", "");
    box.contacts.addNew()->set(CVXLAddressee::kOther, "Typed@Example.com", "");
    // 31 phone numbers, 2065550110 to 2065550140.
    for (int i = 0; i < 31; ++i)
        box.contacts.addNew()->set(CVXLAddressee::kPhone, ("20655501" + std::to_string(10 + i)).c_str(), "");
    box.element->Refresh(&box.contacts);
    EXPECT_EQ(box.element->list().itemCount(), CWinTSElementContactContainer::kMaxSlots);
    EXPECT_EQ(
        box.element->recipients().front(), (std::pair<std::int32_t, std::u16string> {kTyped, u"4255550100"}));
    for (const auto& [kind, address] : box.element->recipients())
        EXPECT_NE(address, u"typed@example.com") << "the text in the edit box is no row";

    box.element->Store();
    std::vector<std::string> stored;
    for (std::uint32_t i = 0; i < box.contacts.count(); ++i)
        stored.push_back(box.contacts.at(i)->address().c_str());
    // Store keeps every distinct address: the rows, then the edit box text, then 2065550139 and
    // 2065550140, which had no row; the duplicate 425 number is stored once.
    ASSERT_EQ(stored.size(), 33u) << "30 rows, the typed text, and the two that found no row";
    EXPECT_EQ(stored[0], "4255550100");
    EXPECT_EQ(stored[30], "typed@example.com");
    EXPECT_EQ(stored[31], "2065550139");
    EXPECT_EQ(stored[32], "2065550140");
}

// "ContactViewCount" caps the rows shown; a cap of 0 or above the rows shows
// them all, whatever its size.
TEST(WinTSElementContactContainer, TheShownRowsAreAtMostContactViewCount)
{
    TempDeviceRoot root;
    Container box;
    for (const char* address : {"2065550110", "2065550111", "2065550112"})
        box.contacts.addNew()->set(CVXLAddressee::kPhone, address, "");
    box.element->Refresh(&box.contacts);
    ASSERT_EQ(box.element->list().itemCount(), 3);
    struct Case {
        std::uint32_t viewCount;
        int shown;
    };
    const Case cases[] = {
        {0, 3},
        {1, 1},
        {2, 2},
        {3, 3},
        {4, 3},
        {0x7FFFFFFF, 3},
        {0x80000000, 3},
        {0xFFFFFFFF, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewCount);
        // Layout reads the count again on each call. A count of 0, or one at or above the row
        // count, shows all 3 rows, including values with the top bit set.
        registryWriteDword(u"UIConfig", u"ContactViewCount", c.viewCount);
        box.element->Layout(box.element->contentRect());
        const ui::Rect list = box.element->list().windowRect();
        // The list's height is the rows shown times the row height plus kListPadding, e.g. 1 row
        // gives rowHeight() + kListPadding.
        EXPECT_EQ(list.height(),
            c.shown * box.element->list().rowHeight() + CWinTSElementContactContainer::kListPadding);
        EXPECT_LE(list.bottom, box.element->edit().windowRect().top) << "the edit box stays below the list";
    }
}

TEST(WinTSElementContactContainer, ItsRecipientsGoToTheRecentListNewestFirst)
{
    TempDeviceRoot root;
    {
        Container box;
        box.type(u"4255550100", u',');
        box.type(u"bo@berg.test", u',');
        box.element->edit().windowProc(ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(u"206 555 0199"));
    }
    // A reader script prints the Recent key from the device root's registry file, one
    // tab-separated name, type and value per line.
    const TestCommandResult run
        = testRunCommand(testPython() + " " TESSEL_SOURCE_DIR "/tests/peers/registry_reader.py '"
            + root.hostPath("registry/HKEY_CURRENT_USER.reg") + "' 'Software\\Halvard\\Tessel\\Recent' 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string key = "Software\\Halvard\\Tessel\\Recent\t";
    std::vector<std::string> expected {
        key + "SLOT0\ttext\t2065550199", key + "SLOT1\ttext\tbo@berg.test", key + "SLOT2\ttext\t4255550100"};
    for (int i = 3; i < 10; ++i)
        expected.push_back(key + "SLOT" + std::to_string(i) + "\ttext\t");
    EXPECT_EQ(testLines(run.output), expected);
}

} // namespace
