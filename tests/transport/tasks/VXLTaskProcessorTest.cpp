/*
 * Checks the task processor's queue and dispatch against stub processors that each accept one type
 * name, on a job-tree driver whose clock none of these tests moves. Transactions wait in
 * submission order and go to idle processors that accept them. A busy processor's transactions
 * keep their place, and when a processor ends, the next one it accepts starts. Each transaction is
 * checked to be told one result through its listener: the processor's result, a cancel, or a
 * failure when the processor refuses it. Cancel, stop, deletion, invalid submissions and the
 * process-wide sequence numbers are covered, the first number in a spawned child process.
 */
#include "engine/transport/tasks/VXLTaskProcessor.h"

#include "engine/core/jobs/VXLCallbackEvent.h"
#include "engine/transport/tasks/VXLTransaction.h"
#include "engine/transport/tasks/VXLTransactionCodes.h"
#include "engine/transport/tasks/VXLTransactionListener.h"
#include "tests/support/JobTreeDriver.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records every result it is told.
class TaskRecordingListener : public CVXLTransactionListener {
public:
    void transactionFinished(std::int32_t result) override { results.push_back(result); }
    std::vector<std::int32_t> results;
};

// A transaction with its own listener.
struct Job {
    explicit Job(const char* type)
        : transaction(CVXLString(type), CVXLTransactionListenerRef(&listener))
    {
    }
    TaskRecordingListener listener;
    CVXLTransaction transaction;
};

// Runs transactions of one type. With autoResult set it ends each one as
// soon as it starts; otherwise the test ends it with complete().
class StubProcessor : public CVXLProcessor {
public:
    StubProcessor(const char* type, const char* name)
        : type_(type)
    {
        setProcessorName(CVXLString(name));
    }

    // Exact type names only, and only while idle; a busy stub therefore leaves its transactions
    // queued.
    bool acceptsTransaction(CVXLTransaction* transaction) override
    {
        return !isBusy() && transaction->typeName() == type_;
    }
    // Returning 0 without taking the transaction is the refusal, which the task processor answers
    // by failing it.
    int beginTransaction(CVXLTransaction* transaction) override
    {
        if (refuse)
            return 0;
        takeTransaction(transaction);
        return 1;
    }
    // Only the start event is handled here. Everything else goes to the base class, which is what
    // answers a cancel of a running transaction in these tests. The start event is finished before
    // finish(), so with autoResult set the transaction ends inside its own start.
    void onEvent(CVXLEvent* event) override
    {
        if (event->effectiveCode() != kEventStart)
            return CVXLProcessor::onEvent(event);
        startedAt.push_back(tickTime());
        started.push_back(transaction());
        finishEvent(event);
        if (autoResult >= 0)
            finish(autoResult);
    }
    void complete(std::int32_t result) { finish(result); }

    bool refuse = false;
    // -1 leaves a started transaction running until complete().
    std::int32_t autoResult = -1;
    std::vector<std::uint32_t> startedAt;
    std::vector<CVXLTransaction*> started;

private:
    CVXLString type_;
};

class TaskProcessorTest : public ::testing::Test {
protected:
    void SetUp() override { driver.attach(&tasks); }

    // Runs the tree until nothing can run now; the clock stays where it is,
    // since no pass waits for time.
    void tick() { driver.runUntilIdle(); }

    // Nothing armed: a tree left alone never wakes.
    void expectAsleep()
    {
        EXPECT_FALSE(tasks.timerArmed());
        EXPECT_EQ(driver.nextTimeout(), kNoDeadline);
        EXPECT_FALSE(driver.runToNextTimer());
    }

    JobTreeDriver driver;
    CVXLTaskProcessor tasks;
};

