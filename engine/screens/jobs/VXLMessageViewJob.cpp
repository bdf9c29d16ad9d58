/*
 * Shows a message as slides and acts on it, as a hierarchical state machine. A run takes the
 * summary from its property, opens the message to get its part table, and reads the SMIL part into
 * a presentation, or builds one slide from the parts when there is no SMIL part or it holds no
 * slide. It then loads each slide by reading its media one at a time into the layout. Every
 * request goes out through ask(), which remembers it in asked_ and posts it to the premium inbox
 * or the job's message service; onEvent turns only that request's reply into a succeeded or failed
 * signal, with the reply held in reply_ during dispatch. From Viewing, keys change slides, save,
 * delete or forward the message, or hand over to the program and wait for it to resume, while run_
 * holds what one run needs and is reset at each init signal.
 */
#include "engine/screens/jobs/VXLMessageViewJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/settings/VXLConfigItem.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/core/text/VXLRegex.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/messaging/outbound/OutboundQueueManager.h"
#include "engine/messaging/premium/PremiumInboxManager.h"
#include "engine/messaging/store/VXLAddressee.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/screens/elements/VXLContactListElement.h"
#include "engine/screens/layouts/VXLLayoutInformation.h"
#include "engine/screens/services/VXLScreenServices.h"
#include "engine/screens/smil/VXLSlideMediaItem.h"
#include "engine/screens/smil/VXLSlideView.h"
#include "engine/screens/smil/VXLSmilMedia.h"
#include "engine/screens/smil/VXLSmilParser.h"

#include <algorithm>

namespace {

using Job = CVXLMessageViewJob;

// The rows every job shares; each job adds its own two.
constexpr Job::Command kCommands[] = {
    {CVXLLayoutMessageView::kReply, kEvReply},
    {CVXLLayoutMessageView::kReplyAll, kEvReplyAll},
    {CVXLLayoutMessageView::kForward, kEvForward},
    {CVXLLayoutMessageView::kSaveMedia, kEvSaveMedia},
    {CVXLLayoutMessageView::kAssignMedia, kEvAssignMedia},
    {CVXLLayoutMessageView::kAssignAudio, kEvAssignAudio},
    {CVXLLayoutMessageView::kSaveMessage, Job::kSignalSaveMessage},
    {CVXLLayoutMessageView::kPrintMedia, kEvPrintMedia},
    {CVXLLayoutMessageView::kDelete, Job::kSignalDelete},
    {CVXLLayoutMessageView::kNextSlide, Job::kSignalNextSlide},
    {CVXLLayoutMessageView::kPreviousSlide, Job::kSignalPreviousSlide},
    {CVXLLayoutMessageView::kFollowUrl, Job::kSignalFollowUrl},
};

// What every read asks for: any kind of part.
constexpr std::uint32_t kAnyKind
    = CMessageReadRequest::kImages | CMessageReadRequest::kVideos | CMessageReadRequest::kSounds;
// These are the read modes given to readPart: the SMIL part and text media are read with
// kReadText, and any other medium with kReadMedia.
constexpr std::uint32_t kReadMedia = 2;
constexpr std::uint32_t kReadText = 3;

} // namespace

// The three states are the layout states a run can start in, picked by entryMode_; the two
// commands are the job's own rows, looked up after the shared table.
CVXLMessageViewJob::CVXLMessageViewJob(
    int typeId, std::uint32_t location, const std::uint32_t (&states)[3], const Command (&last)[2])
    : CVXLUiJob(&CVXLMessageViewJob::Initial, kFirstExternalCode)
    , typeId_(typeId)
    , location_(location)
    , states_ {states[0], states[1], states[2]}
    , last_ {last[0], last[1]}
{
    // The request and timer events live inside the job, so each is marked as not heap-allocated
    // before it is ever posted.
    for (CVXLEvent* member : std::initializer_list<CVXLEvent*> {
             &opens_[0], &opens_[1], &reads_[0], &reads_[1], &delete_, &save_, &forward_, &timer_})
        member->setHeapAllocated(false);
    layout_.setNavigator(&navigator_);
    // The layout reads the link flag through this pointer; run_ is reassigned, never moved, at
    // each run, so the pointer stays valid for the job's life.
    layout_.setLinkFlag(&run_.link);
}

