/*
 * Builds and drives the folder list screen. init reads the mode property, rowCount adds the fixed
 * standard folders to the premium inbox's groups, and buildRows makes entries only for the list's
 * visible window, each filled by fillRow from persistent counters, the outbound queue or a premium
 * group. Layout actions become signals through kFolderListSignals. The state machine (Initial,
 * then Showing under Top, then Idle once a result is told) turns those signals into results for
 * the owner. rows_ owns the entries and is emptied with the layout on each rebuild, when the job
 * finishes and in the destructor.
 */
#include "engine/screens/jobs/VXLFolderListJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/messaging/outbound/OutboundQueueManager.h"
#include "engine/messaging/premium/PremiumInboxManager.h"
#include "engine/screens/layouts/VXLFolderEntry.h"
#include "engine/screens/services/VXLScreenServices.h"

namespace {

// Maps each layout event id to the signal that onLayoutAction posts for it; the first matching id
// wins.
constexpr struct {
    std::uint32_t eventId;
    std::int32_t signal;
} kFolderListSignals[] = {
    {CVXLLayoutFolderList::kEventView, CVXLFolderListJob::kSignalOpenFolder},
    {CVXLLayoutFolderList::kEventCompose, CVXLFolderListJob::kSignalCompose},
    {CVXLLayoutFolderList::kEventUpdate, CVXLFolderListJob::kSignalUpdate},
    {CVXLLayoutFolderList::kEventBack, CVXLFolderListJob::kSignalKeyBack},
    {CVXLLayoutFolderList::kEventExit, CVXLFolderListJob::kSignalKeyExit},
};

// The standard folders in row order, with their texts and View results.
constexpr struct {
    // The kind of each standard row is also its index into kResults once the row is opened in
    // Showing.
    CVXLFolderEntry::Kind kind;
    std::uint32_t textId;
} kStandardRows[CVXLFolderListJob::kStandardFolders] = {
    {CVXLFolderEntry::kInbox, 414},
    {CVXLFolderEntry::kSent, 417},
    {CVXLFolderEntry::kSaved, 416},
    {CVXLFolderEntry::kPending, 418},
};

// Indexed directly by the opened entry's kind, so entry i must be the result for the kind whose
// value is i; a reordering here sends the wrong folder result to the owner.
constexpr std::int32_t kResults[] = {
    kEvFolderInbox,
    kEvFolderSent,
    kEvFolderSaved,
    kEvFolderOutbox,
    kEvFolderPremium,
};

// Reads a persistent counter as a number. A missing services object, a missing key or a value of
// zero or less all give 0; for example a stored "-3" shows as 0.
std::uint32_t counter(const CVXLScreenServices* screen, const char* key)
{
    CVXLString value;
    if (!screen || !screen->persistentString(key, value))
        return 0;
    const std::int32_t n = value.toInt();
    return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

// Null-safe access, so callers only test the returned manager.
CPremiumInboxManager* premiumInbox(CVXLScreenServices* screen)
{
    return screen ? screen->premiumInbox() : nullptr;
}

} // namespace

// The machine starts in Initial; kFirstExternalCode goes to the base.
CVXLFolderListJob::CVXLFolderListJob()
    : CVXLUiJob(&CVXLFolderListJob::Initial, kFirstExternalCode)
{
}

CVXLFolderListJob::~CVXLFolderListJob()
{
    // Entries are owned by rows_, so they are deleted here after the layout lets go of them.
    clearRows();
}

void CVXLFolderListJob::init()
{
    CVXLUiJob::init();
    layout_.prepare();
    layout_.setOwner(this);
    // Each run starts from a fresh Run, so a mode from an earlier run does not carry over.
    run_ = Run {};
    run_.mode = property(kPropertyMode).toInt();
    // A mode outside 0 to 2 is logged and treated as kModeAll; for example 5 shows every folder.
    if (run_.mode < kModeAll || run_.mode > kModePremium) {
        VXL_LOG_INFO("folder list: mode %d shows every folder", run_.mode);
        run_.mode = kModeAll;
    }
    // The layout takes state 1 only in premium mode and state 0 otherwise.
    layout_.setState(run_.mode == kModePremium ? 1 : 0);
}

void CVXLFolderListJob::onEvent(CVXLEvent* event)
{
    // A nonzero filter result means the base already took the event; any other event is completed
    // here.
    if (filterEvent(event) != 0)
        return;
    finishEvent(event);
}

std::int32_t CVXLFolderListJob::onFinished()
{
    // The base finishes first and its state is returned unchanged; the rows are dropped
    // afterwards.
    const std::int32_t state = CVXLUiJob::onFinished();
    clearRows();
    return state;
}

void CVXLFolderListJob::onLayoutAction(std::uint32_t eventId)
{
    // Linear search over the table; an event id not listed is ignored and posts nothing.
    for (const auto& entry : kFolderListSignals) {
        if (entry.eventId == eventId) {
            postSignal(entry.signal);
            return;
        }
    }
}

void CVXLFolderListJob::onUiRequest(std::int32_t code)
{
    // A change in the outbox triggers a rebuild only while the job is active; Idle would swallow
    // the update anyway.
    if (code == kUiOutboxChanged && isActive())
        postSignal(kSignalUpdate);
}

std::int32_t CVXLFolderListJob::rowCount() const
{
    // Until the premium inbox has matched its file with the store it names
    // no folder.
    CPremiumInboxManager* premium = premiumInbox(services());
    // Premium groups count as 0 until a manager exists and reports itself loaded. For example,
    // with 3 loaded groups: mode all gives 7 rows, mode standard gives 4 and mode premium gives 3.
    const std::int32_t premiumCount
        = premium && premium->isLoaded() ? static_cast<std::int32_t>(premium->groupCount()) : 0;
    switch (run_.mode) {
    case kModeStandard:
        return kStandardFolders;
    case kModePremium:
        return premiumCount;
    default:
        return kStandardFolders + premiumCount;
    }
}

void CVXLFolderListJob::clearRows()
{
    // The layout forgets its entries before rows_ deletes them, so the layout never holds a
    // deleted entry.
    layout_.clear();
    rows_.deleteAll();
}

void CVXLFolderListJob::fillRow(CVXLFolderEntry& entry, std::int32_t position)
{
    // In premium mode no standard rows come first, so a position is a group index. Otherwise
    // positions 0 to 3 are the standard rows and group n sits at position n + 4; for example
    // position 5 in mode all is group 1.
    const std::int32_t standard = run_.mode == kModePremium ? 0 : kStandardFolders;
    if (position < standard) {
        const auto& row = kStandardRows[position];
        entry.set(row.kind, screenText(row.textId));
        CVXLScreenServices* screen = services();
        // Only two standard rows carry counts. Inbox takes its total and new counters from
        // persistent keys. Pending takes the outbound queue's queued count with 0 new. Sent and
        // Saved get no counts.
        if (row.kind == CVXLFolderEntry::kInbox)
            entry.setCounts(counter(screen, kInboxTotalKey), counter(screen, kInboxNewKey));
        else if (row.kind == CVXLFolderEntry::kPending && screen && screen->outboundQueue())
            entry.setCounts(screen->outboundQueue()->countQueued(), 0);
        return;
    }
    CPremiumInboxManager* premium = premiumInbox(services());
    const CPremiumGroup* group
        = premium ? premium->groupAt(static_cast<std::uint32_t>(position - standard)) : nullptr;
    // A position with no group, or no manager, gives an entry with an empty name and no counts.
    entry.set(CVXLFolderEntry::kPremium, group ? group->name : CVXLString());
    if (group)
        entry.setCounts(group->messageCount, group->unreadCount);
}

void CVXLFolderListJob::buildRows()
{
    clearRows();
    CVXLListModel& list = layout_.list();
    // Rows are built only for the list's window. The first visible row is pulled back so the
    // window ends at the last row. For example, with 7 rows, length 5 and first 4, first becomes 2
    // and rows 2 to 6 are made. With 3 rows and length 5, first becomes 0.
    const std::int32_t rows = rowCount();
    // A negative window length counts as 0, so no entries are made.
    const std::int32_t length = list.length() > 0 ? list.length() : 0;
    std::int32_t first = list.first() > 0 ? list.first() : 0;
    if (first > rows - length)
        first = rows - length > 0 ? rows - length : 0;
    // The window is moved only when clamping changed its first row.
    if (first != list.first())
        list.setWindow(first, length);
    list.clear();
    for (std::int32_t position = first; position < rows && position < first + length; ++position) {
        auto* entry = new CVXLFolderEntry;
        // An entry that rows_ refuses is deleted here and left out of the layout, because rows_
        // would never delete it later. The failure is logged and the next position is tried.
        if (!entry || !rows_.insertAt(entry, -1)) {
            delete entry;
            VXL_LOG_FAILURE("folder list: row %d left out", position);
            continue;
        }
        fillRow(*entry, position);
        layout_.addEntry(entry, position);
    }
}

CVXLHsmState CVXLFolderListJob::finish(std::int32_t result)
{
    // The layout is released and the owner told the result before moving to Idle, where further
    // user signals are swallowed.
    releaseLayout();
    notifyOwner(result);
    return transition(&CVXLFolderListJob::Idle);
}

CVXLHsmState CVXLFolderListJob::Initial(const CVXLEvent*)
{
    // Rows exist before Showing is entered, so Showing's entry signal shows a filled layout.
    buildRows();
    setState(&CVXLFolderListJob::Showing);
    return handled();
}

CVXLHsmState CVXLFolderListJob::Top(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalKeyBack:
        // Back and Exit reach Top only from Showing, because Idle consumes them first.
        return finish(kEvBack);
    case kSignalKeyExit:
        return finish(kEvExit);
    }
    return super(&CVXLFolderListJob::Working);
}

