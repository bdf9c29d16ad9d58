/*
 * Runs scenario built-ins from an index table and routes events to a waiting program. A built-in
 * answers 0 after calling waitForNextEvent or setWaitHandler. From then on, onEvent hands each
 * later event to the wait handler, which eventually calls resumeMachine to post the continue event
 * back to the machine. Objects adopted during a run and the set of handed-out references are
 * cleared in onFinished. While the helper is being stopped, onEventWhileStopping holds the stop
 * until every event cancelled from the wait peer has come back.
 */
#include "engine/client/machine/KORVFunctionHelper.h"

#include "engine/client/machine/StackMachine.h"
#include "engine/client/machine/VXLMachineCodes.h"
#include "engine/client/machine/VXLUiJobStack.h"
#include "engine/core/base/VXLLog.h"
#include "engine/screens/jobs/VXLUiJob.h"

CKORVFunctionHelper::CKORVFunctionHelper(CStackMachine* machine)
    : machine_(machine)
    , pendingResume_(kNoResumeEvent)
    , continue_(kEventContinue)
    , ring_(this, slots_, kRingSlots)
{
}

CKORVFunctionHelper::~CKORVFunctionHelper()
{
    runObjects_.deleteAll();
}

bool CKORVFunctionHelper::adoptForRun(CVXLObject* object)
{
    if (!object)
        return false;
    // An index of -1 appends. On failure the object is deleted, so the caller gives up ownership
    // in every case.
    if (!runObjects_.insertAt(object, -1)) {
        delete object;
        return false;
    }
    return true;
}

// The helper is stopped at the end of every run, and by then every request a
// built-in sent has come back (the stop waits for cancelled ones).
std::int32_t CKORVFunctionHelper::onFinished()
{
    runObjects_.deleteAll();
    handedOut_.clear();
    return CVXLEventHandler::onFinished();
}

void CKORVFunctionHelper::handOut(const void* reference)
{
    handedOut_.add(static_cast<const CVXLObject*>(reference));
}

bool CKORVFunctionHelper::isHandedOut(const void* reference) const
{
    return handedOut_.contains(static_cast<const CVXLObject*>(reference));
}

void CKORVFunctionHelper::setBuiltin(std::uint32_t index, KORVBuiltin builtin, void* context)
{
    if (index < kBuiltinCount)
        table_[index] = {builtin, context};
}

int CKORVFunctionHelper::call(std::uint32_t index)
{
    if (index >= kBuiltinCount) {
        // The run is stopped before answering 1; the interpreter then sees it is no longer
        // running, so the 1 does not let the program go on.
        machine_->fail(kResultMachineBadProgram);
        return 1;
    }
    const Entry& entry = table_[index];
    // An empty entry answers 1, so the program goes on as if the built-in had succeeded.
    return entry.builtin ? entry.builtin(*this, entry.context) : 1;
}

CVXLValueStack& CKORVFunctionHelper::values()
{
    return machine_->values();
}

CVXLUiJobStack* CKORVFunctionHelper::uiJobs()
{
    return machine_->uiJobs();
}

int CKORVFunctionHelper::waitForNextEvent()
{
    if (CVXLUiJobStack* stack = uiJobs())
        stack->programWaits(machine_, pendingResume_);
    // Cleared after use, so a later wait does not post the same resume again.
    pendingResume_ = kNoResumeEvent;
    setWaitHandler(&CKORVFunctionHelper::takeEventCode);
    return 0;
}

void CKORVFunctionHelper::setWaitHandler(KORVWaitHandler handler, CVXLEventHandler* peer)
{
    wait_ = handler;
    waitPeer_ = handler ? peer : nullptr;
}

void CKORVFunctionHelper::takeEventCode(CKORVFunctionHelper& helper, CVXLEvent* event)
{
    const std::int32_t code = event->effectiveCode();
    // A Producer code leaves the wait and its handler in place; only a lower code ends it.
    if (code >= kEventFirstProducerCode)
        return;
    // The handler is cleared before resuming, so a second event that arrives before the machine
    // runs is not pushed as a further result.
    helper.setWaitHandler(nullptr);
    helper.values().push(CVXLVariant(static_cast<int>(code)));
    helper.resumeMachine();
}

void CKORVFunctionHelper::resumeMachine()
{
    // The member continue event is reused unless it is still in flight; a ring slot is taken then.
    // With both slots busy as well, the resume is dropped and only logged.
    CVXLEvent* event = continue_.isBusy() ? ring_.acquire() : &continue_;
    if (!event) {
        VXL_LOG_FAILURE("function helper: no event to resume the machine");
        return;
    }
    event->setRequestCode(kEventContinue);
    event->setReplyCode(kEventContinue);
    post(machine_, event);
}

void CKORVFunctionHelper::sendToMachine(std::int32_t code)
{
    CVXLEvent* event = ring_.acquire();
    if (!event) {
        VXL_LOG_FAILURE("function helper: no event for code %d to the machine", static_cast<int>(code));
        return;
    }
    event->setRequestCode(code);
    event->setReplyCode(code);
    post(machine_, event);
}

void CKORVFunctionHelper::init()
{
    pendingResume_ = kNoResumeEvent;
    setWaitHandler(nullptr);
    stopCountdown_ = 0;
}

void CKORVFunctionHelper::onEvent(CVXLEvent* event)
{
    if (stopRequested()) {
        onEventWhileStopping(event);
        return;
    }
    // A refresh goes to the current UI job instead of the wait handler; with no job it is finished
    // like any other event.
    if (event->effectiveCode() == kResumeRefresh) {
        CVXLUiJobStack* stack = uiJobs();
        if (stack && stack->current()) {
            forward(stack->current(), event);
            return;
        }
    } else if (wait_ && event->effectiveCode() != kEventStart) {
        wait_(*this, event);
    }
    finishEvent(event);
}

void CKORVFunctionHelper::onEventWhileStopping(CVXLEvent* event)
{
    if (event == &stopEvent()) {
        // A wait on another job's answer: cancel that traffic and finish the
        // stop only once every touched event has come back.
        const int touched = waitPeer_ ? cancelEventsWith(waitPeer_) : 0;
        // Only wait_ is cleared; waitPeer_ stays so the peer's replies can still be counted below.
        wait_ = nullptr;
        if (touched > 0) {
            stopCountdown_ = touched;
            // The stop event stays in progress; it is finished once the countdown reaches zero.
            resume();
            return;
        }
        setWaitHandler(nullptr);
        finishEvent(event);
        return;
    }
    // Only the peer's answers count: the stop frees what they carry.
    const bool fromPeer = waitPeer_ && event->kind() == kEventReply && event->source() == waitPeer_;
    finishEvent(event);
    // With two cancelled events the countdown starts at 2. The first peer reply makes it 1, and
    // the second makes it 0, which clears the handler and finishes the stop event.
    if (fromPeer && stopCountdown_ > 0 && --stopCountdown_ == 0) {
        setWaitHandler(nullptr);
        finishEvent(&stopEvent());
    }
}