CVXLMessageViewJob::~CVXLMessageViewJob()
{
    // The slide goes first, then the navigator lets go of the presentation, and only then is the
    // presentation cleared.
    layout_.releaseSlide();
    navigator_.detach();
    presentation_.clear();
}

void CVXLMessageViewJob::init()
{
    CVXLUiJob::init();
    layout_.setOwner(this);
    if (services())
        services()->wireMessageService(service_);
}

std::int32_t CVXLMessageViewJob::onFinished()
{
    // The timer is called off and asked_ cleared, so a tick or a reply arriving after the job has
    // finished is never dispatched as an answer.
    cancelEvent(&timer_);
    asked_ = nullptr;
    const std::int32_t state = CVXLUiJob::onFinished();
    layout_.releaseSlide();
    layout_.setSummary(nullptr);
    navigator_.detach();
    run_.view = nullptr;
    presentation_.clear();
    ownParts_.clear();
    parts_.clear();
    // The media item goes last; the last read request's mediaItems pointer refers to it.
    item_.reset();
    return state;
}

void CVXLMessageViewJob::onLayoutAction(std::uint32_t eventId)
{
    // The first matching row wins. The shared table is searched before the job's own two rows, so
    // an own row for an action the table already maps never fires.
    for (const Command& row : kCommands) {
        if (CVXLLayoutMessageView::eventOf(row.action) == eventId)
            return postSignal(row.signal);
    }
    for (const Command& row : last_) {
        if (CVXLLayoutMessageView::eventOf(row.action) == eventId)
            return postSignal(row.signal);
    }
    // Exit is a hard key of every state, also where the map has no row for it.
    if (CVXLLayoutMessageView::eventOf(kLayoutActionExit) == eventId)
        postSignal(kSignalKeyExit);
}

// The requests' replies come as signal 6 or 7 with the reply at hand; the
// timer comes as itself.
void CVXLMessageViewJob::onEvent(CVXLEvent* event)
{
    // A nonzero filter result means the base class took the event, so it is neither dispatched nor
    // finished here.
    if (filterEvent(event) != 0)
        return;
    const std::int32_t code = event->effectiveCode();
    // Every reply of the job's requests except the timer's becomes a plain succeeded or failed
    // signal; the states read the reply itself from reply_.
    if (event->kind() == kEventReply && code >= kReplyRead && code <= kReplyForward && code != kReplyTimer) {
        // Only the request last asked is answered: one called off when an
        // earlier run ended may come back in this one, and would be taken
        // for the answer of what this run waits for.
        if (event == asked_) {
            asked_ = nullptr;
            const CVXLSimpleEvent outcome(event->succeeded() ? kSignalSucceeded : kSignalFailed);
            // reply_ is set only while the outcome is dispatched, so no state may keep it past its
            // handler.
            reply_ = event;
            dispatch(&outcome);
            reply_ = nullptr;
        }
    } else if (code >= kFirstExternalCode) {
        // Other codes from the first external code up, the timer's among them, reach the machine
        // as they are; lower codes are only finished.
        dispatch(event);
    }
    finishEvent(event);
}

CVXLEventHandler* CVXLMessageViewJob::target()
{
    // In the premium layout state the premium inbox answers the requests when the services have
    // one; in any other case the job's own message service does.
    if (layout_.state() == kPremiumState && services() && services()->premiumInbox())
        return services()->premiumInbox();
    return &service_;
}

void CVXLMessageViewJob::ask(CVXLEvent* request)
{
    // Only the latest request is remembered, so an answer to a request asked before it is finished
    // without being dispatched.
    asked_ = request;
    post(target(), request);
}

