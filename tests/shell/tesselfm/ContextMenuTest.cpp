/*
 * Drives the program's context-menu extensions in two ways: through a shell host rig, where each
 * command names a selection, prints its menu lines and optionally runs a chosen entry, and
 * directly through the loaded library's class factories. The host-run tests first seed the device
 * root with files, contacts, a call log or inbox messages, then compare the host's output against
 * a table of cases. The verb tests also start a probe program and read back the request it was
 * handed. The direct tests create menus from a factory, optionally site them on a one-item
 * selection, and check the ids and command strings those menus report, expecting each menu to
 * reach a reference count of zero when released.
 */
#include "platform/shell/ContextMenu.h"
#include "platform/kernel/NamedSemaphore.h"
#include "platform/ui/Menu.h"
#include "shell/LaunchHandoff.h"
#include "shell/tesselfm/TesselContextMenu.h"
#include "tests/shell/tesselfm/FmLibrary.h"
#include "tests/shell/tesselfm/ShellHostRig.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tessel;
using namespace std::chrono_literals;

// A binary kilobyte, so the sizes below are counts of 1,024-byte units.
constexpr off_t kKb = 1024;

// A file of that size under the device root (sparse: only its size counts).
void sizedFile(const TempDeviceRoot& root, const std::string& relative, off_t size)
{
    // The empty write creates the file and its folders; truncate then grows it to the requested
    // size without writing data. An ASSERT inside a void helper only returns from the helper, so
    // the caller's test is marked failed but keeps running.
    ASSERT_TRUE(root.writeFile(relative, ""));
    ASSERT_EQ(::truncate(root.hostPath(relative).c_str(), size), 0);
}

TEST(ContextMenu, EachSelectionGetsItsEntriesAndAnUnusableFileGraysThem)
{
    ShellHostRig rig;
    // Both patterns are lower case, so PIC.JPG matches only because the item path is lowered
    // before matching, as its case notes.
    RegWriteString(u"UIConfig", u"MediaFilter", u"*.jpg;*.png");
    sizedFile(rig.root, "My Documents/PIC.JPG", 10);
    // 2048 * 1024 + 1023 = 2,098,175 bytes stays usable, while over.jpg at 2049 * 1024 = 2,098,176
    // bytes is one byte more and is grayed, so the size limit sits exactly between the two.
    sizedFile(rig.root, "My Documents/edge.jpg", 2048 * kKb + 1023);
    sizedFile(rig.root, "My Documents/over.jpg", 2049 * kKb);
    sizedFile(rig.root, "My Documents/note.bmp", 10);
    sizedFile(rig.root, "My Documents/cut.jp", 10);
    sizedFile(rig.root, "My Documents/bare.", 10);
    // The second contact has a name but no address line, which its case expects to give an empty
    // menu. No record with oid 103 is ever written, so asking for it produces the lookup failure
    // checked in the log at the end.
    rig.root.writeFile(
        "contacts.txt", "oid = 101\nname = Anna\nmobile = +14255550101\noid = 102\nname = Nobody\n");
    // Tab-separated call log rows. The calllog item is a row index counted from zero: item 1
    // selects the second row in the verb test below.
    rig.root.writeFile("calllog.txt", "+14255550101\tAnna\n+14255550102\tBob\n");
    const std::string message = rig.inbox.write({{"001a001f", "\"IPM.SMSText\""}, {"0037001f", "\"Hi\""}});
    // An empty id means the inbox write failed, and the message case would have nothing to select.
    ASSERT_FALSE(message.empty());

    // Each menu line is the entry's text, a tab and its verb, and a grayed entry adds a third
    // tab-separated field. Every file case lists both entries, whether usable or not.
    const std::string usable = "Send Tessel\tSend In Tessel\nPost To Service\tPost To Service\n";
    const std::string grayed
        = "Send Tessel\tSend In Tessel\tgrayed\nPost To Service\tPost To Service\tgrayed\n";
    struct Case {
        std::string kind;
        std::string item;
        std::string menu;
    };
    // The contact cases with no address or no record expect empty output, so such a contact adds
    // no entries at all rather than grayed ones.
    const Case cases[] = {
        {"file", "\\My Documents\\PIC.JPG", usable}, // the path is lowered, the filter is not
        {"file", "\\My Documents\\edge.jpg", usable}, // 2,048 KB and 1,023 bytes
        {"file", "\\My Documents\\over.jpg", grayed}, // 2,049 KB
        {"file", "\\My Documents\\note.bmp", grayed}, // not in the filter
        {"file", "\\My Documents\\cut.jp", grayed}, // only the start of an extension in the filter
        {"file", "\\My Documents\\bare.", grayed}, // an empty extension
        {"file", "\\My Documents\\gone.jpg", grayed},
        {"file", "\\a", grayed}, // three characters or fewer
        {"contact", "101", "Send Tessel\tCompose Tessel to contact\n"},
        {"contact", "102", ""}, // no address
        {"contact", "103", ""}, // no such contact
        {"calllog", "1", "Send Tessel\tSend to Call Log\n"},
        // Both of the library's extensions in one menu, each with its own verb.
        {"message", message, "Send via Tessel\tSend via Tessel\nReply via Tessel\tReply via Tessel\n"},
    };
    for (const Case& c : cases) {
        // Without an entry argument the host only prints the menu.
        const TestCommandResult run = rig.host({"menu", c.kind, c.item});
        // A nonzero status means the host itself failed; its error file is printed to show why.
        EXPECT_EQ(run.status, 0) << rig.root.readFile("shellhost.err");
        EXPECT_EQ(run.output, c.menu) << c.kind << " " << c.item;
    }
    // A grayed entry cannot be chosen.
    EXPECT_EQ(rig.host({"menu", "file", "\\My Documents\\over.jpg", "Send Tessel"}).status, 2);
    // The missing contact 103 must have left this line in the library's log.
    const std::string log = rig.root.readFile("log/tesselfm.log");
    EXPECT_NE(log.find("Context GetItemFromOid Failure"), std::string::npos) << log;
}

