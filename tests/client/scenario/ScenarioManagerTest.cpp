/*
 * Tests CScenarioManager, which answers three kinds of request from one configuration file read
 * through an injected reader: a configuration pass that fills client settings and menu links, a
 * destinations pass that lists one level of the category tree, and a scenario pass that fills a
 * caller's CScenarioLayout. A fixture wires the manager, a fake client and a tracing requester job
 * into a JobTreeDriver, posts one request event, drives until idle and records each reply's result
 * and text. The tests cover what each pass yields, how missing or broken files fail,
 * attribute-order independence, queuing and cancellation. A second fixture checks a configuration
 * made by the demo root script against the strings of the shipped scenario program.
 */
#include "engine/client/scenario/ScenarioManager.h"
#include "engine/client/machine/MasterProgram.h"
#include "engine/client/machine/VXLScenarioProgram.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/core/scenario/ScenarioLayout.h"
#include "engine/core/scenario/ScenarioRequestEvent.h"
#include "engine/core/scenario/ScenarioResultEvent.h"
#include "tests/client/ScenarioTestSupport.h"
#include "tests/support/JobTreeDriver.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <sstream>

namespace {

// Default configuration for every fixture test; tests that need another file replace the reader's
// entry after SetUp.
constexpr const char* kConfigFile = "tests/client/data/vxlcfg.xml";

// The same document with the attributes of every start tag in reverse order.
std::string reverseAttributes(const std::string& xml)
{
    // Matches a start or self-closing tag with at least one name="value" attribute: group 1 is the
    // element name, group 2 the attribute list with its leading whitespace, group 3 any trailing
    // space and slash. End tags, tags without attributes and text are not matched and are copied
    // through unchanged. A value cannot hold a double quote.
    static const std::regex tag(R"(<([A-Za-z]+)((?:\s+[A-Za-z]+="[^"]*")+)(\s*/?)>)");
    // Each match takes the attribute with its leading whitespace, so reversing keeps the
    // separators: ` a="1" b="2"` becomes ` b="2" a="1"`.
    static const std::regex attr(R"(\s+[A-Za-z]+="[^"]*")");
    std::string out;
    auto begin = std::sregex_iterator(xml.begin(), xml.end(), tag);
    std::size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        // Copies the unmatched text between the previous tag and this one.
        out += xml.substr(last, static_cast<std::size_t>(m.position(0)) - last);
        std::vector<std::string> attrs;
        const std::string list = m[2].str();
        for (auto a = std::sregex_iterator(list.begin(), list.end(), attr); a != std::sregex_iterator(); ++a)
            attrs.push_back(a->str());
        out += "<" + m[1].str();
        for (auto a = attrs.rbegin(); a != attrs.rend(); ++a)
            out += *a;
        out += m[3].str() + ">";
        // Moves past the rewritten tag so the next gap, and the tail appended after the loop, are
        // each copied once.
        last = static_cast<std::size_t>(m.position(0) + m.length(0));
    }
    // With no match at all, last is still 0 and the input comes back unchanged.
    return out + xml.substr(last);
}

// A reply as the requester saw it; run hands back this default, with result -1, when no reply
// arrived.
struct Reply {
    std::int32_t result = -1;
    std::string text;
};

// config() is virtual so a derived fixture can supply another file; SetUp stores whatever it
// returns before the manager runs.
struct ScenarioManagerFixture : ::testing::Test {
    // The configuration the manager reads.
    virtual std::string config() { return readTestFile(kConfigFile); }

    JobTreeDriver driver;
    FakeScenarioClient client;
    // Declared before manager, so it is constructed first and can be passed to the manager's
    // constructor; the fixture keeps the pointer to swap files and read its counters.
    MemoryFileReader* reader = new MemoryFileReader();
    CScenarioManager manager {reader};
    // Posts every request to the manager and receives its replies through the handler set in
    // SetUp.
    TraceJob requester {"requester"};
    // Replies in arrival order; run clears it before each request.
    std::vector<Reply> replies;

