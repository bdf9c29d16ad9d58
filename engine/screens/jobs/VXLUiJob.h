#pragma once

#include "engine/core/base/VXLString.h"
#include "engine/core/base/VXLVariant.h"
#include "engine/core/base/VXLVariantMap.h"
#include "engine/core/jobs/VXLEventHandler.h"
#include "engine/core/jobs/VXLEventRing.h"
#include "engine/core/jobs/VXLHsm.h"
#include "engine/core/jobs/VXLSimpleEvent.h"
#include "engine/screens/jobs/VXLUiJobCodes.h"
#include "engine/screens/layouts/VXLLayout.h"
#include "engine/screens/services/VXLScreenServices.h"

#include <cstddef>
#include <cstdint>

class CVXLMediaRefHandle;
class CVXLList;
class CVXLUiJobStack;
class CVXLUiJobPool;

// Whether a job's layout is on the screen.
enum class CVXLUiJobDisplayState : std::uint32_t {
    NotShown = 0,
    Shown = 1,
    ReleaseRequested = 2,
    // A start asked for while the layout was still shown: the job starts
    // again once the user interface has let the layout go.
    RestartPending = 3,
};

// The base of the screen-flow jobs that the scenario program starts: a state
// machine and a job of the engine's tree. A UI job is known by its type id,
// exchanges named values with the program (the transfers "xferobject",
// "xferint", "xferstring" and any other name), owns at most one layout that
// it shows, updates and releases through the Client, turns the actions the
// user interface submits on it into its own signals, runs one child screen
// at a time (error, information, progress, spinner) taken from the UI-job
// pool, and reports its results to its parent with small signal codes.
//
// Events that the job posts to itself below its first external code wait in
// the incoming queue, so a child's answer turned into a signal is taken only
// once the child has gone; events from children below 117, and cancelled
// ones, go to the own queue and are taken while the job waits for a child.
class CVXLUiJob : public CVXLHsm, public CVXLEventHandler, public CVXLLayout::Owner {
public:
    static constexpr int kMinTypeId = 1;
    static constexpr int kMaxTypeId = 46;
    static constexpr std::uint32_t kRingSlots = 4;
    // Events from a child below this code are the child's answers.
    static constexpr std::int32_t kFirstChildExternalCode = 117;

    // Signals of the base: a child screen's answers. The refresh is
    // kResumeRefresh, the child screens' type ids those of VXLUiJobCodes.h.
    static constexpr std::int32_t kChildContinue = 18;
    static constexpr std::int32_t kChildBack = 19;
    static constexpr std::int32_t kChildCancel = 20;
    static constexpr std::int32_t kChildExit = 21;
    // The leave a child's answer asks for: kEvBack for its Continue, Back
    // and Cancel, kEvExit for its Exit; 0 for any other signal.
    static std::int32_t childLeaveOf(std::int32_t signal);
    // A step's outcome as a job signals it to itself. Success is the number
    // of the program's resume after a step it was handed, which the jobs take
    // alike; failure that of the end value a failed job tells.
    static constexpr std::int32_t kSignalSucceeded = kResumeSucceeded;
    static constexpr std::int32_t kSignalFailed = kEvFailed;

    static constexpr const char* kXferObject = "xferobject";
    static constexpr const char* kXferInt = "xferint";
    static constexpr const char* kXferString = "xferstring";

    // A job with no state machine of its own; events below 117 are its own.
    CVXLUiJob();
    template <class Machine>
    CVXLUiJob(CVXLHsmState (Machine::*initial)(const CVXLEvent*), std::int32_t firstExternalCode)
        : CVXLUiJob(toHandler(initial), firstExternalCode)
    {
    }
    ~CVXLUiJob() override;

    int typeId() const override = 0;
    // A fresh heap instance of the job's own class; null where the class
    // makes none.
    virtual CVXLUiJob* newInstance() const { return nullptr; }
    virtual CVXLLayout* getLayout() { return nullptr; }
    // The user chose an action that the job's layout offers.
    void onLayoutAction(std::uint32_t eventId) override;
    // The state the spinner child is shown in.
    virtual std::uint32_t spinnerState() const { return 0; }
    // A request of the job is still with a receiver that reads it until it
    // answers: the job must not be deleted yet.
    virtual bool hasRequestsOut() const { return false; }
    // The request is with its receiver: queued or read there, or cancelled
    // and not back yet. An answer waiting in the job's own queue is not.
    static bool isWithReceiver(const CVXLEvent& request);