TEST(ContextMenu, ChosenVerbsHandTheirRequestToTheProgram)
{
    ShellHostRig rig;
    // The probe program must be running before any verb runs, since each verb's request is handed
    // to it and read back below.
    ASSERT_GT(rig.startProbe(), 0);
    ASSERT_TRUE(rig.awaitProgram()) << rig.root.readFile("uiprobe.out");
    rig.root.writeFile("calllog.txt", "+14255550101\tAnna\n+14255550102\tBob\n");
    const std::string withoutSender
        = rig.inbox.write({{"001a001f", "\"IPM.SMSText\""}, {"0037001f", "\"See you\""}},
            {{{"3001001f", "\"A\""}, {"3003001f", "\"a@one.example\""}},
                {{"3001001f", "\"B\""}, {"3003001f", "\"+14255550177\""}}});
    // Three hundred recipients, far more than one request's To field holds.
    std::vector<InboxFiles::Row> many;
    std::string fitting;
    for (int i = 0; i < 300; ++i) {
        char address[32];
        std::snprintf(address, sizeof address, "user%03d@example.com", i);
        many.push_back({{"3003001f", InboxFiles::json(address)}});
        // Builds the expected To field. Each address is 19 characters, so with its semicolon each
        // takes 20: after 50 the field holds 1,000, and 1,020 < 1,024 admits a 51st, while a 52nd
        // would reach 1,040. Since all addresses are the same length, none is added after that.
        if (fitting.size() + std::strlen(address) + 1 < 1024)
            fitting += std::string(address) + ";";
    }
    const std::string crowded
        = rig.inbox.write({{"001a001f", "\"IPM.SMSText\""}, {"0037001f", "\"All\""}}, many);
    // Only this message and the two cut ones carry the row that Reply via turns into the To field,
    // with "RE:" put in front of the subject.
    const std::string withSender = rig.inbox.write(
        {{"001a001f", "\"IPM.SMSText\""}, {"0037001f", "\"Lunch?\""}, {"0c1f001f", "\"+14255550199\""}});
    // Texts cut at 1,023 UTF-16 units, where a character outside the BMP
    // (two units) would be cut in two: it goes whole.
    const std::string smile = "\xF0\x9F\x98\x80";
    // 1,022 units plus the two-unit character make 1,024. Cutting at 1,023 would split the pair,
    // so the expected text keeps only the 1,022 's' characters.
    const std::string sentCut = rig.inbox.write({{"001a001f", "\"IPM.SMSText\""},
        {"0037001f", InboxFiles::json(std::string(1022, 's') + smile)}, {"0c1f001f", "\"+14255550199\""}});
    // The reply subject gets "RE:" in front, so 3 + 1,019 = 1,022 units already precede the
    // two-unit character, which then also falls past 1,023 and is dropped whole.
    const std::string repliedCut = rig.inbox.write({{"001a001f", "\"IPM.SMSText\""},
        {"0037001f", InboxFiles::json(std::string(1019, 'r') + smile)}, {"0c1f001f", "\"+14255550199\""}});

    struct Case {
        std::string kind;
        std::string item;
        std::string entry;
        std::vector<std::string>
            request; // Media:, To:, Subj:, Text:, Class as registry_reader.py prints them
    };
    // Every request carries the same message class, whatever class the source message had, and
    // each recipient in To is followed by a semicolon.
    const Case cases[] = {
        {"message", withoutSender, "Send via Tessel",
            {"Media:\ttext\t", "To:\ttext\ta@one.example;+14255550177;", "Subj:\ttext\t",
                "Text:\ttext\tSee you", "Class\ttext\tIPM.SMSText.Tessel"}},
        {"message", crowded, "Send via Tessel",
            {"Media:\ttext\t", "To:\ttext\t" + fitting, "Subj:\ttext\t", "Text:\ttext\tAll",
                "Class\ttext\tIPM.SMSText.Tessel"}},
        {"message", withSender, "Reply via Tessel",
            {"Media:\ttext\t", "To:\ttext\t+14255550199;", "Subj:\ttext\tRE:Lunch?", "Text:\ttext\t",
                "Class\ttext\tIPM.SMSText.Tessel"}},
        {"message", sentCut, "Send via Tessel",
            {"Media:\ttext\t", "To:\ttext\t+14255550199;", "Subj:\ttext\t",
                "Text:\ttext\t" + std::string(1022, 's'), "Class\ttext\tIPM.SMSText.Tessel"}},
        {"message", repliedCut, "Reply via Tessel",
            {"Media:\ttext\t", "To:\ttext\t+14255550199;", "Subj:\ttext\tRE:" + std::string(1019, 'r'),
                "Text:\ttext\t", "Class\ttext\tIPM.SMSText.Tessel"}},
        {"calllog", "1", "Send Tessel",
            {"Media:\ttext\t", "To:\ttext\t+14255550102;", "Subj:\ttext\t", "Text:\ttext\t",
                "Class\ttext\tIPM.SMSText.Tessel"}},
    };
    // Counts the probe's posted lines so far; each verb must bring the count to the next number.
    int posts = 0;
    for (const Case& c : cases) {
        // With an entry argument the host prints the menu, chooses that entry, and adds an
        // "invoked" line to its output.
        const TestCommandResult run = rig.host({"menu", c.kind, c.item, c.entry});
        EXPECT_EQ(run.status, 0) << rig.root.readFile("shellhost.err");
        EXPECT_NE(run.output.find("invoked "), std::string::npos) << run.output;
        // Waits until the probe log shows as many posted lines as verbs run so far, so
        // composeValues reads this verb's request rather than the previous one.
        EXPECT_TRUE(rig.awaitInFile("log/uiprobe.log", " 8002 0 0", ++posts)) << c.entry;
        EXPECT_EQ(rig.composeValues(), c.request) << c.kind << " " << c.entry;
    }
    // Checks the expected field itself: 51 addresses of 20 characters each, so only whole
    // addresses are kept.
    EXPECT_EQ(fitting.size(), 51u * 20u) << "whole addresses only";

    // A contact goes to the phone's composer, whose form for the Tessel
    // class hands it to the program as a new message to "Outlook:" and the
    // contact's object id.
    rig.root.writeFile("contacts.txt", "oid = 101\nname = Anna\nemail1 = anna@example.com\n");
    // Contact 101 now has only an email address, yet choosing its entry still succeeds; the
    // hand-off goes through the composer, which the rig records in compose.log.
    EXPECT_EQ(rig.host({"menu", "contact", "101", "Send Tessel"}).status, 0);
    EXPECT_EQ(rig.root.readFile("log/compose.log"),
        "to=Outlook:101 subject= body= account=SMS class=IPM.SMSText.Tessel\n");
    // The composer's hand-off posts to the program like the other verbs, so the count moves on by
    // one here too.
    EXPECT_TRUE(rig.awaitInFile("log/uiprobe.log", " 8002 0 0", ++posts));
    EXPECT_EQ(rig.composeValues(),
        (std::vector<std::string> {"Media:\ttext\t", "To:\ttext\tOutlook:101", "Subj:\ttext\t",
            "Text:\ttext\t", "Class\ttext\tIPM.SMSText.Tessel"}));
    EXPECT_EQ(rig.root.readFile("log/inbox.log"), "new message handed over\n");
}

