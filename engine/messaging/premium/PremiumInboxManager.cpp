/*
 * Keeps the premium box's message entries sorted into groups, with each group's message and unread
 * counts, and saves both lists to a file after changes. At start the file is read through files_
 * and parsed. synchronise then waits for the message store and matches the entries against its
 * premium box, and only then finishes the held start. Adds come back as request 37 from
 * routeMessage and are handled by onAdd, which makes or updates a group from the descriptor. List
 * windows gather the current group's ids and post listRequest_ to the service job; onListed hands
 * the answer to the caller. A stop finishes only once the saver is idle and no read is out.
 */
#include "engine/messaging/premium/PremiumInboxManager.h"

#include "engine/core/base/VXLByteStream.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/files/VXLFileStoreManager.h"
#include "engine/messaging/premium/PremiumAddRequest.h"
#include "engine/messaging/premium/PremiumDescriptorReader.h"
#include "engine/messaging/store/MessageStoreManager.h"
#include "engine/messaging/store/VXLStoreRequests.h"
#include "engine/records/VXLInboundRequests.h"

#include <new>
#include <string>
#include <unordered_set>

namespace {

// Set by each constructor and cleared only by the destructor of the same instance, so a newer
// manager replaces an older one and the older one's destruction leaves it alone.
CPremiumInboxManager* gInstance = nullptr;

// The store box whose ids synchronise walks and matches the entries against.
constexpr std::uint32_t kPremiumBox = 2;
// The least bytes a saved group and a saved message take: three strings'
// lengths and three words, two lengths and one word.
constexpr std::uint32_t kGroupBytes = 24;
// parse divides the bytes left by these to cap each count before reserving: with 100 bytes left, a
// group count above 4 (100 / 24) is refused at once.
constexpr std::uint32_t kMessageBytes = 12;

// Leading decimal digits with an optional sign, clamped to 32 bits; no
// digits give 0.
std::int32_t decimalPriority(const CVXLString& text)
{
    // The scan is bounded by length(), not by a terminator.
    const char* p = text.c_str();
    const char* end = p + text.length();
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    std::int64_t value = 0;
    // Examples: "12ab" gives 12, "-7" gives -7, and "", "-" or "x" give 0.
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The cap at 2^31 keeps the int64 from ever overflowing on long digit runs, and lets
        // "-2147483648" come out exactly as the 32-bit minimum.
        if (value > 0x80000000LL)
            value = 0x80000000LL;
    }
    if (negative)
        value = -value;
    // Only a positive 2^31 reaches here over range: "99999999999" caps at 2147483648 and becomes
    // 2147483647, while its negative gives -2147483648.
    if (value > 0x7FFFFFFF)
        value = 0x7FFFFFFF;
    return static_cast<std::int32_t>(value);
}

// The pointer and length build a std::string that the unordered_sets in synchronise can hash and
// compare.
std::string keyOf(const CVXLString& text)
{
    return std::string(text.c_str(), text.length());
}

} // namespace

CPremiumInboxManager::CPremiumInboxManager()
{
    gInstance = this;
}

CPremiumInboxManager::~CPremiumInboxManager()
{
    if (gInstance == this)
        gInstance = nullptr;
    // entries_ owns its entries, so they are deleted with the manager.
    clearEntries();
}

CPremiumInboxManager* CPremiumInboxManager::instance()
{
    return gInstance;
}

void CPremiumInboxManager::clearEntries()
{
    // Only the entries are freed; the groups' counts are left as they were, so callers recount or
    // replace the groups as well.
    for (CPremiumMessageEntry* entry : entries_)
        delete entry;
    entries_.clear();
}

std::uint32_t CPremiumInboxManager::now() const
{
    // Without services every time stamp is 0.
    return services_ ? services_->nowSeconds() : 0;
}

