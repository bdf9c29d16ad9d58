#pragma once

#include <cstdint>

// A wake-up sent by name from one process of the device root to another
// that listens for it (run/wake/NAME, a FIFO). Only a listener sees it: a
// wake sent while nobody listens is lost. One listener of a name at a time
// is meant (two would share its wakes).
namespace tessel::kernel {

class WakeListener {
public:
    // Listens from now on: a wake sent before is not seen.
    explicit WakeListener(const char* name);
    ~WakeListener();
    WakeListener(const WakeListener&) = delete;
    WakeListener& operator=(const WakeListener&) = delete;

    bool listening() const { return fd_ >= 0; }

    // True once a wake has come since the listener started or since the
    // last wait that saw one; false after timeoutMs of real time (whatever
    // a driven clock says: the waker is another process) or when not
    // listening.
    bool wait(std::uint32_t timeoutMs);

private:
    int fd_ = -1;
};

// Wakes the name's listener; false when none listens.
bool sendWake(const char* name);

} // namespace tessel::kernel
