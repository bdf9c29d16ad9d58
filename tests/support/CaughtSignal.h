#pragma once

#include <csignal>

// For the object's life SIGUSR1 is caught by a handler that only counts and
// does not restart calls, as the terminal front end catches its signals: a
// blocking call that one breaks into fails with EINTR. The handler before
// comes back at the end.
class TestCaughtSignal {
public:
    static constexpr int kSignal = SIGUSR1;

    TestCaughtSignal();
    ~TestCaughtSignal();
    TestCaughtSignal(const TestCaughtSignal&) = delete;
    TestCaughtSignal& operator=(const TestCaughtSignal&) = delete;

    bool installed() const { return installed_; }
    // Signals caught since the object was made.
    int caught() const;

private:
    struct sigaction saved_ { };
    bool installed_ = false;
};