    // Named values. An absent name reads as the empty value.
    virtual CVXLVariant property(const CVXLString& name) const;
    bool hasProperty(const CVXLString& name) const;
    // The three transfers go to their setters with the value's integer, text
    // or reference form; other names are stored as given.
    virtual void setProperty(const CVXLString& name, const CVXLVariant& value);
    void setXferObject(CVXLObject* object);
    void setXferInt(std::int32_t value);
    void setXferString(const CVXLString& text);
    // Only a stored reference counts: a number is never taken as an address.
    CVXLObject* getXferObject() const;
    // 0 when absent.
    std::int32_t getXferInt() const;
    // "0" when absent.
    CVXLString getXferString() const;
    bool hasXferObject() const { return hasProperty(kXferObject); }
    bool hasXferInt() const { return hasProperty(kXferInt); }
    bool hasXferString() const { return hasProperty(kXferString); }

    // The UI-job stack: another job covers this one, it is current again, and
    // the user interface let go of a layout while this job was current.
    virtual void onDeactivated();
    virtual void onActivated();
    virtual void onLayoutReleased(CVXLLayout* layout);

    // Starts the job as a child of `parent`: at once when its layout is not
    // shown; while it is, the layout is released first and the job starts
    // again once the user interface has let it go.
    void startUnder(CVXLEventHandler* parent);
    // A restart is pending, or the job's start event was taken by its own.
    bool isStarted() const;
    // Posts the code to the parent, unless a restart is pending or the job
    // was stopped.
    void notifyOwner(std::int32_t code);
    void postSignal(std::int32_t code) { ring_.postSignal(code); }
    // A layout action and the signal a job posts for it.
    struct ActionSignal {
        std::uint32_t action;
        std::int32_t signal;
    };
    // Posts the signal the table gives for the layout's event; false when
    // no row names it.
    bool postActionSignal(
        std::uint32_t layoutType, std::uint32_t eventId, const ActionSignal* table, std::size_t rows);
    template <std::size_t N>
    bool postActionSignal(std::uint32_t layoutType, std::uint32_t eventId, const ActionSignal (&table)[N])
    {
        return postActionSignal(layoutType, eventId, table, N);
    }
    // The menu list's Select, Back and Exit as the menu jobs' signals.
    static const ActionSignal kMenuListSignals[3];

    // Layout requests, counted; update and release only while shown.
    int showLayout();
    void releaseLayout();
    void updateLayout();
    void refreshLayout();
    void requestLayout(CVXLLayout* layout, CVXLLayoutRequest kind);

    // Child screens from the pool: started at once, or kept as the next
    // child while one runs (replacing a next child kept before).
    void showError(std::int32_t code);
    void showErrorText(std::int32_t code, const CVXLString& text);
    void showEventError(const CVXLEvent& event);
    // A reply's result as showEventError shows it, for a reply read before
    // it was finished (which clears its result).
    void showResultError(std::int32_t code, const CVXLString& text);
    void showInfo(std::uint32_t index, std::int32_t mode, std::uint32_t layoutState);
    void showInfoText(
        const CVXLString& text, std::uint32_t index, std::int32_t mode, std::uint32_t layoutState);
    void showInfoWithMedia(const CVXLString& text, const CVXLMediaRefHandle& media, const CVXLList& list,
        std::int32_t mode, const CVXLString& title = CVXLString());
    void showProgress(
        std::uint32_t layoutState, const char* currentKey, const char* totalKey, bool autoFinish);
    void startChild43();
    void startCurrentChild();
    // Takes the current child down: its layout released, the child stopped;
    // nothing when there is none or it is stopping already.
    void stopCurrentChild();
    // The same for a spinner or progress child only; any other child stays.
    void stopWaitChild();
    // Cancels the traffic with the handler and waits for its cancel notices;
    // the number still expected.
    int cancelEventsWith(CVXLEventHandler* handler);

    CVXLUiJob* currentChild() const { return currentChild_; }
    CVXLUiJob* nextChild() const { return nextChild_; }
    CVXLUiJobDisplayState displayState() const { return display_; }
    bool isLayoutShown() const { return display_ == CVXLUiJobDisplayState::Shown; }
    std::uint32_t waitCount() const { return waitCount_; }
    std::uint32_t requestCount() const { return requestCount_; }
    std::int32_t firstExternalCode() const { return firstExternalCode_; }
    bool activityFlag() const { return activity_ != 0; }
    void setActivityFlag(bool on) { activity_ = on ? 1 : 0; }

