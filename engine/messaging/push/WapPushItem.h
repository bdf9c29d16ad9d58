#pragma once

#include "engine/core/base/VXLByteBuffer.h"
#include "engine/core/base/VXLObject.h"

#include <cstdint>

// One received WAP push PDU (an MMS notification) waiting in the push queue.
class CWapPushItem : public CVXLObject {
public:
    // Handed to the inbound message manager with the PDU.
    std::uint32_t fetchNow = 0;
    // Failed hand-overs so far, kept across restarts.
    std::uint32_t attempts = 0;
    CVXLByteBuffer pdu;
    // Not saved: the load raised `attempts` because the last run ended
    // without a clean shut-down while this item was at the head.
    bool backAfterCrash = false;
    // Not saved: when the last attempt failed (the Client's tick time) and
    // how long the item waits from then; 0 when it is due at once.
    std::uint32_t failedAt = 0;
    std::uint32_t waitMs = 0;

    bool isDue(std::uint32_t now) const { return waitMs == 0 || now - failedAt >= waitMs; }
};
