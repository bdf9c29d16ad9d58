/*
 * Tests the MAPI message store and the .msg files under a temporary device root. Each test builds
 * a TempDeviceRoot before it logs on, and SmsInbox then opens the SMS store and its Inbox.
 * Messages are made with createMessage and stored with saveChanges. They are read back through the
 * session, the store or the contents table. A Python peer script and the mapicrash tool work on
 * the same host folder directly, so the tests also check that the two sides read each other's
 * files. They also cover concurrent writers, writers killed mid-write, damaged files, the size
 * limit, entry id checks, delete results and the compose log.
 */
#include "platform/mapi/MessageStore.h"
#include "platform/kernel/TextCodec.h"
#include "platform/mapi/BodyStream.h"
#include "platform/mapi/EntryId.h"
#include "platform/mapi/MailCompose.h"
#include "platform/mapi/MapiFolder.h"
#include "platform/mapi/MapiMessage.h"
#include "platform/mapi/MapiSession.h"
#include "platform/mapi/MessageFolderFiles.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tessel::mapi {
namespace {

using Lines = std::vector<std::string>;

// The helper binary, run here in its "write" mode (many messages under one class) and its
// "replace" mode (rewrites one message and kills itself after the given spin).
const std::string kTool = TESSEL_BINARY_DIR "/bin/mapicrash";
// The Python peer, run with "read", "write", "write-many" and "list" on the host copy of a folder.
const std::string kPeer = TESSEL_SOURCE_DIR "/tests/peers/mapistore.py";

// Wraps text in single quotes for the shell. Each embedded quote becomes '\'' so the quoted run
// closes, a literal quote follows and the run reopens: it's becomes 'it'\''s'.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the peer with every argument quoted, so JSON with spaces, quotes and tabs reaches it as one
// argument. The trailing 2>&1 folds the script's stderr into the output, which is what the tests
// print on failure and what testLines splits.
TestCommandResult peer(const std::vector<std::string>& arguments)
{
    std::string command = testPython() + " " + quoted(kPeer);
    for (const std::string& argument : arguments)
        command += " " + quoted(argument);
    return testRunCommand(command + " 2>&1");
}

// The session's SMS store and its Inbox, found the way the phone finds them:
// the first store whose name holds "SMS", its Inbox by the store's value.
struct SmsInbox {
    // The session is declared first, so it is created before store and inbox and destroyed after
    // them.
    std::unique_ptr<MapiSession> session = MapiSession::logon();
    std::unique_ptr<MessageStore> store;
    std::unique_ptr<MapiFolder> inbox;

    SmsInbox()
    {
        // Column 0 is the display name and column 1 the entry id, in the order they are asked for.
        // Only the first store whose name holds "SMS" is opened.
        for (const PropRow& row : session->storeTable({kPropDisplayName, kPropEntryId}))
            if (row[0].text.find("SMS") != std::string::npos) {
                EXPECT_EQ(session->openStore(row[1].text, &store), kMapiOk);
                break;
            }
        // These are EXPECTs, so a missing store or inbox is recorded here without stopping. Each
        // test then checks sms.inbox with ASSERT_TRUE before it uses it.
        EXPECT_TRUE(store);
        if (store) {
            // The Inbox is opened by the id held in the store's kPropInboxEntryId value, not by
            // its name.
            EXPECT_EQ(store->openFolder(store->getProps({kPropInboxEntryId})[0].text, &inbox), kMapiOk);
        }
    }
    // The Inbox's directory on the host. The peer, MessageFolderFiles and the tests' own file
    // writes act there directly.
    std::string hostFolder(const TempDeviceRoot& root) const { return root.hostPath("mapi/SMS/Inbox"); }
};

// The Inbox's message classes by entry id, through the contents table.
std::map<std::string, std::string> classes(const MapiFolder& folder)
{
    // Keyed by entry id, so iteration follows id order. Callers only count or collect the class
    // values.
    std::map<std::string, std::string> out;
    for (const PropRow& row : folder.contentsTable({kPropEntryId, kPropMessageClass}))
        out[row[0].text] = row[1].text;
    return out;
}

std::string utf16(const std::string& utf8)
{
    // Body streams hold UTF-16 bytes, so the expected stream contents are made from UTF-8 here.
    return kernel::utf8ToUtf16Bytes(utf8);
}

TEST(MessageStore, TheStoreTableListsTheSmsStoreWhoseInboxValueOpensItsInbox)
{
    // The extra ActiveSync folder makes a second store, listed before SMS.
    TempDeviceRoot root;
    root.makeFolder("mapi/ActiveSync/Inbox");
    auto session = MapiSession::logon();
    ASSERT_TRUE(session);
    const auto stores = session->storeTable({kPropDisplayName, kPropEntryId, kPropSubject});
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[0][0].text, "ActiveSync");
    EXPECT_EQ(stores[1][0].text, "SMS");
    // Asking for a value a store lacks still answers the row, with that column marked missing.
    EXPECT_TRUE(stores[1][2].isMissing()) << "a store has no subject";
    // The SMS store's entry id must not contain the text "SMS\".
    EXPECT_EQ(stores[1][1].text.find("SMS\\"), std::string::npos);

