#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestChild.h"

#include <gtest/gtest.h>

#include <string_view>

int main(int argc, char** argv)
{
    // A second process of one of the tests: it works in that test's device
    // root, which it inherits.
    int childStatus = 0;
    if (runTestChildIfAsked(argc, argv, &childStatus))
        return childStatus;
    // A death test's child runs in the root its parent handed down: it may
    // end without a destructor, so a root of its own would be left behind.
    bool deathTestChild = false;
    for (int i = 1; i < argc; ++i)
        deathTestChild
            = deathTestChild || std::string_view(argv[i]).starts_with("--gtest_internal_run_death_test");
    testing::InitGoogleTest(&argc, argv);
    if (deathTestChild)
        return RUN_ALL_TESTS();
    // A device root of the run's own, so that no test writes its logs or
    // files into the user's: cases that need a fresh one still make it.
    const TempDeviceRoot root;
    return RUN_ALL_TESTS();
}
