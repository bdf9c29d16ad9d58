/*
 * Implements the shared layout behaviour: reaching the owning job's services, looking up actions
 * in the subclass's constant command table, walking the offered actions with a cursor, handing the
 * user's choice to the owner, and checked downcasts by layout type. Every lookup filters the table
 * by the current state, so a state change alters which rows are found. A null table or a missing
 * owner gives empty answers.
 */
#include "engine/screens/layouts/VXLLayout.h"

#include "engine/core/jobs/VXLHandlerRegistry.h"
#include "engine/screens/layouts/VXLLayoutChoiceSelection.h"
#include "engine/screens/layouts/VXLLayoutContactChooser.h"
#include "engine/screens/layouts/VXLLayoutError.h"
#include "engine/screens/layouts/VXLLayoutInformation.h"
#include "engine/screens/layouts/VXLLayoutMenuList.h"
#include "engine/screens/layouts/VXLLayoutMessageComposer.h"
#include "engine/screens/layouts/VXLLayoutProgressBar.h"
#include "engine/screens/layouts/VXLLayoutProgressSpinner.h"
#include "engine/screens/services/VXLScreenServices.h"

CVXLLayout::CVXLLayout(std::uint32_t layoutType, std::uint32_t initialState)
    : type_(layoutType)
    , state_(initialState)
{
}

CVXLScreenServices* CVXLLayout::services() const
{
    // Without an owner, every service-backed helper below (text, configNumber,
    // globalContactContainer, registerHandler) sees null.
    return owner_ ? owner_->services() : nullptr;
}

CVXLContactListElement* CVXLLayout::globalContactContainer() const
{
    CVXLScreenServices* screen = services();
    return screen ? screen->globalContacts() : nullptr;
}

CVXLString CVXLLayout::text(std::uint32_t id) const
{
    return CVXLScreenServices::text(services(), id);
}

std::int32_t CVXLLayout::configNumber(std::int32_t item, std::int32_t fallback) const
{
    return CVXLScreenServices::configNumber(services(), item, fallback);
}

void CVXLLayout::releaseHandler(CVXLReleasable* handler)
{
    // Deletes only when release() answers true; a false answer leaves the object undeleted.
    if (handler && handler->release())
        delete handler;
}

void CVXLLayout::registerHandler(CVXLReleasable* handler)
{
    CVXLScreenServices* screen = services();
    CVXLHandlerRegistry* registry = screen ? screen->resultHandlers() : nullptr;
    if (!handler || !registry || !owner_) {
        // Nobody would ever let go of it.
        releaseHandler(handler);
        return;
    }
    // The key uses the layout state at the time of registering, so registering before setState
    // files the handler under the earlier state.
    registry->set(handler, owner_->typeId(), static_cast<std::int32_t>(state_), getHandlerKey());
}

const CVXLLayoutCommandRow* CVXLLayout::findRow(std::uint32_t eventId, bool offeredOnly) const
{
    const CVXLLayoutCommandRow* rows = getCommandTable();
    // A null table gives a count of 0, so getCommandCount is not called.
    const std::uint32_t count = rows ? getCommandCount() : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const CVXLLayoutCommandRow& row = rows[i];
        if (row.state != state_ || row.eventId != eventId)
            continue;
        // Kind 4 rows still match when offeredOnly is false, which is how getActionKind and
        // getActionLabel see them.
        if (offeredOnly && row.kind == kActionKindNotApplicable)
            continue;
        return &row;
    }
    return nullptr;
}

std::uint32_t CVXLLayout::getActionKind(std::uint32_t eventId) const
{
    // Returns the first matching row's kind even when it is kind 4, so a caller must compare
    // against kActionKindNotApplicable itself.
    const CVXLLayoutCommandRow* row = findRow(eventId, false);
    return row ? row->kind : kActionKindUnplaced;
}

CVXLString CVXLLayout::getActionLabel(std::uint32_t eventId) const
{
    const CVXLLayoutCommandRow* row = findRow(eventId, false);
    return row ? text(row->labelId) : CVXLString();
}

bool CVXLLayout::hasAction(std::uint32_t eventId) const
{
    return findRow(eventId, true) != nullptr;
}

