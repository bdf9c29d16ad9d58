/*
 * Tests of the job event handler. Each test hangs TraceJob handlers under a JobTreeDriver root,
 * posts member or heap events between them, then drives single steps, runs until idle, or moves
 * the clock. It then checks the codes each job saw, each event's status and result, the
 * requester's outstanding-reply count and each job's run state. A job's behaviour is the lambda
 * stored in its handler; holdUntilReleased leaves kHold events unfinished so that queued and
 * in-progress states can be built up. Jobs are attached and run until idle before anything else is
 * posted, so each has taken its kEventStart first.
 */
#include "engine/core/jobs/VXLEventHandler.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/core/jobs/VXLPayloadEvent.h"
#include "engine/core/jobs/VXLSimpleEvent.h"
#include "tests/support/JobTreeDriver.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Code that holdUntilReleased leaves in progress. Tests also use it as a request code so a request
// stays current at its receiver until something finishes it.
constexpr std::int32_t kHold = 10;
// Code of the event that finishes every held event.
constexpr std::int32_t kRelease = 99;

// Keeps events with code kHold in progress until a kRelease signal arrives.
void holdUntilReleased(TraceJob& job, CVXLEvent* event, std::vector<CVXLEvent*>& held)
{
    // A held event is not finished, so it stays kEventInProgress and, as the queue tests show,
    // blocks the job's next incoming event until it is released.
    if (event->effectiveCode() == kHold) {
        held.push_back(event);
        return;
    }
    // The release finishes every held event before finishing itself below. Clearing the list keeps
    // a later release from finishing the same events again.
    if (event->effectiveCode() == kRelease) {
        for (CVXLEvent* e : held)
            job.finishEvent(e);
        held.clear();
    }
    // Every code other than kHold is finished here, including kRelease and kEventStart when it
    // reaches this helper.
    job.finishEvent(event);
}

// Drops the first skip codes, usually the start event. skip is clamped to the size so an over-long
// skip yields an empty vector, not an iterator past the end. Example: {kEventStart, 10, 20} with
// skip 1 gives {10, 20}; skip 5 gives {}.
std::vector<std::int32_t> after(const std::vector<std::int32_t>& codes, std::size_t skip)
{
    return {codes.begin() + static_cast<std::ptrdiff_t>(std::min(skip, codes.size())), codes.end()};
}

// Fixture with two sibling jobs under the driver's root. The worker holds kHold events in held,
// which the handler reaches through this.
struct QueueFixture : ::testing::Test {
    JobTreeDriver driver;
    TraceJob sender {"sender"};
    TraceJob worker {"worker"};
    std::vector<CVXLEvent*> held;

    void SetUp() override
    {
        // The handler is set before attaching, so the worker's start event already passes through
        // holdUntilReleased.
        worker.handler = [this](TraceJob& job, CVXLEvent* e) { holdUntilReleased(job, e, held); };
        driver.attach(&sender);
        driver.attach(&worker);
        // Delivers both start events. The asserts below guarantee each test begins with an idle
        // worker whose codes hold only kEventStart, which is why the tests skip one code.
        driver.runUntilIdle();
        ASSERT_EQ(worker.codes, std::vector<std::int32_t> {kEventStart});
        ASSERT_EQ(worker.runState(), kHandlerIdle);
    }
};

// Two incoming events from the sender and two own events of the worker. One step takes the
// lowest-numbered incoming event plus all own events; the second incoming event waits because the
// first is held.
TEST_F(QueueFixture, OneIncomingPerStepButEveryOwnEventInSequenceOrder)
{
    CVXLSimpleEvent first(kHold), second(11), own1(20), own2(21);
    sender.post(&worker, &first);
    worker.post(&worker, &own1);
    sender.post(&worker, &second);
    worker.post(&worker, &own2);
    // Only the sender's posts count as incoming; the worker's posts to itself go to its own queue.
    EXPECT_EQ(worker.incomingCount(), 2u);

    driver.step();
    // first (lowest number), then the own events; second waits for first.
    EXPECT_EQ(after(worker.codes, 1), (std::vector<std::int32_t> {kHold, 20, 21}));
    EXPECT_EQ(first.status(), kEventInProgress);
    EXPECT_EQ(second.status(), kEventQueued);
    // Renumbered: the one event left is numbered 2, the counter continues at 3.
    EXPECT_EQ(second.sequence(), 2u);
    EXPECT_EQ(worker.runState(), kHandlerBusy);

    // With first still held, running on takes nothing more, so the count stays at start plus
    // three.
    driver.runUntilIdle();
    EXPECT_EQ(worker.codes.size(), 4u) << "nothing taken while an incoming event is current";

    // The release is an own event, so it is taken even though first is current. It finishes first,
    // and that frees second (code 11) for the following step.
    CVXLSimpleEvent release(kRelease);
    worker.post(&worker, &release);
    driver.runUntilIdle();
    EXPECT_EQ(after(worker.codes, 4), (std::vector<std::int32_t> {kRelease, 11}));
    EXPECT_EQ(first.status(), kEventDone);
    EXPECT_EQ(second.status(), kEventDone);
    EXPECT_EQ(worker.runState(), kHandlerIdle);
}

// An urgent event received while another incoming event is held waits like the rest but is then
// taken ahead of one posted before it.
TEST_F(QueueFixture, UrgentIncomingWaitsForTheCurrentOneThenGoesFirst)
{
    CVXLSimpleEvent current(kHold), normal(11), urgent(12);
    sender.post(&worker, &current);
    driver.step();
    sender.post(&worker, &normal);
    // The urgent event is handed straight to receive with its source and kind set by hand, not
    // through post.
    urgent.setSource(&sender);
    urgent.setKind(kEventUrgent);
    worker.receive(&urgent);
    // Sequence 1 places it ahead of normal, which was posted first.
    EXPECT_EQ(urgent.sequence(), 1u);
    driver.runUntilIdle();
    // Neither normal nor urgent is taken while current is held.
    EXPECT_EQ(worker.codes.back(), kHold);

    CVXLSimpleEvent release(kRelease);
    worker.post(&worker, &release);
    driver.runUntilIdle();
    // After start and kHold come the release, then 12 (urgent) before 11.
    EXPECT_EQ(after(worker.codes, 2), (std::vector<std::int32_t> {kRelease, 12, 11}));
}

