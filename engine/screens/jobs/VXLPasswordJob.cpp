/*
 * Collects a password for a prompt event taken from a job property. Each start clears any password
 * kept from an earlier start and shows the record in the composer state. Continue checks the
 * length in characters, writes the text into the event and ends with done; Back and Exit mark the
 * event cancelled. A length out of range raises a notice, and screen actions are ignored until a
 * child signal answers it: Exit from the notice ends the job, any other answer in range redraws
 * the layout.
 */
#include "engine/screens/jobs/VXLPasswordJob.h"

#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/scenario/ScenarioCodes.h"
#include "engine/core/scenario/ScenarioField.h"
#include "engine/screens/elements/VXLUserInputTextElement.h"
#include "engine/service/VRAXPromptEvent.h"

namespace {

// Text table ids.
constexpr std::uint32_t kTitleText = 435;
constexpr std::uint32_t kErrorText = 436;
constexpr std::uint32_t kPassText = 437;
constexpr std::uint32_t kContinueText = 438;
constexpr std::uint32_t kChangeText = 439;
constexpr std::uint32_t kAddText = 440;

// Both bounds are inclusive and counted in characters by characterCount. For example, empty text
// counts 0, which is below 1, so it is refused.
constexpr std::uint32_t kPassMin = 1;
constexpr std::uint32_t kPassMax = 32;
// The composer's state with Continue, Back and Exit.
constexpr std::uint32_t kPasswordState = 2;
// The field "pass" holds at least one character.
constexpr const char* kRule = "1G0*";

} // namespace

// Runs once per job, guarded by built_, so later starts reuse the record. The title is added as
// field 0 and the password as field 1, which is why the initial focus is 1.
void CVXLPasswordJob::buildRecord()
{
    record_.clear();
    auto* title = new CScenarioField;
    if (title) {
        title->fieldDescription().setTypeCode(kFieldTitle);
        title->fieldDescription().setVisible(true);
        title->fieldDescription().setCaption(screenText(kTitleText));
        record_.addField(title);
    }
    auto* pass = new CScenarioField;
    if (pass) {
        CScenarioFieldDescription& d = pass->fieldDescription();
        d.setType("subj");
        d.setName(kPassField);
        d.setCaption(screenText(kPassText));
        d.setVisible(true);
        d.setEditable(true);
        d.setModifiers(kModifierPw);
        d.appendMin(kPassMin);
        d.appendMax(kPassMax);
        pass->setFieldId(kPassField);
        pass->setErrorText(screenText(kErrorText));
        CScenarioLabel& right = d.rightSoftKey();
        right.setCaptions(CVXLTextPair(screenText(kContinueText), screenText(kContinueText)));
        right.setActionFromKeyword(true, "send");
        right.setActionFromKeyword(false, "disperr");
        right.setRule(kRule);
        CScenarioLabel& left = d.leftSoftKey();
        left.setCaptions(CVXLTextPair(screenText(kChangeText), screenText(kAddText)));
        left.setActionFromKeyword(true, "change");
        left.setActionFromKeyword(false, "add");
        left.setRule(kRule);
        record_.addField(pass);
    }
    record_.setInitialFocus(1);
    record_.setErrorText(screenText(kErrorText));
    built_ = true;
}

CScenarioField* CVXLPasswordJob::passField() const
{
    for (std::uint32_t i = 0; i < record_.fieldCount(); ++i)
        if (record_.fieldAt(i)->fieldId() == kPassField)
            return record_.fieldAt(i);
    return nullptr;
}

void CVXLPasswordJob::onStart()
{
    // The dynamic_cast yields null when the property holds no prompt event, so every later write
    // to the event checks for null first.
    run_ = Run {};
    run_.event
        = dynamic_cast<CVRAXPromptEvent*>(static_cast<CVXLObject*>(property(kPropertyEvent).reference()));
    if (!built_)
        buildRecord();
    // A password typed before is never offered again.
    if (CScenarioField* pass = passField())
        pass->values().clear();
    layout_.prepare();
    layout_.setOwner(this);
    layout_.setState(kPasswordState);
    layout_.build(&record_);
    present(&layout_);
}

// A key sent before the refusal's notice took the screen is dropped: the
// notice's answer decides.
void CVXLPasswordJob::onScreenAction(std::uint32_t eventId)
{
    if (run_.refused)
        return;
    // Only the low 16 bits name the action; higher bits are ignored.
    switch (eventId & 0xFFFFu) {
    case kLayoutActionContinue: {
        const CScenarioField* pass = passField();
        // With no password field the text is empty, so its length is 0 and the entry is refused.
        const CVXLString text = pass ? pass->values().at(0) : CVXLString();
        const std::uint32_t length = CVXLUserInputTextElement::characterCount(text);
        if (length < kPassMin || length > kPassMax) {
            run_.refused = true;
            showInfoText(screenText(kErrorText), kNoticeFieldText, 0, 1);
            return;
        }
        if (run_.event)
            run_.event->text = text;
        end(kEvDone);
        return;
    }
    case kLayoutActionBack:
    case kLayoutActionExit:
        if (run_.event)
            run_.event->setResult(kResultCancelled);
        end((eventId & 0xFFFFu) == kLayoutActionBack ? kEvBack : kEvExit);
        return;
    default:
        return;
    }
}

void CVXLPasswordJob::onSignal(std::int32_t signal)
{
    // Signals are taken only while a refusal's notice is pending and only within the child
    // continue-to-exit range; all others are dropped.
    if (!run_.refused || signal < kChildContinue || signal > kChildExit)
        return;
    run_.refused = false;
    if (signal == kChildExit) {
        if (run_.event)
            run_.event->setResult(kResultCancelled);
        end(kEvExit);
        return;
    }
    // The notice was answered without Exit, so the form is shown again and the job keeps running.
    refreshLayout();
}

void CVXLPasswordJob::end(std::int32_t result)
{
    // Cleared before endWith so this run keeps no pointer to the event once the job has ended.
    run_.event = nullptr;
    endWith(result);
}