CVXLString CVXLMessageViewJob::messageId() const
{
    return run_.summary ? run_.summary->messageId() : CVXLString();
}

void CVXLMessageViewJob::sendOpen(std::uint32_t mode)
{
    parts_.reset(run_.partCount);
    // The reopen is asked while the first open's failed reply is still in hand, so each mode has
    // its own request object. Mode 1 also marks the open as from the network with the charge
    // accepted, and the open fills the part table, sized to the run's part count, in place.
    CMessageOpenRequest& open = opens_[mode ? 1 : 0];
    open.messageId = messageId();
    open.partCount = run_.partCount;
    open.partArray = parts_.data();
    open.fromNetwork = mode;
    open.chargeAccepted = static_cast<std::uint8_t>(mode);
    ask(&open);
}

void CVXLMessageViewJob::attachNavigator()
{
    navigator_.attach(&presentation_);
    navigator_.first();
    layout_.setSlideCount(static_cast<std::int32_t>(navigator_.count()));
}

void CVXLMessageViewJob::startSlide()
{
    // Loading stays on until slideLoaded, and any link found on the previous slide is forgotten.
    layout_.setLoading(true);
    run_.link = 0;
    run_.linkText = CVXLString();
    run_.view = navigator_.currentView();
    run_.medium = run_.view ? run_.view->media.head() : nullptr;
    if (run_.view) {
        // A zero duration leaves the layout's duration as it was.
        if (run_.view->duration != 0)
            layout_.setDuration(run_.view->duration);
        layout_.setPosition(run_.view->position);
    }
}

// A read is asked while the reply of the one before may still be in hand:
// the two requests take turns.
void CVXLMessageViewJob::readPart(std::uint32_t part, std::uint32_t mode)
{
    // The two requests alternate: starting from none, the first read uses reads_[0], the next
    // reads_[1], then reads_[0] again. The new media item replaces the one the last read filled,
    // which takeMedium has already used.
    read_ = &reads_[read_ == &reads_[0] ? 1 : 0];
    item_ = std::make_unique<CVXLMediaItem>();
    read_->messageId = messageId();
    read_->kind = location_;
    read_->firstPart = part;
    read_->partCount = 1;
    read_->mediaItems = item_.get();
    read_->mediaFilter = kAnyKind;
    read_->readMode = mode;
    read_->text = CVXLString();
    ask(read_);
}

CVXLMessageViewJob::Next CVXLMessageViewJob::readNextMedium()
{
    if (!run_.medium)
        return Next::Done;
    run_.reading = static_cast<const CVXLSmilMedia*>(run_.medium->object);
    // The cursor moves on before the lookup, so each medium is tried once even when its part is
    // missing.
    run_.medium = run_.medium->next;
    int part = -1;
    // A part recorded by buildSingleSlide for this medium is used first, with the last matching
    // pair winning; failing that, the part is looked up by the medium's source name.
    for (const auto& [medium, index] : ownParts_) {
        if (medium == run_.reading)
            part = index;
    }
    if (part < 0)
        part = parts_.findPart(run_.reading->src);
    if (part < 0) {
        VXL_LOG_INFO(
            "message view: no part of %s for \"%s\"", messageId().c_str(), run_.reading->src.c_str());
        return Next::Missing;
    }
    // Text and text-stream media are read as text, and everything else as media.
    const bool text = run_.reading->kind == kSmilText || run_.reading->kind == kSmilTextStream;
    readPart(static_cast<std::uint32_t>(part), text ? kReadText : kReadMedia);
    return Next::Reading;
}