// The second constructor argument is the code the reply carries: request 30 comes back to the
// sender as 31.
TEST_F(QueueFixture, ReplyReturnsToTheRequestersOwnQueue)
{
    CVXLEvent request(30, 31);
    CVXLSimpleEvent notice(32);
    // Only the request is failed, with a text; the one-way notice is simply finished.
    worker.handler = [](TraceJob& job, CVXLEvent* e) {
        if (e->effectiveCode() == 30)
            e->setResult(kResultFailed, "no route");
        job.finishEvent(e);
    };
    sender.post(&worker, &notice);
    // A simple event wants no reply, so the count stays 0; the two-code request then raises it to
    // 1.
    EXPECT_EQ(sender.outstandingReplies(), 0) << "no reply wanted, nothing counted";
    sender.post(&worker, &request);
    EXPECT_EQ(sender.outstandingReplies(), 1);

    driver.step(); // worker takes notice
    driver.step(); // worker takes request and answers
    // Once answered, the same object has turned into a reply whose source is the worker and whose
    // code is the reply code.
    EXPECT_EQ(request.kind(), kEventReply);
    EXPECT_EQ(request.source(), &worker);
    EXPECT_EQ(request.effectiveCode(), 31);
    EXPECT_EQ(sender.incomingCount(), 0u) << "a reply goes to the own queue";
    // The reply sits in the sender's own queue, not its incoming queue, and makes the sender
    // runnable.
    EXPECT_EQ(sender.runState(), kHandlerRunnable);

    driver.runUntilIdle();
    ASSERT_EQ(sender.codes.back(), 31);
    // The failure set by the worker reached the sender's handler, and the delivered reply lowered
    // the count back to 0.
    EXPECT_EQ(sender.results.back(), kResultFailed);
    EXPECT_EQ(sender.outstandingReplies(), 0);
    // A member event finished at its owner is ready for reuse.
    EXPECT_EQ(request.status(), kEventDone);
    // After being finished at its owner, the event reads succeeded with an empty text, even though
    // the handler saw it failed.
    EXPECT_EQ(request.result(), kResultSucceeded);
    EXPECT_STREQ(request.resultText().c_str(), "");
}

// A second finish of a request already answered must not take the reply
// back from its requester's queue.
TEST_F(QueueFixture, ARequestFinishedTwiceIsAnsweredOnce)
{
    CVXLEvent request(30, 31);
    worker.handler = [](TraceJob& job, CVXLEvent* e) {
        if (e->effectiveCode() == 30)
            e->setResult(kResultFailed);
        job.finishEvent(e);
        // The second finish lands on an event that is already a reply queued at the sender.
        job.finishEvent(e);
    };
    sender.post(&worker, &request);
    driver.runUntilIdle();
    EXPECT_EQ(sender.codes.back(), 31);
    // Exactly one entry for 31: the reply was delivered once, with the failure from the first
    // finish.
    EXPECT_EQ(sender.resultsOf(31), std::vector<std::int32_t> {kResultFailed});
    EXPECT_EQ(sender.outstandingReplies(), 0);
    EXPECT_EQ(request.status(), kEventDone);
}

// The middle job hands request 40 on to the worker and finishes 42 itself; the worker answers 40
// through the fixture handler.
TEST_F(QueueFixture, ForwardedRequestIsAnsweredStraightToItsSender)
{
    TraceJob middle("middle");
    driver.attach(&middle);
    driver.runUntilIdle();
    middle.handler = [this](TraceJob& job, CVXLEvent* e) {
        if (e->effectiveCode() == 40)
            job.forward(&worker, e);
        else
            job.finishEvent(e);
    };
    CVXLEvent request(40, 41), next(42, 43);
    sender.post(&middle, &request);
    sender.post(&middle, &next);
    driver.runUntilIdle();
    EXPECT_EQ(worker.codes.back(), 40);
    // Middle still takes 42 after forwarding 40, so a forward releases middle from the request it
    // was handling.
    EXPECT_EQ(middle.codes, (std::vector<std::int32_t> {kEventStart, 40, 42}));
    // 41 comes from the worker and 43 from middle, both straight into the sender; nothing passes
    // back through middle.
    EXPECT_EQ(sender.codes, (std::vector<std::int32_t> {kEventStart, 41, 43}));
    EXPECT_EQ(sender.outstandingReplies(), 0);
}

// Cancelling the traffic between two jobs marks every touched event with 24
// and still answers each request: a reply waiting in the canceller's own
// queue, a request the other job is working on, requests still queued there.
TEST(VXLEventHandlerCancel, CancelTouchesEveryEventAndDropsNone)
{
    constexpr std::int32_t kCancelAll = 100;
    JobTreeDriver driver;
    TraceJob worker("worker"), sender("sender");
    std::vector<CVXLEvent*> held;
    // -1 shows the cancel never ran; the check below expects 4.
    int touched = -1;
    // The worker keeps kHold requests pending while it goes on taking others.
    worker.handler = [&](TraceJob& job, CVXLEvent* e) {
        const std::int32_t code = e->effectiveCode(); // a heap notice dies when finished
        if (code == kEventCancelNotice) {
            // The notice names the cancelled request. Dropping it from held and finishing it
            // answers the sender before the notice itself is finished below.
            CVXLEvent* cancelled = static_cast<CVXLCancelNotice*>(e)->cancelled();
            held.erase(std::remove(held.begin(), held.end(), cancelled), held.end());
            job.finishEvent(cancelled);
        }
        holdUntilReleased(job, e, held);
        // Resuming after holding lets the worker take further incoming requests while inProgress
        // stays current. That is how answered gets served in the next step.
        if (code == kHold)
            job.resume();
    };
    sender.handler = [&](TraceJob& job, CVXLEvent* e) {
        if (e->effectiveCode() == kCancelAll)
            touched = job.cancelEventsWith(&worker);
        job.finishEvent(e);
    };
    driver.attach(&worker); // stepped before the sender
    driver.attach(&sender);
    driver.runUntilIdle();

    // inProgress is held; answered is served; queued1 and queued2 stay queued, since one incoming
    // request is taken per step.
    CVXLEvent inProgress(kHold, 52), answered(50, 51), queued1(53, 54), queued2(55, 56);
    CVXLSimpleEvent cancelAll(kCancelAll);
    sender.post(&worker, &inProgress);
    sender.post(&worker, &answered);
    sender.post(&worker, &queued1);
    sender.post(&worker, &queued2);
    driver.step(); // the worker holds inProgress
    ASSERT_EQ(inProgress.status(), kEventInProgress);
    // The cancel trigger goes to the sender's own queue, so it runs in the sender's next step.
    sender.post(&sender, &cancelAll);
    // The worker answers `answered`; the sender then cancels before it reads
    // the reply, which lies in the same snapshot behind kCancelAll.
    driver.step();
    // Four: the reply to answered waiting in the sender's queue, the held inProgress, and the two
    // queued requests.
    EXPECT_EQ(touched, 4);
    EXPECT_EQ(inProgress.status(), kEventCancelledByPeer);
    EXPECT_EQ(queued1.status(), kEventCancelledByPeer);
    EXPECT_EQ(queued2.status(), kEventCancelledByPeer);

    driver.runUntilIdle();
    // The sender sees its trigger, then one reply per request in posting order.
    EXPECT_EQ(after(sender.codes, 1), (std::vector<std::int32_t> {kCancelAll, 51, 52, 54, 56}));
    // The trigger carries 0. All four replies carry kResultCancelled, including answered, which
    // the worker had already finished without a failure.
    EXPECT_EQ(after(sender.results, 1),
        (std::vector<std::int32_t> {
            0, kResultCancelled, kResultCancelled, kResultCancelled, kResultCancelled}));
    EXPECT_EQ(sender.outstandingReplies(), 0);
    // The notice took inProgress out of held, so nothing is left pending at the worker.
    EXPECT_TRUE(held.empty());
    EXPECT_NE(std::find(worker.codes.begin(), worker.codes.end(), kEventCancelNotice), worker.codes.end());
    for (CVXLEvent* e : {&answered, &inProgress, &queued1, &queued2})
        EXPECT_EQ(e->status(), kEventDone);
    EXPECT_EQ(worker.runState(), kHandlerIdle);
    EXPECT_EQ(sender.runState(), kHandlerIdle);
}

