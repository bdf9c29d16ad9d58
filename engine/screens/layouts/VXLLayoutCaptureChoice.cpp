/*
 * Gives the capture choice its per-state title and a twelve-row command table, with four actions
 * for each of states 0 to 2.
 */
#include "engine/screens/layouts/VXLLayoutCaptureChoice.h"

#include <iterator>

namespace {

// An action code used only by this layout's Next rows, beside the shared action codes.
constexpr std::uint32_t kCaptureChoiceNext = 0x6A;

constexpr std::uint32_t captureChoiceEvent(std::uint32_t action)
{
    // Puts the layout type in the upper half: captureChoiceEvent(kLayoutActionBack) is 8 << 16 |
    // 0x65 = 0x80065.
    return layoutEventId(kLayoutCaptureChoice, action);
}

// All rows are of kind Unplaced and so are offered; the states differ only in their label ids, and
// a state of 3 or more offers nothing.
constexpr CVXLLayoutCommandRow kCaptureChoiceRows[] = {
    {0, captureChoiceEvent(kLayoutActionUpdate), kActionKindUnplaced, 311},
    {0, captureChoiceEvent(kCaptureChoiceNext), kActionKindUnplaced, 312},
    {0, captureChoiceEvent(kLayoutActionBack), kActionKindUnplaced, 313},
    {0, captureChoiceEvent(kLayoutActionExit), kActionKindUnplaced, 314},
    {1, captureChoiceEvent(kLayoutActionUpdate), kActionKindUnplaced, 315},
    {1, captureChoiceEvent(kCaptureChoiceNext), kActionKindUnplaced, 316},
    {1, captureChoiceEvent(kLayoutActionBack), kActionKindUnplaced, 317},
    {1, captureChoiceEvent(kLayoutActionExit), kActionKindUnplaced, 318},
    {2, captureChoiceEvent(kLayoutActionUpdate), kActionKindUnplaced, 319},
    {2, captureChoiceEvent(kCaptureChoiceNext), kActionKindUnplaced, 320},
    {2, captureChoiceEvent(kLayoutActionBack), kActionKindUnplaced, 321},
    {2, captureChoiceEvent(kLayoutActionExit), kActionKindUnplaced, 322},
};

// "Capture Media", "Fun Frame", "Ecard".
constexpr std::uint32_t kCaptureChoiceTitles[] = {323, 324, 325};

} // namespace

CVXLLayoutCaptureChoice::CVXLLayoutCaptureChoice()
    : CVXLLayout(kLayoutCaptureChoice)
{
}

CVXLString CVXLLayoutCaptureChoice::getTitle() const
{
    // Indexes the titles by state; a state of 3 or more gets an empty string rather than a read
    // past the array.
    return state() < std::size(kCaptureChoiceTitles) ? text(kCaptureChoiceTitles[state()]) : CVXLString();
}

const CVXLLayoutCommandRow* CVXLLayoutCaptureChoice::getCommandTable() const
{
    return kCaptureChoiceRows;
}

std::uint32_t CVXLLayoutCaptureChoice::getCommandCount() const
{
    return static_cast<std::uint32_t>(std::size(kCaptureChoiceRows));
}