    // The pool the job came from, or the one of the UI job it was started
    // under; set by hand for a job made outside any pool. Its services are
    // the pool's (null without a pool).
    CVXLUiJobPool* pool() const { return pool_; }
    void setPool(CVXLUiJobPool* pool) { pool_ = pool; }
    CVXLScreenServices* services() const override;
    bool stopRequested() const override { return CVXLEventHandler::stopRequested(); }
    // The Client's global recipient list, through the services; null
    // without them.
    CVXLContactListElement* globalContactContainer() const;
    // The text of an id, "" without services.
    CVXLString screenText(std::uint32_t id) const;
    // A configuration item as a decimal number, `fallback` when not set.
    std::int32_t configNumber(std::int32_t item, std::int32_t fallback) const;

    // Set by the UI-job stack while the job is the current, started one.
    bool isCurrentActive() const { return currentActive_; }
    void setCurrentActive(bool active) { currentActive_ = active; }
    // The machine that pushed the job onto the UI-job stack.
    CVXLEventHandler* pushedBy() const { return pushedBy_; }
    bool isPooled() const { return pooled_; }
    bool isInUse() const { return inUse_; }
    // It finished on its own while still on the UI-job stack.
    bool hasEnded() const { return ended_; }
    // It told its owner a result since it last started.
    bool hasAnswered() const { return answered_; }

    void init() override;
    void receive(CVXLEvent* event) override;
    std::int32_t onFinished() override;
    void childFinished(CVXLEventHandler* child) override;
    const char* name() const override { return "n/a"; }

protected:
    CVXLUiJob(CVXLStateHandler initial, std::int32_t firstExternalCode);
    // Ends the run: the screen released and the owner told `result`, once;
    // the job then waits in Answered until the program resumes it in
    // `resumeAt`.
    template <class Machine>
    CVXLHsmState endRun(std::int32_t result, CVXLHsmState (Machine::*resumeAt)(const CVXLEvent*))
    {
        return endRunAt(result, toHandler(resumeAt));
    }
    // The same for a run that ends as it starts (in its initial step, where
    // no transition is taken).
    template <class Machine>
    void endRunAtStart(std::int32_t result, CVXLHsmState (Machine::*resumeAt)(const CVXLEvent*))
    {
        notifyOwner(result);
        resumeAt_ = toHandler(resumeAt);
        setState(&CVXLUiJob::Answered);
    }
    // Ends the job: the screen released, the owner told `result` once, the
    // job stopped.
    CVXLHsmState endJob(std::int32_t result);
    // The superstate of a job's own states until it has answered (Ended,
    // Answered and a job's own closing states stay outside). A child
    // screen's answer that no state of the job takes ends the job through
    // leaveWith: Exit with Exit; Continue, Back and Cancel with Back. So do
    // the job's own Back and Exit keys (leaveKeys).
    CVXLHsmState Working(const CVXLEvent* event);
    // How the job ends when the user leaves it with `result` (kEvBack or
    // kEvExit); a job with a finish of its own ends through it.
    virtual CVXLHsmState leaveWith(std::int32_t result) { return endJob(result); }
    // The states below, for a job's way out, super to the job's own top
    // state, which supers to Working, so that its rows still hold there;
    // Working itself for a job without one.
    virtual CVXLStateHandler ownTop() const { return toHandler(&CVXLUiJob::Working); }
    // Something of the job's is out that the user's leave (a child's answer
    // or the job's Back or Exit key) calls off (callOff) before the job
    // leaves as Working says.
    CVXLHsmState CallingOff(const CVXLEvent* event);
    virtual void callOff() { }
    // A wait child (spinner, progress bar) is shown over work that goes
    // on: its Back, Cancel and Exit answer nothing.
    CVXLHsmState WaitShown(const CVXLEvent* event);
    // A child is up whose every answer, its Exit too, means one thing to
    // the job (a notice or error seen, a wait left): the job goes on through
    // acknowledged, which leaves with Back unless the job says otherwise.
    CVXLHsmState Acknowledging(const CVXLEvent* event);
    virtual CVXLHsmState acknowledged() { return leaveWith(kEvBack); }
    // A request is out, and the user's leave through the child shown over
    // it (its Back, Cancel or Exit) waits for the request's answer: it goes
    // to leaveAfterReply.
    CVXLHsmState RequestOut(const CVXLEvent* event);
    // A job with RequestOut states names the state that waits, through
    // leaveThrough.
    virtual CVXLHsmState leaveAfterReply(std::int32_t result) { return leaveWith(result); }
    // On the way out with leaveResult(): the end is underway, and a child's
    // answer or the job's Back or Exit key answers nothing.
    CVXLHsmState Leaving(const CVXLEvent* event);
    // The job has handed the program a choice and let its screen go, and
    // waits for the program's resume: a key of that screen sent before the
    // user interface took the release (the job's Back or Exit key), or a
    // child's answer, answers nothing.
    CVXLHsmState WaitingForResume(const CVXLEvent* event);
    // Keeps the result the job leaves with and goes to `state`, a state
    // under Leaving.
    template <class Machine>
    CVXLHsmState leaveThrough(std::int32_t result, CVXLHsmState (Machine::*state)(const CVXLEvent*))
    {
        leaveResult_ = result;
        return transition(state);
    }
    std::int32_t leaveResult() const { return leaveResult_; }
    // The rows of a state whose child's answer means a way out of the
    // state's own (work called off, a wait for its answer, a list fetched
    // again): the state passes its event through here before its own super.
    // A child's answer goes to `how` with the leave it asks for; any other
    // event on to `next`.
    template <class Machine>
    CVXLHsmState childLeave(
        const CVXLEvent* event, CVXLHsmState (Machine::*how)(std::int32_t), CVXLHsmState next)
    {
        const std::int32_t leave = childLeaveOf(signalOf(event));
        return leave ? (static_cast<Machine*>(this)->*how)(leave) : next;
    }
    // The signals the job's own Back and Exit keys are posted as (its own
    // numbers, which keep their queue); none (kNoSignal) by default.
    static constexpr std::int32_t kNoSignal = -1;
    struct LeaveKeys {
        std::int32_t back = kNoSignal;
        std::int32_t exit = kNoSignal;
    };
    virtual LeaveKeys leaveKeys() const { return {}; }
    // The job's result is told and it stops: a key the user interface sent
    // before it took the release, and whatever else comes, answers nothing.
    CVXLHsmState Ended(const CVXLEvent* event);
    // The run's result is told: a key the user interface sent before it took
    // the release, and whatever else comes, answers nothing; the program's
    // resume takes the job back to the state endRun named.
    CVXLHsmState Answered(const CVXLEvent* event);
    // 1 when the event was taken and completed here, 0 when the caller is to
    // complete it.
    virtual int filterEvent(CVXLEvent* event);
    void onRefresh();
    // Takes a child screen from the pool; null when it has none of the type.
    CVXLUiJob* acquireChild(int typeId);
    void runChild(CVXLUiJob* child);

private:
    friend class CVXLUiJobStack;
    friend class CVXLUiJobPool;

