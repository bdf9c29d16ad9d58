/*
 * Implements the message view screen: a command table and a title table for states 0, 1, 2, 8, 9
 * and 10, and overrides that adjust each command's placement, label and availability to the
 * slide's link flag, the shared navigator and the message summary. The job fills a slide through
 * addElement, setText, setAudio and setDuration, and releaseSlide drops it, which the destructor
 * also calls. getActionKind and getActionLabel both look up the current state's row through rowOf,
 * and canSubmitAction first defers to the base layout and then applies per-action rules.
 */
#include "engine/screens/layouts/VXLLayoutMessageView.h"

#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/screens/smil/VXLSlideMediaItem.h"
#include "engine/screens/smil/VXLSlideNavigator.h"

#include <iterator>

namespace {

using View = CVXLLayoutMessageView;

constexpr std::uint32_t kMenu = kActionKindMenuItem;
constexpr std::uint32_t kHidden = kActionKindNotApplicable;

// One state's rows, labels counted from `label`; state 2 swaps the labels of
// the two assign commands.
#define VXL_VIEW_ROWS(state, label, reply, assignAudio, assignMediaLabel, assignAudioLabel)                  \
    {state, View::eventOf(View::kReply), reply, label},                                                      \
        {state, View::eventOf(View::kReplyAll), reply == kHidden ? kHidden : kMenu, label + 1},              \
        {state, View::eventOf(View::kForward), kMenu, label + 2},                                            \
        {state, View::eventOf(View::kSaveMedia), kMenu, label + 3},                                          \
        {state, View::eventOf(View::kAssignMedia), kMenu, assignMediaLabel},                                 \
        {state, View::eventOf(View::kAssignAudio), assignAudio, assignAudioLabel},                           \
        {state, View::eventOf(View::kSaveMessage), kMenu, label + 6},                                        \
        {state, View::eventOf(View::kPrintMedia), kMenu, label + 7},                                         \
        {state, View::eventOf(View::kDelete), kMenu, label + 8},                                             \
        {state, View::eventOf(View::kNextSlide), kMenu, label + 9},                                          \
        {state, View::eventOf(View::kPreviousSlide), kMenu, label + 10},                                     \
    {                                                                                                        \
        state, View::eventOf(View::kFollowUrl), kMenu, label + 11                                            \
    }

// Appends Back and Exit as hard keys after a state's twelve rows, labelled label and label + 1.
#define VXL_VIEW_KEYS(state, label)                                                                          \
    {state, View::eventOf(kLayoutActionBack), kActionKindHardKey, label},                                    \
    {                                                                                                        \
        state, View::eventOf(kLayoutActionExit), kActionKindHardKey, label + 1                               \
    }

// Each VXL_VIEW_ROWS expands to 12 rows and each VXL_VIEW_KEYS to 2, so six states give 84 rows,
// and state 0's extra View Media row makes 85. Reply All is hidden where Reply is (state 1) and is
// a menu item elsewhere, and Assign Audio is a menu item only in state 10. Traced for state 2 with
// label 502: Reply gets 502, Reply All 503, Forward 504, Save Media 505, Assign Media 507, Assign
// Audio 506 and Save Message 508.
constexpr CVXLLayoutCommandRow kMessageViewRows[] = {
    VXL_VIEW_ROWS(0, 473, kActionKindLeftSoftKey, kHidden, 477, 478),
    {0, View::eventOf(View::kViewMedia), kMenu, 485},
    VXL_VIEW_KEYS(0, 486),
    VXL_VIEW_ROWS(1, 488, kHidden, kHidden, 492, 493),
    VXL_VIEW_KEYS(1, 500),
    VXL_VIEW_ROWS(2, 502, kActionKindLeftSoftKey, kHidden, 507, 506),
    VXL_VIEW_KEYS(2, 514),
    VXL_VIEW_ROWS(8, 518, kActionKindLeftSoftKey, kHidden, 522, 523),
    VXL_VIEW_KEYS(8, 530),
    VXL_VIEW_ROWS(9, 532, kActionKindLeftSoftKey, kHidden, 536, 537),
    VXL_VIEW_KEYS(9, 544),
    VXL_VIEW_ROWS(10, 546, kActionKindLeftSoftKey, kMenu, 550, 551),
    VXL_VIEW_KEYS(10, 558),
};
#undef VXL_VIEW_ROWS
#undef VXL_VIEW_KEYS

// Keeps kCommandRows, which getCommandCount returns, equal to the table's size, so adding or
// removing a row without changing the constant fails to compile.
static_assert(std::size(kMessageViewRows) == View::kCommandRows);

// States 0 and 17 show title_, the title the job sets, and a state missing from this list gets an
// empty title.
constexpr struct {
    std::uint32_t state;
    std::uint32_t text; // 0: the layout's own title
} kMessageViewTitles[] = {
    {0, 0},
    {17, 0},
    {1, 561},
    {2, 562},
    {8, 568},
    {9, 569},
    {10, 570},
};

} // namespace

CVXLLayoutMessageView::CVXLLayoutMessageView()
    : CVXLLayout(kLayoutMessageView)
{
}

// The slide's media items are deleted here, since elements_ alone does not delete them.
CVXLLayoutMessageView::~CVXLLayoutMessageView()
{
    releaseSlide();
}

CVXLString CVXLLayoutMessageView::getTitle() const
{
    for (const auto& entry : kMessageViewTitles) {
        if (entry.state == state())
            return entry.text ? text(entry.text) : title_;
    }
    return CVXLString();
}

