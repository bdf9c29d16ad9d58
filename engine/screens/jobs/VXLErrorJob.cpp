/*
 * Sets the error layout's code and text, shows that layout on init, and hands each layout action
 * to answerKey.
 */
#include "engine/screens/jobs/VXLErrorJob.h"

void CVXLErrorJob::setErrorCode(std::uint32_t code, const CVXLString& text)
{
    layout_.setErrorCode(code);
    layout_.setErrorText(text);
}

void CVXLErrorJob::init()
{
    CVXLScreenJob::init();
    showOwnLayout();
}

void CVXLErrorJob::onLayoutAction(std::uint32_t eventId)
{
    answerKey(eventId);
}