    // The handler must be in place and the file stored before the jobs are attached and the driver
    // runs, so the manager's first work already sees them.
    void SetUp() override
    {
        // The reply's result is read before the event is finished, which
        // clears it for reuse.
        requester.handler = [this](TraceJob& job, CVXLEvent* e) {
            // Only reply events are recorded, but every event that reaches the requester is
            // finished.
            if (e->kind() == kEventReply)
                replies.push_back({e->result(), e->resultText().c_str()});
            job.finishEvent(e);
        };
        // Stored under the manager's own file name; a test that overwrites this entry sees its new
        // content on the next pass.
        reader->files[CScenarioManager::kFileName] = config();
        manager.setClient(&client);
        driver.attach(&manager);
        driver.attach(&requester);
        driver.runUntilIdle();
    }

    // Posts one request from the requester, drives the jobs until idle and expects exactly one
    // reply for it.
    Reply run(CVXLEvent& event)
    {
        // Cleared first so a reply left from an earlier request cannot be taken for this one.
        replies.clear();
        requester.post(&manager, &event);
        driver.runUntilIdle(100000);
        EXPECT_EQ(replies.size(), 1u);
        // When nothing came back, the default Reply makes the caller's own checks fail instead of
        // reading an empty vector.
        return replies.empty() ? Reply {} : replies.back();
    }

    Reply configure()
    {
        // The configuration request needs no payload, so a plain CVXLEvent carries it.
        CVXLEvent request(CScenarioManager::kRequestConfiguration, 5);
        return run(request);
    }

    // Lists the entries under category; the pass result goes to result when it is given. A
    // successful pass returns the entries as dumpEntries text, a failed one the string "failed",
    // so table cases can compare strings only.
    std::string destinations(const char* category, std::int32_t* result = nullptr)
    {
        CScenarioRequestEvent request(9);
        request.setText(category);
        const Reply reply = run(request);
        if (result)
            *result = reply.result;
        // The event must carry entries exactly when the pass succeeded.
        EXPECT_EQ(request.entries() != nullptr, reply.result == kResultSucceeded);
        return reply.result == kResultSucceeded ? dumpEntries(*request.entries()) : "failed";
    }

    // The manager fills the caller's layout through the pointer stored in the event, so the layout
    // must outlive the call.
    Reply scenario(const char* id, CScenarioLayout& layout)
    {
        CScenarioResultEvent request;
        request.setText(id);
        request.setLayout(&layout);
        return run(request);
    }
};

TEST_F(ScenarioManagerFixture, ConfigurationPassFillsSettingsAndMenuLinksThenRefreshesTheMenu)
{
    // A stale link with its deleter; its absence from linkList afterwards shows the pass replaces
    // the client's links rather than adding to them.
    client.links.emplace_back(new CVXLTextPair("old", "stale"), [](CVXLTextPair* p) { delete p; });
    EXPECT_EQ(configure().result, kResultSucceeded);
    const std::map<std::string, std::string> expected = {
        {"vrax.data_lang", "en-US"},
        {"vrax.ver_id", "4.2.1"},
        {"vrax.max_image_upload_size", "307200"},
        {"vrax.max_video_upload_size", "1048576"},
        {"vrax.max_audio_upload_size", "204800"},
    };
    // Exactly these five keys: the pass writes nothing beyond them into an empty settings map.
    EXPECT_EQ(client.settings, expected);
    EXPECT_EQ(client.linkList(),
        "http://tessel.example/help = Help & support\n"
        "http://tessel.example/account = My account\n");
    // One menu-changed request follows the links, so the client redraws its menu once per pass.
    EXPECT_EQ(client.uiRequests, std::vector<std::int32_t> {kUIRequestMenuChanged});
    // After the reply the manager is back to no pass, idle for the next request.
    EXPECT_EQ(manager.pass(), CScenarioFileParser::kPassNone);
}

TEST_F(ScenarioManagerFixture, ConfigurationIsSkippedWhileTheServiceIdentityChanged)
{
    // While this setting is "true" the pass succeeds without reading the file: readings stays 0,
    // the map keeps only this key and no UI request is made.
    client.settings["vrax.mdn_changed"] = "true";
    EXPECT_EQ(configure().result, kResultSucceeded);
    EXPECT_EQ(reader->readings, 0);
    EXPECT_EQ(client.settings.size(), 1u);
    EXPECT_TRUE(client.uiRequests.empty());

    // Back to "false", the next pass reads the file once.
    client.settings["vrax.mdn_changed"] = "false";
    EXPECT_EQ(configure().result, kResultSucceeded);
    EXPECT_EQ(reader->readings, 1);
}

