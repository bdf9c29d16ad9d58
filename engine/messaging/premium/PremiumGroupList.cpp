/*
 * Keeps owned CPremiumGroup pointers in display order along with the selected group. clear and
 * dropEmpty delete groups and null current_ when it goes with them. reorder sorts in place by
 * insertion, using movesBefore to compare a group with the one before it, after filling latestTime
 * from the message entries when ordering by latest message.
 */
#include "engine/messaging/premium/PremiumGroupList.h"

#include <cstring>
#include <new>

namespace {

// Byte order of two names.
int compareNames(const CVXLString& a, const CVXLString& b)
{
    // Compares the common prefix bytewise, then puts the shorter name first: "ab" before "abc",
    // and "b" after "abc".
    const std::uint32_t n = a.length() < b.length() ? a.length() : b.length();
    const int bytes = n ? std::memcmp(a.c_str(), b.c_str(), n) : 0;
    if (bytes != 0)
        return bytes;
    return a.length() < b.length() ? -1 : (a.length() > b.length() ? 1 : 0);
}

} // namespace

CPremiumGroupList::~CPremiumGroupList()
{
    clear();
}

void CPremiumGroupList::clear()
{
    for (CPremiumGroup* group : groups_)
        delete group;
    groups_.clear();
    current_ = nullptr;
}

CPremiumGroup* CPremiumGroupList::findById(const CVXLString& groupId) const
{
    for (CPremiumGroup* group : groups_)
        if (group->groupId == groupId)
            return group;
    return nullptr;
}

CPremiumGroup* CPremiumGroupList::findByName(const CVXLString& name) const
{
    for (CPremiumGroup* group : groups_)
        if (group->name == name)
            return group;
    return nullptr;
}

bool CPremiumGroupList::reserve(std::uint32_t count)
{
    try {
        groups_.reserve(count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CPremiumGroupList::append(CPremiumGroup* group)
{
    if (!group)
        return false;
    groups_.push_back(group);
    return true;
}

void CPremiumGroupList::dropEmpty()
{
    std::size_t kept = 0;
    // Kept groups are packed toward the front in their old order, then the vector is cut to their
    // count.
    for (CPremiumGroup* group : groups_) {
        if (group->messageCount != 0) {
            groups_[kept++] = group;
            continue;
        }
        if (current_ == group)
            current_ = nullptr;
        delete group;
    }
    groups_.resize(kept);
}

bool CPremiumGroupList::movesBefore(
    const CPremiumGroup& group, const CPremiumGroup& earlier, std::int32_t mode)
{
    if (group.priority != earlier.priority)
        return group.priority < earlier.priority;
    switch (mode) {
    case kByName:
        return compareNames(group.name, earlier.name) < 0;
    case kByUnread: {
        // Unread counts are compared as signed 32-bit values: more unread first, ties by name.
        const auto unread = static_cast<std::int32_t>(group.unreadCount);
        const auto earlierUnread = static_cast<std::int32_t>(earlier.unreadCount);
        if (unread != earlierUnread)
            return unread > earlierUnread;
        return compareNames(group.name, earlier.name) < 0;
    }
    // On equal keys the later group moves first.
    case kNewestFirst:
        return group.createdTime >= earlier.createdTime;
    case kOldestFirst:
        return group.createdTime <= earlier.createdTime;
    case kLatestMessageFirst:
        return group.latestTime >= earlier.latestTime;
    default:
        return false;
    }
}

void CPremiumGroupList::reorder(std::int32_t mode)
{
    if (mode == kLatestMessageFirst) {
        // latestTime becomes the newest receivedTime among each group's entries, starting from
        // what it holds: entries received at 5 and 9 give 9 when it was 0.
        for (CPremiumMessageEntry* entry : entries_)
            if (entry->group && entry->receivedTime > entry->group->latestTime)
                entry->group->latestTime = entry->receivedTime;
    }
    for (std::size_t i = 1; i < groups_.size(); ++i) {
        CPremiumGroup* group = groups_[i];
        std::size_t at = i;
        // The group walks back past every earlier group it moves before, and each of those is
        // shifted one place up.
        while (at > 0 && movesBefore(*group, *groups_[at - 1], mode)) {
            groups_[at] = groups_[at - 1];
            --at;
        }
        groups_[at] = group;
    }
    // latestTime is zeroed after every reorder, so it has meaning only while sorting and the next
    // latest-message ordering starts from zero.
    for (CPremiumGroup* group : groups_)
        group->latestTime = 0;
    modeApplied_ = mode;
}
