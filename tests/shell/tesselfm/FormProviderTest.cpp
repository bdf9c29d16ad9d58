/*
 * Tests the library's form provider end to end. Read forms are shown over a messaging dialog on
 * its own UI thread and driven by keys. Compose forms turn a reply or forward into a launch
 * request that the probe program records. Reference counts keep the library loaded. Each test
 * builds a temporary device root and inbox, opens a message through a fresh session logon, loads
 * the library through FmLibrary and gets a provider for the Tessel class from its form factory.
 * Calls that make or free windows run through ui::callOnThread on the dialog's thread, and some
 * tests take the named semaphore "WINTS_Launch" themselves so the form's launch is dropped.
 */
#include "platform/kernel/Clock.h"
#include "platform/kernel/NamedSemaphore.h"
#include "platform/mapi/MapiMessage.h"
#include "platform/mapi/MapiSession.h"
#include "platform/mapi/MessageForm.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/WindowSystem.h"
#include "tests/shell/tesselfm/FmLibrary.h"
#include "tests/shell/tesselfm/ShellHostRig.h"
#include "tests/support/DialogScreen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tessel;
using namespace std::chrono_literals;

// Message class the provider is asked for; the same string is written into each notice's class
// row.
constexpr const char16_t* kTesselClass = u"IPM.SMSText.Tessel";

// Logs on afresh for each call and opens the inbox entry for id; the result is null when logon
// yields no session, otherwise whatever openMessage leaves in it.
std::unique_ptr<mapi::MapiMessage> openMessage(const InboxFiles& inbox, const std::string& id)
{
    std::unique_ptr<mapi::MapiSession> session = mapi::MapiSession::logon();
    std::unique_ptr<mapi::MapiMessage> message;
    if (session)
        session->openMessage(inbox.entryId(id), &message);
    return message;
}

// Asks the library's form factory for a provider of kTesselClass; any result other than kSOk gives
// null, so a failing factory's output is ignored. The caller owns the returned reference and must
// release it.
mapi::IFormProvider* provider(const FmLibrary& library)
{
    mapi::IFormProvider* made = nullptr;
    return library.formFactory(kTesselClass, &made) == com::kSOk ? made : nullptr;
}

// A notice written to a temporary inbox, with the rows given besides its
// class and subject, and opened as the messaging application opens it; the
// library loaded and a messaging dialog, on a UI thread of its own, for a
// read form to go over.
struct ReadFormNotice {
    // The rows are written at construction, and id can be set here because members initialize in
    // declaration order and root and inbox are declared before id.
    explicit ReadFormNotice(const InboxFiles::Row& more = {})
        : id(inbox.write(withClassAndSubject(more)))
    {
    }
    // Puts the class and subject rows first and appends the caller's rows after them, e.g. one
    // body row gives three rows in all.
    static InboxFiles::Row withClassAndSubject(const InboxFiles::Row& more)
    {
        InboxFiles::Row props = {{"001a001f", "\"IPM.SMSText.Tessel\""}, {"0037001f", "\"Notice\""}};
        props.insert(props.end(), more.begin(), more.end());
        return props;
    }

    TempDeviceRoot root;
    InboxFiles inbox {root};
    const std::string id;
    // Read right after the write, so the comparison at the end of a case catches any rewrite
    // caused by showing the read form.
    const std::string written = inbox.file(id); // before it is opened
    std::unique_ptr<mapi::MapiMessage> message = openMessage(inbox, id);
    FmLibrary library;
    // The dialog runs on its own UI thread; as members are destroyed in reverse order, it goes
    // before library, message, inbox and root.
    DialogScreen<ui::Dialog> screen {u"Messaging"};
    const std::uint32_t thread = screen.thread.threadId();
};

// A compose form of the given kind on the message, through a provider of
// its own; a reply answers the message itself.
com::HResult composeFormOn(const FmLibrary& library, mapi::MapiMessage* message, std::uint32_t kind,
    const mapi::ComposeFormFields& given = {})
{
    mapi::IFormProvider* forms = provider(library);
    if (!forms) {
        ADD_FAILURE() << "no form provider";
        return com::kEFail;
    }
    mapi::ComposeFormFields fields = given;
    const com::HResult result = forms->composeForm(
        nullptr, message, kind, kind == mapi::kComposeReply ? message : nullptr, &fields, nullptr, nullptr);
    forms->release();
    return result;
}

