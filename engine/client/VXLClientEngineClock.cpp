/*
 * Forwards engine clock events to the Client: posts made between ticks reset its last tick result,
 * and catch-up reads its clock.
 */
#include "engine/client/VXLClientEngineClock.h"

#include "engine/client/VXLClient.h"

void CVXLClientEngineClock::postedOutsideTick()
{
    client_->clearLastTickResult();
}

void CVXLClientEngineClock::catchUp()
{
    setTickTime(client_->clockMilliseconds());
}