void CPremiumInboxManager::onEvent(CVXLEvent* event)
{
    // Replies are sorted by their reply code and requests by their request code; an unknown code
    // of either kind is simply finished.
    if (event->kind() == kEventReply) {
        switch (event->replyCode()) {
        case kReplyRead:
            return onRead(event);
        case kReplyWritten:
            // After each written reply, a stop waiting on the saver may now finish.
            saver_.onWritten(event);
            return finishStopWhenSaved();
        case kReplyListed:
            return onListed(event);
        default:
            return finishEvent(event);
        }
    }
    switch (event->requestCode()) {
    case kEventStart:
        return onStart(event);
    case kEventStop:
        return onStop(event);
    case kEventCancelNotice:
        return onCancel(event);
    case kEventRetry:
        // retry_ has fired: it is finished first, so synchronise can post it again if the store is
        // still not started.
        finishEvent(event);
        return synchronise();
    case kRequestAdd:
        return onAdd(event);
    case kRequestRemove:
        return onRemove(event);
    case kServiceRequestListWindow:
        return onList(event);
    case kRequestOpen:
        return onOpen(event);
    case kInboundRequestRead:
    case kInboundRequestNetworkMessage:
    case kInboundRequestMmboxStore:
    // Message requests are served by the service job, not here.
    case kEventMessageItem:
        return forwardToServiceJob(event);
    default:
        return finishEvent(event);
    }
}

// The start stays open until the saved lists are read and matched with the
// store, so no request is taken before.
void CPremiumInboxManager::onStart(CVXLEvent* event)
{
    // Held until synchronise or onStop finishes it.
    startPending_ = event;
    // The service job is started as a child only when it is not already active.
    if (serviceJob_ && !serviceJob_->isActive())
        startChild(serviceJob_);
    // With no file store there is nothing to read, so the entries are matched against the store at
    // once.
    if (!files_)
        return synchronise();
    readRequest_.fileName = kFileName;
    readRequest_.readStart = 0;
    readRequest_.readLength = 0;
    // readRequest_ is reused, so its fields are reset before every post.
    readRequest_.buffer.clear();
    post(files_, &readRequest_);
}

void CPremiumInboxManager::onRead(CVXLEvent* reply)
{
    const bool ok = reply->succeeded();
    // The bytes are copied and the buffer is emptied before the reply is finished, so the parse
    // does not depend on the request's later state.
    const CVXLByteBuffer bytes = readRequest_.buffer;
    readRequest_.buffer.clear();
    saver_.holdUnlessAbsent(reply->result());
    finishEvent(reply);
    bool noMemory = false;
    // A failed or empty read leaves the lists as they were, and the matching below still runs.
    if (ok && bytes.length() != 0) {
        // The first byte is the format. A file of another format is only logged: the saver gets no
        // damaged copy, unlike a file that fails to parse.
        if (bytes.data()[0] != kFormat)
            VXL_LOG_FAILURE("premium inbox: %s of format %u not loaded", kFileName, bytes.data()[0]);
        else if (!parse(bytes, &noMemory)) {
            if (noMemory) {
                saver_.holdForNoMemory();
            } else {
                VXL_LOG_FAILURE(
                    "premium inbox: damaged %s (%u bytes): not loaded", kFileName, bytes.length());
                saver_.keepDamagedCopy();
            }
        }
    }
    // A stop that arrived while the read was out can finish now that readRequest_ is no longer
    // busy; no synchronisation follows it.
    if (stopPending_)
        return finishStopWhenSaved();
    synchronise();
}

