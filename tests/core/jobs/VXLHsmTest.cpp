/*
 * Tests the hierarchical state machine base and the event ring through small machines whose state
 * functions write each entry, exit, init and action into a trace. Machine is the main fixture:
 * every state screens entry, exit and init through reserved, and every transition goes through go,
 * which logs the action and records the current state before asking for the move. The tests
 * compare the trace and the final state after one event, starting from a fresh machine each time.
 * NestedInitMachine checks initial transitions that skip levels. RingJob runs as a job under a
 * driver to check how the ring falls back to the heap and then reuses freed slots.
 */
#include "engine/core/jobs/VXLHsm.h"
#include "engine/core/jobs/VXLEventHandler.h"
#include "engine/core/jobs/VXLEventRing.h"
#include "engine/core/jobs/VXLSimpleEvent.h"
#include "tests/support/JobTreeDriver.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// User signals start at kSignalUser, so they never collide with the reserved entry, exit and init
// signals: kSigB is kSignalUser + 1, and so on up to kSigJ.
enum : std::int32_t {
    kSigA = kSignalUser,
    kSigB,
    kSigC,
    kSigD,
    kSigE,
    kSigF,
    kSigG,
    kSigH,
    kSigI,
    kSigJ,
};

// top
//  +- s            (init -> s1; E -> s11; I internal)
//  |   +- s1       (init -> s11; A -> s1; B -> s11; C -> s2; F -> s211)
//  |   |   +- s11  (D -> s1; H -> t)
//  |   +- s2       (init -> s21; C -> s1)
//  |       +- s21  (init -> s211; D -> s2)
//  |           +- s211 (G -> s11)
//  +- t
class Machine : public CVXLHsm {
public:
    // Before init() the machine sits in top, as the first test checks, and only the pseudo-state
    // named here is pending.
    Machine()
        : CVXLHsm(&Machine::initial)
    {
    }

    // Holds every ENTRY, EXIT, INIT and action name in the order they happened; tests clear it
    // after setup so only the step under test is compared.
    std::vector<std::string> trace;
    // The current state while the last transition's action ran.
    CVXLStateHandler stateDuringAction = nullptr;

    // Runs on init(); setState only names the target, and the framework then enters s and follows
    // each state's init downward, giving s-ENTRY, s-INIT, s1-ENTRY, s1-INIT, s11-ENTRY, s11-INIT.
    CVXLHsmState initial(const CVXLEvent*)
    {
        setState(&Machine::s);
        return handled();
    }

    CVXLHsmState s(const CVXLEvent* e)
    {
        // Entry and exit end here; init falls through to the switch below, already logged.
        if (reserved("s", e))
            return handled();
        switch (signalOf(e)) {
        case kSignalInit:
            setState(&Machine::s1);
            return handled();
        case kSigE:
            return go("s-E", &Machine::s11);
        case kSigI:
            trace.push_back("s-I");
            return handled();
        }
        // Returning the parent is how the framework learns the hierarchy, and how unhandled
        // signals bubble up: J reaches top through here and changes nothing.
        return super(&CVXLHsm::top);
    }

    CVXLHsmState s1(const CVXLEvent* e)
    {
        if (reserved("s1", e))
            return handled();
        switch (signalOf(e)) {
        case kSignalInit:
            setState(&Machine::s11);
            return handled();
        case kSigA:
            return go("s1-A", &Machine::s1);
        case kSigB:
            return go("s1-B", &Machine::s11);
        case kSigC:
            return go("s1-C", &Machine::s2);
        case kSigF:
            return go("s1-F", &Machine::s211);
        }
        return super(&Machine::s);
    }

    // s11 has no init case, so its init is logged by reserved and then passed to s1 through super;
    // the trace then ends with s11-INIT and the machine stays in s11.
    CVXLHsmState s11(const CVXLEvent* e)
    {
        if (reserved("s11", e))
            return handled();
        switch (signalOf(e)) {
        case kSigD:
            return go("s11-D", &Machine::s1);
        case kSigH:
            return go("s11-H", &Machine::t);
        }
        return super(&Machine::s1);
    }

