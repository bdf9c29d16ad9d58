/*
 * Supplies the message summary screen's title and its command table. The four states share one
 * six-row pattern built by a macro and differ only in which of Retrieve, View and Delete sit on a
 * soft key. The base layout reads the table through getCommandTable and getCommandCount, and the
 * title is chosen by state.
 */
#include "engine/screens/layouts/VXLLayoutMessageSummary.h"

#include <iterator>

namespace {

// Joins this layout's type with a low-half action into a full event id, so the rows carry the same
// ids the layout's events are compared against.
constexpr std::uint32_t summaryEvent(std::uint32_t action)
{
    return layoutEventId(kLayoutMessageSummary, action);
}

constexpr std::uint32_t kSummaryRetrieve = 0x7D;
constexpr std::uint32_t kSummaryView = 0x84;
constexpr std::uint32_t kSummaryDelete = 0x6F;
constexpr std::uint32_t kSummaryFollowUrl = 0x70;

// Per state the same six events; labels from 445, six per state.
#define VXL_SUMMARY_ROWS(state, retrieveKind, viewKind, deleteKind)                                          \
    {state, summaryEvent(kSummaryRetrieve), retrieveKind, 445 + 6 * state},                                  \
        {state, summaryEvent(kSummaryView), viewKind, 446 + 6 * state},                                      \
        {state, summaryEvent(kSummaryDelete), deleteKind, 447 + 6 * state},                                  \
        {state, summaryEvent(kSummaryFollowUrl), kActionKindNotApplicable, 448 + 6 * state},                 \
        {state, summaryEvent(kLayoutActionBack), kActionKindHardKey, 449 + 6 * state},                       \
    {                                                                                                        \
        state, summaryEvent(kLayoutActionExit), kActionKindHardKey, 450 + 6 * state                          \
    }

// States 0 and 1 put View on the left soft key and Delete on the right and hide Retrieve, while
// states 2 and 3 put Retrieve on the left and hide View and Delete. Follow Url is hidden in every
// state. Four states of six rows give 24 rows, and state 2's labels, for example, run from 445 +
// 12 = 457 to 462.
constexpr CVXLLayoutCommandRow kSummaryRows[] = {
    VXL_SUMMARY_ROWS(0, kActionKindNotApplicable, kActionKindLeftSoftKey, kActionKindRightSoftKey),
    VXL_SUMMARY_ROWS(1, kActionKindNotApplicable, kActionKindLeftSoftKey, kActionKindRightSoftKey),
    VXL_SUMMARY_ROWS(2, kActionKindLeftSoftKey, kActionKindNotApplicable, kActionKindNotApplicable),
    VXL_SUMMARY_ROWS(3, kActionKindLeftSoftKey, kActionKindNotApplicable, kActionKindNotApplicable),
};
#undef VXL_SUMMARY_ROWS

constexpr std::uint32_t kSummaryTitles[] = {469, 470, 471, 472};

} // namespace

CVXLLayoutMessageSummary::CVXLLayoutMessageSummary()
    : CVXLLayout(kLayoutMessageSummary)
{
}

CVXLString CVXLLayoutMessageSummary::getTitle() const
{
    // A state of 4 or above has no title entry, so the result is an empty string instead of a read
    // past the array.
    return state() < std::size(kSummaryTitles) ? text(kSummaryTitles[state()]) : CVXLString();
}

const CVXLLayoutCommandRow* CVXLLayoutMessageSummary::getCommandTable() const
{
    return kSummaryRows;
}

std::uint32_t CVXLLayoutMessageSummary::getCommandCount() const
{
    return static_cast<std::uint32_t>(std::size(kSummaryRows));
}