// Waits in short steps for the message store's start, then makes the
// entries match its premium box.
void CPremiumInboxManager::synchronise()
{
    // Nothing is matched after a stop has been asked for or once the handler has finished.
    if (stopPending_ || runState() == kHandlerFinished)
        return;
    if (store_ && !store_->startCompleted()) {
        // The busy check keeps a single retry_ out; the start stays pending meanwhile.
        if (!retry_.isBusy())
            postDelayed(&retry_, kRetryMs);
        return;
    }
    bool changed = false;
    if (store_) {
        std::unordered_set<std::string> inBox;
        // i runs from n-1 down to 0, so recovered entries are appended oldest first and keep
        // entries_ in the same order as the box.
        const std::uint32_t n = store_->boxCount(kPremiumBox);
        // The box lists the newest first; entries run from the oldest.
        for (std::uint32_t i = n; i-- > 0;) {
            const CVXLString id = store_->boxIdAt(kPremiumBox, i);
            inBox.insert(keyOf(id));
            if (findEntry(id))
                continue;
            auto* entry = new CPremiumMessageEntry;
            entry->messageId = id;
            entry->receivedTime = now();
            // A message in the box with no entry is put in the orphan group, with the current time
            // as its received time.
            entry->group = orphanGroup();
            entries_.push_back(entry);
            VXL_LOG_INFO("premium inbox: %s had no entry, recovered", id.c_str());
            changed = true;
        }
        std::unordered_set<std::string> seen;
        std::size_t kept = 0;
        // The entries are compacted in place, dropping ids no longer in the box and any repeat of
        // an id. Example: box {p1,p2} with entries [p1,p3,p1,p2] leaves [p1,p2].
        for (CPremiumMessageEntry* entry : entries_) {
            const std::string key = keyOf(entry->messageId);
            if (!inBox.count(key) || !seen.insert(key).second) {
                delete entry;
                changed = true;
                continue;
            }
            // The read flag is taken from the store each time, which is what undoes the
            // memory-only mark made by onOpen.
            entry->read = !store_->isNew(entry->messageId);
            entries_[kept++] = entry;
        }
        entries_.resize(kept);
    }
    // An entry saved under a group the file does not hold.
    for (CPremiumMessageEntry* entry : entries_) {
        if (!entry->group) {
            entry->group = orphanGroup();
            changed = true;
        }
    }
    // The counts are rebuilt from the entries before empty groups are dropped and the rest are
    // ordered.
    recount();
    groups_.dropEmpty();
    reorder();
    // From here groupAt answers instead of giving null.
    loaded_ = true;
    if (startPending_) {
        CVXLEvent* start = startPending_;
        startPending_ = nullptr;
        finishEvent(start);
    }
    // The file is written only when entries were recovered, dropped or re-grouped; a change of
    // counts alone is not saved.
    if (changed)
        save();
}

void CPremiumInboxManager::recount()
{
    // Every group is zeroed first, so each count ends up equal to its entries, and entries with no
    // group count nowhere.
    for (std::uint32_t i = 0; i < groups_.count(); ++i) {
        groups_.at(i)->messageCount = 0;
        groups_.at(i)->unreadCount = 0;
    }
    for (CPremiumMessageEntry* entry : entries_) {
        if (!entry->group)
            continue;
        ++entry->group->messageCount;
        if (!entry->read)
            ++entry->group->unreadCount;
    }
}

void CPremiumInboxManager::reorder()
{
    // Without services the groups are ordered by name.
    groups_.reorder(services_ ? services_->orderingMode() : CPremiumGroupList::kByName);
}

CPremiumGroup* CPremiumInboxManager::orphanGroup()
{
    // The orphan group is made once and then found by its id. Its name comes from engine text 396,
    // or "Recovered" when there are no services.
    if (CPremiumGroup* group = groups_.findById(CVXLString(kOrphanGroupId)))
        return group;
    auto* group = new CPremiumGroup;
    group->groupId = kOrphanGroupId;
    group->name = services_ ? services_->engineText(kTextRecovered) : CVXLString("Recovered");
    group->priority = kOrphanPriority;
    group->createdTime = now();
    groups_.append(group);
    return group;
}

CPremiumMessageEntry* CPremiumInboxManager::findEntry(const CVXLString& messageId, std::size_t* index) const
{
    // A linear search that stops at the first entry with the id; index is filled only on a match.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->messageId == messageId) {
            if (index)
                *index = i;
            return entries_[i];
        }
    }
    return nullptr;
}

