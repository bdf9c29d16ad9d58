/*
 * Runs the Send path of the composer job. checksPass compares the selected media and the
 * recipients with the scenario's limits. submit validates the layout, picks the VRAX job or the
 * outbound queue by whether the scenario is a configuration, and then either posts at once or
 * defers while the same reusable request member is still busy; either way it moves to Sending.
 * postSubmit fills that member and records it in postedThisRun_, so answers to earlier runs can be
 * told apart. showOutcome picks its notice from submitAccepted_, which is set before it is called,
 * and moves to SentNotice.
 */
#include "engine/screens/jobs/VXLComposeJob.h"

#include "engine/access/MediaAccessManager.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatformMediaSource.h"
#include "engine/core/scenario/ScenarioCodes.h"
#include "engine/core/scenario/ScenarioField.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/media/VXLMediaRef.h"
#include "engine/media/VXLMediaStoreManager.h"
#include "engine/messaging/outbound/OutboundQueueManager.h"
#include "engine/messaging/store/VXLAddressee.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/screens/elements/VXLContactListElement.h"
#include "engine/screens/elements/VXLDisplayTextElement.h"
#include "engine/screens/elements/VXLMediaListElement.h"
#include "engine/screens/services/VXLScreenServices.h"

#include <algorithm>
#include <vector>

// The checks before a Send, the submit to the outbound queue or the VRAX
// job, and the notice of its outcome.

namespace {

// Selected items whose MIME type begins with the prefix.
std::int32_t countSelected(CVXLScreenServices* screen, const char* prefix)
{
    // With no screen services or media manager every count is zero, and a zero count never exceeds
    // a limit, so the checks pass.
    CMediaAccessManager* media = screen ? screen->mediaAccess() : nullptr;
    if (!media)
        return 0;
    std::int32_t count = 0;
    for (const CVXLMediaItem* item : media->selectedMedia()) {
        const CVXLMediaRef* ref = item ? item->mediaRef().get() : nullptr;
        // A match at position zero means the MIME type starts with the prefix, so "image/png"
        // counts for "image/". Items without a media reference are not counted.
        if (ref && ref->getMimeType().find(prefix) == 0)
            ++count;
    }
    return count;
}

// How many of a kind the field takes: its limit for the type (one not
// written does not limit, -1); a scenario without the field takes none.
std::int32_t limitOf(const CScenarioField* field, std::int32_t typeCode)
{
    if (!field)
        return 0;
    const CScenarioFieldDescription& description = field->fieldDescription();
    // A type the field does not list gives a negative index, and the first type's limit is used
    // instead.
    const int at = description.typeIndex(typeCode);
    const std::uint32_t index = at < 0 ? 0 : static_cast<std::uint32_t>(at);
    return description.upperLimit(index);
}

bool exceeds(std::int32_t count, std::int32_t limit)
{
    // A negative limit never refuses. For example, count 3 against limit 2 refuses, and against -1
    // it does not. A missing field gives limit 0, so even one item refuses.
    return limit >= 0 && count > limit;
}

std::uint32_t recipientCount(const CVXLContactListElement* contacts)
{
    return contacts ? contacts->count() : 0;
}

} // namespace

bool CVXLComposeJob::checksPass()
{
    // Only the first field of list type is checked against its image and video limits, one per
    // type name; the break below stops after it whether or not it refused.
    for (std::uint32_t i = 0; i < scenario_.fieldCount(); ++i) {
        const CScenarioField* field = scenario_.fieldAt(i);
        const CScenarioFieldDescription& description = field->fieldDescription();
        if (description.typeCode() != kFieldTypeList)
            continue;
        for (std::uint32_t t = 0; t < description.typeNameCount(); ++t) {
            const std::int32_t kind = scenarioFieldTypeOf(description.typeName(t).c_str());
            const char* prefix = kind == kFieldImages ? "image/" : kind == kFieldVideos ? "video/" : nullptr;
            const std::int32_t limit = description.upperLimit(t);
            if (prefix && exceeds(countSelected(services(), prefix), limit)) {
                // The refusal shows the field's first value as the text of the field notice.
                showInfoText(field->values().at(0), kNoticeFieldText, 0, 1);
                return false;
            }
        }
        break;
    }
    // Each count is taken once here. A scenario lacking the field for a kind with any selection
    // refuses with that kind's error code, not a field notice.
    const struct {
        std::int32_t type;
        std::int32_t count;
        std::int32_t error;
    } checks[] = {
        {kFieldVideos, countSelected(services(), "video/"), kErrorNoVideos},
        {kFieldImages, countSelected(services(), "image/"), kErrorNoImages},
        {kFieldAddressList, static_cast<std::int32_t>(recipientCount(globalContactContainer())),
            kErrorNoContacts},
    };
    for (const auto& check : checks) {
        const CScenarioField* field = scenario_.findField(check.type);
        if (!exceeds(check.count, limitOf(field, check.type)))
            continue;
        if (field)
            showInfoText(field->values().at(0), kNoticeFieldText, 0, 1);
        else
            showError(check.error);
        return false;
    }
    return true;
}