    std::unique_ptr<MessageStore> sms;
    ASSERT_EQ(session->openStore(stores[1][1].text, &sms), kMapiOk);
    const PropValue inboxId = sms->getProps({kPropInboxEntryId})[0];
    // The returned value carries the tag that was asked for.
    ASSERT_EQ(inboxId.tag, kPropInboxEntryId);
    std::unique_ptr<MapiFolder> inbox;
    ASSERT_EQ(sms->openFolder(inboxId.text, &inbox), kMapiOk);
    EXPECT_EQ(inbox->getProps({kPropDisplayName})[0].text, "Inbox");

    // Another store's folder id does not open in this one.
    std::unique_ptr<MessageStore> other;
    ASSERT_EQ(session->openStore(stores[0][1].text, &other), kMapiOk);
    std::unique_ptr<MapiFolder> wrong;
    // An Inbox id taken from the ActiveSync store answers not found in the SMS store.
    EXPECT_EQ(sms->openFolder(other->getProps({kPropInboxEntryId})[0].text, &wrong), kMapiNotFound);
}

// A message as the phone's rule client leaves it: values set in one call,
// the body written through its stream, plus a recipient and an attachment.
std::unique_ptr<MapiMessage> storeRichMessage(const MapiFolder& inbox)
{
    // The values are picked to stress the file format: a subject with % and a newline, a negative
    // number, a body with accents and an emoji (a surrogate pair in UTF-16), and attachment bytes
    // holding 0xff, NUL, % and a newline.
    auto message = inbox.createMessage();
    EXPECT_EQ(
        message->setProps({PropValue::ofText(kPropMessageClass, "IPM.SMSText.Tessel"),
            PropValue::ofText(kPropSubject, "50% off\nClick Go"), PropValue::ofNumber(kPropImportance, 1),
            PropValue::ofNumber(kPropNoticeKind, -3), PropValue::ofText(kPropSenderEmail, "Unknown")}),
        kMapiOk);
    std::unique_ptr<BodyStream> body;
    // true opens the body for writing. The same call with false reads an existing body.
    EXPECT_EQ(message->openBody(true, &body), kMapiOk);
    const std::string bytes = utf16("Grüße 😀 http://t.test/x");
    // write answers the number of bytes taken, which must be all of them.
    EXPECT_EQ(body->write(bytes.data(), static_cast<std::uint32_t>(bytes.size())), bytes.size());
    // The stream is committed before saveChanges, so the body is part of what gets saved.
    body->commit();
    message->addRecipient({PropValue::ofText(kPropDisplayName, "Anna"),
        PropValue::ofText(kPropEmailAddress, "anna@example.com")});
    message->createAttachment({PropValue::ofText(kPropAttachFileName, "IMG 1.jpg"),
        PropValue::ofBytes(kPropAttachData, std::string("\xff\xd8\x00%\n", 5))});
    // Saving gives the message the entry id that callers read back from the returned object.
    EXPECT_EQ(message->saveChanges(), kMapiOk);
    return message;
}

