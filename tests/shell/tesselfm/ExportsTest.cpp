/*
 * Checks the library's exported surface and lifetime rules: its dynamic symbol table, the class
 * factories it hands out for the five menu classes and the rule client, what their createInstance
 * accepts and refuses, and when canUnloadNow lets the library go. The ExportsTest fixture loads
 * the library for each test and, on teardown, requires canUnloadNow to answer S_OK, so each such
 * test must release every factory and object it took. Two further tests run the reply form through
 * a MAPI session to check how a long log line is cut, and hammer reference counts from eight
 * threads.
 */
#include "platform/mapi/MailRuleClient.h"
#include "platform/mapi/MapiMessage.h"
#include "platform/mapi/MapiSession.h"
#include "platform/shell/ContextMenu.h"
#include "shell/tesselfm/Factory.h"
#include "shell/tesselfm/TesselContextMenu.h"
#include "tests/shell/tesselfm/FmLibrary.h"
#include "tests/shell/tesselfm/ShellHostRig.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tessel;
using com::HResult;

// The five context-menu classes; together with the rule client they make the six classes the
// factory test covers.
const com::Guid kMenuClasses[] = {fm::kClsidMenuMedia, fm::kClsidMenuContact, fm::kClsidMenuSendVia,
    fm::kClsidMenuReplyVia, fm::kClsidMenuCallLog};

struct ExportsTest : ::testing::Test {
    // An ASSERT in SetUp stops the test body from running when the library did not load.
    void SetUp() override { ASSERT_TRUE(library.loaded()) << library.error; }
    void TearDown() override
    {
        // Runs after every fixture test, so a factory or object still referenced, or a lock still
        // held, fails the test that left it.
        EXPECT_EQ(library.canUnloadNow(), com::kSOk) << "an object of the test lives on";
    }

    TempDeviceRoot root;
    FmLibrary library;
};