// A request cancelled while it waits behind another requester's one is
// answered at the receiver's next step; the tree must not sleep until the
// receiver happens to finish the one it holds.
TEST(VXLEventHandlerCancel, ACancelledQueuedRequestNeedsAStepAtOnce)
{
    // The worker holds other's busy request, so sender's queued request can only wait behind it.
    constexpr std::int32_t kCancel = 100;
    JobTreeDriver driver;
    TraceJob worker("worker"), other("other"), sender("sender");
    std::vector<CVXLEvent*> held;
    worker.handler = [&](TraceJob& job, CVXLEvent* e) { holdUntilReleased(job, e, held); };
    sender.handler = [&](TraceJob& job, CVXLEvent* e) {
        if (e->effectiveCode() == kCancel)
            job.cancelEventsWith(&worker);
        job.finishEvent(e);
    };
    driver.attach(&worker); // stepped before the sender
    driver.attach(&other);
    driver.attach(&sender);
    driver.runUntilIdle();

    CVXLEvent busy(kHold, 70), queued(71, 72);
    other.post(&worker, &busy);
    driver.runUntilIdle();
    sender.post(&worker, &queued);
    driver.runUntilIdle();
    ASSERT_EQ(queued.status(), kEventQueued) << "behind the request the worker holds";

    CVXLSimpleEvent cancel(kCancel);
    sender.post(&sender, &cancel);
    // This step runs the sender's cancel.
    driver.step();
    ASSERT_EQ(queued.status(), kEventCancelledByPeer);
    // A timeout of 0 means the driver is asked for another step at once, so the worker can answer
    // the cancelled request while busy is still held.
    EXPECT_EQ(driver.nextTimeout(), 0u);
    driver.runUntilIdle();
    EXPECT_EQ(sender.resultsOf(72), std::vector<std::int32_t> {kResultCancelled});
    EXPECT_EQ(sender.outstandingReplies(), 0);
    EXPECT_EQ(busy.status(), kEventInProgress) << "the other requester's request is still held";

    // Finishing busy from outside any handler still answers other with a success.
    worker.finishEvent(&busy);
    driver.runUntilIdle();
    EXPECT_EQ(other.resultsOf(70), std::vector<std::int32_t> {kResultSucceeded});
}

// A requester may reach one request by two routes and cancel along both. The
// request is answered once, so it must be counted once: a requester that
// waits for as many answers as it was told otherwise waits for ever.
struct CancelTwiceCase {
    const char* where;
    bool receiverStopped; // refused: its reply waits at the requester
    bool receiverHolds; // the receiver keeps the request in progress
    bool queuedBehindOther; // it waits behind another requester's request
    bool receiverStepsBetween; // the receiver answers between the two cancels
};

TEST(VXLEventHandlerCancel, ARequestCancelledTwiceIsCountedAndAnsweredOnce)
{
    constexpr std::int32_t kCancel = 100;
    constexpr std::int32_t kReply = 81;
    // Fields: stopped, holds, behind other, steps between. The first four place the request queued
    // or in progress, with or without a receiver step between the cancels; the last has a stopped
    // receiver refuse it.
    const CancelTwiceCase cases[] = {
        {"queued at the receiver", false, false, true, false},
        {"queued, answered between the cancels", false, false, true, true},
        {"in progress at the receiver", false, true, false, false},
        {"in progress, answered between the cancels", false, true, false, true},
        {"refused, its reply waiting at the requester", true, false, false, false},
    };
    for (const CancelTwiceCase& c : cases) {
        SCOPED_TRACE(c.where);
        JobTreeDriver driver;
        TraceJob worker("worker"), other("other"), sender("sender");
        std::vector<CVXLEvent*> held;
        // told sums what each cancel reports. waitingFor adds the same and drops by one per reply,
        // so it returns to 0 only if the counts match the replies.
        int told = 0;
        int waitingFor = 0;
        worker.handler = [&](TraceJob& job, CVXLEvent* e) {
            if (e->effectiveCode() == kEventCancelNotice) {
                CVXLEvent* cancelled = static_cast<CVXLCancelNotice*>(e)->cancelled();
                const auto at = std::find(held.begin(), held.end(), cancelled);
                // Only a request still held is finished, so a notice never finishes an event that
                // was already answered.
                if (at != held.end()) {
                    held.erase(at);
                    job.finishEvent(cancelled);
                }
            }
            holdUntilReleased(job, e, held);
        };
        sender.handler = [&](TraceJob& job, CVXLEvent* e) {
            if (e->effectiveCode() == kCancel) {
                const int touched = job.cancelEventsWith(&worker);
                told += touched;
                waitingFor += touched;
            } else if (e->effectiveCode() == kReply) {
                --waitingFor;
            }
            job.finishEvent(e);
        };
        driver.attach(&worker); // stepped before the sender
        driver.attach(&other);
        driver.attach(&sender);
        driver.runUntilIdle();
        if (c.receiverStopped) {
            worker.stop();
            driver.runUntilIdle();
            ASSERT_EQ(worker.runState(), kHandlerFinished);
        }
        // With receiverHolds the request uses kHold and stays in progress. Otherwise code 80 is
        // finished at once, unless it is queued behind busy or refused by a stopped receiver.
        CVXLEvent busy(kHold, 70), request(c.receiverHolds ? kHold : 80, kReply);
        if (c.queuedBehindOther) {
            other.post(&worker, &busy);
            driver.runUntilIdle();
        }
        CVXLSimpleEvent first(kCancel), second(kCancel);
        if (c.receiverStopped) {
            // Refused at once: the reply lies behind both cancels.
            sender.post(&sender, &first);
            sender.post(&sender, &second);
            sender.post(&worker, &request);
        } else {
            sender.post(&worker, &request);
            // One step lets the worker either take the request or queue it behind busy before the
            // first cancel is posted.
            driver.step();
            sender.post(&sender, &first);
            if (c.receiverStepsBetween)
                driver.step();
            sender.post(&sender, &second);
        }
        driver.runUntilIdle();

        // Two cancels along two routes reported the single request only once in total.
        EXPECT_EQ(told, 1);
        EXPECT_EQ(sender.resultsOf(kReply), std::vector<std::int32_t> {kResultCancelled});
        EXPECT_EQ(waitingFor, 0) << "the requester waits for an answer that never comes";
        // A notice is sent only when the receiver held the request; a queued or refused request is
        // answered without one.
        EXPECT_EQ(std::count(worker.codes.begin(), worker.codes.end(), kEventCancelNotice),
            c.receiverHolds ? 1 : 0);
        EXPECT_EQ(sender.outstandingReplies(), 0);
        if (c.queuedBehindOther) {
            // Releases other's request so the case can check that it is still served.
            worker.finishEvent(&busy);
            driver.runUntilIdle();
            EXPECT_EQ(other.resultsOf(70), std::vector<std::int32_t> {kResultSucceeded});
        }
    }
}