CVXLHsmState CVXLFolderListJob::Showing(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        showLayout();
        return handled();
    case kSignalOpenFolder: {
        // Opening with no focused entry does nothing.
        const CVXLFolderEntry* entry = layout_.currentEntry();
        if (!entry)
            return handled();
        if (entry->kind() == CVXLFolderEntry::kPremium) {
            // A premium folder is selected in the premium inbox by its displayed name before the
            // result is told.
            if (CPremiumInboxManager* premium = premiumInbox(services()))
                premium->selectItem(&entry->text());
        }
        // The entry's kind picks the result from kResults.
        return finish(kResults[entry->kind()]);
    }
    case kSignalCompose:
        return finish(kEvCompose);
    case kSignalUpdate:
        // Rebuilding also re-clamps the window to the current row count before the shown layout is
        // refreshed.
        buildRows();
        refreshLayout();
        return handled();
    }
    return super(&CVXLFolderListJob::Top);
}

CVXLHsmState CVXLFolderListJob::Idle(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    // After a subflow the rows are rebuilt, since counts may have changed. The transition
    // re-enters Showing, whose entry shows the layout again.
    case kResumeAfterSubflow:
        buildRows();
        return transition(&CVXLFolderListJob::Showing);
    // Actions that arrive after a result has been told are consumed, so no second result reaches
    // the owner.
    case kSignalOpenFolder:
    case kSignalCompose:
    case kSignalUpdate:
    case kSignalKeyBack:
    case kSignalKeyExit:
        return handled();
    }
    return super(&CVXLFolderListJob::Top);
}
