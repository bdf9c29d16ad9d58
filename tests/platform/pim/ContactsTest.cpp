/*
 * Tests the contact store and the contact chooser against a temporary device root.
 * ContactStore::logon reads contacts.txt, a hand-editable file of "key = value" blocks each opened
 * by an oid line; it keeps each valid block once and logs every skipped line to log/pim.log.
 * findMatching looks a contact up by phone digits or by e-mail. chooseContact builds on the store:
 * it lists the contacts that hold one of the required properties, then that contact's addresses,
 * and fills the request with the choice. The chooser tests drive it through a ChooserHost dialog
 * and a ScreenDriver, or script the picker answers directly.
 */
#include "platform/kernel/TextCodec.h"
#include "platform/pim/ContactChooser.h"
#include "platform/pim/ContactStore.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListPicker.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/UiMessages.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/DialogScreen.h"
#include "tests/support/OwnerFate.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace tessel::pim {
namespace {

using Lines = std::vector<std::string>;

// Three blocks after a comment line; the third has no e-mail or phone, so the chooser never offers
// it and a choice by its oid finds nothing.
const char* const kContacts = R"(# Hand-written contacts
oid = 101
file-as = Smith, Anna
name = Anna Smith
email1 = Anna.Smith@Example.COM
mobile = +1 (425) 555-0100

oid = 102
file-as = Berg, Bo
name = Bo Berg
email2 = bo@berg.test
email3 = bo@work.test
mobile = 206.555.0199

oid = 103
file-as = No Way
name = Nobody
)";

TEST(ContactStore, AnAddressFindsItsContactByTheLastTenDigitsThenByEmailIgnoringCase)
{
    TempDeviceRoot root;
    root.writeFile("contacts.txt", kContacts);
    ContactStore store;
    ASSERT_TRUE(store.logon());
    struct Case {
        const char* address;
        std::uint32_t oid; // 0: no match
    };
    // Phone numbers match on their last ten digits: "004414255550100" ends in 4255550100 and finds
    // 101, while "425555010" has only nine and finds nothing. E-mail matches ignore case and
    // surrounding spaces. An address with an @ is not matched by its digits, and empty or
    // digitless input matches nothing.
    const Case cases[] = {
        {"4255550100", 101},
        {"(425) 555-0100", 101},
        {"14255550100", 101},
        {"+1-425-555-0100", 101},
        {"004414255550100", 101},
        {"2065550199", 102},
        {"425555010", 0},
        {"4255550101", 0},
        {"anna.smith@example.com", 101},
        {"ANNA.SMITH@EXAMPLE.COM", 101},
        {"  anna.smith@example.com ", 101},
        {"bo@work.test", 102},
        {"Bo@Berg.Test", 102},
        {"anna@example.com", 0},
        {"4255550100@example.com", 0},
        {"", 0},
        {"no digits", 0},
    };
    for (const Case& c : cases) {
        const Contact* found = store.findMatching(c.address);
        EXPECT_EQ(found ? found->oid : 0u, c.oid) << "\"" << c.address << "\"";
    }
    EXPECT_EQ(store.findMatching("4255550100")->fileAs, "Smith, Anna");
}