    CVXLHsmState s2(const CVXLEvent* e)
    {
        if (reserved("s2", e))
            return handled();
        switch (signalOf(e)) {
        case kSignalInit:
            setState(&Machine::s21);
            return handled();
        case kSigC:
            return go("s2-C", &Machine::s1);
        }
        return super(&Machine::s);
    }

    CVXLHsmState s21(const CVXLEvent* e)
    {
        if (reserved("s21", e))
            return handled();
        switch (signalOf(e)) {
        case kSignalInit:
            setState(&Machine::s211);
            return handled();
        case kSigD:
            return go("s21-D", &Machine::s2);
        }
        return super(&Machine::s2);
    }

    // The innermost leaf; G jumps to s11, a cousin under s, so the walk goes up through s21 and s2
    // before entering s1.
    CVXLHsmState s211(const CVXLEvent* e)
    {
        if (reserved("s211", e))
            return handled();
        if (signalOf(e) == kSigG)
            return go("s211-G", &Machine::s11);
        return super(&Machine::s21);
    }

    CVXLHsmState t(const CVXLEvent* e)
    {
        if (reserved("t", e))
            return handled();
        return super(&CVXLHsm::top);
    }

    // The event lives on the stack only for the synchronous dispatch.
    void send(std::int32_t signal)
    {
        CVXLSimpleEvent event(signal);
        dispatch(&event);
    }

private:
    // Entry and exit are traced and handled; init is traced where a state has
    // an initial transition (the caller then handles it).
    bool reserved(const char* name, const CVXLEvent* e)
    {
        switch (signalOf(e)) {
        case kSignalEntry:
            trace.push_back(std::string(name) + "-ENTRY");
            return true;
        case kSignalExit:
            trace.push_back(std::string(name) + "-EXIT");
            return true;
        // Init returns false so the caller's own switch still sees kSignalInit; states with no
        // init case hand it on through super.
        case kSignalInit:
            trace.push_back(std::string(name) + "-INIT");
            return false;
        }
        return false;
    }

    // The action is written before the answer, so it runs before any exit.
    CVXLHsmState go(const char* action, CVXLHsmState (Machine::*target)(const CVXLEvent*))
    {
        trace.push_back(action);
        // The snapshot is the active leaf, not the handling state: for B, s1 handles it, yet this
        // records s11, because the move has not started yet.
        stateDuringAction = currentState();
        return transition(target);
    }
};

using Trace = std::vector<std::string>;

// Before init the machine is in top and reports it through both isIn and currentState; init then
// drills down to s11.
TEST(VXLHsm, InitialTransitionDrillsDownToTheInnermostState)
{
    Machine m;
    EXPECT_TRUE(m.isIn(&CVXLHsm::top));
    EXPECT_EQ(m.currentState(), CVXLHsm::toHandler(&CVXLHsm::top));
    m.init();
    EXPECT_EQ(m.trace, (Trace {"s-ENTRY", "s-INIT", "s1-ENTRY", "s1-INIT", "s11-ENTRY", "s11-INIT"}));
    EXPECT_EQ(m.currentState(), CVXLHsm::toHandler(&Machine::s11));
}