// The other's cancel notice in this handler's queue comes from it but is no
// request of this one: cancelling back must not count it, or a caller that
// waits for as many answers as it was told waits for ever.
TEST(VXLEventHandlerCancel, ThePeersCancelNoticeIsNotCountedAsARequest)
{
    JobTreeDriver driver;
    TraceJob worker("worker"), sender("sender");
    std::vector<CVXLEvent*> held;
    worker.handler = [&](TraceJob& job, CVXLEvent* e) {
        if (e->effectiveCode() == kEventCancelNotice) {
            // The named request is finished and held is cleared, since the worker holds only that
            // one request.
            job.finishEvent(static_cast<CVXLCancelNotice*>(e)->cancelled());
            held.clear();
        }
        holdUntilReleased(job, e, held);
    };
    driver.attach(&worker);
    driver.attach(&sender);
    driver.runUntilIdle();
    CVXLEvent request(kHold, 91);
    sender.post(&worker, &request);
    driver.step();
    ASSERT_EQ(request.status(), kEventInProgress);

    // The sender's one held request is cancelled. The worker's reverse cancel then finds only the
    // sender's notice in its queue and reports 0, per the message.
    EXPECT_EQ(sender.cancelEventsWith(&worker), 1);
    EXPECT_EQ(worker.cancelEventsWith(&sender), 0) << "the worker has nothing out at the sender";
    driver.runUntilIdle();
    EXPECT_EQ(std::count(worker.codes.begin(), worker.codes.end(), kEventCancelNotice), 1);
    EXPECT_EQ(sender.resultsOf(91), std::vector<std::int32_t> {kResultCancelled});
    EXPECT_EQ(sender.outstandingReplies(), 0);
}

TEST_F(QueueFixture, CancellingAWaitingReplyLowersTheOutstandingCount)
{
    CVXLEvent request(60, 61);
    sender.post(&worker, &request);
    // Code 60 is not held, so one step answers it and leaves the reply in the sender's own queue,
    // counted once.
    driver.step();
    ASSERT_EQ(request.kind(), kEventReply);
    EXPECT_EQ(sender.outstandingReplies(), 1);
    // The first cancel removes the waiting reply and returns 1; the second finds nothing and
    // returns 0.
    EXPECT_EQ(sender.cancelEvent(&request), 1);
    EXPECT_EQ(sender.cancelEvent(&request), 0);
    EXPECT_EQ(request.status(), kEventDone);
    EXPECT_EQ(sender.outstandingReplies(), 0);
    driver.runUntilIdle();
    EXPECT_EQ(sender.runState(), kHandlerIdle);
    EXPECT_EQ(sender.codes.size(), 1u) << "the cancelled reply is not delivered";
}

// Each of these returns 0: the worker cannot cancel the request it holds or one in its incoming
// queue, and the sender's cancelEvent does not reach the queued one.
TEST_F(QueueFixture, IncomingAndInProgressEventsAreNotTakenBack)
{
    CVXLEvent request(kHold, 61), queued(62, 63);
    sender.post(&worker, &request);
    driver.step();
    sender.post(&worker, &queued);
    EXPECT_EQ(worker.cancelEvent(&request), 0);
    EXPECT_EQ(worker.cancelEvent(&queued), 0);
    EXPECT_EQ(sender.cancelEvent(&queued), 0);
}

// Counts destructions, to show that heap events die exactly once and member
// events never.
struct CountedEvent : CVXLEvent {
    // Shared by all instances; each test resets it before counting.
    static int destroyed;
    CountedEvent()
        : CVXLEvent(70, 71)
    {
    }
    ~CountedEvent() override { ++destroyed; }
};
int CountedEvent::destroyed = 0;

// Polymorphic base listed first in TaggedEvent, so the event part comes after it.
struct Tagged {
    virtual ~Tagged() = default;
    int tag = 7;
};
// The event part does not start the block.
struct TaggedEvent : Tagged, CVXLSimpleEvent {
    TaggedEvent()
        : CVXLSimpleEvent(72)
    {
    }
};
// A heap object whose event is a plain member, not allocated on its own.
struct HolderObject : CVXLObject {
    CVXLSimpleEvent inside {73};
};

TEST(VXLEventHeap, TheAllocationPathAloneMarksHeapEvents)
{
    CVXLSimpleEvent onStack(1);
    EXPECT_FALSE(onStack.heapAllocated());
    auto* fresh = new CVXLSimpleEvent(1);
    // A plain new of an event marks it as a heap event.
    EXPECT_TRUE(fresh->heapAllocated());
    auto* tagged = new TaggedEvent;
    // The mark holds even though the event part does not start the allocated block.
    EXPECT_TRUE(tagged->heapAllocated());
    auto* holder = new HolderObject;
    EXPECT_FALSE(holder->inside.heapAllocated()) << "an event inside a heap object is a member";
    CVXLSimpleEvent afterwards(1);
    // A stack event made after those allocations is still unmarked, so the mark does not carry
    // over from the last new.
    EXPECT_FALSE(afterwards.heapAllocated());
    delete fresh;
    delete tagged;
    delete holder;
}

TEST_F(QueueFixture, HeapEventsAreDeletedOnceMemberEventsNever)
{
    CountedEvent::destroyed = 0;
    auto* heap = new CountedEvent;
    CountedEvent member;
    sender.post(&worker, heap);
    sender.post(&worker, &member);
    // Both requests come back to the sender as replies with code 71.
    driver.runUntilIdle();
    EXPECT_EQ(after(sender.codes, 1), (std::vector<std::int32_t> {71, 71}));
    // Only the heap event was destroyed. The member is destroyed at scope end, after this check.
    EXPECT_EQ(CountedEvent::destroyed, 1);
    EXPECT_EQ(member.status(), kEventDone);

    // Without a reply wanted the receiver is the one that deletes it.
    auto* oneWay = new CountedEvent;
    oneWay->setReplyWanted(false);
    sender.post(&worker, oneWay);
    driver.runUntilIdle();
    EXPECT_EQ(CountedEvent::destroyed, 2);
}

TEST(VXLEventHandlerLife, QueuedEventsAndHandlersGoAwayCleanly)
{
    JobTreeDriver driver;
    TraceJob worker("worker");
    driver.attach(&worker);
    driver.runUntilIdle();
    {
        auto* sender = new TraceJob("sender");
        driver.attach(sender);
        CVXLSimpleEvent member(80);
        sender->post(&worker, &member);
        EXPECT_EQ(worker.incomingCount(), 1u);
        // The sender is deleted while its member event is still queued at the worker. The event
        // itself is destroyed when the block ends.
        delete sender;
    }
    EXPECT_EQ(worker.incomingCount(), 0u) << "a destroyed event leaves its queue";
    driver.runUntilIdle();

    auto* doomed = new TraceJob("doomed");
    driver.attach(doomed);
    // One heap event in the own queue and one armed timer, both still pending when the job is
    // deleted.
    doomed->post(doomed, new CVXLSimpleEvent(81));
    doomed->postDelayed(new CVXLSimpleEvent(82), 500);
    delete doomed; // heap events still queued are released with it
    // The deleted job is unlinked, leaving the worker as the root's first child.
    EXPECT_EQ(driver.root().firstChild(), &worker);
    driver.runUntilIdle();
}

// An arm sets code, the time after clockStart at which it is armed, and the delay. fired lists the
// expected (time, code) pairs in firing order.
struct TimerCase {
    const char* name;
    struct Arm {
        std::int32_t code;
        std::uint32_t at;
        std::uint32_t delay;
    };
    std::vector<Arm> arms;
    std::uint32_t clockStart;
    std::vector<std::pair<std::uint32_t, std::int32_t>> fired; // (time, code)
};