TEST(MessageStore, ASavedMessageReopensByItsEntryIdWithEveryValueBodyRecipientAndAttachment)
{
    TempDeviceRoot root;
    SmsInbox sms;
    ASSERT_TRUE(sms.inbox);
    // The entry id is read only after the save, and it must not be empty.
    const std::string entryId = storeRichMessage(*sms.inbox)->entryId();
    ASSERT_FALSE(entryId.empty());

    std::unique_ptr<MapiMessage> message;
    // Reopened through the session rather than the folder, so the entry id alone has to name
    // store, folder and message.
    ASSERT_EQ(sms.session->openMessage(entryId, &message), kMapiOk);
    const PropRow values = message->getProps({kPropMessageClass, kPropSubject, kPropImportance,
        kPropNoticeKind, kPropSenderEmail, kPropBody, kPropEntryId, kPropMessageFlags});
    EXPECT_EQ(values[0].text, "IPM.SMSText.Tessel");
    EXPECT_EQ(values[1].text, "50% off\nClick Go");
    EXPECT_EQ(values[2].number, 1);
    EXPECT_EQ(values[3].number, -3);
    EXPECT_EQ(values[4].text, "Unknown");
    EXPECT_EQ(values[5].text, "Grüße 😀 http://t.test/x");
    // The message's own entry id comes back as a value equal to the id it was opened by.
    EXPECT_EQ(values[6].text, entryId);
    // Message flags were never set, so they read back as missing rather than zero.
    EXPECT_TRUE(values[7].isMissing());

    // The body read as its stream, in pieces as a reader of 1,024 bytes would.
    std::unique_ptr<BodyStream> body;
    ASSERT_EQ(message->openBody(false, &body), kMapiOk);
    // A 7-byte buffer is odd-sized, so reads end partway through UTF-16 units and the emoji's
    // surrogate pair. The loop runs until read answers 0.
    char buffer[7];
    std::string read;
    for (std::uint32_t n; (n = body->read(buffer, sizeof buffer)) > 0;)
        read.append(buffer, n);
    EXPECT_EQ(read, utf16("Grüße 😀 http://t.test/x"));

    const auto recipients = message->recipientTable({kPropDisplayName, kPropEntryId, kPropEmailAddress});
    ASSERT_EQ(recipients.size(), 1u);
    EXPECT_EQ(recipients[0][0].text, "Anna");
    // No entry id was given for the recipient, so none is made up.
    EXPECT_TRUE(recipients[0][1].isMissing());
    EXPECT_EQ(recipients[0][2].text, "anna@example.com");

    const auto attachments = message->attachmentTable({kPropAttachFileName});
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0][0].number, 0);
    PropRow attachment;
    ASSERT_EQ(message->openAttachment(attachments[0][0].number, &attachment), kMapiOk);
    EXPECT_EQ(findProp(attachment, kPropAttachFileName).text, "IMG 1.jpg");
    EXPECT_EQ(findProp(attachment, kPropAttachData).text, std::string("\xff\xd8\x00%\n", 5));
    // Attachment numbers run from 0, so with one attachment, 1 is not found.
    EXPECT_EQ(message->openAttachment(1, &attachment), kMapiNotFound);

    // A message without a body has no stream to read, only one to create.
    auto plain = sms.inbox->createMessage();
    EXPECT_EQ(plain->openBody(false, &body), kMapiNotFound);
    // A value of the missing kind cannot be set, only read back.
    EXPECT_EQ(plain->setProps({PropValue::missing(kPropSubject)}), kMapiInvalidArgument);
}

TEST(MessageStore, ThePythonReaderSeesWhatWeWroteFieldForField)
{
    TempDeviceRoot root;
    SmsInbox sms;
    ASSERT_TRUE(sms.inbox);
    storeRichMessage(*sms.inbox);
    // Exactly one .msg file is expected, named by the id that ids() lists.
    const auto ids = MessageFolderFiles(sms.hostFolder(root)).ids();
    ASSERT_EQ(ids.size(), 1u);
    const TestCommandResult run = peer({"read", sms.hostFolder(root) + "/" + ids[0] + ".msg"});
    ASSERT_EQ(run.status, 0) << run.output;
    // The peer prints one line per value: its kind (with an index for recipients and attachments),
    // the hex tag, and the value. Text is quoted with escapes, numbers are bare, binary is hex.
    // The recipient's missing entry id prints nothing.
    EXPECT_EQ(testLines(run.output),
        (Lines {
            "message 001a001f \"IPM.SMSText.Tessel\"",
            "message 0037001f \"50% off\\nClick Go\"",
            "message 00170003 1",
            "message 81180003 -3",
            "message 0c1f001f \"Unknown\"",
            "message 1000001f \"Grüße 😀 http://t.test/x\"",
            "recipient 0 3001001f \"Anna\"",
            "recipient 0 3003001f \"anna@example.com\"",
            "attachment 0 3704001f \"IMG 1.jpg\"",
            "attachment 0 37010102 \"ffd800250a\"",
        }));
}

TEST(MessageStore, WeReadWhatThePythonWriterStoredFieldForField)
{
    TempDeviceRoot root;
    SmsInbox sms;
    ASSERT_TRUE(sms.inbox);
    // Props are [tag, value] pairs. Each recipient or attachment is its own list of pairs. The
    // class differs from ours only in the case of "text". The subject holds a tab and a literal
    // "%20" that must not be decoded. The number is the lowest 32-bit value, and the body carries
    // CRLF.
    const TestCommandResult run = peer({"write", sms.hostFolder(root),
        R"({"props": [["001a001f", "IPM.SMStext.Tessel"], ["0037001f", "tab\there%20 100%"],
                      ["0e070003", -2147483648], ["1000001f", "Ünïcode\r\nline 2"], ["0c1b001f", ""]],
            "recipients": [[["3003001f", "a@b.test"]], [["3001001f", "Bo"], ["3003001f", "bo@b.test"]]],
            "attachments": [[["3704001f", "v.3gp"], ["37010102", ""]]]})"});
    ASSERT_EQ(run.status, 0) << run.output;

    const auto rows = sms.inbox->contentsTable({kPropEntryId, kPropMessageClass, kPropSubject,
        kPropMessageFlags, kPropBody, kPropNoticeText, kPropImportance});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1].text, "IPM.SMStext.Tessel");
    EXPECT_EQ(rows[0][2].text, "tab\there%20 100%");
    // Column 3 is kPropMessageFlags, the tag the peer wrote as 0e070003.
    EXPECT_EQ(rows[0][3].number, INT32_MIN);
    EXPECT_EQ(rows[0][4].text, "Ünïcode\r\nline 2");
    // An empty text the peer stored is a present value with an empty text, not a missing one.
    EXPECT_EQ(rows[0][5], PropValue::ofText(kPropNoticeText, ""));
    // Importance was never written, so it is missing.
    EXPECT_TRUE(rows[0][6].isMissing());

    std::unique_ptr<MapiMessage> message;
    // Opened through the store this time, by the id found in the contents table.
    ASSERT_EQ(sms.store->openMessage(rows[0][0].text, &message), kMapiOk);
    const auto recipients = message->recipientTable({kPropDisplayName, kPropEmailAddress});
    ASSERT_EQ(recipients.size(), 2u);
    // The first recipient was written with only an address, so its display name is missing.
    EXPECT_TRUE(recipients[0][0].isMissing());
    EXPECT_EQ(recipients[0][1].text, "a@b.test");
    EXPECT_EQ(recipients[1][0].text, "Bo");
    PropRow attachment;
    ASSERT_EQ(message->openAttachment(0, &attachment), kMapiOk);
    EXPECT_EQ(attachment,
        (PropRow {PropValue::ofText(kPropAttachFileName, "v.3gp"), PropValue::ofBytes(kPropAttachData, "")}));
}

