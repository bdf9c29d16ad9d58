#include "tests/support/RoadEngine.h"

#include "engine/client/VXLUIRequest.h"
#include "engine/client/menu/MenuTextEvent.h"
#include "engine/core/platform/VXLPlatformConnection.h"
#include "engine/screens/VXLLayout.h"
#include "tests/support/ScreenText.h"

#include <algorithm>
#include <chrono>

RoadEngine::RoadEngine(TempDeviceRoot& root)
    : driver_(&root)
{
}

RoadEngine::~RoadEngine()
{
    if (driver_.client()) {
        menu_.stop();
        driver_.runUntilIdle();
        driver_.shutDown(100000);
    }
}

bool RoadEngine::start()
{
    if (!driver_.startUp())
        return false;
    client().startChild(&menu_);
    // The premium inbox reads its saved lists behind the other start-up
    // file work; the thread list counts on them.
    return follow([&] { return client().getPremiumInboxManager().isLoaded(); }, 30000);
}

CVXLUiJob* RoadEngine::currentJob()
{
    return client().getProducer().uiJobs().current();
}

void RoadEngine::startActivity(std::int32_t code)
{
    auto* event = new CMenuTextEvent(code);
    event->setHeapAllocated(false);
    activities_.emplace_back(event);
    menu_.post(&client().getProducer(), event);
}

bool RoadEngine::follow(const std::function<bool()>& done, int realMs)
{
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    auto last = begin;
    for (;;) {
        driver_.tick();
        take();
        if (done())
            return true;
        if (Clock::now() - begin > std::chrono::milliseconds(realMs))
            return false;
        CVXLPlatformConnection::waitForSockets(
            std::max<std::uint32_t>(1, std::min(5u, client().getWaitTime())));
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last);
        driver_.advance(static_cast<std::uint32_t>(elapsed.count()));
        last += elapsed;
    }
}

std::string RoadEngine::topText() const
{
    return top() ? screenText(*top()) : "<none>";
}

bool RoadEngine::press(const std::string& label, const std::function<bool()>& done)
{
    CVXLLayout* layout = top();
    return layout && submitByLabel(*layout, label) && follow(done, 30000);
}

bool RoadEngine::take()
{
    CVXLUIRequest* request = driver_.popUIRequest();
    if (!request)
        return false;
    switch (request->kind()) {
    case kUIRequestReplaceLayout:
        std::erase(shown_, request->replacedLayout());
        shown_.push_back(request->layout());
        break;
    case kUIRequestNewLayout:
        shown_.push_back(request->layout());
        break;
    case kUIRequestReleaseLayout:
        std::erase(shown_, request->layout());
        break;
    default:
        break;
    }
    return true;
}
