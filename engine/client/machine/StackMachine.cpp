/*
 * Attaches a scenario program, runs it on request, and answers the request once the run and all
 * its children have ended. init runs function 0 synchronously. start pushes the request's
 * arguments and calls the entry function, and continueRun executes one slice per continue event,
 * reposting it while work remains. endRun stops the helper; childFinished or endRun then calls
 * finishRunRequest once no children remain and the interpreter has stopped. The private host
 * methods let the interpreter reach built-ins and the UI-job stack.
 */
#include "engine/client/machine/StackMachine.h"

#include "engine/client/machine/VXLMachineCodes.h"
#include "engine/client/machine/VXLRunRequest.h"
#include "engine/client/machine/VXLScenarioProgram.h"
#include "engine/client/machine/VXLUiJobStack.h"
#include "engine/core/jobs/VXLCounterTable.h"

CStackMachine::CStackMachine(CVXLUiJobStack* uiJobs)
    : interpreter_(this)
    , helper_(this)
    , uiJobs_(uiJobs)
    , ring_(this, slots_, kRingSlots)
{
}

CStackMachine::~CStackMachine() = default;

void CStackMachine::setProgram(const CVXLScenarioProgram* program)
{
    // A program that is not loaded counts as none, so init and start then do nothing.
    program_ = program && program->isLoaded() ? program : nullptr;
    interpreter_.setProgram(program_);
}

CStackMachine* CStackMachine::takeLink()
{
    CStackMachine* machine = link_;
    link_ = nullptr;
    return machine;
}

void CStackMachine::fail(std::int32_t error)
{
    interpreter_.fail(error);
}

void CStackMachine::init()
{
    interpreter_.reset();
    attachSucceeded_ = false;
    // A helper that already has a parent is not started again.
    if (!helper_.parent())
        startChild(&helper_);
    if (!program_)
        return;
    // call fails the interpreter when function 0 is missing or its parameters are not on the
    // stack, and that error marks the attach as failed.
    if (interpreter_.call(0)) {
        int slices = 0;
        while (interpreter_.isRunning()) {
            const CVXLInterpreter::SliceResult result = interpreter_.runSlice();
            // Nothing can resume a start-up function while the machine is
            // being attached, so a wait would never end.
            if (result == CVXLInterpreter::kSliceSuspended || ++slices > kMaxStartupSlices)
                interpreter_.fail(kResultMachineStartupWaited);
        }
    }
    // Later run requests are accepted only if the start-up run ended without error.
    attachSucceeded_ = interpreter_.error() == kResultSucceeded;
}

void CStackMachine::onEvent(CVXLEvent* event)
{
    const std::int32_t code = event->effectiveCode();
    // For example, code 50 goes to the helper, 100 to the parent, 117 starts a run and 118
    // continues it; any other code is just finished.
    if (code < kEventFirstProducerCode) {
        if (helper_.parent() == this)
            forward(&helper_, event);
        else
            finishEvent(event);
    } else if (code <= kEventLastActivity) {
        if (parent())
            forward(parent(), event);
        else
            finishEvent(event);
    } else if (code == kEventRunRequest) {
        start(event);
    } else if (code == kEventContinue) {
        continueRun(event);
    } else {
        finishEvent(event);
    }
}

void CStackMachine::start(CVXLEvent* event)
{
    auto* request = dynamic_cast<CVXLRunRequest*>(event);
    // A request while another is in progress, a running interpreter, no program or a failed attach
    // each refuse. An event of the wrong type gets only the refused result.
    if (!request || runRequest_ || interpreter_.isRunning() || !program_ || !attachSucceeded_) {
        if (request)
            request->setOutcome(kCompletionFailed, CVXLVariant());
        event->setResult(kResultMachineRefused);
        finishEvent(event);
        return;
    }
    runRequest_ = request;
    slicesWithoutWait_ = 0;
    // A second run on the same attachment needs its helper again.
    if (!helper_.parent())
        startChild(&helper_);
    const VXLFunctionRecord* entry = program_->function(program_->entryFunction());
    // Arguments are pushed in order, so the last ends on top, where call takes them as parameters.
    // References are recorded as handed out so that built-ins may read them back.
    for (std::uint32_t i = 0; entry && i < entry->paramCount; ++i) {
        const CVXLVariant argument = request->argument(i);
        if (argument.kind() == CVXLVariant::kReference)
            helper_.handOut(argument.reference());
        interpreter_.values().push(argument);
    }
    interpreter_.call(program_->entryFunction());
    // Both snapshots start equal; the end snapshot is sampled again when the request is answered.
    const std::int32_t count = newLayoutCount();
    request->setStartSnapshot(count);
    request->setEndSnapshot(count);
    // The first slice runs from this self-posted event, not here.
    ring_.postSignal(kEventContinue);
    // The request stays in progress; further incoming events are taken.
    resume();
}