void CVXLMessageViewJob::takeMedium(const CVXLEvent&)
{
    const CVXLSmilMedia* medium = run_.reading;
    CVXLMediaItem* item = item_.get();
    if (!medium || !item)
        return;
    if (medium->kind == kSmilText || medium->kind == kSmilTextStream) {
        // The reply's text is used when it has any, and the media item's info text otherwise.
        const CVXLString& text = read_->text.length() ? read_->text : item->infoText();
        layout_.setText(text);
        CVXLRegex link;
        link.compile("(http://[-a-zA-Z0-9_=+%~@:?&()#.,;/]+)");
        if (!run_.link && link.exec(text.c_str())) {
            run_.linkText = link.group(1, text);
            run_.link = 1;
        }
        return;
    }
    if (medium->kind == kSmilAudio) {
        layout_.setAudio(item->mediaRef());
        // The audio is locked when its item is save-locked or DRM-protected.
        layout_.setAudioLocked(item->saveLocked() || item->drmProtected());
        return;
    }
    auto* element = new CVXLSlideMediaItem;
    if (!element)
        return;
    element->setValues(100, 100, 0, 0);
    // An image or video element is save-locked like its item, and a DRM-protected item also locks
    // assigning.
    element->setSaveLocked(item->saveLocked());
    if (item->drmProtected())
        element->setAssignLocked(true);
    element->setMedium(item->mediaRef());
    layout_.addElement(element);
}

void CVXLMessageViewJob::slideLoaded()
{
    layout_.setLoading(false);
    layout_.setSlideCount(static_cast<std::int32_t>(navigator_.count()));
}

void CVXLMessageViewJob::moveSlide(bool forward)
{
    // The link flag is cleared and the slide released before the move, so the next Loading starts
    // on an empty slide.
    run_.link = 0;
    layout_.releaseSlide();
    if (forward)
        navigator_.next();
    else
        navigator_.previous();
}

void CVXLMessageViewJob::takeContacts(bool everyone)
{
    CVXLContactListElement* contacts = globalContactContainer();
    if (!contacts || !run_.summary)
        return;
    contacts->clear();
    const CVXLString& sender = run_.summary->fromAddress();
    // The sender comes first, with kind 2 and the summary's sender name, and only when it has an
    // address.
    if (sender.length()) {
        if (CVXLAddressee* entry = contacts->addNew())
            entry->set(2, sender, run_.summary->fromName());
    }
    if (!everyone)
        return;
    CVXLString own;
    if (services())
        services()->configString(kCfgUserIdentity, own);
    // With everyone set, each To and Cc entry is added except one equal to the user's identity
    // from configuration; with no services that identity stays empty.
    auto add = [&](const CVXLAddressee* from) {
        if (!from || from->address() == own)
            return;
        if (CVXLAddressee* entry = contacts->addNew())
            entry->set(from->kind(), from->address(), from->displayName());
    };
    for (std::uint32_t i = 0; i < run_.summary->toCount(); ++i)
        add(run_.summary->toAt(static_cast<int>(i)));
    for (std::uint32_t i = 0; i < run_.summary->ccCount(); ++i)
        add(run_.summary->ccAt(static_cast<int>(i)));
}

CVXLHsmState CVXLMessageViewJob::showAndView()
{
    // The view is redrawn when it is still shown, and shown afresh when a handover or a delete
    // released it.
    if (isLayoutShown())
        updateLayout();
    else
        showLayout();
    return transition(&CVXLMessageViewJob::Viewing);
}

CVXLHsmState CVXLMessageViewJob::handOver(std::int32_t result)
{
    releaseLayout();
    // The handed result tells WaitingForProgram whether a finished subflow was a forward that
    // needs confirming.
    run_.handed = result;
    notifyOwner(result);
    return transition(&CVXLMessageViewJob::WaitingForProgram);
}

CVXLHsmState CVXLMessageViewJob::fail(std::int32_t code)
{
    showError(code);
    return transition(&CVXLMessageViewJob::Failed);
}

CVXLHsmState CVXLMessageViewJob::failWith(const CVXLEvent& event)
{
    showEventError(event);
    return transition(&CVXLMessageViewJob::Failed);
}

CVXLHsmState CVXLMessageViewJob::leaveWith(std::int32_t result)
{
    // The events tied to the current request target are called off first, and then the job ends
    // with the result.
    cancelEventsWith(target());
    return endJob(result);
}