TEST_F(ScenarioManagerFixture, EachConfigurationPassStartsWithoutARelease)
{
    ASSERT_EQ(configure().result, kResultSucceeded);
    // A second file with only a language and no version, links or destinations.
    reader->files[CScenarioManager::kFileName] = "<vxlcfg><config lang=\"de\"/></vxlcfg>";
    ASSERT_EQ(configure().result, kResultSucceeded);
    // operator[] gives an empty string whether the pass cleared the value or dropped the key, so
    // this holds in both cases; either way the earlier version does not survive.
    EXPECT_EQ(client.settings["vrax.ver_id"], "");
    EXPECT_EQ(client.settings["vrax.data_lang"], "de");
    EXPECT_TRUE(client.links.empty());
}

// Each listing holds only the direct children of the category: "cat" lines for subcategories,
// "dest" lines for destinations. The empty string is the root. A destination id such as "blog", or
// an unknown id, still succeeds with no entries, since the dump is empty and not "failed".
TEST_F(ScenarioManagerFixture, DestinationsPassListsOneLevelOfTheTree)
{
    struct Case {
        const char* category;
        const char* entries;
    };
    const Case cases[] = {
        {"",
            "cat prints: Prints / Order prints\n"
            "cat share: Share\n"
            "dest __vxl_sendto_recipients: Send to contacts\n"},
        {"prints",
            "dest __vxl_print_by_mail: Prints by mail [menu http://tessel.example/i/mail.png image/png] "
            "icons\n"
            "cat __vxl_prints_at_retail: Prints at a store\n"
            "dest prints_help: About prints\n"},
        {"__vxl_prints_at_retail",
            "dest store_a: Store A / Pick up in an hour\n"
            "dest store_b: Store B\n"},
        {"share",
            "dest blog: My blog / Post to my blog [button http://tessel.example/i/blog.gif image/gif] icons\n"
            "dest photosite: Photo site\n"},
        {"blog", ""},
        {"nosuch", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        EXPECT_EQ(destinations(c.category), c.entries);
        // The manager also keeps the last listing, and it must equal what the reply carried.
        EXPECT_EQ(dumpEntries(manager.destinationEntries()), c.entries);
    }
}

TEST_F(ScenarioManagerFixture, ScenarioPassFillsTheDefinition)
{
    CScenarioLayout layout;
    ASSERT_EQ(scenario("__vxl_sendto_recipients", layout).result, kResultSucceeded);
    EXPECT_EQ(dumpLayout(layout),
        "id=__vxl_sendto_recipients cookie=c-send err=Could not send. focus=1 pri=1 url= isCfg=0 hasCfg=0 "
        "link=0,0,, wait=0,Sending...\n"
        "field to out=1 ferr=Enter a recipient. help=0, values= type=2() min=1; max=10; vis=1 edit=1 "
        "bits=5,16,2 caption=To: name=recipients\n"
        "  lsk t=Add f=Change choice=0 actions=4,3 rule=hasRecipients\n"
        "  rsk t=Send f= choice=0 actions=1,2 rule=\n"
        "field media out=0 ferr= help=0, values= type=11(images;videos;) min=0;0; max=3;1; vis=1 edit=0 "
        "bits=0,0,0 caption=Media name=\n"
        "  lsk t= f= choice=1 actions=0,0 rule=\n"
        "  rsk t= f= choice=1 actions=0,0 rule=\n"
        "field msg out=1 ferr= help=1,http://tessel.example/help/message values=Hello;Greetings; type=8() "
        "min= "
        "max=160; vis=1 edit=1 bits=0,72,0 caption=Message name=\n"
        "  lsk t= f= choice=1 actions=0,0 rule=\n"
        "  rsk t= f= choice=1 actions=0,0 rule=\n");
    // The left soft key's caption() is "Change", the value the dump prints after f=, not the t=
    // text.
    EXPECT_EQ(layout.fieldAt(0)->fieldDescription().leftSoftKey().caption(), "Change");
    // Looking up by a media type finds the second field, the one whose dump lists images and
    // videos.
    EXPECT_EQ(layout.findField(kFieldVideos), layout.fieldAt(1));
}

// What the scenario program asks of a loaded definition.
TEST_F(ScenarioManagerFixture, LoadedScenariosAnswerTheProgramsQuestions)
{
    struct Case {
        const char* id;
        bool configured;
        bool hasConfigScenario;
        const char* configScenario;
        bool configByUrl;
        bool image, video, textOnly;
        bool destinationUrl;
    };
    // blog is not configured and names its setup scenario by id, so the URL check is false;
    // photosite names a URL, so the check is true; only blog has a destination URL.
    const Case cases[] = {
        {"__vxl_sendto_recipients", true, false, "", true, true, true, true, false},
        {"blog", false, true, "blog_setup", false, true, false, false, true},
        {"photosite", true, true, "http://photos.example/setup", true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CScenarioLayout layout;
        ASSERT_EQ(scenario(c.id, layout).result, kResultSucceeded);
        EXPECT_EQ(layout.isConfigured(), c.configured);
        EXPECT_EQ(layout.hasConfigScenario(), c.hasConfigScenario);
        EXPECT_EQ(layout.configScenario(), c.configScenario);
        EXPECT_EQ(layout.configScenarioUrlCheck(), c.configByUrl);
        EXPECT_EQ(layout.supportsImage(), c.image);
        EXPECT_EQ(layout.supportsVideo(), c.video);
        EXPECT_EQ(layout.supportsTextOnly(), c.textOnly);
        EXPECT_EQ(layout.hasDestinationUrl(), c.destinationUrl);
    }
}

// The file holds "blog" more than once; the layout shows the first one: no error text, three
// fields, marked as configuration, no priority.
TEST_F(ScenarioManagerFixture, OnlyTheFirstScenarioOfAnIdIsRead)
{
    CScenarioLayout layout;
    ASSERT_EQ(scenario("blog", layout).result, kResultSucceeded);
    EXPECT_EQ(layout.errorText(), "");
    EXPECT_EQ(layout.fieldCount(), 3u);
    EXPECT_TRUE(layout.isConfiguration());
    EXPECT_FALSE(layout.hasPriority());
}

TEST_F(ScenarioManagerFixture, AMissingScenarioAnswers95WithTextIdAndAResetDefinition)
{
    CScenarioLayout layout;
    // The layout first holds blog, so the reset below is visible.
    ASSERT_EQ(scenario("blog", layout).result, kResultSucceeded);
    const Reply reply = scenario("nosuch", layout);
    EXPECT_EQ(reply.result, kResultScenarioUnavailable);
    EXPECT_EQ(reply.text, "792");
    // The refused layout dumps the same as a default-constructed one, so nothing of blog is left.
    EXPECT_EQ(dumpLayout(layout), dumpLayout(CScenarioLayout()));

    // Also when the file has no scenarios at all.
    reader->files[CScenarioManager::kFileName] = "<vxlcfg><config/></vxlcfg>";
    EXPECT_EQ(scenario("blog", layout).result, kResultScenarioUnavailable);
}

TEST_F(ScenarioManagerFixture, AReusedDefinitionKeepsNothingOfTheScenarioBefore)
{
    CScenarioLayout layout;
    ASSERT_EQ(scenario("blog", layout).result, kResultSucceeded);
    ASSERT_EQ(scenario("__vxl_sendto_recipients", layout).result, kResultSucceeded);
    CScenarioLayout fresh;
    ASSERT_EQ(scenario("__vxl_sendto_recipients", fresh).result, kResultSucceeded);
    // The layout that held blog first dumps the same as a fresh one; blog was not configured, yet
    // isConfigured is now true, so that flag is not carried over.
    EXPECT_EQ(dumpLayout(layout), dumpLayout(fresh));
    EXPECT_TRUE(layout.isConfigured());
}

TEST_F(ScenarioManagerFixture, AttributeOrderDoesNotChangeTheModel)
{
    const std::string original = reader->files[CScenarioManager::kFileName];
    const std::string reversed = reverseAttributes(original);
    // These checks make sure the reversal changed the file and reordered the three tags whose
    // order matters below.
    ASSERT_NE(reversed, original);
    // Level before id, MIME type before link, cookie before id.
    ASSERT_NE(reversed.find("lev=\"1\" id=\"blog\">"), std::string::npos);
    ASSERT_NE(reversed.find("<dest mimetypemenu=\"image/png\" medialinkmenu="), std::string::npos);
    ASSERT_NE(reversed.find("cookie=\"c-send\" id=\"__vxl_sendto_recipients\">"), std::string::npos);

    std::vector<std::string> models;
    // The settings are cleared before each file so keys left by the first run cannot appear in the
    // second model.
    for (const std::string& file : {original, reversed}) {
        reader->files[CScenarioManager::kFileName] = file;
        client.settings.clear();
        std::string model;
        EXPECT_EQ(configure().result, kResultSucceeded);
        for (const auto& [key, value] : client.settings)
            model += key + "=" + value + "\n";
        model += client.linkList();
        // The model joins settings, links, four listings and three layouts, so any reading that
        // depends on attribute order shows up as a difference.
        for (const char* category : {"", "prints", "__vxl_prints_at_retail", "share"})
            model += destinations(category);
        for (const char* id : {"__vxl_sendto_recipients", "blog", "photosite"}) {
            CScenarioLayout layout;
            EXPECT_EQ(scenario(id, layout).result, kResultSucceeded);
            model += dumpLayout(layout);
        }
        models.push_back(model);
    }
    EXPECT_EQ(models[0], models[1]);
}

// A file that is missing, cut short or not well-formed fails every pass that
// needs the part it does not complete; a part read before the fault counts.
TEST_F(ScenarioManagerFixture, FilesThatCannotBeReadFailWith1000)
{
    const std::string good = reader->files[CScenarioManager::kFileName];
    auto cutAfter
        = [&](const char* marker) { return good.substr(0, good.find(marker) + std::strlen(marker)); };
    std::string badEnd = good;
    // Changes only the case of the closing tag; 11 is the length of "</destList>".
    badEnd.replace(badEnd.find("</destList>"), 11, "</destlist>");

    struct Case {
        const char* name;
        bool present;
        std::string file;
        std::int32_t configuration, destinations, scenario;
    };
    const std::int32_t ok = kResultSucceeded;
    const std::int32_t failed = kResultFailed;
    // Each row gives the configuration, root destinations and scenario results. A pass succeeds
    // when its part is complete before the fault: cut after the destinations, configuration and
    // destinations pass but the scenario fails; with the bad end tag only the configuration, read
    // before it, passes.
    const Case cases[] = {
        {"missing", false, "", failed, failed, failed},
        {"empty", true, "", failed, failed, failed},
        {"not xml", true, "this is not a configuration", failed, failed, failed},
        {"cut inside the configuration", true, cutAfter("<attributes>"), failed, failed, failed},
        {"cut after the destinations", true, cutAfter("</destList>"), ok, ok, failed},
        {"cut inside the scenario", true, cutAfter("<label>To:</label>"), ok, ok, failed},
        {"cut after the scenario", true, cutAfter("</scenario>"), ok, ok, ok},
        {"mismatched end tag", true, badEnd, ok, failed, failed},
        {"stray markup", true, "<vxlcfg><config rel=\"1\"><<</config></vxlcfg>", failed, failed, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Erased first so the "missing" case has no entry at all; the other cases then store their
        // text, even an empty one.
        reader->files.erase(CScenarioManager::kFileName);
        if (c.present)
            reader->files[CScenarioManager::kFileName] = c.file;
        EXPECT_EQ(configure().result, c.configuration);
        std::int32_t result = -1;
        destinations("", &result);
        EXPECT_EQ(result, c.destinations);
        CScenarioLayout layout;
        EXPECT_EQ(scenario("__vxl_sendto_recipients", layout).result, c.scenario);
        // A refused scenario leaves its definition reset, not half read.
        if (c.scenario != ok) {
            EXPECT_EQ(dumpLayout(layout), dumpLayout(CScenarioLayout()));
        }
        // Every pass, failed or not, leaves the manager with no pass under way.
        EXPECT_EQ(manager.pass(), CScenarioFileParser::kPassNone);
    }
}

TEST_F(ScenarioManagerFixture, RequestsThatCannotBeServedFailAtOnce)
{
    // A scenario request without a layout to fill.
    CScenarioResultEvent noLayout;
    noLayout.setText("blog");
    EXPECT_EQ(run(noLayout).result, kResultFailed);

    // The destinations code on a plain CVXLEvent rather than a CScenarioRequestEvent.
    CVXLEvent notARequestEvent(CScenarioManager::kRequestDestinations, 9);
    EXPECT_EQ(run(notARequestEvent).result, kResultFailed);

    JobTreeDriver other;
    // A manager constructed without a reader; it runs on its own driver so the fixture's manager
    // is untouched.
    CScenarioManager withoutReader;
    TraceJob asker("asker");
    other.attach(&withoutReader);
    other.attach(&asker);
    CVXLEvent request(CScenarioManager::kRequestConfiguration, 5);
    asker.post(&withoutReader, &request);
    other.runUntilIdle();
    // The trace records two results for this one request, the second being the failure.
    EXPECT_EQ(asker.results, std::vector<std::int32_t>({kResultSucceeded, kResultFailed}));
}

TEST_F(ScenarioManagerFixture, QueuedRequestsAreServedOneAfterAnother)
{
    // With reads of 5 bytes the first pass spans many steps, so the second request is queued while
    // it runs.
    reader->chunkSize = 5;
    CScenarioLayout layout;
    CScenarioResultEvent first;
    first.setText("photosite");
    first.setLayout(&layout);
    CScenarioRequestEvent second(9);
    second.setText("share");
    requester.post(&manager, &first);
    requester.post(&manager, &second);
    driver.runUntilIdle(100000);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].result, kResultSucceeded);
    EXPECT_EQ(replies[1].result, kResultSucceeded);
    EXPECT_EQ(layout.id(), "photosite");
    // share has two entries, blog and photosite, as in the listing test.
    EXPECT_EQ(second.entryCount(), 2u);
}

// A cancelled pass answers 24 at once; a request that follows before the
// reader has wound down still reads the whole file.
TEST_F(ScenarioManagerFixture, ACancelledPassEndsAndTheNextOneReadsAfresh)
{
    // Small reads keep the scenario pass going long enough for 20 steps to stop inside it.
    reader->chunkSize = 5;
    CScenarioLayout layout;
    CScenarioResultEvent cancelled;
    cancelled.setText("photosite");
    cancelled.setLayout(&layout);
    requester.post(&manager, &cancelled);
    for (int i = 0; i < 20; ++i)
        driver.step();
    ASSERT_EQ(manager.pass(), CScenarioFileParser::kPassScenario);
    EXPECT_GT(requester.cancelEventsWith(&manager), 0);
    // One more step lets the cancellation be answered before the next request is posted.
    driver.step();
    CScenarioRequestEvent next(9);
    next.setText("");
    requester.post(&manager, &next);
    driver.runUntilIdle(100000);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].result, kResultCancelled);
    EXPECT_EQ(replies[1].result, kResultSucceeded);
    // The root has three entries, so the second pass read the whole file; readings 2 shows it read
    // it again from the start.
    EXPECT_EQ(next.entryCount(), 3u);
    EXPECT_EQ(reader->readings, 2);
}

