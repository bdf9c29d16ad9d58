/*
 * Tests the UI layer's message machinery. It covers thread queues and UiThread loops, window
 * timers on a clock the test drives, sends and posts within and across threads and to every
 * top-level window, and routing input to the focus. It also covers modal runs under a dispatch
 * lock, bounded cross-thread calls, and each thread's count of screen changes with its wake pipe.
 * JournalWindow and the Worker threads write what they receive into a mutex-guarded Journal that
 * any thread may append to, and most tests compare its lines in order. Worker runs setup inside
 * its thread's initInstance and signals a promise, so a test goes on only once that thread's
 * windows exist; end posts kEnd and joins, so teardown runs on the worker thread.
 */
#include "platform/kernel/Clock.h"
#include "platform/kernel/RecursiveTimedLock.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessel::ui {
namespace {

using namespace std::chrono_literals;

struct DrivenClock {
    // For the test's span, timers follow the kernel clock only as the test moves it with
    // advanceClock; the destructor gives the clock back, even when an assertion returns early.
    DrivenClock() { kernel::driveClock(1000, 0); }
    ~DrivenClock() { kernel::releaseClock(); }
};

// What a test's windows and threads saw, in order, from any thread.
struct Journal {
    void add(std::string line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::move(line));
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
    }
    std::vector<std::string> read()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Copies the lines under the lock, so the caller holds a snapshot while other threads keep
        // appending.
        return lines;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

std::string hex(std::uint32_t value)
{
    char text[16];
    // Lowercase hex with no prefix, which is the form of the message ids in the expected lines,
    // such as "8005".
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// A window that writes what it gets down and answers sends with a number.
class JournalWindow : public Window {
public:
    JournalWindow(Journal* journal, std::string name)
        : journal_(journal)
        , name_(std::move(name))
    {
    }
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        // Only messages from kWmApp up and timer messages are journaled, as "name hex-id
        // wParam-in-decimal"; for a timer, wParam is the timer's id.
        if (message >= kWmApp || message == kWmTimer)
            journal_->add(name_ + " " + hex(message) + " " + std::to_string(wParam));
        // onMessage answers only from kWmApp up; if it is empty, or for lower messages, Window's
        // default handling runs.
        if (onMessage && message >= kWmApp)
            return onMessage(message, wParam, lParam);
        return Window::windowProc(message, wParam, lParam);
    }
    std::function<std::int64_t(std::uint32_t, std::uint64_t, std::int64_t)> onMessage;

private:
    Journal* journal_;
    std::string name_;
};

// Drains the calling thread's queue without waiting.
int drainPump()
{
    int count = 0;
    Message message;
    // Removes and dispatches until the queue is empty, without waiting; a quit is counted but not
    // dispatched.
    while (peekMessage(&message, true)) {
        if (message.id != kWmQuit)
            dispatchMessage(message);
        ++count;
    }
    return count;
}

TEST(MessagePump, ASuspendedThreadRunsItsMessagesInOrderOnceResumed)
{
    struct Worker : UiThread {
        Journal journal;
        void onThreadMessage(const Message& message) override
        {
            journal.add(hex(message.id) + " " + std::to_string(message.wParam));
            // The quit request is handled after this message, so the loop ends and exitInstance
            // receives 5.
            if (message.id == 0x402)
                postQuitMessage(5);
        }
        int exitInstance(int code) override
        {
            journal.add("exit " + std::to_string(code));
            return code;
        }
    } worker;
    // Created suspended, so the posts below queue up before its loop runs.
    ASSERT_TRUE(worker.createThread(true));
    EXPECT_TRUE(worker.postThreadMessage(0x401, 1, 0));
    EXPECT_TRUE(postThreadMessage(worker.threadId(), 0x403, 2, 0));
    // Three posts in a row, two through the object and one by thread id: the journal must keep
    // exactly this order.
    EXPECT_TRUE(worker.postThreadMessage(0x402, 0, 0));
    EXPECT_TRUE(worker.journal.read().empty());
    worker.resume();
    ASSERT_TRUE(worker.join());
    EXPECT_EQ(worker.journal.read(), (std::vector<std::string> {"401 1", "403 2", "402 0", "exit 5"}));
    // A post to a thread id that no thread has must fail instead of queueing.
    EXPECT_FALSE(postThreadMessage(0xFFFFFF, 0x401, 0, 0)) << "no such thread";
}

TEST(MessagePump, WindowTimersFollowTheDrivenClockInDeadlineOrderWithOnePending)
{
    DrivenClock clock;
    Journal journal;
    JournalWindow a(&journal, "a"), b(&journal, "b");
    a.create(u"Test", u"a");
    b.create(u"Test", u"b");
    struct Step {
        const char* what;
        std::uint32_t advanceMs;
        std::vector<std::string> seen;
    };
    // Deadlines, in ms: b's timer 2 at 100, a's timer 3 at 200, a's timer 1 at 300.
    ASSERT_TRUE(setTimer(a.handle(), 1, 300));
    ASSERT_TRUE(setTimer(b.handle(), 2, 100));
    ASSERT_TRUE(setTimer(a.handle(), 3, 200));
    // After 99 ms nothing is due. At 300 all three are due and arrive by deadline: b, then a3,
    // then a1. A further 1000 ms passes several periods, yet each timer gives one message.
    const Step steps[] = {
        {"nothing before a deadline", 99, {}},
        {"all due at once run by deadline", 201, {"b 113 2", "a 113 3", "a 113 1"}},
        {"a late pump still gets one per timer", 1000, {"b 113 2", "a 113 3", "a 113 1"}},
    };
    for (const Step& step : steps) {
        kernel::advanceClock(step.advanceMs);
        journal.clear();
        drainPump();
        EXPECT_EQ(journal.read(), step.seen) << step.what;
    }
    // A timer message waiting in the queue is not doubled, and killing the
    // timer takes it back.
    kernel::advanceClock(100);
    Message peeked;
    ASSERT_TRUE(peekMessage(&peeked, false));
    kernel::advanceClock(100);
    ASSERT_TRUE(peekMessage(&peeked, false));
    // Killing a's timer 3 also takes back any message of its own already waiting, so only b shows.
    EXPECT_TRUE(killTimer(a.handle(), 3));
    journal.clear();
    drainPump();
    EXPECT_EQ(journal.read(), (std::vector<std::string> {"b 113 2"}));
    // Already killed, so a second kill reports failure.
    EXPECT_FALSE(killTimer(a.handle(), 3));
    a.destroy();
    kernel::advanceClock(1000);
    journal.clear();
    drainPump();
    // Destroying a removed its timer 1, so after 1000 more ms only b fires.
    EXPECT_EQ(journal.read(), (std::vector<std::string> {"b 113 2"})) << "a's timers went with it";
    b.destroy();
}

// A user-interface thread for a test: setup runs as its initInstance, hook
// is its pre-translation hook, thread message kEnd ends its loop.
struct Worker : UiThread {
    static constexpr std::uint32_t kEnd = 0x7FFF;
    std::function<void()> setup;
    std::function<bool(Message&)> hook;
    std::function<void()> teardown;
    std::promise<void> ready;
    // setup runs on the new thread; ready is then set once, so startAndWait can be used only once
    // for each Worker.
    bool initInstance() override
    {
        if (setup)
            setup();
        ready.set_value();
        return true;
    }
    // Returning true consumes the message before it is dispatched; with no hook, every message
    // goes on.
    bool preTranslateMessage(Message& message) override { return hook && hook(message); }
    void onThreadMessage(const Message& message) override
    {
        if (message.id == kEnd)
            postQuitMessage(0);
    }
    int exitInstance(int code) override
    {
        if (teardown)
            teardown();
        return code;
    }
    bool startAndWait()
    {
        // createThread(false) starts the loop at once; the wait on ready is bounded at 10 s of
        // real time.
        return createThread(false) && ready.get_future().wait_for(10s) == std::future_status::ready;
    }
    void end()
    {
        // teardown runs in exitInstance on the worker's own thread, and join makes sure it has
        // finished before end returns.
        postThreadMessage(kEnd, 0, 0);
        join();
    }
};

// Waits (bounded, real time) until the journal holds count lines.
std::vector<std::string> awaitLines(Journal& journal, std::size_t count)
{
    // Polls every millisecond and returns what is there at the deadline, so a failing test shows
    // its partial journal instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (journal.read().size() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return journal.read();
}

TEST(MessagePump, AWaitingPumpWakesWhenTheDrivenClockReachesATimer)
{
    DrivenClock clock;
    Journal journal;
    JournalWindow window(&journal, "w");
    Worker worker;
    worker.setup = [&] {
        window.create(u"Test", u"w");
        setTimer(window.handle(), 9, 500);
    };
    worker.teardown = [&] { window.destroy(); };
    ASSERT_TRUE(worker.startAndWait());
    kernel::advanceClock(499);
    // A thread message wakes the waiting pump one ms early; the timer must not fire then, nor be
    // lost.
    postThreadMessage(worker.threadId(), 0x500, 0, 0); // wakes it early: nothing due
    // Only the clock moves here: the pump must wake on the 500 ms deadline without any message
    // being posted.
    kernel::advanceClock(1);
    EXPECT_EQ(awaitLines(journal, 1), (std::vector<std::string> {"w 113 9"}));
    worker.end();
}

TEST(MessagePump, AModalDialogInAHandlerGetsAnotherThreadsPostHookFirstWithTheLockReleasedInEveryWait)
{
    kernel::RecursiveTimedLock engineLock;
    // The pump holds this lock while it dispatches and must give it up whenever it waits; the hook
    // logs which case it sees.
    setDispatchLock(&engineLock);
    Journal journal;
    JournalWindow main(&journal, "main");
    Dialog dialog;
    std::promise<void> modalWaiting;
    Worker worker;
    worker.setup = [&] { main.create(u"Dialog", u"Tessel"); };
    worker.teardown = [&] { main.destroy(); };
    worker.hook = [&](Message& message) {
        const bool held = engineLock.heldByCurrentThread();
        journal.add("hook " + hex(message.id) + (held ? " locked" : " unlocked"));
        // 0x8002 is taken in the hook only while the modal run is active: it ends the dialog with
        // kIdOk and never reaches main.
        if (message.id == 0x8002 && dialog.inModalRun()) {
            dialog.endDialog(kIdOk);
            return true;
        }
        return false;
    };
    main.onMessage = [&](std::uint32_t id, std::uint64_t, std::int64_t) -> std::int64_t {
        if (id != 0x8005)
            return 0;
        // The handler takes one more level on top of the pump's and the dispatch's, and keeps it
        // through doModal.
        engineLock.lock(kernel::kWaitForever); // a second level, kept across the run
        // Posted before doModal, so it is the modal loop that dispatches it.
        postMessage(main.handle(), 0x8010, 0, 0);
        int answer = dialog.doModal(u"Busy", &main);
        // releaseAll reports how many levels were held; "levels kept 3" shows the modal run came
        // back with all three.
        const int levels = engineLock.releaseAll();
        journal.add("modal " + std::to_string(answer) + " levels kept " + std::to_string(levels));
        engineLock.restore(levels);
        engineLock.unlock();
        return 0;
    };
    // Wraps the handler: the init-capture copies the first lambda before this assignment replaces
    // it. The wrapper signals the test once 0x8010 arrives, which proves the modal loop is
    // running.
    main.onMessage = [&, inner = main.onMessage](std::uint32_t id, std::uint64_t w, std::int64_t l) {
        if (id == 0x8010)
            modalWaiting.set_value();
        return inner(id, w, l);
    };
    ASSERT_TRUE(worker.startAndWait());
    // Taking the lock within 5 s from the test thread works only if the idle loop holds no level
    // while it waits.
    EXPECT_TRUE(engineLock.lock(5000)) << "free while the thread's loop waits";
    engineLock.unlock();

    postMessage(main.handle(), 0x8005, 0, 0);
    ASSERT_EQ(modalWaiting.get_future().wait_for(10s), std::future_status::ready);
    // The pump, the dispatch and the handler hold three levels; the modal
    // pump gives all back to wait.
    EXPECT_TRUE(engineLock.lock(5000)) << "free while the modal loop waits";
    // Posted while the test holds the lock, so the modal loop can take it only after the unlock;
    // the hook must still log "locked".
    postMessage(main.handle(), 0x8002, 0, 0);
    engineLock.unlock();
    const std::vector<std::string> expected {
        "hook 8005 locked",
        "main 8005 0",
        "hook 8010 locked",
        "main 8010 0",
        "hook 8002 locked",
        "modal 1 levels kept 3",
    };
    EXPECT_EQ(awaitLines(journal, expected.size()), expected);
    worker.end();
    // Unhooks the lock before it goes out of scope at the end of the test.
    setDispatchLock(nullptr);
}

TEST(MessagePump, ASendToAnotherThreadRunsThereWhileTheSenderServesSendsToItself)
{
    Journal journal;
    JournalWindow here(&journal, "here"), there(&journal, "there");
    here.create(u"Test", u"here");
    // The handler on the test thread answers ten times wParam.
    here.onMessage
        = [](std::uint32_t, std::uint64_t wParam, std::int64_t) { return std::int64_t(wParam) * 10; };
    Worker worker;
    worker.setup = [&] { there.create(u"Test", u"there"); };
    worker.teardown = [&] { there.destroy(); };
    // The worker's handler sends back to the test thread, which is itself blocked in its send to
    // the worker.
    there.onMessage = [&](std::uint32_t, std::uint64_t wParam, std::int64_t) {
        // Back to the sender's thread, which is waiting in its own send.
        return sendMessage(here.handle(), 0x8101, wParam + 1, 0) + 1;
    };
    ASSERT_TRUE(worker.startAndWait());
    // Trace: "there" gets 4 and sends 5 back. The test thread, waiting in its own send, serves it
    // and answers 50, and "there" returns 51.
    EXPECT_EQ(sendMessage(there.handle(), 0x8100, 4, 0), 51);
    EXPECT_EQ(journal.read(), (std::vector<std::string> {"there 8100 4", "here 8101 5"}));
    worker.end();
    // With the worker ended, its window is gone: a send answers 0 and a post fails.
    EXPECT_EQ(sendMessage(there.handle(), 0x8100, 4, 0), 0) << "gone with its thread";
    EXPECT_FALSE(postMessage(there.handle(), 0x8100, 4, 0));
}

TEST(MessagePump, ABroadcastReachesEveryTopLevelWindowOfTheProcessOnItsOwnThread)
{
    Journal journal;
    JournalWindow here(&journal, "here"), child(&journal, "child"), there(&journal, "there");
    here.create(u"Test", u"here");
    // A child of "here" (id 5), which the broadcast must skip.
    child.create(u"Test", u"child", &here, 5);
    Worker worker;
    worker.setup = [&] { there.create(u"Test", u"there"); };
    worker.teardown = [&] { there.destroy(); };
    ASSERT_TRUE(worker.startAndWait());
    // The send reaches windows on both threads and returns only once both have handled it; the
    // journal shows "here" before "there".
    EXPECT_EQ(sendMessage(kBroadcast, 0x8300, 1, 0), 0);
    EXPECT_EQ(journal.read(), (std::vector<std::string> {"here 8300 1", "there 8300 1"}))
        << "sent: done on return";
    journal.clear();
    // The post to "here" waits in this thread's queue until drainPump; the worker handles "there"
    // on its own, so the arrival order is not fixed and the lines are sorted.
    EXPECT_TRUE(postMessage(kBroadcast, 0x8301, 2, 0));
    drainPump();
    EXPECT_EQ(awaitLines(journal, 2).size(), 2u);
    auto lines = journal.read();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string> {"here 8301 2", "there 8301 2"}))
        << "children are not top-level";
    worker.end();
}

