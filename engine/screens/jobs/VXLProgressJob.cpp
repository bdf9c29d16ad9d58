/*
 * Shows a progress bar that follows two decimal numbers read from persistent settings, whose keys
 * setParameters gives. Initial picks polling when the job starts without parameters (mode_ 1) and
 * waiting otherwise. Waiting looks for a non-zero total every 20 ms and then moves to Running,
 * which reads current and total every 50 ms. Polling ticks once a second on a range that grows,
 * and moves to Running if a total appears. Every tick uses the single timer_ event, and a key
 * pressed on the bar is stored and posted as kSignalKey, which Active handles in each state.
 */
#include "engine/screens/jobs/VXLProgressJob.h"

#include "engine/core/jobs/VXLEventCodes.h"

namespace {

// The value of the leading decimal digits; 0 when there are none. Saturates
// rather than wrapping.
std::uint64_t decimalValue(const CVXLString& text)
{
    std::uint64_t value = 0;
    // "12a" gives 12; an empty string, a leading sign or space gives 0.
    for (const char* p = text.c_str(); *p >= '0' && *p <= '9'; ++p) {
        const std::uint64_t digit = static_cast<std::uint64_t>(*p - '0');
        // value*10+digit fits only while value is at most (UINT64_MAX-digit)/10; at
        // 1844674407370955161 with digit 6 the limit is 1844674407370955160, so it saturates.
        if (value > (UINT64_MAX - digit) / 10)
            return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

std::uint64_t readNumber(const CVXLScreenServices* screen, const CVXLString& key, bool* present)
{
    CVXLString text;
    // An empty key, no screen services or a missing setting all read as absent and give 0.
    const bool found = key.length() > 0 && screen && screen->persistentString(key.c_str(), text);
    if (present)
        *present = found;
    return found ? decimalValue(text) : 0;
}

std::int64_t clampToSigned(std::uint64_t value)
{
    // The layout takes signed values, so anything above INT64_MAX shows as INT64_MAX.
    return value > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value);
}

} // namespace

CVXLProgressJob::CVXLProgressJob()
    : CVXLUiJob(&CVXLProgressJob::Initial, kFirstExternalCode)
{
}

void CVXLProgressJob::setParameters(
    std::uint32_t layoutState, const char* currentKey, const char* totalKey, bool autoFinish)
{
    layoutState_ = static_cast<std::int32_t>(layoutState);
    // Null keys become empty, which readNumber treats as absent, and mode_ 0 starts the job in
    // waiting.
    currentKey_ = currentKey ? currentKey : "";
    totalKey_ = totalKey ? totalKey : "";
    autoFinish_ = autoFinish ? 1 : 0;
    mode_ = 0;
}

void CVXLProgressJob::init()
{
    CVXLUiJob::init();
    // The keys are those of the screen that shows this bar as its child: a
    // pooled bar given back before it started (another child took its
    // place) still holds them, and a start by the program must not take
    // them.
    auto* owner = dynamic_cast<CVXLUiJob*>(parent());
    if (!owner || owner->currentChild() != this)
        forgetParameters();
    layout_.setOwner(this);
    // A negative state, including the one left by forgetParameters, keeps the layout's current
    // state.
    if (layoutState_ >= 0)
        layout_.setState(static_cast<std::uint32_t>(layoutState_));
}

void CVXLProgressJob::onEvent(CVXLEvent* event)
{
    if (filterEvent(event) != 0)
        return;
    const std::int32_t code = event->effectiveCode();
    if (code == kTimerCode) {
        // The states finish the tick themselves with finishTimer.
        dispatch(event);
        // A state that did not take the tick leaves it to be ended here.
        if (isInProgress(event))
            finishEvent(event);
        return;
    }
    // A stop calls off a pending tick before the stop is finished.
    if (code == kEventStop)
        cancelEvent(&timer_);
    finishEvent(event);
}

void CVXLProgressJob::onLayoutAction(std::uint32_t eventId)
{
    static constexpr struct {
        std::uint32_t action;
        std::int32_t answer;
    } kKeys[] = {
        {kLayoutActionCancel, kChildCancel},
        {kLayoutActionBack, kChildBack},
        {kLayoutActionExit, kChildExit},
    };
    for (const auto& key : kKeys) {
        // Only an event id that matches one of the bar's three actions answers.
        if (layoutEventId(kLayoutProgressBar, key.action) != eventId)
            continue;
        // A second key before the first is taken answers nothing.
        if (keyAnswer_ == 0) {
            keyAnswer_ = key.answer;
            postSignal(kSignalKey);
        }
        return;
    }
}

std::int32_t CVXLProgressJob::onFinished()
{
    cancelEvent(&timer_);
    layout_.detachView();
    if (totalKey_.length() > 0)
        if (CVXLScreenServices* screen = services())
            screen->setPersistentNumber(totalKey_.c_str(), 0);
    forgetParameters();
    // A new run takes keys again.
    keyAnswer_ = 0;
    return CVXLUiJob::onFinished();
}

void CVXLProgressJob::forgetParameters()
{
    layoutState_ = kNoLayoutState;
    // Mode 1 makes Initial choose the polling state on the next start.
    mode_ = 1;
    autoFinish_ = 0;
    currentKey_ = "";
    totalKey_ = "";
}

bool CVXLProgressJob::totalReady() const
{
    bool present = false;
    const std::uint64_t total = readNumber(services(), totalKey_, &present);
    // A total of 0 counts as not ready even when the key exists.
    return present && total != 0;
}

void CVXLProgressJob::readValues()
{
    // Example: current 7 and total 3 give 7/3*100 = 200 plus 7%3*100/3 = 33, so 233; a current
    // value past the total gives more than 100.
    current_ = readNumber(services(), currentKey_, nullptr);
    total_ = readNumber(services(), totalKey_, nullptr);
    // In two parts, so that current x 100 cannot overflow.
    percentage_ = total_ == 0 ? 0 : current_ / total_ * 100 + current_ % total_ * 100 / total_;
}

void CVXLProgressJob::writeLayout(std::int64_t position, std::int64_t range, std::int64_t percentage)
{
    layout_.setPosition(position);
    layout_.setRange(range);
    layout_.setThird(percentage);
}

void CVXLProgressJob::arm(std::uint32_t milliseconds)
{
    // A timer already posted is left as it is, so a second arm never posts it twice.
    if (!timer_.isBusy())
        postDelayed(&timer_, milliseconds);
}

void CVXLProgressJob::finishTimer()
{
    if (isInProgress(&timer_))
        finishEvent(&timer_);
}

CVXLHsmState CVXLProgressJob::Initial(const CVXLEvent*)
{
    if (mode_ == 1)
        setState(&CVXLProgressJob::ProgressPolling);
    else
        setState(&CVXLProgressJob::ProgressWaiting);
    return handled();
}

CVXLHsmState CVXLProgressJob::Active(const CVXLEvent* e)
{
    if (signalOf(e) == kSignalKey) {
        // The pending tick is called off so that no tick reaches the ended job.
        cancelEvent(&timer_);
        return endJob(keyAnswer_);
    }
    return super(&CVXLProgressJob::Working);
}

CVXLHsmState CVXLProgressJob::ProgressPolling(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        pollCurrent_ = 0;
        // Each entry restarts the count at 0 of 1000.
        pollRange_ = kPollingRange;
        percentage_ = 0;
        writeLayout(pollCurrent_, pollRange_, 0);
        showLayout();
        arm(kPollingMs);
        return handled();
    case kTimerCode:
        finishTimer();
        if (totalReady()) {
            readValues();
            writeLayout(clampToSigned(current_), clampToSigned(total_), clampToSigned(percentage_));
            // A delay of 0 makes Running take its first reading at once.
            arm(0);
            updateLayout();
            return transition(&CVXLProgressJob::ProgressRunning);
        }
        // Before the step, a position one below a quarter of the range quadruples it: at 249 of
        // 1000 the range becomes 4000 and the position 250, then at 999 it becomes 16000. The bar
        // therefore moves between about 1/16 and 1/4 of its range.
        if (pollCurrent_ == (pollRange_ >> 2) - 1)
            pollRange_ *= 4;
        ++pollCurrent_;
        writeLayout(pollCurrent_, pollRange_, clampToSigned(percentage_));
        arm(kPollingMs);
        updateLayout();
        return handled();
    }
    return super(&CVXLProgressJob::Active);
}

