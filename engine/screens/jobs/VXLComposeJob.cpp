/*
 * Runs the message composer as a state machine. init reads the properties that seed a run, and
 * LoadingScenario asks the Scenario Manager for the form. Editing turns keys and replies into
 * media picks, help and a Send, and Sending waits for the answer before the sent notice and a
 * possible hand-off to the thread. The requests are members kept from run to run: onEvent uses
 * postedThisRun_ and staleScenarioReply_ to tell a reply to this run from one left by an earlier
 * run, finishes stale ones and posts any Send that waited for them. finish tells the owner the
 * result and ends in Ended.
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

CVXLComposeJob::CVXLComposeJob()
    : CVXLUiJob(&CVXLComposeJob::Initial, kFirstExternalCode)
{
}

CVXLComposeJob::~CVXLComposeJob()
{
    // helpList_ is cleared before helpTexts_ deletes its elements, because the list holds the same
    // elements the container owns.
    dropVoiceMemo();
    helpList_.clear();
    helpTexts_.deleteAll();
}

bool CVXLComposeJob::isRecipientScenario() const
{
    return isRecipientVariable(scenarioName_.c_str());
}

bool CVXLComposeJob::hasRequestsOut() const
{
    // Each of the four requests is checked in turn; one still held by a receiver means an answer
    // is outstanding.
    for (const CVXLEvent* request :
        {static_cast<const CVXLEvent*>(&submitEvent_), static_cast<const CVXLEvent*>(&configEvent_),
            static_cast<const CVXLEvent*>(&scenarioRequest_), static_cast<const CVXLEvent*>(&mediaEvent_)}) {
        if (isWithReceiver(*request))
            return true;
    }
    return false;
}

void CVXLComposeJob::init()
{
    CVXLUiJob::init();
    // The owner and an empty media link are set even when prepare refuses; a refused prepare then
    // leaves every other field as the last run left it.
    const bool accepted = layout_.prepare();
    layout_.setOwner(this);
    layout_.setMediaLink(CVXLString(), CVXLString());
    if (!accepted)
        return;
    layout_.setState(0);
    // Every accepted run starts from an empty form with no thread, summary, album, pending Send or
    // stale reply.
    scenario_.clear();
    helpLink_ = CVXLString();
    threadId_ = CVXLString();
    summary_ = nullptr;
    album_ = CVXLAlbum();
    layout_.setAlbum(nullptr);
    exitAfterSubmit_ = false;
    continueAfterAdd_ = false;
    submitAccepted_ = false;
    submitAfterEarlier_ = false;
    postedThisRun_ = nullptr;
    staleScenarioReply_ = false;
    scenarioName_ = property(kPropertyScenario).toString();
    // gcOp_ picks the prefill: 1 takes the message summary for the subject, 2 copies the album, 3
    // shows the destination's icon; without the property it is 0 and nothing is prefilled.
    gcOp_ = hasProperty(kPropertyGcOp) ? property(kPropertyGcOp).toInt() : 0;
    if (gcOp_ == 1)
        summary_ = dynamic_cast<CVXLMessageSummary*>(
            static_cast<CVXLObject*>(property(kPropertyMessageSummary).reference()));
    // The album is copied, so a later change to the property's object reaches the composer only on
    // a Recheck.
    if (gcOp_ == 2)
        if (auto* album
            = dynamic_cast<CVXLAlbum*>(static_cast<CVXLObject*>(property(kPropertyAlbum).reference())))
            album_ = *album;
    if (gcOp_ == 3) {
        layout_.setState(3);
        const CVXLString destination = property(kPropertyDestination).toString();
        CVXLString link, type;
        if (services() && services()->coolSiteIcon(destination, &link, &type))
            layout_.setMediaLink(link, type);
    }
    // The activity begins once per run; the flag lets endActivity end it at most once.
    setActivityFlag(true);
    if (services())
        services()->beginActivity();
}

void CVXLComposeJob::endActivity()
{
    if (!activityFlag())
        return;
    setActivityFlag(false);
    if (services())
        services()->endActivity();
}

void CVXLComposeJob::dropVoiceMemo()
{
    // The memo belongs to the job; the request's pointer is cleared with it, so submitEvent_ never
    // keeps the deleted memo.
    delete memo_;
    memo_ = nullptr;
    submitEvent_.voiceMemo = nullptr;
}

std::int32_t CVXLComposeJob::onFinished()
{
    // The base's finish runs first; its state is returned after the run's leftovers are cleared.
    const std::int32_t state = CVXLUiJob::onFinished();
    // Stopped from outside while its Send waited for an earlier answer:
    // nothing posts that Send now, and nothing shows it.
    if (submitAfterEarlier_) {
        submitAfterEarlier_ = false;
        logRefusedAfterLeaving(kResultCancelled);
    }
    // The program reads the thread once the job has told it 57.
    if (threadId_.length() > 0)
        setProperty(kPropertyThread, CVXLVariant(threadId_));
    layout_.setAlbum(nullptr);
    album_ = CVXLAlbum();
    endActivity();
    // A memo the queue has yet to answer for is read until it has.
    if (!submitEvent_.isBusy())
        dropVoiceMemo();
    helpList_.clear();
    helpTexts_.deleteAll();
    summary_ = nullptr;
    return state;
}

void CVXLComposeJob::receive(CVXLEvent* event)
{
    // A run ended from outside reads nothing more: its refused Send would
    // wait unread for a next run that may never come.
    if (event == &submitEvent_ && event == postedThisRun_ && event->kind() == kEventReply
        && !event->succeeded() && (runState() == kHandlerStopping || runState() == kHandlerFinished)) {
        // Only a failed reply to this run's Send that arrives while the job is stopping or
        // finished is logged here; refusalLogged_ keeps the stale-reply branch of onEvent from
        // logging it again.
        logRefusedAfterLeaving(event->result());
        refusalLogged_ = true;
    }
    CVXLUiJob::receive(event);
}

void CVXLComposeJob::onEvent(CVXLEvent* event)
{
    // An event the filter takes goes no further.
    if (filterEvent(event) != 0)
        return;
    if (event == &scenarioRequest_ && staleScenarioReply_) {
        // The answer to a run that has ended: done with, then this run asks.
        // With nothing to ask now, its load fails as with a failed answer.
        staleScenarioReply_ = false;
        // The stale answer is finished before the new ask, because the same request object is
        // posted again.
        finishEvent(event);
        if (askForScenario())
            return;
        logNoScenarioManager();
        // Without a Scenario Manager the request is failed and dispatched, so LoadingScenario
        // shows the load error as for a failed answer.
        scenarioRequest_.setResult(kResultFailed);
        dispatch(&scenarioRequest_);
        return;
    }
    if ((event == &submitEvent_ || event == &configEvent_) && event != postedThisRun_) {
        // The answer to the Send of a run that has ended, never this run's:
        // done with, and the memo that Send carried with it. A Send of this
        // run that waited for it goes now; with nothing to take it then, it
        // fails as with a failed answer.
        const bool waited = submitAfterEarlier_ && event == &submitRequest();
        if (event == &submitEvent_) {
            if (!event->succeeded() && !refusalLogged_)
                logRefusedAfterLeaving(event->result());
            refusalLogged_ = false;
            dropVoiceMemo();
        }
        // The stale request is finished before postSubmit, so the same object can be posted again.
        finishEvent(event);
        if (!waited)
            return;
        // This point is reached only when this run's Send was held back (submitAfterEarlier_) and
        // the finished event is the one submitRequest gives.
        submitAfterEarlier_ = false;
        if (postSubmit())
            return;
        logNoSubmitTarget();
        event->setResult(kResultFailed);
        dispatch(event);
        return;
    }
    // Only replies with codes from kReplySubmit to kReplyMediaAdded reach the state machine; every
    // event, dispatched or not, is finished afterwards.
    const std::int32_t code = event->effectiveCode();
    if (event->kind() == kEventReply && code >= kReplySubmit && code <= kReplyMediaAdded)
        dispatch(event);
    finishEvent(event);
}

void CVXLComposeJob::onLayoutAction(std::uint32_t eventId)
{
    // Each composer action maps to one key signal, which is posted rather than handled at once; an
    // action not in the table is dropped.
    static constexpr struct {
        std::uint32_t action;
        std::int32_t signal;
    } kSignals[] = {
        {kLayoutActionExit, kSignalKeyExit},
        {kLayoutActionContinue, kSignalKeyContinue},
        {kLayoutActionBack, kSignalKeyBack},
        {kLayoutActionCancel, kSignalKeyCancel},
        {kLayoutActionModify, kSignalKeyModify},
        {kLayoutActionUpdate, kSignalKeyUpdate},
        {kLayoutActionHelp, kSignalKeyHelp},
    };
    for (const auto& entry : kSignals) {
        if (layoutEventId(kLayoutMessageComposer, entry.action) == eventId) {
            postSignal(entry.signal);
            return;
        }
    }
}

bool CVXLComposeJob::addMediaFile(const CVXLString& path, std::uint16_t storageId)
{
    CMediaAccessManager* media = services() ? services()->mediaAccess() : nullptr;
    // Only one add runs at a time: with a request out, or with no manager, nothing is posted and
    // false tells the caller that no add started.
    if (!media || mediaEvent_.isBusy())
        return false;
    const CVXLMediaStoreManager* stores = CVXLMediaStoreManager::instance();
    // Without a store manager the location is 0.
    mediaEvent_.location = stores ? stores->locationById(storageId) : 0;
    mediaEvent_.name = CVXLString();
    mediaEvent_.path = path;
    // Editing turns this signal into AddingMedia, which waits for kReplyMediaAdded.
    postSignal(kSignalAddingMedia);
    post(media, &mediaEvent_);
    return true;
}

bool CVXLComposeJob::removeMediaItem(const CVXLMediaItem& item)
{
    CMediaAccessManager* media = services() ? services()->mediaAccess() : nullptr;
    // Only a selected item is toggled, so the toggle always deselects; the Recheck then rebuilds
    // the form.
    if (!media || !media->isSelected(item))
        return false;
    media->toggleSelection(item);
    postSignal(kSignalRecheck);
    return true;
}

// True while an add is running or once one is started, so callers wait for kReplyMediaAdded; false
// means the lists match the selection. Ids the lists dropped are deselected first, then at most
// one owned, unselected item is added per call. For example, with a and b in the lists and only a
// selected, b is added and true is returned; after its reply the Recheck calls again and gets
// false.
bool CVXLComposeJob::followMediaLists()
{
    CMediaAccessManager* media = services() ? services()->mediaAccess() : nullptr;
    if (!media)
        return false;
    if (mediaEvent_.isBusy())
        return true;
    const std::array<CVXLMediaListElement*, 3> lists = mediaLists();
    for (CVXLMediaListElement* list : lists) {
        if (!list)
            continue;
        for (const CVXLString& id : list->takeRemoved())
            for (CVXLMediaItem* item : media->selectedMedia())
                if (item->id() == id)
                    removeMediaItem(*item);
    }
    // The selection is read after the removals above.
    const std::vector<CVXLMediaItem*> selected = media->selectedMedia();
    for (CVXLMediaListElement* list : lists) {
        for (std::uint32_t i = 0; list && i < list->count(); ++i) {
            const CVXLMediaItem* item = list->at(i);
            // An item the list does not own, or one whose id is already selected, is skipped.
            if (!list->owns(item)
                || std::any_of(selected.begin(), selected.end(),
                    [item](const CVXLMediaItem* held) { return held->id() == item->id(); }))
                continue;
            // The window's files are on the phone.
            return addMediaFile(item->id(), CVXLPlatformMediaSource::kStoreId);
        }
    }
    return false;
}

std::array<CVXLMediaListElement*, 3> CVXLComposeJob::mediaLists() const
{
    return {layout_.imageList(), layout_.videoList(), layout_.mixedList()};
}

void CVXLComposeJob::mediaAdded(const CVXLEvent* event)
{
    // A refused file is taken out of every list that owns it; the walk runs from the end, so a
    // removal does not shift rows not yet seen.
    if (!event->succeeded()) {
        VXL_LOG_INFO("composer: \"%s\" could not be added and leaves the message", mediaEvent_.path.c_str());
        for (CVXLMediaListElement* list : mediaLists()) {
            for (std::uint32_t i = list ? list->count() : 0; i-- > 0;) {
                CVXLMediaItem* item = list->at(i);
                if (list->owns(item) && item->id() == mediaEvent_.path)
                    list->remove(item);
            }
        }
    }
    postSignal(kSignalRecheck);
    // A Continue pressed while the add ran is replayed now, posted after the Recheck so the
    // Recheck runs first.
    if (continueAfterAdd_) {
        continueAfterAdd_ = false;
        postSignal(kSignalKeyContinue);
    }
}

CVXLHsmState CVXLComposeJob::finish(std::int32_t result, bool release)
{
    // A Send still waiting for an earlier answer goes no further.
    submitAfterEarlier_ = false;
    if (release)
        releaseLayout();
    // The owner is told the result before the move to Ended.
    notifyOwner(result);
    return transition(&CVXLComposeJob::Ended);
}

// Modify on a contacts or album field asks directly for that picker. Any other field asks for the
// media picker, with a one-shot filter for the field's kind (all media by default) and no
// auto-select.
std::int32_t CVXLComposeJob::modifyResult()
{
    CVXLScreenServices* s = services();
    std::int32_t filter = kMediaFilterAll;
    switch (layout_.currentFieldKind()) {
    case CVXLLayoutMessageComposer::kKindContacts:
        return kEvPickRecipients;
    case CVXLLayoutMessageComposer::kKindAlbum:
        return kEvPickAlbum;
    case CVXLLayoutMessageComposer::kKindVideoList:
        filter = kMediaFilterVideos;
        break;
    case CVXLLayoutMessageComposer::kKindImageList:
        filter = kMediaFilterImages;
        break;
    case CVXLLayoutMessageComposer::kKindMixedList:
        filter = kMediaFilterImagesAndVideos;
        break;
    default:
        break;
    }
    if (s) {
        s->setOneShotFilter(filter);
        s->armNoAutoSelect();
    }
    return kEvPickMedia;
}

CVXLEventHandler* CVXLComposeJob::scenarioManager() const
{
    return services() ? services()->scenarioManager() : nullptr;
}

// The request carries the scenario name and fills scenario_; false means there is no manager, so
// nothing was posted.
bool CVXLComposeJob::askForScenario()
{
    CVXLEventHandler* manager = scenarioManager();
    if (!manager)
        return false;
    scenarioRequest_.setText(scenarioName_);
    scenarioRequest_.setLayout(&scenario_);
    post(manager, &scenarioRequest_);
    return true;
}

void CVXLComposeJob::logNoScenarioManager() const
{
    VXL_LOG_FAILURE("composer: no Scenario Manager to load \"%s\" from", scenarioName_.c_str());
}

void CVXLComposeJob::prefill()
{
    // For gcOp_ 1, "Re:" plus the summary's subject is appended to the subject field's values; for
    // gcOp_ 2, the album is given to the layout before the build.
    if (gcOp_ == 1 && summary_)
        if (CScenarioField* subject = scenario_.findField(kFieldSubject)) {
            CVXLString text("Re:");
            text += summary_->subject().c_str();
            subject->values().append(text);
        }
    if (gcOp_ == 2)
        layout_.setAlbum(&album_);
    layout_.build(&scenario_);
}

CVXLHsmState CVXLComposeJob::Initial(const CVXLEvent*)
{
    // Initial only sets Composing; kSignalInit then chooses the first real state.
    setState(&CVXLComposeJob::Composing);
    return handled();
}

CVXLHsmState CVXLComposeJob::Composing(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalInit: {
        const COutboundQueueManager* queue = services() ? services()->outboundQueue() : nullptr;
        // A full outbound queue blocks only a recipient scenario, which goes to QueueFull; a
        // missing Scenario Manager fails the load at once.
        if (isRecipientScenario() && queue && queue->isFull()) {
            setState(&CVXLComposeJob::QueueFull);
        } else if (!scenarioManager()) {
            // Nothing would answer the load: it fails at once, as with a
            // failed answer.
            logNoScenarioManager();
            showError(kResultFailed);
            setState(&CVXLComposeJob::LoadFailed);
        } else {
            setState(&CVXLComposeJob::LoadingScenario);
        }
        return handled();
    }
    // A resume with Back keeps the composer as it is; one with Exit leaves.
    case kResumeBack:
        return handled();
    case kResumeExit:
        return finish(kEvExit);
    }
    return super(&CVXLComposeJob::Working);
}

CVXLHsmState CVXLComposeJob::QueueFull(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        showInfo(kNoticeQueueFull, 0, 1);
        return handled();
    }
    return super(&CVXLComposeJob::Composing);
}

CVXLHsmState CVXLComposeJob::LoadingScenario(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        startChild43();
        // A request still out is that of a run which ended before its
        // answer came: that answer is awaited, then this run asks (onEvent).
        staleScenarioReply_ = scenarioRequest_.isBusy();
        if (!staleScenarioReply_)
            askForScenario();
        return handled();
    case kSignalExit:
        stopCurrentChild();
        return handled();
    case kReplyScenario:
        if (!e->succeeded()) {
            showError(e->result());
            return transition(&CVXLComposeJob::LoadFailed);
        }
        prefill();
        // A form with only help or a title visible is sent at once, without being shown.
        if (scenario_.onlyHelpOrTitleVisible())
            return submit();
        // A configuration is not checked at the start; any other form that fails its check goes to
        // StartRefused, which falls through to Composing for every signal.
        if (!isConfiguration() && !checksPass())
            return transition(&CVXLComposeJob::StartRefused);
        stopCurrentChild();
        showLayout();
        return transition(&CVXLComposeJob::Editing);
    }
    // The spinner's keys leave the load running.
    return super(&CVXLComposeJob::WaitShown);
}

// The composer was never shown: the error's answer, whatever it is, leaves
// with Back.
CVXLHsmState CVXLComposeJob::LoadFailed(const CVXLEvent*)
{
    return super(&CVXLComposeJob::Acknowledging);
}

CVXLHsmState CVXLComposeJob::StartRefused(const CVXLEvent*)
{
    return super(&CVXLComposeJob::Composing);
}

CVXLHsmState CVXLComposeJob::Editing(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalKeyContinue:
        // Continue first adds any file the media window added; continueAfterAdd_ replays Continue
        // once that add's reply has come.
        if (followMediaLists()) {
            continueAfterAdd_ = true;
            return handled();
        }
        return submit();
    case kSignalKeyBack:
        return finish(kEvBack);
    case kSignalKeyExit:
    case kResumeExit:
    case kSignalProgramClose:
        return finish(kEvExit);
    case kSignalKeyCancel:
        return finish(kEvCancel);
    case kSignalKeyModify:
        // Modify stays in Editing; the owner acts on the result it is told.
        notifyOwner(modifyResult());
        return handled();
    case kSignalKeyUpdate:
        // An Update that started an add waits for its reply, whose Recheck redraws the form.
        if (followMediaLists())
            return handled();
        refreshLayout();
        return handled();
    case kResumeAbandoned:
        refreshLayout();
        return handled();
    case kSignalKeyHelp:
        return transition(&CVXLComposeJob::ComposerHelp);
    case kSignalAddingMedia:
        return transition(&CVXLComposeJob::AddingMedia);
    case kReplyMediaAdded:
        mediaAdded(e);
        return handled();
    case kSignalRecheck:
        // For an album message the album property is copied in again and shown.
        if (gcOp_ == 2)
            if (auto* album
                = dynamic_cast<CVXLAlbum*>(static_cast<CVXLObject*>(property(kPropertyAlbum).reference()))) {
                album_ = *album;
                layout_.setAlbum(&album_);
            }
        // The one-shot filter set for a media pick goes back to all media.
        if (services())
            services()->setOneShotFilter(kMediaFilterAll);
        // A failed check goes to EditRefused; its answer asks the owner again for the current
        // field's picker.
        if (!checksPass())
            return transition(&CVXLComposeJob::EditRefused);
        // A file the window added and not yet asked for would be lost with
        // the list built again: it goes first, and the check comes again.
        if (followMediaLists())
            return handled();
        layout_.rebuildCurrentField();
        refreshLayout();
        return handled();
    }
    return super(&CVXLComposeJob::Composing);
}

CVXLHsmState CVXLComposeJob::EditRefused(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
        notifyOwner(modifyResult());
        return transition(&CVXLComposeJob::Editing);
    }
    return super(&CVXLComposeJob::Composing);
}

CVXLHsmState CVXLComposeJob::ComposerHelp(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry: {
        const CScenarioField* help = scenario_.findField(kFieldHelp);
        // Help rows from an earlier visit are freed first; the list is cleared before the
        // container deletes what it points at.
        helpList_.clear();
        helpTexts_.deleteAll();
        helpLink_ = CVXLString();
        if (!help) {
            // Nothing to show: back to the composer at once.
            postSignal(kChildBack);
            return handled();
        }
        for (std::uint32_t i = 0; i < help->values().count(); ++i) {
            auto* text = new CVXLDisplayTextElement;
            // A row the container refuses is deleted and the loop stops there; the rows before it
            // stay.
            if (!text || !helpTexts_.insertAt(text, -1)) {
                delete text;
                break;
            }
            text->setRecordText(help->values().at(static_cast<int>(i)));
            helpList_.append(text);
        }
        if (help->hasHelp())
            helpLink_ = help->helpUrl();
        const CVXLMediaRefHandle none;
        // The first help value is the message; the composer's media is shown beside it only when
        // it has a media link.
        showInfoWithMedia(help->values().at(0), layout_.mediaLink().length() > 0 ? layout_.mediaRef() : none,
            helpList_, 1, layout_.getTitle());
        return handled();
    }
    case kChildContinue:
        // Continue queues the help link, if any, and leaves the composer with Exit; Back and
        // Cancel go back to editing.
        if (helpLink_.length() > 0 && services())
            services()->queueUrlRequest(helpLink_);
        return finish(kEvExit);
    case kChildBack:
    case kChildCancel:
        refreshLayout();
        return transition(&CVXLComposeJob::Editing);
    }
    return super(&CVXLComposeJob::Composing);
}

CVXLHsmState CVXLComposeJob::AddingMedia(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        startChild43();
        return handled();
    case kSignalExit:
        stopCurrentChild();
        return handled();
    case kSignalKeyContinue:
        // A Continue pressed during an add is remembered, and mediaAdded replays it.
        continueAfterAdd_ = true;
        return handled();
    case kReplyMediaAdded:
        mediaAdded(e);
        return transition(&CVXLComposeJob::Editing);
    }
    return super(&CVXLComposeJob::WaitShown);
}

CVXLHsmState CVXLComposeJob::Incomplete(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The form's error text is shown; the answer to it goes back to editing with the form
        // redrawn.
        showInfoText(scenario_.errorText(), kNoticeFieldText, 0, 1);
        return handled();
    case kChildContinue:
    case kChildBack:
        refreshLayout();
        return transition(&CVXLComposeJob::Editing);
    }
    return super(&CVXLComposeJob::Composing);
}

CVXLHsmState CVXLComposeJob::Sending(const CVXLEvent* e)
{
    const std::int32_t s = signalOf(e);
    switch (s) {
    case kSignalEntry:
        startChild43();
        return handled();
    case kSignalExit:
        stopCurrentChild();
        return handled();
    case kReplySubmit:
    case kReplyConfigure: {
        // Submit and Configure replies both record whether the message was accepted and end the
        // activity; only a Submit reply touches the memo and the selections.
        submitAccepted_ = e->succeeded();
        endActivity();
        if (s == kReplySubmit) {
            if (submitAccepted_) {
                // The queue has copied the memo into the message's audio file
                // and the selected media into its item: a next message of
                // this flow starts from what it is given.
                dropVoiceMemo();
                if (CMediaAccessManager* media = services() ? services()->mediaAccess() : nullptr)
                    media->clearAllSelections();
            } else {
                // The message stays as it was composed, memo included.
                submitEvent_.voiceMemo = nullptr;
                // The memo goes back to the layout and the job's pointer is cleared, so
                // dropVoiceMemo does not delete it.
                layout_.restoreAudio(memo_);
                memo_ = nullptr;
            }
            // An Exit taken while the Send was out (leaveWhileSending) is carried out now, after a
            // refusal is logged.
            if (exitAfterSubmit_) {
                if (!submitAccepted_)
                    logRefusedAfterLeaving(e->result());
                stopCurrentChild();
                return finish(kEvExit);
            }
        }
        return showOutcome(s);
    }
    }
    return childLeave(e, &CVXLComposeJob::leaveWhileSending, super(&CVXLComposeJob::Composing));
}

CVXLHsmState CVXLComposeJob::leaveWhileSending(std::int32_t leave)
{
    if (!isConfiguration()) {
        // A posted submit is never taken back: its answer is awaited.
        if (leave == kEvExit)
            exitAfterSubmit_ = true;
        return handled();
    }
    // With no configuration request out, the leave is swallowed and Sending stays.
    if (!configEvent_.isBusy())
        return handled();
    // A configuration still out is cancelled at the service job; Exit then leaves, and any other
    // leave goes back to editing.
    cancelEventsWith(services() ? services()->vraxJob() : nullptr);
    submitAfterEarlier_ = false;
    if (leave == kEvExit) {
        stopCurrentChild();
        return finish(kEvExit);
    }
    refreshLayout();
    return transition(&CVXLComposeJob::Editing);
}

CVXLHsmState CVXLComposeJob::SentNotice(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kResumeExit:
        return finish(kEvExit);
    case kChildContinue:
        // Continue after a refused Send goes back to editing; after an accepted one it acts like
        // Back.
        if (!submitAccepted_) {
            refreshLayout();
            return transition(&CVXLComposeJob::Editing);
        }
        [[fallthrough]];
    case kChildBack:
    case kChildCancel:
        // Back or Cancel after a refused Send leaves with Back.
        if (!submitAccepted_)
            return finish(kEvBack);
        // An accepted recipient Send that is not a configuration goes on to the thread hand-off
        // unless configOption53 holds; anything else ends with Done.
        if (!isConfiguration() && isRecipientScenario() && !(services() && services()->configOption53()))
            return transition(&CVXLComposeJob::ThreadHandoff);
        return finish(kEvDone);
    }
    return super(&CVXLComposeJob::Composing);
}

// No spinner here: the job's own signal waits until a child screen has
// gone, so behind a spinner it would wait for ever.
CVXLHsmState CVXLComposeJob::ThreadHandoff(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry: {
        CVXLContactListElement* contacts = globalContactContainer();
        // The first contact's address becomes the thread; with no contacts the job ends with Done.
        const CVXLAddressee* first = contacts && contacts->count() > 0 ? contacts->at(0) : nullptr;
        if (first) {
            threadId_ = first->address();
            // The property is set here and again from threadId_ in onFinished.
            setProperty(kPropertyThread, CVXLVariant(threadId_));
            postSignal(kSignalThreadSet);
        } else {
            postSignal(kSignalNoThread);
        }
        return handled();
    }
    case kSignalThreadSet:
        return finish(kEvOpenThread);
    case kSignalNoThread:
        return finish(kEvDone);
    }
    return super(&CVXLComposeJob::Composing);
}