CVXLHsmState CVXLMessageViewJob::Initial(const CVXLEvent*)
{
    setState(&CVXLMessageViewJob::Top);
    return handled();
}

CVXLHsmState CVXLMessageViewJob::Top(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalInit: {
        // Each run starts from a fresh Run and a released slide.
        run_ = Run {};
        layout_.releaseSlide();
        // entryMode_ picks the starting layout state, and any value of 3 or more falls back to the
        // first, so mode 5 starts in states_[0].
        layout_.setState(states_[entryMode_ < 3 ? entryMode_ : 0]);
        layout_.setOwner(this);
        // A run without a title has none: not the one a run before was given.
        layout_.setTitle(hasProperty(kPropertyTitle) ? property(kPropertyTitle).toString() : CVXLString());
        // The summary is whatever the program put in the summary property; it may be null, and
        // then the run has no parts.
        run_.summary = static_cast<CVXLMessageSummary*>(property(kPropertySummary).reference());
        layout_.setSummary(run_.summary);
        // The mode is used once, so a later run without a new mode starts in states_[0].
        entryMode_ = 0;
        // A visual-slide property of 1 starts the run in media view, with the navigator walking
        // visual slides only.
        const bool visual = hasProperty(kPropertyVisualSlide) && property(kPropertyVisualSlide).toInt() == 1;
        navigator_.detach();
        navigator_.setAllSlides(!visual);
        layout_.setMediaView(visual);
        layout_.setLoading(true);
        presentation_.clear();
        ownParts_.clear();
        save_.kind = kSaveLocation;
        startChild(&service_);
        // A summary with charge text asks the user first through Notice; any other run opens at
        // once.
        if (run_.summary && run_.summary->hasChargeText())
            setState(&CVXLMessageViewJob::Notice);
        else
            setState(&CVXLMessageViewJob::Opening);
        return handled();
    }
    case kSignalSucceeded:
    case kSignalFailed:
    // A reply, outcome or tick that reaches a state no longer waiting for it ends up here and is
    // dropped.
    case kReplyTimer:
        // An answer nobody waits for any more.
        return handled();
    }
    return super(&CVXLMessageViewJob::Working);
}

CVXLHsmState CVXLMessageViewJob::Notice(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The charge text is shown for confirmation. Continuing opens the message, and the other
        // answers go to Acknowledging.
        showInfoText(run_.summary->chargeText(), 0, CVXLLayoutInformation::kModeConfirmDraft, 1);
        return handled();
    case kChildContinue:
        return transition(&CVXLMessageViewJob::Opening);
    }
    return super(&CVXLMessageViewJob::Acknowledging);
}

CVXLHsmState CVXLMessageViewJob::Opening(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The part count is capped at the open request's maximum, and is 0 without a summary.
        run_.partCount = run_.summary
            ? std::min(run_.summary->getTotalMediaParts(), CMessageOpenRequest::kMaxPartCount)
            : 0;
        // The entry may not change state (the state machine aborts): a
        // message without parts fails from its own signal.
        if (run_.partCount == 0)
            postSignal(kSignalLoadNext);
        else
            sendOpen(0);
        return handled();
    case kSignalLoadNext:
        // One left from an earlier run's slide changes nothing.
        return run_.partCount == 0 ? fail(kErrorPartMissing) : handled();
    case kSignalSucceeded:
        stopCurrentChild();
        // A SMIL part is read as text to lay out the slides; without one, every part shows on a
        // single slide.
        run_.smilIndex = parts_.smilPart();
        if (run_.smilIndex >= 0) {
            readPart(static_cast<std::uint32_t>(run_.smilIndex), kReadText);
            return transition(&CVXLMessageViewJob::ReadingSmil);
        }
        parts_.buildSingleSlide(presentation_, ownParts_);
        attachNavigator();
        return transition(&CVXLMessageViewJob::Loading);
    case kSignalFailed:
        // A first "not stored" answer reopens the message from the network with the charge
        // accepted, under a progress bar. run_.reopened lets this happen only once per run.
        if (reply_->result() == kResultMessageNotStored && !run_.reopened) {
            // Not all of it is stored: the inbound manager fetches it first.
            run_.reopened = true;
            sendOpen(1);
            showProgress(3, kPersProgressCurrent, kPersProgressTotal, true);
            return handled();
        }
        stopCurrentChild();
        // A second "not stored", or a data-complete failure, means the message has no parts; any
        // other failure shows the reply's own error.
        if (reply_->result() == kResultMessageNotStored || reply_->result() == kResultDataComplete) {
            // Fetched whole and still no part to give: the message has none.
            VXL_LOG_INFO("message view: %s holds no parts", messageId().c_str());
            return fail(kErrorPartMissing);
        }
        return failWith(*reply_);
    case kChildContinue:
        // The progress ended by itself: the open's answer says what next.
        return handled();
    }
    return super(&CVXLMessageViewJob::Top);
}