TEST(TesselFmExports, TheDynamicSymbolTableDefinesExactlyTheNineEntryPoints)
{
    // Lists only the defined dynamic symbols. The symbol name is the last space-separated field of
    // each line.
    const TestCommandResult nm = testRunCommand(std::string("nm -D --defined-only ") + FmLibrary::kPath);
    ASSERT_EQ(nm.status, 0);
    std::set<std::string> names;
    for (const std::string& line : testLines(nm.output))
        names.insert(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(names,
        (std::set<std::string> {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
            "DllUnregisterServer", "FormFactoryEx", "Install_Exit", "Install_Init", "Uninstall_Exit",
            "Uninstall_Init"}))
        << nm.output;
}

TEST_F(ExportsTest, EachOfTheSixClassesHasAFactoryAndAnUnknownClassHasNone)
{
    std::vector<com::Guid> classes(std::begin(kMenuClasses), std::end(kMenuClasses));
    classes.push_back(fm::kClsidRuleClient);
    for (const com::Guid& clsid : classes) {
        HResult result = 0;
        auto* factory = library.classObject<com::IClassFactory>(clsid, com::kIidIClassFactory, &result);
        ASSERT_EQ(result, com::kSOk) << com::formatGuid(clsid);
        ASSERT_NE(factory, nullptr);
        void* unknown = nullptr;
        // IUnknown answers with the same pointer and adds a reference, so the factory now has two.
        EXPECT_EQ(factory->queryInterface(com::kIidIUnknown, &unknown), com::kSOk);
        EXPECT_EQ(unknown, factory);
        factory->release();
        // The second release drops the last reference, bringing the count to zero.
        EXPECT_EQ(factory->release(), 0u) << com::formatGuid(clsid);
    }
    HResult result = 0;
    // An unregistered class gives no object and E_FAIL.
    EXPECT_EQ(library.classObject<void>(
                  com::guid("{00000000-1111-2222-3333-444444444444}"), com::kIidIClassFactory, &result),
        nullptr);
    EXPECT_EQ(result, com::kEFail);
}

TEST_F(ExportsTest, AWrongInterfaceIsRefusedAndLoggedAndLeavesNothingAlive)
{
    struct Case {
        com::Guid clsid;
        const char* logged; // nullptr: nothing
    };
    const Case cases[] = {
        {fm::kClsidRuleClient, "DllGetClassObject - CFactory::GetClassObject failed"},
        {fm::kClsidMenuMedia, nullptr},
    };
    for (const Case& c : cases) {
        HResult result = 0;
        // Asking for IContextMenu where a class factory is expected fails with E_NOINTERFACE for
        // both kinds of class.
        EXPECT_EQ(library.classObject<void>(c.clsid, shell::kIidContextMenu, &result), nullptr);
        EXPECT_EQ(result, com::kENoInterface);
        // A context-menu factory no one took must not hold the library.
        EXPECT_EQ(library.canUnloadNow(), com::kSOk) << com::formatGuid(c.clsid);
    }
    // Only the rule-client case logs, so the log holds exactly that one line.
    EXPECT_EQ(testFileLines(root.hostPath("log/tesselfm.log")),
        std::vector<std::string> {"DllGetClassObject - CFactory::GetClassObject failed"});

    // The objects the factories make answer their own interfaces only.
    auto* rules = library.classObject<com::IClassFactory>(fm::kClsidRuleClient, com::kIidIClassFactory);
    ASSERT_NE(rules, nullptr);
    void* object = nullptr;
    EXPECT_EQ(rules->createInstance(nullptr, shell::kIidContextMenu, &object), com::kENoInterface);
    EXPECT_EQ(object, nullptr);
    // A non-null outer pointer asks for aggregation, which the rule factory refuses; the factory
    // itself serves only as a non-null IUnknown here.
    EXPECT_EQ(
        rules->createInstance(reinterpret_cast<com::IUnknown*>(rules), mapi::kIidMailRuleClient, &object),
        com::kClassENoAggregation);
    ASSERT_EQ(rules->createInstance(nullptr, mapi::kIidMailRuleClient, &object), com::kSOk);
    static_cast<mapi::IMailRuleClient*>(object)->release();
    rules->release();
    // One of the refused createInstance calls above must have logged this line.
    EXPECT_NE(root.readFile("log/tesselfm.log").find("CFactory::CreateInstance - QueryInterface failed"),
        std::string::npos);

    auto* menus = library.classObject<com::IClassFactory>(fm::kClsidMenuCallLog, com::kIidIClassFactory);
    ASSERT_NE(menus, nullptr);
    EXPECT_EQ(menus->createInstance(nullptr, mapi::kIidMailRuleClient, &object), com::kENoInterface);
    // A null out pointer is rejected as an invalid argument.
    EXPECT_EQ(menus->createInstance(nullptr, shell::kIidContextMenu, nullptr), com::kEInvalidArg);
    menus->release();
}

TEST_F(ExportsTest, LockServerAndLiveContextMenusHoldTheLibraryLoaded)
{
    auto* rules = library.classObject<com::IClassFactory>(fm::kClsidRuleClient, com::kIidIClassFactory);
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(library.canUnloadNow(), com::kSOk) << "the rule factory itself does not hold it";
    // The lock holds the library on its own, beyond the factory's release, until
    // lockServer(false).
    EXPECT_EQ(rules->lockServer(true), com::kSOk);
    rules->release();
    EXPECT_EQ(library.canUnloadNow(), com::kSFalse);
    // The lock is undone through a fresh factory of the same class, fetched this time through
    // IUnknown.
    rules = library.classObject<com::IClassFactory>(fm::kClsidRuleClient, com::kIidIUnknown);
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->lockServer(false), com::kSOk);
    EXPECT_EQ(library.canUnloadNow(), com::kSOk);
    rules->release();

    auto* menus = library.classObject<com::IClassFactory>(fm::kClsidMenuMedia, com::kIidIClassFactory);
    ASSERT_NE(menus, nullptr);
    // Unlike the rule factory, a live menu factory alone keeps the library loaded.
    EXPECT_EQ(library.canUnloadNow(), com::kSFalse) << "a live factory";
    shell::IObjectWithSite* site = nullptr;
    // The menu is created through IObjectWithSite and reached as IContextMenu below, so both are
    // interfaces of one object.
    ASSERT_EQ(menus->createInstance(nullptr, shell::kIidObjectWithSite, reinterpret_cast<void**>(&site)),
        com::kSOk);
    menus->release();
    EXPECT_EQ(library.canUnloadNow(), com::kSFalse) << "a live context menu";
    shell::IContextMenu* menu = nullptr;
    ASSERT_EQ(site->queryInterface(shell::kIidContextMenu, reinterpret_cast<void**>(&menu)), com::kSOk);
    site->release();
    EXPECT_EQ(library.canUnloadNow(), com::kSFalse);
    // The menu is the last object alive; teardown then checks that the library can unload.
    EXPECT_EQ(menu->release(), 0u);
}