// Inputs queued together (a person typing fast): each goes to the focus as
// it is in its turn, so a key that moves the focus sends the next one on.
TEST(MessagePump, AnInputGoesToTheFocusItFindsInItsTurn)
{
    Journal journal;
    JournalWindow first(&journal, "first");
    JournalWindow second(&journal, "second");
    first.create(u"Test", u"first");
    second.create(u"Test", u"second");
    // Input 1 moves the focus to "second". If input 2 still went to "first", the quit code would
    // be 1 instead of 0.
    first.onMessage = [&](std::uint32_t, std::uint64_t wParam, std::int64_t) {
        if (wParam == 1)
            setFocus(second.handle());
        else
            postQuitMessage(1);
        return std::int64_t(0);
    };
    second.onMessage = [&](std::uint32_t, std::uint64_t, std::int64_t) {
        postQuitMessage(0);
        return std::int64_t(0);
    };
    struct App : UiThread {
    } app;
    setFocus(first.handle());
    // Both inputs are queued before the loop runs, so each is routed to the focus as it is
    // handled, not as it was posted.
    postInput(uiThreadId(), 0x8001, 1, 0);
    postInput(uiThreadId(), 0x8001, 2, 0);
    EXPECT_EQ(app.runHere(), 0);
    EXPECT_EQ(journal.read(), (std::vector<std::string> {"first 8001 1", "second 8001 2"}));
}