CPremiumGroup* CPremiumInboxManager::registerGroup(const CVXLString& descriptor)
{
    CPremiumDescriptorReader reader;
    reader.read(descriptor);
    // The id falls back to the name and then to the whole descriptor, and the name falls back to
    // the descriptor. A descriptor whose reader finds neither id nor name becomes both the id and
    // the name.
    const CVXLString& groupId
        = reader.id().length() ? reader.id() : (reader.name().length() ? reader.name() : descriptor);
    const CVXLString& name = reader.name().length() ? reader.name() : descriptor;
    // A descriptor without a priority resets an existing group to the default priority.
    std::int32_t priority = CPremiumGroup::kDefaultPriority;
    if (reader.priority().length()) {
        priority = decimalPriority(reader.priority());
        // The orphan group keeps the last place.
        if (priority == kOrphanPriority)
            priority = kOrphanPriority - 1;
    }
    // The orphan group is this phone's own: a descriptor from the relay may
    // send a message there, never rename it or move it from the last place.
    if (groupId == kOrphanGroupId)
        return orphanGroup();
    // An existing group keeps its createdTime, but its name, priority and thumbnail are replaced
    // by this descriptor's, even when they are empty.
    CPremiumGroup* group = groups_.findById(groupId);
    if (!group) {
        group = new CPremiumGroup;
        group->groupId = groupId;
        group->createdTime = now();
        groups_.append(group);
    }
    group->name = name;
    group->priority = priority;
    group->thumbnail = reader.thumbnail();
    reorder();
    return group;
}

bool CPremiumInboxManager::routeMessage(const CVXLString& messageId, const CVXLString& descriptor)
{
    CPremiumDescriptorReader reader;
    reader.read(descriptor);
    // Any control other than normal answers true and posts nothing.
    if (!reader.isNormal())
        return true;
    // A normal control with an empty descriptor answers false with no add posted.
    if (descriptor.length()) {
        auto* add = new CPremiumAddRequest;
        add->messageId = messageId;
        add->descriptor = descriptor;
        (sender_ ? sender_ : this)->post(this, add);
    }
    return false;
}

// Only messages of the premium box join; a second add of one id changes
// nothing, unless the start's match with the store recovered the message
// before its add came: the add then gives it the group it names.
void CPremiumInboxManager::onAdd(CVXLEvent* request)
{
    const auto* add = static_cast<CPremiumAddRequest*>(request);
    // An entry is taken as known only for a non-empty id.
    CPremiumMessageEntry* known = add->messageId.length() != 0 ? findEntry(add->messageId) : nullptr;
    // Requiring a non-null group stops a null findById result from matching an entry that has no
    // group.
    if (known && known->group && known->group == groups_.findById(CVXLString(kOrphanGroupId))) {
        known->group = registerGroup(add->descriptor);
        ++known->group->receivedTotal;
        // Two groups' counts change here, so all the counts are rebuilt; the orphan group may then
        // be emptied and dropped.
        recount();
        groups_.dropEmpty();
        reorder();
        finishEvent(request);
        save();
        return;
    }
    // Refused: an empty id, an id not starting with 'p', or an id already held outside the orphan
    // group.
    if (add->messageId.length() == 0 || add->messageId.c_str()[0] != 'p' || findEntry(add->messageId)) {
        VXL_LOG_INFO("premium inbox: %s not added", add->messageId.c_str());
        return finishEvent(request);
    }
    CPremiumGroup* group = registerGroup(add->descriptor);
    auto* entry = new CPremiumMessageEntry;
    entry->messageId = add->messageId;
    entry->group = group;
    entry->receivedTime = now();
    entries_.push_back(entry);
    // Counts are raised directly instead of a full recount, and the new entry is counted as
    // unread.
    ++group->receivedTotal;
    ++group->messageCount;
    ++group->unreadCount;
    // Ordered again with the new message counted: registerGroup ordered
    // without it.
    reorder();
    finishEvent(request);
    save();
}

void CPremiumInboxManager::onRemove(CVXLEvent* request)
{
    const auto* notice = static_cast<CStoreDeleteRequest*>(request);
    std::size_t index = 0;
    // An unknown id only finishes the request, with no save.
    if (CPremiumMessageEntry* entry = findEntry(notice->messageId, &index)) {
        if (CPremiumGroup* group = entry->group) {
            // The checks keep the counts from wrapping below zero.
            if (group->messageCount)
                --group->messageCount;
            if (!entry->read && group->unreadCount)
                --group->unreadCount;
        }
        delete entry;
        // index comes from findEntry, so the erase removes exactly the entry deleted above.
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
        // Groups are neither dropped nor reordered here.
        save();
    }
    finishEvent(request);
}