TEST_F(TaskProcessorTest, DispatchesOnePerPassInSubmissionOrderWithoutWaiting)
{
    StubProcessor stub("A", "Stub");
    stub.autoResult = kResultSucceeded;
    tasks.registerProcessor(&stub);
    Job first("A");
    Job second("A");
    ASSERT_EQ(tasks.addTransaction(&first.transaction), 1);
    ASSERT_EQ(tasks.addTransaction(&second.transaction), 1);
    // Two submissions arm a timer due at once.
    EXPECT_TRUE(tasks.timerArmed());
    EXPECT_EQ(driver.nextTimeout(), 0u);

    // One pass hands one on; the second waits for the processor's end.
    driver.step();
    ASSERT_EQ(stub.started.size(), 1u);
    EXPECT_EQ(stub.started[0], &first.transaction);
    EXPECT_EQ(tasks.queuedCount(), 1u);

    tick();
    ASSERT_EQ(stub.started.size(), 2u);
    EXPECT_EQ(stub.started[1], &second.transaction);
    // Both started at time 0 and the clock never moved: the second needed no timer, only the first
    // one's end.
    EXPECT_EQ(stub.startedAt, (std::vector<std::uint32_t> {0, 0}));
    EXPECT_EQ(driver.now(), 0u);
    EXPECT_EQ(first.listener.results, std::vector<std::int32_t> {kResultSucceeded});
    EXPECT_EQ(second.listener.results, std::vector<std::int32_t> {kResultSucceeded});
    // A finished transaction no longer names a processor.
    EXPECT_EQ(first.transaction.processor(), nullptr);

    // An empty queue leaves nothing armed; the next submission runs at the
    // next step.
    expectAsleep();
    Job third("A");
    ASSERT_EQ(tasks.addTransaction(&third.transaction), 1);
    EXPECT_EQ(driver.nextTimeout(), 0u);
    tick();
    EXPECT_EQ(third.listener.results, std::vector<std::int32_t> {kResultSucceeded});
}

TEST_F(TaskProcessorTest, BusyProcessorIsSkippedAndItsTransactionKeepsItsPlace)
{
    StubProcessor slow("A", "Slow");
    StubProcessor quick("B", "Quick");
    quick.autoResult = kResultSucceeded;
    tasks.registerProcessor(&slow);
    tasks.registerProcessor(&quick);
    Job a1("A");
    Job a2("A");
    Job b1("B");
    Job unknown("Z");
    // Queued as a1, a2, Z, b1. One tick starts a1 on slow and b1 on quick, passing over a2, which
    // waits for slow, and Z, which no processor accepts, so two stay queued.
    for (Job* job : {&a1, &a2, &unknown, &b1})
        ASSERT_EQ(tasks.addTransaction(&job->transaction), 1);

    tick();
    EXPECT_EQ(slow.started, std::vector<CVXLTransaction*> {&a1.transaction});
    EXPECT_EQ(quick.started, std::vector<CVXLTransaction*> {&b1.transaction});
    EXPECT_EQ(tasks.queuedCount(), 2u);
    // What waits for the busy processor arms nothing.
    expectAsleep();

    // Its end hands it the next one at once.
    slow.complete(kResultTransactionFailed);
    tick();
    EXPECT_EQ(a1.listener.results, std::vector<std::int32_t> {kResultTransactionFailed});
    EXPECT_EQ(slow.started.back(), &a2.transaction);
    EXPECT_EQ(slow.startedAt.back(), 0u);
    // A type nobody runs stays queued, and wakes nobody.
    EXPECT_EQ(tasks.queuedCount(), 1u);
    expectAsleep();
    EXPECT_TRUE(unknown.listener.results.empty());

    // A submission behind it still finds its idle processor.
    Job b2("B");
    ASSERT_EQ(tasks.addTransaction(&b2.transaction), 1);
    tick();
    EXPECT_EQ(b2.listener.results, std::vector<std::int32_t> {kResultSucceeded});
    EXPECT_EQ(tasks.queuedCount(), 1u);
    expectAsleep();
}

TEST_F(TaskProcessorTest, CancelQueuedAndRunningReportsOnce)
{
    StubProcessor stub("A", "Stub");
    tasks.registerProcessor(&stub);
    Job running("A");
    Job queued("A");
    ASSERT_EQ(tasks.addTransaction(&running.transaction), 1);
    ASSERT_EQ(tasks.addTransaction(&queued.transaction), 1);
    tick();
    ASSERT_EQ(stub.started.size(), 1u);

    // Queued: told before cancel returns.
    queued.transaction.cancel();
    EXPECT_EQ(queued.listener.results, std::vector<std::int32_t> {kResultCancelled});
    EXPECT_EQ(tasks.queuedCount(), 0u);

    // Running: told later, by the processor.
    running.transaction.cancel();
    EXPECT_TRUE(running.listener.results.empty());
    driver.runUntilIdle();
    EXPECT_EQ(running.listener.results, std::vector<std::int32_t> {kResultCancelled});
    EXPECT_FALSE(stub.isBusy());

    // Finished transactions are out of reach: no second report, and no
    // cancel of what the processor runs next.
    running.transaction.cancel();
    queued.transaction.cancel();
    Job next("A");
    ASSERT_EQ(tasks.addTransaction(&next.transaction), 1);
    tick();
    running.transaction.cancel();
    driver.runUntilIdle();
    stub.complete(kResultSucceeded);
    driver.runUntilIdle();
    EXPECT_EQ(running.listener.results.size(), 1u);
    EXPECT_EQ(queued.listener.results.size(), 1u);
    EXPECT_EQ(next.listener.results, std::vector<std::int32_t> {kResultSucceeded});
}