TEST(ReadForm, ShowsTheNoticeAndItsButtonOpensTheLinkWithoutSavingTheMessage)
{
    // longLink is 511 characters (a 20-character prefix and 491 y's) and longestLink 1,017 (17 and
    // 1,000); the cases cut them at known points.
    const std::string longLink = "http://long.example/" + std::string(491, 'y');
    const std::string longestLink = "http://n.example/" + std::string(1000, 'y');
    const std::string twoUnitCharacter = "\xf0\x9f\x98\x80"; // U+1F600
    struct Case {
        const char* name;
        InboxFiles::Row props;
        std::string link; // as log/shellexec.log shows it
    };
    // The first case shows that the body's link wins over the notice text's, and that a link ends
    // at the space or tab after it. longLink plus "zz" is read up to 511 units, which end exactly
    // at the link's end. With 510 units followed by a two-unit character, the cut lands inside the
    // pair, so the pair is dropped and 510 remain. An empty link means the browser is still
    // started, with empty parameters.
    const Case cases[] = {
        {"a link followed by a space",
            {{"1000001f", InboxFiles::json("Your picture http://t.example/m/42 is ready")},
                {"0c1b001f", InboxFiles::json("http://other.example/")}},
            "http://t.example/m/42"},
        {"no body: the notice text", {{"0c1b001f", InboxFiles::json("See http://n.example/7\tnow")}},
            "http://n.example/7"},
        // 512 characters, 1,024 bytes: read up to the room left for the terminator.
        {"a body of 1,024 bytes", {{"1000001f", InboxFiles::json(longLink + "zz")}}, longLink},
        {"no link", {{"1000001f", InboxFiles::json("Nothing to see")}}, ""},
        // A character of two units across either cut goes whole, not as a lone half.
        {"a body whose read ends inside a character",
            {{"1000001f", InboxFiles::json(longLink.substr(0, 510) + twoUnitCharacter + "zz")}},
            longLink.substr(0, 510)},
        {"a link cut for length inside a character",
            {{"0c1b001f", InboxFiles::json(longestLink.substr(0, 999) + twoUnitCharacter + "z")}},
            longestLink.substr(0, 999)},
    };
    // Each iteration builds a fresh root, inbox, library and dialog, so cases share no shell log
    // or message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadFormNotice notice(c.props);
        ASSERT_FALSE(notice.id.empty());
        ASSERT_NE(notice.message, nullptr);
        ASSERT_TRUE(notice.library.loaded()) << notice.library.error;
        mapi::IFormProvider* forms = provider(notice.library);
        ASSERT_NE(forms, nullptr);
        const std::uint32_t thread = notice.thread;
        mapi::IMessageForm* form = nullptr;
        // readForm makes windows, so it runs on the dialog's UI thread and parents the form on the
        // dialog's handle.
        EXPECT_EQ(ui::callOnThread(thread,
                      [&] {
                          return forms->readForm(
                              nullptr, notice.message.get(), notice.screen.thread.dialog->handle(), &form);
                      }),
            com::kSOk);
        ASSERT_NE(form, nullptr);
        // The driver reads and types into that same thread's windows; the snapshot holds the
        // dialog title, the form's two text lines and its focused button.
        ui::ScreenDriver driver(thread);
        // The form's window over the dialog, its button within it, with the keys.
        EXPECT_EQ(driver.snapshot(),
            (std::vector<std::string> {"== Messaging ==", "  You Have New Tessel!",
                "  Click view to see it now", "    > [ View Tessel ]"}));
        // Return presses the focused View button, which asks the shell to run the browser with the
        // link; the shell log then holds exactly that one request.
        driver.key(ui::kVkReturn);
        EXPECT_EQ(testFileLines(notice.root.hostPath("log/shellexec.log")),
            std::vector<std::string> {
                "file=\\Windows\\iexplore.exe parameters=" + c.link + " verb= show=1 -> browser, recorded"});
        // The form is released on the thread that made its windows, and before its provider.
        ui::callOnThread(thread, [&] { return static_cast<std::int64_t>(form->release()); });
        forms->release();
        EXPECT_EQ(notice.inbox.file(notice.id), notice.written) << "opening a notice never rewrites it";
    }
}

