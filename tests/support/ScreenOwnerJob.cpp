/*
 * Wires a test-made UI job to a client's UI-job pool, or clears the pool when given null, and
 * makes the job a layout's owner.
 */
#include "tests/support/ScreenOwnerJob.h"

#include "engine/client/VXLClient.h"
#include "engine/screens/layouts/VXLLayout.h"

void ScreenOwnerJob::wireTo(CVXLClient* client)
{
    setPool(client ? client->getUiJobPool() : nullptr);
}

void ScreenOwnerJob::own(CVXLLayout& layout)
{
    layout.setOwner(this);
}
