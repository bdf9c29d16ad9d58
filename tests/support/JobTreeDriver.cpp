/*
 * Steps a CVXLEventHandler tree under a private root that carries the driver's engine clock, and
 * provides TraceJob, which records the events, children and screen requests it sees. Each step is
 * bracketed by the clock's in-tick flag. runUntilIdle and runToNextTimer use nextTimeout to decide
 * whether to step again or move time, and follow mixes the test's work with socket waits and, when
 * asked, real time.
 */
#include "tests/support/JobTreeDriver.h"

#include "engine/core/platform/VXLPlatformConnection.h"

#include <algorithm>

class JobTreeDriver::Root : public CVXLEventHandler {
public:
    Root() { setRoot(this); }
    const char* name() const override { return "Test Root"; }
};

JobTreeDriver::JobTreeDriver()
    : root_(new Root)
{
    root_->setClock(&clock_);
}

JobTreeDriver::~JobTreeDriver()
{
    delete root_;
}

CVXLEventHandler& JobTreeDriver::root()
{
    return *root_;
}

void JobTreeDriver::attach(CVXLEventHandler* job)
{
    root_->startChild(job);
}

void JobTreeDriver::step()
{
    clock_.setInTick(true);
    root_->step();
    clock_.setInTick(false);
}

std::uint32_t JobTreeDriver::nextTimeout()
{
    // A runnable root needs a step now whatever its timers say, so this answers 0.
    if (root_->runState() == kHandlerRunnable)
        return 0;
    return root_->nextTimeout();
}

int JobTreeDriver::runUntilIdle(int maxSteps)
{
    int steps = 0;
    // steps == 0 forces the first step even when nothing is due, as a tick always steps once.
    while (steps < maxSteps && (steps == 0 || nextTimeout() == 0)) {
        step();
        ++steps;
    }
    return steps;
}

bool JobTreeDriver::runToNextTimer(int maxSteps)
{
    const std::uint32_t wait = nextTimeout();
    if (wait == kNoDeadline)
        return false;
    advance(wait);
    runUntilIdle(maxSteps);
    return true;
}

bool JobTreeDriver::followRealTime(const std::function<void()>& work, const std::function<bool()>& done,
    int realMs, std::chrono::microseconds nap)
{
    return follow(work, done, realMs, nap, true);
}

bool JobTreeDriver::followSockets(const std::function<void()>& work, const std::function<bool()>& done,
    int realMs, std::chrono::microseconds nap)
{
    return follow(work, done, realMs, nap, false);
}

bool JobTreeDriver::follow(const std::function<void()>& work, const std::function<bool()>& done, int realMs,
    std::chrono::microseconds nap, bool moveClock)
{
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    auto last = begin;
    for (;;) {
        work();
        if (done())
            return true;
        if (Clock::now() - begin > std::chrono::milliseconds(realMs))
            return false;
        // While something can run now there is no wait, so work is called again at once.
        if (const std::uint32_t next = nextTimeout(); next != 0) {
            using std::chrono::ceil;
            using std::chrono::milliseconds;
            const auto left = ceil<milliseconds>(milliseconds(realMs) - (Clock::now() - begin)).count();
            // The wait is the least of the next deadline, the nap rounded up to whole milliseconds
            // and the real time left, and at least 1: a 500 µs nap with a far deadline waits 1 ms.
            const std::int64_t wait = std::min<std::int64_t>({next, ceil<milliseconds>(nap).count(), left});
            CVXLPlatformConnection::waitForSockets(
                static_cast<std::uint32_t>(std::max<std::int64_t>(wait, 1)));
        }
        // Whole milliseconds only; last moves by those, so the remainder counts toward the next
        // round.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last);
        if (moveClock && elapsed.count() > 0) {
            advance(static_cast<std::uint32_t>(elapsed.count()));
            last += elapsed;
        }
    }
}

TraceJob::TraceJob(std::string name, std::vector<std::string>* trace)
    : name_(std::move(name))
    , trace_(trace)
{
}

void TraceJob::onEvent(CVXLEvent* event)
{
    // The three lists grow together, so index i of codes, results and events is the same event.
    codes.push_back(event->effectiveCode());
    results.push_back(event->result());
    events.push_back(event);
    if (trace_)
        trace_->push_back(name_ + ":" + std::to_string(event->effectiveCode()));
    if (handler)
        handler(*this, event);
    else
        finishEvent(event);
}

void TraceJob::childStarted(CVXLEventHandler* child)
{
    started.push_back(child);
}

void TraceJob::childFinished(CVXLEventHandler* child)
{
    finishedChildren.push_back(child);
}

std::vector<std::int32_t> TraceJob::resultsOf(std::int32_t code) const
{
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == code)
            out.push_back(results[i]);
    }
    return out;
}

void TraceJob::onUiRequest(std::int32_t code)
{
    // Screen requests appear in the trace as name!code and events as name:code, so both can be
    // told apart in one list.
    if (trace_)
        trace_->push_back(name_ + "!" + std::to_string(code));
}
