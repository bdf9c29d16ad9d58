#pragma once

#include "engine/client/VXLClientScreensFace.h"
#include "engine/core/jobs/VXLEventHandler.h"
#include "engine/core/jobs/VXLResultCodes.h"

#include <cstdint>
#include <utility>
#include <vector>

// Keeps every request (a category of the Scenario Manager, a registration of
// the VRAX job) until answer() gives it the result, a refusal by default.
class HoldingDestinationRequests : public CVXLEventHandler {
public:
    void onEvent(CVXLEvent* event) override
    {
        const std::int32_t code = event->effectiveCode();
        if (event->kind() == kEventRequest && code != kEventStart && code != kEventStop) {
            held.push_back(event);
            return;
        }
        finishEvent(event);
    }
    void answer(std::int32_t result = kResultFailed)
    {
        for (CVXLEvent* event : std::exchange(held, {})) {
            event->setResult(result);
            finishEvent(event);
        }
    }
    std::vector<CVXLEvent*> held;
};

// The Client's services with the holder as Scenario Manager and VRAX job.
class HeldDestinationServices : public CVXLClientScreensFace {
public:
    HeldDestinationServices(CVXLClient* client, CVXLEventHandler& holder)
        : CVXLClientScreensFace(client)
        , holder_(holder)
    {
    }
    CVXLEventHandler* scenarioManager() override { return &holder_; }
    CVXLEventHandler* vraxJob() override { return &holder_; }

private:
    CVXLEventHandler& holder_;
};