TEST(VXLEventHandlerTimers, FireInRemainingTimeOrderOnTheDrivenClock)
{
    // Worked example for "remaining time": timer 1 armed at 0 with 200 falls due at 200; timer 2
    // armed at 50 with 100 falls due at 150 and fires first. In the wrap case 0xFFFFFF00 + 0x80 =
    // 0xFFFFFF80, while 0xFFFFFF00 + 0x200 wraps to 0x100, yet timer 2 still comes first.
    const TimerCase cases[] = {
        {"zero delay is due at the next step", {{1, 0, 0}}, 0, {{0, 1}}},
        {"shorter first", {{1, 0, 300}, {2, 0, 100}}, 0, {{100, 2}, {300, 1}}},
        {"equal delays in arming order", {{1, 0, 100}, {2, 0, 100}, {3, 0, 50}}, 0,
            {{50, 3}, {100, 1}, {100, 2}}},
        {"remaining time, not delay, orders", {{1, 0, 200}, {2, 50, 100}}, 0, {{150, 2}, {200, 1}}},
        {"equal remaining time after the earlier", {{1, 0, 200}, {2, 100, 100}}, 0, {{200, 1}, {200, 2}}},
        {"the millisecond clock wraps", {{1, 0, 0x200}, {2, 0, 0x80}}, 0xFFFFFF00u,
            {{0xFFFFFF80u, 2}, {0x100, 1}}},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        JobTreeDriver driver;
        driver.clock().setTickTime(c.clockStart);
        TraceJob job("timers");
        std::vector<std::pair<std::uint32_t, std::int32_t>> fired;
        job.handler = [&](TraceJob& j, CVXLEvent* e) {
            if (e->kind() == kEventTimer)
                fired.emplace_back(driver.now(), e->effectiveCode());
            j.finishEvent(e);
        };
        driver.attach(&job);
        driver.runUntilIdle();
        std::vector<CVXLSimpleEvent*> timers;
        for (const auto& arm : c.arms) {
            // The clock is moved to the arm time before each postDelayed, so each delay counts
            // from that moment; the unsigned sum wraps like the clock.
            driver.clock().setTickTime(c.clockStart + arm.at);
            timers.push_back(new CVXLSimpleEvent(arm.code));
            job.postDelayed(timers.back(), arm.delay);
        }
        EXPECT_TRUE(job.hasTimers());
        driver.runUntilIdle();
        // Moves the clock to each next deadline and steps until no timer is left.
        while (driver.runToNextTimer()) { }
        EXPECT_EQ(fired, c.fired);
        EXPECT_FALSE(job.hasTimers());
        EXPECT_EQ(job.runState(), kHandlerIdle);
    }
}

TEST(VXLEventHandlerTimers, DeadlinesAndDisarming)
{
    JobTreeDriver driver;
    TraceJob parent("parent"), child("child");
    driver.attach(&parent);
    driver.runUntilIdle();
    // With no timer armed anywhere, the root reports kNoDeadline.
    EXPECT_EQ(driver.root().nextTimeout(), kNoDeadline);

    CVXLSimpleEvent timer(5), other(6);
    parent.postDelayed(&timer, 250);
    EXPECT_EQ(parent.runState(), kHandlerWaitingForTimer);
    driver.advance(100);
    // 250 armed at 0, clock now at 100: 150 left.
    EXPECT_EQ(driver.nextTimeout(), 150u);

    parent.startChild(&child);
    EXPECT_EQ(parent.nextTimeout(), 0u) << "a runnable child needs a step now";
    driver.runUntilIdle();
    child.postDelayed(&other, 40);
    EXPECT_EQ(driver.nextTimeout(), 40u) << "the earliest deadline of the subtree";

    // Cancelling disarms a timer: 1 the first time, 0 once it is gone.
    EXPECT_EQ(child.cancelEvent(&other), 1);
    EXPECT_EQ(child.cancelEvent(&other), 0);
    EXPECT_EQ(parent.cancelEvent(&timer), 1);
    EXPECT_EQ(timer.status(), kEventDone);
    EXPECT_EQ(driver.nextTimeout(), kNoDeadline);
    EXPECT_EQ(parent.runState(), kHandlerIdle);
    driver.advance(1000);
    driver.runUntilIdle();
    // Neither cancelled timer fired after the clock passed both deadlines.
    EXPECT_EQ(parent.codes, std::vector<std::int32_t> {kEventStart});
    EXPECT_EQ(child.codes, std::vector<std::int32_t> {kEventStart});

    // A timer that wanted a reply falls due as a plain event of its owner.
    CVXLEvent wanting(7, 8);
    parent.postDelayed(&wanting, 0);
    driver.runUntilIdle();
    EXPECT_EQ(parent.codes.back(), 7);
    // The timer's reply code was never used and nothing counted as outstanding.
    EXPECT_EQ(parent.outstandingReplies(), 0);
    EXPECT_EQ(wanting.status(), kEventDone);
}

