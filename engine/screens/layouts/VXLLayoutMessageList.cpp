/*
 * The message list screen: a command table gives each box state's actions their soft-key placement
 * and text ids, and canSubmitAction narrows them by the selected summary. Records come from one
 * block of summaries that records() sizes to the list's length. loadWindow then inserts them into
 * the windowed list from its rewound cursor. releaseRecords empties the list before freeRecords
 * destroys the block, because the list's items point into it. Outbound states 3 to 5 take the
 * place of a record's stored box type.
 */
#include "engine/screens/layouts/VXLLayoutMessageList.h"

#include "engine/messaging/premium/PremiumInboxManager.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/screens/services/VXLScreenServices.h"

#include <iterator>
#include <new>

namespace {

// Puts this layout's id beside an action; canSubmitAction reads the layout back from the high 16
// bits and the action from the low 16.
constexpr std::uint32_t event(std::uint32_t action)
{
    return layoutEventId(kLayoutMessageList, action);
}

using L = CVXLLayoutMessageList;
constexpr std::uint32_t kLeft = kActionKindLeftSoftKey;
constexpr std::uint32_t kRight = kActionKindRightSoftKey;
constexpr std::uint32_t kOff = kActionKindNotApplicable;
constexpr std::uint32_t kMenu = kActionKindUnplaced;

// The rows of a box state, labels from its block of fourteen: the kinds of
// View, Reply, Reply All and Resend differ by state.
#define VXL_BOX_ROWS(state, base, view, reply, replyAll, resend)                                             \
    {state, event(L::kView), view, base + 0}, {state, event(L::kReply), reply, base + 1},                    \
        {state, event(L::kReplyAll), replyAll, base + 2}, {state, event(L::kForward), kMenu, base + 3},      \
        {state, event(L::kResend), resend, base + 4}, {state, event(L::kSaveMedia), kOff, base + 5},         \
        {state, event(L::kAssignMedia), kOff, base + 6}, {state, event(L::kPrintMedia), kOff, base + 7},     \
        {state, event(L::kSaveMessage), kMenu, base + 8}, {state, event(L::kDelete), kMenu, base + 9},       \
        {state, event(kLayoutActionUpdate), kMenu, base + 11},                                               \
        {state, event(kLayoutActionBack), kMenu, base + 12},                                                 \
    {                                                                                                        \
        state, event(kLayoutActionExit), kMenu, base + 13                                                    \
    }

// States 0, 1, 2 and 4 get thirteen macro rows each, skipping base + 10, so state 1 runs from View
// at 340 to Exit at 353. State 3 has five rows, and state 5 adds ViewMedia, ReplyToThread and
// DeleteAll.
constexpr CVXLLayoutCommandRow kMessageListRows[] = {
    VXL_BOX_ROWS(0, 326, kRight, kLeft, kMenu, kOff),
    VXL_BOX_ROWS(1, 340, kMenu, kMenu, kMenu, kOff),
    VXL_BOX_ROWS(2, 354, kRight, kOff, kOff, kOff),
    {3, event(L::kResend), kMenu, 372},
    {3, event(L::kDelete), kMenu, 377},
    {3, event(kLayoutActionUpdate), kMenu, 379},
    {3, event(kLayoutActionBack), kMenu, 380},
    {3, event(kLayoutActionExit), kMenu, 381},
    VXL_BOX_ROWS(4, 382, kMenu, kOff, kOff, kOff),
    {5, event(L::kView), kRight, 397},
    {5, event(L::kViewMedia), kMenu, 398},
    {5, event(L::kReply), kLeft, 399},
    {5, event(L::kReplyAll), kMenu, 400},
    {5, event(L::kReplyToThread), kMenu, 401},
    {5, event(L::kForward), kMenu, 402},
    {5, event(L::kResend), kMenu, 403},
    {5, event(L::kSaveMedia), kOff, 404},
    {5, event(L::kAssignMedia), kOff, 405},
    {5, event(L::kPrintMedia), kOff, 406},
    {5, event(L::kSaveMessage), kMenu, 407},
    {5, event(L::kDelete), kMenu, 408},
    {5, event(L::kDeleteAll), kMenu, 409},
    {5, event(kLayoutActionUpdate), kMenu, 411},
    {5, event(kLayoutActionBack), kMenu, 412},
    {5, event(kLayoutActionExit), kMenu, 413},
};
#undef VXL_BOX_ROWS

// Title ids for states 0 to 3, by index; 415 is used only in the thread state when no thread title
// is set.
constexpr std::uint32_t kMessageListTitles[] = {414, 416, 417, 418};
constexpr std::uint32_t kThreadTitleId = 415;

// Box types 3 to 5 are the outbound states, which isStored counts as not stored.
bool isPendingBox(std::uint32_t boxType)
{
    return boxType >= 3 && boxType <= 5;
}

} // namespace