TEST(VXLHsm, TransitionsRunExitEntryAndInitialActionsInOrder)
{
    // Each case lists signals sent after init to set up the start state, the signal under test,
    // the expected trace and the state expected at the end.
    struct Case {
        const char* name;
        std::vector<std::int32_t> prepare;
        std::int32_t signal;
        Trace trace;
        CVXLHsmState (Machine::*state)(const CVXLEvent*);
    };
    const Case cases[] = {
        {"self transition exits and re-enters, then runs its init", {}, kSigA,
            {"s1-A", "s11-EXIT", "s1-EXIT", "s1-ENTRY", "s1-INIT", "s11-ENTRY", "s11-INIT"}, &Machine::s11},
        {"source is the target's superstate: no exit of the source", {}, kSigB,
            {"s1-B", "s11-EXIT", "s11-ENTRY", "s11-INIT"}, &Machine::s11},
        {"siblings: the parent stays", {}, kSigC,
            {"s1-C", "s11-EXIT", "s1-EXIT", "s2-ENTRY", "s2-INIT", "s21-ENTRY", "s21-INIT", "s211-ENTRY",
                "s211-INIT"},
            &Machine::s211},
        {"to the own superstate: exit, enter nothing, run its init", {}, kSigD,
            {"s11-D", "s11-EXIT", "s1-INIT", "s11-ENTRY", "s11-INIT"}, &Machine::s11},
        {"to the superstate from deeper down", {kSigC}, kSigD,
            {"s21-D", "s211-EXIT", "s21-EXIT", "s2-INIT", "s21-ENTRY", "s21-INIT", "s211-ENTRY", "s211-INIT"},
            &Machine::s211},
        {"source is a further ancestor of the target", {kSigC}, kSigE,
            {"s-E", "s211-EXIT", "s21-EXIT", "s2-EXIT", "s1-ENTRY", "s11-ENTRY", "s11-INIT"}, &Machine::s11},
        {"source's superstate is an ancestor of the target", {}, kSigF,
            {"s1-F", "s11-EXIT", "s1-EXIT", "s2-ENTRY", "s21-ENTRY", "s211-ENTRY", "s211-INIT"},
            &Machine::s211},
        {"cousins: walk up from the source to the common ancestor", {kSigC}, kSigG,
            {"s211-G", "s211-EXIT", "s21-EXIT", "s2-EXIT", "s1-ENTRY", "s11-ENTRY", "s11-INIT"},
            &Machine::s11},
        {"across the top state", {}, kSigH, {"s11-H", "s11-EXIT", "s1-EXIT", "s-EXIT", "t-ENTRY", "t-INIT"},
            &Machine::t},
        {"handled by a superstate without a transition", {}, kSigI, {"s-I"}, &Machine::s11},
        {"handled by nobody: no effect", {}, kSigJ, {}, &Machine::s11},
        {"handled by an outer active state", {kSigC}, kSigC,
            {"s2-C", "s211-EXIT", "s21-EXIT", "s2-EXIT", "s1-ENTRY", "s1-INIT", "s11-ENTRY", "s11-INIT"},
            &Machine::s11},
    };
    // A fresh machine per case keeps one case's trace and state out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        m.init();
        for (std::int32_t signal : c.prepare)
            m.send(signal);
        m.trace.clear();
        m.stateDuringAction = nullptr;
        // For the C-then-C case this is s211; s2 handles the second C, walks out through s211, s21
        // and s2 up to s, enters s1, then inits to s11.
        const CVXLStateHandler before = m.currentState();
        m.send(c.signal);
        EXPECT_EQ(m.trace, c.trace);
        EXPECT_EQ(m.currentState(), CVXLHsm::toHandler(c.state));
        if (m.stateDuringAction) {
            EXPECT_EQ(m.stateDuringAction, before)
                << "the transition waits until the state function returned";
        }
    }
}

// After C the machine is in s211, so isIn is true for s211 and every ancestor up to top, and false
// for s1 and t.
TEST(VXLHsm, SuperstateQueriesAndExitAll)
{
    Machine m;
    m.init();
    m.send(kSigC);
    m.trace.clear();
    EXPECT_TRUE(m.isIn(&Machine::s211));
    EXPECT_TRUE(m.isIn(&Machine::s2));
    EXPECT_TRUE(m.isIn(&Machine::s));
    EXPECT_TRUE(m.isIn(&CVXLHsm::top));
    EXPECT_FALSE(m.isIn(&Machine::s1));
    EXPECT_FALSE(m.isIn(&Machine::t));
    EXPECT_TRUE(m.trace.empty()) << "a superstate query performs no action";

    // exitAll exits from the leaf outward through s, lands in top, and leaves the machine ready
    // for init to run again.
    m.exitAll();
    EXPECT_EQ(m.trace, (Trace {"s211-EXIT", "s21-EXIT", "s2-EXIT", "s-EXIT"}));
    EXPECT_EQ(m.currentState(), CVXLHsm::toHandler(&CVXLHsm::top));
    m.trace.clear();
    m.init(); // re-armed
    EXPECT_EQ(m.currentState(), CVXLHsm::toHandler(&Machine::s11));
    // Front is s-ENTRY because the trace was cleared just before the second init.
    EXPECT_EQ(m.trace.front(), "s-ENTRY");
}