CVXLHsmState CVXLMessageViewJob::ReadingSmil(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalSucceeded: {
        // The SMIL text is the reply's text, or the media item's info text when the reply has
        // none.
        const CVXLString text = read_->text.length() ? read_->text : item_->infoText();
        CVXLSmilParser parser;
        parser.parse(text, presentation_);
        if (presentation_.slides().count() == 0) {
            // The message is still read, as one without SMIL is.
            presentation_.clear();
            parts_.buildSingleSlide(presentation_, ownParts_);
            if (ownParts_.empty()) {
                VXL_LOG_INFO("message view: the SMIL part of %s holds no slide, and no part shows",
                    messageId().c_str());
                return fail(kErrorNoSlides);
            }
            VXL_LOG_INFO("message view: the SMIL part of %s holds no slide; its parts show as one",
                messageId().c_str());
        }
        attachNavigator();
        return transition(&CVXLMessageViewJob::Loading);
    }
    case kSignalFailed:
        return failWith(*reply_);
    }
    return super(&CVXLMessageViewJob::Top);
}

CVXLHsmState CVXLMessageViewJob::Loading(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The entry may not change state: a slide with nothing to read, or
        // whose first part is missing, goes on from its own signal.
        startSlide();
        postSignal(kSignalLoadNext);
        return handled();
    case kSignalLoadNext:
        break;
    case kSignalSucceeded:
        takeMedium(*reply_);
        break;
    case kSignalFailed:
        return failWith(*reply_);
    default:
        return super(&CVXLMessageViewJob::Top);
    }
    // After the entry's signal or a read's answer, the next medium is asked for, and a missing
    // part fails the whole view.
    switch (readNextMedium()) {
    case Next::Reading:
        return handled();
    case Next::Missing:
        return fail(kErrorPartMissing);
    case Next::Done:
        break;
    }
    // Showing visual slides only, a slide that gave nothing to see starts
    // the walk again from the first visual slide, once.
    if (!run_.shown && layout_.elementCount() == 0 && !navigator_.allSlides() && navigator_.hasFurther()
        && !run_.reloaded) {
        // run_.reloaded allows one restart per run. run_.shown blocks the restart once the view
        // has been shown, so a later empty slide is shown empty.
        run_.reloaded = true;
        layout_.releaseSlide();
        navigator_.first();
        return transition(&CVXLMessageViewJob::Loading);
    }
    slideLoaded();
    return showAndView();
}

