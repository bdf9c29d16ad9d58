/*
 * Drives a CVXLClient tick by tick from a test. The driver owns a temporary device root unless
 * given one, a DrivenClock, and a factory that hands that clock to the engine. create builds and
 * inits the Client, and tick, runUntilIdle, runToNextTimer, startUp and shutDown then step it,
 * popping screen requests as the host thread would and recording their kinds in poppedKinds.
 * followRealTime and followSockets wait on the platform sockets between ticks, with the driven
 * clock either following real time or held still.
 */
#include "tests/support/EngineDriver.h"

#include "engine/core/platform/VXLPlatformConnection.h"

#include <algorithm>
#include <chrono>

// The real factory, except that the clock is the driver's.
class EngineDriver::Factory : public CVXLPlatformFactory {
public:
    explicit Factory(DrivenClock* clock)
        : clock_(clock)
    {
    }

    // Hands out the driver's clock once; a second request before destroyClock answers null.
    CVXLPlatformClock* createClock() override
    {
        if (clockTaken_)
            return nullptr;
        clockTaken_ = true;
        return clock_;
    }
    void destroyClock(CVXLPlatformClock* clock) override
    {
        if (clock == clock_)
            clockTaken_ = false;
    }

private:
    DrivenClock* clock_;
    bool clockTaken_ = false;
};

EngineDriver::EngineDriver(TempDeviceRoot* root)
    : root_(root)
{
    if (!root_) {
        ownRoot_ = std::make_unique<TempDeviceRoot>();
        root_ = ownRoot_.get();
    }
    factory_ = std::make_unique<Factory>(&clock_);
}

EngineDriver::~EngineDriver()
{
    // The Client is deleted before any member, so factory_ and the clock are still alive while it
    // goes.
    delete client_;
}

CVXLPlatformFactory& EngineDriver::factory()
{
    return *factory_;
}

bool EngineDriver::create()
{
    // A second call keeps the existing Client and answers true.
    if (client_)
        return true;
    client_ = CVXLClient::create(factory_.get());
    if (!client_)
        return false;
    client_->init();
    return true;
}

std::string EngineDriver::storeFile(const char* name) const
{
    return root_->hostPath(std::string("Application Data/Tessel/") + name);
}

std::int32_t EngineDriver::tick()
{
    return client_ ? client_->tick() : CVXLClient::kTickTerminated;
}

CVXLUIRequest* EngineDriver::popUIRequest()
{
    if (!client_ || !client_->hasUIRequest())
        return nullptr;
    return client_->popUIRequest();
}

std::int32_t EngineDriver::runUntilIdle(int maxTicks)
{
    std::int32_t result = CVXLClient::kTickWorkLeft;
    for (int i = 0; i < maxTicks; ++i) {
        result = tick();
        if (result == CVXLClient::kTickTerminated)
            break;
        // A popped request is deleted by the next tick, so the loop ticks again instead of
        // stopping, even when this tick was idle.
        if (CVXLUIRequest* request = popUIRequest()) {
            poppedKinds.push_back(request->kind());
            continue;
        }
        // Idle with a zero wait means more is due now, so ticking goes on; idle with a 40 ms wait
        // stops here.
        if (result == CVXLClient::kTickIdle && client_->getWaitTime() != 0)
            break;
    }
    return result;
}

bool EngineDriver::followRealTime(const std::function<bool()>& done, int realMs, std::uint32_t napMs)
{
    return follow(done, realMs, napMs, true);
}

bool EngineDriver::followSockets(const std::function<bool()>& done, int realMs, std::uint32_t napMs)
{
    return follow(done, realMs, napMs, false);
}

bool EngineDriver::follow(const std::function<bool()>& done, int realMs, std::uint32_t napMs, bool moveClock)
{
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    auto last = begin;
    for (;;) {
        if (tick() == CVXLClient::kTickTerminated)
            return done();
        if (CVXLUIRequest* request = popUIRequest())
            poppedKinds.push_back(request->kind());
        if (done())
            return true;
        if (Clock::now() - begin > std::chrono::milliseconds(realMs))
            return false;
        // Waits at least 1 ms so the loop never spins, and no longer than napMs or the engine's
        // next deadline.
        CVXLPlatformConnection::waitForSockets(
            std::max<std::uint32_t>(1, std::min(napMs, client_->getWaitTime())));
        // Only whole milliseconds move the clock, and last moves by just those, so fractions carry
        // over: 2.7 ms gone advances 2, and the 0.7 counts in the next round.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last);
        if (moveClock && elapsed.count() > 0) {
            advance(static_cast<std::uint32_t>(elapsed.count()));
            last += elapsed;
        }
    }
}

bool EngineDriver::runToNextTimer(int maxTicks)
{
    if (!client_)
        return false;
    const std::uint32_t wait = client_->getWaitTime();
    if (wait == kNoDeadline)
        return false;
    advance(wait);
    runUntilIdle(maxTicks);
    return true;
}

bool EngineDriver::startUp(int maxTicks)
{
    if (!create())
        return false;
    for (int i = 0; i < maxTicks && !client_->membersStarted(); ++i) {
        if (tick() == CVXLClient::kTickTerminated)
            return false;
    }
    return client_->membersStarted();
}

bool EngineDriver::shutDown(int maxTicks)
{
    if (!client_)
        return false;
    client_->requestShutdown();
    for (int i = 0; i < maxTicks; ++i) {
        if (tick() == CVXLClient::kTickTerminated)
            return true;
        // Requests are popped as the host thread would, but not added to poppedKinds.
        popUIRequest();
    }
    return false;
}