// The main dialog's clean-up on a return to main: every message whose class
// is exactly the service notice's, one delete each, by entry id.
TEST(MessageStore, ACleanUpByClassDeletesExactlyThoseMessagesWhoeverWroteThem)
{
    TempDeviceRoot root;
    SmsInbox sms;
    ASSERT_TRUE(sms.inbox);
    const std::string folder = sms.hostFolder(root);
    // Six classes from the peer differ from the target only by case, a missing suffix or a
    // trailing space. Two of them match it exactly.
    for (const char* cls : {"IPM.SMStext.Tessel", "IPM.SMSText.Tessel", "IPM.SMStext.Tessel", "IPM.SMSText",
             "ipm.smstext.tessel", "IPM.SMStext.Tessel "})
        ASSERT_EQ(
            peer({"write", folder, std::string(R"({"props": [["001a001f", ")") + cls + "\"]]}"}).status, 0);
    // Two more messages come from our side, one of them matching. A third, saved with no class at
    // all, follows.
    for (const char* cls : {"IPM.SMStext.Tessel", "IPM.Note"}) {
        auto message = sms.inbox->createMessage();
        message->setProps({PropValue::ofText(kPropMessageClass, cls)});
        ASSERT_EQ(message->saveChanges(), kMapiOk);
    }
    auto classless = sms.inbox->createMessage();
    ASSERT_EQ(classless->saveChanges(), kMapiOk);

    int deleted = 0;
    // The comparison is exact, so case and a trailing space matter. The count is two peer messages
    // plus our one, 3.
    for (const auto& [entryId, cls] : classes(*sms.inbox))
        if (cls == "IPM.SMStext.Tessel") {
            EXPECT_EQ(sms.inbox->deleteMessages({entryId}), kMapiOk);
            ++deleted;
        }
    EXPECT_EQ(deleted, 3);

    const TestCommandResult left = peer({"list", folder});
    ASSERT_EQ(left.status, 0) << left.output;
    std::multiset<std::string> remaining;
    for (const std::string& line : testLines(left.output))
        remaining.insert(line.substr(line.find(' ') + 1));
    EXPECT_EQ(remaining,
        (std::multiset<std::string> {"IPM.SMSText.Tessel", "IPM.SMSText", "ipm.smstext.tessel",
            "IPM.SMStext.Tessel ", "IPM.Note", "None"}));
}

TEST(MessageStore, TwoProcessesStoringAtOnceBothLand)
{
    TempDeviceRoot root;
    SmsInbox sms;
    ASSERT_TRUE(sms.inbox);
    // Both writers each store 120 messages in the same Inbox at the same time. Ours goes through
    // the tool, theirs through the peer's write-many, and each logs to its own file.
    const pid_t ours = testSpawn({kTool, "write", "120", "ours"}, root.hostPath("tool.log"));
    const pid_t theirs = testSpawn(
        {"/usr/bin/env", testPython(), kPeer, "write-many", sms.hostFolder(root), "120", "theirs"},
        root.hostPath("peer.log"));
    ASSERT_GT(ours, 0);
    ASSERT_GT(theirs, 0);
    int oursStatus = -1;
    int theirsStatus = -1;
    ::waitpid(ours, &oursStatus, 0);
    ::waitpid(theirs, &theirsStatus, 0);
    // These are raw wait statuses, so 0 means the process exited normally with code 0.
    EXPECT_EQ(oursStatus, 0) << root.readFile("tool.log");
    EXPECT_EQ(theirsStatus, 0) << root.readFile("peer.log");

    std::map<std::string, int> counts;
    for (const auto& [entryId, cls] : classes(*sms.inbox))
        ++counts[cls];
    // Each writer's messages carry its label as their class. Every one of the 240 must be listed,
    // none lost or merged.
    EXPECT_EQ(counts, (std::map<std::string, int> {{"ours", 120}, {"theirs", 120}}));
    // The store's log stays empty, so no file was ever read as damaged along the way.
    EXPECT_EQ(root.readFile("log/mapi.log"), "");
}

