/*
 * Fills the error screen from a result code by looking it up in the error table. The looked-up row
 * supplies the text, severity, class letter and layout state, and that state picks the title and
 * the command rows. Codes the table lacks get a built internal-error message, the unknown class
 * and severity, and state 0.
 */
#include "engine/screens/layouts/VXLLayoutError.h"

#include "engine/screens/layouts/VXLErrorTable.h"

#include <iterator>
#include <string>

namespace {

constexpr CVXLLayoutCommandRow kErrorRows[] = {
    {0, layoutEventId(kLayoutError, kLayoutActionExit), kActionKindHardKey, 33},
    {0, layoutEventId(kLayoutError, kLayoutActionBack), kActionKindHardKey, 34},
    {1, layoutEventId(kLayoutError, kLayoutActionContinue), kActionKindRightSoftKey, 35},
    {1, layoutEventId(kLayoutError, kLayoutActionCancel), kActionKindLeftSoftKey, 36},
    {1, layoutEventId(kLayoutError, kLayoutActionExit), kActionKindHardKey, 37},
    {1, layoutEventId(kLayoutError, kLayoutActionBack), kActionKindHardKey, 38},
};

// "Fatal Tessel Error", "Tessel Error".
constexpr std::uint32_t kErrorTitles[] = {39, 40};

} // namespace

CVXLLayoutError::CVXLLayoutError()
    : CVXLLayout(kLayoutError)
{
}

CVXLString CVXLLayoutError::getTitle() const
{
    // A state past the two titles falls back to an empty title.
    return state() < std::size(kErrorTitles) ? text(kErrorTitles[state()]) : CVXLString();
}

const CVXLLayoutCommandRow* CVXLLayoutError::getCommandTable() const
{
    return kErrorRows;
}

std::uint32_t CVXLLayoutError::getCommandCount() const
{
    return static_cast<std::uint32_t>(std::size(kErrorRows));
}

void CVXLLayoutError::setErrorCode(std::uint32_t code)
{
    code_ = code;
    if (const CVXLErrorRow* row = CVXLErrorTable::find(code)) {
        message_ = text(row->textId);
        severity_ = static_cast<std::int32_t>(row->severity);
        class_ = row->classLetter;
        setState(row->layoutState);
        return;
    }
    message_ = text(kInternalErrorText);
    // For code 57 the message becomes the internal-error text followed by " (I57)".
    message_ += " (I";
    message_ += std::to_string(code).c_str();
    message_ += ")";
    severity_ = kUnknownSeverity;
    class_ = static_cast<std::uint32_t>(kUnknownClass);
    setState(0);
}

void CVXLLayoutError::setErrorText(const CVXLString& message)
{
    // Unlike setErrorCode, this leaves the layout's state alone, so the commands chosen by the
    // looked-up row stay.
    severity_ = kUnknownSeverity;
    class_ = static_cast<std::uint32_t>(kTextClass);
    code_ = kTextCode;
    message_ = message;
}
