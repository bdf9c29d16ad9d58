#include "engine/screens/jobs/VXLDestinationChooserJob.h"

#include "engine/client/VXLClientScreensFace.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/media/VXLMediaRef.h"
#include "engine/screens/elements/VXLMenuItemElement.h"
#include "engine/screens/jobs/VXLDestListRefreshJob.h"
#include "engine/screens/jobs/VXLErrorJob.h"
#include "tests/screens/ScreenJobFixture.h"
#include "tests/screens/jobs/HoldingDestinationRequests.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/ScreenText.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kTree = TESSEL_SOURCE_DIR "/tests/screens/data/destinations/vxlcfg.xml";

// The destination chooser on the three-level tree of
// tests/screens/data/destinations/vxlcfg.xml: Photo Sites (Gallery, Blogs:
// Blog A and Blog B), Print Shops (Kiosk) and Send to contacts.
class DestinationChooserJobTest : public ScreenJobFixture {
public:
    void SetUp() override
    {
        TESSEL_REQUIRE_TOOL(testToolXmllint());
        const TestCommandResult lint
            = testRunCommand("'" + testCheckTool(testToolXmllint()).path + "' --noout '" + kTree + "' 2>&1");
        ASSERT_EQ(lint.status, 0) << lint.output;
        std::ifstream in(kTree, std::ios::binary);
        std::ostringstream tree;
        tree << in.rdbuf();
        ASSERT_TRUE(engine.root().writeFile("Application Data/Tessel/vxlcfg.xml", tree.str()));
        ScreenJobFixture::SetUp();
    }
    void TearDown() override
    {
        end();
        ScreenJobFixture::TearDown();
    }

    CVXLDestinationChooserJob* start(bool coolSites)
    {
        job = static_cast<CVXLDestinationChooserJob*>(pool->acquire(CVXLDestinationChooserJob::kTypeId));
        if (!job)
            return nullptr;
        if (coolSites)
            job->setProperty(CVXLDestinationChooserJob::kPropertyCoolSites, 1);
        parent.signals.clear();
        job->startUnder(&parent);
        settle();
        return job;
    }
    void end()
    {
        if (!job)
            return;
        job->stop();
        settle();
        pool->release(job);
        job = nullptr;
    }
    // Runs, letting go of every layout the engine releases as the user
    // interface does, until nothing more is released.
    void settle()
    {
        run();
        while (released_ < requests.size()) {
            const Request r = requests[released_++];
            if (r.kind == kUIRequestReleaseLayout && (job || shownJob))
                letGo(r.layout, job ? *job : *shownJob);
            run();
        }
    }
    // "Title: A, *B, +C": the focused entry starred, ticked ones marked.
    std::string screen()
    {
        CVXLLayoutDestinationMenu& menu = job->layout();
        std::string out = std::string(menu.getTitle().c_str()) + ":";
        for (std::uint32_t i = 0; i < menu.getItemCount(); ++i) {
            auto* entry = static_cast<CVXLMenuItemElement*>(menu.itemAt(i));
            out += i ? ", " : " ";
            if (entry == menu.currentElement())
                out += "*";
            if (entry->isChecked())
                out += "+";
            out += entry->text().c_str();
        }
        return out;
    }
    // Focuses the entry (none: the focus stays) and presses the key.
    bool press(const char* entry, const char* key)
    {
        CVXLLayoutDestinationMenu& menu = job->layout();
        if (entry) {
            bool found = false;
            for (std::uint32_t i = 0; i < menu.getItemCount() && !found; ++i) {
                auto* item = static_cast<CVXLMenuItemElement*>(menu.itemAt(i));
                if (item->text() == entry) {
                    menu.setCurrentElement(item);
                    found = true;
                }
            }
            if (!found)
                return false;
        }
        const bool taken = submitByLabel(menu, key);
        settle();
        return taken;
    }
    // The pool's services answered by holder, which keeps every request
    // until answer(); giveBackServices() restores them and the registered
    // version, kept in vraxVersion.
    void holdRequests()
    {
        ASSERT_TRUE(client->settings().getPersistentString(kPersVraxVerId, &vraxVersion));
        client->startChild(&holder);
        heldServices_.emplace(client, holder);
        ownServices_ = pool->services();
        pool->setServices(&*heldServices_);
        run();
    }
    void giveBackServices()
    {
        client->settings().setPersistentString(kPersVraxVerId, vraxVersion);
        pool->setServices(ownServices_);
        holder.stop();
        run();
    }
    // The ids of the stored cool sites, in their order.
    std::vector<std::string> storedCoolSites()
    {
        std::vector<std::string> ids;
        for (std::int32_t n = 0; n < client->settings().getCoolSiteCount(); ++n) {
            CVXLString id;
            client->settings().getCoolSiteId(n, &id);
            ids.push_back(id.c_str());
        }
        return ids;
    }
    std::string settingsFile()
    {
        settle();
        return testRunCommand(testPython() + " '" TESSEL_SOURCE_DIR "/tests/peers/vxl_reg_reader.py' '"
            + engine.storeFile("_vxl.reg") + "'")
            .output;
    }

