// What the Client offers the screen flows below it.
#include "engine/client/VXLClient.h"
#include "engine/client/VXLUIRequest.h"
#include "engine/screens/jobs/VXLErrorJob.h"
#include "engine/screens/jobs/VXLUiJob.h"
#include "engine/screens/jobs/VXLUiJobPool.h"
#include "engine/screens/layouts/VXLLayoutInformation.h"
#include "engine/screens/services/VXLScreenServices.h"
#include "tests/support/EngineDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test gets a created engine, its Client, and the services object that the Client's UI job
// pool hands to its jobs, so tests can compare it with the Client's own members.
class ScreenServicesTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(engine.create());
        client = engine.client();
        // The services are reached through the pool, the same path a screen job uses, rather than
        // from the Client directly.
        services = client->getUiJobPool()->services();
        ASSERT_NE(services, nullptr);
    }

    EngineDriver engine;
    CVXLClient* client = nullptr;
    CVXLScreenServices* services = nullptr;
};

// Pointer equality shows that each accessor gives the Client's own manager object, not a separate
// one.
TEST_F(ScreenServicesTest, TheManagersAreTheClientsOwn)
{
    EXPECT_EQ(services->scenarioManager(), &client->getScenarioManager());
    EXPECT_EQ(services->outboundQueue(), &client->getOutboundQueueManager());
    EXPECT_EQ(services->vraxJob(), &client->getVraxJob());
    EXPECT_EQ(services->mediaAccess(), &client->getMediaAccessManager());
    EXPECT_EQ(services->capturedMedia(), &client->getObjectList());
}

// One composer leaves them for the next media browse, which takes them once.
TEST_F(ScreenServicesTest, TheOneShotFilterAndNoAutoSelectAreTakenOnce)
{
    // With nothing armed, taking yields -1 and false.
    EXPECT_EQ(services->takeOneShotFilter(), -1);
    EXPECT_FALSE(services->takeNoAutoSelect());
    services->setOneShotFilter(kMediaFilterVideos);
    services->armNoAutoSelect();
    // A second take after a successful one yields the empty values again, so each setting is used
    // by one browse only.
    EXPECT_EQ(services->takeOneShotFilter(), kMediaFilterVideos);
    EXPECT_EQ(services->takeOneShotFilter(), -1);
    EXPECT_TRUE(services->takeNoAutoSelect());
    EXPECT_FALSE(services->takeNoAutoSelect());
}

TEST_F(ScreenServicesTest, ConfigurationCoolSitesAndUrlRequests)
{
    // The option is read through the Client's settings: "0" reads as false and "2" as true.
    client->settings().setConfigString(kCfgOption53, "0");
    EXPECT_FALSE(services->configOption53());
    client->settings().setConfigString(kCfgOption53, "2");
    EXPECT_TRUE(services->configOption53());

    // With two sites registered, a lookup by name returns the matching site's icon link and MIME
    // type; an unknown name returns false.
    client->settings().addCoolSite("blog", "My blog", "http://i/blog.gif", "image/gif", "", "");
    client->settings().addCoolSite("site", "Site", "http://i/site.png", "image/png", "", "");
    CVXLString link, type;
    ASSERT_TRUE(services->coolSiteIcon("site", &link, &type));
    EXPECT_EQ(std::string(link.c_str()), "http://i/site.png");
    EXPECT_EQ(std::string(type.c_str()), "image/png");
    EXPECT_FALSE(services->coolSiteIcon("none", &link, &type));

    // The URL request lands on the Client's own UI request queue as a process-URL request,
    // carrying the URL text unchanged.
    services->queueUrlRequest("http://tessel.example/help");
    ASSERT_TRUE(client->hasUIRequest());
    CVXLUIRequest* request = client->popUIRequest();
    EXPECT_EQ(request->kind(), kUIRequestProcessUrl);
    EXPECT_EQ(std::string(request->url().c_str()), "http://tessel.example/help");
}

// A screen job made outside any pool.
class LooseJob : public CVXLUiJob {
public:
    int typeId() const override { return 10; }
};

// Two engines in one process: a job of each Client's pool, a job started
// under it and a layout it owns reach that Client's services, whichever
// Client was made last; a child taken from the pool reads them while it is
// set up, before it starts. A job outside any pool has none.
TEST(ScreenServicesWiring, EachClientsPoolHandsItsJobsItsOwnServices)
{
    // Only the first Client comes from EngineDriver::create; the second is built and initialised
    // by hand from a spare driver's factory, so it is the Client made last.
    EngineDriver first, spare;
    ASSERT_TRUE(first.create());
    CVXLClient second(&spare.factory());
    second.init();
    // The two different window sizes let each case tell whose settings a job actually read.
    first.client()->settings().setConfigString(kCfgAlbumListWindowSize, "7");
    second.settings().setConfigString(kCfgAlbumListWindowSize, "9");
    struct Case {
        CVXLClient* client;
        std::int32_t windowSize;
    };
    for (const Case& c : {Case {first.client(), 7}, Case {&second, 9}}) {
        CVXLClient* client = c.client;
        CVXLUiJobPool* pool = client->getUiJobPool();
        ASSERT_NE(pool->services(), nullptr);
        CVXLUiJob* pooled = pool->acquire(kInformationJobType);
        ASSERT_NE(pooled, nullptr);
        // This job is not taken from the pool; it reaches the pool and services only by being
        // started under the pooled job.
        LooseJob under;
        pooled->startChild(&under);
        CVXLLayoutInformation layout;
        // The layout finds the contact container through its owning job's services.
        layout.setOwner(&under);
        for (CVXLUiJob* job : {pooled, static_cast<CVXLUiJob*>(&under)}) {
            EXPECT_EQ(job->pool(), pool) << c.windowSize;
            EXPECT_EQ(job->services(), pool->services()) << c.windowSize;
            EXPECT_EQ(job->configNumber(kCfgAlbumListWindowSize, 0), c.windowSize);
        }
        ASSERT_NE(layout.globalContactContainer(), nullptr);
        EXPECT_EQ(layout.globalContactContainer(), &client->getGlobalContacts()) << c.windowSize;
        // The child and the layout live only for this iteration, so the child is stopped before
        // the pooled job goes back to the pool.
        pooled->stopChildren();
        pool->release(pooled);

        auto* error = dynamic_cast<CVXLErrorJob*>(pool->acquire(kErrorJobType));
        ASSERT_NE(error, nullptr);
        // Setting the code fills the layout's message from the Client's texts, and both Clients
        // give the same server-error text.
        error->setErrorCode(52);
        EXPECT_EQ(std::string(error->layout().messageText().c_str()), "A server error was received.");
        pool->release(error);
    }
    // A job with neither a pool nor a parent gets no services, and a layout it owns therefore
    // finds no contact container.
    LooseJob alone;
    CVXLLayoutInformation unowned;
    unowned.setOwner(&alone);
    EXPECT_EQ(alone.services(), nullptr);
    EXPECT_EQ(unowned.globalContactContainer(), nullptr);
}

} // namespace