// A key the user interface sent before it took the release of a stopped
// job's screen is dropped: the job would act for a screen the user has left
// (post a request nothing waits for, answer the program of a stopped run).
int CVXLLayout::submitAction(std::uint32_t eventId)
{
    // The checks run left to right and stop early: no owner, a stop request, the subclass's veto
    // or an action not offered each give 0 before onLayoutAction is reached.
    if (!owner_ || owner_->stopRequested() || !canSubmitAction(eventId) || !hasAction(eventId))
        return 0;
    owner_->onLayoutAction(eventId);
    return 1;
}

std::uint32_t CVXLLayout::offeredFrom(std::uint32_t from) const
{
    const CVXLLayoutCommandRow* rows = getCommandTable();
    const std::uint32_t count = rows ? getCommandCount() : 0;
    std::uint32_t i = from;
    // Skips rows of other states and kind 4 rows; a start at or past the count returns the count.
    while (i < count && (rows[i].state != state_ || rows[i].kind == kActionKindNotApplicable))
        ++i;
    return i < count ? i : count;
}

void CVXLLayout::firstAction()
{
    const std::uint32_t count = getCommandTable() ? getCommandCount() : 0;
    const std::uint32_t first = offeredFrom(0);
    // With nothing offered the cursor goes to 0, and hasNextAction still answers false because
    // offeredFrom(0) equals the count.
    cursor_ = first < count ? first : 0;
}

bool CVXLLayout::hasNextAction() const
{
    const std::uint32_t count = getCommandTable() ? getCommandCount() : 0;
    return offeredFrom(cursor_) < count;
}

std::uint32_t CVXLLayout::nextAction()
{
    const std::uint32_t count = getCommandTable() ? getCommandCount() : 0;
    // Example with a three-row table all offered in state 0: after firstAction the cursor is 0;
    // the calls return rows 0, 1 and 2, leaving the cursor at 1, 2 and 3; the fourth call finds at
    // == 3, keeps the cursor at 3 and returns kNoMoreActions.
    const std::uint32_t at = offeredFrom(cursor_);
    if (at >= count) {
        cursor_ = count;
        return kNoMoreActions;
    }
    cursor_ = at + 1;
    return getCommandTable()[at].eventId;
}

// A layout of the type that is not of the class (a stand-in) casts to null.
CVXLLayoutChoiceSelection* CVXLLayout::asChoiceSelection()
{
    // The type code and the dynamic type must both agree; dynamic_cast gives null when the object
    // is not of the class.
    return type_ == kLayoutChoiceSelection ? dynamic_cast<CVXLLayoutChoiceSelection*>(this) : nullptr;
}

CVXLLayoutContactChooser* CVXLLayout::asContactChooser()
{
    return type_ == kLayoutContactChooser ? dynamic_cast<CVXLLayoutContactChooser*>(this) : nullptr;
}

CVXLLayoutError* CVXLLayout::asError()
{
    return type_ == kLayoutError ? dynamic_cast<CVXLLayoutError*>(this) : nullptr;
}

CVXLLayoutInformation* CVXLLayout::asInformation()
{
    return type_ == kLayoutInformation ? dynamic_cast<CVXLLayoutInformation*>(this) : nullptr;
}

CVXLLayoutMenuList* CVXLLayout::asMenuList()
{
    return type_ == kLayoutMenuList ? dynamic_cast<CVXLLayoutMenuList*>(this) : nullptr;
}

CVXLLayoutMessageComposer* CVXLLayout::asMessageComposer()
{
    return type_ == kLayoutMessageComposer ? dynamic_cast<CVXLLayoutMessageComposer*>(this) : nullptr;
}

CVXLLayoutProgressBar* CVXLLayout::asProgressBar()
{
    return type_ == kLayoutProgressBar ? dynamic_cast<CVXLLayoutProgressBar*>(this) : nullptr;
}

CVXLLayoutProgressSpinner* CVXLLayout::asProgressSpinner()
{
    return type_ == kLayoutProgressSpinner ? dynamic_cast<CVXLLayoutProgressSpinner*>(this) : nullptr;
}
