/*
 * Backs the information screen. The state picks the title, either from three text ids or from the
 * stored title in the help state, and it indexes one of four groups of the same four hard-key
 * commands. The mode decides whether Continue and Cancel may be submitted. The layout keeps a
 * message, a media handle with a flag saying whether it is set, a copied list of items, and the
 * help title.
 */
#include "engine/screens/layouts/VXLLayoutInformation.h"

#include "engine/core/base/VXLListIterator.h"

#include <iterator>

namespace {

constexpr std::uint32_t kInformationContinue = layoutEventId(kLayoutInformation, kLayoutActionContinue);
constexpr std::uint32_t kInformationCancel = layoutEventId(kLayoutInformation, kLayoutActionCancel);
constexpr std::uint32_t kInformationBack = layoutEventId(kLayoutInformation, kLayoutActionBack);
constexpr std::uint32_t kInformationExit = layoutEventId(kLayoutInformation, kLayoutActionExit);

constexpr CVXLLayoutCommandRow kInformationRows[] = {
    {0, kInformationContinue, kActionKindHardKey, 80},
    {0, kInformationCancel, kActionKindHardKey, 81},
    {0, kInformationBack, kActionKindHardKey, 82},
    {0, kInformationExit, kActionKindHardKey, 83},
    {1, kInformationContinue, kActionKindHardKey, 84},
    {1, kInformationCancel, kActionKindHardKey, 85},
    {1, kInformationBack, kActionKindHardKey, 86},
    {1, kInformationExit, kActionKindHardKey, 87},
    {2, kInformationContinue, kActionKindHardKey, 88},
    {2, kInformationCancel, kActionKindHardKey, 89},
    {2, kInformationBack, kActionKindHardKey, 90},
    {2, kInformationExit, kActionKindHardKey, 91},
    {3, kInformationContinue, kActionKindHardKey, 92},
    {3, kInformationCancel, kActionKindHardKey, 93},
    {3, kInformationBack, kActionKindHardKey, 94},
    {3, kInformationExit, kActionKindHardKey, 95},
};

// "Online Information", "In Phone Information", "?" (state 2 shows its own).
constexpr std::uint32_t kTitleOnline = 96;
constexpr std::uint32_t kTitleInPhone = 97;
constexpr std::uint32_t kTitleQuestion = 99;

} // namespace

CVXLLayoutInformation::CVXLLayoutInformation(std::uint32_t initialState)
    : CVXLLayout(kLayoutInformation, initialState)
{
}

CVXLString CVXLLayoutInformation::getTitle() const
{
    // Any state past the question state gets an empty title.
    switch (state()) {
    case kStateOnline:
        return text(kTitleOnline);
    case kStateInPhone:
        return text(kTitleInPhone);
    case kStateHelp:
        return title_;
    case kStateQuestion:
        return text(kTitleQuestion);
    default:
        return CVXLString();
    }
}

const CVXLLayoutCommandRow* CVXLLayoutInformation::getCommandTable() const
{
    return kInformationRows;
}

std::uint32_t CVXLLayoutInformation::getCommandCount() const
{
    return static_cast<std::uint32_t>(std::size(kInformationRows));
}

bool CVXLLayoutInformation::canSubmitAction(std::uint32_t eventId) const
{
    // Continue is allowed in mode 0 and in the three confirmation modes, and Cancel only in the
    // confirmations. Mode 2, or any other mode such as 5, is refused both; Back and Exit still go
    // to the base rule.
    const bool confirmation
        = mode_ == kModeConfirm || mode_ == kModeConfirmForward || mode_ == kModeConfirmDraft;
    if (eventId == kInformationContinue && !(confirmation || mode_ == kModeNotice))
        return false;
    if (eventId == kInformationCancel && !confirmation)
        return false;
    return CVXLLayout::canSubmitAction(eventId);
}

void CVXLLayoutInformation::setMedia(const CVXLMediaRefHandle& media)
{
    media_ = media;
    // The flag follows whether the handle tests true, so an empty handle clears it.
    hasMedia_ = media ? 1 : 0;
}

void CVXLLayoutInformation::setList(const CVXLList& items)
{
    // Without this check, passing the layout's own list would empty it before it could be read,
    // losing every item.
    if (&items == &list_)
        return;
    list_.clear();
    for (CVXLListIterator at = items.begin(); !at.atEnd(); at.next())
        list_.append(at.current());
}
