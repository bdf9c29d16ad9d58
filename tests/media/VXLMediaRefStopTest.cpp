#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatformMessageStore.h"
#include "engine/media/VXLMediaRef.h"
#include "engine/media/VXLMediaRefHandle.h"
#include "engine/messaging/store/MessageStoreManager.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/support/FileStoreFixture.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct NoServices : CMessageStoreManager::Services {
    std::uint32_t messageLimit() override { return 100; }
    void setCounter(const char*, std::uint32_t) override { }
    void setHasNewMessages() override { }
    std::uint32_t nowSeconds() override { return 1700000000; }
};

// A message store lending a body's window to a media reference, with the
// runner the reference runs under, stepped before or after the store.
struct StoreLenderRig {
    TempDeviceRoot root;
    JobTreeDriver driver;
    CJobRunner runner;
    CVXLPlatformMessageStore store;
    NoServices services;
    CMessageStoreManager manager;

    explicit StoreLenderRig(bool storeFirst)
    {
        manager.setStore(&store);
        manager.setServices(&services);
        if (storeFirst)
            driver.attach(&manager);
        driver.attach(&runner);
        if (!storeFirst)
            driver.attach(&manager);
        driver.runUntilIdle();
        driver.root().setJobRunner(&runner);
    }
    ~StoreLenderRig()
    {
        if (manager.isActive())
            manager.stop();
        driver.runUntilIdle(100000);
        driver.root().setJobRunner(nullptr);
    }
};

// The store may stop (at shut-down) while a reference reads a body it lent,
// at any step of the read, alone or with the reference let go after it: the
// reference's source job is the store's, and the store deletes it once it
// has ended. The reference let go or the observer's cancel, at any step,
// end the read as well. The observer hears its end once, and no stream stays open.
TEST(VXLMediaRefStop, AStopAtAnyStepOfABodyReadEndsItOnce)
{
    const std::string body = FileStoreFixture::randomBytes(300000, 11);
    const std::string file = std::string(8, 'h') + body + "tail";
    struct Case {
        const char* what;
        bool storeFirst;
        bool stopStore;
        bool letGo;
        bool cancel;
    };
    const Case cases[] = {
        {"the store alone", false, true, false, false},
        {"the store, then the reference let go", false, true, true, false},
        {"the store stepped first, alone", true, true, false, false},
        {"the store stepped first, then the reference let go", true, true, true, false},
        {"the reference let go alone", false, false, true, false},
        {"the observer's cancel", false, false, false, true},
        {"the store and the observer's cancel", true, true, false, true},
    };
    for (const Case& c : cases) {
        for (int steps = 0;; ++steps) {
            SCOPED_TRACE(std::string(c.what) + ", after " + std::to_string(steps) + " steps");
            StoreLenderRig rig(c.storeFirst);
            ASSERT_TRUE(rig.manager.isActive());
            writeHost(hostFolderOf(rig.store) + "/i1700000001_0", file);
            TestDestination destination;
            destination.perCall = 50000;
            auto handle = std::make_unique<CVXLMediaRefHandle>();
            handle->setMimeType("image/jpeg");
            handle->addEntry("i1700000001_0|8|300000", "image/jpeg", &rig.manager, -1, -1, 300000, false);
            handle->get()->setSizeClass(CVXLMediaRef::kSizeOriginal);
            handle->get()->setListener(&destination);
            ASSERT_EQ(handle->get()->submitRequest(), 1);
            for (int i = 0; i < steps && destination.ends == 0; ++i)
                rig.driver.step();
            if (destination.ends != 0) {
                EXPECT_EQ(destination.ends, 1);
                EXPECT_TRUE(destination.bytes == body) << destination.bytes.size();
                EXPECT_GT(steps, 3);
                break;
            }
            if (c.stopStore)
                rig.manager.stop();
            if (c.letGo)
                handle.reset();
            CVXLMediaCancelRequest cancel(&destination);
            if (c.cancel)
                rig.runner.post(handle->get(), &cancel);
            rig.driver.runUntilIdle(100000);
            EXPECT_EQ(rig.manager.runState() == kHandlerFinished, c.stopStore);
            EXPECT_EQ(destination.ends, 1);
            EXPECT_EQ(rig.store.openStreams(), 0u);
            EXPECT_TRUE(body.compare(0, destination.bytes.size(), destination.bytes) == 0);
            handle.reset();
            rig.driver.runUntilIdle(100000);
            EXPECT_FALSE(rig.runner.hasChildren());
        }
    }
}

} // namespace