// The tool rewrites one message for ever and kills itself at a different
// point each round; the file left is always one whole version.
TEST(MessageStore, AWriterKilledMidWriteLeavesTheOldMessageOrTheNew)
{
    TempDeviceRoot root;
    SmsInbox sms;
    ASSERT_TRUE(sms.inbox);
    MessageFolderFiles files(sms.hostFolder(root));
    // The first version is written straight through MessageFolderFiles, without a session.
    const std::string id = MessageFolderFiles::newId();
    MessageRecord first;
    first.props
        = {PropValue::ofText(kPropMessageClass, "IPM.SMSText"), PropValue::ofText(kPropBody, "first")};
    ASSERT_TRUE(files.write(id, first));

    std::map<std::string, int> seen;
    // The tool spins for this count before killing itself, so a larger spin moves the kill later
    // into the rewrites.
    for (unsigned long spin :
        {0ul, 10000ul, 100000ul, 1000000ul, 3000000ul, 10000000ul, 30000000ul, 100000000ul}) {
        const pid_t pid = testSpawn({kTool, "replace", id, std::to_string(spin)}, root.hostPath("tool.log"));
        ASSERT_GT(pid, 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The tool only ends by its own SIGKILL. A normal exit means it never reached the kill.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "spin " << spin;

        MessageRecord record;
        ASSERT_EQ(files.read(id, &record), kMapiOk) << "spin " << spin;
        const std::string body = findProp(record.props, kPropBody).text;
        // The only whole versions are the first one and the tool's two rewrites, bodies of 4,000
        // 'a' or 9,000 'b'. Anything else is a torn file.
        const bool whole
            = body == "first" || body == std::string(4000, 'a') || body == std::string(9000, 'b');
        EXPECT_TRUE(whole) << "spin " << spin << ": a body of " << body.size() << " bytes";
        // Tallied by first character, so "f" counts the first version surviving.
        ++seen[body.substr(0, 1)];
        const TestCommandResult read = peer({"read", sms.hostFolder(root) + "/" + id + ".msg"});
        EXPECT_EQ(read.status, 0) << read.output;
        // However the kill fell, the listing shows exactly one message, never a leftover file
        // alongside it.
        EXPECT_EQ(sms.inbox->contentsTable({kPropEntryId}).size(), 1u) << "spin " << spin;
    }
    // At least one round must show a rewrite, or the rounds never tested a kill between two whole
    // versions.
    EXPECT_GT(seen["a"] + seen["b"], 0) << "every kill fell before the first rewrite";

    // The next write clears what a killed writer left half-written.
    ASSERT_TRUE(files.write(id, first));
    // Scans the folder for any name containing ".tmp" after a normal write.
    DIR* dir = ::opendir(sms.hostFolder(root).c_str());
    ASSERT_TRUE(dir);
    int temporary = 0;
    while (const dirent* entry = ::readdir(dir))
        temporary += std::string(entry->d_name).find(".tmp") != std::string::npos;
    ::closedir(dir);
    EXPECT_EQ(temporary, 0);
}

// Two processes can draw the same fresh id (a forked child draws what its
// parent draws next); the second new message must not replace the first.
TEST(MessageStore, ANewMessageNeverReplacesOneStoredUnderTheSameId)
{
    TempDeviceRoot root;
    SmsInbox sms;
    ASSERT_TRUE(sms.inbox);
    // The drawn id is discarded. The call comes before the fork, so whatever state the id source
    // keeps already exists in the parent when the child copies it.
    MessageFolderFiles::newId();
    const auto storeNew = [&](const char* cls) {
        auto message = sms.inbox->createMessage();
        message->setProps({PropValue::ofText(kPropMessageClass, cls)});
        return message->saveChanges();
    };
    // The child saves its message and leaves with _exit, which skips atexit handlers and static
    // destructors in the copied test process. Its result comes back as the exit code.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(storeNew("child") == kMapiOk ? 0 : 1);
    int status = -1;
    ::waitpid(child, &status, 0);
    // The parent saves only after the child has stored its message, so the second save is the one
    // that meets an existing id.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(storeNew("parent"), kMapiOk);

    std::multiset<std::string> stored;
    for (const auto& [entryId, cls] : classes(*sms.inbox))
        stored.insert(cls);
    EXPECT_EQ(stored, (std::multiset<std::string> {"child", "parent"}));
}

TEST(MessageStore, ADamagedFileIsSkippedAndLoggedByUsAndByThePythonReader)
{
    TempDeviceRoot root;
    SmsInbox sms;
    ASSERT_TRUE(sms.inbox);
    // The file format as the tests write it: a version header, one "prop" line per value (hex tag,
    // then an escaped value, %25 for %), and an "end" line.
    const std::string good = "tessel-message 1\nprop 001a001f IPM.SMSText\nprop 0037001f hi%25\nend\n";
    struct Case {
        const char* what;
        std::string text;
    };
    // Each case breaks one rule: truncation at three points, an empty file, data after end,
    // another version, bad escapes or raw control bytes, malformed or out-of-range numbers,
    // odd-length hex, an unstored type, a repeated tag, and an unknown line.
    const Case cases[] = {
        {"cut before the end line", good.substr(0, good.size() - 4)},
        {"cut inside a line", good.substr(0, 30)},
        {"cut before the last line end", good.substr(0, good.size() - 1)},
        {"empty", ""},
        {"bytes after the end line", good + "prop 0037001f x\n"},
        {"another format", "tessel-message 2\nend\n"},
        {"a bad escape", "tessel-message 1\nprop 0037001f 100%\nend\n"},
        {"a raw control byte", "tessel-message 1\nprop 0037001f a\tb\nend\n"},
        {"a number with a sign only", "tessel-message 1\nprop 0e070003 -\nend\n"},
        {"a number out of range", "tessel-message 1\nprop 0e070003 2147483648\nend\n"},
        {"a number with a plus sign", "tessel-message 1\nprop 0e070003 +5\nend\n"},
        {"a number after a blank", "tessel-message 1\nprop 0e070003  5\nend\n"},
        {"a number after a raw tab", "tessel-message 1\nprop 0e070003 \t-5\nend\n"},
        {"odd hex", "tessel-message 1\nprop 37010102 abc\nend\n"},
        {"a type we do not store", "tessel-message 1\nprop 0e060040 0\nend\n"},
        {"a repeated value", "tessel-message 1\nprop 0037001f a\nprop 0037001f b\nend\n"},
        {"an unknown line", "tessel-message 1\nsubject hi\nend\n"},
    };
    MessageFolderFiles files(sms.hostFolder(root));
    const std::string goodId = MessageFolderFiles::newId();
    // The good file is written directly, beside the damaged ones.
    ASSERT_TRUE(root.writeFile("mapi/SMS/Inbox/" + goodId + ".msg", good));
    std::map<std::string, std::string> damaged;
    for (const Case& c : cases) {
        const std::string id = MessageFolderFiles::newId();
        ASSERT_TRUE(root.writeFile("mapi/SMS/Inbox/" + id + ".msg", c.text));
        damaged[id] = c.what;
    }

    const auto rows = sms.inbox->contentsTable({kPropEntryId, kPropSubject});
    ASSERT_EQ(rows.size(), 1u);
    // Only the good message is listed, and its %25 decodes to %.
    EXPECT_EQ(rows[0][1].text, "hi%");
    const std::string log = root.readFile("log/mapi.log");
    for (const auto& [id, what] : damaged) {
        // Every damaged file's name appears in the store's log.
        EXPECT_NE(log.find(id + ".msg"), std::string::npos) << what << " is not logged";
        std::unique_ptr<MapiMessage> message;
        // Opening a damaged file by its id answers corrupt data, not not found.
        EXPECT_EQ(sms.store->openMessage(messageEntryId("SMS", "Inbox", id), &message), kMapiCorruptData)
            << what;
        const TestCommandResult read = peer({"read", sms.hostFolder(root) + "/" + id + ".msg"});
        // The peer exits with 2 for a file it rejects.
        EXPECT_EQ(read.status, 2) << what << ": the Python reader took it: " << read.output;
    }
    const TestCommandResult listed = peer({"list", sms.hostFolder(root)});
    // The peer's listing, with its stderr folded in, must have one line per damaged file besides
    // the good message's, and the good message's line comes first.
    EXPECT_EQ(testLines(listed.output).size(), 1u + damaged.size());
    EXPECT_EQ(testLines(listed.output)[0], goodId + " IPM.SMSText");
}

// A hand-made pipe under a message's name would hold every listing (and so
// every writer, behind the shared lock) until someone wrote to it.
TEST(MessageStore, AMessageNameThatIsNoPlainFileIsSkippedWithoutWaiting)
{
    TempDeviceRoot root;
    SmsInbox sms;
    ASSERT_TRUE(sms.inbox);
    // Both ids have the 32 lowercase characters an id needs, so only the file kind sets the pipe
    // apart.
    const std::string pipeId(32, 'a');
    const std::string goodId(32, 'b');
    // Opening this pipe for reading would block until a writer appears.
    ASSERT_EQ(::mkfifo(root.hostPath("mapi/SMS/Inbox/" + pipeId + ".msg").c_str(), 0644), 0);
    ASSERT_TRUE(root.writeFile("mapi/SMS/Inbox/" + goodId + ".msg", "tessel-message 1\nend\n"));

    // The listing must return, skipping the pipe and keeping the good message.
    const auto rows = sms.inbox->contentsTable({kPropEntryId});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].text, messageEntryId("SMS", "Inbox", goodId));
    std::unique_ptr<MapiMessage> message;
    EXPECT_EQ(sms.store->openMessage(messageEntryId("SMS", "Inbox", pipeId), &message), kMapiCorruptData);
    // The pipe is logged as unreadable under its file name.
    EXPECT_NE(root.readFile("log/mapi.log").find(pipeId + ".msg: unreadable"), std::string::npos);
}