// A chosen verb while another launch holds "WINTS_Launch" (the test holds
// it): the request is dropped, and the host is told it failed.
TEST(ContextMenu, AVerbDroppedWhileAnotherLaunchRunsFails)
{
    ShellHostRig rig;
    ASSERT_GT(rig.startProbe(), 0);
    ASSERT_TRUE(rig.awaitProgram()) << rig.root.readFile("uiprobe.out");
    RegWriteString(u"UIConfig", u"MediaFilter", u"*.jpg");
    ASSERT_TRUE(rig.root.writeFile("My Documents/beach.jpg", "beach"));
    rig.root.writeFile("calllog.txt", "+14255550101\tAnna\n");
    const std::string message = rig.inbox.write(
        {{"001a001f", "\"IPM.SMSText\""}, {"0037001f", "\"Lunch?\""}, {"0c1f001f", "\"+14255550199\""}});

    struct Case {
        std::string kind;
        std::string item;
        std::string entry;
        std::string verb;
    };
    const Case cases[] = {
        {"file", "\\My Documents\\beach.jpg", "Send Tessel", "Send In Tessel"},
        {"file", "\\My Documents\\beach.jpg", "Post To Service", "Post To Service"},
        {"message", message, "Send via Tessel", "Send via Tessel"},
        {"message", message, "Reply via Tessel", "Reply via Tessel"},
        {"calllog", "0", "Send Tessel", "Send to Call Log"},
    };
    // Initial count 1, maximum 1: the wait below takes the only count, so any launch that tries to
    // take the name meanwhile finds it held.
    tessel::kernel::SemaphoreHandle held = tessel::kernel::semaphoreCreate("WINTS_Launch", 1, 1);
    ASSERT_NE(held, nullptr);
    // Taken confirms that the test holds the count before any verb runs.
    ASSERT_EQ(tessel::kernel::semaphoreWait(held, 10000), tessel::kernel::SemaphoreWait::Taken);
    for (const Case& c : cases) {
        // The host still exits with status 0; the failure shows only in the invoked line, which
        // carries the verb and the failure code in decimal.
        const TestCommandResult run = rig.host({"menu", c.kind, c.item, c.entry});
        EXPECT_EQ(run.status, 0) << rig.root.readFile("shellhost.err");
        EXPECT_NE(run.output.find("invoked " + c.verb + " " + std::to_string(com::kEFail) + "\n"),
            std::string::npos)
            << c.entry << "\n"
            << run.output;
    }
    EXPECT_TRUE(tessel::kernel::semaphoreRelease(held, 1, nullptr));
    tessel::kernel::semaphoreClose(held);
    // No request reached the program: the probe logged no post, and the launch log holds one
    // dropped line for each of the five cases.
    EXPECT_EQ(LaunchRig::occurrences(rig.root.readFile("log/uiprobe.log"), " 8002 0 0"), 0);
    EXPECT_EQ(LaunchRig::occurrences(rig.root.readFile("log/launch.log"), "this one is dropped"), 5);
}

