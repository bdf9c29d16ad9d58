/*
 * Tests CMessageExpirationJob against a real CMessageStoreManager on a temporary device root. Each
 * test seeds message files whose headers carry expiry values, starts the store and then the job
 * through a JobTreeDriver, and fires the job's timer with runToNextTimer. JobServices stands in
 * for the producer's idle check and for the clock, both fixed at kExpiryNow, so a test can make
 * the producer busy and count how often it is asked. After each fired timer the tests check which
 * files remain on disk and which timeout the job armed next.
 */
#include "engine/messaging/store/MessageExpirationJob.h"
#include "engine/core/platform/VXLPlatform.h"
#include "engine/core/platform/VXLPlatformMessageStore.h"
#include "engine/messaging/store/MessageStoreManager.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/support/JobTreeDriver.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One clock for both the store's services and the job's, so received times and expiry values in
// the seeded headers are measured from the same second.
constexpr std::uint32_t kExpiryNow = 1800000000;

struct ExpiryQuietStore : CMessageStoreManager::Services {
    std::uint32_t messageLimit() override { return 100; }
    void setCounter(const char*, std::uint32_t) override { }
    void setHasNewMessages() override { }
    std::uint32_t nowSeconds() override { return kExpiryNow; }
};

// idle is what every producerIdle call answers, and idleAsked counts the calls; OnceIdle below
// reuses that counter to turn busy after its first answer.
struct JobServices : CMessageExpirationJob::Services {
    bool idle = true;
    int idleAsked = 0;
    bool producerIdle() override
    {
        ++idleAsked;
        return idle;
    }
    std::uint32_t nowSeconds() override { return kExpiryNow; }
};