// Every distinct tag a row can hold (3 MB of values) is read, and a tag of
// the message may come again in a recipient's row. How the read grows with
// the row is measured by bench_PimFiles.
TEST(MessageStore, ARowOfEveryPossibleValueIsReadWhole)
{
    // Parsed from text directly, with no device root or session.
    std::string text = "tessel-message 1\n";
    char line[32];
    // For each of the three stored types, every one of the 65,536 high halves gives one line.
    // Numbers get the value 1, and text and binary values are empty.
    for (unsigned type : {0x0003u, 0x001fu, 0x0102u})
        for (unsigned high = 0; high < 0x10000; ++high) {
            // The longest line, "prop xxxxxxxx 1\n", is 16 characters, well inside the 32-byte
            // buffer.
            std::snprintf(line, sizeof line, "prop %04x%04x %s\n", high, type, type == 0x0003u ? "1" : "");
            text += line;
        }
    // The recipient section reuses tag 00000003, which the message section already holds.
    text += "recipient\nprop 00000003 2\nend\n";
    MessageRecord record;
    std::string why;
    ASSERT_TRUE(parseMessageRecord(text, &record, &why)) << why;
    // 3 x 65,536 = 196,608 values, none dropped as a repeat.
    EXPECT_EQ(record.props.size(), 3u * 0x10000);
    ASSERT_EQ(record.recipients.size(), 1u) << "a tag of the message may come again in a recipient";
    EXPECT_EQ(record.recipients[0][0].number, 2);
}

