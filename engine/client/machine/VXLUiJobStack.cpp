/*
 * Keeps the stack of UI jobs that scenario programs push, the list of popped jobs still being
 * released, and the events that tell programs to go on. The stack (current_ on top) and the
 * releasing list both run through each job's link_. A job is therefore on at most one of them, and
 * giveBack clears the link before returning the job to the pool. Popped jobs are released in pop
 * order, and a job still under a parent holds back the ones behind it. Per-machine resume codes in
 * resumes_ are posted only once the releasing list is empty. A job that ends before its program
 * can take the signal waits in untold_ until programWaits delivers kEvBack.
 */
#include "engine/client/machine/VXLUiJobStack.h"

#include "engine/client/machine/KORVFunctionHelper.h"
#include "engine/client/machine/StackMachine.h"
#include "engine/client/machine/VXLMachineCodes.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventHandler.h"
#include "engine/screens/jobs/VXLUiJob.h"
#include "engine/screens/jobs/VXLUiJobPool.h"

CVXLUiJobStack::CVXLUiJobStack(CVXLEventHandler* owner, CVXLUiJobPool* pool)
    : ring_(owner, slots_, kRingSlots)
    , owner_(owner)
    , pool_(pool)
{
}

CVXLUiJobStack::~CVXLUiJobStack() = default;

std::uint32_t CVXLUiJobStack::depth() const
{
    std::uint32_t n = 0;
    for (CVXLUiJob* job = current_; job; job = job->link_)
        ++n;
    return n;
}

std::uint32_t CVXLUiJobStack::releasingCount() const
{
    std::uint32_t n = 0;
    for (CVXLUiJob* job = releasing_; job; job = job->link_)
        ++n;
    return n;
}

// Returns null, with the stack unchanged, when there is no pool or the pool gives no job of
// typeId. The new top gets onActivated here, but only startCurrent marks it current-active and
// starts it.
CVXLUiJob* CVXLUiJobStack::push(int typeId, CVXLEventHandler* machine)
{
    CVXLUiJob* job = pool_ ? pool_->acquire(typeId) : nullptr;
    if (!job)
        return nullptr;
    CVXLUiJob* previous = current_;
    if (previous)
        deactivate(previous);
    job->link_ = previous;
    job->pushedBy_ = machine;
    current_ = job;
    job->onActivated();
    return job;
}

bool CVXLUiJobStack::startCurrent(CVXLEventHandler* machine)
{
    if (!current_)
        return false;
    if (current_->hasEnded()) {
        // It cannot run again; the program learns so at the wait for an
        // event that follows (this is its own call), not at a wait on
        // another job's answer before it.
        keepUntold(current_);
        return true;
    }
    if (current_->isCurrentActive())
        return true;
    // Only a job with no parent yet is started under the machine; one already running is just
    // marked active again.
    if (!current_->parent() && machine)
        current_->startUnder(machine);
    current_->setCurrentActive(true);
    return true;
}

void CVXLUiJobStack::deactivate(CVXLUiJob* job)
{
    job->setCurrentActive(false);
    job->onDeactivated();
}

void CVXLUiJobStack::activate(CVXLUiJob* job)
{
    job->setCurrentActive(true);
    job->onActivated();
}

void CVXLUiJobStack::popOne()
{
    CVXLUiJob* job = current_;
    if (!job)
        return;
    current_ = job->link_;
    job->link_ = nullptr;
    job->setCurrentActive(false);
    // The popped job goes to the tail, so jobs are released in the order they were popped.
    CVXLUiJob** tail = &releasing_;
    while (*tail)
        tail = &(*tail)->link_;
    *tail = job;
    job->onDeactivated();
    // The job becomes the head only when the list was empty, and then releasing starts at once.
    // Otherwise it waits behind the jobs already there.
    if (releasing_ == job)
        releaseHead();
    if (current_)
        activate(current_);
}

void CVXLUiJobStack::pop(std::uint32_t count)
{
    // Stops early once the stack is empty, so pop(5) on a stack of 2 pops 2.
    for (std::uint32_t i = 0; i < count && current_; ++i)
        popOne();
    postResumeIfIdle();
}