TEST_F(TaskProcessorTest, CancelArrivingAfterTheProcessorsOwnStopDoesNotReachTheNextTransaction)
{
    StubProcessor stub("A", "Stub");
    tasks.registerProcessor(&stub);
    Job first("A");
    Job second("A");
    tasks.addTransaction(&first.transaction);
    tick();
    // Both in one step: the stop goes first and the cancel is left queued.
    stub.complete(kResultSucceeded);
    first.transaction.cancel();
    driver.runUntilIdle();
    EXPECT_EQ(first.listener.results, std::vector<std::int32_t> {kResultSucceeded});

    tasks.addTransaction(&second.transaction);
    // The first transaction's leftover cancel is still queued when the second starts; the stub
    // stays busy, so that cancel did not reach it.
    tick();
    driver.runUntilIdle();
    EXPECT_TRUE(second.listener.results.empty());
    EXPECT_TRUE(stub.isBusy());
    stub.complete(kResultSucceeded);
    driver.runUntilIdle();
    EXPECT_EQ(second.listener.results, std::vector<std::int32_t> {kResultSucceeded});
}

TEST_F(TaskProcessorTest, RefusedTransactionFailsAndTheProcessorStaysIdle)
{
    StubProcessor stub("A", "Stub");
    stub.refuse = true;
    tasks.registerProcessor(&stub);
    Job refused("A");
    ASSERT_EQ(tasks.addTransaction(&refused.transaction), 1);
    tick();
    EXPECT_EQ(refused.listener.results, std::vector<std::int32_t> {kResultTransactionFailed});
    EXPECT_TRUE(stub.started.empty());
    // A refusal leaves the stub without a parent and the transaction without a task processor.
    EXPECT_EQ(stub.parent(), nullptr);
    EXPECT_EQ(refused.transaction.taskProcessor(), nullptr);

    // The same stub then accepts the next transaction, and the refused one is not reported again.
    stub.refuse = false;
    stub.autoResult = kResultSucceeded;
    Job accepted("A");
    ASSERT_EQ(tasks.addTransaction(&accepted.transaction), 1);
    tick();
    EXPECT_EQ(accepted.listener.results, std::vector<std::int32_t> {kResultSucceeded});
    EXPECT_EQ(refused.listener.results.size(), 1u);
}

TEST_F(TaskProcessorTest, StopCancelsQueuedAndRunningTransactions)
{
    StubProcessor stub("A", "Stub");
    tasks.registerProcessor(&stub);
    Job running("A");
    Job queued1("A");
    Job queued2("Z");
    // queued2 is of a type no processor takes, yet stop cancels it along with the running and
    // queued ones.
    for (Job* job : {&running, &queued1, &queued2})
        tasks.addTransaction(&job->transaction);
    tick();
    ASSERT_EQ(stub.started.size(), 1u);

    tasks.stop();
    driver.runUntilIdle();
    for (Job* job : {&running, &queued1, &queued2})
        EXPECT_EQ(job->listener.results, std::vector<std::int32_t> {kResultCancelled});
    EXPECT_EQ(tasks.runState(), kHandlerFinished);
    EXPECT_EQ(tasks.queuedCount(), 0u);
    // Stop also drops the registered processors, so the late submission finds none and gets 0.
    EXPECT_EQ(tasks.processorCount(), 0u);
    EXPECT_FALSE(tasks.timerArmed());
    // Nothing is registered any more.
    Job late("A");
    EXPECT_EQ(tasks.addTransaction(&late.transaction), 0);
}