// The rule host may drop the factory and keep the client; the client's code
// must stay loaded until its last release.
TEST_F(ExportsTest, ALiveRuleClientHoldsTheLibraryLoaded)
{
    auto* rules = library.classObject<com::IClassFactory>(fm::kClsidRuleClient, com::kIidIClassFactory);
    ASSERT_NE(rules, nullptr);
    mapi::IMailRuleClient* client = nullptr;
    ASSERT_EQ(rules->createInstance(nullptr, mapi::kIidMailRuleClient, reinterpret_cast<void**>(&client)),
        com::kSOk);
    // The factory's count reaches zero while the client it made lives on.
    EXPECT_EQ(rules->release(), 0u);
    EXPECT_EQ(library.canUnloadNow(), com::kSFalse) << "a live rule client";
    // The client starts with the one reference createInstance returned, so addRef gives 2.
    EXPECT_EQ(client->addRef(), 2u);
    EXPECT_EQ(client->release(), 1u);
    EXPECT_EQ(library.canUnloadNow(), com::kSFalse);
    EXPECT_EQ(client->release(), 0u);
    // Only after the client's last release may the library unload.
    EXPECT_EQ(library.canUnloadNow(), com::kSOk);
}

// A log line longer than the log takes is cut between characters: the reply
// form logs the sender it read, here one of 550 two-byte characters.
TEST(TesselFmLog, ALineCutForLengthEndsOnAWholeCharacter)
{
    ShellHostRig rig;
    ASSERT_GT(rig.startProbe(), 0);
    ASSERT_TRUE(rig.awaitProgram());
    std::string sender;
    // 550 two-byte sequences make 1,100 bytes, longer than a log line keeps.
    for (int i = 0; i < 550; ++i)
        sender += "\xc3\xa9";
    const std::string id = rig.inbox.write({{"001a001f", "\"IPM.SMSText.Tessel\""}, {"0037001f", "\"Hi\""},
        {"0c1f001f", InboxFiles::json(sender)}});
    std::unique_ptr<mapi::MapiSession> session = mapi::MapiSession::logon();
    ASSERT_NE(session, nullptr);
    std::unique_ptr<mapi::MapiMessage> repliedTo;
    ASSERT_EQ(session->openMessage(rig.inbox.entryId(id), &repliedTo), mapi::kMapiOk);
    FmLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error;
    mapi::IFormProvider* forms = nullptr;
    ASSERT_EQ(library.formFactory(u"IPM.SMSText.Tessel", &forms), com::kSOk);
    // A reply compose on the opened message makes the form read the sender and log it; the other
    // arguments are left null.
    forms->composeForm(nullptr, nullptr, mapi::kComposeReply, repliedTo.get(), nullptr, nullptr, nullptr);
    forms->release();

    const std::string prefix = "My Message PR_SENDER_EMAIL_ADDRESS: ";
    std::string logged;
    // If several lines carry the prefix, the last one wins.
    for (const std::string& line : testFileLines(rig.root.hostPath("log/tesselfm.log"))) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            logged = line.substr(prefix.size());
    }
    ASSERT_FALSE(logged.empty()) << rig.root.readFile("log/tesselfm.log");
    EXPECT_LT(logged.size(), sender.size());
    // Every character is two bytes, so an odd length would mean one was split.
    EXPECT_EQ(logged.size() % 2, 0u) << "a character cut in two";
    // The kept text must be the start of the sender, so only the tail was dropped.
    EXPECT_EQ(logged, sender.substr(0, logged.size()));
}

TEST_F(ExportsTest, EightThreadsKeepTheReferenceCountsExact)
{
    // 8 threads each doing 100,000 addRef/release pairs, 800,000 pairs in all, race on one object.
    constexpr int kThreads = 8;
    constexpr int kPairs = 100000;
    auto* rules = library.classObject<com::IClassFactory>(fm::kClsidRuleClient, com::kIidIClassFactory);
    auto* menus = library.classObject<com::IClassFactory>(fm::kClsidMenuContact, com::kIidIClassFactory);
    ASSERT_NE(rules, nullptr);
    ASSERT_NE(menus, nullptr);
    com::IUnknown* menu = nullptr;
    ASSERT_EQ(
        menus->createInstance(nullptr, shell::kIidContextMenu, reinterpret_cast<void**>(&menu)), com::kSOk);
    // The rule factory and a contact menu are tested in turn; the menu factory stays referenced
    // throughout the loop.
    for (com::IUnknown* object : {static_cast<com::IUnknown*>(rules), menu}) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([object] {
                for (int i = 0; i < kPairs; ++i) {
                    object->addRef();
                    object->release();
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // Each object started with one reference and every pair cancels, so a lost or doubled
        // update would show here as anything other than 2.
        EXPECT_EQ(object->addRef(), 2u);
        EXPECT_EQ(object->release(), 1u);
    }
    // Releasing the menu and both factories to zero leaves nothing alive for teardown's unload
    // check.
    EXPECT_EQ(menu->release(), 0u);
    EXPECT_EQ(menus->release(), 0u);
    EXPECT_EQ(rules->release(), 0u);
}

} // namespace