// A job may arm its timer again, or post a member event to itself again,
// while it handles that event and before it finishes it: the finish ends
// the round handed over, not the one just begun.
TEST(VXLEventHandlerTimers, AnEventArmedOrPostedAgainWhileHandledStaysQueued)
{
    struct Case {
        const char* name;
        // Re-arms or re-posts the event while it is being handled, before the finish.
        void (*again)(TraceJob& job, CVXLEvent* event);
        std::vector<std::uint32_t> firedAt;
    };
    // Re-arming after 100 at times 100 and 200 gives 100, 200, 300. Re-posting without moving the
    // clock gives three deliveries at 100.
    const Case cases[] = {
        {"a timer armed again", [](TraceJob& job, CVXLEvent* e) { job.postDelayed(e, 100); },
            {100, 200, 300}},
        {"an event posted to itself again", [](TraceJob& job, CVXLEvent* e) { job.post(&job, e); },
            {100, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobTreeDriver driver;
        TraceJob job("again");
        CVXLSimpleEvent event(5);
        std::vector<std::uint32_t> firedAt;
        job.handler = [&](TraceJob& j, CVXLEvent* e) {
            if (e == &event) {
                firedAt.push_back(driver.now());
                // The third delivery does not repeat, so the sequence ends.
                if (firedAt.size() < 3)
                    c.again(j, e);
            }
            j.finishEvent(e);
        };
        driver.attach(&job);
        driver.runUntilIdle();
        job.postDelayed(&event, 100);
        while (driver.runToNextTimer()) { }
        driver.runUntilIdle();
        EXPECT_EQ(firedAt, c.firedAt);
        // After the last finish the event is no longer busy, so no round was left open.
        EXPECT_FALSE(event.isBusy());
        EXPECT_EQ(job.runState(), kHandlerIdle);
    }
}

// Two engines in one process (two Clients, or a Client beside a test's own
// tree) each run on their own clock: a timer reads its own tree's time, and a
// post wakes the tree that will take it.
TEST(VXLEventHandlerTimers, EachTreeKeepsItsOwnClock)
{
    // Counts postedOutsideTick calls, which a post to a job under this clock makes outside a step.
    struct WakeCounter : CVXLEngineClock {
        int wakes = 0;
        void postedOutsideTick() override { ++wakes; }
    };
    JobTreeDriver a, b;
    WakeCounter wakeA, wakeB;
    a.root().setClock(&wakeA);
    b.root().setClock(&wakeB);
    TraceJob jobA("a"), jobB("b");
    a.attach(&jobA);
    b.attach(&jobB);
    a.runUntilIdle();
    b.runUntilIdle();

    // B's clock stands at 5000, yet both deadlines read 100 from their own tree's time.
    wakeB.setTickTime(5000);
    CVXLSimpleEvent timerA(11), timerB(12);
    jobA.postDelayed(&timerA, 100);
    jobB.postDelayed(&timerB, 100);
    EXPECT_EQ(a.root().nextTimeout(), 100u);
    EXPECT_EQ(b.root().nextTimeout(), 100u);
    // Only A's clock moves: A's timer is due now while B still has 100 left.
    wakeA.advance(100);
    EXPECT_EQ(a.root().nextTimeout(), 0u);
    EXPECT_EQ(b.root().nextTimeout(), 100u) << "another tree's time moved";

    CVXLSimpleEvent across(13);
    jobA.post(&jobB, &across);
    // The post wakes only the receiving tree's clock, once.
    EXPECT_EQ(wakeB.wakes, 1);
    EXPECT_EQ(wakeA.wakes, 0);
    // The timers are cancelled so that running B takes only the cross-tree post.
    EXPECT_EQ(jobB.cancelEvent(&timerB), 1);
    EXPECT_EQ(jobA.cancelEvent(&timerA), 1);
    b.runUntilIdle();
    EXPECT_EQ(jobB.codes.back(), 13);

    // A handler outside any tree reads a clock that stands at 0.
    TraceJob loose("loose");
    EXPECT_EQ(loose.tickTime(), 0u);
}

TEST(VXLEventHandlerTree, StartThenStopWaitsForEveryChild)
{
    JobTreeDriver driver;
    std::vector<std::string> trace;
    TraceJob parent("parent", &trace), first("first", &trace), second("second", &trace);
    TraceJob grandchild("grandchild", &trace);
    // The parent starts both children from its own start event; first in turn starts the
    // grandchild.
    parent.handler = [&](TraceJob& job, CVXLEvent* e) {
        if (e->effectiveCode() == kEventStart) {
            job.startChild(&first);
            job.startChild(&second);
        }
        job.finishEvent(e);
    };
    first.handler = [&](TraceJob& job, CVXLEvent* e) {
        if (e->effectiveCode() == kEventStart)
            job.startChild(&grandchild);
        job.finishEvent(e);
    };
    driver.attach(&parent);
    EXPECT_FALSE(parent.startCompleted());
    driver.runUntilIdle();
    EXPECT_TRUE(parent.startCompleted());
    // started records children in start order.
    EXPECT_EQ(parent.started, (std::vector<CVXLEventHandler*> {&first, &second}));
    EXPECT_EQ(first.started, std::vector<CVXLEventHandler*> {&grandchild});
    EXPECT_EQ(grandchild.root(), &driver.root());
    EXPECT_TRUE(driver.root().isDescendant(&grandchild));
    EXPECT_FALSE(second.isDescendant(&grandchild));
    EXPECT_EQ(parent.countActiveChildren(), 2);

    trace.clear();
    driver.root().broadcast(3);
    // A broadcast reaches the whole tree depth first, parent before children, recorded as
    // name!code.
    EXPECT_EQ(trace, (std::vector<std::string> {"parent!3", "first!3", "grandchild!3", "second!3"}));

    trace.clear();
    parent.stop();
    parent.stop(); // once only
    EXPECT_TRUE(parent.stopRequested());
    driver.step(); // the stop travels down the tree within one step
    EXPECT_EQ(parent.runState(), kHandlerStopping);
    EXPECT_EQ(first.runState(), kHandlerStopping) << "first waited for its own child";
    EXPECT_EQ(grandchild.runState(), kHandlerFinished);
    EXPECT_EQ(second.runState(), kHandlerFinished);
    // Each job records the children that finished under it.
    EXPECT_EQ(first.finishedChildren, std::vector<CVXLEventHandler*> {&grandchild});
    EXPECT_EQ(parent.finishedChildren, std::vector<CVXLEventHandler*> {&second});
    // The remaining stops still need a step, so the driver asks for one at once.
    EXPECT_EQ(driver.nextTimeout(), 0u);

    driver.step(); // first has no child left: it finishes and is unlinked
    EXPECT_EQ(first.runState(), kHandlerFinished);
    EXPECT_EQ(parent.runState(), kHandlerStopping);
    EXPECT_FALSE(parent.hasChildren());
    driver.step(); // the step after the last child went: parent finishes
    EXPECT_EQ(parent.runState(), kHandlerFinished);
    EXPECT_EQ(driver.root().firstChild(), nullptr);
    EXPECT_EQ(parent.parent(), nullptr);
    // Each job saw kEventStop exactly once, in tree order, recorded as name:code.
    EXPECT_EQ(trace,
        (std::vector<std::string> {"parent:" + std::to_string(kEventStop),
            "first:" + std::to_string(kEventStop), "grandchild:" + std::to_string(kEventStop),
            "second:" + std::to_string(kEventStop)}));

    // A finished job can be attached again and runs its start once more.
    driver.attach(&second);
    EXPECT_FALSE(second.stopRequested());
    driver.runUntilIdle();
    EXPECT_EQ(second.codes.back(), kEventStart);
    EXPECT_EQ(second.runState(), kHandlerIdle);
}

// A job stopped with a timer armed, or while it waited, and then attached
// again starts afresh: the old run's timer does not fall due in the new one,
// and its start is taken.
TEST(VXLEventHandlerTree, AJobAttachedAgainCarriesNothingOfItsLastRun)
{
    struct Case {
        const char* name;
        // Puts the job in a state before it is stopped: a pending timer, a due timer behind a
        // child's stop, or waiting.
        void (*leave)(TraceJob& job, CVXLEvent* timer, TraceJob& child);
    };
    const Case cases[] = {
        {"a timer armed", [](TraceJob& job, CVXLEvent* timer, TraceJob&) { job.postDelayed(timer, 100); }},
        {"a timer fallen due while a child stopped",
            [](TraceJob& job, CVXLEvent* timer, TraceJob& child) {
                job.startChild(&child);
                job.postDelayed(timer, 0);
            }},
        {"waiting", [](TraceJob& job, CVXLEvent*, TraceJob&) { job.setWaiting(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobTreeDriver driver;
        TraceJob job("again"), child("child");
        CVXLSimpleEvent timer(77);
        driver.attach(&job);
        driver.runUntilIdle();
        c.leave(job, &timer, child);
        job.stop();
        driver.runUntilIdle();
        ASSERT_EQ(job.runState(), kHandlerFinished);
        // Stopping released the timer, whatever state it was in.
        EXPECT_FALSE(timer.isBusy());

        job.codes.clear();
        driver.attach(&job);
        driver.runUntilIdle();
        // Moving the clock past the old delay shows that no timer from the last run fires now.
        driver.advance(200);
        driver.runUntilIdle();
        EXPECT_EQ(job.codes, std::vector<std::int32_t> {kEventStart});
        EXPECT_EQ(job.runState(), kHandlerIdle);
    }
}

// A job started under a parent that already waits for its children to stop
// is stopped too; left running, it would keep the parent from finishing.
TEST(VXLEventHandlerTree, AChildStartedWhileItsParentStopsIsStoppedToo)
{
    JobTreeDriver driver;
    TraceJob parent("parent"), slow("slow"), late("late");
    CVXLEvent* heldStop = nullptr;
    // slow keeps its stop event unfinished, which holds the parent in kHandlerStopping.
    slow.handler = [&](TraceJob& job, CVXLEvent* e) {
        if (e->effectiveCode() == kEventStop)
            heldStop = e; // ends its stop later
        else
            job.finishEvent(e);
    };
    driver.attach(&parent);
    driver.runUntilIdle();
    parent.startChild(&slow);
    driver.runUntilIdle();
    parent.stop();
    driver.runUntilIdle();
    ASSERT_EQ(parent.runState(), kHandlerStopping);
    ASSERT_NE(heldStop, nullptr);

    // late is started while the parent stops; then slow's stop is finished.
    parent.startChild(&late);
    slow.finishEvent(heldStop);
    driver.runUntilIdle();
    // late was stopped as well, and the parent finished with no deadline left.
    EXPECT_EQ(late.runState(), kHandlerFinished);
    EXPECT_EQ(parent.runState(), kHandlerFinished);
    EXPECT_EQ(driver.nextTimeout(), kNoDeadline);
}

TEST(VXLEventHandlerTree, EventsPostedBeforeTheStartWaitBehindIt)
{
    JobTreeDriver driver;
    TraceJob sender("sender"), job("job");
    driver.attach(&sender);
    driver.runUntilIdle();
    CVXLSimpleEvent early(90);
    // The event is posted to a job not yet attached; after attaching, kEventStart is still taken
    // first.
    sender.post(&job, &early);
    driver.attach(&job);
    driver.runUntilIdle();
    EXPECT_EQ(job.codes, (std::vector<std::int32_t> {kEventStart, 90}));
}

TEST(VXLEventHandlerTree, WaitingHandlerTakesNoIncomingUntilResumed)
{
    JobTreeDriver driver;
    TraceJob sender("sender"), job("job");
    driver.attach(&sender);
    driver.attach(&job);
    driver.runUntilIdle();
    // A waiting job keeps taking its own events but no incoming ones until resume.
    job.setWaiting();
    CVXLSimpleEvent in(91), own(92);
    sender.post(&job, &in);
    job.post(&job, &own);
    driver.runUntilIdle();
    EXPECT_EQ(job.codes, (std::vector<std::int32_t> {kEventStart, 92}));
    job.resume();
    driver.runUntilIdle();
    EXPECT_EQ(job.codes.back(), 91);
}

// How a receiver comes to leave a request unserved.
enum class Loss {
    FinishedBeforePost,
    QueuedBehindStop,
    HeldWhenStopped,
    PostedWhileStopping,
    QueuedWhenDeleted,
    HeldWhenDeleted,
};

struct UnservedCase {
    const char* name;
    Loss loss;
    std::int32_t result;
};

TEST(VXLEventHandlerUnserved, EveryRequestToAGoneReceiverIsAnsweredAndLogged)
{
    // Stop cases answer with kResultCancelled; delete cases answer with kResultFailed.
    const UnservedCase cases[] = {
        {"posted after the receiver finished", Loss::FinishedBeforePost, kResultCancelled},
        {"queued behind the receiver's stop", Loss::QueuedBehindStop, kResultCancelled},
        {"in progress when the receiver stopped", Loss::HeldWhenStopped, kResultCancelled},
        {"posted while the receiver waits for its child to stop", Loss::PostedWhileStopping,
            kResultCancelled},
        {"queued when the receiver was deleted", Loss::QueuedWhenDeleted, kResultFailed},
        {"in progress when the receiver was deleted", Loss::HeldWhenDeleted, kResultFailed},
    };
    for (const UnservedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Provides the directory the engine log is read from at the end.
        TempDeviceRoot root;
        JobTreeDriver driver;
        TraceJob requester("requester");
        auto* receiver = new TraceJob("receiver");
        TraceJob child("child");
        std::vector<CVXLEvent*> held;
        receiver->handler = [&](TraceJob& job, CVXLEvent* e) { holdUntilReleased(job, e, held); };
        CVXLEvent* childStop = nullptr;
        child.handler = [&](TraceJob& job, CVXLEvent* e) {
            if (e->effectiveCode() == kEventStop)
                childStop = e; // the child stops only when the test lets it
            else
                job.finishEvent(e);
        };
        driver.attach(&requester);
        driver.attach(receiver);
        driver.runUntilIdle();

        // Code kHold makes the receiver hold the request once it takes it.
        CVXLEvent request(kHold, 501);
        switch (c.loss) {
        case Loss::FinishedBeforePost:
            receiver->stop();
            driver.runUntilIdle();
            ASSERT_EQ(receiver->runState(), kHandlerFinished);
            requester.post(receiver, &request);
            break;
        case Loss::QueuedBehindStop:
            receiver->stop();
            requester.post(receiver, &request);
            break;
        case Loss::HeldWhenStopped:
            requester.post(receiver, &request);
            driver.runUntilIdle();
            ASSERT_EQ(held.size(), 1u);
            receiver->stop();
            break;
        case Loss::PostedWhileStopping:
            receiver->startChild(&child);
            receiver->stop();
            driver.runUntilIdle();
            ASSERT_EQ(receiver->runState(), kHandlerStopping);
            requester.post(receiver, &request);
            driver.runUntilIdle();
            // The receiver is still stopping, so the request stays queued until the child's stop
            // is finished next.
            EXPECT_EQ(request.status(), kEventQueued) << "answered only once the receiver is done";
            ASSERT_NE(childStop, nullptr);
            child.finishEvent(childStop);
            break;
        case Loss::QueuedWhenDeleted:
            // Waiting keeps the request queued, not taken, when the receiver is deleted.
            receiver->setWaiting();
            requester.post(receiver, &request);
            driver.runUntilIdle();
            delete receiver;
            receiver = nullptr;
            break;
        case Loss::HeldWhenDeleted:
            requester.post(receiver, &request);
            driver.runUntilIdle();
            ASSERT_EQ(held.size(), 1u);
            delete receiver;
            receiver = nullptr;
            break;
        }
        driver.runUntilIdle();

        EXPECT_EQ(requester.codes.back(), 501);
        EXPECT_EQ(requester.results.back(), c.result);
        EXPECT_EQ(requester.outstandingReplies(), 0);
        EXPECT_EQ(request.status(), kEventDone);
        // Flushes the log so the file holds the failure line and the line with the request code
        // and result.
        CVXLLog::flush();
        const std::string log = root.readFile("log/engine.log");
        EXPECT_NE(log.find(" failure "), std::string::npos) << log;
        EXPECT_NE(log.find("request " + std::to_string(kHold) + " answered " + std::to_string(c.result)),
            std::string::npos)
            << log;
        // In the delete cases receiver is null here, and deleting null does nothing.
        delete receiver;
    }
}

// A requester deleted while its heap request is out: however the request
// ends, it ends at its receiver and nothing reaches into the requester.
TEST(VXLEventHandlerUnserved, ARequesterDeletedFirstIsNeverTouched)
{
    enum class End { Served, ReceiverStopped, ReceiverDeleted };
    const struct {
        const char* name;
        End end;
    } cases[] = {
        {"served", End::Served},
        {"its receiver stopped", End::ReceiverStopped},
        {"its receiver deleted", End::ReceiverDeleted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDeviceRoot root;
        JobTreeDriver driver;
        auto* requester = new TraceJob("requester");
        auto* receiver = new TraceJob("receiver");
        std::vector<CVXLEvent*> held;
        // Holds the CountedEvent request, whose code is 70.
        receiver->handler = [&](TraceJob& job, CVXLEvent* e) {
            if (e->effectiveCode() == 70)
                held.push_back(e);
            else
                job.finishEvent(e);
        };
        driver.attach(requester);
        driver.attach(receiver);
        driver.runUntilIdle();
        CountedEvent::destroyed = 0;
        requester->post(receiver, new CountedEvent);
        driver.runUntilIdle();
        ASSERT_EQ(held.size(), 1u);
        // The requester goes away while its heap request is held at the receiver.
        delete requester;

        switch (c.end) {
        case End::Served:
            receiver->finishEvent(held.front());
            break;
        case End::ReceiverStopped:
            receiver->stop();
            break;
        case End::ReceiverDeleted:
            delete receiver;
            receiver = nullptr;
            break;
        }
        driver.runUntilIdle();
        // Each end destroys the heap request exactly once, at the receiver.
        EXPECT_EQ(CountedEvent::destroyed, 1) << "the request ends at its receiver";
        delete receiver;
    }
}

// A requester whose request is one of its members, as a manager's are.
struct MemberRequester : TraceJob {
    MemberRequester()
        : TraceJob("requester")
    {
    }
    // Destroyed along with the requester, so deleting the requester ends the request.
    CVXLEvent request {kHold, 601};
};

// A requester deleted without cancelling the request its receiver is working
// on: the receiver is told by a notice naming it, never reaches into it, and
// takes the next request.
TEST(VXLEventHandlerUnserved, ARequestThatDiesInProgressIsDroppedAndTheNextOneTaken)
{
    const struct {
        const char* name;
        bool resumed;
    } cases[] = {
        {"held as the current incoming request", false},
        {"held after the receiver resumed", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobTreeDriver driver;
        TraceJob receiver("receiver"), other("other");
        std::vector<const CVXLEvent*> held, named;
        // For a notice, only the named pointer is recorded and compared; the event behind it is
        // never used. Only the notice itself is finished.
        receiver.handler = [&](TraceJob& job, CVXLEvent* e) {
            if (e->effectiveCode() == kEventCancelNotice) {
                const CVXLEvent* gone = static_cast<CVXLCancelNotice*>(e)->cancelled();
                named.push_back(gone);
                held.erase(std::remove(held.begin(), held.end(), gone), held.end());
                return job.finishEvent(e);
            }
            if (e->effectiveCode() != kHold)
                return job.finishEvent(e);
            held.push_back(e);
            // Resuming makes the request a held in-progress one rather than the current incoming
            // one.
            if (c.resumed)
                job.resume();
        };
        auto* requester = new MemberRequester;
        driver.attach(&receiver);
        driver.attach(&other);
        driver.attach(requester);
        driver.runUntilIdle();
        requester->post(&receiver, &requester->request);
        driver.runUntilIdle();
        ASSERT_EQ(held.size(), 1u);
        // Kept only to compare with the notice and isInProgress after the requester is gone.
        const CVXLEvent* dead = &requester->request;
        delete requester;
        // Right after the delete, the receiver no longer reports the request in progress.
        EXPECT_FALSE(receiver.isInProgress(dead));

        CVXLEvent next(62, 63);
        other.post(&receiver, &next);
        driver.runUntilIdle();
        // One notice named the dead request, and the receiver went on to serve other's request.
        EXPECT_EQ(named, std::vector<const CVXLEvent*> {dead});
        EXPECT_TRUE(held.empty());
        EXPECT_EQ(other.codes.back(), 63) << "the next request is served";
        EXPECT_EQ(next.status(), kEventDone);
        EXPECT_EQ(receiver.runState(), kHandlerIdle);
    }
}

// A record of a pool that holds a request a job posts: the pool, not the
// requester, deletes it.
struct PooledRequestRecord : CVXLObject {
    // Owned by the record: deleting the record destroys the request wherever it stands.
    CVXLEvent request {kHold, 701};
};

// A request deleted by its pool, not by its requester, wherever it stands:
// it no longer counts as out at a requester still alive, and never reaches
// into one deleted before it.
TEST(VXLEventHandlerUnserved, ARequestDeletedByItsPoolLeavesItsRequesterIdle)
{
    enum class Stand { QueuedAtReceiver, HeldAtReceiver, ReplyQueuedAtRequester };
    const struct {
        const char* name;
        Stand stand;
        bool requesterFirst;
    } cases[] = {
        {"queued at its receiver", Stand::QueuedAtReceiver, false},
        {"held by its receiver", Stand::HeldAtReceiver, false},
        {"its reply queued at the requester", Stand::ReplyQueuedAtRequester, false},
        {"queued at its receiver, requester deleted first", Stand::QueuedAtReceiver, true},
        {"held by its receiver, requester deleted first", Stand::HeldAtReceiver, true},
        {"its reply queued, requester deleted first", Stand::ReplyQueuedAtRequester, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobTreeDriver driver;
        TraceJob receiver("receiver");
        std::vector<CVXLEvent*> held;
        receiver.handler = [&](TraceJob& job, CVXLEvent* e) {
            if (e->effectiveCode() == kHold)
                held.push_back(e);
            else
                job.finishEvent(e);
        };
        auto* requester = new TraceJob("requester");
        driver.attach(&receiver);
        driver.attach(requester);
        driver.runUntilIdle();
        auto* record = new PooledRequestRecord;
        switch (c.stand) {
        case Stand::QueuedAtReceiver:
            // Waiting keeps the request in the receiver's incoming queue.
            receiver.setWaiting();
            requester->post(&receiver, &record->request);
            driver.runUntilIdle();
            ASSERT_EQ(record->request.status(), kEventQueued);
            break;
        case Stand::HeldAtReceiver:
            requester->post(&receiver, &record->request);
            driver.runUntilIdle();
            ASSERT_EQ(held.size(), 1u);
            break;
        case Stand::ReplyQueuedAtRequester:
            requester->post(&receiver, &record->request);
            driver.runUntilIdle();
            ASSERT_EQ(held.size(), 1u);
            // Finishing turns the request into a reply queued at the requester; nothing runs, so
            // the reply stays queued.
            receiver.finishEvent(held.front());
            ASSERT_EQ(record->request.kind(), kEventReply);
            ASSERT_EQ(record->request.status(), kEventQueued);
            break;
        }
        // In every stand the request still counts as out at the requester.
        EXPECT_EQ(requester->outstandingReplies(), 1);
        if (c.requesterFirst) {
            delete requester;
            requester = nullptr;
        }
        // The request dies with its record. Resume lets a receiver left waiting take its queue
        // again.
        delete record;
        receiver.resume();
        driver.runUntilIdle();
        EXPECT_EQ(receiver.runState(), kHandlerIdle);
        // Only a requester that is still alive is checked: the count is back to 0, and no reply
        // reached it.
        if (requester) {
            EXPECT_EQ(requester->outstandingReplies(), 0);
            EXPECT_EQ(requester->runState(), kHandlerIdle) << "nothing is out";
            EXPECT_EQ(requester->codes, std::vector<std::int32_t> {kEventStart}) << "no reply arrives";
        }
        delete requester;
    }
}

} // namespace
