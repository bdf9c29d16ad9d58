/*
 * Gives every UI job its shared machinery: state handlers for ending, answering, leaving and
 * waiting; a property store with three transfer slots; tracking of whether the layout is shown
 * through show, update and release requests; and one current child plus one queued next child,
 * taken from the job pool and given back to it. receive sorts incoming events into this job's
 * queue or the outer one by code and source. filterEvent counts down cancelled notices, leaves
 * external codes to the machine, turns a notice's answer into a signal and dispatches the rest.
 * onFinished resets everything a run held, so the job can start again.
 */
#include "engine/screens/jobs/VXLUiJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/screens/jobs/VXLErrorJob.h"
#include "engine/screens/jobs/VXLInfoMessageTable.h"
#include "engine/screens/jobs/VXLInformationJob.h"
#include "engine/screens/jobs/VXLProgressJob.h"
#include "engine/screens/jobs/VXLSpinnerJob.h"
#include "engine/screens/jobs/VXLUiJobPool.h"
#include "engine/screens/layouts/VXLLayout.h"

// A job built this way has a machine that handles every event, and its external codes start at the
// child range.
CVXLUiJob::CVXLUiJob()
    : CVXLUiJob(toHandler(&CVXLUiJob::Unused), kFirstChildExternalCode)
{
}

CVXLUiJob::CVXLUiJob(CVXLStateHandler initial, std::int32_t firstExternalCode)
    : CVXLHsm(initial)
    , firstExternalCode_(firstExternalCode)
    , ring_(this, slots_, kRingSlots)
{
}

CVXLUiJob::~CVXLUiJob() = default;

CVXLHsmState CVXLUiJob::Unused(const CVXLEvent*)
{
    return handled();
}

// The layout is released before the answer, and the job then waits in Answered until the program's
// resume sends the machine to resumeAt.
CVXLHsmState CVXLUiJob::endRunAt(std::int32_t result, CVXLStateHandler resumeAt)
{
    releaseLayout();
    notifyOwner(result);
    resumeAt_ = resumeAt;
    return transition(&CVXLUiJob::Answered);
}

CVXLHsmState CVXLUiJob::endJob(std::int32_t result)
{
    releaseLayout();
    notifyOwner(result);
    return transition(&CVXLUiJob::Ended);
}

// Continue, Back and Cancel of a child all leave as Back, Exit leaves as Exit, and 0 means no
// leave.
std::int32_t CVXLUiJob::childLeaveOf(std::int32_t signal)
{
    switch (signal) {
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
        return kEvBack;
    case kChildExit:
        return kEvExit;
    }
    return 0;
}

CVXLHsmState CVXLUiJob::Working(const CVXLEvent* e)
{
    const std::int32_t s = signalOf(e);
    // A child answer that reaches Working was taken by no state below, so it leaves the job.
    if (const std::int32_t leave = childLeaveOf(s))
        return leaveWith(leave);
    const LeaveKeys keys = leaveKeys();
    // leaveKeys gives the job's own Back and Exit signals.
    if (s == keys.back)
        return leaveWith(kEvBack);
    if (s == keys.exit)
        return leaveWith(kEvExit);
    return super(&CVXLHsm::top);
}

namespace {
bool isChildAnswer(std::int32_t signal)
{
    return signal == CVXLUiJob::kChildContinue || signal == CVXLUiJob::kChildBack
        || signal == CVXLUiJob::kChildCancel || signal == CVXLUiJob::kChildExit;
}
} // namespace

// The shared waiting states pass what they ignore to the job's own top state this way, not to the
// machine's top.
CVXLHsmState CVXLUiJob::toOwnTop() const
{
    return {ownTop(), CVXLHsmState::Kind::Super};
}

CVXLHsmState CVXLUiJob::CallingOff(const CVXLEvent* e)
{
    // Any leave signal calls callOff first and is still passed to the job's top, which does the
    // leaving.
    if (isLeave(signalOf(e)))
        callOff();
    return toOwnTop();
}

