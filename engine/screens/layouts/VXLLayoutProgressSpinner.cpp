/*
 * Gives the waiting screen one title for every state and a command table of Cancel, Back and Exit
 * for states 0 to 5. Each of those rows has its own label, but all are of the unplaced kind, so
 * none is put on a key or a menu.
 */
#include "engine/screens/layouts/VXLLayoutProgressSpinner.h"

#include <iterator>

namespace {

constexpr std::uint32_t kSpinnerCancel = layoutEventId(kLayoutProgressSpinner, kLayoutActionCancel);
constexpr std::uint32_t kSpinnerBack = layoutEventId(kLayoutProgressSpinner, kLayoutActionBack);
constexpr std::uint32_t kSpinnerExit = layoutEventId(kLayoutProgressSpinner, kLayoutActionExit);

// 18 rows, three per state, with labels running in order from 699 to 716.
constexpr CVXLLayoutCommandRow kSpinnerRows[] = {
    {0, kSpinnerCancel, kActionKindUnplaced, 699},
    {0, kSpinnerBack, kActionKindUnplaced, 700},
    {0, kSpinnerExit, kActionKindUnplaced, 701},
    {1, kSpinnerCancel, kActionKindUnplaced, 702},
    {1, kSpinnerBack, kActionKindUnplaced, 703},
    {1, kSpinnerExit, kActionKindUnplaced, 704},
    {2, kSpinnerCancel, kActionKindUnplaced, 705},
    {2, kSpinnerBack, kActionKindUnplaced, 706},
    {2, kSpinnerExit, kActionKindUnplaced, 707},
    {3, kSpinnerCancel, kActionKindUnplaced, 708},
    {3, kSpinnerBack, kActionKindUnplaced, 709},
    {3, kSpinnerExit, kActionKindUnplaced, 710},
    {4, kSpinnerCancel, kActionKindUnplaced, 711},
    {4, kSpinnerBack, kActionKindUnplaced, 712},
    {4, kSpinnerExit, kActionKindUnplaced, 713},
    {5, kSpinnerCancel, kActionKindUnplaced, 714},
    {5, kSpinnerBack, kActionKindUnplaced, 715},
    {5, kSpinnerExit, kActionKindUnplaced, 716},
};

constexpr std::uint32_t kSpinnerTitle = 717;

} // namespace

CVXLLayoutProgressSpinner::CVXLLayoutProgressSpinner(std::uint32_t initialState)
    : CVXLLayout(kLayoutProgressSpinner, initialState)
{
}

CVXLString CVXLLayoutProgressSpinner::getTitle() const
{
    // The title is the same in every state, so state() is not consulted.
    return text(kSpinnerTitle);
}

const CVXLLayoutCommandRow* CVXLLayoutProgressSpinner::getCommandTable() const
{
    return kSpinnerRows;
}

std::uint32_t CVXLLayoutProgressSpinner::getCommandCount() const
{
    return static_cast<std::uint32_t>(std::size(kSpinnerRows));
}
