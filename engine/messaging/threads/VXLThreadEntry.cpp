/*
 * Keeps a thread's message list and each message's thread list in step. The thread's list stays
 * ordered by insertSorted, and the message's short list of threads answers holds and
 * inShownThread.
 */
#include "engine/messaging/threads/VXLThreadEntry.h"

CVXLThreadMessageEntry* CVXLThreadEntry::messageAt(int index) const
{
    return static_cast<CVXLThreadMessageEntry*>(messages.at(index));
}

bool CVXLThreadEntry::holds(const CVXLThreadMessageEntry* message) const
{
    return message->threads.contains(this);
}

std::uint32_t CVXLThreadEntry::countUnreadPrimary() const
{
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < messages.count(); ++i) {
        const CVXLThreadMessageEntry* message = messageAt(static_cast<int>(i));
        if (!message->read && message->primaryThread == this)
            ++count;
    }
    return count;
}

namespace {

// Received before queued, then by sent time.
bool comesAfter(const CVXLThreadMessageEntry* a, const CVXLThreadMessageEntry* b)
{
    if (a->queued != b->queued)
        return a->queued;
    return a->sentTime > b->sentTime;
}

} // namespace

// Binary search for the first message that comes after the new one, so an equal one (same queued
// flag and sent time) lands after those already there. For example, with received times 5, 9, 9
// and the new one at 9, it goes to index 3.
bool CVXLThreadEntry::insertSorted(CVXLThreadMessageEntry* message)
{
    int low = 0;
    int high = static_cast<int>(messages.count());
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (comesAfter(messageAt(middle), message))
            high = middle;
        else
            low = middle + 1;
    }
    // Room is reserved first, so a refused heap returns false and leaves the list unchanged.
    return messages.reserveMore(1) && messages.insertAt(message, low) != 0;
}

bool CVXLThreadMessageEntry::inShownThread() const
{
    for (std::uint32_t i = 0; i < threads.count(); ++i) {
        if (!threadAt(static_cast<int>(i))->hidden)
            return true;
    }
    return false;
}