// Lowercase hex without a prefix, the form the seeded received-time header takes; 16 chars hold
// the at most 8 digits of a 32-bit value and the NUL.
std::string hexOf(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

class ExpirationTest : public ::testing::Test {
protected:
    ExpirationTest()
    {
        store.setStore(&messages);
        store.setServices(&quiet);
        job.setMessageStore(&store);
        job.setServices(&services);
    }
    // Stops the job before the store, and drains the driver after each stop, so the job is
    // finished by the time the store it reads from stops; a handler that never started or already
    // stopped is skipped.
    ~ExpirationTest() override
    {
        for (CVXLEventHandler* handler :
            {static_cast<CVXLEventHandler*>(&job), static_cast<CVXLEventHandler*>(&store)}) {
            if (handler->isActive())
                handler->stop();
            driver.runUntilIdle();
        }
    }

    std::string path(const std::string& id) const
    {
        CVXLString host;
        platformHostPath(messages.folder(), &host);
        return std::string(host.c_str()) + "/" + id;
    }
    bool exists(const std::string& id) const
    {
        struct stat st;
        return ::stat(path(id).c_str(), &st) == 0;
    }
    // Each seeded message comes from 5550001, goes to 5551111 and was received two hours (7200 s)
    // before kExpiryNow; extra headers go after these. The file gets a header segment and an empty
    // second segment, and the helper's empty error text means it was written.
    void seed(const std::string& id, const std::vector<StoredHeader>& extra)
    {
        std::vector<StoredHeader> headers {{"X-QV-From-Address", "5550001"},
            {"X-QV-To-Address-List", "5551111"}, {"X-QV-Received-Time", hexOf(kExpiryNow - 7200)}};
        headers.insert(headers.end(), extra.begin(), extra.end());
        ASSERT_EQ(writeStoredMessage(
                      root.hostPath("seed.json"), path(id), {storedSegment(headers), storedSegment({})}),
            "");
    }
    // The store must finish its start-up load before the job's first pass, so it is attached first
    // and the whole tree is run to idle before the check.
    void start()
    {
        driver.attach(&store);
        driver.attach(&job);
        driver.runUntilIdle();
        ASSERT_TRUE(store.startCompleted());
    }

    TempDeviceRoot root;
    JobTreeDriver driver;
    CVXLPlatformMessageStore messages;
    ExpiryQuietStore quiet;
    CMessageStoreManager store;
    JobServices services;
    CMessageExpirationJob job;
};

// One pass over inbox and premium box: what each message's headers say.
TEST_F(ExpirationTest, APassDeletesWhatHasExpired)
{
    const std::string past = std::to_string(kExpiryNow - 1);
    const std::string ahead = std::to_string(kExpiryNow + 1);
    // Given as the third element of a header, this marks the value as relative; received at
    // kExpiryNow - 7200, 7199 expires at kExpiryNow - 1 (deleted) and 7201 at kExpiryNow + 1
    // (kept).
    const std::string relative = "[[\"0\", \"1\", null]]";
    const struct {
        const char* id;
        std::vector<StoredHeader> headers;
        bool kept;
    } rows[] = {
        {"i1700000009_0", {}, true}, // damaged below: passed over
        {"i1700000001_0", {{"X-QV-Expires", past}}, false},
        {"i1700000002_0", {{"X-QV-Expires", ahead}}, true},
        {"i1700000003_0", {}, true},
        {"i1700000004_0", {{"x-qv-expires", past}}, false},
        {"i1700000005_0", {{"X-QV-Expires", "0"}, {"8", past}}, false},
        {"i1700000006_0", {{"8", ahead}}, true},
        // Relative: from the received time two hours ago.
        {"i1700000007_0", {{"8", "7199", relative}}, false},
        {"i1700000008_0", {{"8", "7201", relative}}, true},
        {"p1700000001_0", {{"X-QV-Expires", past}}, false},
        {"p1700000002_0", {{"X-QV-Expires", ahead}}, true},
        // Never examined.
        {"s1700000001_0", {{"X-QV-Expires", past}}, true},
        {"m1700000001_0", {{"X-QV-Expires", past}}, true},
    };
    for (const auto& row : rows)
        seed(row.id, row.headers);
    start();
    // Damaged once loaded: its read fails.
    writeHost(path("i1700000009_0"), "cut");

    // The first pass waits kFirstRunMs after start; firing that timer runs one whole pass, since
    // the producer stays idle.
    EXPECT_EQ(driver.nextTimeout(), CMessageExpirationJob::kFirstRunMs);
    ASSERT_TRUE(driver.runToNextTimer());
    for (const auto& row : rows)
        EXPECT_EQ(exists(row.id), row.kept) << row.id;
    // Of the nine inbox rows, ..._1, _4, _5 and _7 expire, leaving _2, _3, _6, _8 and the damaged
    // _9, which the pass skips.
    EXPECT_EQ(store.boxCount(0), 5u);
    EXPECT_EQ(driver.nextTimeout(), CMessageExpirationJob::kPassIntervalMs);
}

// The Producer busy at every check: nothing is read, the job looks again
// every ten minutes.
TEST_F(ExpirationTest, ABusyProducerPutsThePassOff)
{
    seed("i1700000001_0", {{"X-QV-Expires", std::to_string(kExpiryNow - 1)}});
    services.idle = false;
    start();
    // Each wake finds the producer busy, reads nothing and re-arms at kBusyRetryMs; the expired
    // message stays through all three.
    for (int wake = 0; wake < 3; ++wake) {
        ASSERT_TRUE(driver.runToNextTimer());
        EXPECT_EQ(driver.nextTimeout(), CMessageExpirationJob::kBusyRetryMs) << wake;
        EXPECT_TRUE(exists("i1700000001_0"));
    }
    services.idle = true;
    ASSERT_TRUE(driver.runToNextTimer());
    EXPECT_FALSE(exists("i1700000001_0"));
}

// The Producer turning busy during a pass stops it after the message in
// hand; the next pass goes on from the store.
TEST_F(ExpirationTest, AProducerTurningBusyStopsThePass)
{
    seed("i1700000001_0", {{"X-QV-Expires", std::to_string(kExpiryNow - 1)}});
    seed("i1700000002_0", {{"X-QV-Expires", std::to_string(kExpiryNow - 1)}});
    start();
    // Idle at the timer, busy after the first delete.
    struct OnceIdle : JobServices {
        // True only on the first call: the check at the timer passes, and the check after the
        // first delete stops the pass.
        bool producerIdle() override { return ++idleAsked == 1; }
    } onceIdle;
    job.setServices(&onceIdle);
    ASSERT_TRUE(driver.runToNextTimer());
    // The inbox list is newest first, so ..._2 is the message in hand when the producer turns
    // busy, and ..._1 waits for the next pass.
    EXPECT_FALSE(exists("i1700000002_0"));
    EXPECT_TRUE(exists("i1700000001_0"));
    EXPECT_EQ(driver.nextTimeout(), CMessageExpirationJob::kBusyRetryMs);
    job.setServices(&services);
    ASSERT_TRUE(driver.runToNextTimer());
    EXPECT_FALSE(exists("i1700000001_0"));
    EXPECT_EQ(driver.nextTimeout(), CMessageExpirationJob::kPassIntervalMs);
}

TEST_F(ExpirationTest, AnEmptyPassWaitsSixHours)
{
    start();
    ASSERT_TRUE(driver.runToNextTimer());
    EXPECT_EQ(driver.nextTimeout(), CMessageExpirationJob::kPassIntervalMs);
    EXPECT_TRUE(job.timerArmed());
}

// Before the message store has started the job looks again in two seconds.
TEST_F(ExpirationTest, WaitsForTheMessageStore)
{
    // Only the job is attached and the store never starts, so every wake of the job finds no store
    // and re-arms at kStoreWaitMs.
    driver.attach(&job);
    driver.runUntilIdle();
    ASSERT_TRUE(driver.runToNextTimer());
    EXPECT_EQ(driver.nextTimeout(), CMessageExpirationJob::kStoreWaitMs);
}

} // namespace