CVXLHsmState CVXLMessageViewJob::Viewing(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // Once the view has been shown, Loading no longer restarts at the first visual slide.
        run_.shown = 1;
        return handled();
    case kSignalNextSlide:
    case kSignalPreviousSlide:
        moveSlide(signalOf(e) == kSignalNextSlide);
        return transition(&CVXLMessageViewJob::Loading);
    // View Media walks the visual slides from the first one.
    case kSignalViewMedia:
        navigator_.setAllSlides(false);
        layout_.setMediaView(true);
        layout_.releaseSlide();
        navigator_.first();
        return transition(&CVXLMessageViewJob::Loading);
    case kSignalKeyBack:
        // Back first leaves the media view for all slides; only Back outside the media view ends
        // the job.
        if (layout_.mediaView()) {
            navigator_.setAllSlides(true);
            layout_.setMediaView(false);
            layout_.releaseSlide();
            navigator_.first();
            return transition(&CVXLMessageViewJob::Loading);
        }
        return endJob(kEvBack);
    case kSignalFollowUrl:
        // A link opens only when the slide's text held one.
        if (run_.link && services())
            services()->queueUrlRequest(run_.linkText);
        return handled();
    case kSignalSaveMessage:
        save_.messageId = messageId();
        save_.kind = kSaveLocation;
        ask(&save_);
        return transition(&CVXLMessageViewJob::Saving);
    case kSignalDelete:
        delete_.messageId = messageId();
        // The delete names the job's location as the message's kind.
        delete_.kind = location_;
        ask(&delete_);
        return transition(&CVXLMessageViewJob::Deleting);
    case kEvForward: {
        COutboundQueueManager* queue = services() ? services()->outboundQueue() : nullptr;
        // With a full outbound queue the forward stops at a notice and the view stays; otherwise
        // the program takes over.
        if (queue && queue->isFull()) {
            run_.endAfterNotice = false;
            showInfo(kNoticeQueueFull, 0, 1);
            return transition(&CVXLMessageViewJob::NoticeShown);
        }
        return handOver(kEvForward);
    }
    case kEvReply:
    case kEvReplyAll:
        // Reply fills the contacts with the sender, and Reply All adds the other addressees too,
        // before the program gets the summary.
        takeContacts(signalOf(e) == kEvReplyAll);
        setProperty(kPropertySummary, CVXLVariant(static_cast<const void*>(run_.summary)));
        return handOver(signalOf(e));
    case kEvPrintMedia:
        setProperty(kPropertySummary, CVXLVariant(static_cast<const void*>(run_.summary)));
        return handOver(kEvPrintMedia);
    case kEvAssignAudio:
        // Without audio on the slide the key does nothing.
        if (!layout_.hasAudio())
            return handled();
        setProperty(kPropertyAudio, CVXLVariant(static_cast<const void*>(layout_.audio().get())));
        return handOver(kEvAssignAudio);
    case kEvAssignMedia:
    case kEvSaveMedia:
        // Assign Media and Save Media are taken here and do nothing.
        return handled();
    }
    return super(&CVXLMessageViewJob::Top);
}

CVXLHsmState CVXLMessageViewJob::WaitingForProgram(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kResumeAfterSubflow:
    case kResumeAbandoned: {
        // Only a forward whose subflow finished goes to confirmation. Any other return, or an
        // abandoned forward, clears the contacts and shows the view again.
        const bool confirm = run_.handed == kEvForward && signalOf(e) == kResumeAfterSubflow;
        if (!confirm) {
            if (CVXLContactListElement* contacts = globalContactContainer())
                contacts->clear();
            return showAndView();
        }
        return transition(&CVXLMessageViewJob::ConfirmingForward);
    }
    case kSignalKeyBack:
        // Back is each state's own here, not a leave key: one sent before
        // the user interface took the release answers nothing too.
        return handled();
    }
    return super(&CVXLMessageViewJob::WaitingForResume);
}

