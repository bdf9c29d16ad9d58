/*
 * Builds the addressee list of a reply and posts the list job's save, resend and forward requests.
 * Each request is a member of the job that is refilled just before its post, so it carries only
 * the latest call's values. Of the three, only resend checks whether its request is still busy.
 */
#include "engine/screens/jobs/VXLMessageListJob.h"

#include "engine/messaging/store/VXLAddressee.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/screens/elements/VXLContactListElement.h"

namespace {

// When the list gives no new entry, the addressee is dropped without notice.
void addRecipient(CVXLContactListElement& contacts, std::int32_t kind, const CVXLString& address,
    const CVXLString& displayName)
{
    if (CVXLAddressee* entry = contacts.addNew())
        entry->set(kind, address, displayName);
}

} // namespace

void CVXLMessageListJob::fillReplyRecipients(CVXLContactListElement& contacts,
    const CVXLMessageSummary& summary, std::int32_t signal, const CVXLString& ownAddress,
    const CVXLString& thread)
{
    contacts.clear();
    // A reply to the thread has the thread as its one addressee, used as both address and name.
    if (signal == kEvReplyToThread) {
        addRecipient(contacts, CVXLAddressee::kOther, thread, thread);
        return;
    }
    const CVXLString& replyTo = summary.replyTo();
    if (replyTo.length() > 0) {
        addRecipient(contacts, CVXLAddressee::kOther, replyTo, replyTo);
    } else {
        // Reply All answers the sender too: a reply to all but its author
        // would miss the one who wrote.
        const CVXLString& from = summary.fromAddress();
        const int comma = from.findChar(',');
        // Only the text before the first comma counts as the sender: "a@x,b@y" gives "a@x", and a
        // leading comma gives an empty sender, which is not added.
        const CVXLString sender = comma < 0 ? from : from.substr(0, static_cast<std::uint32_t>(comma));
        if (sender.length() > 0 && !(sender == ownAddress))
            addRecipient(contacts, CVXLAddressee::kOther, sender, CVXLString());
    }
    // Plain Reply stops here with at most one addressee.
    if (signal != kEvReplyAll)
        return;
    auto addOthers = [&](const CVXLAddressee* entry) {
        // Entries with an empty address, the user's own address or the reply-to address are
        // skipped; repeats between To and Cc are kept.
        if (entry && entry->address().length() > 0 && !(entry->address() == ownAddress)
            && !(entry->address() == replyTo))
            addRecipient(contacts, entry->kind(), entry->address(), entry->displayName());
    };
    for (std::uint32_t i = 0; i < summary.toCount(); ++i)
        addOthers(summary.toAt(static_cast<int>(i)));
    for (std::uint32_t i = 0; i < summary.ccCount(); ++i)
        addOthers(summary.ccAt(static_cast<int>(i)));
}

void CVXLMessageListJob::postSave()
{
    const CVXLMessageSummary* record = layout_.selectedRecord();
    // With no row selected the request still goes out, with an empty message id, if there is a
    // target.
    saveRequest_.messageId = record ? record->messageId() : CVXLString();
    saveRequest_.kind = listMode_;
    if (CVXLEventHandler* target = requestTarget())
        post(target, &saveRequest_);
}

void CVXLMessageListJob::postResend()
{
    CVXLMessageSummary* record = layout_.selectedRecord();
    if (!record || resendRequest_.isBusy())
        return;
    // The row's outbound state is set before the post, and the layout is redrawn after it even
    // when there is no queue to take the request.
    record->setOutboundState(4);
    resendRequest_.messageId = record->messageId();
    // Resend is offered for a failed row alone, and a failed message is the
    // queue's: no stored message is sent again.
    if (CVXLEventHandler* queue = services() ? services()->outboundQueue() : nullptr)
        post(queue, &resendRequest_);
    updateLayout();
}

void CVXLMessageListJob::postForward()
{
    CVXLString recipients;
    CVXLContactListElement* contacts = globalContactContainer();
    // Null entries are skipped without adding a comma, so entries a, null, b give "a,b"; with no
    // container the to-list is empty.
    for (std::uint32_t i = 0; contacts && i < contacts->count(); ++i) {
        const CVXLAddressee* entry = contacts->at(i);
        if (!entry)
            continue;
        if (recipients.length() > 0)
            recipients += ",";
        recipients += entry->address();
    }
    forwardRequest_.toList = recipients;
    forwardRequest_.ccList = CVXLString();
    forwardRequest_.bccList = CVXLString();
    post(&service_, &forwardRequest_);
}