    CVXLDestinationChooserJob* job = nullptr;
    // A job a test runs itself, of either type: given its released layouts.
    CVXLUiJob* shownJob = nullptr;
    HoldingDestinationRequests holder;
    CVXLString vraxVersion;

private:
    std::size_t released_ = 0;
    std::optional<HeldDestinationServices> heldServices_;
    CVXLScreenServices* ownServices_ = nullptr;
};

// Each level as the screen shows it; Back shows the level above with the
// category that was left focused, and at the top ends the job with 8.
TEST_F(DestinationChooserJobTest, EachLevelShowsItsEntriesAndBackFocusesTheCategoryLeft)
{
    CVXLString version;
    ASSERT_TRUE(client->settings().getPersistentString(kPersVraxVerId, &version));
    ASSERT_NE(start(false), nullptr);
    EXPECT_EQ(screenText(job->layout()),
        "Tap to Add or Remove | hard Select, hard Back, hard Exit, left Refresh List");
    EXPECT_EQ(screen(), "Tap to Add or Remove: *Photo Sites, Print Shops, Send to contacts");

    struct Step {
        const char* entry;
        const char* key;
        const char* screen;
        std::uint32_t depth;
    };
    const Step steps[] = {
        {"Photo Sites", "Select", "Photo Sites: *Gallery, Blogs", 1},
        {"Blogs", "Select", "Blogs: *Blog A, Blog B", 2},
        {nullptr, "Back", "Photo Sites: Gallery, *Blogs", 1},
        {nullptr, "Back", "Tap to Add or Remove: *Photo Sites, Print Shops, Send to contacts", 0},
        {"Print Shops", "Select", "Print Shops: *Kiosk", 1},
        {nullptr, "Back", "Tap to Add or Remove: Photo Sites, *Print Shops, Send to contacts", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.key) + " " + (s.entry ? s.entry : ""));
        ASSERT_TRUE(press(s.entry, s.key));
        EXPECT_EQ(screen(), s.screen);
        EXPECT_EQ(job->depth(), s.depth);
        EXPECT_TRUE(job->isLayoutShown());
        EXPECT_EQ(job->currentChild(), nullptr) << "the spinner is down";
    }
    EXPECT_TRUE(parent.signals.empty());
    ASSERT_TRUE(press(nullptr, "Back"));
    EXPECT_EQ(parent.signals, std::vector<std::int32_t> {8});
    EXPECT_FALSE(job->isLayoutShown());
}