// Read in memory only: the next synchronisation rebuilds it from the store.
void CPremiumInboxManager::onOpen(CVXLEvent* request)
{
    const auto* open = static_cast<CMessageOpenRequest*>(request);
    CPremiumMessageEntry* entry = findEntry(open->messageId);
    if (entry && !entry->read) {
        entry->read = true;
        if (entry->group && entry->group->unreadCount)
            --entry->group->unreadCount;
    }
    // The request is forwarded whether or not an entry was found.
    forwardToServiceJob(request);
}

void CPremiumInboxManager::forwardToServiceJob(CVXLEvent* request)
{
    // With no active job, the request is finished with kResultFailed instead of being dropped.
    if (!serviceJob_ || !serviceJob_->isActive()) {
        VXL_LOG_INFO("premium inbox: request %d without a message service job", request->requestCode());
        request->setResult(kResultFailed);
        return finishEvent(request);
    }
    forward(serviceJob_, request);
}

void CPremiumInboxManager::onList(CVXLEvent* request)
{
    auto* caller = static_cast<CMessageListRequest*>(request);
    listRequest_.reset();
    caller->filled = 0;
    const CPremiumGroup* group = groups_.current();
    // total is the group's whole count, whatever the window.
    caller->total = group ? group->messageCount : 0;
    if (!group || caller->size == 0)
        return finishEvent(request);
    std::uint32_t skip = caller->start;
    // The walk goes from the newest entry back. Example: a group holding a,b,c,d,e (oldest first)
    // with start 1 and size 2 skips e and takes d and c.
    for (std::size_t i = entries_.size(); i-- > 0 && listRequest_.ids.count() < caller->size;) {
        const CPremiumMessageEntry* entry = entries_[i];
        if (entry->group != group)
            continue;
        if (skip) {
            --skip;
            continue;
        }
        listRequest_.ids.insertAt(entry->messageId, -1);
    }
    // A window beyond the group's end finishes with filled 0 and posts nothing.
    if (listRequest_.ids.count() == 0)
        return finishEvent(request);
    if (!serviceJob_ || !serviceJob_->isActive()) {
        VXL_LOG_INFO("premium inbox: a list window without a message service job");
        caller->setResult(kResultFailed);
        return finishEvent(request);
    }
    listRequest_.boxType = 4;
    listRequest_.count = listRequest_.ids.count();
    listRequest_.size = caller->size;
    // The service job fills the caller's own records.
    listRequest_.records = caller->records;
    // Kept so that onListed, or a cancel, can answer this caller.
    listCaller_ = caller;
    post(serviceJob_, &listRequest_);
}

void CPremiumInboxManager::onListed(CVXLEvent* reply)
{
    // The result, text and filled count are copied before the reply is finished.
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    const std::uint32_t filled = listRequest_.filled;
    finishEvent(reply);
    // A waiting handler (set by onCancel while listRequest_ was out) resumes now that the request
    // is back.
    if (waiting())
        resume();
    CMessageListRequest* caller = listCaller_;
    listCaller_ = nullptr;
    // A caller already let go by a cancel gets nothing; the answer is dropped.
    if (!caller)
        return;
    caller->filled = filled;
    caller->setResult(result, text);
    finishEvent(caller);
}

// A caller gone with its request is no longer in progress here: it is let go
// unanswered. The next request waits for listRequest_ to come back, or it
// would be posted again while still out and take the old answer.
void CPremiumInboxManager::onCancel(CVXLEvent* event)
{
    const CVXLEvent* cancelled = static_cast<CVXLCancelNotice*>(event)->cancelled();
    if (listCaller_ && cancelled == listCaller_ && !isInProgress(cancelled))
        listCaller_ = nullptr;
    if (listRequest_.isBusy())
        setWaiting(true);
    if (serviceJob_)
        cancelEventsWith(serviceJob_);
    // Whichever event the notice named, a caller still held after the check above is answered with
    // kResultCancelled.
    if (CMessageListRequest* caller = listCaller_) {
        listCaller_ = nullptr;
        caller->setResult(kResultCancelled);
        finishEvent(caller);
    }
    finishEvent(event);
}