// top
//  +- outer        (init -> deepest; A -> t)
//  |   +- middle
//  |       +- deepest
//  +- t
// An initial transition may name a state nested deeper than one level; the
// states between are entered first, so each exit later has its entry.
class NestedInitMachine : public CVXLHsm {
public:
    // fromTop picks whether initial names deepest directly or goes through outer's init; both
    // cases expect the same entry order.
    explicit NestedInitMachine(bool fromTop)
        : CVXLHsm(&NestedInitMachine::initial)
        , fromTop_(fromTop)
    {
    }

    Trace trace;

    CVXLHsmState initial(const CVXLEvent*)
    {
        if (fromTop_)
            setState(&NestedInitMachine::deepest);
        else
            setState(&NestedInitMachine::outer);
        return handled();
    }
    // Outer's init names deepest, two levels down, so middle must be entered between them.
    CVXLHsmState outer(const CVXLEvent* e)
    {
        if (traced("outer", e))
            return handled();
        switch (signalOf(e)) {
        case kSignalInit:
            setState(&NestedInitMachine::deepest);
            return handled();
        case kSigA:
            // A plain transition with no traced action; the trace shows only exits from deepest up
            // to outer, then t-ENTRY.
            return transition(&NestedInitMachine::t);
        }
        return super(&CVXLHsm::top);
    }
    // Middle has no handlers of its own; it exists only as the link deepest → middle → outer.
    CVXLHsmState middle(const CVXLEvent* e)
    {
        if (traced("middle", e))
            return handled();
        return super(&NestedInitMachine::outer);
    }
    CVXLHsmState deepest(const CVXLEvent* e)
    {
        if (traced("deepest", e))
            return handled();
        return super(&NestedInitMachine::middle);
    }
    CVXLHsmState t(const CVXLEvent* e)
    {
        if (traced("t", e))
            return handled();
        return super(&CVXLHsm::top);
    }

private:
    // Only entry and exit are recorded; init returns false, so outer's switch still sees it, and
    // this machine's traces hold no INIT lines.
    bool traced(const char* name, const CVXLEvent* e)
    {
        if (signalOf(e) != kSignalEntry && signalOf(e) != kSignalExit)
            return false;
        trace.push_back(std::string(name) + (signalOf(e) == kSignalEntry ? "-ENTRY" : "-EXIT"));
        return true;
    }

    bool fromTop_;
};