TEST(MessageStore, AMessageTooLargeToReadBackIsNotStoredAndItsLastSaveStays)
{
    TempDeviceRoot root;
    SmsInbox sms;
    ASSERT_TRUE(sms.inbox);
    // With an empty subject the file is 62 bytes and two hex digits per
    // attachment byte: the first row ends exactly at the limit.
    struct Case {
        // The first case makes a file of exactly kMaxMessageFileBytes. One more attachment byte
        // adds two hex digits and passes the limit.
        std::size_t attachmentBytes;
        bool stored;
    };
    const Case cases[]
        = {{(kMaxMessageFileBytes - 62) / 2, true}, {(kMaxMessageFileBytes - 62) / 2 + 1, false}};
    for (const Case& c : cases) {
        auto message = sms.inbox->createMessage();
        ASSERT_EQ(message->setProps({PropValue::ofText(kPropSubject, "")}), kMapiOk);
        // The first save is small and succeeds, so a file exists for the failed second save to
        // leave in place.
        ASSERT_EQ(message->saveChanges(), kMapiOk);
        message->createAttachment({PropValue::ofBytes(kPropAttachData, std::string(c.attachmentBytes, 'a'))});
        // The oversize save answers kMapiFailed.
        EXPECT_EQ(message->saveChanges(), c.stored ? kMapiOk : kMapiFailed) << c.attachmentBytes;

        std::unique_ptr<MapiMessage> reopened;
        // Reopening reads whatever is on disk. After a failed save that is the first save, which
        // has no attachment.
        ASSERT_EQ(sms.session->openMessage(message->entryId(), &reopened), kMapiOk) << c.attachmentBytes;
        const auto attachments = reopened->attachmentTable({kPropAttachData});
        ASSERT_EQ(attachments.size(), c.stored ? 1u : 0u) << c.attachmentBytes;
        if (c.stored) {
            // Column 1, because column 0 holds the attachment's number.
            EXPECT_EQ(attachments[0][1].text.size(), c.attachmentBytes);
        }
    }
}