// Without it the service job would go on filling the records of a request
// whose requester has let them go.
std::int32_t CPremiumInboxManager::cancelCount(CVXLEventHandler* other)
{
    // Nothing is cancelled when there is no other handler, no job, or when the other handler is
    // the job itself.
    if (!other || !serviceJob_ || other == serviceJob_)
        return 0;
    return other->cancelEventsWith(serviceJob_);
}

void CPremiumInboxManager::selectItem(const CVXLString* name)
{
    groups_.setCurrent(name ? groups_.findByName(*name) : nullptr);
}

CVXLString CPremiumInboxManager::currentGroupName() const
{
    return groups_.current() ? groups_.current()->name : CVXLString();
}

std::uint32_t CPremiumInboxManager::messageCount(const CVXLString& name) const
{
    // A group that really bears the name wins, so a group named like engine text 57 gives only its
    // own count, not the sum.
    if (const CPremiumGroup* group = groups_.findByName(name))
        return group->messageCount;
    if (!services_ || name != services_->engineText(kTextPremiumContent))
        return 0;
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < groups_.count(); ++i)
        sum += groups_.at(i)->messageCount;
    return sum;
}

std::uint32_t CPremiumInboxManager::unreadCount(const CVXLString& name) const
{
    if (const CPremiumGroup* group = groups_.findByName(name))
        return group->unreadCount;
    if (!services_ || name != services_->engineText(kTextPremiumContent))
        return 0;
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < groups_.count(); ++i)
        sum += groups_.at(i)->unreadCount;
    return sum;
}

const CPremiumGroup* CPremiumInboxManager::groupAt(std::uint32_t index)
{
    // Before the first synchronisation there is no group order to answer from.
    if (!loaded_)
        return nullptr;
    // The order is refreshed lazily, only when the configured mode differs from the one last
    // applied.
    if (services_ && services_->orderingMode() != groups_.modeApplied())
        reorder();
    return groups_.at(index);
}

void CPremiumInboxManager::dropEmptyGroups()
{
    groups_.dropEmpty();
}

bool CPremiumInboxManager::serialise(CVXLByteBuffer& out) const
{
    CVXLByteStream stream;
    stream.writeByte(kFormat);
    stream.writeUInt32(groups_.count());
    for (std::uint32_t i = 0; i < groups_.count(); ++i) {
        const CPremiumGroup* group = groups_.at(i);
        stream.writeString(group->groupId);
        stream.writeUInt32(group->createdTime);
        // The priority is stored as its bit pattern; parse casts it back to signed.
        stream.writeUInt32(static_cast<std::uint32_t>(group->priority));
        stream.writeUInt32(group->receivedTotal);
        stream.writeString(group->name);
        stream.writeString(group->thumbnail);
    }
    stream.writeUInt32(static_cast<std::uint32_t>(entries_.size()));
    for (const CPremiumMessageEntry* entry : entries_) {
        stream.writeString(entry->messageId);
        // An entry with no group is saved with an empty group id. groupOf reads this back as no
        // group, unless a group's id is empty too.
        stream.writeString(entry->group ? entry->group->groupId : CVXLString());
        stream.writeUInt32(entry->receivedTime);
    }
    out = stream;
    return !stream.isBad();
}