TEST(ReadForm, AnswersItsActionsAndTheProviderItsIcons)
{
    TempDeviceRoot root;
    FmLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error;
    mapi::IFormProvider* forms = nullptr;
    // A null message class is refused with kEInvalidArg.
    EXPECT_EQ(library.formFactory(nullptr, &forms), com::kEInvalidArg);
    forms = provider(library);
    ASSERT_NE(forms, nullptr);
    std::int32_t icon = -1;
    // Status 1 maps to icon 0 and 0x10 to icon 1; a null out-pointer fails with kEFail.
    EXPECT_EQ(forms->messageStatusIcon(1, &icon), com::kSOk);
    EXPECT_EQ(icon, 0);
    EXPECT_EQ(forms->messageStatusIcon(0x10, &icon), com::kSOk);
    EXPECT_EQ(icon, 1);
    EXPECT_EQ(forms->messageStatusIcon(1, nullptr), com::kEFail);
    mapi::IMessageForm* form = nullptr;
    // With no message, readForm fails and leaves form null.
    EXPECT_EQ(forms->readForm(nullptr, nullptr, 0, &form), com::kEFail);
    EXPECT_EQ(form, nullptr);
    // The provider held only the factory's reference, so this release drops it to zero.
    EXPECT_EQ(forms->release(), 0u);
}

// A messaging application's site that lets its form go once told it closes.
class FormReleasingSite : public mapi::IMessageSite {
public:
    // Offers no further interfaces and nulls the out-pointer before refusing.
    com::HResult queryInterface(const com::Guid&, void** object) override
    {
        *object = nullptr;
        return com::kENoInterface;
    }
    // refs starts at 1 for the test's own reference, so any count above 1 is held by a form.
    std::uint32_t addRef() override { return ++refs; }
    std::uint32_t release() override { return --refs; }
    com::HResult formAction(std::uint32_t, mapi::IMessageForm*, mapi::MapiMessage*) override
    {
        return com::kSOk;
    }
    com::HResult formClosing(mapi::IMessageForm* form, mapi::MapiMessage*, std::uint32_t) override
    {
        // Counts the closing and drops the form's reference here, while the form's close is still
        // on the stack.
        ++closings;
        form->release();
        return com::kSOk;
    }
    com::HResult siteCall(std::uint32_t) override { return com::kSOk; }

    std::uint32_t refs = 1;
    int closings = 0;
};

// Close tells the site, which may release the form there: the form must not
// touch itself after.
TEST(ReadForm, ASiteMayReleaseTheFormAsItIsToldItCloses)
{
    ReadFormNotice notice;
    ASSERT_NE(notice.message, nullptr);
    ASSERT_TRUE(notice.library.loaded()) << notice.library.error;
    mapi::IFormProvider* forms = provider(notice.library);
    ASSERT_NE(forms, nullptr);
    const std::uint32_t thread = notice.thread;
    FormReleasingSite site;
    mapi::IMessageForm* form = nullptr;
    ASSERT_EQ(ui::callOnThread(thread,
                  [&] {
                      return forms->readForm(
                          &site, notice.message.get(), notice.screen.thread.dialog->handle(), &form);
                  }),
        com::kSOk);
    ASSERT_NE(form, nullptr);
    forms->release();
    // The read form holds the site: one reference is the test's own and one is the form's.
    EXPECT_EQ(site.refs, 2u);
    // close runs on the UI thread; the site releases the form inside it, and the form's teardown
    // releases its site reference, bringing refs back to 1.
    EXPECT_EQ(ui::callOnThread(thread, [&] { return form->close(); }), com::kSOk);
    EXPECT_EQ(site.closings, 1);
    EXPECT_EQ(site.refs, 1u) << "the form is gone";
}