TEST(MessagePump, AQuitRequestEndsAModalRunAndThenTheOuterLoop)
{
    Journal journal;
    JournalWindow main(&journal, "main");
    main.create(u"Test", u"main");
    Dialog dialog;
    int answer = 0;
    main.onMessage = [&](std::uint32_t, std::uint64_t, std::int64_t) {
        // The quit is requested before the modal run starts, so the modal run is the first to see
        // it.
        postQuitMessage(3);
        answer = dialog.doModal(u"Question", &main);
        return std::int64_t(0);
    };
    struct App : UiThread {
    } app;
    postMessage(main.handle(), 0x8001, 0, 0);
    // The modal run ends with -1 and passes the quit on to the outer loop, which returns its code
    // 3.
    EXPECT_EQ(app.runHere(), 3);
    EXPECT_EQ(answer, -1);
    EXPECT_FALSE(dialog.exists());
    EXPECT_TRUE(main.enabled()) << "the owner is enabled again";
    Message left;
    // Only one quit was posted, and nothing is left in the queue after the outer loop.
    EXPECT_FALSE(peekMessage(&left, true)) << "the quit request is used up";
}

} // namespace
} // namespace tessel::ui

namespace tessel::ui {
namespace {

TEST(MessagePump, ACallToABusyThreadGivesUpAfterItsBoundAndTheTaskNeverRuns)
{
    Worker worker;
    ASSERT_TRUE(worker.startAndWait());
    // The thread works in a handler until the test lets it go.
    std::promise<void> release;
    std::promise<void> working;
    std::shared_future<void> released = release.get_future().share();
    // Another thread keeps the worker inside a task until release, so the worker cannot run the
    // read below.
    std::thread busy([&] {
        callOnThread(worker.threadId(), [&] {
            working.set_value();
            released.wait();
            return std::int64_t(0);
        });
    });
    ASSERT_EQ(working.get_future().wait_for(10s), std::future_status::ready);
    bool ran = false;
    const auto start = std::chrono::steady_clock::now();
    // Bounded at 50 ms: it returns an empty answer and withdraws the task, well before the
    // 5-second check below.
    const auto answer = readOnThreadWithin(worker.threadId(), 50, [&] {
        ran = true;
        return std::int64_t(7);
    });
    EXPECT_FALSE(answer.has_value()) << "busy";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    release.set_value();
    busy.join();
    // Withdrawn, the task is not run late either; a free thread answers.
    EXPECT_EQ(readOnThreadWithin(worker.threadId(), 5000, [] { return std::int64_t(3); }), 3);
    EXPECT_FALSE(ran);
    worker.end();
}

TEST(MessagePump, ScreenChangesCountWhatTheThreadHandlesButNotWhatIsOnlyRead)
{
    Journal journal;
    JournalWindow window(&journal, "w");
    Worker worker;
    worker.setup = [&] { window.create(u"Test", u"w"); };
    worker.teardown = [&] { window.destroy(); };
    ASSERT_TRUE(worker.startAndWait());
    // A read queued and waited for, used as a barrier: everything posted before it has been
    // handled when it returns; the answer is ignored.
    auto settle = [&] { readOnThreadWithin(worker.threadId(), 5000, [] { return std::int64_t(0); }); };
    settle();
    const std::uint64_t idle = screenChanges(worker.threadId());
    settle();
    EXPECT_EQ(screenChanges(worker.threadId()), idle) << "reads change nothing";
    postMessage(window.handle(), kWmApp + 1, 0, 0);
    EXPECT_EQ(awaitLines(journal, 1).size(), 1u);
    settle();
    // The counter goes up for a handled message and for a callOnThread task, but not for a read.
    EXPECT_GT(screenChanges(worker.threadId()), idle) << "a handled message may have changed the screen";
    const std::uint64_t after = screenChanges(worker.threadId());
    callOnThread(worker.threadId(), [] { return std::int64_t(0); });
    EXPECT_GT(screenChanges(worker.threadId()), after) << "so may a task";
    worker.end();
}

TEST(MessagePump, AFrontEndIsWokenWhenTheThreadWaitsAfterAChangeButNotAfterAReadAlone)
{
    Journal journal;
    JournalWindow window(&journal, "w");
    Worker worker;
    worker.setup = [&] { window.create(u"Test", u"w"); };
    worker.teardown = [&] { window.destroy(); };
    ASSERT_TRUE(worker.startAndWait());
    int wake[2];
    // Non-blocking, so the drain loop in woken ends at an empty pipe instead of blocking.
    ASSERT_EQ(::pipe2(wake, O_CLOEXEC | O_NONBLOCK), 0);
    auto queue = MessageQueue::byId(worker.threadId());
    ASSERT_TRUE(queue);
    // The queue writes to this end of the pipe when its thread waits after a change.
    queue->setChangeWake(wake[1]);
    auto settle = [&] { readOnThreadWithin(worker.threadId(), 5000, [] { return std::int64_t(0); }); };
    // Waits up to waitMs for the pipe to become readable, then drains every byte, so several
    // writes count as one wake.
    auto woken = [&](int waitMs) {
        pollfd fd {wake[0], POLLIN, 0};
        if (::poll(&fd, 1, waitMs) != 1)
            return false;
        char drained[16];
        while (::read(wake[0], drained, sizeof drained) > 0) { }
        return true;
    };
    settle();
    // Clears any wake left over from setup, so the checks below start from an empty pipe.
    woken(0);
    settle();
    settle();
    EXPECT_FALSE(woken(0)) << "reads change nothing";
    postMessage(window.handle(), kWmApp + 1, 0, 0);
    EXPECT_TRUE(woken(5000)) << "a handled message may have changed the screen";
    EXPECT_EQ(journal.read().size(), 1u);
    settle();
    settle();
    // After the one wake already drained, further reads bring no new one.
    EXPECT_FALSE(woken(0)) << "one wake-up a change";
    callOnThread(worker.threadId(), [] { return std::int64_t(0); });
    EXPECT_TRUE(woken(5000)) << "so may a task";
    // Given back with -1; later changes must not write to the pipe.
    queue->setChangeWake(-1);
    postMessage(window.handle(), kWmApp + 1, 0, 0);
    EXPECT_EQ(awaitLines(journal, 2).size(), 2u);
    settle();
    EXPECT_FALSE(woken(0)) << "a pipe given back is left alone";
    ::close(wake[0]);
    ::close(wake[1]);
    // Both pipe ends are closed only after the queue has stopped writing to them.
    worker.end();
}

} // namespace
} // namespace tessel::ui