void CVXLComposeJob::fillConfigRecord()
{
    // The record is reset first because fields are appended below, so a second Send would
    // otherwise carry the previous run's fields too.
    configRecord_ = CVRAXMessageRecord();
    configRecord_.priority = static_cast<std::int32_t>(layout_.preparedFlag());
    configRecord_.scenarioId = scenario_.id();
    configRecord_.cookie = scenario_.cookie();
    for (std::uint32_t i = 0; i < scenario_.fieldCount(); ++i) {
        const CScenarioField* source = scenario_.fieldAt(i);
        CVRAXMessageRecord::Field field;
        field.id = source->fieldId();
        field.type = source->fieldDescription().typeCode();
        field.outgoing = source->outgoing();
        for (std::uint32_t v = 0; v < source->values().count(); ++v)
            field.values.insertAt(source->values().at(static_cast<int>(v)), -1);
        configRecord_.fields.push_back(field);
    }
}

CVXLHsmState CVXLComposeJob::submit()
{
    // An incomplete layout goes to Incomplete and nothing is posted.
    if (!layout_.validate(false))
        return transition(&CVXLComposeJob::Incomplete);
    if (!submitTarget()) {
        // Nothing would answer it: refused at once, as a failed answer is,
        // and the message stays as it was composed.
        logNoSubmitTarget();
        // A failed outcome is shown, with the reply code chosen by the scenario kind so
        // showOutcome picks the matching failure notice.
        submitAccepted_ = false;
        return showOutcome(isConfiguration() ? kReplyConfigure : kReplySubmit);
    }
    // The request is still out for an earlier Send: that answer is awaited,
    // then this one goes (onEvent).
    submitAfterEarlier_ = submitRequest().isBusy();
    if (!submitAfterEarlier_)
        postSubmit();
    return transition(&CVXLComposeJob::Sending);
}

CVXLEventHandler* CVXLComposeJob::submitTarget()
{
    CVXLScreenServices* s = services();
    if (!s)
        return nullptr;
    return isConfiguration() ? s->vraxJob() : s->outboundQueue();
}

CVXLEvent& CVXLComposeJob::submitRequest()
{
    if (isConfiguration())
        return configEvent_;
    return submitEvent_;
}

void CVXLComposeJob::logNoSubmitTarget() const
{
    VXL_LOG_FAILURE("composer: no %s to send \"%s\" to", isConfiguration() ? "VRAX job" : "outbound queue",
        scenarioName_.c_str());
}

void CVXLComposeJob::logRefusedAfterLeaving(std::int32_t result) const
{
    VXL_LOG_FAILURE("composer: a message sent before the composer was left was not queued (%d)",
        static_cast<int>(result));
}

bool CVXLComposeJob::postSubmit()
{
    // The target is looked up again because a deferred post runs later, after the earlier answer,
    // when it may be gone.
    CVXLEventHandler* target = submitTarget();
    if (!target)
        return false;
    if (isConfiguration()) {
        fillConfigRecord();
        // The server error fields are cleared so an earlier answer's error is not read as this
        // one's.
        configEvent_.message = &configRecord_;
        configEvent_.serverErrorCode = 0;
        configEvent_.serverErrorText = CVXLString();
        postedThisRun_ = &configEvent_;
        post(target, &configEvent_);
        return true;
    }
    postedThisRun_ = &submitEvent_;
    submitted_ = scenario_;
    submitEvent_.screen = &submitted_;
    // Recipients are rebuilt from the global contact list on every post, skipping null entries.
    submitEvent_.recipients.clear();
    if (CVXLContactListElement* contacts = services()->globalContacts())
        for (std::uint32_t i = 0; i < contacts->count(); ++i)
            if (const CVXLAddressee* entry = contacts->at(i))
                submitEvent_.recipients.insertAt(entry->address(), -1);
    // The previous memo is dropped before the new audio is taken. memo_ keeps the taken audio even
    // when it is not an outbound voice memo, in which case the submit carries none.
    dropVoiceMemo();
    memo_ = layout_.takeAudio();
    submitEvent_.voiceMemo = dynamic_cast<COutboundVoiceMemo*>(memo_);
    if (memo_ && !submitEvent_.voiceMemo)
        VXL_LOG_INFO("composer: an audio annotation that cannot be read was left out");
    submitEvent_.priority = static_cast<std::uint8_t>(layout_.preparedFlag());
    post(target, &submitEvent_);
    return true;
}

CVXLHsmState CVXLComposeJob::showOutcome(std::int32_t reply)
{
    std::uint32_t notice;
    if (reply == kReplyConfigure)
        notice = submitAccepted_ ? kNoticeConfigured : kNoticeConfigFailed;
    else if (submitAccepted_)
        notice = isRecipientScenario() ? kNoticeBeingSent : kNoticeMediaSent;
    else {
        // A refused submit shows the queue-full notice only when the outbound queue exists and
        // reports full; otherwise it shows the general send failure.
        const COutboundQueueManager* queue = services() ? services()->outboundQueue() : nullptr;
        notice = queue && queue->isFull() ? kNoticeQueueFull : kNoticeSendFailed;
    }
    showInfo(notice, 0, 1);
    return transition(&CVXLComposeJob::SentNotice);
}