TEST(VXLHsm, AnInitialTransitionEntersEveryStateDownToItsTarget)
{
    struct Case {
        const char* name;
        bool fromTop;
        Trace entered;
    };
    const Case cases[] = {
        {"from the top", true, {"outer-ENTRY", "middle-ENTRY", "deepest-ENTRY"}},
        {"from a state's own init", false, {"outer-ENTRY", "middle-ENTRY", "deepest-ENTRY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NestedInitMachine m(c.fromTop);
        m.init();
        EXPECT_EQ(m.trace, c.entered);
        EXPECT_TRUE(m.isIn(&NestedInitMachine::deepest));
        m.trace.clear();
        CVXLSimpleEvent leave(kSigA);
        m.dispatch(&leave);
        // A is handled by outer while deepest is active, so all three nested states exit before t
        // is entered.
        EXPECT_EQ(m.trace, (Trace {"deepest-EXIT", "middle-EXIT", "outer-EXIT", "t-ENTRY"}));
    }
}

// A job that is a machine, signalling itself through a ring of four events.
class RingJob : public CVXLHsm, public CVXLEventHandler {
public:
    // slots_ is declared before ring_, so the array already exists when the ring is given it along
    // with this handler and the count 4.
    RingJob()
        : CVXLHsm(&RingJob::initial)
        , ring_(this, slots_, 4)
    {
    }

    std::vector<std::int32_t> signals;
    std::vector<bool> heapCarried;

    // A start event runs the machine's initial transition; every other event goes through
    // dispatch. finishEvent follows either way, and after the driver runs, the slots are reused.
    void onEvent(CVXLEvent* event) override
    {
        if (event->effectiveCode() == kEventStart)
            CVXLHsm::init(); // the handler face has an init of its own
        else
            dispatch(event);
        finishEvent(event);
    }

    CVXLEventRing& ring() { return ring_; }
    // No bounds check; i must be 0 to 3.
    CVXLSimpleEvent* slot(int i) { return &slots_[i]; }

    CVXLHsmState initial(const CVXLEvent*)
    {
        setState(&RingJob::running);
        return handled();
    }
    // Records user signals and whether each came from the heap; entry, exit and init go on to top.
    CVXLHsmState running(const CVXLEvent* e)
    {
        if (signalOf(e) >= kSignalUser) {
            signals.push_back(signalOf(e));
            heapCarried.push_back(e->heapAllocated());
            return handled();
        }
        return super(&CVXLHsm::top);
    }

private:
    CVXLSimpleEvent slots_[4];
    CVXLEventRing ring_;
};

TEST(VXLEventRing, FallsBackToTheHeapWhenEverySlotIsBusyAndReusesFreedSlots)
{
    JobTreeDriver driver;
    auto* job = new RingJob; // the heap part does not start with the handler face
    // Attaching and running the driver delivers the start event, which runs the machine's init
    // into running.
    driver.attach(job);
    driver.runUntilIdle();
    EXPECT_TRUE(job->isIn(&RingJob::running));

    // Five posts before any run: signals 20 to 23 fill the four slots, so 24 needs the heap,
    // giving heapCarried false, false, false, false, true.
    for (std::int32_t signal = 20; signal < 25; ++signal)
        job->ring().postSignal(signal);
    EXPECT_TRUE(job->slot(0)->isBusy());
    EXPECT_TRUE(job->slot(3)->isBusy());
    driver.runUntilIdle();
    EXPECT_EQ(job->signals, (std::vector<std::int32_t> {20, 21, 22, 23, 24}));
    EXPECT_EQ(job->heapCarried, (std::vector<bool> {false, false, false, false, true}));

    job->ring().postSignal(25);
    // After the queue drained, 25 travels in a slot, not the heap, and the next acquire must give
    // slot 1.
    EXPECT_EQ(job->ring().acquire(), job->slot(1)) << "slots are handed out round the ring";
    driver.runUntilIdle();
    EXPECT_EQ(job->signals.back(), 25);
    EXPECT_FALSE(job->heapCarried.back());

    // Stopped under a Job Runner-like owner that deletes it: nothing leaks.
    job->stop();
    driver.runUntilIdle();
    // Stop plus a run brings the handler face to kHandlerFinished before the owner deletes it.
    EXPECT_EQ(job->runState(), kHandlerFinished);
    // Deleted through the CVXLEventHandler base, the face the driver was given.
    delete static_cast<CVXLEventHandler*>(job);
}

#if !defined(TESSEL_ASAN)
// A signal the heap could not carry used to vanish without a word, and its
// waiter waited for ever; the poster is now told.
TEST(VXLEventRingDeathTest, ASignalTheHeapCannotCarryIsReportedUnposted)
{
    // EXPECT_EXIT runs the block in a child process, so the address-space cap and the used-up heap
    // touch no other test. Four posts fill every slot, so 24 needs the heap; the child exits 0
    // only if postSignal returned false.
    EXPECT_EXIT(
        {
            JobTreeDriver driver;
            auto* job = new RingJob;
            driver.attach(job);
            driver.runUntilIdle();
            for (std::int32_t signal = 20; signal < 24; ++signal)
                job->ring().postSignal(signal);
            rlimit cap {};
            getrlimit(RLIMIT_AS, &cap);
            cap.rlim_cur = 0; // every new mapping now fails
            setrlimit(RLIMIT_AS, &cap);
            while (std::calloc(1, sizeof(CVXLSimpleEvent) + 16)) { } // use up what the heap still holds
            const bool posted = job->ring().postSignal(24);
            std::_Exit(posted ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}
#endif

} // namespace