// The messaging application may keep a provider, or a read form after
// dropping its provider, with nothing else of the library alive: their code
// must stay loaded until their last release.
TEST(FormLifetime, ALiveProviderOrReadFormHoldsTheLibraryLoaded)
{
    ReadFormNotice notice(InboxFiles::Row {{"1000001f", "\"See http://t.example/1\""}});
    ASSERT_NE(notice.message, nullptr);
    ASSERT_TRUE(notice.library.loaded()) << notice.library.error;
    FmLibrary& library = notice.library;
    const std::uint32_t thread = notice.thread;

    struct Case {
        const char* name;
        bool readForm; // else the provider itself is kept
    };
    const Case cases[] = {{"a form provider", false}, {"a read form", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing of the library is alive at the start of each case, the second included, since
        // the first released all it made.
        ASSERT_EQ(library.canUnloadNow(), com::kSOk);
        mapi::IFormProvider* forms = provider(library);
        ASSERT_NE(forms, nullptr);
        // kept is the object left alive: the provider itself, or the read form once its provider
        // is released to zero.
        com::IUnknown* kept = forms;
        if (c.readForm) {
            mapi::IMessageForm* form = nullptr;
            ASSERT_EQ(ui::callOnThread(thread,
                          [&] {
                              return forms->readForm(nullptr, notice.message.get(),
                                  notice.screen.thread.dialog->handle(), &form);
                          }),
                com::kSOk);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(forms->release(), 0u);
            kept = form;
        }
        // Either object alone holds canUnloadNow at kSFalse.
        EXPECT_EQ(library.canUnloadNow(), com::kSFalse);
        // An addRef and release pair returns to a single reference and still blocks unloading.
        EXPECT_EQ(kept->addRef(), 2u);
        EXPECT_EQ(kept->release(), 1u);
        EXPECT_EQ(library.canUnloadNow(), com::kSFalse);
        // The last release runs on the UI thread, where a read form's windows live; after it,
        // canUnloadNow reports kSOk again.
        EXPECT_EQ(ui::callOnThread(thread, [&] { return static_cast<std::int64_t>(kept->release()); }), 0);
        EXPECT_EQ(library.canUnloadNow(), com::kSOk);
    }
}

// The compose form hands a reply or forward to the program (tests/tools'
// uiprobe stands in for it) as a launch request.
TEST(ComposeForm, AReplyGoesToTheSenderAsAPlainTextMessage)
{
    // The probe program that takes launch requests must be running before anything is composed.
    ShellHostRig rig;
    ASSERT_GT(rig.startProbe(), 0);
    ASSERT_TRUE(rig.awaitProgram());
    // The 0c1f001f row holds the number the reply goes to; the request shows it in To: with a
    // trailing semicolon.
    const std::string id = rig.inbox.write({{"001a001f", "\"IPM.SMSText.Tessel\""},
        {"0037001f", "\"Your Tessel from Anna\""}, {"0c1f001f", "\"+14255550199\""}});
    std::unique_ptr<mapi::MapiMessage> repliedTo = openMessage(rig.inbox, id);
    ASSERT_NE(repliedTo, nullptr);
    FmLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error;
    mapi::IFormProvider* forms = provider(library);
    ASSERT_NE(forms, nullptr);
    mapi::ComposeFormFields fields;
    fields.body = u"Thanks!";
    // Both out-pointers start as non-null values, so the checks below prove composeForm clears
    // them.
    mapi::IMessageForm* form = reinterpret_cast<mapi::IMessageForm*>(1);
    com::IUnknown* extra = reinterpret_cast<com::IUnknown*>(1);
    // The message argument is null; only the replied-to message is passed, and the provider reads
    // the sender and subject from it.
    EXPECT_EQ(
        forms->composeForm(nullptr, nullptr, mapi::kComposeReply, repliedTo.get(), &fields, &form, &extra),
        com::kSOk);
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(extra, nullptr);
    // The request has empty media, the subject prefixed with RE: and no space, the given body, and
    // the class without the .Tessel suffix.
    EXPECT_EQ(rig.composeValues(),
        (std::vector<std::string> {"Media:\ttext\t", "To:\ttext\t+14255550199;",
            "Subj:\ttext\tRE:Your Tessel from Anna", "Text:\ttext\tThanks!", "Class\ttext\tIPM.SMSText"}));
    forms->release();
}

TEST(ComposeForm, AForwardTakesItsPictureWhereFoundOnceElseWritesANewFileUnderTemp)
{
    ShellHostRig rig;
    ASSERT_GT(rig.startProbe(), 0);
    ASSERT_TRUE(rig.awaitProgram());
    // The device conf marks the storage card present, so its folders are searched too.
    rig.root.writeDeviceConf("card.present = 1\n");
    // Attachment bytes every case carries; any file written for a case must hold exactly these.
    const std::string picture = "\x89PNG picture bytes";
    // Planted: one beach.jpg, one card.jpg, two sea.jpg, two wave.jpg under My Documents plus one
    // in the volatile folder, the program itself and an existing Temp/taken.jpg.
    rig.root.writeFile("My Documents/My Pictures/beach.jpg", "the phone's own beach");
    rig.root.writeFile("My Documents/Twice/sea.jpg", "sea one");
    rig.root.writeFile("My Documents/Twice/Deeper/sea.jpg", "sea two");
    rig.root.writeFile("Storage Card/DCIM/card.jpg", "on the card");
    rig.root.writeFile("My Documents/Both/wave.jpg", "wave one");
    rig.root.writeFile("My Documents/Both/More/wave.jpg", "wave two");
    rig.root.writeFile("Application Data/Volatile/wave.jpg", "volatile wave");
    rig.root.writeFile("windows/tessel.exe", "the program");
    rig.root.writeFile("Temp/taken.jpg", "already here");
    // Hashes of the planted files other than the two wave.jpg in Both, compared at the end to show
    // that no case overwrote them.
    std::map<std::string, std::string> kept;
    for (const char* file : {"My Documents/My Pictures/beach.jpg", "My Documents/Twice/sea.jpg",
             "My Documents/Twice/Deeper/sea.jpg", "Storage Card/DCIM/card.jpg",
             "Application Data/Volatile/wave.jpg", "windows/tessel.exe", "Temp/taken.jpg"})
        kept[file] = testSha256OfFile(rig.root.hostPath(file));

    struct Case {
        std::string name; // the attachment's file name
        std::string media; // "Media:" of the request
        std::string written; // the new file's device path, when one is written
    };
    // A name found once is used in place, and one found twice gets a copy written under \Temp.
    // Only the last part of a path in the name is kept, so "..\..\windows\tessel.exe" becomes
    // \Temp\tessel.exe and the real program is untouched. ".." or an empty name gives no media. A
    // name already taken in \Temp gets -1 added.
    const Case cases[] = {
        {"beach.jpg", "\\My Documents\\My Pictures\\beach.jpg", ""},
        {"card.jpg", "\\Storage Card\\DCIM\\card.jpg", ""},
        {"sea.jpg", "\\Temp\\sea.jpg", "Temp/sea.jpg"}, // found twice
        {"wave.jpg", "\\Application Data\\Volatile\\wave.jpg", ""}, // twice, but in the volatile folder
        {"..\\..\\windows\\tessel.exe", "\\Temp\\tessel.exe", "Temp/tessel.exe"},
        {"a/b.jpg", "\\Temp\\b.jpg", "Temp/b.jpg"},
        {"..", "", ""},
        {"", "", ""},
        {"taken.jpg", "\\Temp\\taken-1.jpg", "Temp/taken-1.jpg"}, // never replaced
        // "\Temp\" and this name make 260 characters: too long a path, no file kept.
        {std::string(250, 'n') + ".jpg", "", ""},
    };
    FmLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error;
    // Each launch's hold after its post advances a driven clock: the test
    // reads the values a launch wrote, not what the program makes of them.
    struct DrivenClock {
        // Driven from construction to destruction, so releaseClock runs even when an ASSERT leaves
        // the test early.
        DrivenClock() { kernel::driveClock(1000, 1'200'000'000); }
        ~DrivenClock() { kernel::releaseClock(); }
    } clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument holds the attachment rows: its file name and its bytes in hex.
        const std::string id = rig.inbox.write(
            {{"001a001f", "\"IPM.SMSText.Tessel\""}, {"0037001f", "\"Look\""}, {"1000001f", "\"At this\""}},
            {}, {{{"3704001f", InboxFiles::json(c.name)}, {"37010102", "\"" + testHex(picture) + "\""}}});
        std::unique_ptr<mapi::MapiMessage> message = openMessage(rig.inbox, id);
        ASSERT_NE(message, nullptr);
        mapi::ComposeFormFields fields;
        fields.to = u"+14255550123";
        fields.subject = u"FW: Look";
        fields.body = u"At this";
        // The caller's fields pass through unchanged to To:, Subj: and Text:, and a forward keeps
        // the .Tessel class.
        EXPECT_EQ(composeFormOn(library, message.get(), mapi::kComposeForward, fields), com::kSOk);
        EXPECT_EQ(rig.composeValues(),
            (std::vector<std::string> {"Media:\ttext\t" + c.media, "To:\ttext\t+14255550123",
                "Subj:\ttext\tFW: Look", "Text:\ttext\tAt this", "Class\ttext\tIPM.SMSText.Tessel"}));
        // Only cases that write a copy check its bytes; found files are covered by the hashes
        // below.
        if (!c.written.empty()) {
            EXPECT_EQ(rig.root.readFile(c.written), picture);
        }
    }
    for (const auto& [file, sha] : kept)
        EXPECT_EQ(testSha256OfFile(rig.root.hostPath(file)), sha) << file;
    // Temp must list exactly the written copies plus the planted taken.jpg; any leftover working
    // file would show as an extra name.
    const TestCommandResult temp = testRunCommand("ls -A '" + rig.root.hostPath("Temp") + "'");
    EXPECT_EQ(temp.output, "b.jpg\nsea.jpg\ntaken-1.jpg\ntaken.jpg\ntessel.exe\n")
        << "nothing half-written left";
}

TEST(ComposeForm, AForwardWithItsPictureClosesTheRunningInbox)
{
    ShellHostRig rig;
    ASSERT_GT(rig.startProbe(), 0);
    ASSERT_TRUE(rig.awaitProgram());
    rig.root.writeFile("My Documents/My Pictures/beach.jpg", "beach");
    // The Inbox is started before the forward so the launch has a running Inbox to close.
    const pid_t inbox = rig.startInbox();
    ASSERT_GT(inbox, 0) << rig.root.readFile("inbox.out");
    const std::string id = rig.inbox.write({{"001a001f", "\"IPM.SMSText.Tessel\""}, {"0037001f", "\"Look\""}},
        {}, {{{"3704001f", "\"beach.jpg\""}, {"37010102", "\"00\""}}});
    std::unique_ptr<mapi::MapiMessage> message = openMessage(rig.inbox, id);
    FmLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error;
    EXPECT_EQ(composeFormOn(library, message.get(), mapi::kComposeForward), com::kSOk);
    EXPECT_EQ(rig.composeValues()[0], "Media:\ttext\t\\My Documents\\My Pictures\\beach.jpg");
    // The Inbox ends with status 0 and logs that a WM_CLOSE closed it.
    EXPECT_EQ(testAwaitExit(inbox, 10s), 0) << rig.root.readFile("inbox.out");
    EXPECT_NE(rig.root.readFile("log/inbox.log").find("closed by WM_CLOSE"), std::string::npos);
}

// A launch dropped while another holds "WINTS_Launch" (the test holds it):
// the program gets nothing, so the form reports a failure, the running
// inbox stays open and a picture written under \Temp for it is removed.
TEST(ComposeForm, ALaunchDroppedWhileAnotherRunsFailsKeepingTheInboxAndNoFileWritten)
{
    ShellHostRig rig;
    ASSERT_GT(rig.startProbe(), 0);
    ASSERT_TRUE(rig.awaitProgram());
    rig.root.writeFile("My Documents/My Pictures/beach.jpg", "beach");
    const pid_t inbox = rig.startInbox();
    ASSERT_GT(inbox, 0) << rig.root.readFile("inbox.out");
    FmLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error;
    // Writes a notice with a sender number and one picture attachment of the given name, returning
    // its id.
    auto picture = [&rig](const std::string& name) {
        return rig.inbox.write({{"001a001f", "\"IPM.SMSText.Tessel\""}, {"0037001f", "\"Look\""},
                                   {"0c1f001f", "\"+14255550199\""}},
            {}, {{{"3704001f", InboxFiles::json(name)}, {"37010102", "\"" + testHex("picture") + "\""}}});
    };

    struct Case {
        const char* name;
        std::uint32_t kind;
        std::string id; // the message forwarded or replied to
    };
    // sea.jpg is not planted, so its picture would be written under \Temp; beach.jpg is planted
    // and found; the reply's message carries an attachment too.
    const Case cases[] = {
        {"a forward whose picture is written under \\Temp", mapi::kComposeForward, picture("sea.jpg")},
        {"a forward whose picture is found", mapi::kComposeForward, picture("beach.jpg")},
        {"a reply", mapi::kComposeReply, picture("reply.jpg")},
    };
    // Created with count 1 and maximum 1 and then taken, so each form finds the launch semaphore
    // held for the whole loop.
    kernel::SemaphoreHandle held = kernel::semaphoreCreate("WINTS_Launch", 1, 1);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(kernel::semaphoreWait(held, 10000), kernel::SemaphoreWait::Taken);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<mapi::MapiMessage> message = openMessage(rig.inbox, c.id);
        ASSERT_NE(message, nullptr);
        // Each form gives up while the hold stands and reports kEFail.
        EXPECT_EQ(composeFormOn(library, message.get(), c.kind), com::kEFail);
    }
    EXPECT_TRUE(kernel::semaphoreRelease(held, 1, nullptr));
    kernel::semaphoreClose(held);
    // The probe's launch entry, awaited below after a real hand-over, must not have appeared for
    // any dropped form.
    EXPECT_EQ(LaunchRig::occurrences(rig.root.readFile("log/uiprobe.log"), " 8002 0 0"), 0);
    EXPECT_EQ(testRunCommand("ls -A '" + rig.root.hostPath("Temp") + "' 2>/dev/null").output, "")
        << "no picture left for a request that never went";
    EXPECT_EQ(rig.root.readFile("My Documents/My Pictures/beach.jpg"), "beach") << "a found picture stays";
    // A zero wait returns -1 while the process still runs.
    EXPECT_EQ(testAwaitExit(inbox, 0ms), -1) << "the inbox still runs";
    EXPECT_EQ(rig.root.readFile("log/inbox.log").find("closed by WM_CLOSE"), std::string::npos);

    // Handed over once the hold is gone: the inbox closes, the written picture stays for the program.
    std::unique_ptr<mapi::MapiMessage> message = openMessage(rig.inbox, cases[0].id);
    // The first case again, with the semaphore released: the launch goes through and closes the
    // Inbox.
    EXPECT_EQ(composeFormOn(library, message.get(), mapi::kComposeForward), com::kSOk);
    EXPECT_TRUE(rig.awaitInFile("log/uiprobe.log", " 8002 0 0"));
    EXPECT_EQ(rig.root.readFile("Temp/sea.jpg"), "picture");
    EXPECT_EQ(testAwaitExit(inbox, 10s), 0) << rig.root.readFile("inbox.out");
}

// Two forms of one process may write their pictures at once: a working file
// under \Temp that is not this form's (here one named after the process, as
// another form's was) is neither cut nor removed, and takes no part.
TEST(ComposeForm, APictureWrittenUnderTempLeavesAnotherFormsWorkingFileAlone)
{
    ShellHostRig rig;
    ASSERT_GT(rig.startProbe(), 0);
    ASSERT_TRUE(rig.awaitProgram());
    // A file named as this process's working file would be, planted before the form writes its
    // own.
    const std::string other = "Temp/.tesselfm." + std::to_string(::getpid()) + ".tmp";
    const std::string half = "another form's half-written picture";
    ASSERT_TRUE(rig.root.writeFile(other, half));
    const std::string id = rig.inbox.write({{"001a001f", "\"IPM.SMSText.Tessel\""}, {"0037001f", "\"Look\""}},
        {}, {{{"3704001f", "\"sea.jpg\""}, {"37010102", "\"" + testHex("picture") + "\""}}});
    std::unique_ptr<mapi::MapiMessage> message = openMessage(rig.inbox, id);
    ASSERT_NE(message, nullptr);
    FmLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error;
    EXPECT_EQ(composeFormOn(library, message.get(), mapi::kComposeForward), com::kSOk);
    // The form still writes its picture under \Temp, and the other file's bytes stay as they were.
    EXPECT_EQ(rig.composeValues()[0], "Media:\ttext\t\\Temp\\sea.jpg");
    EXPECT_EQ(rig.root.readFile("Temp/sea.jpg"), "picture");
    EXPECT_EQ(rig.root.readFile(other), half);
}

// One provider, two forms at once, both dropped while another launch runs:
// each removes the picture written for it and nothing the other found.
TEST(ComposeForm, TwoDroppedFormsOfOneProviderRemoveOnlyWhatEachWrote)
{
    ShellHostRig rig;
    rig.root.writeFile("My Documents/My Pictures/beach.jpg", "beach");
    auto picture = [&rig](const std::string& name) {
        return rig.inbox.write({{"001a001f", "\"IPM.SMSText.Tessel\""}, {"0037001f", "\"Look\""}}, {},
            {{{"3704001f", InboxFiles::json(name)}, {"37010102", "\"" + testHex("picture") + "\""}}});
    };
    // One message's picture is not planted and must be written; the other's is found in My
    // Pictures.
    std::unique_ptr<mapi::MapiMessage> written = openMessage(rig.inbox, picture("sea.jpg"));
    std::unique_ptr<mapi::MapiMessage> found = openMessage(rig.inbox, picture("beach.jpg"));
    ASSERT_NE(written, nullptr);
    ASSERT_NE(found, nullptr);
    FmLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error;
    mapi::IFormProvider* forms = provider(library);
    ASSERT_NE(forms, nullptr);
    // Taken here so both forms find the launch held.
    kernel::SemaphoreHandle held = kernel::semaphoreCreate("WINTS_Launch", 1, 1);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(kernel::semaphoreWait(held, 10000), kernel::SemaphoreWait::Taken);

    const mapi::ComposeFormFields fields;
    com::HResult first = com::kSOk;
    // The first form runs on its own thread so the second can start while it waits; first is read
    // only after join.
    std::thread writer([&] {
        first = forms->composeForm(
            nullptr, written.get(), mapi::kComposeForward, nullptr, &fields, nullptr, nullptr);
    });
    // The second form starts while the first waits for the launch.
    EXPECT_TRUE(rig.awaitInFile("Temp/sea.jpg", "picture"));
    const com::HResult second
        = forms->composeForm(nullptr, found.get(), mapi::kComposeForward, nullptr, &fields, nullptr, nullptr);
    // join comes before the semaphore is released, so both forms must give up while it is still
    // held.
    writer.join();
    forms->release();
    EXPECT_TRUE(kernel::semaphoreRelease(held, 1, nullptr));
    kernel::semaphoreClose(held);

    // Both fail; the found picture survives, and the written one is removed with its form, leaving
    // Temp empty.
    EXPECT_EQ(first, com::kEFail);
    EXPECT_EQ(second, com::kEFail);
    EXPECT_EQ(rig.root.readFile("My Documents/My Pictures/beach.jpg"), "beach") << "a found picture stays";
    EXPECT_EQ(testRunCommand("ls -A '" + rig.root.hostPath("Temp") + "' 2>/dev/null").output, "")
        << "the picture written for the first form went with it";
}

} // namespace