// An outbound state of 3, 4 or 5 wins over the stored box type: outbound 4 on an inbox record
// gives 4, while outbound 2 falls back to getBoxType.
std::uint32_t CVXLLayoutMessageList::boxTypeOf(const CVXLMessageSummary& record)
{
    const std::int32_t pending = record.outboundState();
    return pending >= 3 && pending <= 5 ? static_cast<std::uint32_t>(pending) : record.getBoxType();
}

namespace {

bool hasMedia(const CVXLMessageSummary& record)
{
    return record.imageCount() != 0 || record.videoCount() != 0;
}

} // namespace

CVXLLayoutMessageList::CVXLLayoutMessageList()
    : CVXLLayout(kLayoutMessageList)
{
}

CVXLLayoutMessageList::~CVXLLayoutMessageList()
{
    freeRecords();
}

CVXLString CVXLLayoutMessageList::getTitle() const
{
    if (state() < std::size(kMessageListTitles))
        return text(kMessageListTitles[state()]);
    // States past the title table: the premium state shows the premium inbox's current group name,
    // or empty when the services or manager are absent.
    if (state() == kPremiumState) {
        CVXLScreenServices* screen = services();
        const CPremiumInboxManager* premium = screen ? screen->premiumInbox() : nullptr;
        return premium ? premium->currentGroupName() : CVXLString();
    }
    if (state() == kThreadState)
        return threadTitle_.length() > 0 ? threadTitle_ : text(kThreadTitleId);
    return CVXLString();
}

const CVXLLayoutCommandRow* CVXLLayoutMessageList::getCommandTable() const
{
    return kMessageListRows;
}

std::uint32_t CVXLLayoutMessageList::getCommandCount() const
{
    return static_cast<std::uint32_t>(std::size(kMessageListRows));
}

CVXLMessageSummary* CVXLLayoutMessageList::selectedRecord() const
{
    CVXLElement* current = currentElement();
    return current ? current->asMessageSummary() : nullptr;
}

bool CVXLLayoutMessageList::isStored(const CVXLMessageSummary* record) const
{
    return messageCount_ != 0 && record && !isPendingBox(boxTypeOf(*record));
}

bool CVXLLayoutMessageList::canSubmitAction(std::uint32_t eventId) const
{
    if (!CVXLLayout::canSubmitAction(eventId))
        return false;
    // Actions belonging to other layouts are left to the base check alone.
    if ((eventId >> 16) != kLayoutMessageList)
        return true;
    const CVXLMessageSummary* record = selectedRecord();
    const bool stored = isStored(record);
    // With no selected record, ReplyAll, Resend and Forward stay allowed. The media cases read the
    // record only after stored, which is false for a null record.
    switch (eventId & 0xFFFF) {
    case kLayoutActionUpdate:
    case kDelete:
    case kReply:
        return messageCount_ != 0;
    case kAssignMedia:
    case kPrintMedia:
    case kSaveMedia:
    case kViewMedia:
        return stored && hasMedia(*record);
    case kReplyAll:
        return !record || (stored && record->severalAddressees());
    case kReplyToThread:
        return state() == kThreadState;
    case kResend:
        // Resend needs box type 5 on the selected record.
        return !record || (messageCount_ != 0 && boxTypeOf(*record) == 5);
    case kForward:
        return !record || (stored && !record->forwardLocked());
    case kSaveMessage:
    case kView:
        return stored;
    default:
        return true;
    }
}