// Back, Cancel and Exit of a child are swallowed while waiting, and Continue still passes on.
CVXLHsmState CVXLUiJob::WaitShown(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kChildBack:
    case kChildCancel:
    case kChildExit:
        return handled();
    }
    return toOwnTop();
}

CVXLHsmState CVXLUiJob::Acknowledging(const CVXLEvent* e)
{
    // Any of the four child answers is acknowledged here.
    if (isChildAnswer(signalOf(e)))
        return acknowledged();
    return toOwnTop();
}

CVXLHsmState CVXLUiJob::RequestOut(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kChildBack:
    case kChildCancel:
        // Back or Cancel while a request is out leaves only after the reply, through the job's
        // leaveAfterReply.
        return leaveAfterReply(kEvBack);
    case kChildExit:
        return leaveAfterReply(kEvExit);
    }
    return toOwnTop();
}

bool CVXLUiJob::isLeave(std::int32_t signal) const
{
    const LeaveKeys keys = leaveKeys();
    return isChildAnswer(signal) || signal == keys.back || signal == keys.exit;
}

CVXLHsmState CVXLUiJob::Leaving(const CVXLEvent* e)
{
    // Leaving and WaitingForResume swallow every leave signal, so a second key does not leave a
    // second time.
    return isLeave(signalOf(e)) ? handled() : toOwnTop();
}

CVXLHsmState CVXLUiJob::WaitingForResume(const CVXLEvent* e)
{
    return isLeave(signalOf(e)) ? handled() : toOwnTop();
}