CVXLHsmState CVXLMessageViewJob::ConfirmingForward(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry: {
        CVXLString addresses;
        if (CVXLContactListElement* contacts = globalContactContainer()) {
            // Addresses are joined with commas, so contacts a and b give "a,b", which becomes both
            // the to-list and the middle of the confirmation text.
            for (std::uint32_t i = 0; i < contacts->count(); ++i) {
                if (i)
                    addresses += ",";
                addresses += contacts->at(i)->address();
            }
        }
        forward_.toList = addresses;
        CVXLString text = screenText(kTextForwardReady);
        text += addresses;
        text += screenText(kTextForwardEnd);
        showLayout();
        showInfoText(text, 0, CVXLLayoutInformation::kModeConfirmForward, 1);
        return handled();
    }
    case kChildContinue:
        forward_.messageId = messageId();
        forward_.kind = location_;
        forward_.ccList = CVXLString();
        forward_.bccList = CVXLString();
        // The subject is the forward prefix followed by the summary's subject, and cc and bcc are
        // left empty.
        forward_.subject = screenText(kTextForwardPrefix);
        if (run_.summary)
            forward_.subject += run_.summary->subject();
        ask(&forward_);
        return transition(&CVXLMessageViewJob::Forwarding);
    case kChildBack:
    case kChildCancel:
        // Back or Cancel on the confirmation hands the forward to the program again.
        return handOver(kEvForward);
    }
    return super(&CVXLMessageViewJob::Top);
}

// Save and delete: a spinner when the answer takes longer than the timer.
CVXLHsmState CVXLMessageViewJob::Requesting(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The spinner starts only if the answer has not come within kTimerDelay, and leaving the
        // state calls the timer off.
        postDelayed(&timer_, kTimerDelay);
        return handled();
    case kSignalExit:
        cancelEvent(&timer_);
        return handled();
    case kReplyTimer:
        startChild43();
        return handled();
    // Back and the slide keys are ignored while the request runs.
    case kSignalKeyBack:
    case kSignalNextSlide:
    case kSignalPreviousSlide:
        return handled();
    }
    return super(&CVXLMessageViewJob::Top);
}

// A request's answer: its notice on success (a delete's ends the view, which
// is taken down first), the reply's error otherwise.
CVXLHsmState CVXLMessageViewJob::showOutcome(const CVXLEvent& answer, std::uint32_t notice, bool endsView)
{
    // Any running child, such as the spinner the timer started, is stopped before the outcome
    // shows.
    stopCurrentChild();
    const bool succeeded = signalOf(&answer) == kSignalSucceeded;
    // Only a successful delete ends the view after its notice; a failure shows the reply's error
    // whatever the request was.
    run_.endAfterNotice = succeeded && endsView;
    if (!succeeded) {
        showEventError(*reply_);
    } else {
        if (endsView)
            releaseLayout();
        showInfo(notice, 0, 1);
    }
    return transition(&CVXLMessageViewJob::NoticeShown);
}

CVXLHsmState CVXLMessageViewJob::Saving(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalSucceeded:
    case kSignalFailed:
        return showOutcome(*e, kNoticeSaved, false);
    }
    return super(&CVXLMessageViewJob::Requesting);
}

CVXLHsmState CVXLMessageViewJob::Deleting(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalSucceeded:
    case kSignalFailed:
        return showOutcome(*e, kNoticeDeleted, true);
    }
    return super(&CVXLMessageViewJob::Requesting);
}

CVXLHsmState CVXLMessageViewJob::Forwarding(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // Forwarding shows its spinner at once with no timer, and its other events fall through to
        // Top.
        startChild43();
        return handled();
    case kSignalSucceeded:
    case kSignalFailed:
        return showOutcome(*e, kNoticeForwarded, false);
    }
    return super(&CVXLMessageViewJob::Top);
}

// A notice or error over the view: its answer returns to the view, or ends
// the job after a delete; Exit always ends it.
CVXLHsmState CVXLMessageViewJob::NoticeShown(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
        // After a successful delete the job ends as if Back were pressed; any other notice returns
        // to the view.
        if (run_.endAfterNotice)
            return endJob(kEvBack);
        return showAndView();
    }
    return super(&CVXLMessageViewJob::Top);
}

CVXLHsmState CVXLMessageViewJob::Failed(const CVXLEvent* e)
{
    // After a failure Back ends the job, and other events go on to Top.
    if (signalOf(e) == kSignalKeyBack)
        return endJob(kEvBack);
    return super(&CVXLMessageViewJob::Top);
}