// The demo device root of make run (tools/demo_root.py) holds the service's
// configuration as a service hands it over. Every scenario the shipped
// program names is in it, with the fields its screens look for by type: the
// composer's recipients, pictures, subject, text, voice memo and album; the
// media-kind menu's pictures and text alone (Text Only, its scenario named by
// the engine); the print menus' category of stores. Each destination that Post
// to Service offers takes a picture.

struct DemoConfigurationFixture : ScenarioManagerFixture {
    // Runs the demo root script into a temporary device root and returns the configuration it
    // wrote; SetUp calls this, so every test of this fixture uses that file.
    std::string config() override
    {
        TempDeviceRoot root;
        const TestCommandResult made = testRunCommand(testPython()
            + " " TESSEL_SOURCE_DIR "/tools/demo_root.py '" + root.path()
            + "' 4255550100@nai.tessel.test 1 2 3 '' " TESSEL_BINARY_DIR "/bin " TESSEL_SOURCE_DIR + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.output;
        return root.readFile("Application Data/Tessel/vxlcfg.xml");
    }

    // The destinations under a category and under its categories, each once.
    void walk(const std::string& category, std::vector<std::string>* found, int depth = 0)
    {
        // Bounds the recursion; a deeper tree fails the test.
        ASSERT_LT(depth, 4);
        std::int32_t result = -1;
        std::istringstream lines(destinations(category.c_str(), &result));
        ASSERT_EQ(result, kResultSucceeded) << category;
        for (std::string line; std::getline(lines, line);) {
            // The id is the text between the first space and the first colon: "dest store_a: Store
            // A" gives "store_a".
            const std::string id = line.substr(line.find(' ') + 1, line.find(':') - line.find(' ') - 1);
            // rfind with position 0 is a prefix test; a category is walked in turn, anything else
            // is a destination.
            if (line.rfind("cat ", 0) == 0)
                walk(id, found, depth + 1);
            else
                found->push_back(id);
        }
    }
};

TEST_F(DemoConfigurationFixture, EveryScenarioTheShippedProgramNamesHasTheFieldsItsScreensLookFor)
{
    // Each listed scenario must have its field types; subject, short message and address list must
    // also be editable.
    ASSERT_EQ(configure().result, kResultSucceeded);
    struct Named {
        const char* id;
        std::vector<std::int32_t> fields;
        // What the media-kind menu offers for it: pictures, a text alone.
        bool pictures;
        bool textOnly;
    } scenarios[] = {
        {"__vxl_sendto_recipients",
            {kFieldTitle, kFieldAddressList, kFieldImages, kFieldSubject, kFieldShortMessage,
                kFieldAudioAnnotation},
            true, true},
        {"__vxl_text_sendto_recipients", {kFieldTitle, kFieldAddressList, kFieldSubject, kFieldShortMessage},
            false, true},
        {"__vxl_album_sendto_recipients", {kFieldTitle, kFieldAddressList, kFieldAlbums, kFieldShortMessage},
            false, true},
        {"__vxl_print_by_mail", {kFieldTitle, kFieldImages, kFieldSubject, kFieldShortMessage}, true, false},
    };
    const char* const category = "__vxl_prints_at_retail";
    for (const Named& named : scenarios) {
        SCOPED_TRACE(named.id);
        CScenarioLayout layout;
        ASSERT_EQ(scenario(named.id, layout).result, kResultSucceeded);
        for (const std::int32_t type : named.fields) {
            const CScenarioField* field = layout.findField(type);
            ASSERT_NE(field, nullptr) << "field type " << type;
            if (type == kFieldSubject || type == kFieldShortMessage || type == kFieldAddressList) {
                EXPECT_TRUE(field->fieldDescription().editable()) << "field type " << type;
            }
        }
        EXPECT_EQ(layout.supportsImage(), named.pictures);
        EXPECT_EQ(layout.supportsTextOnly(), named.textOnly);
    }

    // Every "__vxl_" name of the program is one of the above.
    CVXLScenarioProgram program;
    // The shipped scenario program, whose string table is scanned for "__vxl_" names.
    ASSERT_TRUE(program.load(kMasterP2, kMasterP2Size));
    int names = 0;
    for (std::uint32_t i = 0; i < program.stringCount(); ++i) {
        CVXLString text;
        ASSERT_TRUE(program.stringAt(i, text));
        const std::string name = text.c_str();
        if (name.rfind("__vxl_", 0) != 0)
            continue;
        ++names;
        // A name passes when it is the store category or one of the four scenario ids.
        const bool known = name == category
            || std::any_of(
                std::begin(scenarios), std::end(scenarios), [&](const Named& n) { return name == n.id; });
        EXPECT_TRUE(known) << name << " is named by the program and not checked here";
    }
    // Exactly four such names: a new one in the program fails here until it is added to the
    // checks.
    EXPECT_EQ(names, 4);

    // The destinations: the print stores' category, and every destination
    // Post to Service walks to.
    std::vector<std::string> stores;
    // The store category must list at least one destination.
    walk(category, &stores);
    EXPECT_FALSE(stores.empty());
    std::vector<std::string> all;
    walk("", &all);
    // Every destination reachable from the root must have a title field and accept pictures.
    for (const std::string& id : all) {
        SCOPED_TRACE(id);
        CScenarioLayout layout;
        ASSERT_EQ(scenario(id.c_str(), layout).result, kResultSucceeded);
        EXPECT_NE(layout.findField(kFieldTitle), nullptr);
        EXPECT_TRUE(layout.supportsImage());
    }
    EXPECT_GE(all.size(), 4u);
}

} // namespace
