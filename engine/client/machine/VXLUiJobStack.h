#pragma once

#include "engine/core/base/VXLFixedArray.h"
#include "engine/core/base/VXLObject.h"
#include "engine/core/jobs/VXLEventRing.h"
#include "engine/core/jobs/VXLSimpleEvent.h"

#include <cstdint>

class CVXLEventHandler;
class CVXLLayout;
class CVXLUiJob;
class CVXLUiJobPool;

// The stack of running UI jobs, shared by the Producer's stack machines and
// their built-in helpers. The current job is on top and each job links to the
// one below. Popped jobs are released one at a time, oldest first: the head
// of the releasing list is stopped, and when it has finished the next one is.
// Once the list is empty, every machine that set a resume is told with its
// code, so that its program goes on only after the screens are gone.
class CVXLUiJobStack : public CVXLObject {
public:
    static constexpr std::uint32_t kRingSlots = 4;

    CVXLUiJobStack(CVXLEventHandler* owner, CVXLUiJobPool* pool);
    CVXLUiJobStack(const CVXLUiJobStack&) = delete;
    CVXLUiJobStack& operator=(const CVXLUiJobStack&) = delete;
    ~CVXLUiJobStack() override;

    void setPool(CVXLUiJobPool* pool) { pool_ = pool; }
    CVXLUiJob* current() const { return current_; }
    CVXLUiJob* oldestReleasing() const { return releasing_; }
    std::uint32_t depth() const;
    std::uint32_t releasingCount() const;

    // Takes the job of the type from the pool and makes it current, covering
    // the job that was; null (nothing changed) when the pool has none.
    CVXLUiJob* push(int typeId, CVXLEventHandler* machine);
    // Attaches the current job as a child of the machine unless it already
    // runs; false when there is no current job.
    bool startCurrent(CVXLEventHandler* machine);
    // Pops `count` jobs (fewer when the stack runs out) into the releasing
    // list; the job then on top is current again.
    void pop(std::uint32_t count = 1);
    // Pops every job on top that the machine pushed.
    void unwind(const CVXLEventHandler* machine);
    // One resume per target: a nested machine that returns while the outer
    // one's screen is still closing must not take the outer one's place.
    void setResume(CVXLEventHandler* target, std::int32_t code);
    // Gives back the ended jobs the machine pushed that are still on the
    // stack and forgets its resume; the machine is going away.
    void dropEnded(const CVXLEventHandler* machine);
    // A child job of a machine has finished; false when it is none of ours.
    bool released(CVXLEventHandler* job);
    // Posts an event with the code from the owner to the current job.
    void sendToCurrent(std::int32_t code);
    // A program is about to wait for an event: the current job's end, when
    // its program has not been told of it yet, is told now, as Back (kEvBack);
    // otherwise the resume code (if any) goes to the current job.
    void programWaits(const CVXLEventHandler* machine, std::int32_t resumeCode);
    // The user interface let go of a layout: the oldest job being released,
    // else the current one, is told.
    void deliverLayoutReleased(CVXLLayout* layout);

private:
    void popOne();
    // The top job covered by another or leaving, and the one uncovered.
    static void deactivate(CVXLUiJob* job);
    static void activate(CVXLUiJob* job);
    // Stops the head of the releasing list; a job that never started cannot
    // finish, so it is given back at once (and the next one is looked at).
    void releaseHead();
    void giveBack(CVXLUiJob* job);
    void postResumeIfIdle();
    // Tells the program waiting on a job that ended that it did, as Back (kEvBack);
    // with `aboutToWait` also a program that is running and waits next.
    void tellEnded(CVXLUiJob* job, bool aboutToWait = false);

    CVXLUiJob* current_ = nullptr;
    CVXLUiJob* releasing_ = nullptr;
    CVXLSimpleEvent slots_[kRingSlots];
    CVXLEventRing ring_;
    CVXLEventHandler* owner_;
    CVXLUiJobPool* pool_;
    struct Resume {
        CVXLEventHandler* target;
        std::int32_t code;
    };
    int resumeIndexOf(const CVXLEventHandler* target) const;
    void postResume(const Resume& resume);

    CVXLFixedArray resumes_ {sizeof(Resume), 2};
    // Jobs of the stack that ended while covered, or while their program was
    // not waiting for an event: told once at its wait with the job on top.
    int untoldIndexOf(const CVXLUiJob* job) const;
    void keepUntold(CVXLUiJob* job);
    CVXLFixedArray untold_ {sizeof(CVXLUiJob*), 2};
};