void CVXLUiJobStack::unwind(const CVXLEventHandler* machine)
{
    // Pops only the unbroken run of jobs on top that this machine pushed; a job pushed by another
    // machine stops the loop.
    while (current_ && current_->pushedBy_ == machine)
        popOne();
    postResumeIfIdle();
}

void CVXLUiJobStack::releaseHead()
{
    // A head that still has a parent is asked to stop, once, and holds back everything behind it;
    // released() for that job resumes the draining. Heads without a parent are given back at once.
    while (CVXLUiJob* job = releasing_) {
        if (job->parent()) {
            if (!job->stopRequested())
                job->stop();
            return;
        }
        releasing_ = job->link_;
        giveBack(job);
    }
}

int CVXLUiJobStack::resumeIndexOf(const CVXLEventHandler* target) const
{
    for (std::uint32_t i = 0; i < resumes_.count(); ++i) {
        if (static_cast<const Resume*>(resumes_.at(static_cast<int>(i)))->target == target)
            return static_cast<int>(i);
    }
    return -1;
}

void CVXLUiJobStack::setResume(CVXLEventHandler* target, std::int32_t code)
{
    // At most one resume per target: a later code replaces the earlier one.
    const Resume resume {target, code};
    const int index = resumeIndexOf(target);
    // A failure on either branch falls through to the log and an immediate post.
    if (index >= 0 ? resumes_.set(index, &resume) : resumes_.append(&resume))
        return;
    // Going on before the screens are gone beats waiting for ever.
    VXL_LOG_FAILURE("UI-job stack: no room to keep resume %d; resumed at once", static_cast<int>(code));
    postResume(resume);
}

bool CVXLUiJobStack::released(CVXLEventHandler* handler)
{
    // The releasing list first: the usual end of a popped job.
    for (CVXLUiJob** link = &releasing_; *link; link = &(*link)->link_) {
        CVXLUiJob* job = *link;
        if (static_cast<CVXLEventHandler*>(job) != handler)
            continue;
        // Giving back the head frees the next job to be released, so the draining goes on; a job
        // further back just leaves the queue.
        const bool wasHead = link == &releasing_;
        *link = job->link_;
        giveBack(job);
        if (wasHead)
            releaseHead();
        // Removing it may empty the list and so let the stored resumes go out.
        postResumeIfIdle();
        return true;
    }
    for (CVXLUiJob** link = &current_; *link; link = &(*link)->link_) {
        CVXLUiJob* job = *link;
        if (static_cast<CVXLEventHandler*>(job) != handler)
            continue;
        // A job whose machine is being stopped leaves the stack with it.
        if (!job->pushedBy_ || job->pushedBy_->stopRequested()) {
            const bool wasCurrent = job == current_;
            *link = job->link_;
            if (wasCurrent)
                deactivate(job);
            giveBack(job);
            // As after a pop: the screen below must not stay covered.
            if (wasCurrent && current_)
                activate(current_);
            return true;
        }
        // A job that finished on its own stays until the program's return
        // pops it, so that the return does not pop the screen below.
        job->ended_ = true;
        job->setCurrentActive(false);
        // One that answered first has told the program already; a covered
        // one is told once its program waits on it again.
        if (job != current_)
            keepUntold(job);
        else if (!job->hasAnswered())
            tellEnded(job);
        return true;
    }
    return false;
}

void CVXLUiJobStack::dropEnded(const CVXLEventHandler* machine)
{
    CVXLUiJob* top = current_;
    for (CVXLUiJob** link = &current_; *link;) {
        CVXLUiJob* job = *link;
        // When a job is removed, link is not advanced, so the job that took its place is examined
        // next.
        if (job->pushedBy_ != machine || !job->ended_) {
            link = &job->link_;
            continue;
        }
        *link = job->link_;
        // The top one is still activated: it leaves as a pop would take it.
        if (job == top)
            job->onDeactivated();
        giveBack(job);
    }
    // The machine's pending resume is dropped together with its jobs.
    const int resume = resumeIndexOf(machine);
    if (resume >= 0)
        resumes_.removeAt(resume);
    // A new top exposed by the removal is activated unless it has ended too; an unchanged top
    // keeps its state.
    if (current_ && current_ != top && !current_->hasEnded())
        activate(current_);
}