    // The state of a job without a machine of its own: takes everything.
    CVXLHsmState Unused(const CVXLEvent* event);
    CVXLHsmState endRunAt(std::int32_t result, CVXLStateHandler resumeAt);
    CVXLHsmState toOwnTop() const;
    // A child's answer or the job's Back or Exit key.
    bool isLeave(std::int32_t signal) const;
    void queueHere(CVXLEvent* event, bool own);
    void decrementWait();
    void giveBackChild(CVXLUiJob* child);
    // The user interface closed the shown layout: the user left the screen.
    void takeAsLeaving(CVXLLayout* layout);

    std::uint8_t activity_ = 0;
    CVXLUiJobPool* pool_ = nullptr;
    CVXLUiJob* currentChild_ = nullptr;
    CVXLUiJob* nextChild_ = nullptr;
    std::int32_t firstExternalCode_;
    CVXLSimpleEvent slots_[kRingSlots];
    CVXLEventRing ring_;
    std::uint16_t waitCount_ = 0;
    std::uint16_t requestCount_ = 0;
    CVXLUiJobDisplayState display_ = CVXLUiJobDisplayState::NotShown;
    std::uint32_t cancelCount_ = 0;
    CVXLVariantMap properties_ {3};
    // The parent a pending restart starts the job under.
    CVXLEventHandler* restartParent_ = nullptr;
    // Where the program's resume takes a job whose run has ended.
    CVXLStateHandler resumeAt_ = nullptr;
    // The result a job on its way out leaves with.
    std::int32_t leaveResult_ = 0;
    // It ended, or showed its layout again, with its release asked for and
    // not yet confirmed: the confirmation may reach it later, or never (a
    // child given back).
    bool releaseUnconfirmed_ = false;

    bool currentActive_ = false;
    // The job below on the UI-job stack, or the next one in the releasing list.
    CVXLUiJob* link_ = nullptr;
    CVXLEventHandler* pushedBy_ = nullptr;
    // Pooled jobs belong to the pool; an explicit flag, since a pooled job may
    // sit at the start of the pool's block and pass the allocator's guard test.
    bool pooled_ = false;
    bool inUse_ = false;
    bool ended_ = false;
    bool answered_ = false;
};
