/*
 * Runs a hierarchical state machine whose states are member functions: each answers an event as
 * handled, as passed up to a superstate, or as a transition. init enters the initial state and
 * drills into nested initial states. dispatch then offers each event to the innermost state and
 * its superstates until one handles it or asks for a transition, which transitionTo carries out
 * through reserved exit, entry and init signals. current_ is the innermost active state and
 * source_ the state whose handler answered; exitAll leaves every state and restores the
 * constructor's values, so init can run again.
 */
#include "engine/core/jobs/VXLHsm.h"

#include <cstdio>
#include <cstdlib>

namespace {

// After an initial transition from `from` to `target`: enters the states
// below `from` down to the target, outermost first, so a target nested
// deeper than one level has each of its superstates entered (and later
// exited) too.
template <class SuperOf, class Enter>
void enterDownTo(CVXLStateHandler from, CVXLStateHandler target, SuperOf superOf, Enter enter)
{
    // Holds the chain from target up to, but not including, from. kMaxEntryPath + 1 entries fit,
    // and a deeper chain aborts rather than overrun the array.
    CVXLStateHandler path[CVXLHsm::kMaxEntryPath + 1];
    int count = 0;
    for (CVXLStateHandler state = target; state && state != from; state = superOf(state)) {
        if (count > CVXLHsm::kMaxEntryPath) {
            std::fprintf(stderr, "state machine nests deeper than %d levels\n", CVXLHsm::kMaxEntryPath);
            std::abort();
        }
        path[count++] = state;
    }
    // Walked from the back, so the state just below from is entered first and target last.
    while (count > 0)
        enter(path[--count]);
}

} // namespace

// Starts in top with the initial state as source_, so init sends the first init signal to it;
// initial_ keeps that state for exitAll.
CVXLHsm::CVXLHsm(CVXLStateHandler initial)
    : top_(&CVXLHsm::top)
    , current_(&CVXLHsm::top)
    , source_(initial)
    , initial_(initial)
{
}

CVXLHsm::~CVXLHsm() = default;

CVXLHsmState CVXLHsm::callState(CVXLStateHandler state, const CVXLEvent* event)
{
    return (this->*state)(event);
}

// top handles every event, so an event that bubbles up stops here at the latest. Before init,
// current_ is top, so any dispatched event is dropped.
CVXLHsmState CVXLHsm::top(const CVXLEvent*)
{
    return handled();
}

// Reserved signals travel in a fresh request whose reply code is 0, so a
// state that asks another question while answering cannot disturb the event
// it was given.
CVXLStateHandler CVXLHsm::trigger(CVXLStateHandler state, std::int32_t signal)
{
    if (!state)
        return nullptr;
    CVXLEvent event(signal, 0);
    const CVXLHsmState answer = callState(state, &event);
    if (answer.kind == CVXLHsmState::Kind::Transition) {
        std::fprintf(
            stderr, "state machine: a transition answers reserved signal %d\n", static_cast<int>(signal));
        std::abort();
    }
    // Only a Super answer yields a state; any other answer gives null, and exitState then asks
    // superOf instead.
    return answer.kind == CVXLHsmState::Kind::Super ? answer.handler : nullptr;
}

CVXLStateHandler CVXLHsm::exitState(CVXLStateHandler state)
{
    CVXLStateHandler up = trigger(state, kSignalExit);
    return up ? up : superOf(state);
}

void CVXLHsm::drillInitial()
{
    for (;;) {
        const CVXLStateHandler before = current_;
        // trigger aborts on a Transition answer, so an init handler descends only by changing
        // current_. The loop stops when current_ answers with a superstate or stays unchanged,
        // meaning it has no initial transition of its own.
        if (trigger(current_, kSignalInit) || current_ == before)
            return;
        // The state just reached becomes the source, and every state between the old and new
        // current_ is entered before its own init runs on the next pass.
        source_ = current_;
        enterDownTo(
            before, current_, [this](CVXLStateHandler state) { return superOf(state); },
            [this](CVXLStateHandler state) { trigger(state, kSignalEntry); });
    }
}

void CVXLHsm::init()
{
    const CVXLStateHandler before = current_;
    // source_ still holds the constructor's (or exitAll's) initial state. Its init sets current_,
    // every state from top down to it is entered, and drillInitial continues from there.
    trigger(source_, kSignalInit);
    enterDownTo(
        before, current_, [this](CVXLStateHandler state) { return superOf(state); },
        [this](CVXLStateHandler state) { trigger(state, kSignalEntry); });
    drillInitial();
}