// A destination's menu icon, read from the configuration, is registered
// with the Client's online media manager, which fetches it when the menu
// window asks; the shown entry shares the reference the Scenario Manager
// made. A destination without a link has none.
TEST_F(DestinationChooserJobTest, ADestinationsMenuIconIsServedByTheOnlineMediaManager)
{
    ASSERT_NE(start(false), nullptr);
    ASSERT_TRUE(press("Photo Sites", "Select"));
    ASSERT_TRUE(press("Blogs", "Select"));
    ASSERT_EQ(screen(), "Blogs: *Blog A, Blog B");
    const auto* blogA = static_cast<CVXLMenuItemElement*>(job->layout().itemAt(0));
    const auto* blogB = static_cast<CVXLMenuItemElement*>(job->layout().itemAt(1));
    ASSERT_TRUE(blogA->hasMenuMedia());
    const CVXLMediaRef* icon = blogA->menuMedia().get();
    EXPECT_EQ(std::string(icon->rendition(0).location.c_str()), "http://cool.example/a.png");
    EXPECT_EQ(std::string(icon->getMimeType().c_str()), "image/png");
    EXPECT_EQ(icon->rendition(0).sourceJob, &client->getOnlineMediaManager());
    EXPECT_NE(icon->getRenditionName(CVXLMediaRef::kSizePreview), nullptr) << "the window asks for a preview";
    EXPECT_FALSE(blogB->hasMenuMedia());
    EXPECT_FALSE(blogA->hasButtonMedia());
}

TEST_F(DestinationChooserJobTest, PickingADestinationHandsItsIdToTheProgram)
{
    struct Case {
        std::vector<const char*> path;
        const char* selected;
    };
    const Case cases[] = {
        {{"Send to contacts"}, "mail"},
        {{"Photo Sites", "Gallery"}, "gallery"},
        {{"Photo Sites", "Blogs", "Blog B"}, "blog-b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        ASSERT_NE(start(false), nullptr);
        for (const char* entry : c.path)
            ASSERT_TRUE(press(entry, "Select"));
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {10});
        EXPECT_EQ(std::string(job->property("selected_scenario").toString().c_str()), c.selected);
        EXPECT_FALSE(job->isLayoutShown());
        end();
    }
}

// Resumed by the program after a pick (the composer left, say), the chooser
// shows its first level again: Back there ends the job with 8, not in a
// category the user left before the pick.
TEST_F(DestinationChooserJobTest, ResumedAfterAPickBackAtTheFirstLevelEnds)
{
    ASSERT_NE(start(false), nullptr);
    for (const char* entry : {"Photo Sites", "Blogs", "Blog B"})
        ASSERT_TRUE(press(entry, "Select"));
    ASSERT_EQ(parent.signals, std::vector<std::int32_t> {10});

    parent.signals.clear();
    parent.tell(job, kResumeAfterSubflow);
    settle();
    EXPECT_EQ(screen(), "Tap to Add or Remove: *Photo Sites, Print Shops, Send to contacts");
    EXPECT_EQ(job->depth(), 0u);
    ASSERT_TRUE(press(nullptr, "Back"));
    EXPECT_EQ(parent.signals, std::vector<std::int32_t> {8});
    EXPECT_FALSE(job->isLayoutShown());
}

// Ticks made in two categories in two runs are both kept; unticking one
// later removes only it. At the end the cool sites are read back from
// "_vxl.reg".
TEST_F(DestinationChooserJobTest, CoolSitesOfEachCategoryAreKeptAcrossRuns)
{
    struct Run {
        std::vector<const char*> open;
        const char* tick;
        const char* before;
        const char* after;
        std::vector<std::string> stored;
    };
    const Run runs[] = {
        {{"Photo Sites"}, "Gallery", "Photo Sites: *Gallery, Blogs", "Photo Sites: *+Gallery, Blogs",
            {"gallery"}},
        {{"Photo Sites", "Blogs"}, "Blog A", "Blogs: *Blog A, Blog B", "Blogs: *+Blog A, Blog B",
            {"gallery", "blog-a"}},
        {{"Photo Sites"}, "Gallery", "Photo Sites: *+Gallery, Blogs", "Photo Sites: *Gallery, Blogs",
            {"blog-a"}},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.tick);
        ASSERT_NE(start(true), nullptr);
        EXPECT_EQ(screenText(job->layout()),
            "Tap to Add or Remove | hard Select, hard Back, hard Exit, unplaced Refresh List, left Continue");
        for (const char* category : r.open)
            ASSERT_TRUE(press(category, "Continue"));
        EXPECT_EQ(screen(), r.before);
        ASSERT_TRUE(press(r.tick, "Select"));
        EXPECT_EQ(screen(), r.after);
        EXPECT_TRUE(parent.signals.empty());
        ASSERT_TRUE(press(r.tick, "Continue"));
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {10});

        EXPECT_EQ(storedCoolSites(), r.stored);
        end();
    }
    // The file as saved, read on its own.
    const std::string reg = settingsFile();
    EXPECT_NE(reg.find("pers.cool_sites.ids.0=blog-a\n"), std::string::npos) << reg;
    EXPECT_EQ(reg.find("pers.cool_sites.ids.1="), std::string::npos) << reg;
    EXPECT_NE(reg.find("pers.cool_sites.captions.0=Blog A\n"), std::string::npos) << reg;
    EXPECT_NE(reg.find("pers.cool_sites.icon.0=http://cool.example/a.png\n"), std::string::npos) << reg;
    EXPECT_NE(reg.find("pers.cool_sites.icontype.0=image/png\n"), std::string::npos) << reg;
}