// Without a display, the tessel a one-shot host command starts ends with
// that command: the command holds it until it has taken the file.
TEST(ContextMenu, SendInTesselOpensTheRealProgramOnTheFile)
{
    ShellHostRig rig;
    // installTool returns the device path it installed to, which must be the one asked for.
    ASSERT_EQ(rig.root.installTool("tessel", "\\windows\\tessel.exe"), "\\windows\\tessel.exe");
    RegWriteString(u"UIConfig", u"MediaFilter", u"*.jpg");
    // 2,000 bytes, well under the size limit, in a subfolder of My Documents; the filter accepts
    // it by its extension.
    ASSERT_TRUE(rig.root.writeFile("My Documents/My Pictures/beach.jpg", std::string(2000, 'j')));
    const TestCommandResult run
        = rig.host({"menu", "file", "\\My Documents\\My Pictures\\beach.jpg", "Send Tessel"});
    // The menu lines, then the invoked line with result 0, since no other launch holds the name
    // here.
    EXPECT_EQ(run.output,
        "Send Tessel\tSend In Tessel\nPost To Service\tPost To Service\ninvoked Send In Tessel 0\n");
    // Taken before the host ended: the program may have ended with it since.
    const std::string handled = rig.root.readFile("log/ui.log");
    // The program's log must show it received the launch command; the host's error file is printed
    // if not.
    EXPECT_NE(handled.find("OnLaunchCommand"), std::string::npos) << rig.root.readFile("shellhost.err");
    EXPECT_NE(handled.find("Global Menu Option 0 of CAPTURE_OPTIONS runs"), std::string::npos)
        << "the program took the file as usable media\n"
        << handled;
    EXPECT_EQ(rig.root.readFile("log/msgbox.log"), "");
    // Polls every 10 ms for up to 30 seconds until the rig sees no program running, since the
    // program's exit follows the host's and need not be immediate.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!rig.programs().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(rig.programs().empty()) << "the program ended with the host";
}