// The window starts at 0 with its configured length, bounded by the list model. The current
// element is cleared so the next addItem selects its record.
void CVXLLayoutMessageList::reset()
{
    list_.setWindow(0, CVXLListModel::boundedLength(configNumber(kConfigWindowLength, kDefaultWindowLength)));
    list_.clear();
    list_.setCursor(0);
    list_.setStopAtEnd(1);
    setCurrentElement(nullptr);
}

// Rejects a record outside the window. The first record added while nothing is current becomes
// current.
bool CVXLLayoutMessageList::addItem(CVXLMessageSummary* record, std::int32_t absolute)
{
    if (!record || !list_.inWindow(absolute))
        return false;
    record->setElementOwner(this);
    record->setIndexWord(0);
    if (!list_.insertAt(record, absolute))
        return false;
    if (!currentElement())
        setCurrentElement(record);
    return true;
}

// Allocates once, sized by the list length at that moment; later calls return the same block even
// if the length has changed. Returns null when the list is empty or allocation fails. A length of
// 5 gives five default summaries built in place.
CVXLMessageSummary* CVXLLayoutMessageList::records()
{
    if (records_ || list_.length() <= 0)
        return records_;
    const auto count = static_cast<std::uint32_t>(list_.length());
    void* block = vxlAlloc(static_cast<std::uint32_t>(count * sizeof(CVXLMessageSummary)));
    if (!block)
        return nullptr;
    records_ = static_cast<CVXLMessageSummary*>(block);
    for (std::uint32_t i = 0; i < count; ++i)
        new (&records_[i]) CVXLMessageSummary;
    recordCount_ = count;
    return records_;
}

void CVXLLayoutMessageList::freeRecords()
{
    if (!records_)
        return;
    // Destroyed in reverse order of construction, then released with vxlFree to match vxlAlloc.
    for (std::uint32_t i = recordCount_; i-- > 0;)
        records_[i].~CVXLMessageSummary();
    vxlFree(records_);
    records_ = nullptr;
    recordCount_ = 0;
}

// With nothing to load, returns the list length unchanged. Otherwise it returns how many were
// placed, capped by recordCount_: a request for 10 with 6 records places 6.
std::int32_t CVXLLayoutMessageList::loadWindow(std::uint32_t n)
{
    if (n == 0 || list_.length() <= 0 || !records_)
        return list_.length();
    // Never past the records there are, whatever the reply claims.
    const std::uint32_t bound = n < recordCount_ ? n : recordCount_;
    list_.rewind();
    for (std::uint32_t i = 0; i < bound && list_.hasCursor(); ++i) {
        CVXLMessageSummary& record = records_[i];
        record.setElementOwner(this);
        // Each record becomes current in turn, so the last one inserted stays current; the first
        // item is the fallback only when none was placed.
        setCurrentElement(&record);
        list_.insertAt(&record, list_.cursorAbsolute());
        list_.advance();
    }
    list_.cursorToLast();
    if (!currentElement())
        setCurrentElement(list_.itemAt(list_.first()));
    // A new window drops any earlier selection index.
    selectedIndex_ = -1;
    return static_cast<std::int32_t>(bound);
}

// Walks from the start and stops at the first record marked for deletion. Returns its absolute
// index, or -1 when none is marked, and leaves the cursor rewound.
std::int32_t CVXLLayoutMessageList::selectFirstMarked()
{
    std::int32_t found = -1;
    for (list_.rewind(); list_.hasCursor() && found < 0; list_.advance()) {
        const std::int32_t at = list_.cursorAbsolute();
        CVXLElement* item = list_.itemAt(at);
        const CVXLMessageSummary* record = item ? item->asMessageSummary() : nullptr;
        if (record && record->markedForDeletion())
            found = at;
    }
    list_.rewind();
    return found;
}

std::int32_t CVXLLayoutMessageList::selectBeforeMarked()
{
    const std::int32_t marked = selectFirstMarked();
    // Clamped at 0: a mark at 3 gives 2, a mark at 1 gives 0, and no mark (-1) gives 0.
    return marked - 1 > 0 ? marked - 1 : 0;
}

void CVXLLayoutMessageList::releaseRecords()
{
    // The list and the current element must let go of the summaries before freeRecords destroys
    // the block they live in.
    list_.clear();
    list_.setCursor(CVXLWindowedList::kNone);
    setCurrentElement(nullptr);
    freeRecords();
}