TEST(MessageStore, EntryIdsAreCheckedAndNeverReachAPathOfTheirOwn)
{
    TempDeviceRoot root;
    SmsInbox sms;
    ASSERT_TRUE(sms.inbox);
    // A message-shaped file outside the mapi tree, with an id of the valid form, which any
    // escaping entry id would reach.
    root.writeFile("secret/" + std::string(32, 'a') + ".msg", "tessel-message 1\nend\n");
    // The one real message, which every rejected id must leave in place.
    root.writeFile("mapi/SMS/Inbox/" + std::string(32, 'b') + ".msg", "tessel-message 1\nend\n");
    const std::string kept = messageEntryId("SMS", "Inbox", std::string(32, 'b'));
    struct Case {
        const char* what;
        std::string entryId;
    };
    // The store, folder and id parts are each bent: "..", slashes, capitals, a short id, a
    // folder's id, an empty id, an unknown store and a bare name.
    const Case cases[] = {
        {"a folder that climbs out", messageEntryId("SMS", "..", std::string(32, 'a'))},
        {"a store that climbs out", messageEntryId("..", "secret", std::string(32, 'a'))},
        {"a folder with a slash", messageEntryId("SMS", "../../secret", std::string(32, 'a'))},
        {"an id with a slash", messageEntryId("SMS", "Inbox", "../../secret/" + std::string(19, 'a'))},
        {"an id in capitals", messageEntryId("SMS", "Inbox", std::string(32, 'B'))},
        {"a short id", messageEntryId("SMS", "Inbox", std::string(31, 'b'))},
        {"a folder's id", folderEntryId("SMS", "Inbox")},
        {"no id at all", ""},
        {"a message of no store", messageEntryId("Nowhere", "Inbox", std::string(32, 'b'))},
        {"a name for an id", "Inbox"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MapiMessage> message;
        EXPECT_EQ(sms.session->openMessage(c.entryId, &message), kMapiNotFound) << c.what;
        // A delete by the same id answers not found as well, and removes nothing.
        EXPECT_EQ(sms.inbox->deleteMessages({c.entryId}), kMapiNotFound) << c.what;
    }
    // The file outside the tree is untouched.
    EXPECT_TRUE(root.exists("secret/" + std::string(32, 'a') + ".msg"));
    EXPECT_EQ(sms.inbox->contentsTable({kPropEntryId}).size(), 1u);

    // A delete of a known id and an unknown one removes the known and says
    // not everything was there.
    EXPECT_EQ(sms.inbox->deleteMessages({kept, messageEntryId("SMS", "Inbox", std::string(32, 'c'))}),
        kMapiNotFound);
    EXPECT_TRUE(sms.inbox->contentsTable({kPropEntryId}).empty());
}

// An id listed twice names one message: once it is gone, the second
// mention is no failure. Only an id that was never there answers not found.
TEST(MessageStore, ADeleteAnswersByWhetherEachListedMessageIsGone)
{
    TempDeviceRoot root;
    SmsInbox sms;
    ASSERT_TRUE(sms.inbox);
    // Builds an Inbox message entry id from one character repeated 32 times.
    const auto id = [](char c) { return messageEntryId("SMS", "Inbox", std::string(32, c)); };
    struct Case {
        const char* what;
        std::vector<std::string> entryIds;
        std::uint32_t result;
    };
    const Case cases[] = {
        {"each once", {id('a'), id('b')}, kMapiOk},
        {"one twice", {id('a'), id('a')}, kMapiOk},
        {"one twice among others", {id('a'), id('b'), id('a'), id('b')}, kMapiOk},
        {"one never there, twice", {id('a'), id('c'), id('c')}, kMapiNotFound},
        {"one never there beside a repeat", {id('a'), id('a'), id('c')}, kMapiNotFound},
    };
    for (const Case& c : cases) {
        // Messages a and b are written afresh each round, so every case starts from the same two
        // files.
        for (char name : {'a', 'b'})
            ASSERT_TRUE(root.writeFile(
                "mapi/SMS/Inbox/" + std::string(32, name) + ".msg", "tessel-message 1\nend\n"));
        // Repeats of an id already deleted in the same call do not change the result. Only c,
        // which was never there, makes it not found.
        EXPECT_EQ(sms.inbox->deleteMessages(c.entryIds), c.result) << c.what;
        std::set<std::string> left;
        for (const PropRow& row : sms.inbox->contentsTable({kPropEntryId}))
            left.insert(row[0].text);
        // Every listed id is gone afterwards, whatever the call answered.
        for (const std::string& entryId : c.entryIds)
            EXPECT_EQ(left.count(entryId), 0u) << c.what;
        // Clears whatever the case left, b in some rounds, and ignores the answer.
        sms.inbox->deleteMessages({id('a'), id('b')});
    }
}

TEST(MailCompose, TheComposerRecordsItsFieldsAsOneLine)
{
    TempDeviceRoot root;
    // Fields are to, subject, body, account and class. The log gets one line per call, each field
    // written as name=value.
    EXPECT_EQ(mailComposeMessage({"4255550100;", "", "", "SMS", "IPM.SMSText"}), kMapiOk);
    EXPECT_EQ(mailComposeMessage({"a@b.test", "RE: 50% off", "line 1\nline 2", "SMS", "IPM.SMSText.Tessel"}),
        kMapiOk);
    // Values are percent-escaped in the log: a space becomes %20, % becomes %25 and a newline
    // becomes %0a. A semicolon stays as it is, and empty fields stay empty.
    EXPECT_EQ(root.readFile("log/compose.log"),
        "to=4255550100; subject= body= account=SMS class=IPM.SMSText\n"
        "to=a@b.test subject=RE:%2050%25%20off body=line%201%0aline%202 account=SMS "
        "class=IPM.SMSText.Tessel\n");
}

} // namespace
} // namespace tessel::mapi
