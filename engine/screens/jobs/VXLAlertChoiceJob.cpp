/*
 * Shows a service prompt as a choice list and answers it once. onStart builds the rows from the
 * prompt's list and onScreenAction turns keys into an answer. answer writes the text and result
 * into the prompt, forgets it and ends the job.
 */
#include "engine/screens/jobs/VXLAlertChoiceJob.h"

#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/screens/elements/VXLChoiceElement.h"
#include "engine/service/VRAXListReplyParser.h"
#include "engine/service/VRAXPromptEvent.h"

void CVXLAlertChoiceJob::onStart()
{
    // Everything is reset first, so a prompt with no list gives no rows and no time-out, and is
    // answered at once below.
    layout_.setState(0);
    layout_.clearChoices();
    layout_.setTitleText(CVXLString());
    layout_.setTimeout(0);
    alert_ = dynamic_cast<CVRAXPromptEvent*>(static_cast<CVXLObject*>(property(kPropertyAlert).reference()));
    const CVRAXListReplyParser* list = alert_ ? alert_->list : nullptr;
    if (list) {
        layout_.setTitleText(list->message());
        layout_.setTimeout(list->timeout());
        std::int32_t marked = -1;
        std::int32_t index = 0;
        for (CVXLListIterator it = list->items(); !it.atEnd(); it.next(), ++index) {
            const auto* item = static_cast<const CVRAXListItem*>(it.current());
            auto* choice = new CVXLChoiceElement;
            if (!choice)
                break;
            choice->setKey(item->id);
            choice->setText(item->text);
            // Only the first default item is marked and later defaults stay unselected; focus goes
            // to the marked row, or to row 0 when none is marked.
            if (item->isDefault && marked < 0) {
                choice->setSelected(1);
                marked = index;
            }
            // A row the layout refuses stops the build; the rows before it stay.
            if (!layout_.addChoice(choice))
                break;
        }
        layout_.setSelectedIndex(marked < 0 ? 0 : marked);
    }
    if (layout_.getItemCount() == 0 && layout_.timeout() == 0) {
        answer(true, CVXLString(), kEvDone);
        return;
    }
    present(&layout_);
}

void CVXLAlertChoiceJob::onScreenAction(std::uint32_t eventId)
{
    switch (eventId & 0xFFFFu) {
    case kLayoutActionBack:
    case kLayoutActionCancel:
        answer(false, CVXLString(), kEvBack);
        return;
    case kLayoutActionExit:
        answer(false, CVXLString(), kEvExit);
        return;
    case kLayoutActionContinue: {
        const CVXLString* key = layout_.selectedKey();
        // With nothing selected Continue only redraws, unless the prompt has a time-out; in that
        // case the loop finds no selected row and the answer carries an empty text.
        if (!key && layout_.timeout() == 0) {
            updateLayout();
            return;
        }
        CVXLString text;
        for (std::uint32_t i = 0; i < layout_.getItemCount(); ++i)
            if (layout_.choiceAt(i)->isSelected()) {
                text = layout_.choiceAt(i)->text();
                break;
            }
        answer(true, text, kEvDone);
        return;
    }
    case kLayoutActionSelect:
        // Select moves the single selection to the focused row; when no row is at the focused
        // index, only the redraw happens.
        if (CVXLChoiceElement* focused
            = layout_.choiceAt(static_cast<std::uint32_t>(layout_.selectedIndex()))) {
            layout_.deselectAll();
            focused->setSelected(1);
        }
        updateLayout();
        return;
    default:
        return;
    }
}

// The Producer completes the alert once the program has run.
void CVXLAlertChoiceJob::answer(bool succeeded, const CVXLString& text, std::int32_t result)
{
    if (alert_) {
        alert_->text = text;
        alert_->setResult(succeeded ? kResultSucceeded : kResultFailed);
    }
    // The prompt is forgotten before the job ends, so a second answer cannot write to it.
    alert_ = nullptr;
    endWith(result);
}