TEST_F(TaskProcessorTest, SubmissionsThatCannotBeQueued)
{
    Job job("A");
    // With no processor registered, a submission is refused and arms nothing; a null one is
    // refused as well.
    EXPECT_EQ(tasks.addTransaction(&job.transaction), 0);
    EXPECT_FALSE(tasks.timerArmed());
    EXPECT_EQ(tasks.addTransaction(nullptr), 0);

    StubProcessor stub("A", "Stub");
    tasks.registerProcessor(&stub);
    ASSERT_EQ(tasks.addTransaction(&job.transaction), 1);
    EXPECT_EQ(job.transaction.taskProcessor(), &tasks);
    // The same transaction twice would be reported twice.
    EXPECT_EQ(tasks.addTransaction(&job.transaction), 0);
    EXPECT_EQ(tasks.queuedCount(), 1u);
    // removeTransaction takes the transaction out once and reports the cancel; the second call
    // finds nothing and reports nothing more.
    EXPECT_EQ(tasks.removeTransaction(&job.transaction), 1);
    EXPECT_EQ(tasks.removeTransaction(&job.transaction), 0);
    EXPECT_EQ(job.listener.results, std::vector<std::int32_t> {kResultCancelled});
}

TEST_F(TaskProcessorTest, TransactionDeletedWhileQueuedOrRunningIsForgotten)
{
    StubProcessor stub("A", "Stub");
    tasks.registerProcessor(&stub);
    TaskRecordingListener listener;
    auto* running = new CVXLTransaction(CVXLString("A"), CVXLTransactionListenerRef(&listener));
    auto* queued = new CVXLTransaction(CVXLString("A"), CVXLTransactionListenerRef(&listener));
    tasks.addTransaction(running);
    tasks.addTransaction(queued);
    tick();
    ASSERT_EQ(stub.started.size(), 1u);

    // Deleting a queued transaction empties its queue slot at once. Deleting the running one frees
    // the stub after an idle pass, and neither deletion is reported.
    delete queued;
    EXPECT_EQ(tasks.queuedCount(), 0u);
    delete running;
    driver.runUntilIdle();
    EXPECT_FALSE(stub.isBusy());
    EXPECT_TRUE(listener.results.empty());

    // The stub then runs the next transaction normally.
    Job next("A");
    tasks.addTransaction(&next.transaction);
    tick();
    stub.complete(kResultSucceeded);
    driver.runUntilIdle();
    EXPECT_EQ(next.listener.results, std::vector<std::int32_t> {kResultSucceeded});
}

TEST_F(TaskProcessorTest, CallbackEventListenerBringsTheResultToItsOwner)
{
    StubProcessor stub("A", "Stub");
    stub.autoResult = kResultTransactionFailed;
    tasks.registerProcessor(&stub);
    TraceJob owner("Owner");
    driver.attach(&owner);
    // The owner is attached to the driven tree. The result reaches it within the tick as an event
    // with code 7 and the processor's result.
    CVXLCallbackEvent callback(&owner, 7);
    CVXLTransaction transaction(CVXLString("A"), CVXLTransactionListenerRef(&callback));
    tasks.addTransaction(&transaction);
    tick();
    ASSERT_FALSE(owner.codes.empty());
    EXPECT_EQ(owner.codes.back(), 7);
    EXPECT_EQ(owner.results.back(), kResultTransactionFailed);
}

TEST(Transaction, SequenceNumbersCountUp)
{
    // Built one after the other, so their numbers are consecutive; only the first number's sign is
    // checked here.
    CVXLTransaction a(CVXLString("A"), CVXLTransactionListenerRef());
    CVXLTransaction b(CVXLString("B"), CVXLTransactionListenerRef());
    EXPECT_GT(a.sequenceNumber(), 0);
    EXPECT_EQ(b.sequenceNumber(), a.sequenceNumber() + 1);
    EXPECT_EQ(a.typeName(), "A");
}

// The counter is process-wide, so "the first is 1" needs a process that
// has built none yet: this test runs itself again in a fresh one.
// A process of its own, where no transaction was made before.
TESSEL_TEST_CHILD(firstTransactionNumber)
{
    CVXLTransaction first(CVXLString("A"), CVXLTransactionListenerRef());
    // Exit code 3 marks a wrong number; the parent expects 0.
    return first.sequenceNumber() == 1 ? 0 : 3;
}

TEST(Transaction, FirstOfTheProcessIsNumberOne)
{
    TempDeviceRoot root;
    // The child runs this test program with the flag for firstTransactionNumber. Its output goes
    // to a file in the temporary root, which is printed if the check fails.
    const pid_t child
        = testSpawn({testChildProgram(), testChildFlag("firstTransactionNumber")}, root.hostPath("out"));
    ASSERT_GT(child, 0);
    int status = 0;
    // waitpid reaps the child, and WIFEXITED rules out a signal before its exit status is read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << root.readFile("out");
}

} // namespace