// A category the service lists one destination in twice (a list refreshed
// from the server): ticked, the destination is stored as one cool site, and
// a later run that leaves it ticked keeps it one.
TEST_F(DestinationChooserJobTest, ADestinationListedTwiceIsStoredAsOneCoolSite)
{
    std::ifstream in(kTree, std::ios::binary);
    std::ostringstream tree;
    tree << in.rdbuf();
    std::string twice = tree.str();
    const std::string gallery = "<dest id=\"gallery\" lev=\"1\"><name>Gallery</name></dest>";
    const std::size_t at = twice.find(gallery);
    ASSERT_NE(at, std::string::npos);
    twice.insert(at + gallery.size(), gallery);
    ASSERT_TRUE(engine.root().writeFile("Application Data/Tessel/vxlcfg.xml", twice));

    struct Run {
        bool tick;
        const char* before;
    };
    const Run runs[] = {
        {true, "Photo Sites: *Gallery, Gallery, Blogs"},
        {false, "Photo Sites: *+Gallery, +Gallery, Blogs"},
        {false, "Photo Sites: *+Gallery, +Gallery, Blogs"},
    };
    for (const Run& r : runs) {
        ASSERT_NE(start(true), nullptr);
        ASSERT_TRUE(press("Photo Sites", "Continue"));
        EXPECT_EQ(screen(), r.before);
        if (r.tick) {
            ASSERT_TRUE(press("Gallery", "Select"));
        }
        ASSERT_TRUE(press("Gallery", "Continue"));
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {10});
        EXPECT_EQ(storedCoolSites(), std::vector<std::string> {"gallery"});
        end();
    }
}

// A pool without services, as the Client leaves its pool when it goes: a key
// on the spinner shown while the first category loads ends the job as with
// services, with no request left to cancel.
TEST_F(DestinationChooserJobTest, TheLoadingSpinnersKeysEndTheJobWhenThePoolHasNoServices)
{
    for (const SpinnerKeyCase& c : kSpinnerKeyCases) {
        SCOPED_TRACE(c.key);
        job = static_cast<CVXLDestinationChooserJob*>(pool->acquire(CVXLDestinationChooserJob::kTypeId));
        ASSERT_NE(job, nullptr);
        parent.signals.clear();
        job->startUnder(&parent);
        CVXLUiJob* spinner = childShownStepByStep(*job);
        ASSERT_NE(spinner, nullptr);
        ASSERT_EQ(spinner->typeId(), kSpinnerJobType);
        ASSERT_EQ(job->layout().getItemCount(), 0u) << "the category is still loading";

        // The key is found by its label, a text of the services.
        ASSERT_TRUE(submitByLabel(*spinner->getLayout(), c.key));
        CVXLScreenServices* services = pool->services();
        pool->setServices(nullptr);
        settle();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {c.result});
        EXPECT_FALSE(job->isLayoutShown());
        pool->setServices(services);
        settle();
        EXPECT_EQ(job->layout().getItemCount(), 0u) << "no category shown after the end";
        end();
    }
}

