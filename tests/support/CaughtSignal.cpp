/*
 * Counts SIGUSR1 deliveries in a process-wide atomic while a TestCaughtSignal lives, and puts back
 * the saved handler on destruction only if installing it succeeded.
 */
#include "tests/support/CaughtSignal.h"

#include <atomic>

namespace {

std::atomic<int> gTestSignalsCaught {0};

void testCountSignal(int)
{
    ++gTestSignalsCaught;
}

} // namespace

TestCaughtSignal::TestCaughtSignal()
{
    // Resetting here makes caught() count from this object's making, not from any earlier one.
    gTestSignalsCaught = 0;
    struct sigaction action { };
    action.sa_handler = testCountSignal;
    sigemptyset(&action.sa_mask);
    installed_ = ::sigaction(kSignal, &action, &saved_) == 0;
}

TestCaughtSignal::~TestCaughtSignal()
{
    if (installed_)
        ::sigaction(kSignal, &saved_, nullptr);
}

int TestCaughtSignal::caught() const
{
    return gTestSignalsCaught;
}