void CVXLHsm::dispatch(const CVXLEvent* event)
{
    // Records which state's handler answered, because transitionTo exits only the substates below
    // it.
    source_ = current_;
    while (source_) {
        const CVXLHsmState answer = callState(source_, event);
        switch (answer.kind) {
        case CVXLHsmState::Kind::Handled:
            return;
        case CVXLHsmState::Kind::Transition:
            transitionTo(answer.handler);
            return;
        case CVXLHsmState::Kind::Super:
            // A null superstate ends the loop with the event unhandled.
            source_ = answer.handler;
            break;
        }
    }
}

void CVXLHsm::exitAll()
{
    // Exits from the innermost state outward, top included.
    for (CVXLStateHandler state = current_; state;) {
        trigger(state, kSignalExit);
        state = superOf(state);
    }
    current_ = top_;
    source_ = initial_;
}

bool CVXLHsm::isInState(CVXLStateHandler state)
{
    // current_ itself counts, as does each of its superstates.
    for (CVXLStateHandler at = current_; at; at = superOf(at)) {
        if (at == state)
            return true;
    }
    return false;
}

void CVXLHsm::transitionTo(CVXLStateHandler target)
{
    // Leave the substates of the state whose handler runs.
    for (CVXLStateHandler state = current_; state && state != source_;)
        state = exitState(state);

    // path[0] is the target, path[i + 1] the superstate of path[i]; the first
    // `enter` entries are entered, outermost first.
    CVXLStateHandler path[kMaxEntryPath + 1];
    path[0] = target;
    int enter = 0;
    const CVXLStateHandler source = source_;
    // A self-transition exits the source and re-enters it as the target.
    if (source == target) {
        exitState(source);
        enter = 1;
    } else {
        const CVXLStateHandler targetSuper = superOf(target);
        // top_ is never asked for its superstate. A null sourceSuper keeps the sibling and parent
        // cases below from matching.
        const CVXLStateHandler sourceSuper = source == top_ ? nullptr : superOf(source);
        // Target directly below the source: nothing is exited and only the target is entered.
        if (source == targetSuper) {
            enter = 1;
        } else if (sourceSuper && sourceSuper == targetSuper) {
            exitState(source);
            enter = 1;
        } else if (sourceSuper && sourceSuper == target) {
            // Target is the source's superstate: the source is exited and nothing is entered;
            // drillInitial then descends again.
            exitState(source);
        } else {
            // General case, walking up from the target. Example: target T under P under G, with
            // source S a sibling of P under G. Then path is T, P, G, top; S is not found, S is
            // exited, G is found at index 2, and enter = 2 enters P and then T.
            int recorded = 1;
            path[1] = targetSuper;
            bool sourceIsAncestor = false;
            for (CVXLStateHandler state = superOf(targetSuper); state; state = superOf(state)) {
                if (state == source) {
                    sourceIsAncestor = true;
                    enter = recorded + 1;
                    break;
                }
                if (recorded >= kMaxEntryPath) {
                    std::fprintf(stderr, "state machine nests deeper than %d levels\n", kMaxEntryPath);
                    std::abort();
                }
                path[++recorded] = state;
            }
            auto indexInPath = [&](CVXLStateHandler state) {
                for (int i = 0; i <= recorded; ++i) {
                    if (path[i] == state)
                        return i;
                }
                return -1;
            };
            // Since the walk ran to the end, path holds every ancestor of target. Exiting upward
            // from the source stops at the first one that is also in path, and the states below it
            // are entered.
            if (!sourceIsAncestor) {
                exitState(source);
                int at = indexInPath(sourceSuper);
                for (CVXLStateHandler state = sourceSuper; at < 0 && state;) {
                    state = exitState(state);
                    at = indexInPath(state);
                }
                enter = at < 0 ? 0 : at;
            }
        }
    }
    // Enters path[enter - 1] first, down to the target.
    for (int i = enter - 1; i >= 0; --i)
        trigger(path[i], kSignalEntry);
    current_ = target;
    // Setting current_ before drilling lets the target's own initial transitions take it deeper.
    drillInitial();
}