// A job stopped from outside while its request is out (the chooser's
// category, the registration of the chooser or of the list refresh job)
// leaves the request with its receiver, which answers into it later: a
// fresh job given back is kept by the pool until then.
TEST_F(DestinationChooserJobTest, AJobStoppedWithItsRequestOutIsKeptUntilTheAnswer)
{
    ASSERT_NO_FATAL_FAILURE(holdRequests());
    struct Case {
        const char* what;
        int type;
        bool registered;
    };
    const Case cases[] = {
        {"the chooser's category", CVXLDestinationChooserJob::kTypeId, true},
        {"the chooser's registration", CVXLDestinationChooserJob::kTypeId, false},
        {"the list refresh's registration", CVXLDestListRefreshJob::kTypeId, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client->settings().setPersistentString(kPersVraxVerId, c.registered ? vraxVersion : CVXLString());
        // The pooled job in use: the pool makes a fresh one.
        CVXLUiJob* pooled = pool->acquire(c.type);
        CVXLUiJob* fresh = pool->acquire(c.type);
        ASSERT_NE(fresh, nullptr);
        ASSERT_FALSE(fresh->isPooled());
        parent.signals.clear();
        fresh->startUnder(&parent);
        run();
        ASSERT_EQ(holder.held.size(), 1u);
        fresh->stop();
        run();
        confirmReleases(*fresh);
        run();
        ASSERT_EQ(fresh->runState(), kHandlerFinished);
        EXPECT_TRUE(parent.signals.empty());
        ASSERT_TRUE(fresh->hasRequestsOut()) << "the pool would delete it with its request out";
        pool->release(fresh);
        pool->deleteUnused();
        EXPECT_EQ(pool->heldCount(), 1u);

        holder.answer();
        run();
        EXPECT_FALSE(fresh->hasRequestsOut());
        pool->deleteUnused();
        EXPECT_EQ(pool->heldCount(), 0u);
        pool->release(pooled);
    }
    giveBackServices();
}

// A run that ended with its request out (stopped from outside, or left by a
// spinner key that cancels it) leaves the request with its receiver. The
// next run of the same job asks nothing while it is out and takes nothing
// from its answer, late or already back when the run starts: it shows its
// spinner, asks once that answer is in, and shows the failure of its own
// request only.
TEST_F(DestinationChooserJobTest, TheNextRunTakesNoAnswerOfAnEarlierRunsRequest)
{
    ASSERT_NO_FATAL_FAILURE(holdRequests());
    struct Case {
        const char* what;
        int type;
        bool registered;
        // The spinner key pressed in the first run before it is stopped from
        // outside; the chooser ends at it, the list refresh job once the
        // cancel is answered.
        const char* key;
        // The earlier request answered before the next run starts.
        bool answeredBetween;
        std::uint32_t errorCode;
    };
    const std::uint32_t failed = static_cast<std::uint32_t>(kResultFailed);
    const Case cases[] = {
        {"a category, stopped", CVXLDestinationChooserJob::kTypeId, true, nullptr, false, failed},
        {"a category, cancelled", CVXLDestinationChooserJob::kTypeId, true, "Cancel", false, failed},
        {"a category answered between runs", CVXLDestinationChooserJob::kTypeId, true, nullptr, true, failed},
        {"the chooser's registration, stopped", CVXLDestinationChooserJob::kTypeId, false, nullptr, false,
            66u},
        {"the chooser's registration, cancelled", CVXLDestinationChooserJob::kTypeId, false, "Back", false,
            66u},
        {"the list refresh's registration, stopped", CVXLDestListRefreshJob::kTypeId, false, nullptr, false,
            66u},
        {"the list refresh's registration, cancelled", CVXLDestListRefreshJob::kTypeId, false, "Cancel",
            false, 66u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client->settings().setPersistentString(kPersVraxVerId, c.registered ? vraxVersion : CVXLString());
        CVXLUiJob* pooled = pool->acquire(c.type);
        ASSERT_NE(pooled, nullptr);
        ASSERT_TRUE(pooled->isPooled());
        shownJob = pooled;
        parent.signals.clear();
        pooled->startUnder(&parent);
        settle();
        ASSERT_EQ(holder.held.size(), 1u);
        if (c.key) {
            CVXLUiJob* spinner = pooled->currentChild();
            ASSERT_NE(spinner, nullptr);
            ASSERT_TRUE(submitByLabel(*spinner->getLayout(), c.key));
            settle();
            if (c.type == CVXLDestinationChooserJob::kTypeId) {
                EXPECT_EQ(parent.signals, std::vector<std::int32_t> {8});
            }
        }
        pooled->stop();
        settle();
        pool->release(pooled);
        ASSERT_EQ(holder.held.size(), 1u) << "the earlier request is still out";
        if (c.answeredBetween) {
            holder.answer();
            settle();
        }

        ASSERT_EQ(pool->acquire(c.type), pooled);
        parent.signals.clear();
        pooled->startUnder(&parent);
        settle();
        ASSERT_NE(pooled->currentChild(), nullptr);
        EXPECT_EQ(pooled->currentChild()->typeId(), kSpinnerJobType);
        if (!c.answeredBetween) {
            ASSERT_EQ(holder.held.size(), 1u) << "nothing asked while the earlier request is out";
            holder.answer();
            settle();
            ASSERT_NE(pooled->currentChild(), nullptr);
            EXPECT_EQ(pooled->currentChild()->typeId(), kSpinnerJobType);
        }
        EXPECT_TRUE(parent.signals.empty());
        ASSERT_EQ(holder.held.size(), 1u) << "this run's own request";
        holder.answer();
        settle();
        auto* error = dynamic_cast<CVXLErrorJob*>(pooled->currentChild());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->layout().errorCode(), c.errorCode);
        pooled->stop();
        settle();
        pool->release(pooled);
        shownJob = nullptr;
    }
    giveBackServices();
}

// The Client's services without a Scenario Manager to ask.
class NoScenarioManager : public CVXLClientScreensFace {
public:
    using CVXLClientScreensFace::CVXLClientScreensFace;
    CVXLEventHandler* scenarioManager() override { return nullptr; }
};

// What the chooser cannot ask for shows its error screen, and Back on it
// ends the job as a failed answer does. A registration that cannot be sent
// (no VRAX job: the pool had no services at the start) does not end as
// after a registration, which has the program start it again; a category
// that cannot be asked for is not shown as an empty category.
TEST_F(DestinationChooserJobTest, WhatCannotBeAskedForShowsItsErrorScreen)
{
    NoScenarioManager noScenarioManager(client);
    struct Case {
        const char* what;
        CVXLScreenServices* servicesAtStart;
        std::uint32_t errorCode;
    };
    const Case cases[] = {
        {"the registration, no services", nullptr, 66u},
        {"a category, no Scenario Manager", &noScenarioManager, static_cast<std::uint32_t>(kResultFailed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVXLUiJobPool bare;
        bare.setServices(c.servicesAtStart);
        CVXLDestinationChooserJob chooser;
        chooser.setPool(&bare);
        parent.signals.clear();
        chooser.startUnder(&parent);
        run();
        EXPECT_EQ(chooser.layout().getItemCount(), 0u);
        auto* error = dynamic_cast<CVXLErrorJob*>(chooser.currentChild());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->layout().errorCode(), c.errorCode);
        EXPECT_TRUE(parent.signals.empty());

        // The key is found by its label, a text of the services.
        if (!c.servicesAtStart)
            bare.setServices(pool->services());
        ASSERT_TRUE(submitByLabel(*error->getLayout(), "Back"));
        run();
        EXPECT_EQ(parent.signals, std::vector<std::int32_t> {8});
        EXPECT_EQ(chooser.currentChild(), nullptr);
        chooser.stop();
        run();
    }
}

} // namespace