void CStackMachine::continueRun(CVXLEvent* event)
{
    if (interpreter_.isRunning()) {
        const CVXLInterpreter::SliceResult result = interpreter_.runSlice();
        // A suspend or stop resets the counter, so only an unbroken series of kSliceMore results
        // counts toward the limit. While more remains, the continue event is posted again.
        if (result != CVXLInterpreter::kSliceMore)
            slicesWithoutWait_ = 0;
        else if (++slicesWithoutWait_ > kMaxSlicesWithoutWait)
            interpreter_.fail(kResultMachineBadProgram);
        else
            ring_.postSignal(kEventContinue);
    }
    finishEvent(event);
    // When the interpreter has stopped, the run is wound down, but the request may be answered
    // only later.
    if (!interpreter_.isRunning() && runRequest_)
        endRun();
}

void CStackMachine::endRun()
{
    // Stopping the helper ends in childFinished, which answers the request. If the helper is
    // already gone and no children remain, the request is answered here.
    if (helper_.parent() == this)
        helper_.stop();
    else if (!hasChildren())
        finishRunRequest();
}

void CStackMachine::childFinished(CVXLEventHandler* child)
{
    // Children other than the helper are reported to the UI-job stack as released.
    if (child != &helper_ && uiJobs_)
        uiJobs_->released(child);
    if (!hasChildren() && runRequest_ && !interpreter_.isRunning())
        finishRunRequest();
}

void CStackMachine::finishRunRequest()
{
    CVXLRunRequest* request = runRequest_;
    runRequest_ = nullptr;
    request->setEndSnapshot(newLayoutCount());
    // Any error replaces the interpreter's completion with a failure that carries the error as the
    // result.
    if (interpreter_.error() != kResultSucceeded) {
        request->setOutcome(kCompletionFailed, CVXLVariant());
        request->setResult(interpreter_.error());
    } else {
        request->setOutcome(interpreter_.completion(), interpreter_.result());
    }
    finishEvent(request);
}

std::int32_t CStackMachine::onFinished()
{
    // A run stopped midway is answered here as cancelled: left to the base it
    // is refused as a failure in the log at every shut-down, and kept it
    // would refuse every run after the next attach.
    if (CVXLRunRequest* request = runRequest_) {
        runRequest_ = nullptr;
        request->setOutcome(kCompletionFailed, CVXLVariant());
        request->setResult(kResultCancelled);
        finishEvent(request);
    }
    if (uiJobs_)
        uiJobs_->dropEnded(this);
    // Also clears the interpreter's program.
    setProgram(nullptr);
    return CVXLEventHandler::onFinished();
}

std::int32_t CStackMachine::newLayoutCount() const
{
    return counters_ ? counters_->get(kCounterNewLayouts) : 0;
}

int CStackMachine::callBuiltin(std::uint32_t index)
{
    return helper_.call(index);
}

void CStackMachine::releaseScreenJob()
{
    // With no UI-job stack there is nothing to release, so the machine resumes itself.
    if (!uiJobs_) {
        ring_.postSignal(kEventContinue);
        return;
    }
    // The target is set first: a job that never started is released at once,
    // and the resume must not be lost.
    uiJobs_->setResume(this, kEventContinue);
    uiJobs_->pop();
}

void CStackMachine::returnedIntoScreenFunction()
{
    // The helper's next wait posts this resume code to the current UI job.
    helper_.setPendingResume(kResumeAfterSubflow);
}

void CStackMachine::unwindScreenJobs()
{
    if (uiJobs_)
        uiJobs_->unwind(this);
}
