/*
 * Keeps an owned array of choice elements for the choice-selection screen, with one table of five
 * hard-key commands and a title only in state 0. Items enter through addChoice and leave together
 * through clearChoices, which both detachView and the destructor call. canSubmitAction refuses
 * Select while the array is empty, and selectedKey scans for the first selected item.
 */
#include "engine/screens/layouts/VXLLayoutChoiceSelection.h"

#include "engine/screens/elements/VXLChoiceElement.h"

#include <climits>
#include <iterator>

namespace {

constexpr std::uint32_t kChoiceSelectionSelect = layoutEventId(kLayoutChoiceSelection, kLayoutActionSelect);

constexpr CVXLLayoutCommandRow kChoiceSelectionRows[] = {
    {0, kChoiceSelectionSelect, kActionKindHardKey, 23},
    {0, layoutEventId(kLayoutChoiceSelection, kLayoutActionContinue), kActionKindHardKey, 24},
    {0, layoutEventId(kLayoutChoiceSelection, kLayoutActionCancel), kActionKindHardKey, 25},
    {0, layoutEventId(kLayoutChoiceSelection, kLayoutActionBack), kActionKindHardKey, 26},
    {0, layoutEventId(kLayoutChoiceSelection, kLayoutActionExit), kActionKindHardKey, 27},
};

// "Tessel Info Alert"
constexpr std::uint32_t kChoiceSelectionTitle = 28;

} // namespace

CVXLLayoutChoiceSelection::CVXLLayoutChoiceSelection()
    : CVXLLayout(kLayoutChoiceSelection)
{
}

CVXLLayoutChoiceSelection::~CVXLLayoutChoiceSelection()
{
    clearChoices();
}

CVXLString CVXLLayoutChoiceSelection::getTitle() const
{
    return state() == 0 ? text(kChoiceSelectionTitle) : CVXLString();
}

const CVXLLayoutCommandRow* CVXLLayoutChoiceSelection::getCommandTable() const
{
    return kChoiceSelectionRows;
}

std::uint32_t CVXLLayoutChoiceSelection::getCommandCount() const
{
    return static_cast<std::uint32_t>(std::size(kChoiceSelectionRows));
}

bool CVXLLayoutChoiceSelection::canSubmitAction(std::uint32_t eventId) const
{
    // Only Select is gated here, since an empty list gives it nothing to act on; every other event
    // goes to the base rules.
    if (eventId == kChoiceSelectionSelect && items_.count() == 0)
        return false;
    return CVXLLayout::canSubmitAction(eventId);
}

void CVXLLayoutChoiceSelection::detachView()
{
    clearChoices();
    CVXLLayout::detachView();
}

// Every item's committed mark is cleared, so none carries it into the next request.
void CVXLLayoutChoiceSelection::onRequestTaken(CVXLUIRequest*)
{
    for (std::uint32_t i = 0; i < items_.count(); ++i)
        choiceAt(i)->clearCommitted();
}

bool CVXLLayoutChoiceSelection::addChoice(CVXLChoiceElement* item)
{
    if (!item)
        return false;
    // A 0 result means the array did not keep the item, and because ownership was handed over, it
    // is deleted here.
    if (items_.insertAt(item, -1) == 0) {
        delete item;
        return false;
    }
    return true;
}

CVXLChoiceElement* CVXLLayoutChoiceSelection::choiceAt(std::uint32_t index) const
{
    // The INT_MAX check keeps the cast to int from wrapping.
    if (index >= items_.count() || index > INT_MAX)
        return nullptr;
    return static_cast<CVXLChoiceElement*>(items_.at(static_cast<int>(index)));
}

void CVXLLayoutChoiceSelection::clearChoices()
{
    // The current element may be one of them.
    setCurrentElement(nullptr);
    // Dropping the current element first keeps the layout from pointing at a freed item.
    items_.deleteAll();
    selected_ = 0;
}

void CVXLLayoutChoiceSelection::deselectAll()
{
    for (std::uint32_t i = 0; i < items_.count(); ++i)
        choiceAt(i)->setSelected(0);
}

const CVXLString* CVXLLayoutChoiceSelection::selectedKey() const
{
    // The returned pointer points into the item itself and lasts only until clearChoices deletes
    // the items.
    for (std::uint32_t i = 0; i < items_.count(); ++i) {
        if (choiceAt(i)->isSelected())
            return &choiceAt(i)->key();
    }
    return nullptr;
}