const CVXLLayoutCommandRow* CVXLLayoutMessageView::rowOf(std::uint32_t eventId) const
{
    // Returns the first row matching both the current state and the event, or null when the state
    // has no row for it, as with View Media in any state but 0.
    for (const CVXLLayoutCommandRow& row : kMessageViewRows) {
        if (row.state == state() && row.eventId == eventId)
            return &row;
    }
    return nullptr;
}

std::uint32_t CVXLLayoutMessageView::getActionKind(std::uint32_t eventId) const
{
    const CVXLLayoutCommandRow* row = rowOf(eventId);
    // An event with no row in this state is reported as unplaced.
    if (!row)
        return kActionKindUnplaced;
    // A link takes the left soft key; "Reply" moves to the menu where it is shown at all.
    if (hasLink() && eventId == eventOf(kFollowUrl))
        return kActionKindLeftSoftKey;
    // Reply moves to the menu only where its row would show it, so in state 1 it stays hidden even
    // with a link.
    if (hasLink() && eventId == eventOf(kReply) && row->kind != kActionKindNotApplicable)
        return kActionKindMenuItem;
    return row->kind;
}

CVXLString CVXLLayoutMessageView::getActionLabel(std::uint32_t eventId) const
{
    const CVXLLayoutCommandRow* row = rowOf(eventId);
    if (!row)
        return CVXLString();
    // Only Follow Url's label changes with a link, to the "Go" text; every other label comes from
    // its row.
    if (hasLink() && eventId == eventOf(kFollowUrl))
        return text(kLabelGo);
    return text(row->labelId);
}

bool CVXLLayoutMessageView::canSubmitAction(std::uint32_t eventId) const
{
    if (!CVXLLayout::canSubmitAction(eventId))
        return false;
    // More than one slide needs a navigator that is attached and counts at least two slides;
    // without a navigator, Next and Previous Slide are refused.
    const bool severalSlides = navigator_ && navigator_->isAttached() && navigator_->count() > 1;
    const CVXLSlideMediaItem* first = elementAt(0);
    // The switch compares only the low half of the event id, the action, which the enum lists.
    switch (eventId & 0xFFFF) {
    case kAssignMedia:
        // Assign and Save Media look only at the first element, so with no elements both are
        // refused.
        return first && !first->assignLocked();
    case kSaveMedia:
        return first && !first->saveLocked();
    case kFollowUrl:
        return hasLink();
    case kSaveMessage:
        return true;
    case kForward:
        // Forward needs a summary, no forward lock on it and a forward-locked count of 0.
        return summary_ && !summary_->forwardLocked() && summary_->forwardLockedCount() == 0;
    case kPrintMedia:
    case kAssignAudio:
        // Print Media and Assign Audio are refused here whatever the table places them as.
        return false;
    case kNextSlide:
    case kPreviousSlide:
        return severalSlides;
    case kReplyAll:
        return summary_ && summary_->severalAddressees();
    case kViewMedia:
        // View Media needs an attached navigator, a summary with at least one image or video, and
        // the screen not already in media view.
        return navigator_ && navigator_->isAttached() && summary_
            && (summary_->imageCount() != 0 || summary_->videoCount() != 0) && !mediaView();
    }
    // Actions not named above, such as Reply and Delete, pass once the base layout allows them.
    return true;
}

const CVXLLayoutCommandRow* CVXLLayoutMessageView::getCommandTable() const
{
    return kMessageViewRows;
}

std::uint32_t CVXLLayoutMessageView::getCommandCount() const
{
    return kCommandRows;
}

void CVXLLayoutMessageView::setDuration(std::int32_t duration)
{
    duration_ = duration;
    // The separate flag lets a duration of 0 still count as set.
    hasDuration_ = 1;
}

bool CVXLLayoutMessageView::addElement(CVXLSlideMediaItem* item)
{
    if (!item)
        return false;
    // Once handed in, the item belongs to this layout: if the insert fails it is deleted here, so
    // the caller must not use or free it afterwards.
    if (!elements_.insertAt(item, -1)) {
        delete item;
        return false;
    }
    item->setElementOwner(this);
    // The first element added becomes the current one.
    if (!currentElement())
        setCurrentElement(item);
    return true;
}

CVXLSlideMediaItem* CVXLLayoutMessageView::elementAt(std::uint32_t index) const
{
    // An index past the count gives null; canSubmitAction depends on this when it asks for element
    // 0 of an empty slide.
    return index < elements_.count() ? static_cast<CVXLSlideMediaItem*>(elements_.at(static_cast<int>(index)))
                                     : nullptr;
}

void CVXLLayoutMessageView::setText(const CVXLString& text)
{
    text_ = text;
    hasText_ = 1;
}

void CVXLLayoutMessageView::setAudio(const CVXLMediaRefHandle& audio)
{
    audio_ = audio;
    hasAudio_ = 1;
}

void CVXLLayoutMessageView::releaseSlide()
{
    // The current element is cleared before the items are deleted, so it never points at a freed
    // item.
    setCurrentElement(nullptr);
    for (std::uint32_t i = 0; i < elements_.count(); ++i)
        delete static_cast<CVXLSlideMediaItem*>(elements_.at(static_cast<int>(i)));
    elements_.clear();
    // The flags are reset so that hasDuration, hasText and hasAudio report false until the job
    // sets the next slide; audioLocked_ is left as it is here.
    hasDuration_ = 0;
    text_ = CVXLString();
    hasText_ = 0;
    audio_ = CVXLMediaRefHandle();
    hasAudio_ = 0;
}

void CVXLLayoutMessageView::clearAudioFlags()
{
    // Clears both audio flags but keeps the audio_ handle.
    hasAudio_ = 0;
    audioLocked_ = 0;
}