// GetCommandString on one object, called as a host would.
TEST(ContextMenu, CommandStringsFitTheBufferGiven)
{
    TempDeviceRoot root;
    FmLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error;
    // The call-log class, whose single entry sits at offset 12.
    auto* factory = library.classObject<com::IClassFactory>(fm::kClsidMenuCallLog, com::kIidIClassFactory);
    ASSERT_NE(factory, nullptr);
    shell::IContextMenu* menu = nullptr;
    ASSERT_EQ(
        factory->createInstance(nullptr, shell::kIidContextMenu, reinterpret_cast<void**>(&menu)), com::kSOk);
    // The menu holds its own reference, so the factory can be released at once.
    factory->release();

    // Eight bytes: the cases write at most seven characters and a terminator.
    char buffer[8];
    // Command 12 is the call log's own offset, yet before queryContextMenu has run even that fails
    // validation.
    EXPECT_EQ(menu->getCommandString(12, shell::kGcsValidate, nullptr, nullptr, 0), com::kSFalse)
        << "no menu asked for yet";
    ui::Menu bar;
    // With the default-only flag the menu adds nothing and reports S_OK, that is, zero ids used.
    EXPECT_EQ(menu->queryContextMenu(&bar, 0, 40, 99, shell::kCmfDefaultOnly), com::kSOk);
    EXPECT_EQ(bar.size(), 0);
    // Without flags it reports 13 ids used, 40 through 52, and its one entry takes 52 = 40 + 12.
    EXPECT_EQ(menu->queryContextMenu(&bar, 0, 40, 99, 0), 13);
    ASSERT_EQ(bar.size(), 1);
    EXPECT_EQ(bar.items()[0].id, 52u);

    // command is an id in the range given to queryContextMenu above, so 52 is offset 12 and 43 is
    // offset 3.
    struct Case {
        std::uint64_t command;
        std::uint32_t kind;
        std::uint32_t size;
        com::HResult result;
        std::string text; // what the buffer holds afterwards
    };
    // For verbs the text is cut to size - 1 characters and terminated: size 8 gives "Send to",
    // size 4 gives "Sen", size 1 only the terminator. Validation and unknown kinds leave the
    // buffer as it was filled.
    const Case cases[] = {
        {52, shell::kGcsVerb, 8, com::kSOk, "Send to"}, // cut, terminated
        {52, shell::kGcsVerb, 1, com::kSOk, ""},
        {43, shell::kGcsVerb, 8, com::kSOk, "Unknown"}, // offset 3 has no verb
        {42, shell::kGcsVerb, 4, com::kSOk, "Sen"},
        {52, shell::kGcsHelpText, 8, com::kSOk, ""},
        {40, shell::kGcsValidate, 8, com::kSOk, "xxxxxxx"},
        {52, shell::kGcsValidate, 8, com::kSFalse, "xxxxxxx"},
        {52, 7, 8, com::kENotImpl, "xxxxxxx"},
    };
    for (const Case& c : cases) {
        // Seven 'x' and a terminator, so an untouched buffer reads as "xxxxxxx" and any write
        // shows.
        std::memset(buffer, 'x', sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        EXPECT_EQ(menu->getCommandString(c.command, c.kind, nullptr, buffer, c.size), c.result) << c.command;
        EXPECT_EQ(std::string(buffer), c.text) << c.command << " kind " << c.kind << " size " << c.size;
        EXPECT_EQ(buffer[sizeof buffer - 1], '\0');
    }
    // A size of 0 writes nothing.
    char untouched = 'x';
    // A single char is checked directly: with size 0, not even a terminator may be written.
    EXPECT_EQ(menu->getCommandString(52, shell::kGcsVerb, nullptr, &untouched, 0), com::kSOk);
    EXPECT_EQ(untouched, 'x');
    // The only reference left is the one createInstance returned.
    EXPECT_EQ(menu->release(), 0u);
}

// A site answering one item of the phone's stores as the selection.
class ContextMenuItemSite : public shell::IDataObject {
public:
    explicit ContextMenuItemSite(shell::ItemRef item)
        : item_(std::move(item))
    {
    }
    com::HResult queryInterface(const com::Guid& iid, void** object) override
    {
        // Only IUnknown and IDataObject are answered; any other interface clears the out pointer
        // and fails.
        if (iid != com::kIidIUnknown && iid != shell::kIidDataObject) {
            *object = nullptr;
            return com::kENoInterface;
        }
        *object = static_cast<shell::IDataObject*>(this);
        return com::kSOk;
    }
    // Reference counting always returns 1 and frees nothing: the site lives on the test's stack.
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    com::HResult getData(const shell::FormatEtc& format, shell::StgMedium* medium) override
    {
        // Only the item-ref array format yields data; a request for any other format gets E_FAIL.
        if (format.format != shell::registerClipboardFormat(shell::kItemRefArrayFormat))
            return com::kEFail;
        // The selection is always the single item given at construction.
        medium->items = {item_};
        return com::kSOk;
    }

private:
    shell::ItemRef item_;
};

// A context menu of the class with its site set to the selection; the site
// is let go of before the menu.
struct SitedContextMenu {
    SitedContextMenu(const FmLibrary& library, const com::Guid& clsid, shell::IDataObject* selection)
    {
        auto* factory = library.classObject<com::IClassFactory>(clsid, com::kIidIClassFactory);
        // Without a factory, menu stays null, which the tests check right after construction.
        if (!factory)
            return;
        factory->createInstance(nullptr, shell::kIidContextMenu, reinterpret_cast<void**>(&menu));
        factory->release();
        // The site is set only when the menu answers IObjectWithSite. selection may be null,
        // meaning no selection.
        if (menu
            && menu->queryInterface(shell::kIidObjectWithSite, reinterpret_cast<void**>(&site)) == com::kSOk)
            site->setSite(selection);
    }
    // Runs release so that an ASSERT leaving a case early still frees both objects.
    ~SitedContextMenu() { release(); }
    // Copies are deleted because two owners would release the same pointers twice.
    SitedContextMenu(const SitedContextMenu&) = delete;
    SitedContextMenu& operator=(const SitedContextMenu&) = delete;
    // The menu's count of references left.
    std::uint32_t release()
    {
        // The site is cleared and released first, so the menu drops its selection before its own
        // reference goes.
        if (site) {
            site->setSite(nullptr);
            site->release();
            site = nullptr;
        }
        // Zero when there is no menu. Both pointers are nulled, so a second call, such as the
        // destructor's, does nothing.
        const std::uint32_t left = menu ? menu->release() : 0;
        menu = nullptr;
        return left;
    }

    shell::IContextMenu* menu = nullptr;
    shell::IObjectWithSite* site = nullptr;
};

// A host gives the next extension of the menu the ids after those reported
// used: every entry's id must lie inside them.
TEST(ContextMenu, EveryEntryIdLiesInsideTheRangeReportedUsed)
{
    TempDeviceRoot root;
    root.writeFile("contacts.txt", "oid = 101\nname = Anna\nmobile = +14255550101\n");
    FmLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error;
    // A contact item with object id 101, the record written above.
    ContextMenuItemSite contact({fm::kItemTypeContact, 101, {}});
    struct Case {
        const char* name;
        com::Guid clsid;
        shell::IDataObject* site;
        std::size_t entries;
    };
    // The media and message classes are created with no site; the contact class is given the
    // selection so it produces its entry.
    const Case cases[] = {
        {"media", fm::kClsidMenuMedia, nullptr, 2}, // grayed without a file, but there
        {"contact", fm::kClsidMenuContact, &contact, 1},
        {"send via", fm::kClsidMenuSendVia, nullptr, 1},
        {"reply via", fm::kClsidMenuReplyVia, nullptr, 1},
        {"call log", fm::kClsidMenuCallLog, nullptr, 1},
    };
    constexpr std::uint32_t kFirst = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SitedContextMenu sited(library, c.clsid, c.site);
        ASSERT_NE(sited.menu, nullptr);
        shell::IContextMenu* menu = sited.menu;
        ui::Menu bar;
        // The host range is 100 ids from 40, more than any of these menus needs.
        const com::HResult used = menu->queryContextMenu(&bar, 0, kFirst, kFirst + 99, 0);
        EXPECT_GT(used, 0);
        EXPECT_EQ(bar.size(), static_cast<int>(c.entries));
        for (const ui::MenuItem& entry : bar.items()) {
            EXPECT_GE(entry.id, kFirst);
            // used counts ids from kFirst, so the largest id allowed is kFirst + used - 1.
            EXPECT_LT(entry.id, kFirst + static_cast<std::uint32_t>(used)) << "the next extension's id";
        }
        EXPECT_EQ(sited.release(), 0u);
    }
}