TEST(ContactStore, TheFileIsReadAsAPersonWroteItAndWhatDoesNotParseIsSkippedAndLogged)
{
    TempDeviceRoot root;
    root.writeFile("contacts.txt",
        "name = Orphan\n"
        "oid = 7\n"
        "name = Seven\n"
        "nickname = S\n"
        "just text\n"
        "oid = 7\n"
        "name = Seven again\n"
        "oid = x12\n"
        "name = Bad id\n"
        "oid = 8\r\n"
        "  name  =  Eight # not a comment  \r\n"
        "  # a comment\n");
    ContactStore store;
    ASSERT_TRUE(store.logon());
    std::vector<Contact> items;
    // Only kFolderContacts is a folder; any other number fails.
    EXPECT_FALSE(store.defaultFolder(3, &items));
    ASSERT_TRUE(store.defaultFolder(kFolderContacts, &items));
    ASSERT_EQ(items.size(), 2u);
    // Items are numbered from 1 in file order; 0 and any number past the end give null, and
    // itemFromOid returns the same object as item.
    EXPECT_EQ(store.item(1)->name, "Seven");
    EXPECT_EQ(store.item(2)->name, "Eight # not a comment");
    EXPECT_EQ(store.item(3), nullptr);
    EXPECT_EQ(store.item(0), nullptr);
    EXPECT_EQ(store.itemFromOid(8), store.item(2));
    EXPECT_EQ(root.readFile("log/pim.log"),
        "contacts.txt line 1: \"name\" before the first oid\n"
        "contacts.txt line 4: unknown key \"nickname\"\n"
        "contacts.txt line 5: not \"key = value\"\n"
        "contacts.txt line 6: object id \"7\" is not a new positive number; contact skipped\n"
        "contacts.txt line 8: object id \"x12\" is not a new positive number; contact skipped\n");

    // A second logon replaces the earlier list rather than adding to it.
    root.writeFile("contacts.txt", "");
    ASSERT_TRUE(store.logon());
    EXPECT_EQ(store.count(), 0u);
}

// A file of many short blocks (a synced address book, or a damaged one):
// every block read once, a repeated object id skipped. How the read grows
// with the file is measured by bench_PimFiles.
TEST(ContactStore, AFileOfManyContactsKeepsEachObjectIdOnce)
{
    constexpr std::uint32_t kManyContacts = 20'000;
    TempDeviceRoot root;
    std::string text;
    // Each block holds an oid and a mobile number, oid 1 to 20000, then a second block for oid 1
    // with a name.
    for (std::uint32_t oid = 1; oid <= kManyContacts; ++oid)
        text += "oid = " + std::to_string(oid) + "\nmobile = " + std::to_string(4255550000u + oid) + "\n";
    text += "oid = 1\nname = A repeat\n";
    root.writeFile("contacts.txt", text);
    ContactStore store;
    ASSERT_TRUE(store.logon());
    ASSERT_EQ(store.count(), kManyContacts) << "the repeated object id is still skipped";
    // The first block for oid 1 is kept and the repeat's name is not applied.
    EXPECT_EQ(store.itemFromOid(1)->name, "");
    EXPECT_EQ(store.itemFromOid(kManyContacts)->mobile, std::to_string(4255550000u + kManyContacts));
}