CVXLHsmState CVXLUiJob::Ended(const CVXLEvent* e)
{
    // Entering Ended stops the job; endJob has already released the layout and told the owner.
    if (signalOf(e) == kSignalEntry) {
        stop();
        return handled();
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVXLUiJob::Answered(const CVXLEvent* e)
{
    // Only the program's resume after a subflow, with a state set by endRunAt, moves on; every
    // other event goes to the machine's top.
    if (signalOf(e) == kResumeAfterSubflow && resumeAt_)
        return {resumeAt_, CVXLHsmState::Kind::Transition};
    return super(&CVXLHsm::top);
}

void CVXLUiJob::onLayoutAction(std::uint32_t)
{
}

CVXLVariant CVXLUiJob::property(const CVXLString& name) const
{
    const auto* value = static_cast<const CVXLVariant*>(properties_.find(name));
    return value ? *value : CVXLVariant();
}

bool CVXLUiJob::hasProperty(const CVXLString& name) const
{
    return properties_.find(name) != nullptr;
}

void CVXLUiJob::setProperty(const CVXLString& name, const CVXLVariant& value)
{
    // The three transfer names go through their setters, which store the value as an int, a string
    // or an object pointer; any other name is stored as given.
    if (name == kXferInt)
        setXferInt(value.toInt());
    else if (name == kXferString)
        setXferString(value.toString());
    else if (name == kXferObject)
        setXferObject(static_cast<CVXLObject*>(value.reference()));
    else
        properties_.set(name, value);
}

void CVXLUiJob::setXferObject(CVXLObject* object)
{
    properties_.set(kXferObject, CVXLVariant(static_cast<const void*>(object)));
}

void CVXLUiJob::setXferInt(std::int32_t value)
{
    properties_.set(kXferInt, CVXLVariant(static_cast<int>(value)));
}

void CVXLUiJob::setXferString(const CVXLString& text)
{
    properties_.set(kXferString, CVXLVariant(text));
}

CVXLObject* CVXLUiJob::getXferObject() const
{
    return static_cast<CVXLObject*>(property(kXferObject).reference());
}

std::int32_t CVXLUiJob::getXferInt() const
{
    return property(kXferInt).toInt();
}

CVXLString CVXLUiJob::getXferString() const
{
    // With no transfer string set, this returns "0".
    return hasXferString() ? property(kXferString).toString() : CVXLString("0");
}

CVXLScreenServices* CVXLUiJob::services() const
{
    return pool_ ? pool_->services() : nullptr;
}

CVXLContactListElement* CVXLUiJob::globalContactContainer() const
{
    CVXLScreenServices* screen = services();
    return screen ? screen->globalContacts() : nullptr;
}

CVXLString CVXLUiJob::screenText(std::uint32_t id) const
{
    return CVXLScreenServices::text(services(), id);
}

std::int32_t CVXLUiJob::configNumber(std::int32_t item, std::int32_t fallback) const
{
    return CVXLScreenServices::configNumber(services(), item, fallback);
}

void CVXLUiJob::onDeactivated()
{
    // Only a job with activity_ set begins and ends the screen's activity as it is activated and
    // deactivated.
    if (activity_)
        if (CVXLScreenServices* screen = services())
            screen->endActivity();
}

void CVXLUiJob::onActivated()
{
    if (activity_)
        if (CVXLScreenServices* screen = services())
            screen->beginActivity();
}

void CVXLUiJob::onLayoutReleased(CVXLLayout* layout)
{
    // late marks the confirmation of a release asked before this layout was shown again, and it is
    // used up once.
    const bool late = releaseUnconfirmed_ && layout && layout == getLayout();
    if (late)
        releaseUnconfirmed_ = false;
    // While a child holds the screen, releases go to the child, unless this job is releasing or
    // restarting itself.
    if (currentChild_ && display_ != CVXLUiJobDisplayState::ReleaseRequested
        && display_ != CVXLUiJobDisplayState::RestartPending) {
        currentChild_->onLayoutReleased(layout);
        return;
    }
    switch (display_) {
    // The release this restart waited for has come, so the job now starts again under the parent
    // that asked.
    case CVXLUiJobDisplayState::RestartPending: {
        display_ = CVXLUiJobDisplayState::NotShown;
        CVXLEventHandler* parent = restartParent_;
        restartParent_ = nullptr;
        if (parent)
            parent->startChild(this);
        break;
    }
    case CVXLUiJobDisplayState::ReleaseRequested:
        display_ = CVXLUiJobDisplayState::NotShown;
        break;
    // A release of this layout while shown, other than the late one, was not asked by the job.
    case CVXLUiJobDisplayState::Shown:
        // The confirmation of the release before the job showed it again.
        if (layout && layout == getLayout() && !late)
            takeAsLeaving(layout);
        break;
    case CVXLUiJobDisplayState::NotShown:
        break;
    }
}

namespace {

// The id the screen offers in its state for the action, 0 when none: not
// every screen's ids carry its layout type (the audio screen's carry 0x87).
std::uint32_t offeredIdOf(const CVXLLayout& layout, std::uint32_t action)
{
    const CVXLLayoutCommandRow* rows = layout.getCommandTable();
    const std::uint32_t count = rows ? layout.getCommandCount() : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Only rows of the layout's current state count whose low 16 bits match and whose action
        // the layout offers, and the first such row wins.
        if (rows[i].state == layout.state() && (rows[i].eventId & 0xFFFFu) == action
            && layout.hasAction(rows[i].eventId))
            return rows[i].eventId;
    }
    return 0;
}

} // namespace

// A screen the user interface gives no window (or closed by itself) would
// otherwise leave the job waiting for an answer that never comes.
void CVXLUiJob::takeAsLeaving(CVXLLayout* layout)
{
    // The layout is gone, so the job counts it as not shown before acting.
    display_ = CVXLUiJobDisplayState::NotShown;
    // A stopped job answers no program: the one that stopped it went on.
    if (stopRequested())
        return;
    VXL_LOG_INFO("UI job %d: layout of type %u released while shown; taken as the user leaving", typeId(),
        layout->layoutType());
    // Back is tried first and Exit only when the screen offers no Back; with neither, nothing
    // happens.
    if (const std::uint32_t back = offeredIdOf(*layout, kLayoutActionBack))
        onLayoutAction(back);
    else if (const std::uint32_t exit = offeredIdOf(*layout, kLayoutActionExit))
        onLayoutAction(exit);
}

void CVXLUiJob::startUnder(CVXLEventHandler* parent)
{
    if (!parent)
        return;
    // A shown job first releases its layout and starts again once onLayoutReleased sees the
    // release confirmed; a start while a restart is pending is dropped.
    switch (display_) {
    case CVXLUiJobDisplayState::NotShown:
        parent->startChild(this);
        break;
    case CVXLUiJobDisplayState::Shown:
        restartParent_ = parent;
        requestLayout(getLayout(), CVXLLayoutRequest::Release);
        display_ = CVXLUiJobDisplayState::RestartPending;
        break;
    case CVXLUiJobDisplayState::ReleaseRequested:
        restartParent_ = parent;
        display_ = CVXLUiJobDisplayState::RestartPending;
        break;
    case CVXLUiJobDisplayState::RestartPending:
        break;
    }
}

bool CVXLUiJob::isStarted() const
{
    // True only while a restart waits for its release to be confirmed, and notifyOwner answers
    // nothing then.
    return display_ == CVXLUiJobDisplayState::RestartPending;
}

void CVXLUiJob::notifyOwner(std::int32_t code)
{
    // A stopped job answers nothing: the one that stopped it went on, and a
    // child's answer still queued when the stop came must not reach it.
    if (isStarted() || !parent() || stopRequested())
        return;
    // A heap event: a fresh job is deleted once it has finished, which may be
    // before its parent takes the answer.
    auto* event = new CVXLSimpleEvent(code);
    if (!event)
        return;
    event->setHeapAllocated(true);
    // answered_ records that this run has told its parent something.
    answered_ = true;
    post(parent(), event);
}

int CVXLUiJob::showLayout()
{
    CVXLLayout* layout = getLayout();
    if (!layout)
        return 0;
    // New is always sent, even while shown, and marks the job as shown.
    requestLayout(layout, CVXLLayoutRequest::New);
    return 1;
}

void CVXLUiJob::releaseLayout()
{
    requestLayout(getLayout(), CVXLLayoutRequest::Release);
}

void CVXLUiJob::updateLayout()
{
    requestLayout(getLayout(), CVXLLayoutRequest::Update);
}

void CVXLUiJob::refreshLayout()
{
    if (isLayoutShown())
        updateLayout();
    else
        showLayout();
}

void CVXLUiJob::requestLayout(CVXLLayout* layout, CVXLLayoutRequest kind)
{
    if (!layout)
        return;
    switch (kind) {
    case CVXLLayoutRequest::New:
        // Shown again before the user interface confirmed the release: the
        // confirmation still to come is not the user leaving this showing.
        if (display_ == CVXLUiJobDisplayState::ReleaseRequested)
            releaseUnconfirmed_ = true;
        display_ = CVXLUiJobDisplayState::Shown;
        break;
    case CVXLLayoutRequest::Update:
        // Update and Release are dropped while the layout is not shown, so a second release sends
        // nothing.
        if (!isLayoutShown())
            return;
        break;
    case CVXLLayoutRequest::Release:
        if (!isLayoutShown())
            return;
        display_ = CVXLUiJobDisplayState::ReleaseRequested;
        break;
    }
    // Every request that passes is counted, even when there are no services to queue it.
    ++requestCount_;
    if (CVXLScreenServices* screen = services())
        screen->queueLayoutRequest(layout, kind);
}

CVXLUiJob* CVXLUiJob::acquireChild(int typeId)
{
    return pool_ ? pool_->acquire(typeId) : nullptr;
}

void CVXLUiJob::giveBackChild(CVXLUiJob* child)
{
    if (pool_)
        pool_->release(child);
}

void CVXLUiJob::runChild(CVXLUiJob* child)
{
    if (!child)
        return;
    // With a child running, the new one waits as next; a next already waiting is given back to the
    // pool and replaced, so at most one waits.
    if (currentChild_) {
        if (nextChild_)
            giveBackChild(nextChild_);
        nextChild_ = child;
        return;
    }
    currentChild_ = child;
    startChild(child);
    // The job now waits on its child; childFinished ends that wait through decrementWait.
    setWaiting(true);
    ++waitCount_;
}

void CVXLUiJob::showError(std::int32_t code)
{
    if (auto* job = dynamic_cast<CVXLErrorJob*>(acquireChild(kErrorJobType))) {
        job->setErrorCode(static_cast<std::uint32_t>(code));
        runChild(job);
    }
}

void CVXLUiJob::showErrorText(std::int32_t code, const CVXLString& text)
{
    if (auto* job = dynamic_cast<CVXLErrorJob*>(acquireChild(kErrorJobType))) {
        job->setErrorCode(static_cast<std::uint32_t>(code), text);
        runChild(job);
    }
}

void CVXLUiJob::showEventError(const CVXLEvent& event)
{
    showResultError(event.result(), event.resultText());
}

void CVXLUiJob::showResultError(std::int32_t code, const CVXLString& text)
{
    if (text.length() > 0)
        showErrorText(code, text);
    else
        showError(code);
}

void CVXLUiJob::showInfo(std::uint32_t index, std::int32_t mode, std::uint32_t layoutState)
{
    if (auto* job = dynamic_cast<CVXLInformationJob*>(acquireChild(kInformationJobType))) {
        // A pooled notice given back unshown still holds what it was given.
        job->clearHelp();
        job->setMessageIndex(index);
        job->setLayoutState(layoutState);
        job->setTextById(CVXLInfoMessageTable::textIdOf(index));
        job->setMode(mode);
        runChild(job);
    }
}

void CVXLUiJob::showInfoText(
    const CVXLString& text, std::uint32_t index, std::int32_t mode, std::uint32_t layoutState)
{
    if (auto* job = dynamic_cast<CVXLInformationJob*>(acquireChild(kInformationJobType))) {
        job->clearHelp();
        job->setMessageIndex(index);
        job->setLayoutState(layoutState);
        job->setText(text);
        job->setMode(mode);
        runChild(job);
    }
}

void CVXLUiJob::showInfoWithMedia(const CVXLString& text, const CVXLMediaRefHandle& media,
    const CVXLList& list, std::int32_t mode, const CVXLString& title)
{
    if (auto* job = dynamic_cast<CVXLInformationJob*>(acquireChild(kInformationJobType))) {
        job->setLayoutState(CVXLInformationJob::kHelpState);
        job->setText(text);
        job->setMedia(media);
        job->setTexts(list);
        job->setMode(mode);
        job->setTitle(title);
        runChild(job);
    }
}

void CVXLUiJob::showProgress(
    std::uint32_t layoutState, const char* currentKey, const char* totalKey, bool autoFinish)
{
    if (auto* job = dynamic_cast<CVXLProgressJob*>(acquireChild(kProgressJobType))) {
        job->setParameters(layoutState, currentKey, totalKey, autoFinish);
        runChild(job);
    }
}

void CVXLUiJob::startChild43()
{
    if (auto* job = dynamic_cast<CVXLSpinnerJob*>(acquireChild(kSpinnerJobType))) {
        job->setLayoutState(spinnerState());
        runChild(job);
    }
}

void CVXLUiJob::startCurrentChild()
{
    // Only a current child that has no parent and has not finished is started again, and the wait
    // is counted again.
    if (!currentChild_ || currentChild_->parent() || currentChild_->runState() == kHandlerFinished)
        return;
    startChild(currentChild_);
    setWaiting(true);
    ++waitCount_;
}

void CVXLUiJob::stopCurrentChild()
{
    CVXLUiJob* child = currentChild_;
    // A child already stopping is left alone, so its layout is released only once.
    if (!child || child->stopRequested())
        return;
    child->releaseLayout();
    child->stop();
}

void CVXLUiJob::stopWaitChild()
{
    // Only a spinner or progress child is stopped, and a notice stays.
    if (currentChild_
        && (currentChild_->typeId() == kSpinnerJobType || currentChild_->typeId() == kProgressJobType))
        stopCurrentChild();
}

int CVXLUiJob::cancelEventsWith(CVXLEventHandler* handler)
{
    const int notices = CVXLEventHandler::cancelEventsWith(handler);
    if (notices > 0) {
        // Cancelled notices add to cancelCount_, and only the first batch starts a wait. With 3
        // notices the count is 3 and there is one wait; the third cancelled reply brings the count
        // to 0 in filterEvent and ends the wait.
        const bool wasZero = cancelCount_ == 0;
        cancelCount_ += static_cast<std::uint32_t>(notices);
        if (wasZero) {
            setWaiting(true);
            ++waitCount_;
        }
    }
    return static_cast<int>(cancelCount_);
}

void CVXLUiJob::decrementWait()
{
    if (waitCount_ == 0)
        return;
    // A wait ends only at zero, so two waits need two calls before resume.
    if (--waitCount_ == 0)
        resume();
}

void CVXLUiJob::onRefresh()
{
    // A child on screen gets the refresh as an event from the ring; when the ring gives none, the
    // refresh is dropped.
    if (currentChild_) {
        if (CVXLEvent* event = ring_.acquire()) {
            event->setRequestCode(kResumeRefresh);
            event->setReplyCode(kResumeRefresh);
            post(currentChild_, event);
        }
        return;
    }
    if (isLayoutShown())
        updateLayout();
}

int CVXLUiJob::filterEvent(CVXLEvent* event)
{
    const std::int32_t code = event->effectiveCode();
    // A cancelled reply while cancels are counted is taken here and never reaches the machine.
    if (event->result() == kResultCancelled && cancelCount_ != 0) {
        if (--cancelCount_ == 0)
            decrementWait();
        finishEvent(event);
        return 1;
    }
    // Codes from the first external code on belong to the machine and are left to the caller; the
    // start event also runs the machine's init.
    if (code >= firstExternalCode_) {
        if (code == kEventStart)
            CVXLHsm::init();
        return 0;
    }
    if (code == kResumeRefresh) {
        onRefresh();
        finishEvent(event);
        return 1;
    }
    // The source is only compared: a fresh child may be gone already.
    bool fromChild = false;
    for (CVXLEventHandler* child = firstChild(); child && !fromChild; child = child->nextSibling())
        fromChild = child == event->source();
    fromChild = fromChild || (currentChild_ && event->source() == currentChild_);
    const bool answer = code >= kChildContinue && code <= kChildExit;
    // Only an answer from an error or information notice that is the current child becomes a
    // signal to this job's machine; every other event is dispatched as it is, and both are
    // finished.
    if (currentChild_ && fromChild && answer
        && (currentChild_->typeId() == kErrorJobType || currentChild_->typeId() == kInformationJobType)) {
        // The parent takes the answer once the child has gone.
        postSignal(code);
        startCurrentChild();
    } else {
        dispatch(event);
    }
    finishEvent(event);
    return 1;
}

// The base sorts by source only; this job sorts by code, so it picks the
// queue by showing the base the source that leads there.
void CVXLUiJob::queueHere(CVXLEvent* event, bool own)
{
    CVXLEventHandler* source = event->source();
    event->setSource(own ? this : nullptr);
    CVXLEventHandler::receive(event);
    event->setSource(source);
}

bool CVXLUiJob::isWithReceiver(const CVXLEvent& request)
{
    // A request is with its receiver while it is busy and not yet a reply, or when its peer
    // cancelled it.
    return (request.isBusy() && request.kind() != kEventReply) || request.status() == kEventCancelledByPeer;
}

void CVXLUiJob::receive(CVXLEvent* event)
{
    // Replies always take the base's path.
    if (event->kind() == kEventReply) {
        CVXLEventHandler::receive(event);
        return;
    }
    const std::int32_t code = event->effectiveCode();
    CVXLEventHandler* source = event->source();
    // Own events are this job's codes from its first external code on, a child's codes below the
    // child range, and any cancelled event; the rest go to the other queue.
    bool own;
    if (source == this)
        own = code >= firstExternalCode_;
    else if (source && source->parent() == this && code < kFirstChildExternalCode)
        own = true;
    else
        own = event->result() == kResultCancelled;
    queueHere(event, own);
}

void CVXLUiJob::init()
{
    answered_ = false;
    // A job made outside any pool takes the pool of the UI job above it.
    if (!pool_) {
        if (auto* above = dynamic_cast<CVXLUiJob*>(parent()))
            pool_ = above->pool_;
    }
    // Its layout reads texts and settings through the job from the start.
    if (CVXLLayout* layout = getLayout())
        layout->setOwner(this);
    CVXLEventHandler::init();
}

std::int32_t CVXLUiJob::onFinished()
{
    // The machine leaves every state first, so exit actions run before anything is reset.
    exitAll();
    // A child's confirmation goes to its parent, which gives the child back
    // now and passes nothing on: waiting for it would keep the job from ever
    // starting again. The release is queued before anything the job shows
    // next, so the job is taken as not shown; a confirmation that still
    // comes is not taken for the user leaving.
    if (display_ == CVXLUiJobDisplayState::ReleaseRequested) {
        display_ = CVXLUiJobDisplayState::NotShown;
        releaseUnconfirmed_ = true;
    }
    if (CVXLLayout* layout = getLayout())
        layout->detachView();
    properties_.clear();
    // A key taken after the one that ended the run (the user interface had
    // not let go of the screen yet) must not reach the next run.
    dropOwnSignals();
    cancelCount_ = 0;
    resumeAt_ = nullptr;
    leaveResult_ = 0;
    // A run that ends still waiting (for a cancel's answer) must not leave the
    // next run unable to take its start.
    waitCount_ = 0;
    setWaiting(false);
    if (nextChild_)
        giveBackChild(nextChild_);
    // A child still under a parent is not given back here.
    if (currentChild_ && !currentChild_->parent())
        giveBackChild(currentChild_);
    currentChild_ = nullptr;
    nextChild_ = nullptr;
    return CVXLEventHandler::onFinished();
}

void CVXLUiJob::childFinished(CVXLEventHandler* child)
{
    // Finishes of any child other than the current one are ignored.
    if (!currentChild_ || child != static_cast<CVXLEventHandler*>(currentChild_))
        return;
    CVXLUiJob* done = currentChild_;
    currentChild_ = nullptr;
    giveBackChild(done);
    // The queued child starts at once and the wait carries over to it; a job that is stopping
    // starts none and ends the wait.
    if (nextChild_ && !stopRequested()) {
        currentChild_ = nextChild_;
        nextChild_ = nullptr;
        startChild(currentChild_);
        return;
    }
    decrementWait();
}

// Select, Back and Exit of a menu list map to 119, 118 and 117, the numbers of the menu jobs'
// select and key signals.
const CVXLUiJob::ActionSignal CVXLUiJob::kMenuListSignals[3] = {
    {kLayoutActionSelect, 119},
    {kLayoutActionBack, 118},
    {kLayoutActionExit, 117},
};

bool CVXLUiJob::postActionSignal(
    std::uint32_t layoutType, std::uint32_t eventId, const ActionSignal* table, std::size_t rows)
{
    for (std::size_t i = 0; i < rows; ++i) {
        // An id matches only together with the given layout type; the first matching row's signal
        // is posted and true returned.
        if (layoutEventId(layoutType, table[i].action) == eventId) {
            postSignal(table[i].signal);
            return true;
        }
    }
    return false;
}