bool CPremiumInboxManager::parse(const CVXLByteBuffer& bytes, bool* noMemory)
{
    if (noMemory)
        *noMemory = false;
    CVXLByteStream in(bytes);
    // Five bytes are the format byte and the group count.
    if (in.remaining() < 5 || in.readByte() != kFormat)
        return false;
    // Counts are checked against the bytes left before anything is made.
    const std::uint32_t groupCount = in.readUInt32();
    if (groupCount > in.remaining() / kGroupBytes)
        return false;
    std::vector<CPremiumGroup*> groups;
    std::vector<CPremiumMessageEntry*> entries;
    // Frees everything made so far and reports a heap refusal through noMemory. The live lists are
    // not touched.
    const auto discard = [&] {
        for (CPremiumGroup* group : groups)
            delete group;
        for (CPremiumMessageEntry* entry : entries)
            delete entry;
        if (noMemory)
            *noMemory = in.noMemory();
        return false;
    };
    // An id matching none of the read groups gives null; synchronise then puts that entry in the
    // orphan group.
    const auto groupOf = [&](const CVXLString& groupId) -> CPremiumGroup* {
        for (CPremiumGroup* group : groups)
            if (group->groupId == groupId)
                return group;
        return nullptr;
    };
    // Lists reserved whole ask nothing more of the heap as they fill.
    const auto reserve = [&](auto& list, std::uint32_t count) {
        try {
            list.reserve(count);
            return true;
        } catch (const std::bad_alloc&) {
            in.markNoMemory();
            return false;
        }
    };
    if (!reserve(groups, groupCount))
        return discard();
    // The loop stops once the stream goes bad. The group already pushed is freed by discard with
    // the others.
    for (std::uint32_t i = 0; i < groupCount && !in.isBad(); ++i) {
        auto* group = new CPremiumGroup;
        if (!group) {
            in.markNoMemory();
            break;
        }
        groups.push_back(group);
        group->groupId = in.readString();
        group->createdTime = in.readUInt32();
        group->priority = static_cast<std::int32_t>(in.readUInt32());
        group->receivedTotal = in.readUInt32();
        group->name = in.readString();
        group->thumbnail = in.readString();
    }
    const std::uint32_t messageCount = in.readUInt32();
    // The message count is checked after the groups are read, against the bytes still left.
    if (in.isBad() || messageCount > in.remaining() / kMessageBytes || !reserve(entries, messageCount))
        return discard();
    for (std::uint32_t i = 0; i < messageCount && !in.isBad(); ++i) {
        auto* entry = new CPremiumMessageEntry;
        if (!entry) {
            in.markNoMemory();
            break;
        }
        entries.push_back(entry);
        entry->messageId = in.readString();
        const CVXLString groupId = in.readString();
        entry->receivedTime = in.readUInt32();
        entry->group = groupOf(groupId);
    }
    // Bytes left over make the whole file count as damaged.
    if (in.isBad() || in.remaining() != 0 || !groups_.reserve(groupCount)) {
        // The stream is good and fully used, so the failure was groups_.reserve, and it is
        // recorded as a lack of memory.
        if (!in.isBad() && in.remaining() == 0)
            in.markNoMemory();
        return discard();
    }
    // Whole: the lists take what was read.
    clearEntries();
    groups_.clear();
    for (CPremiumGroup* group : groups)
        groups_.append(group);
    // The swap leaves the old, already emptied vector in the local, which frees it on return.
    entries_.swap(entries);
    return true;
}

void CPremiumInboxManager::save()
{
    // saver_ writes the file through writeState, which calls serialise.
    saver_.save();
}

void CPremiumInboxManager::onStop(CVXLEvent* event)
{
    stopPending_ = event;
    // retry_ is cancelled so that synchronise does not run again after the stop.
    cancelEvent(&retry_);
    // A start still waiting for the store is finished, so its sender is not left hanging.
    if (startPending_) {
        CVXLEvent* start = startPending_;
        startPending_ = nullptr;
        finishEvent(start);
    }
    finishStopWhenSaved();
}

void CPremiumInboxManager::finishStopWhenSaved()
{
    // The stop finishes only when it is pending, the saver is idle and no read is out; each write
    // reply and the read reply call this again.
    if (!stopPending_ || !saver_.idle() || readRequest_.isBusy())
        return;
    CVXLEvent* stop = stopPending_;
    stopPending_ = nullptr;
    finishEvent(stop);
}