TEST(ContactStore, AByteOrderMarkOpeningTheFileIsNoPartOfItsFirstLine)
{
    TempDeviceRoot root;
    struct Case {
        const char* name;
        const char* text;
        std::size_t count;
    } cases[] = {
        {"before the first block", "\xEF\xBB\xBFoid = 101\nname = Anna Smith\n", 1},
        {"before a comment", "\xEF\xBB\xBF# mine\noid = 101\nname = Anna Smith\n", 1},
        {"alone", "\xEF\xBB\xBF", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.writeFile("contacts.txt", c.text);
        ContactStore store;
        ASSERT_TRUE(store.logon());
        ASSERT_EQ(store.count(), c.count);
        if (c.count) {
            EXPECT_EQ(store.item(1)->oid, 101u);
            EXPECT_EQ(store.item(1)->name, "Anna Smith");
        }
        // No log file: the mark is never reported as an unparsed line.
        EXPECT_FALSE(root.exists("log/pim.log")) << root.readFile("log/pim.log");
    }
}

// A read that fails is no end of the file: the contacts read so far are not
// the whole list.
TEST(ContactStore, AFileThatCannotBeReadIsNotTakenForAnEmptyList)
{
    for (const Planted what : {Planted::Folder, Planted::LinkToUnreadable}) {
        SCOPED_TRACE(plantedName(what));
        TempDeviceRoot root;
        // Planted with no target, so only the entry kinds that cannot be read are tried.
        ASSERT_TRUE(plant(what, root.hostPath("contacts.txt")));
        ContactStore store;
        // The failed logon leaves no contacts and logs one line, not a parse error per byte.
        EXPECT_FALSE(store.logon());
        EXPECT_EQ(store.count(), 0u);
        EXPECT_EQ(root.readFile("log/pim.log"), "contacts.txt cannot be read\n");
    }
}

// Only a plain file is read as the list: a pipe in its place would hold
// every logon until something wrote to it, a device could be read without end.
TEST(ContactStore, OnlyAPlainFileIsReadAsTheList)
{
    for (const PlantedRead& c : kPlantedReads) {
        SCOPED_TRACE(plantedName(c.what));
        TempDeviceRoot root;
        ASSERT_TRUE(root.writeFile("elsewhere.txt", "oid = 7\nname = Seven\n"));
        // Same kPlantedReads table as the call-log test, with elsewhere.txt holding one contact.
        ASSERT_TRUE(plant(c.what, root.hostPath("contacts.txt"), root.hostPath("elsewhere.txt")));
        ContactStore store;
        EXPECT_EQ(store.logon(), c.read);
        EXPECT_EQ(store.count(), c.read ? 1u : 0u);
        EXPECT_EQ(root.exists("log/pim.log") ? root.readFile("log/pim.log") : "",
            c.read ? "" : "contacts.txt cannot be read\n");
    }
}

// Command ids of the two soft keys: the full chooser, and the chooser for contact 101 alone.
constexpr std::uint32_t kChoose = 100;
constexpr std::uint32_t kChooseAnna = 101;

// A screen whose soft keys open the chooser; its title shows the answer.
class ChooserHost : public ui::Dialog {
protected:
    void onCreate() override
    {
        auto bar = std::make_shared<ui::Menu>();
        bar->add(kChoose, u"Contacts").add(kChooseAnna, u"Anna");
        setMenuBar(bar);
    }
    std::int64_t onCommand(std::uint32_t id, std::uint32_t code) override
    {
        // Commands other than the two soft keys go on to the base dialog.
        if (id != kChoose && id != kChooseAnna)
            return Dialog::onCommand(id, code);
        ChooseContactRequest request;
        // Flags are passed as they stand; oid 0 lists every contact, while 101 goes straight to
        // that contact's address list.
        request.flags = id == kChoose ? 0x18 : 20;
        request.oid = id == kChoose ? 0 : 101;
        // A contact is offered only if it holds one of these properties, and only these appear in
        // its address list.
        request.requiredProperties = {kPropEmail1, kPropEmail2, kPropEmail3, kPropMobile};
        const std::uint32_t result = chooseContact(this, &request);
        char answer[256];
        // The title shows the result and chosen property in hex, so each outcome can be checked as
        // one snapshot line.
        std::snprintf(answer, sizeof answer, "%08x %u [%s] %08x [%s]", result, request.chosenOid,
            request.name.c_str(), request.chosenProperty, request.value.c_str());
        setText(kernel::utf8ToWide(answer));
        return 0;
    }
};

TEST(ContactChooser, KeysChooseAContactAndOneOfItsAddressesOrCancel)
{
    TempDeviceRoot root;
    root.writeFile("contacts.txt", kContacts);
    DialogScreen<ChooserHost> screen(u"Compose");
    ui::ScreenDriver driver(screen.thread.threadId());
    // Shows the lists through the screen driver; it is switched off again at the end.
    ui::setFrontEndPresent(true);

    driver.softKey(0);
    // The owner is disabled while the list is up, and the third contact is missing.
    EXPECT_EQ(driver.snapshot(),
        (Lines {"== Compose == (disabled)", "softkeys: [Contacts] [Anna]",
            "== Contacts ==", "  > * Smith, Anna", "    Berg, Bo"}))
        << "a contact without an address is not offered";
    // Down and Return take the second contact, whose address list shows its set properties in the
    // order e-mail 2, e-mail 3, mobile.
    driver.key(ui::kVkDown);
    driver.key(ui::kVkReturn);
    EXPECT_EQ(driver.snapshot(),
        (Lines {"== Compose == (disabled)", "softkeys: [Contacts] [Anna]", "== Berg, Bo ==",
            "  > * E-mail 2: bo@berg.test", "    E-mail 3: bo@work.test", "    Mobile: 206.555.0199"}));
    // Two Downs reach the mobile entry: result 0, oid 102 and property 0096001f.
    driver.key(ui::kVkDown);
    driver.key(ui::kVkDown);
    driver.key(ui::kVkReturn);
    EXPECT_EQ(driver.snapshot().front(), "== 00000000 102 [Bo Berg] 0096001f [206.555.0199] ==");

    // With an object id only that contact's addresses are offered.
    driver.softKey(1);
    EXPECT_EQ(driver.snapshot().at(2), "== Smith, Anna ==");
    // Return takes the first address; with an oid given, the name comes back empty.
    driver.key(ui::kVkReturn);
    EXPECT_EQ(driver.snapshot().front(), "== 00000000 101 [] 0090001f [Anna.Smith@Example.COM] ==");

    // Back (Escape) cancels at either list.
    driver.softKey(0);
    driver.key(ui::kVkEscape);
    EXPECT_EQ(driver.snapshot().front(), "== 80004004 0 [] 00000000 [] ==");
    driver.softKey(0);
    // Return opens the address list, and Escape there gives the same answer as Escape at the
    // contacts list, every field cleared.
    driver.key(ui::kVkReturn);
    driver.key(ui::kVkEscape);
    EXPECT_EQ(driver.snapshot().front(), "== 80004004 0 [] 00000000 [] ==");
    ui::setFrontEndPresent(false);
}

TEST(ContactChooser, AnObjectIdOfNoContactWithAnAddressFindsNothingAndShowsNothing)
{
    TempDeviceRoot root;
    root.writeFile("contacts.txt", kContacts);
    // 103 exists but has no address, 999 exists not at all; both give kPimNotFound with an empty
    // value and nothing in the picker log.
    for (std::uint32_t oid : {103u, 999u}) {
        ChooseContactRequest request;
        request.flags = 20;
        request.oid = oid;
        request.requiredProperties = {kPropEmail1, kPropEmail2, kPropEmail3, kPropMobile};
        EXPECT_EQ(chooseContact(nullptr, &request), kPimNotFound) << oid;
        EXPECT_EQ(request.value, "");
    }
    EXPECT_EQ(root.readFile("log/picker.log"), "");

    // Without anyone to choose, the list is cancelled.
    ChooseContactRequest request;
    request.requiredProperties = {kPropMobile};
    EXPECT_EQ(chooseContact(nullptr, &request), kPimCancelled);
    // The picker log names the list that was cancelled.
    EXPECT_EQ(root.readFile("log/picker.log"), "Contacts: cancelled, no one to choose\n");
}

// The owner may go while the contacts list is up (a message that list's loop
// dispatches closes it): the addresses list is then not opened and the choice
// is cancelled.
TEST(ContactChooser, AnOwnerThatGoesDuringTheContactsListCancelsTheChoice)
{
    TempDeviceRoot root;
    root.writeFile("contacts.txt", kContacts);
    // Each kOwnerFates case sets what happens to the owner; OwnerFate::Stays is the control, where
    // the choice completes.
    for (const OwnerFateCase& c : kOwnerFates) {
        SCOPED_TRACE(c.what);
        auto owner = std::make_unique<ui::Dialog>();
        owner->createModeless(u"Compose");
        OwnerCloser closer(owner, c.fate);
        // Posted before the contacts list's own answer, so it comes first.
        closer.post();
        // Scripted answers are taken in order, one by each list that opens.
        ui::scriptPickerAnswer(1); // Berg, Bo
        ui::scriptPickerAnswer(2); // Mobile
        ChooseContactRequest request;
        request.requiredProperties = {kPropEmail1, kPropEmail2, kPropEmail3, kPropMobile};
        const std::uint32_t result = chooseContact(owner.get(), &request);
        // An answer left over means the addresses list was never opened.
        const int leftOver = ui::pickFromList(nullptr, u"Left over", {u"a", u"b", u"c"});
        if (c.fate == OwnerFate::Stays) {
            EXPECT_EQ(result, kPimOk);
            EXPECT_EQ(request.value, "206.555.0199");
            EXPECT_EQ(leftOver, -1);
        } else {
            EXPECT_EQ(result, kPimCancelled);
            EXPECT_EQ(request.value, "");
            EXPECT_EQ(leftOver, 2) << "the addresses list was opened";
        }
    }
}

} // namespace
} // namespace tessel::pim