CVXLHsmState CVXLProgressJob::ProgressWaiting(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        writeLayout(0, 0, 0);
        showLayout();
        arm(kWaitingMs);
        return handled();
    case kTimerCode:
        finishTimer();
        // After a stop the timer is not armed again, so waiting stays idle.
        if (stopRequested())
            return handled();
        if (totalReady()) {
            readValues();
            writeLayout(clampToSigned(current_), clampToSigned(total_), clampToSigned(percentage_));
            arm(kRunningMs);
            updateLayout();
            return transition(&CVXLProgressJob::ProgressRunning);
        }
        arm(kWaitingMs);
        return handled();
    }
    return super(&CVXLProgressJob::Active);
}

CVXLHsmState CVXLProgressJob::ProgressRunning(const CVXLEvent* e)
{
    if (signalOf(e) != kTimerCode)
        return super(&CVXLProgressJob::Active);
    finishTimer();
    readValues();
    // A stop takes the bar down and ends the job in Ended without a result.
    if (stopRequested()) {
        releaseLayout();
        return transition(&CVXLProgressJob::Ended);
    }
    const std::int64_t current = clampToSigned(current_);
    const std::int64_t total = clampToSigned(total_);
    // The bar is redrawn only when a value changes, and readings of 0 and 0 keep what it shows.
    if ((layout_.position() != current || layout_.range() != total) && (current != 0 || total != 0)) {
        writeLayout(current, total, clampToSigned(percentage_));
        updateLayout();
    }
    // Done once the current value reaches the total: one that overshoots it
    // must not keep the bar polling for ever.
    if (current_ < total_ || total_ == 0) {
        arm(kRunningMs);
        return handled();
    }
    // Without auto-finish the timer is not armed again, and the bar stays at its end until a key
    // is pressed.
    if (autoFinish_)
        return endJob(kChildContinue);
    return handled();
}