void CVXLUiJobStack::tellEnded(CVXLUiJob* job, bool aboutToWait)
{
    // Only jobs whose pusher is a CStackMachine are told; for others nothing is sent.
    auto* machine = dynamic_cast<CStackMachine*>(job->pushedBy_);
    if (!machine || !owner_)
        return;
    // A wait on another job's answer (a scenario load) would take the signal
    // and drop it.
    if (!aboutToWait && !machine->helper().isWaitingForEvent()) {
        keepUntold(job);
        return;
    }
    CVXLEvent* event = ring_.acquire();
    if (!event) {
        VXL_LOG_FAILURE("UI-job stack: no event to tell a program its job ended");
        return;
    }
    // kEvBack as both the request and the reply code is the signal that the job ended.
    event->setRequestCode(kEvBack);
    event->setReplyCode(kEvBack);
    owner_->post(machine, event);
}

void CVXLUiJobStack::giveBack(CVXLUiJob* job)
{
    // A job given back leaves untold_ too, so no entry stays behind for it.
    const int untold = untoldIndexOf(job);
    if (untold >= 0)
        untold_.removeAt(untold);
    job->link_ = nullptr;
    if (pool_)
        pool_->release(job);
}

void CVXLUiJobStack::postResumeIfIdle()
{
    // Resumes go out in the order they were stored, and none while a popped job is still
    // releasing, so a program goes on only after the screens it popped are gone.
    while (!releasing_ && resumes_.count() > 0) {
        const Resume resume = *static_cast<const Resume*>(resumes_.at(0));
        resumes_.removeAt(0);
        postResume(resume);
    }
}

void CVXLUiJobStack::postResume(const Resume& resume)
{
    // With a null target or no owner, the resume is dropped without a log.
    if (!resume.target || !owner_)
        return;
    CVXLEvent* event = ring_.acquire();
    if (!event) {
        VXL_LOG_FAILURE("UI-job stack: no event for resume %d", static_cast<int>(resume.code));
        return;
    }
    event->setRequestCode(resume.code);
    event->setReplyCode(resume.code);
    owner_->post(resume.target, event);
}

void CVXLUiJobStack::sendToCurrent(std::int32_t code)
{
    if (!current_ || !owner_)
        return;
    CVXLEvent* event = ring_.acquire();
    if (!event) {
        VXL_LOG_FAILURE("UI-job stack: no event for code %d to the current job", static_cast<int>(code));
        return;
    }
    event->setRequestCode(code);
    event->setReplyCode(code);
    owner_->post(current_, event);
}

void CVXLUiJobStack::programWaits(const CVXLEventHandler* machine, std::int32_t resumeCode)
{
    // Only the current job, and only when this machine pushed it, is delivered here; an untold job
    // lower down waits until it is on top.
    const int untold = current_ && current_->pushedBy_ == machine ? untoldIndexOf(current_) : -1;
    if (untold >= 0) {
        untold_.removeAt(untold);
        // Passing true skips tellEnded's waiting check, since the program is about to wait.
        tellEnded(current_, true);
        return;
    }
    // kNoResumeEvent means nothing is forwarded to the current job.
    if (resumeCode != kNoResumeEvent)
        sendToCurrent(resumeCode);
}

int CVXLUiJobStack::untoldIndexOf(const CVXLUiJob* job) const
{
    for (std::uint32_t i = 0; i < untold_.count(); ++i) {
        if (*static_cast<CVXLUiJob* const*>(untold_.at(static_cast<int>(i))) == job)
            return static_cast<int>(i);
    }
    return -1;
}

void CVXLUiJobStack::keepUntold(CVXLUiJob* job)
{
    // A job is stored once, however often it is kept.
    if (untoldIndexOf(job) < 0 && !untold_.append(&job))
        VXL_LOG_FAILURE("UI-job stack: no room to keep an ended job; its program is not told");
}

void CVXLUiJobStack::deliverLayoutReleased(CVXLLayout* layout)
{
    // The head of the releasing list gets the layout when there is one, otherwise the top of the
    // stack; when both are empty nothing happens.
    if (CVXLUiJob* job = releasing_ ? releasing_ : current_)
        job->onLayoutReleased(layout);
}