// A host may give fewer ids than the extension has offsets: an entry whose
// id would pass the last one given is left out, and the ids reported used
// never pass it either.
TEST(ContextMenu, NoEntryTakesAnIdPastTheLastOneGiven)
{
    TempDeviceRoot root;
    root.writeFile("contacts.txt", "oid = 101\nname = Anna\nmobile = +14255550101\n");
    FmLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error;
    ContextMenuItemSite contact({fm::kItemTypeContact, 101, {}});
    struct Case {
        const char* name;
        com::Guid clsid;
        shell::IDataObject* site;
        std::uint32_t idsGiven;
        std::vector<std::uint32_t> ids; // the entries' ids, from kFirst
        com::HResult used;
    };
    constexpr std::uint32_t kFirst = 40;
    // The last id given is kFirst + idsGiven - 1, so an entry at offset k needs idsGiven > k.
    // Media's Post entry at offset 6 needs 7, contact at 8 needs 9, send via at 10 needs 11, reply
    // via at 11 needs 12, and call log at 12 needs 13. In every case the count reported equals
    // idsGiven, even when no entry fits.
    const Case cases[] = {
        {"media, all", fm::kClsidMenuMedia, nullptr, 7, {42, 46}, 7},
        {"media, one short of Post", fm::kClsidMenuMedia, nullptr, 6, {42}, 6},
        {"media, none", fm::kClsidMenuMedia, nullptr, 2, {}, 2},
        {"contact, one short", fm::kClsidMenuContact, &contact, 8, {}, 8},
        {"contact, just enough", fm::kClsidMenuContact, &contact, 9, {48}, 9},
        {"send via, one short", fm::kClsidMenuSendVia, nullptr, 10, {}, 10},
        {"reply via, just enough", fm::kClsidMenuReplyVia, nullptr, 12, {51}, 12},
        {"call log, one short", fm::kClsidMenuCallLog, nullptr, 12, {}, 12},
        {"call log, just enough", fm::kClsidMenuCallLog, nullptr, 13, {52}, 13},
        {"call log, one id", fm::kClsidMenuCallLog, nullptr, 1, {}, 1},
        {"call log, no ids (last before first)", fm::kClsidMenuCallLog, nullptr, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SitedContextMenu sited(library, c.clsid, c.site);
        ASSERT_NE(sited.menu, nullptr);
        shell::IContextMenu* menu = sited.menu;
        ui::Menu bar;
        // With idsGiven 0 the last id is 39, before the first, and the menu reports zero ids used.
        EXPECT_EQ(menu->queryContextMenu(&bar, 0, kFirst, kFirst + c.idsGiven - 1, 0), c.used);
        std::vector<std::uint32_t> ids;
        for (const ui::MenuItem& entry : bar.items())
            ids.push_back(entry.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(sited.release(), 0u);
    }
}

} // namespace
